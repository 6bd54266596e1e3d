// Fuzzes the command-line parser, the car lists and the hand-over messages
// of a second copy. Each run parses in an empty game folder of its own, so
// options that name files (cfg, log, welcome, mprdir) touch nothing else.
//
// Input: one byte selecting the parser, then its text.
#include "app/command_line.h"
#include "core/car_catalogue.h"

#include "app/shell_file.h"
#include "core/debug_log.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// A folder beside the corpus (the fuzz runner works in a temporary folder).
const std::filesystem::path& GameFolder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::current_path() / ("game-folder-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::filesystem::current_path(path);
        return path;
    }();
    return folder;
}

void EmptyGameFolder() {
    for (const auto& entry : std::filesystem::directory_iterator(GameFolder())) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        // Names with folders could reach files outside the game folder (the
        // log option deletes the file it names): they are the user's own choice,
        // not the fuzzer's.
        if (text.find('\\') != std::string::npos || text.find("..") != std::string::npos) return 0;
        EmptyGameFolder();
        qv::SetLogFileName("");
        // An options file the text can name.
        std::FILE* options = std::fopen("o", "wb");
        std::fwrite(text.data(), 1, text.size(), options);
        std::fclose(options);
        const auto checkResult = [] {
            Check(strnlen(qv::g_commandLineError, sizeof qv::g_commandLineError) <
                  sizeof qv::g_commandLineError);
            Check((qv::g_startMode == qv::START_ERROR) == (qv::g_commandLineError[0] != '\0'));
            Check(strnlen(qv::g_pendingReplay.name, sizeof qv::g_pendingReplay.name) <
                  sizeof qv::g_pendingReplay.name);
        };
        qv::g_startMode = qv::START_NORMAL;
        qv::g_commandLineError[0] = '\0';
        qv::ParseCommandLine(text.c_str());
        checkResult();

        // The same text as program arguments, one per line. Values hold
        // slashes there, so only texts whose slashes all begin an argument
        // are parsed: no value names a path outside the game folder.
        std::vector<std::string> arguments(1);
        for (const char c : text) {
            if (c == '\n')
                arguments.emplace_back();
            else
                arguments.back() += c;
        }
        for (const std::string& argument : arguments) {
            if (argument.find('/', 1) != std::string::npos || argument.find('\0') != std::string::npos)
                return 0;
        }
        std::vector<const char*> words;
        for (const std::string& argument : arguments) words.push_back(argument.c_str());
        std::vector<std::string> argumentOptions;
        std::string file;
        qv::CommandLineFromArguments(words, argumentOptions, file);
        qv::SetLogFileName("");
        qv::g_startMode = qv::START_NORMAL;
        qv::g_commandLineError[0] = '\0';
        qv::ParseCommandLineOptions(argumentOptions, "");
        checkResult();
        break;
    }
    case 1: {
        uint32_t mask = 0;
        if (qv::ParseCarMask(text.c_str(), mask)) Check(mask != 0 && (mask & ~0xFFFFFu) == 0);
        break;
    }
    default: {
        int32_t kind = 0;
        std::string name;
        if (qv::ParseHandOverMessage(text, kind, name)) {
            Check(kind >= 1 && kind <= 4);
            Check(name.size() < qv::kHandOverNameSize);
        }
        break;
    }
    }
    return 0;
}
