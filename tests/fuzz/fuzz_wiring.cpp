// The one fuzzing program: QV_FUZZ_TARGET names the target it runs, and every
// target runs the engine wired as the program wires it.
#include "app/subsystem_wiring.h"
#include "fuzz_targets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const FuzzTarget* g_target = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* wanted = std::getenv("QV_FUZZ_TARGET");
    for (const FuzzTarget& target : kFuzzTargets) {
        if (wanted && std::strcmp(wanted, target.name) == 0) g_target = &target;
    }
    if (!g_target) {
        std::fprintf(stderr, "quivra_fuzz: set QV_FUZZ_TARGET to one of:\n");
        for (const FuzzTarget& target : kFuzzTargets) std::fprintf(stderr, "  %s\n", target.name);
        std::exit(2);
    }
    qv::ConnectSubsystems();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return g_target->run(data, size);
}
