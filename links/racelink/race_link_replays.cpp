// Replays for the programs: a request is checked and its file's header read
// here; the replay starts through the entry screen's pending replay and is
// sought through the replay player.
#include "links/racelink/race_link_replays.h"

#include "core/data_file.h"
#include "core/file_names.h"
#include "core/program_state.h"
#include "core/string_helpers.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_protocol.h"
#include "links/racelink/race_link_server.h"
#include "net/replay/mpr_player.h"
#include "net/replay/mpr_reader.h"
#include "net/replay/replay_playback.h"
#include "net/replay/spr_player.h"
#include "net/replay/spr_reader.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "race/replay_control.h"
#include "ui/entry_screen.h"

#include <array>
#include <cstring>
#include <memory>

namespace qv {

namespace {

constexpr size_t kReplayPacketSize = 80;
constexpr size_t kReplayName = 16;
constexpr size_t kReplayNameSize = 64;
constexpr uint8_t kOptionLoops = 1;     // clear: the replay's game ends with the replay
constexpr uint8_t kOptionSkins = 2;     // missing skins are downloaded for this start

enum ReplayRequestStage : int32_t {
    REPLAY_REQUEST_NONE,
    REPLAY_REQUEST_STARTING, // the pending replay is opening
    REPLAY_REQUEST_SEEKING,  // the replay plays and is sought to the position
};

// The one request that waits for its answer; a later request replaces it.
struct ReplayRequest {
    ReplayRequestStage stage = REPLAY_REQUEST_NONE;
    int32_t slot = kRaceLinkSlots;
    uint8_t requestId = 0;
    bool paused = false;
    uint32_t position = 0;
};
ReplayRequest g_replayRequest;

// A result; with 0 the replay being watched: paused or not, its position and
// length in race steps, its name.
std::array<uint8_t, kReplayPacketSize> BuildReplayReply(uint8_t requestId, uint8_t result) {
    std::array<uint8_t, kReplayPacketSize> reply{kReplayPacketSize, RL_RIP, requestId, result};
    if (result != RIP_DONE || !WatchingReplay()) return reply;
    reply[5] = g_paused ? 1 : 0;
    WriteRaceLinkU32(reply.data() + 8, static_cast<uint32_t>(g_raceState->step - ReplayStartStep()));
    WriteRaceLinkU32(reply.data() + 12, static_cast<uint32_t>(ReplayKnownLength()));
    const char* name = SprPlaybackName();
    std::memcpy(reply.data() + kReplayName, name, strnlen(name, kReplayNameSize - 1));
    return reply;
}

// The answer to the request being handled.
void SendReplayResult(uint8_t requestId, uint8_t result) {
    SendRaceLink(BuildReplayReply(requestId, result));
}

// The waiting request's answer, to its program while that is still connected.
void AnswerWaitingRequest(uint8_t result) {
    const ReplayRequest request = g_replayRequest;
    g_replayRequest = {};
    if (!RaceLinkActive() || request.slot >= kRaceLinkSlots) return;
    RaceLinkSlot& slot = g_raceLink.slots[static_cast<size_t>(request.slot)];
    if (!SlotReady(slot)) return;
    const auto reply = BuildReplayReply(request.requestId, result);
    AnswerSlot(slot, false, [&] { SendRaceLink(reply); });
}

void WaitForAnswer(const RaceLinkSlot& slot, const uint8_t* p, ReplayRequestStage stage) {
    g_replayRequest = {stage, SlotIndex(slot), p[2], p[5] != 0, ReadRaceLinkU32(p + 8)};
}

// The replay being watched goes to the waiting request's position; the
// answer comes when the seek ends, or now when there is nothing to seek.
void SeekForWaitingRequest() {
    g_replayRequest.stage = REPLAY_REQUEST_SEEKING;
    const int32_t target = ReplayStartStep() + static_cast<int32_t>(g_replayRequest.position);
    switch (SeekReplay(target, g_replayRequest.paused)) {
    case kSeekStarted:
        return;
    case kSeekAlreadyThere:
        return AnswerWaitingRequest(RIP_DONE);
    case kSeekPastEnd:
        return AnswerWaitingRequest(RIP_BEYOND_END);
    default:
        return AnswerWaitingRequest(RIP_START_FAILED);
    }
}

// The header of data/spr/<name>.spr (multiplayer: the multiplayer replay
// folder's <name>.mpr): 0 with the replay's length in race steps, else why
// it cannot be played.
uint8_t ReadReplayLength(bool multiplayer, const char* name, uint32_t& steps) {
    if (!IsPlainFileName(name, kReplayNameSize)) return RIP_OPEN_FAILED;
    DataFile file;
    const char* error = nullptr;
    SprOpenResult opened;
    if (multiplayer) {
        const auto header = std::make_unique<MprHeader>();
        opened = OpenMprFile(file, name, *header, &error);
        steps = header->frames;
    } else {
        const auto header = std::make_unique<SprHeader>(); // its player records make it large
        opened = OpenSprFile(file, name, *header, &error);
        steps = header->frameCount;
    }
    CloseDataFile(file);
    if (opened == SPR_OPEN_LATER || opened == SPR_OPEN_OBSOLETE) return RIP_LATER_OR_OBSOLETE;
    if (opened != SPR_OPEN_OK) return RIP_OPEN_FAILED;
    return RIP_DONE;
}

// The replay being watched is of this kind and name.
bool IsWatched(bool multiplayer, const char* name) {
    if (!WatchingReplay() || ReplayPlaybackIsMultiplayer() != multiplayer) return false;
    return std::strcmp(name, multiplayer ? MprPlaybackName() : SprPlaybackName()) == 0;
}

} // namespace

void HandleReplayRequest(RaceLinkSlot& slot, const uint8_t* p) {
    const uint8_t requestId = p[2];
    if (g_hostLevel != HOST_LEVEL_ORDINARY) return SendReplayResult(requestId, RIP_DEDICATED);
    if (p[4] > 1 || p[5] > 1 || p[7] != 0 || p[kReplayName + kReplayNameSize - 1] != 0)
        return SendReplayResult(requestId, RIP_INVALID);
    const bool multiplayer = p[4] == 1;
    const char* name = reinterpret_cast<const char*>(p + kReplayName);
    const uint32_t position = ReadRaceLinkU32(p + 8);

    // An empty name takes the replay being watched, as does its own name.
    if (name[0] == '\0' || IsWatched(multiplayer, name)) {
        if (!WatchingReplay()) return SendReplayResult(requestId, RIP_NONE_LOADED);
        if (position > static_cast<uint32_t>(ReplayKnownLength())) return SendReplayResult(requestId, RIP_BEYOND_END);
        WaitForAnswer(slot, p, REPLAY_REQUEST_SEEKING);
        return SendAsEvents(SeekForWaitingRequest); // a seek back restarts the replay, which everyone hears
    }
    if (!CanStartReplay()) return SendReplayResult(requestId, RIP_WRONG_SCREEN);
    uint32_t steps = 0;
    if (const uint8_t refused = ReadReplayLength(multiplayer, name, steps); refused != RIP_DONE)
        return SendReplayResult(requestId, refused);
    if (position > steps) return SendReplayResult(requestId, RIP_BEYOND_END);

    CopyStringPadded(g_pendingReplay.name, name, sizeof g_pendingReplay.name);
    g_pendingReplay.kind = multiplayer ? PENDING_MULTI_REPLAY : PENDING_SINGLE_REPLAY;
    g_pendingReplay.fromCommand = (p[6] & kOptionLoops) == 0 ? 1 : 0;
    g_pendingReplay.skinDecider = SkinDeciderOfRequest(p[6]);
    WaitForAnswer(slot, p, REPLAY_REQUEST_STARTING);
}

void SendLoadedReplay(uint8_t requestId) {
    SendReplayResult(requestId, WatchingReplay() ? RIP_DONE : RIP_NONE_LOADED);
}

int32_t SkinDeciderOfRequest(uint8_t options) {
    return (options & kOptionSkins) != 0 ? REPLAY_SKINS_PROGRAM_YES : REPLAY_SKINS_PROGRAM_NO;
}

void RaceLinkReplayStarted() {
    if (g_replayRequest.stage == REPLAY_REQUEST_STARTING) SeekForWaitingRequest();
}

void RaceLinkReplayFailed() {
    if (g_replayRequest.stage == REPLAY_REQUEST_STARTING) AnswerWaitingRequest(RIP_START_FAILED);
}

void AnswerRaceLinkReplaySeek(int32_t code) {
    if (g_replayRequest.stage == REPLAY_REQUEST_SEEKING) AnswerWaitingRequest(static_cast<uint8_t>(code));
}

void RaceLinkReplayGameClosed() {
    if (g_replayRequest.stage == REPLAY_REQUEST_SEEKING) AnswerWaitingRequest(RIP_GAME_CLOSED);
}

void ForgetReplayRequestOf(const RaceLinkSlot& slot) {
    if (g_replayRequest.slot == SlotIndex(slot)) g_replayRequest = {};
}

} // namespace qv
