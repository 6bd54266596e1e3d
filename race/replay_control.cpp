#include "race/replay_control.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/multiplayer_state.h"
#include "net/replay/mpr_recorder.h"
#include "net/replay/replay_playback.h"
#include "net/replay/spr_player.h"
#include "net/replay/spr_recorder.h"
#include "net/store_ring.h"
#include "race/game_screen_listener.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_report_listener.h"
#include "race/race_state.h"
#include "vehicle/car_sound_listener.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

namespace {

// A forward seek runs at most this many car steps a frame, shared by the cars.
constexpr int32_t kSeekCarStepsPerFrame = 1024;
// A multiplayer replay's seek runs up to 4096 steps a frame, then its last 128 one frame's worth at a time.
constexpr int32_t kMultiplayerSeekStepsPerFrame = 4096;
constexpr int32_t kMultiplayerSeekLastSteps = 128;
constexpr int32_t kReplaySpeedShownMs = 4000;
// A seek further ahead than this shows the loading background while it runs.
constexpr int32_t kFastForwardSteps = 100;
// The loading background stays for a session's first steps.
constexpr int32_t kFastForwardMinimumSteps = 50;

struct ReplayControl {
    ReplaySeek seek;
    bool restartRequested = false;
    int32_t startStep = 0;
    int32_t length = 0;
};

ReplayControl g_control;

// The name and plate of a replay's driver driven live.
constexpr const char* kTestDriveName = "Test Drive";
constexpr char kTestDrivePlate[] = "TEST DRV";

// A recording this short is neither saved by name nor watched.
constexpr int32_t kShortestSavedRecording = 500;
// A race this short is never saved automatically.
constexpr int32_t kShortestAutoSavedRace = 3000;

// A live single-player race's recording closed, saved under its generated
// name and watched in the same game.
void WatchLiveRecording(GameSession& session) {
    if (g_multiplayer.gameActive) return;
    if (!SprRecordingActive()) {
        AddSystemLine(msg::ReplayNotRecorded, kColourInfo);
        return;
    }
    if (SprRecordedSteps() <= kShortestSavedRecording) return;
    CloseSprFile();
    std::string saved;
    if (MakeReplayName(&saved)) WatchSavedReplay(session, saved.c_str());
}

void ShowReplaySpeedNow() {
    char text[32];
    std::snprintf(text, sizeof text, msg::ReplaySpeedInfo, static_cast<double>(g_gameSpeed.timeFactor));
    GetGameScreenListener().ShowInfoText(text, kReplaySpeedShownMs);
}

// Watches again the car watched when the seek began (a restart put the view on its first choice).
void ViewSeekPlayer(GameSession& session) {
    if (!g_control.seek.viewedPlayerKept || g_raceState == nullptr) return;
    if (const RacePlayer* player = g_raceState->FindPlayerById(g_control.seek.viewedPlayerId);
        player != nullptr && player->car != nullptr)
        session.viewedCar = player->car;
}

} // namespace

// A single-player replay plays in the replay state, a multiplayer one in
// the live state of the multiplayer game it rebuilt.
bool WatchingReplay() {
    if (g_gameSession == nullptr || g_raceState == nullptr || !ReplayPlaybackActive()) return false;
    return ReplayPlaybackIsMultiplayer() ? g_multiplayer.replayPlaying : g_sessionState == SESSION_STATE_REPLAY;
}

const ReplaySeek& CurrentReplaySeek() {
    return g_control.seek;
}

void SetReplaySpan(int32_t startStep, int32_t length) {
    g_control.startStep = startStep;
    // A restart keeps what the earlier playing learnt of the length.
    g_control.length = std::max({length, g_control.length, 0});
}

void NoteReplayStepPlayed(int32_t step) {
    g_control.length = std::max(g_control.length, step - g_control.startStep + 1);
}

int32_t ReplayStartStep() {
    return g_control.startStep;
}

int32_t ReplayKnownLength() {
    return g_control.length;
}

int32_t SeekStepsThisFrame(int32_t distance, int32_t players) {
    return std::clamp(distance, 0, kSeekCarStepsPerFrame / std::max(players, 1));
}

