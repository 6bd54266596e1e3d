#include "tools/race_runner/race_runner.h"

#include "app/command_line.h"
#include "app/main_loop.h"
#include "app/shut_down.h"
#include "app/start_up.h"
#include "app/subsystem_wiring.h"
#include "core/car_catalogue.h"
#include "core/data_paths.h"
#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/file_names.h"
#include "core/game_clock.h"
#include "core/leave_request.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "links/racelink/race_link.h"
#include "net/connections.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "platform/save_file.h"
#include "platform/termination.h"
#include "race/ai_names.h"
#include "race/game_session.h"
#include "net/replay/mpr_recorder.h"
#include "net/replay/replay_playback.h"
#include "net/replay/spr_player.h"
#include "net/replay/spr_recorder.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/slot_drivers.h"
#include "race/race_state.h"
#include "race/replay_control.h"
#include "scene/skin_conversion.h"
#include "tools/race_runner/race_results_file.h"
#include "ui/entry_screen.h"
#include "ui/game_keys.h"
#include "ui/selected_track.h"
#include "vehicle/car_object.h"
#include "world/race_random.h"
#include "world/track_table.h"

#include "world/world.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qv {

namespace {

constexpr uint32_t kDefaultMsPerPass = 1000;
// The default step cap: this many steps a lap, and the start's.
constexpr int32_t kCapStepsPerLap = 30000;
constexpr int32_t kCapStartSteps = 6000;
// After the first finish a car without a result that stands this long ends
// the race: longer than a car knocked over waits for its reset, which late in
// a long race takes several seconds through the store. A car in its box with
// work to do, or halted till its reset place is free, is not stalled.
constexpr int32_t kStalledSteps = 3000;
// Game time the race setup may take before a car choice or the start counts as failed.
constexpr uint32_t kSetupLimitMs = 60000;

// Real time the run waits for the RaceLink programs /rlwait asks for.
constexpr double kProgramWaitSeconds = 60;
// Real time a hosted race waits in its lobby for the guests /guests asks for.
constexpr double kGuestWaitSeconds = 120;
// Network frames a hosted race runs on after its end: a guest runs its store
// frames kSessionStoreLead frames late, and its clock may lag a little more.
constexpr uint32_t kGuestCatchUpFrames = 4 * kSessionStoreLead;

enum RunPhase : int32_t {
    PHASE_GUESTS = -2,   // /lan with /guests: the lobby until that many guests are in
    PHASE_PROGRAMS = -1, // /rlwait: until that many RaceLink programs were let in
    PHASE_SETUP = 0,    // load the track, the race state, the seeds
    PHASE_CHOOSING = 1, // the idle clock until every driver joined and every car choice is handled
    PHASE_CHECKED = 2,  // the players checked: until the choices it cleared are handled again
    PHASE_STARTING = 3, // ready: the idle clock until the session runs
    PHASE_RACING = 4,   // a frame a pass until the race ends
    PHASE_CLOSING = 5,  // a hosted race after its end: until the guests have its last frames
};

struct RaceRun {
    RaceRunOptions options;
    uint32_t msPerPass = kDefaultMsPerPass;
    int32_t phase = PHASE_SETUP;
    uint32_t setupStartMs = 0;
    int32_t joinsSent = 0;
    uint32_t checkFrame = 0; // the network frame the player check's packets run at
    int32_t maxSteps = 0;
    int32_t laps = 0; // the race's laps, or a hot lap's flying laps
    RaceRunTrace trace;
    RaceRunHooks hooks;
    bool done = false;
    // From the session's creation on.
    double wallStart = 0;
    double programWaitStart = 0; // real seconds when the wait for /rlwait's programs began
    double guestWaitStart = 0;   // real seconds when the wait for /guests' guests began
    uint32_t closeAtFrame = 0;   // a hosted race's network frame to close at, once it ended
    int32_t exitCode = 0;
    double cpuStart = 0;
};

RaceRun g_run;

struct RaceRunScreen : Screen {};

// --- the run's start and end -------------------------------------------------------

// A failed track, path, start place or car: no results, exit 24.
void Fail(Screen* screen, const char* what) {
    char text[128];
    std::snprintf(text, sizeof text, "race run failed : %s", what);
    ShowErrorBox(text);
    if (GameSessionRunning()) {
        RequestGameExit();
        RunGameSessionFrame(); // closes the session
    }
    LeaveMultiplayer();
    g_run.done = true;
    if (screen != nullptr) CloseScreen(screen);
    QuitWithExitCode(kExitRaceRunFailed);
}

void WatchStorePacket(int32_t, const uint8_t* packet, uint32_t size) {
    g_run.trace.Note(packet, size, RaceStepCount());
}

// The track as /track names it: "HA1", "OP1R".
std::string TrackCode() {
    const int track = FindTrackIndex(g_settings.mapName);
    if (track < 0) return {};
    std::string code = TrackTable()[track].code;
    code += static_cast<char>('0' + g_settings.config);
    if (g_settings.flip != 0) code += 'R';
    return code;
}

// The car of driver `index`: the /cars list's cars in turn in catalogue
// order, else the selected car.
const char* DriverCar(int32_t index) {
    std::vector<const char*> cars;
    for (int car = 0; car < kCarCount; ++car)
        if ((g_run.options.carMask >> car) & 1u)
            cars.push_back(CarCatalogue()[static_cast<size_t>(car)].fullName);
    if (cars.empty()) return g_settings.selectedCar;
    return cars[static_cast<size_t>(index) % cars.size()];
}

bool Hosted() {
    return g_run.options.lanPort >= 0;
}

// A hosted race's session frame runs the frame clock and the race after the
// screens (RunMultiplayerFrame); a single-player run's screen runs them.
void RunFrameClock() {
    if (!Hosted()) RunIdleFrameClock(g_gameClock.gameMs);
}

// The hosted race's sockets on 127.0.0.1 at /lan's port, the host named after
// the run; its other settings (passwords, guests, mid-race joins) are the
// program's. The race flags are the host's, resets as the run allows them.
bool StartLanHost() {
    ConfigSettings& s = g_settings;
    std::snprintf(s.gameIp, sizeof s.gameIp, "127.0.0.1");
    std::snprintf(s.gamePort, sizeof s.gamePort, "%d", g_run.options.lanPort);
    std::snprintf(s.gameName, sizeof s.gameName, "%s", g_run.options.name.c_str());
    s.mpFlags = static_cast<int32_t>((static_cast<uint32_t>(s.mpFlags) & ~kRaceFlagResetsAllowed) |
                                     (g_run.hooks.resetsAllowed ? kRaceFlagResetsAllowed : 0u));
    return StartHosting();
}

// The guests in the session: every connection but the host's own, none still joining.
int32_t GuestsIn() {
    if (g_netFrames.guestConnecting) return 0;
    int32_t guests = 0;
    for (int32_t i = 1; i < g_connections.count; ++i)
        if (!g_connections.connections[static_cast<size_t>(i)].leaving) ++guests;
    return guests;
}

// The race setup's first steps: the track, the race state with the
// options, the own connection and the seeds.
bool SetUpRace(Screen* screen) {
    g_settings.updatePath = 0; // the run learns nothing: data/knw keeps its bytes
    if (!LoadSelectedTrackToEnd()) {
        Fail(screen, "track");
        return false;
    }
    if (g_run.options.drivers > std::min(g_worldStartPlaces, kMaxRacePlayers)) {
        Fail(screen, "start place");
        return false;
    }
    RaceState& race = g_raceState ? *g_raceState : CreateRaceState();
    race.Reset();
    g_run.laps = LapsFromLengthCode(g_raceSetup.raceLength);
    if (g_run.options.hotLap) {
        // Flying laps of the local human, its car on the autopilot.
        g_raceSetup.hotLapping = 1;
        g_raceSetup.raceLength = 0;
        CopyStringPadded(g_settings.selectedCar, DriverCar(0), sizeof g_settings.selectedCar);
        SetAutopilot(true);
    }
    race.raceLength = static_cast<uint8_t>(g_raceSetup.raceLength);
    race.wind = static_cast<uint8_t>(g_raceSetup.wind);
    race.qualifyMinutes = 0;
    g_raceSetup.qualifyingMinutes = 0;
    if (Hosted()) {
        if (!StartLanHost()) {
            Fail(screen, "host");
            return false;
        }
    } else {
        g_multiplayer.raceFlags = (static_cast<uint32_t>(g_settings.mpFlags) & kRaceFlagPitStopRequired) |
                                  (g_run.hooks.resetsAllowed ? kRaceFlagResetsAllowed : 0u);
        SetOwnConnName();
    }
    // As the intro does: the JPG skins without an up-to-date DDS are converted first.
    if (g_settings.localSkinsDds && BeginSkinConversion(false) > 0)
        while (ConvertNextSkin(false)) {
        }
    g_gameClock.seed = static_cast<uint32_t>(g_run.options.seed);
    g_raceRandom = static_cast<uint16_t>(g_run.options.seed);
    return true;
}

// One join request per driver, as many as the store block takes this pass;
// true once all are sent.
bool AddDrivers() {
    if (g_run.options.hotLap) {
        if (g_run.joinsSent == 0 && SendJoinRequest()) ++g_run.joinsSent;
        return g_run.joinsSent == 1;
    }
    while (g_run.joinsSent < g_run.options.drivers) {
        if (!SendAddAiRequest(g_aiNames[static_cast<size_t>(g_run.joinsSent)].name, g_run.joinsSent,
                              DriverCar(g_run.joinsSent)))
            return false;
        ++g_run.joinsSent;
    }
    return true;
}

// Gives each driver's slot its car: before its first car change is sent,
// or by a change of its own when the idle clock sent another first (the
// slot's join and first change run in the same pass). True once every
// driver has joined and every choice is the driver's car.
bool ChooseCars() {
    RaceState& race = *g_raceState;
    bool changing = false; // one car change at a time, as the idle clock sends them
    for (int32_t i = 0; i < race.playerCount; ++i)
        changing = changing || race.players[static_cast<size_t>(i)].carChangeSent;
    int32_t driver = 0, chosen = 0;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        RacePlayer& player = race.players[static_cast<size_t>(i)];
        const uint8_t driven = g_run.options.hotLap ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI;
        if (player.join.kind != driven) continue;
        const char* car = DriverCar(driver++);
        if (player.carChoice.carName[0] == '\0') {
            CopyStringPadded(player.carChoice.carName.data(), car, player.carChoice.carName.size());
        } else if (!EqualsNoCase(player.carChoice.carName.data(), car)) {
            if (player.hasChoice && !changing) {
                player.SendCarChange(car);
                changing = true;
            }
        } else if (player.hasChoice && !player.carChangeSent) {
            ++chosen;
        }
    }
    return chosen == g_run.options.drivers;
}

