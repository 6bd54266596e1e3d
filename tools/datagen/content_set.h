// The content kit's frame: where generated files go and the steps that make them.
//
// The kit runs in the game folder, so every step writes with the engine's own
// writers under the system's own paths ("data\\abc\\qvr.abc") and reads its
// file back with the engine's own reader: a file the program would refuse is
// never written. Every step is deterministic: the same source gives the same
// bytes.
#pragma once

#include <string>

namespace qv::datagen {

// What the kit's command line chose.
struct KitOptions {
    // With --measure-ai-laps: the game's AI driver measures every knowledge
    // file's lap again (tools/datagen/ai_lap_measurement.h), and the measured
    // laps' table source is written here. Empty: the files take the table's laps.
    std::string aiLapTableFile;
};

class ContentSet {
public:
    explicit ContentSet(const KitOptions& options) : options_(options) {}
    const KitOptions& Options() const { return options_; }

    // Records a failure of the current step; the kit ends with an error.
    void Fail(const std::string& what);
    bool Failed() const { return failed_; }

    const std::string& CurrentStep() const { return currentStep_; }
    void BeginStep(const std::string& name) { currentStep_ = name; }

private:
    KitOptions options_;
    bool failed_ = false;
    std::string currentStep_;
};

using GeneratorFunction = void (*)(ContentSet& content);

// Registers a generation step. Steps run in ascending `order` (each content
// issue takes its own range: 100 fonts, 200 models and engines, 300 tracks, ...).
struct GeneratorStep {
    GeneratorStep(int order, const char* name, GeneratorFunction run);
};

// Runs every registered step in order, in the current folder (the game
// folder); false when one failed.
bool RunGeneratorSteps(const KitOptions& options);

} // namespace qv::datagen

// QV_DATAGEN_STEP(120, "font", GenerateFont);
#define QV_DATAGEN_STEP(order, name, function)                                                               \
    static const ::qv::datagen::GeneratorStep qvDatagenStep_##function {                                     \
        order, name, function                                                                                \
    }
