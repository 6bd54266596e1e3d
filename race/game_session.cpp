#include "race/game_session.h"

#include "core/debug_log.h"
#include "core/det_math.h"
#include "core/game_clock.h"
#include "core/main_window.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/math_constants.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "net/car_states.h"
#include "net/connections.h"
#include "net/kick_votes.h"
#include "net/multiplayer_state.h"
#include "net/race_state_records.h"
#include "net/replay/mpr_player.h"
#include "net/replay/replay_playback.h"
#include "net/replay/spr_recorder.h"
#include "net/store_ring.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "platform/clock.h"
#include "race/game_screen_listener.h"
#include "race/lessons/lesson_state.h"
#include "race/messages.h"
#include "race/race_control.h"
#include "race/race_report_listener.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "race/replay_control.h"
#include "race/race_view_listener.h"
#include "race/slot_drivers.h"
#include "vehicle/car_object.h"
#include "vehicle/car_sound_listener.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/controls/head_tracker.h"
#include "vehicle/physics_object_list.h"
#include "world/foliage.h"
#include "world/interface_sound_listener.h"
#include "world/world.h"
#include "core/message_lines.h"
#include "vehicle/controls/driving_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace qv {

int32_t g_sessionState = SESSION_STATE_IDLE;
int32_t g_sessionKind = SESSION_NONE;
GameSession* g_gameSession = nullptr;
bool g_falseStartFlag = false;
bool g_paused = false;
bool g_replayOutOfSync = false;

bool HostForcesCockpitView() {
    return (g_multiplayer.raceFlags & kRaceFlagForceCockpitView) != 0;
}

namespace {

constexpr int32_t kForceRampMs = 2000;
constexpr int32_t kSoundRefused = 3; // the interface sound of a refused key
// The own car's view byte while another car is viewed, and the steps before a change is reported.
constexpr uint8_t kNotViewed = 255;
constexpr uint8_t kViewReportSteps = 250;
// A live multiplayer race counts this much load time per car, whatever it took.
constexpr uint32_t kMultiplayerLoadMsPerCar = 250;
// The active host looks for cars that gave up racing every 256 steps.
constexpr int32_t kRetirementMask = 255;
// The cursor shows this long after a move of more than kCursorMovePixels.
constexpr int32_t kCursorShowMs = 1500;
constexpr int32_t kCursorMovePixels = 2;
// The background of a screen while its game runs.
constexpr const char* kGarageScreenName = "garage";

// Single player: the store frames and race steps the game clock has reached
// since the clock base, one of each at a time, as a multiplayer game runs
// them from its host's frames. The own block goes, as PollMultiplayer's regular
// send, only once the network frame has passed the block counter: a block sent
// early (a lap, a split, a full block) has already filled the next slot, and
// sending again would push every later packet one more frame back for the
// rest of the race.
void StepSinglePlayer(GameSession& session) {
    const uint32_t gameMs = g_gameClock.gameMs;
    const uint32_t base = g_netFrames.sessionStartTime;
    const uint32_t stepsDue = static_cast<int32_t>(gameMs - base) > 0 ? (gameMs - base) / 10 : 0;
    bool first = true;
    while (g_netFrames.processedFrame < stepsDue) {
        ++g_netFrames.sendFrame;
        if (g_storeBlock.blockCounter < g_netFrames.sendFrame) SendStoreFrame();
        if (!CanAdvanceGameFrame()) break;
        ProcessStoreFrame();
        UpdateGameVotes();
        const int32_t stepsLeft = static_cast<int32_t>(stepsDue - g_netFrames.processedFrame + 1);
        // Paused, the frames go by without race steps, so nothing piles up for the resume.
        if (g_paused) {
            UpdateLookSpring(session, 0.01f);
            continue;
        }
        const int32_t kind = stepsLeft > 1 ? kStepMoreFollow : first ? kStepOnlyOfFrame : kStepLastOfFrame;
        first = false;
        if (StepRace(session, kind, stepsLeft) != 0) break;
        GetRaceReportListener().BetweenSteps();
        if (g_gameSession != &session) return; // a program's command ended the session
    }
}

// A host without a window simulates no car: its remote cars move by dead
// reckoning, and only the wind, the lights and the step count run.
bool StepsWithoutCars() {
    return g_multiplayer.hosting && g_hostLevel != HOST_LEVEL_ORDINARY;
}

void ExtrapolateRemoteCars(RaceState& race) {
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        CarObject* car = race.players[static_cast<size_t>(slot)].car;
        if (car == nullptr || !car->isRemote) continue;
        if (car->stateLate != -1) car->ExtrapolateRemoteMotion();
        car->UpdateRaceProgress(kPhysicsStepSeconds, 0);
        ++car->stepCount;
    }
}