int32_t MultiplayerSeekStepsThisFrame(int32_t distance) {
    if (distance <= kMultiplayerSeekLastSteps) return std::max(distance, 0);
    return std::min(distance - kMultiplayerSeekLastSteps, kMultiplayerSeekStepsPerFrame);
}

void ShowReplaySpeed() {
    // Close to 1 is 1: the speed a clock stall reset to, or halvings and doublings undone.
    if (std::fabs(g_gameSpeed.timeFactor - 1.0f) < 0.1f) g_gameSpeed.timeFactor = 1.0f;
    ShowReplaySpeedNow();
}

void HalveReplaySpeed() {
    if (g_gameSpeed.timeFactor > kSlowestReplaySpeed + 0.001f) g_gameSpeed.timeFactor *= 0.5f;
    ShowReplaySpeed();
}

void DoubleReplaySpeed() {
    if (g_gameSpeed.timeFactor < kFastestReplaySpeed - 0.1f) g_gameSpeed.timeFactor *= 2.0f;
    ShowReplaySpeed();
}

int32_t SeekReplay(int32_t targetStep, bool pauseAfter) {
    if (!WatchingReplay()) return kSeekNoReplay;
    const int32_t step = g_raceState->step;
    const int32_t target =
        std::clamp(targetStep, g_control.startStep, g_control.startStep + g_control.length);
    if (target == step) {
        if (pauseAfter && !g_paused) TogglePause();
        return kSeekAlreadyThere;
    }
    if (target > step && ReplayPlaybackState().ended) return kSeekPastEnd;
    ReplaySeek& seek = g_control.seek;
    seek = {};
    seek.seeking = true;
    seek.pauseAfter = pauseAfter;
    seek.target = target;
    if (const RacePlayer* viewed = FindRacePlayer(g_gameSession->viewedCar)) {
        seek.viewedPlayerId = viewed->join.playerId;
        seek.viewedPlayerKept = true;
    }
    Unpause();
    if (target - step > kFastForwardSteps) ShowFastForwardScreen(*g_gameSession);
    if (target < step) RestartReplay(); // and runs forward to the target
    return kSeekStarted;
}

void EndReplaySeek(int32_t code) {
    ReplaySeek& seek = g_control.seek;
    if (!seek.seeking) return;
    seek.seeking = false;
    seek.endedDuringSeek = false;
    if (seek.pauseAfter && !g_paused) TogglePause();
    const int32_t step = g_raceState != nullptr ? g_raceState->step : 0;
    LogF("replay : seek ended at step %d", step);
    // The skid marks and dents the steps left behind are drawn afresh.
    if (g_graphicsOn != 0) ReloadAllGraphics();
    GetRaceReportListener().ReplaySeekEnded(code);
    GetGameScreenListener().ReplaySeekEnded();
}

void RestartReplay() {
    g_control.restartRequested = false;
    GameSession* session = g_gameSession;
    if (session == nullptr) return;
    if (!WatchingReplay()) {
        WatchLiveRecording(*session);
        return;
    }
    GetCarSoundListener().StopRaceSound();
    Unpause();
    AddSystemLine(msg::ReplayRestarted, kColourInfo);
    g_control.seek.endedDuringSeek = false;
    if (!RestartReplayPlayback(*session)) {
        g_control.seek = {};
        RequestGameExit();
        return;
    }
    ViewSeekPlayer(*session);
}

void AskReplaySaveName(GameSession& session) {
    if (!SprRecordingActive()) {
        AddSystemLine(msg::ReplayNotRecorded, kColourInfo);
        return;
    }
    if (SprRecordedSteps() > kShortestSavedRecording) GetGameScreenListener().OpenReplaySaveEntry(session.screen);
}

bool SaveSprReplayAs(const char* name) {
    GameSession* session = g_gameSession;
    if (session == nullptr || !SprRecordingActive()) return false;
    CloseSprFile();
    std::string saved;
    return SaveSprAs(name, false, &saved) && WatchSavedReplay(*session, saved.c_str());
}

