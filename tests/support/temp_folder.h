// A fresh, empty folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return root; }
    // `relative` inside the folder, as a string for the engine's functions.
    std::string operator/(std::string_view relative) const { return (root / relative).string(); }

    // Creates the file (and its folders) with the given content.
    void Write(std::string_view relative, std::string_view content) const;
    // The file's content, or "<missing>" when it cannot be read.
    std::string Read(std::string_view relative) const;
    // The names in the folder, sorted (the test's view of what is on disk).
    std::string Names(std::string_view relative = "") const;

private:
    std::filesystem::path root;
};

} // namespace qv::test
