// quivra-race: the race runner with the test driver at every wheel.
#include "tools/datagen/test_driver.h"
#include "tools/race_runner/race_runner.h"

int main(int argc, char** argv) {
    const std::span<const char* const> words(argv + 1, argc > 1 ? argc - 1 : 0);
    return qv::RunRaceRunner(words, qv::datagen::MakeTestRaceDriver);
}