bool SetupTooLong() {
    return g_gameClock.gameMs - g_run.setupStartMs > kSetupLimitMs;
}

int32_t CarCount() {
    int32_t cars = 0;
    for (int32_t i = 0; i < g_raceState->playerCount; ++i)
        if (g_raceState->players[static_cast<size_t>(i)].car) ++cars;
    return cars;
}

// --- the race's end ---------------------------------------------------------------

// "finished", "stalled" or null while the race goes on. A retired car's
// race is over without a result; a hot lap is over after its flying laps.
const char* RaceEnd(const RaceState& race) {
    if (g_run.options.hotLap) {
        const CarObject* car = race.playerCount > 0 ? race.players[0].car : nullptr;
        return car != nullptr && car->race.lapsDone >= g_run.laps ? "finished" : nullptr;
    }
    bool allFinal = true, othersStand = true, anyWithout = false;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const RacePlayer& player = race.players[static_cast<size_t>(i)];
        if (!player.car || player.car->race.retired) continue;
        const RaceResult* result = FindResultOf(race, player.join.playerId);
        if (!result || (result->flags & kResultFinal) == 0) allFinal = false;
        if (!result) anyWithout = true;
        const CarObject& car = *player.car;
        const bool waits = car.race.pitWorkIndex != 0 || car.resetWaiting == 1;
        if (!result && (car.race.standingSteps < kStalledSteps || waits)) othersStand = false;
    }
    if (allFinal) return "finished";
    if (race.resultCount > 0 && anyWithout && othersStand) return "stalled";
    return nullptr;
}