// Multiplayer: the store frames that every connection has delivered, then
// the race steps the host's frame count has reached (network frame less the
// race's start frame), each step taking the car states whose step has come;
// after the steps, the own cars' states go out.
void StepMultiplayer(GameSession& session) {
    const bool replay = g_multiplayer.replayPlaying;
    // A paused replay's clock base moves with the clock, so it resumes where it stopped.
    if (replay && g_paused) g_netFrames.sessionStartTime += static_cast<uint32_t>(g_gameClock.frameGameMs);
    SetNetFrameNumber(g_gameClock.gameMs);
    if (!replay) {
        PollMultiplayer(g_storeBlock.sendNow); // a horn or flash change goes out at once
        g_storeBlock.sendNow = false;
        ProcessDueStoreFrames();
        if (g_gameSession != &session) return; // a store frame ended the race
    }
    const uint32_t target = g_netFrames.sendFrame > g_netFrames.sessionBaseFrame
                                ? g_netFrames.sendFrame - g_netFrames.sessionBaseFrame
                                : 0;
    const bool withoutCars = StepsWithoutCars();
    bool first = true;
    while (g_raceState != nullptr && session.running && g_sessionState == SESSION_STATE_LIVE &&
           static_cast<uint32_t>(g_raceState->step) < target) {
        RaceState& race = *g_raceState;
        if (replay) {
            // The recorded frame's store packets, chat and car states, before its step.
            const bool endedBefore = MprPlaybackState().ended;
            if (PlayMprRecords(race.step)) {
                if (!endedBefore) OnReplayEndedInStep();
                break;
            }
            if (g_gameSession != &session) return;
            NoteReplayStepPlayed(race.step);
        }
        if (withoutCars) {
            if (g_world != nullptr) g_world->StepWind(g_raceState);
            ApplyDueCarStates();
            ExtrapolateRemoteCars(race);
            CountStep(session);
        } else {
            ApplyDueCarStates();
            const auto stepsLeft = static_cast<int32_t>(target - static_cast<uint32_t>(race.step));
            const int32_t kind = stepsLeft > 1 ? kStepMoreFollow : first ? kStepOnlyOfFrame : kStepLastOfFrame;
            first = false;
            if (StepRace(session, kind, stepsLeft) != 0) break;
        }
        GetRaceReportListener().BetweenSteps();
        if (g_gameSession != &session) return; // a program's command ended the session
        if (g_raceState != nullptr && (g_raceState->step & kRetirementMask) == 0 && IsActiveHost() &&
            g_raceState->resultCount > 0)
            g_raceState->CheckRetirements();
    }
    if (!replay && g_gameSession == &session && session.running) BuildCarStatePacket();
}

// The cars of a list for cycling the view: race order first (not in
// qualifying), then every other slot with a car.
int32_t ListViewableCars(const RaceState& race, std::array<CarObject*, kMaxRacePlayers>& cars) {
    std::array<bool, kMaxRacePlayers> listed{};
    int32_t count = 0;
    if (g_sessionKind != SESSION_QUALIFY) {
        for (int32_t i = 0; i < race.orderLength; ++i) {
            const int32_t slot = race.raceOrder[static_cast<size_t>(i)];
            if (slot >= race.playerCount || listed[static_cast<size_t>(slot)]) continue;
            if (CarObject* car = race.players[static_cast<size_t>(slot)].car) {
                cars[static_cast<size_t>(count++)] = car;
                listed[static_cast<size_t>(slot)] = true;
            }
        }
    }
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        CarObject* car = race.players[static_cast<size_t>(slot)].car;
        if (car != nullptr && !listed[static_cast<size_t>(slot)]) cars[static_cast<size_t>(count++)] = car;
    }
    return count;
}

// The keys of a replay being watched: Space pauses; while paused comma and
// full stop step back and forward (100 steps with Shift); 1 restarts it.
bool HandleReplayKey(int32_t key) {
    const int32_t stride = g_keys.shiftDown != 0 ? 100 : 1;
    switch (key) {
    case kVkSpace:
        TogglePause();
        return true;
    case kVkComma:
    case kVkPeriod:
        if (!g_paused || g_raceState == nullptr) return false;
        SeekReplay(g_raceState->step + (key == kVkComma ? -stride : stride), true);
        return true;
    case '1':
    case kVkNumpad0 + 1:
        RestartReplay();
        return true;
    default:
        return false;
    }
}

} // namespace

// --- Creation and the exit ----------------------------------------------------------

