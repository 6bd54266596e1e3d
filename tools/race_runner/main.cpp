// quivra-race: the race runner. A driver whose car has a knowledge file for
// the loaded track that the AI's reader takes races with the game's AI
// driver; any other with the test driver.
#include "core/debug_log.h"
#include "core/file_names.h"
#include "platform/files.h"
#include "race/ai/ai_driver.h"
#include "race/ai/ai_knowledge.h"
#include "race/race_state.h"
#include "tools/datagen/test_driver.h"
#include "tools/race_runner/race_runner.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// A file the AI's reader refuses counts as a missing one; each refused file
// is named once.
bool KnowledgeFileTaken(const std::string& path) {
    static std::set<std::string> refused;
    if (refused.contains(path)) return false;
    std::vector<uint8_t> bytes;
    const qv::DrivePath* drivePath = qv::g_world != nullptr ? qv::g_world->FollowerContext().path : nullptr;
    qv::AiKnowledge knowledge;
    if (qv::platform::ReadWholeFile(path, bytes) && drivePath != nullptr &&
        knowledge.ReadImage(bytes.data(), bytes.size(), drivePath->loopNodeCount) == nullptr)
        return true;
    refused.insert(path);
    char text[160];
    std::snprintf(text, sizeof text, "Knowledge file refused : %s (the test driver drives)",
                  qv::PathForMessage(path).c_str());
    qv::LogLine(text);
    std::fprintf(stderr, "%s\n", text);
    return false;
}

std::unique_ptr<qv::SlotDriver> MakeRunnerDriver(const qv::RaceState& race, int32_t slot) {
    const char* carName = race.players[static_cast<size_t>(slot)].carChoice.carName.data();
    std::string path, carCode;
    if (qv::AiKnowledgeFileNameForCar(carName, path, carCode) && !path.empty() &&
        qv::platform::IsFile(path) && KnowledgeFileTaken(path))
        return qv::MakeAiDriver(race, slot);
    return qv::datagen::MakeTestRaceDriver(race, slot);
}

} // namespace

int main(int argc, char** argv) {
    const std::span<const char* const> words(argv + 1, argc > 1 ? argc - 1 : 0);
    return qv::RunRaceRunner(words, MakeRunnerDriver);
}