void PrintRunLine() {
    const double wall = platform::WallSeconds() - g_run.wallStart;
    const double cpu = platform::ProcessCpuSeconds() - g_run.cpuStart;
    uint64_t carSteps = 0;
    for (int32_t i = 0; i < g_raceState->playerCount; ++i)
        if (const CarObject* car = g_raceState->players[static_cast<size_t>(i)].car)
            carSteps += car->stepCount;
    const int32_t steps = RaceStepCount();
    std::printf("race-run: steps=%d cars=%d car_steps=%llu wall_s=%.3f cpu_s=%.3f steps_per_s=%.1f "
                "car_s_per_cpu_s=%.1f\n",
                steps, CarCount(), static_cast<unsigned long long>(carSteps), wall, cpu,
                wall > 0 ? steps / wall : 0.0, cpu > 0 ? static_cast<double>(carSteps) / 100 / cpu : 0.0);
    std::fflush(stdout);
}

bool WriteResults(const char* end) {
    RaceRunSummary summary;
    summary.track = TrackCode();
    summary.laps = GetRaceLaps();
    summary.drivers = g_run.options.drivers;
    summary.seed = g_run.options.seed;
    summary.msPerPass = static_cast<int32_t>(g_run.msPerPass);
    summary.end = end;
    summary.raceSteps = RaceStepCount();
    summary.finalHash = g_raceState->HashCarPositions();
    if (!g_run.options.replayName.empty()) {
        summary.replay = g_run.options.replayName;
        summary.inSync = ReplayPlaybackState().inSync ? 1 : 0;
    }
    const std::string text = FormatRaceResults(summary, *g_raceState, g_run.trace);
    platform::SaveFile file;
    if (!EnsureDataFolder("results") ||
        !file.Open(MakeDataPath("data\\results", g_run.options.name, ".json"), "wb"))
        return false;
    return std::fwrite(text.data(), 1, text.size(), file.Stream()) == text.size() && file.Commit();
}