GameSession* CreateGameSession(Screen* screen, int32_t kind, int32_t joinInProgress) {
    // The dashboards and the environment maps are not built yet.
    auto* session = new GameSession;
    session->screen = screen;
    session->kind = kind;
    session->exitAfterReplay = g_pendingReplay.fromCommand != 0;
    g_pendingReplay.fromCommand = 0;
    if (screen != nullptr) {
        session->savedScreenName = screen->name;
        screen->name = kGarageScreenName;
    }
    session->cursor.lastX = g_drivingControls.pointerX;
    session->cursor.lastY = g_drivingControls.pointerY;
    g_gameSession = session;
    g_currentPhysicsList = &session->physicsList;
    session->viewMode = VIEW_CAM;
    // What the screens look like while the game runs (with graphics only).
    if (g_graphicsOn != 0 && g_hostLevel == HOST_LEVEL_ORDINARY) GetGameScreenListener().GameStarting(*session);
    StartHeadTrackerStream();
    LoadAllPlayerCars(*session, joinInProgress);
    GetCarSoundListener().GameSoundStarted();
    GetRaceReportListener().GameOpened(*session);
    return session;
}

void LoadAllPlayerCars(GameSession& session, int32_t joinInProgress) {
    if (g_raceState == nullptr) return;
    RaceState& race = *g_raceState;
    race.started = 1;
    // The injectable clock: a virtual one stands still within a pass, so loading takes no time.
    const uint32_t startMs = platform::Milliseconds();
    uint32_t loaded = 0;
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        if (race.players[static_cast<size_t>(slot)].join.flags & kPlayerFlagInPits) continue;
        if (LoadPlayerCar(slot)) ++loaded;
    }
    const uint32_t spent = platform::Milliseconds() - startMs;
    int32_t startStep = 0;
    if (!joinInProgress) {
        // Loading is no race time.
        const bool liveMultiplayer = g_multiplayer.gameActive && !g_multiplayer.replayPlaying;
        g_netFrames.sessionStartTime += liveMultiplayer ? kMultiplayerLoadMsPerCar * loaded : spent;
    } else if (g_netFrames.sendFrame > g_netFrames.sessionBaseFrame) {
        startStep = static_cast<int32_t>(g_netFrames.sendFrame - g_netFrames.sessionBaseFrame);
    }
    // A driver steering with the mouse starts with it in the middle.
    if (!session.replayPlayback && g_settings.controlType == 0 && g_raceState->FindLocalHuman() != nullptr &&
        g_graphicsOn != 0)
        GetGameScreenListener().CentreCursor();
    StartRaceSession(session, g_sessionState == SESSION_STATE_REPLAY, joinInProgress, startStep);
    if (!joinInProgress) return;
    // A machine joining a running race: the lights are green and every car's
    // timing runs from the race's step.
    if (g_world != nullptr) g_world->ShowGreenLight(nullptr);
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        CarObject* car = player.car;
        if (car == nullptr) continue;
        car->race.raceStep = RaceStepCount();
        car->race.timingArmed = 0;
        car->race.recordedResult = 0;
        ApplyKeptCarData(player); // the damage, dents and race state the join data brought
    }
    race.orderLength = 0;
}

void GameSession::Close() {
    EndFastForwardScreen(*this, true); // before the race view's background goes
    GetRaceReportListener().GameClosed();
    GetLessonListener().OnSessionEnd();
    StopRecordingAndAutoSave(*this); // while the race and its cars still hold what the headers need
    CloseReplayPlayback();
    GetCarSoundListener().GameSoundEnded();
    ResetFoliageSphere();
    g_falseStartFlag = false;
    g_gameSpeed.timeFactor = 1.0f;
    Unpause();
    ResetReplayControl();
    if (kind != GAME_SESSION_NORMAL) {
        DeleteRaceState();
        g_sessionState = SESSION_STATE_IDLE;
    }
    ResetCarsAfterPathChange();
    g_gameSession = nullptr;
    // "The race has ended" once the menus are back, which a game of a race state shows.
    char ended[64] = {};
    if (g_raceState != nullptr) std::snprintf(ended, sizeof ended, msg::SessionEnded, GetSessionTitleText());
    if (g_raceState != nullptr) {
        g_raceState->DeleteAllCars();
    }
    if (g_graphicsOn != 0 && g_hostLevel == HOST_LEVEL_ORDINARY)
        GetGameScreenListener().GameEnding(*this, ended[0] != '\0' ? ended : nullptr);
    if (screen != nullptr && savedScreenName != nullptr) screen->name = savedScreenName;
    physicsList.Clear();
    if (g_currentPhysicsList == &physicsList) g_currentPhysicsList = nullptr;
    if (g_world != nullptr) g_world->ClearMoverSquares();
    if (g_settings.controlType == 1) ForceFeedbackIdleTick();
    StopHeadTrackerStream();
}

