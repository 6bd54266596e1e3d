// The content kit: writes Quivra's original content set into a data folder.
// Usage: quivra-datagen [--help] [--measure-ai-laps <table file>] <data folder>
//        quivra-datagen --check-ai-laps <data folder> a sample of the measured laps' table driven again
//        quivra-datagen --car-report <data folder>   the built-in cars' figures
//        quivra-datagen --car-dynamics <data folder> the built-in cars driven and measured
//        quivra-datagen --car-blocks <file>          writes the built-in car blocks' source
//        quivra-datagen --car-dump <folder>          writes each built-in block as <CODE>.veh
//        quivra-datagen --ai-lap-run <folder> <track code> <car code>
//                                                    one AI lap measurement (the kit starts it)
#include "tools/datagen/ai_lap_measurement.h"
#include "tools/datagen/ai_lap_table.h"
#include "tools/datagen/car_compiler.h"
#include "tools/datagen/car_dynamics.h"
#include "tools/datagen/car_report.h"
#include "tools/datagen/content_set.h"

#include "core/car_catalogue.h"
#include "vehicle/car_data_blocks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: quivra-datagen [--help] [--measure-ai-laps <table file>] <data folder>\n"
    "       quivra-datagen --check-ai-laps <data folder>\n"
    "       quivra-datagen --car-report <data folder> | --car-dynamics <data folder>\n"
    "       quivra-datagen --car-blocks <file> | --car-dump <folder>\n"
    "Writes the content set into <data folder> (a game folder's data folder); the car options\n"
    "print the built-in cars' figures, write the source of their blocks or dump the blocks.\n"
    "The AI knowledge files take their laps from the measured laps' table;\n"
    "--measure-ai-laps: the AI drives every lap again and the table's source is written anew;\n"
    "--check-ai-laps: the AI drives a sample of the table's laps again over the content in\n"
    "<data folder>, and any figure that differs from the table fails.\n";

int WriteCarBlocks(const char* path) {
    std::array<std::vector<uint8_t>, 20> blocks;
    std::string error;
    if (!qv::datagen::CompileAllCars(blocks, error)) {
        std::fprintf(stderr, "quivra-datagen: cars: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(path, std::ios::binary);
    out << qv::datagen::CarBlocksSource(blocks);
    return out.good() ? 0 : 1;
}

int DumpCarBlocks(const char* folder) {
    for (int i = 0; i < qv::kCarCount; ++i) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        qv::GetCarDataBlock(i, data, size);
        if (!data) return 1;
        std::ofstream out(std::filesystem::path(folder) / (std::string(qv::CarCatalogue()[i].code) + ".veh"),
                          std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out.good()) return 1;
    }
    return 0;
}

// The arguments: options first, then the one data folder. False (and the
// exit code) when the kit should not run.
bool ParseArguments(int argc, char** argv, std::string& dataFolder, qv::datagen::KitOptions& options,
                    int& exitCode) {
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            exitCode = 0;
            return false;
        }
        if (argument == "--measure-ai-laps" && i + 1 < argc) {
            // Absolute: the kit works in a folder of its own.
            options.aiLapTableFile = std::filesystem::absolute(argv[++i]).string();
            continue;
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
    if (argc >= 5 && std::string(argv[1]) == kAiLapRunOption)
        return RunAiLapMeasurement(argv[2], argv[3], {argv + 4, static_cast<size_t>(argc - 4)});
    const std::string option = argc == 3 ? argv[1] : "";
    if (option == "--car-blocks") return WriteCarBlocks(argv[2]);
    if (option == "--car-dump") return DumpCarBlocks(argv[2]);
    const bool carReport = option == "--car-report";
    const bool carDynamics = option == "--car-dynamics";
    const bool checkAiLaps = option == "--check-ai-laps";
    std::string folderArgument;
    KitOptions options;
    if (carReport || carDynamics || checkAiLaps) {
        folderArgument = argv[2];
    } else if (int exitCode = 0; !ParseArguments(argc, argv, folderArgument, options, exitCode)) {
        return exitCode;
    }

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

    if (carReport) return RunCarReport();
    if (carDynamics) return RunCarDynamics();
    if (checkAiLaps) return CheckAiLapSample();
    return RunGeneratorSteps(options) ? 0 : 1;
}