// Ends the session and leaves with the end's code, the recordings saved.
void CloseRun(Screen* screen, int32_t code) {
    RequestGameExit();
    RunGameSessionFrame(); // closes the session and its recording
    LeaveMultiplayer();    // a hosted race's guests see the host leave
    if (!g_run.options.sprName.empty() && !SaveSprAs(g_run.options.sprName.c_str(), true)) {
        Fail(screen, "replay file");
        return;
    }
    if (!g_run.options.mprName.empty() && !SaveMprAs(g_run.options.mprName.c_str(), true)) {
        Fail(screen, "replay file");
        return;
    }
    g_run.done = true;
    CloseScreen(screen);
    QuitWithExitCode(code);
}

// Writes the results; a hosted race then runs on until its guests have had
// the frames that end it, else the run closes at once.
void EndRun(Screen* screen, const char* end, int32_t code) {
    PrintRunLine();
    if (g_run.hooks.atEnd) g_run.hooks.atEnd(*g_raceState, end);
    if (g_run.hooks.writeResults && !WriteResults(end)) {
        Fail(screen, "results file");
        return;
    }
    if (!Hosted()) return CloseRun(screen, code);
    g_run.exitCode = code;
    g_run.closeAtFrame = g_netFrames.sendFrame + kGuestCatchUpFrames;
    g_run.phase = PHASE_CLOSING;
}

// A signal or the window's close button asked to quit before the race
// ended: the session closes without results (RunRaceRunner says so).
void EndInterruptedRun(Screen* screen) {
    if (GameSessionRunning()) {
        RequestGameExit();
        RunGameSessionFrame(); // closes the session
    }
    LeaveMultiplayer();
    CloseScreen(screen);
}

// /seeks: the pairs in their order, each once: the next seeks when playback
// has reached its step and the seek before it has ended.
void StartDueSeek() {
    std::vector<ReplaySeekOrder>& seeks = g_run.options.seeks;
    if (CurrentReplaySeek().seeking || seeks.empty() || RaceStepCount() < seeks.front().at) return;
    const int32_t to = seeks.front().to;
    seeks.erase(seeks.begin());
    SeekReplay(to, false);
}

// --- the runner's screen ----------------------------------------------------------