void RequestGameExit() {
    if (g_gameSession == nullptr) return;
    g_sessionKind = SESSION_NONE;
    g_sessionState = SESSION_STATE_IDLE;
    g_gameSession->running = false;
}

// --- The frame ---------------------------------------------------------------------

void GameSession::RunFrame() {
    RunPendingHostAction();
    // Asked to quit with nothing open over the game: the game ends first.
    const bool subScreenOpen = screen != nullptr && screen->subScreen != nullptr;
    if (g_leaveRequest.state != LEAVE_NONE && !subScreenOpen) {
        if (g_leaveRequest.toEntry == 0 || g_multiplayer.gameActive)
            RequestGameExit();
        else
            RequestEndRace();
    }
    // A replay handed over by another copy takes the watched one's place.
    if (kind == GAME_SESSION_REPLAY && g_pendingReplay.kind != PENDING_NONE && !subScreenOpen) RequestGameExit();
    if (viewedCar == nullptr) CycleViewedCar(*this, false);
    if (!running) {
        LogLine("Exit : clean up");
        Close();
        LogLine("Exit : delete");
        delete this;
        return;
    }
    RunReplayControlBeforeSteps(*this);

    forceRamp = ownCar != nullptr ? std::min(forceRamp + g_gameClock.frameGameMs, kForceRampMs) : 0;
    // The wheel is driven only for the own car with nothing open over the game.
    const bool wheel = g_settings.controlType == 1;
    const bool forceAllowed = ownCar != nullptr && !g_paused && !replayPlayback && !subScreenOpen;
    if (!forceAllowed) {
        forceRamp = 0;
        if (wheel) ForceFeedbackIdleTick();
    }
    std::copy(frameTimes.begin() + 1, frameTimes.end(), frameTimes.begin());
    frameTimes.back() = g_gameClock.frameRealMs;
    int32_t sum = 0;
    for (int32_t ms : frameTimes) sum += ms;
    framesPerSecond = sum != 0 ? 16.0f / (static_cast<float>(sum) * 0.001f) : 0.0f;

    if (!subScreenOpen) textEntryOpen = false;
    if (kind != GAME_SESSION_INTRO && g_graphicsOn != 0 && g_hostLevel == HOST_LEVEL_ORDINARY)
        UpdateMouseCursor(*this);
    keysToCar = !subScreenOpen && g_keys.shiftDown == 0 ? 1 : 0;
    PollControllers();
    // Paused, in the background or at a pace without race sound the race is
    // not heard; the stream starts again by itself afterwards.
    const float pace = g_gameSpeed.timeFactor;
    if (g_paused || g_mainWindow.appInactive != 0 || !(pace >= 0.24f && pace <= 1.01f))
        GetCarSoundListener().StopRaceSound();
    if (g_multiplayer.gameActive)
        StepMultiplayer(*this);
    else
        StepSinglePlayer(*this);
    if (g_gameSession != this) return; // a program's command ended the session
    GetRaceReportListener().FrameStepped(*this);
    RunReplayControlAfterSteps();
    if (askLapDataName && screen != nullptr && screen->subScreen == nullptr) {
        askLapDataName = false;
        GetGameScreenListener().OpenLapDataNameEntry(screen);
    }
    // The trees sway only where they are drawn.
    if (!g_paused && g_graphicsOn != 0 && g_hostLevel == HOST_LEVEL_ORDINARY && g_settings.noTrees != 2)
        AnimateFoliage(g_gameClock.frameGameMs);
    if (forceAllowed && wheel && ownCar != nullptr) {
        const float raw =
            static_cast<float>(forceRamp) * 0.0005f * g_settings.ffStrength * ownCar->steerTorque * 0.0002f;
        const int32_t steps = std::max(g_settings.ffStepNum, 1);
        if (int32_t level = 0; steeringForce.Update(raw, ownCar->speed, steps, level))
            SetSteeringForce(static_cast<float>(level) / static_cast<float>(steps));
    }
    // The other outputs and the rest of the in-race display come with their
    // services. The scene is drawn with graphics on a loaded world; drawing
    // changes nothing the race reads.
    if (g_graphicsOn != 0 && g_hostLevel == HOST_LEVEL_ORDINARY && g_world != nullptr &&
        g_world->IsLoaded()) {
        GetRaceViewListener().DrawRaceFrame(*this, static_cast<float>(g_gameClock.frameRealMs) * 0.001f,
                                            g_gameClock.frameRealMs);
    }
}

