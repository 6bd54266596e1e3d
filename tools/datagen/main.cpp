// The content kit: writes Quivra's original content set into a data folder.
// Usage: quivra-datagen [--help] <data folder>
#include "tools/datagen/content_set.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>


namespace {

constexpr const char* kUsage = "usage: quivra-datagen [--help] <data folder>\n"
                               "Writes the content set into <data folder> (a game folder's data folder).\n";

// The arguments: options first, then the one data folder. False (and the
// exit code) when the kit should not run.
bool ParseArguments(int argc, char** argv, std::string& dataFolder, int& exitCode) {
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            exitCode = 0;
            return false;
        }
        if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "quivra-datagen: unknown option %s\n%s", argument.c_str(), kUsage);
            exitCode = 2;
            return false;
        }
        folders.push_back(argument);
    }
    if (folders.size() != 1) {
        std::fputs(kUsage, stderr);
        exitCode = 2;
        return false;
    }
    dataFolder = folders[0];
    return true;
}

// The engine's writers name files "data\\...": the kit works in a private
// folder whose "data" is a link to the data folder given, so whatever its
// name every file goes inside it and nothing beside it.
class DataFolderView {
public:
    bool Open(const std::filesystem::path& dataFolder, std::string& error) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quivra-datagen-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error = "cannot make a working folder";
            return false;
        }
        view_ = pattern;
        std::error_code code;
        std::filesystem::create_directory_symlink(dataFolder, view_ / "data", code);
        if (!code) std::filesystem::current_path(view_, code);
        if (code) error = code.message();
        return !code;
    }
    ~DataFolderView() {
        if (view_.empty()) return;
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove(view_ / "data", ignored); // the link only
        std::filesystem::remove_all(view_, ignored);
    }

private:
    std::filesystem::path view_;
};

} // namespace

int main(int argc, char** argv) {
    using namespace qv::datagen;
    std::string folderArgument;
    if (int exitCode = 0; !ParseArguments(argc, argv, folderArgument, exitCode)) return exitCode;

    std::error_code error;
    const std::filesystem::path dataFolder = std::filesystem::absolute(folderArgument, error);
    if (!error) std::filesystem::create_directories(dataFolder, error);
    std::string problem = error ? error.message() : "";
    DataFolderView view;
    if (problem.empty()) view.Open(dataFolder, problem);
    if (!problem.empty()) {
        std::fprintf(stderr, "quivra-datagen: cannot use %s: %s\n", folderArgument.c_str(), problem.c_str());
        return 1;
    }

    return RunGeneratorSteps() ? 0 : 1;
}