Screen* RaceRunFrame(Screen* screen) {
    if (!screen->alive) {
        delete static_cast<RaceRunScreen*>(screen);
        return nullptr;
    }
    // Before anything looks at the race: leaving ends the session, and a
    // race without cars would look finished.
    if (LeavePending() && !g_run.done) {
        EndInterruptedRun(screen);
        return screen;
    }
    switch (g_run.phase) {
    case PHASE_PROGRAMS:
        if (RaceLinkProgramsAccepted() >= g_run.options.programWait) {
            g_run.phase = PHASE_SETUP;
        } else if (!RaceLinkActive() || platform::WallSeconds() - g_run.programWaitStart > kProgramWaitSeconds) {
            Fail(screen, "racelink programs");
        } else {
            // The virtual clock keeps pace with real time, so a program has its real seconds to introduce itself.
            platform::SleepMilliseconds(std::min<uint32_t>(g_run.msPerPass, 1000));
        }
        break;
    case PHASE_SETUP:
        g_run.setupStartMs = g_gameClock.gameMs;
        if (!SetUpRace(screen)) break;
        if (g_run.hooks.atTrackLoaded && !g_run.hooks.atTrackLoaded(g_run.options)) {
            g_run.done = true;
            CloseScreen(screen);
            QuitWithExitCode(kExitOk);
            break;
        }
        g_run.phase = PHASE_CHOOSING;
        if (g_run.options.guests > 0) {
            g_run.phase = PHASE_GUESTS;
            g_run.guestWaitStart = platform::WallSeconds();
        }
        break;
    case PHASE_GUESTS:
        if (GuestsIn() >= g_run.options.guests) {
            g_run.setupStartMs = g_gameClock.gameMs; // the lobby's wait is not the setup's
            g_run.phase = PHASE_CHOOSING;
        } else if (platform::WallSeconds() - g_run.guestWaitStart > kGuestWaitSeconds) {
            Fail(screen, "guests");
        }
        break;
    case PHASE_CHOOSING:
        RunFrameClock();
        if (AddDrivers() && ChooseCars()) {
            g_raceState->CheckPlayersBeforeStart();
            // The frame whose store packets the check's are: a host runs its
            // own frames the session's store lead after it sends them.
            g_run.checkFrame = g_netFrames.sendFrame + g_netFrames.storeLead;
            g_run.phase = PHASE_CHECKED;
        } else if (SetupTooLong()) {
            Fail(screen, "car");
        }
        break;
    case PHASE_CHECKED:
        // Once the check's packets ran, the choices they cleared are sent again.
        RunFrameClock();
        if (g_netFrames.processedFrame > g_run.checkFrame + 1 && ChooseCars()) {
            const uint8_t ready[4] = {MPS_READY, 1, 0, 0};
            AddStorePacket(ready, sizeof ready);
            g_run.wallStart = platform::WallSeconds();
            g_run.cpuStart = platform::ProcessCpuSeconds();
            g_run.phase = PHASE_STARTING;
        } else if (SetupTooLong()) {
            Fail(screen, "car");
        }
        break;
    case PHASE_STARTING:
        RunFrameClock();
        if (GameSessionRunning()) {
            if (CarCount() < g_run.options.drivers) {
                Fail(screen, "car");
                break;
            }
            g_run.maxSteps = g_run.options.maxSteps != 0 ? g_run.options.maxSteps
                                                         : kCapStepsPerLap * g_run.laps + kCapStartSteps +
                                                               g_raceState->startLightSeconds * 100;
            g_run.phase = PHASE_RACING;
            // What a watching test waits for to interrupt a race under way.
            LogLine("race run : race started");
            if (g_run.options.watchView >= 0) RequestViewMode(g_run.options.watchView);
        } else if (SetupTooLong()) {
            Fail(screen, "car");
        }
        break;
    case PHASE_CLOSING:
        if (g_netFrames.sendFrame >= g_run.closeAtFrame) CloseRun(screen, g_run.exitCode);
        break;
    default: {
        if (!Hosted()) RunGameSessionFrame();
        RunSubScreen(screen); // what the game's keys open over a watched race (Shift+U: the layout editor)
        const char* end = RaceEnd(*g_raceState);
        const bool capped = RaceStepCount() >= g_run.maxSteps;
        const bool steppingOn = end != nullptr && std::strcmp(end, "finished") == 0 && !capped &&
                                g_run.hooks.stepOnAfterFinish && g_run.hooks.stepOnAfterFinish(*g_raceState);
        if (end != nullptr && !steppingOn)
            EndRun(screen, end, kExitOk);
        else if (end == nullptr && capped)
            EndRun(screen, "step cap", kExitRaceStepCap);
        break;
    }
    }
    return screen;
}