bool SteeringForceOutput::Update(float raw, float speed, int32_t steps, int32_t& level) {
    const float blend = speed > 5 ? 1.0f : speed >= 1 ? speed * 0.2f : 0.2f;
    filtered = blend * std::clamp(raw, -1.0f, 1.0f) + (1 - blend) * filtered;
    level = static_cast<int32_t>(std::lround(static_cast<float>(steps) * filtered));
    if (level == lastLevel) return false;
    ++changedFrames;
    // Small changes wait up to 16 frames, large ones go at once.
    const int32_t difference = std::abs(level - lastLevel);
    const int32_t due = difference < 3    ? 16
                        : difference < 6  ? 8
                        : difference < 12 ? 4
                        : difference < 24 ? 2
                                          : 1;
    if (changedFrames < due) return false;
    changedFrames = 0;
    lastLevel = level;
    return true;
}

void RunGameSessionFrame() {
    if (g_gameSession != nullptr) g_gameSession->RunFrame();
}

// --- Accessors -----------------------------------------------------------------------

bool GameSessionRunning() {
    return g_gameSession != nullptr;
}

bool GameSessionRunsOn(const Screen* screen) {
    return g_gameSession != nullptr && g_gameSession->screen == screen;
}

bool GameSessionWantsMenuFloor() {
    return false;
}

CarObject* GetViewedCar() {
    return g_gameSession != nullptr ? g_gameSession->viewedCar : nullptr;
}

bool IsOwnCar(const CarObject* car) {
    return g_gameSession != nullptr && car != nullptr && g_gameSession->ownCar == car;
}

void PlayViewedCarSound(const CarObject* car, int32_t kind) {
    if (car == nullptr || car != GetViewedCar()) return;
    GetInterfaceSoundListener().Play(kind == 3 ? SMP_ERROR : SMP_INVALID_KEY);
}

bool IsReplayPlayback() {
    return g_gameSession != nullptr && g_gameSession->replayPlayback;
}

bool IsFreeViewModeOn() {
    return g_gameSession != nullptr && g_gameSession->freeView;
}

bool IsDetachedCameraView() {
    if (g_gameSession == nullptr) return false;
    const int32_t mode = g_gameSession->viewMode;
    return mode == VIEW_HELI || mode == VIEW_CAM || g_gameSession->freeView;
}

bool IsReplayViewerIdle() {
    const GameSession* session = g_gameSession;
    return session != nullptr && session->kind == GAME_SESSION_REPLAY &&
           (session->screen == nullptr || session->screen->subScreen == nullptr);
}

bool AreCustomViewOffsetsActive() {
    return g_gameSession != nullptr && g_gameSession->viewMode > VIEW_CAM && g_gameSession->customOffsetsOn;
}

std::array<float, 6> GetCustomViewOffsets() {
    if (g_gameSession == nullptr || g_gameSession->viewMode <= VIEW_CAM) return {};
    return g_gameSession->customOffsets;
}

// --- View modes ----------------------------------------------------------------------

int32_t CockpitLookMode(const GameSession& session) {
    return session.viewMode == VIEW_CUSTOM ? GetRaceViewListener().CustomViewLookFunction()
                                           : g_settings.steerLook;
}

bool MouseLookOn(const GameSession& session) {
    const int32_t mode = CockpitLookMode(session);
    if (mode != 2 && mode != 3) return false;
    // Mouse steering has the mouse already.
    const bool mouseSteers = g_settings.controlType == 0 && g_settings.steerKb == 0;
    const bool subScreen = session.screen != nullptr && session.screen->subScreen != nullptr;
    return !mouseSteers && !subScreen;
}

void SetViewMode(GameSession& session, int32_t mode) {
    if (mode < 0 || mode >= kViewModeCount) return;
    if (mode != session.viewMode || mode < VIEW_DRIVER) ResetCustomViewOffsets();
    session.viewMode = mode;
    session.zoom = 1;
    session.roll = 0;
    session.look = 0;
    session.lookTarget = 0;
    session.lookRate = 0;
    GetRaceViewListener().ViewModeSet(session);
    NoteOwnCarViewMode(session);
}

void NoteOwnCarViewMode(GameSession& session) {
    CarObject* own = session.ownCar;
    if (own == nullptr) return;
    const uint8_t view = own == session.viewedCar ? static_cast<uint8_t>(session.viewMode) : kNotViewed;
    if (view == own->race.viewByte) return;
    own->race.viewByte = view;
    own->race.viewCountdown = kViewReportSteps;
}

