// Replays for the programs: a request is checked and its file's header read
// here; starting the replay goes through the replay player.
#include "links/racelink/race_link_replays.h"

#include "core/data_file.h"
#include "core/file_names.h"
#include "core/program_state.h"
#include "links/racelink/race_link_protocol.h"
#include "links/racelink/race_link_server.h"
#include "net/replay/spr_reader.h"

#include <array>
#include <cstring>
#include <memory>

namespace qv {

namespace {

constexpr size_t kReplayPacketSize = 80;
constexpr size_t kReplayName = 16;
constexpr size_t kReplayNameSize = 64;

void SendReplayResult(uint8_t requestId, uint8_t result) {
    const std::array<uint8_t, kReplayPacketSize> reply{kReplayPacketSize, RL_RIP, requestId, result};
    SendRaceLink(reply);
}

// The header of data/spr/<name>.spr: 0 with the replay's length in race
// steps, else why it cannot be played.
uint8_t ReadReplayLength(const char* name, uint32_t& steps) {
    if (!IsPlainFileName(name, kReplayNameSize)) return RIP_OPEN_FAILED;
    DataFile file;
    const auto header = std::make_unique<SprHeader>(); // its player records make it large
    const char* error = nullptr;
    const SprOpenResult opened = OpenSprFile(file, name, *header, &error);
    CloseDataFile(file);
    if (opened == SPR_OPEN_LATER || opened == SPR_OPEN_OBSOLETE) return RIP_LATER_OR_OBSOLETE;
    if (opened != SPR_OPEN_OK) return RIP_OPEN_FAILED;
    steps = header->frameCount;
    return RIP_DONE;
}

} // namespace

void HandleReplayRequest(const uint8_t* p) {
    const uint8_t requestId = p[2];
    if (g_hostLevel != HOST_LEVEL_ORDINARY) return SendReplayResult(requestId, RIP_DEDICATED);
    const bool multiplayer = p[4] == 1;
    if (p[4] > 1 || p[5] > 1 || p[7] != 0 || p[kReplayName + kReplayNameSize - 1] != 0)
        return SendReplayResult(requestId, RIP_INVALID);
    const char* name = reinterpret_cast<const char*>(p + kReplayName);
    // No replay is ever loaded to be taken for an empty name, or sought.
    if (name[0] == '\0') return SendReplayResult(requestId, RIP_NONE_LOADED);
    // Multiplayer replays are not read yet: their files never open.
    if (multiplayer) return SendReplayResult(requestId, RIP_OPEN_FAILED);
    uint32_t steps = 0;
    if (const uint8_t refused = ReadReplayLength(name, steps); refused != RIP_DONE)
        return SendReplayResult(requestId, refused);
    if (ReadRaceLinkU32(p + 8) > steps) return SendReplayResult(requestId, RIP_BEYOND_END);
    // A program's replay start through the entry screen (its pending replay,
    // the reply when it has loaded) is still to come: the start fails.
    SendReplayResult(requestId, RIP_START_FAILED);
}

int32_t SkinDeciderOfRequest(uint8_t options) {
    return (options & 2) != 0 ? REPLAY_SKINS_PROGRAM_YES : REPLAY_SKINS_PROGRAM_NO;
}

void SendLoadedReplay(uint8_t requestId) {
    SendReplayResult(requestId, RIP_NONE_LOADED);
}

} // namespace qv
