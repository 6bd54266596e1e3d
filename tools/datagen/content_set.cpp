// The registry of the content kit's generation steps.
#include "tools/datagen/content_set.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace qv::datagen {

namespace {

struct RegisteredStep {
    int order;
    const char* name;
    GeneratorFunction run;
};

// A static inside the function is built on first use, so GeneratorStep objects constructed during
// static initialisation in other source files find a ready list whatever their order.
std::vector<RegisteredStep>& Steps() {
    static std::vector<RegisteredStep> steps;
    return steps;
}

} // namespace

GeneratorStep::GeneratorStep(int order, const char* name, GeneratorFunction run) {
    Steps().push_back({order, name, run});
}

// Only prints and sets the flag; the step itself must return, and RunGeneratorSteps looks at the
// flag afterwards.
void ContentSet::Fail(const std::string& what) {
    std::fprintf(stderr, "quivra-datagen: %s: %s\n", currentStep_.c_str(), what.c_str());
    failed_ = true;
}

bool RunGeneratorSteps(const KitOptions& options) {
    auto steps = Steps();
    // Stable, so steps with equal order keep the sequence in which they registered.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    ContentSet content(options);
    for (const RegisteredStep& step : steps) {
        std::printf("quivra-datagen: %s\n", step.name);
        std::fflush(stdout);
        content.BeginStep(step.name);
        // Each step's time, against the kit's budget (docs/development.md).
        const auto started = std::chrono::steady_clock::now();
        // Processor time of the whole process, so a step that keeps several threads busy can show
        // more CPU than elapsed seconds.
        const std::clock_t cpuStarted = std::clock();
        step.run(content);
        // The first failure ends the run: later steps may depend on this one's files.
        if (content.Failed()) return false;
        std::printf("quivra-datagen:   %s: %.1f s, CPU %.1f s\n", step.name,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                    static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC);
    }
    return true;
}

} // namespace qv::datagen