void CycleViewMode(GameSession& session, bool backwards) {
    int32_t mode = backwards ? (session.viewMode + kViewModeCount - 1) % kViewModeCount
                             : (session.viewMode + 1) % kViewModeCount;
    if (session.viewedCar != nullptr && session.viewedCar == session.ownCar && HostForcesCockpitView() &&
        (mode == VIEW_CUSTOM || mode == VIEW_FOLLOW))
        mode = backwards ? VIEW_DRIVER : VIEW_HELI;
    SetViewMode(session, mode);
}

// --- View requests -------------------------------------------------------------------

void RequestViewMode(int32_t mode) {
    GameSession* session = g_gameSession;
    if (session == nullptr || mode < 0 || mode >= kViewModeCount) return;
    if (session->viewedCar != nullptr && session->viewedCar == session->ownCar && HostForcesCockpitView() &&
        (mode == VIEW_FOLLOW || mode == VIEW_CUSTOM))
        mode = VIEW_DRIVER;
    SetViewMode(*session, mode);
}

void SelectDefaultDriverView() {
    RequestViewMode(HostForcesCockpitView() || g_settings.driverPosView == 0 ? VIEW_DRIVER : VIEW_CUSTOM);
}

void RequestViewedCar(CarObject* car) {
    GameSession* session = g_gameSession;
    if (session == nullptr) return;
    session->viewedCar = car;
    if (car != nullptr && car == session->ownCar && HostForcesCockpitView() &&
        (session->viewMode == VIEW_FOLLOW || session->viewMode == VIEW_CUSTOM)) {
        SetViewMode(*session, VIEW_DRIVER);
        return;
    }
    GetRaceViewListener().ApplyViewedCarView(*session);
    NoteOwnCarViewMode(*session);
}

void ViewPlayerById(uint8_t playerId) {
    // External programs only; a host without graphics has no view.
    if (g_gameSession == nullptr || g_hostLevel != HOST_LEVEL_ORDINARY || g_graphicsOn == 0) return;
    if (g_raceState == nullptr) return;
    if (RacePlayer* player = g_raceState->FindPlayerById(playerId); player != nullptr && player->car != nullptr)
        RequestViewedCar(player->car);
}

void SetCameraZoomAndRoll(float zoom, float roll) {
    if (g_gameSession == nullptr) return;
    g_gameSession->zoom = zoom;
    g_gameSession->roll = roll;
}

void SetCustomViewOffsets(float x, float y, float z, float heading, float pitch, float roll, float seconds) {
    GameSession* session = g_gameSession;
    if (session == nullptr || session->viewMode <= VIEW_CAM) return;
    session->customOffsetsOn = true;
    session->customOffsets = {x,
                              y,
                              z,
                              std::clamp(heading, -kPi, kPi),
                              std::clamp(pitch, -kPi / 2, kPi / 2),
                              std::clamp(roll, -kPi / 2, kPi / 2)};
    GetRaceViewListener().SetLookMovers(session->customOffsets, seconds);
}

void ResetCustomViewOffsets() {
    if (g_gameSession == nullptr) return;
    g_gameSession->customOffsets = {};
    GetRaceViewListener().ResetLookMovers();
}

void CycleViewedCar(GameSession& session, bool backwards) {
    if (g_raceState == nullptr || g_raceState->playerCount == 0) {
        session.viewedCar = nullptr;
        return;
    }
    std::array<CarObject*, kMaxRacePlayers> cars{};
    const int32_t count = ListViewableCars(*g_raceState, cars);
    if (count == 0) {
        session.viewedCar = nullptr;
        return;
    }
    const auto found = std::find(cars.begin(), cars.begin() + count, session.viewedCar);
    if (found == cars.begin() + count) {
        session.viewedCar = cars[0];
        return;
    }
    const auto at = static_cast<int32_t>(found - cars.begin());
    session.viewedCar = cars[static_cast<size_t>((at + (backwards ? count - 1 : 1)) % count)];
}

// --- Cars ----------------------------------------------------------------------------

void ResetCarsAfterPathChange() {
    if (g_raceState == nullptr) return;
    RaceState& race = *g_raceState;
    const FollowerWorld context = g_world != nullptr ? g_world->FollowerContext() : FollowerWorld{};
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        if (player.car == nullptr) continue;
        if (player.car->pathFollower) player.car->pathFollower->Reset(&context);
        if (player.ai != nullptr) player.ai->ResetForStart(race, slot, *player.car, 0);
    }
}

void ForgetSessionCar(const CarObject* car) {
    GameSession* session = g_gameSession;
    if (session == nullptr || car == nullptr) return;
    session->physicsList.Remove(const_cast<CarObject*>(car));
    if (session->ownCar == car) session->ownCar = nullptr;
    if (session->viewedCar == car) session->viewedCar = session->ownCar;
}

