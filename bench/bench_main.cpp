// The benchmarks' main: the engine wired as the program wires it (its
// listeners), then the benchmarks the command line names.
#include "app/subsystem_wiring.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    qv::ConnectSubsystems();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
