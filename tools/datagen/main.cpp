// The content kit: writes Quivra's original content set into a game folder's
// data folder. Usage: quivra-datagen <game folder>/data
#include "tools/datagen/content_set.h"

#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace qv::datagen {

namespace {

struct RegisteredStep {
    int order;
    const char* name;
    GeneratorFunction run;
};

std::vector<RegisteredStep>& Steps() {
    static std::vector<RegisteredStep> steps;
    return steps;
}

} // namespace

GeneratorStep::GeneratorStep(int order, const char* name, GeneratorFunction run) {
    Steps().push_back({order, name, run});
}

void ContentSet::Fail(const std::string& what) {
    std::fprintf(stderr, "quivra-datagen: %s: %s\n", currentStep_.c_str(), what.c_str());
    failed_ = true;
}

} // namespace qv::datagen

int main(int argc, char** argv) {
    using namespace qv::datagen;
    if (argc != 2) {
        std::fprintf(stderr, "usage: quivra-datagen <game folder>/data\n");
        return 2;
    }
    // Work from the game folder so paths are the program's own.
    const std::filesystem::path dataFolder = std::filesystem::absolute(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    std::filesystem::current_path(dataFolder.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "quivra-datagen: cannot use %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }

    auto steps = Steps();
    std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    ContentSet content;
    for (const RegisteredStep& step : steps) {
        std::printf("quivra-datagen: %s\n", step.name);
        std::fflush(stdout);
        content.BeginStep(step.name);
        step.run(content);
        if (content.Failed()) return 1;
    }
    return 0;
}