float ApplyCubicResponse(float x, float k) {
    if (k == 0) return x;
    return x * (1 - k) + x * x * x * k;
}

// --- The cursor ----------------------------------------------------------------------

void UpdateCursorState(GameCursor& cursor, const CursorInputs& in) {
    if (in.height <= 0) return;
    const bool moved = std::abs(in.pointerX - cursor.lastX) > kCursorMovePixels ||
                       std::abs(in.pointerY - cursor.lastY) > kCursorMovePixels;
    if (moved) {
        cursor.moved = true;
        cursor.lastX = in.pointerX;
        cursor.lastY = in.pointerY;
    }
    if (!cursor.moved) return;
    const int32_t ms = std::max(in.frameRealMs, 0);
    if (in.subScreenOpen) {
        cursor.showMs = cursor.barShowMs = 0;
        cursor.visible = true;
    } else if (in.replayPlayback && in.pointerY > in.height - in.height / 20) {
        // Over the replay bar, the bottom twentieth of the screen.
        cursor.showMs = cursor.barShowMs = kCursorShowMs;
        cursor.visible = true;
    } else if (in.pointerOfUse) {
        if (moved) cursor.showMs = kCursorShowMs;
        cursor.showMs = std::max(cursor.showMs - ms, 0);
        cursor.barShowMs = std::max(cursor.barShowMs - ms, 0);
        cursor.visible = cursor.showMs > 0;
    } else {
        cursor.visible = false;
    }
}

void UpdateMouseCursor(GameSession& session) {
    // The replay bar shows the progress of a seek under the loading background.
    if (session.fastForwardScreen) session.cursor.barShowMs = kCursorShowMs;
    CursorInputs in;
    in.pointerX = g_drivingControls.pointerX;
    in.pointerY = g_drivingControls.pointerY;
    in.height = g_drivingControls.pointerHeight;
    in.frameRealMs = g_gameClock.frameRealMs;
    in.subScreenOpen = session.screen != nullptr && session.screen->subScreen != nullptr;
    in.replayPlayback = session.replayPlayback;
    in.pointerOfUse = g_settings.showMouse != 0 || session.replayPlayback || session.pointerWanted || LessonRunOver();
    const bool was = session.cursor.visible;
    UpdateCursorState(session.cursor, in);
    if (session.cursor.visible != was) GetGameScreenListener().ShowCursor(session.cursor.visible);
}

void MarkTextEntryOpen() {
    if (g_gameSession != nullptr) g_gameSession->textEntryOpen = true;
}

void EnterFreeViewMode() {
    GameSession* session = g_gameSession;
    if (session == nullptr || g_hostLevel != HOST_LEVEL_ORDINARY || g_graphicsOn == 0 ||
        session->kind == GAME_SESSION_INTRO)
        return;
    FixedVec3 place{};
    float heading = 0;
    if (const CarObject* car = session->viewedCar) {
        // The car's forward axis is its body's y; a turn by h has it at (-sin h, cos h).
        const FloatMat3& r = car->orientation;
        heading = dmath::Atan2(-r.m[0][1], r.m[1][1]) + kPi;
        if (heading > kPi) heading -= 2 * kPi;
        place = car->position;
        if (session->viewMode <= VIEW_CAM) place.z += kFixedOne; // a metre above the car
    } else if (g_world != nullptr) {
        g_world->GetStartPlace(place, heading, 0);
    }
    if (GetGameScreenListener().EnterFreeView(*session, place, heading)) session->freeView = true;
}

void ReloadAllGraphics() {
    GetGameScreenListener().ReloadGraphics();
}

const char* GetSessionTitleText() {
    if (g_raceState != nullptr && g_raceState->raceLength == 0) return msg::SessionPractice;
    if (g_sessionKind == SESSION_QUALIFY) return msg::SessionQualifying;
    return msg::SessionRace;
}

// --- Keys ------------------------------------------------------------------------------

