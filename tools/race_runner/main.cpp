// quivra-race: the race runner. A driver whose car has a knowledge file for
// the loaded track races with the game's AI driver; any other with the test
// driver.
#include "platform/files.h"
#include "race/ai/ai_driver.h"
#include "race/ai/ai_knowledge.h"
#include "race/race_state.h"
#include "tools/datagen/test_driver.h"
#include "tools/race_runner/race_runner.h"

#include <string>

namespace {

std::unique_ptr<qv::SlotDriver> MakeRunnerDriver(const qv::RaceState& race, int32_t slot) {
    const char* carName = race.players[static_cast<size_t>(slot)].carChoice.carName.data();
    std::string path, carCode;
    if (qv::AiKnowledgeFileNameForCar(carName, path, carCode) && !path.empty() && qv::platform::IsFile(path))
        return qv::MakeAiDriver(race, slot);
    return qv::datagen::MakeTestRaceDriver(race, slot);
}

} // namespace

int main(int argc, char** argv) {
    const std::span<const char* const> words(argv + 1, argc > 1 ? argc - 1 : 0);
    return qv::RunRaceRunner(words, MakeRunnerDriver);
}