// A watched race takes the game's keys as the program's race does.
void RaceRunKey(Screen*, int32_t key) {
    if (GameSessionRunning()) HandleGameScreenKey(key);
}
void RaceRunMouse(Screen*, const MouseState&) {}

// --- a replay, played by the entry screen as the program plays one ------------------

// The replay could not be started, or its game ended before its end record
// (not asked to: a signal ends the run as interrupted).
void ReplayOver() {
    if (!g_run.done && !LeavePending()) Fail(nullptr, "replay");
}

// After each frame of the replay's game: the start's figures, the seeks due,
// and at the end record the results (the game then ends by itself, as a
// replay named by a command does).
void ReplayFramePlayed() {
    if (g_run.phase != PHASE_RACING) {
        g_run.phase = PHASE_RACING;
        g_run.wallStart = platform::WallSeconds();
        g_run.cpuStart = platform::ProcessCpuSeconds();
        LogLine("race run : race started");
        if (g_run.options.watchView >= 0) RequestViewMode(g_run.options.watchView);
    }
    const SprPlaybackEnd& end = ReplayPlaybackState();
    if (!end.ended) {
        StartDueSeek();
        return;
    }
    if (g_run.done) return;
    PrintRunLine();
    if (g_run.hooks.atEnd) g_run.hooks.atEnd(*g_raceState, "replay end");
    if (g_run.hooks.writeResults && !WriteResults("replay end")) {
        Fail(nullptr, "results file");
        return;
    }
    g_run.done = true;
    QuitWithExitCode(end.result == SPR_READ_END ? kExitOk : kExitRaceRunFailed);
}

// A replay run has no screen of its own: the replay is queued on the entry
// screen as a replay named by a command.
void QueueRunReplay(Screen* entry) {
    g_settings.updatePath = 0; // the run learns nothing: data/knw keeps its bytes
    g_pendingReplay.fromCommand = 1;
    SetEntryReplayWatcher({ReplayFramePlayed, ReplayOver});
    QueueReplay(static_cast<EntryScreen*>(entry), g_run.options.replayName.c_str(), g_run.options.replayIsMpr);
}

Screen* OpenRaceRunScreen(Screen* entry) {
    if (!g_run.options.replayName.empty()) {
        QueueRunReplay(entry);
        return nullptr;
    }
    auto* screen = new RaceRunScreen;
    InitScreen(screen, entry, RaceRunFrame, RaceRunKey, RaceRunMouse, "race run", true);
    SetCurrentScreen(screen);
    if (g_run.options.programWait > 0) {
        g_run.phase = PHASE_PROGRAMS;
        g_run.programWaitStart = platform::WallSeconds();
    }
    return screen;
}

} // namespace

int RunRaceRunner(std::span<const char* const> words, SlotDriverMaker driverMaker, RaceRunHooks hooks) {
    g_run.hooks = std::move(hooks);
    ConnectSubsystems();
    platform::WatchTerminationRequests();
    g_run.msPerPass = VirtualClockFromEnvironment(kDefaultMsPerPass);
    UseVirtualClock(g_run.msPerPass);
    SetSlotDriverMaker(driverMaker);
    SetRaceRunOpener(OpenRaceRunScreen);
    SetStorePacketWatcher(WatchStorePacket);

    StartUpArguments arguments;
    arguments.raceRun = &g_run.options;
    CommandLineFromArguments(words, arguments.options, arguments.fileArgument);
    // The runner takes no file: a lone word is refused as options are.
    if (!arguments.fileArgument.empty()) arguments.options.push_back(std::move(arguments.fileArgument));
    arguments.fileArgument.clear();
    arguments.startFolder = platform::AbsolutePath(".");
    Screen* intro = StartUp(arguments);
    if (!intro) return ExitCode();
    // A hosted race keeps its guests' pace: the real clock.
    if (Hosted()) {
        g_run.msPerPass = 0;
        UseVirtualClock(0);
    }
    RunMainLoop(intro);
    // A run that ended before its race did (a signal) wrote no results.
    if (!g_run.done) {
        ShowErrorBox("race run interrupted : no results"); // stderr and deb.log
        KeepExitCode(kExitRaceRunFailed);
    }
    return ShutDown();
}

} // namespace qv