namespace {

// Esc in a race: the ESC menu, in its replay form while a replay plays; the intro ends.
void OpenEscMenuFromGame(GameSession& session) {
    if (session.kind == GAME_SESSION_INTRO) {
        RequestGameExit();
        return;
    }
    if (session.screen == nullptr || session.screen->subScreen != nullptr) return;
    int32_t menuKind = 0; // a live race
    if (session.kind == GAME_SESSION_REPLAY)
        menuKind = g_multiplayer.replayPlaying ? 3 : 2;
    else if (session.replayPlayback)
        menuKind = 1;
    GetGameScreenListener().OpenEscMenu(session.screen, menuKind);
}

// T and "/": the chat line, "/" starting a command; neither in a lesson.
void OpenChatFromGame(GameSession& session, const char* start) {
    if (session.kind == GAME_SESSION_INTRO || session.screen == nullptr || session.screen->subScreen != nullptr ||
        InTrainingLesson())
        return;
    // Chat is for drivers: not while a replay is watched.
    if (start == nullptr && session.replayPlayback && session.kind != GAME_SESSION_REPLAY) return;
    GetGameScreenListener().OpenTextEntry(session.screen, start);
    if (session.screen->subScreen != nullptr) MarkTextEntryOpen();
}

} // namespace

void HandleGameKey(int32_t key) {
    GameSession* session = g_gameSession;
    if (session == nullptr) return;
    // The intro's race ends on Esc or Space.
    if (session->kind == GAME_SESSION_INTRO) {
        if (key == kVkEscape || key == kVkSpace) RequestGameExit();
        return;
    }
    if (CurrentReplaySeek().seeking) {
        if (key == kVkEscape || key == 'X') EndReplaySeek(kSeekEndCancelled);
        return;
    }
    if (session->replayPlayback && HandleReplayKey(key)) return;
    // The view, pause, menu and chat keys; the others come with the in-race screens.
    switch (key) {
    case kVkEscape:
        if (g_lessonState == LESSON_STATE_RUNNING)
            EndLessonAttempt(*session);
        else if (!CancelVoteOnHost())
            OpenEscMenuFromGame(*session);
        break;
    case '1':
    case kVkNumpad0 + 1:
        // Yes to the running kick or ban vote.
        if (InTrainingLesson())
            GetInterfaceSoundListener().Play(kSoundRefused);
        else if (g_multiplayer.gameActive && !g_multiplayer.replayPlaying)
            SendKickVote();
        break;
    case 'T':
        if (g_keys.shiftDown == 0) OpenChatFromGame(*session, nullptr);
        break;
    case kVkSlash:
    case kVkDivide:
        OpenChatFromGame(*session, "/");
        break;
    case 'V':
        CycleViewMode(*session, g_keys.shiftDown != 0);
        break;
    case 9: // Tab
        CycleViewedCar(*session, g_keys.shiftDown != 0);
        GetRaceViewListener().ApplyViewedCarView(*session);
        break;
    case KEY_F1:
        SelectDefaultDriverView();
        break;
    case '2':
    case kVkNumpad0 + 2:
        // A single-player race's recording, saved and watched; not in a lesson.
        if (!g_multiplayer.gameActive && !session->replayPlayback && g_lessonState == LESSON_STATE_NONE)
            AskReplaySaveName(*session);
        break;
    case KEY_F2:
    case KEY_F3:
        // Through the store, so that a recording holds the replay's speed changes.
        if (!g_multiplayer.gameActive) {
            const uint8_t packet[4] = {MPS_RACE_CONTROL,
                                       key == KEY_F2 ? RACE_CONTROL_SLOWER_REPLAY : RACE_CONTROL_FASTER_REPLAY, 0, 0};
            AddRecordedStorePacket(packet, sizeof packet);
        }
        break;
    case 'Q':
    case 'R':
    case 'X':
        if (g_keys.shiftDown == 0) break;
        RequestRaceAction(key == 'Q' ? HOST_ACTION_QUALIFY : key == 'R' ? HOST_ACTION_RESTART : HOST_ACTION_END_RACE);
        break;
    case 'S':
        // Spectating, which comes with race control's actions, leaves no lesson.
        if (g_keys.shiftDown != 0 && InTrainingLesson()) GetInterfaceSoundListener().Play(kSoundRefused);
        break;
    case 'P':
        // With Shift it asks for the pits, which comes with race control's actions; never in a lesson.
        if (g_keys.shiftDown != 0) {
            if (InTrainingLesson()) GetInterfaceSoundListener().Play(kSoundRefused);
            break;
        }
        if (g_multiplayer.gameActive && !g_multiplayer.replayPlaying)
            GetInterfaceSoundListener().Play(kSoundRefused);
        else
            TogglePause();
        break;
    default:
        break;
    }
}

void TogglePause() {
    g_paused = !g_paused;
    GetGameScreenListener().PauseToggled();
}

void Unpause() {
    if (g_paused) TogglePause();
}

void RequestLapDataFileName() {
    if (g_gameSession != nullptr) g_gameSession->askLapDataName = true;
}

void ReportObjectHit(const FixedVec3& position, float radius) {
    PenaliseObjectHit(position, radius);
}

} // namespace qv
