// Benchmarks that read the generated content run from the build folder and
// enter game/, where the content kit writes it.
#pragma once

#include <filesystem>
#include <system_error>

namespace qv::bench {

// True once the working folder is game/ (with its data/wld), also when the
// benchmark was started there; false when there is no game/data here.
inline bool EnterGameFolder() {
    static const bool entered = [] {
        std::error_code error;
        if (std::filesystem::is_directory("data/wld", error)) return true;
        if (!std::filesystem::is_directory("game/data/wld", error)) return false;
        std::filesystem::current_path("game", error);
        return !error;
    }();
    return entered;
}

} // namespace qv::bench