void StopRecordingAndAutoSave(const GameSession& session) {
    const bool shortRace = RaceStepCount() < kShortestAutoSavedRace || session.stepCount < kShortestAutoSavedRace;
    if (MprRecordingActive()) {
        CloseMprFile();
        if (!shortRace && g_settings.mprAutoSave == 2) AutoSaveMpr();
    }
    if (SprRecordingActive()) {
        CloseSprFile();
        const bool subScreenOpen = session.screen != nullptr && session.screen->subScreen != nullptr;
        if (!shortRace && g_settings.sprAutoSave == 2 && !IsReplayPlayback() && !subScreenOpen) MakeReplayName();
    }
}

bool WatchSavedReplay(GameSession& session, const char* name) {
    Unpause();
    if (!OpenSprForPlayback(name)) return false;
    if (RestartSprPlayback(session)) return true;
    RequestGameExit();
    return false;
}

bool TestDriveReplay() {
    GameSession* session = g_gameSession;
    if (session == nullptr || g_raceState == nullptr || g_sessionState != SESSION_STATE_REPLAY || !SprPlaybackActive())
        return false;
    RaceState& race = *g_raceState;
    const int32_t human = race.FindFirstLocalHuman();
    if (human < 0) return false;
    PlayerJoinInfo& driver = race.players[static_cast<size_t>(human)].join;
    CopyStringPadded(driver.name.data(), kTestDriveName, driver.name.size());
    std::memcpy(driver.plate.data(), kTestDrivePlate, driver.plate.size()); // a plate fills its 8 bytes
    CloseSprPlayback();
    GetCarSoundListener().StopRaceSound();
    g_control = {};
    Unpause();
    g_gameSpeed.timeFactor = 1.0f;
    g_sessionKind = SESSION_RACE;
    race.started = 1;
    StartRaceSession(*session, false, 0, 0);
    LogF("replay : test drive from the grid");
    return true;
}

void OnReplayEndedInStep() {
    if (g_startMode == START_REPLAY_CHECK) {
        QuitWithExitCode(SprPlaybackState().result == SPR_READ_CORRUPTED ? kReplayCheckCouldNotOpen
                                                                         : kReplayCheckReplayEnded);
        return;
    }
    if (g_control.seek.seeking) g_control.seek.endedDuringSeek = true;
    if (g_gameSession != nullptr && g_gameSession->exitAfterReplay)
        RequestGameExit();
    else
        g_control.restartRequested = true;
}

void ShowFastForwardScreen(GameSession& session) {
    if (!session.fastForwardScreen && GetGameScreenListener().ShowFastForwardBackground(true))
        session.fastForwardScreen = true;
}

void EndFastForwardScreen(GameSession& session, bool now) {
    if (!session.fastForwardScreen) return;
    if (!now && (g_control.seek.seeking || session.stepCount < kFastForwardMinimumSteps)) return;
    GetGameScreenListener().ShowFastForwardBackground(false);
    session.fastForwardScreen = false;
}

void RunReplayControlBeforeSteps(GameSession& session) {
    EndFastForwardScreen(session);
    if (g_control.restartRequested) RestartReplay();
    const ReplaySeek& seek = g_control.seek;
    if (!seek.seeking || !WatchingReplay()) return;
    // The frame's steps towards the target: the clock is put where they end.
    const int32_t distance = seek.target - g_raceState->step;
    const int32_t steps = ReplayPlaybackIsMultiplayer() ? MultiplayerSeekStepsThisFrame(distance)
                                                        : SeekStepsThisFrame(distance, g_raceState->playerCount);
    g_gameClock.gameMs =
        g_netFrames.sessionStartTime + (g_netFrames.processedFrame + static_cast<uint32_t>(steps)) * 10;
}

void RunReplayControlAfterSteps() {
    const ReplaySeek& seek = g_control.seek;
    if (!seek.seeking) return;
    if (seek.endedDuringSeek)
        EndReplaySeek(kSeekEndReplayEnded);
    else if (g_raceState == nullptr || g_raceState->step >= seek.target)
        EndReplaySeek(kSeekEndReached);
}

void ResetReplayControl() {
    g_control = {};
}

} // namespace qv
