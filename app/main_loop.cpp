#include "app/main_loop.h"

#include "app/command_line.h"
#include "app/control_list_file.h"
#include "app/input_devices.h"
#include "app/instance_hand_over.h"
#include "app/window_events.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/main_window.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "gfx/graphics_engine.h"
#include "gfx/interface_textures.h"
#include "gfx/model_materials.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/screenshots.h"
#include "gfx/skin_use.h"
#include "links/downloads/skin_downloads.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_requests.h"
#include "net/host_console.h"
#include "net/multiplayer_session.h"
#include "platform/clock.h"
#include "platform/termination.h"
#include "platform/time_of_day.h"
#include "platform/window.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "race/replay_control.h"
#include "scene/camera.h"
#include "scene/scenery_drawing.h"
#include "scene/view_layout.h"
#include "scene/view_modes.h"
#include "sound/music_stream.h"
#include "sound/sound_device.h"
#include "ui/control_list.h"
#include "ui/host_console_window.h"
#include "ui/interface_drawing.h"
#include "ui/interface_geometry.h"
#include "ui/selected_track.h"
#include "vehicle/car_object.h"
#include "vehicle/controls/controllers.h"
#include "world/drive_path.h"
#include "world/world.h"
#include "world/world_units.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qv {

int32_t g_quitFlag = 0;
int32_t g_menuFrameTimeFloor = 25;

namespace {

constexpr uint32_t kTimeOfDayPeriodMs = 1000;

uint32_t g_virtualMsPerPass = 0;
uint32_t g_virtualNow = 0;
// Under the virtual clock: when the last pass's sleep ended, on the real clock.
double g_virtualPassStartSeconds = 0;
const CorrectionPeriods g_correctionPeriods = BuildCorrectionPeriods();

uint32_t g_lastTimeOfDayMs = 0;
bool g_nextTimeOfDayIsLocal = true;

// A virtual clock moves on by its step once per pass.
void AdvanceVirtualClock() {
    g_virtualNow += g_virtualMsPerPass;
}

// The real clock as the last pass read it. The frame limit's sleep reads the
// clock again: the pass's real time still runs from the last pass's read, so
// the time the frame took before the sleep is not lost to the game clock.
uint32_t g_lastPassRealMs = 0;

void ReadRealTime() {
    g_gameClock.realMs = platform::Milliseconds();
    g_gameClock.frameRealMs = static_cast<int32_t>(g_gameClock.realMs - g_lastPassRealMs);
}

void SleepForFrameLimit() {
    const FrameLimit limit{g_settings.gameLimitFps,
                           g_settings.minFrameTime,
                           g_settings.minSleep,
                           g_hostLevel,
                           g_sessionState == SESSION_STATE_IDLE || GameSessionWantsMenuFloor(),
                           g_menuFrameTimeFloor};
    if (g_virtualMsPerPass == 0) {
        const uint32_t sleep = FrameSleepMs(limit, g_gameClock.frameRealMs);
        if (sleep == 0) return;
        platform::SleepMilliseconds(sleep);
        ReadRealTime();
        return;
    }
    // A virtual pass takes exactly its step of game time, whatever it sleeps.
    // Without a window nothing is drawn: the passes run as fast as they can.
    // With one, the frame limit holds on the real clock, else the window is
    // drawn flat out, over and over, while the program waits for its user.
    if (g_graphicsOn == 0) return;
    const double passMs = (platform::WallSeconds() - g_virtualPassStartSeconds) * 1000.0;
    const uint32_t sleep = FrameSleepMs(limit, static_cast<int32_t>(std::min(passMs, 1e6)));
    if (sleep != 0) platform::SleepMilliseconds(sleep);
    g_virtualPassStartSeconds = platform::WallSeconds();
}

// Local time and UTC, read in turn about once a second.
void RefreshTimeOfDay() {
    if (g_gameClock.realMs - g_lastTimeOfDayMs <= kTimeOfDayPeriodMs) return;
    g_lastTimeOfDayMs = g_gameClock.realMs;
    if (g_nextTimeOfDayIsLocal) {
        const platform::TimeOfDay local = platform::LocalTimeOfDay();
        g_gameClock.localHour = local.hour % 24;
        g_gameClock.localMinute = local.minute;
    } else {
        const platform::TimeOfDay utc = platform::UtcTimeOfDay();
        g_gameClock.utcHour = utc.hour;
        g_gameClock.utcMinute = utc.minute;
    }
    g_nextTimeOfDayIsLocal = !g_nextTimeOfDayIsLocal;
}


// What a window's message queue brings: the close request (here SIGTERM,
// SIGINT and SIGHUP) and the files handed over by a second copy.
void TakeMessages() {
    if (platform::TakeTerminationRequest()) RequestLeave(0);
    PollInstanceServer();
    FollowTextInput();
    if (g_graphicsOn != 0) PumpWindowEvents();
    if (ConsoleWindowOpen()) PumpConsoleEvents();
}

// Drawing needs graphics and a back buffer of some size.
void TakeScreenGeometry() {
    const RenderEngine& e = g_renderEngine;
    g_noDrawThisFrame = g_graphicsOn != 0 && e.engineState == 2 && e.width > 0 && e.height > 0 ? 0 : 1;
    // Screen units -1..1 span the interface rectangle of the view layout.
    if (!g_noDrawThisFrame) {
        ApplyInterfaceRect();
        UpdateInterfaceGeometry();
    }
}


// QV_SCREENSHOT_AT_MS=n (a test aid): one screenshot, as Ctrl+S, in the
// first pass whose game time reaches n.
void RequestScreenshotAtGameTime() {
    static const char* value = std::getenv("QV_SCREENSHOT_AT_MS");
    static bool taken = false;
    if (!value || taken) return;
    if (g_gameClock.gameMs < static_cast<uint32_t>(std::strtoul(value, nullptr, 10))) return;
    taken = true;
    g_mainWindow.screenshotRequest = 1;
}

// Logs "view probe <what> <x> <y>": the pixel where the picture shows `point`.
bool LogViewProbe(const char* what, const FixedVec3& point) {
    float x = 0;
    float y = 0;
    if (!WorldToScreen(point, x, y)) return false;
    const RenderEngine& e = g_renderEngine;
    LogF("view probe %s %d %d", what, static_cast<int>((x + 1) * 0.5f * static_cast<float>(e.width)),
         static_cast<int>((y + 1) * 0.5f * static_cast<float>(e.height)));
    return true;
}

// The point `lateral` metres right of the node and `up` metres above it.
FixedVec3 BesideNode(const PathNode& node, float lateral, float up) {
    const auto metres = [](float m) { return static_cast<int32_t>(std::lround(m * 65536.0f)); };
    return {node.position.x + metres(node.direction.y * lateral),
            node.position.y - metres(node.direction.x * lateral), node.position.z + metres(up)};
}

// Where the picture shows the viewed car: its middle (inside the body, so
// its own surface covers it), its driver's helmet when the view drew it and
// the hub of its steering wheel.
void LogCarProbes(const CarObject& car) {
    FixedVec3 point;
    car.orientation.TransformToFixed({0, 0, car.boxMaxZ * 0.5f}, car.position, point);
    LogViewProbe("car", point);
    if (car.visual.helmetDrawn) LogViewProbe("helmet", car.visual.helmetPoint);
    const ModelNode* root = car.LodNode(0);
    if (!root) return;
    for (const auto& child : root->children) {
        if (child->modelType != kModelTypeSteeringWheel) continue;
        const FixedVec3& hub = child->transform.position;
        // Drawn at the driver's seat, across for a mirrored driver.
        const float x = car.seatOffset.x * (car.seatSide != 0 ? -1.0f : 1.0f);
        car.orientation.TransformToFixed({x, hub.y * kFixedToMetres, hub.z * kFixedToMetres}, car.position,
                                         point);
        LogViewProbe("steering", point);
    }
}

// Logs "view shadow area <x0> <y0> <x1> <y1>" for every race car: the
// pixels that hold the car and where its shadows can fall (around it as far
// as the sun throws the shadow of its top), or "view shadow area all" when
// that room reaches behind the eye.
void LogShadowAreas() {
    if (!g_raceState) return;
    const FixedVec3& sun = g_camera.sunDirection;
    const float throwPerMetre =
        sun.z > 0 ? std::hypot(static_cast<float>(sun.x), static_cast<float>(sun.y)) / static_cast<float>(sun.z) : 0;
    const RenderEngine& e = g_renderEngine;
    for (const RacePlayer& player : g_raceState->players) {
        const CarObject* car = player.car;
        if (!car) continue;
        const float reach = car->radius + std::min(car->boxMaxZ * throwPerMetre, 50.0f);
        float x0 = 1, y0 = 1, x1 = -1, y1 = -1;
        bool behind = false;
        for (int corner = 0; corner < 8 && !behind; ++corner) {
            const FixedVec3 offset{MetresToFixed((corner & 1) ? reach : -reach),
                                   MetresToFixed((corner & 2) ? reach : -reach),
                                   MetresToFixed((corner & 4) ? car->radius : -car->radius)};
            float x = 0, y = 0;
            behind = !WorldToScreen({car->position.x + offset.x, car->position.y + offset.y,
                                     car->position.z + offset.z},
                                    x, y);
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        if (behind) {
            LogF("view shadow area all");
            continue;
        }
        const auto px = [&](float v, int32_t size) {
            return static_cast<int>((std::clamp(v, -1.0f, 1.0f) + 1) * 0.5f * static_cast<float>(size));
        };
        LogF("view shadow area %d %d %d %d", px(x0, e.width), px(y0, e.height), px(x1, e.width), px(y1, e.height));
    }
}

// With the screenshots at race steps: where the picture shows the sky, and
// along the viewed car's path the road's centre, the verge between road and
// outer limit (grass on the kit's tracks) and the face of the barrier half a
// metre beyond it, each at the first node from the car's on that the view
// shows. Tests probe the screenshot's colours there; a point the view does
// not show is left out. The trackside camera in use is logged first, the
// cars' shadow areas after the viewed car's probes.
void LogViewProbes() {
    // The trackside camera and camera area in use (-1 none): tests see the cuts.
    LogF("view camera %d %d", g_viewCamera.tvCamera, g_viewCamera.cameraArea);
    const FixedMat3& view = g_camera.view;
    const float fx = static_cast<float>(view.m[2][0]);
    const float fy = static_cast<float>(view.m[2][1]);
    const float flat = std::hypot(fx, fy);
    if (flat > 0) {
        const FixedVec3& eye = g_camera.position;
        // 3 km ahead and 600 m up: inside the dome, well above the horizon.
        const auto ahead = [&](float f) { return static_cast<int32_t>(std::lround(f / flat * 3000.0f * 65536.0f)); };
        LogViewProbe("sky", {eye.x + ahead(fx), eye.y + ahead(fy), eye.z + 600 * kFixedOne});
    }
    // The nearest tree, flag and rotor the picture drew.
    constexpr std::array<const char*, SCENERY_PROBE_KINDS> kSceneryNames = {"tree", "flag", "rotor", "crowd", "figure"};
    for (size_t kind = 0; kind < kSceneryNames.size(); ++kind) {
        const SceneryProbe& probe = g_sceneryPass.probes[kind];
        if (probe.drawn) LogViewProbe(kSceneryNames[kind], probe.point);
    }
    const GameSession* session = g_gameSession;
    const CarObject* car = session ? session->viewedCar : nullptr;
    if (car) LogCarProbes(*car);
    LogShadowAreas();
    if (!car || !car->pathFollower || !g_world || !g_world->configPath) return;
    const DrivePath& path = *g_world->configPath;
    const int32_t n = path.loopNodeCount;
    const int32_t from = car->pathFollower->node;
    if (n <= 0 || from < 0 || from >= n) return;
    bool road = false, grass = false, barrier = false;
    for (int32_t i = 0; i < n && !(road && grass && barrier); ++i) {
        const PathNode& node = path.nodes[static_cast<size_t>((from + i) % n)];
        const float centre = (node.leftRoadLimit + node.rightRoadLimit) / 2;
        if (!road) road = LogViewProbe("road", BesideNode(node, centre, 0.05f));
        for (const float side : {1.0f, -1.0f}) {
            const float roadLimit = side > 0 ? node.rightRoadLimit : node.leftRoadLimit;
            const float outerLimit = side > 0 ? node.rightOuterLimit : node.leftOuterLimit;
            if (!grass && std::fabs(outerLimit - roadLimit) > 2)
                grass = LogViewProbe("grass", BesideNode(node, (roadLimit + outerLimit) / 2, 0.05f));
            if (!barrier) barrier = LogViewProbe("barrier", BesideNode(node, outerLimit + side * 0.5f, 0.4f));
        }
    }
}

// QV_SCREENSHOT_AT_STEPS=s,... (a test aid beside it): a screenshot in
// the first pass whose race step reaches each s, one a pass, in order.
void RequestScreenshotAtRaceSteps() {
    static std::vector<int32_t> steps;
    static size_t next = 0;
    static bool read = false;
    if (!read) {
        read = true;
        const char* value = std::getenv("QV_SCREENSHOT_AT_STEPS");
        for (const char* at = value; at != nullptr && *at != '\0';) {
            char* end = nullptr;
            const long step = std::strtol(at, &end, 10);
            if (end == at) break;
            steps.push_back(static_cast<int32_t>(std::clamp<long>(step, 0, INT32_MAX)));
            at = *end == ',' ? end + 1 : end;
        }
    }
    if (next >= steps.size() || !GameSessionRunning() || RaceStepCount() < steps[next]) return;
    ++next;
    g_mainWindow.screenshotRequest = 1;
    LogViewProbes();
}

// The skin budget grows with the race's players; the graphics know no race,
// so they are told before each part of the pass that may load cars.
void TellSkinBudgetThePlayers() {
    g_modelMaterials.players = g_raceState ? g_raceState->playerCount : 0;
}

void EndFrame() {
    if (g_noDrawThisFrame) return;
    if (!FrameStarted()) EnsureFrameStarted();
    if (FrameDeviceLost()) return;
    DrawInterface();
    WriteControlListFile();
    EndSceneFrame();
    RequestScreenshotAtGameTime();
    RequestScreenshotAtRaceSteps();
    if (g_mainWindow.screenshotRequest) {
        g_mainWindow.screenshotRequest = 0;
        TakeScreenshot();
    }
    if (const char* name = PendingRaceLinkShot()) {
        const ScreenshotResult shot = TakeScreenshot(name);
        AnswerRaceLinkShot(shot.saved, shot.name.c_str());
    }
    PresentFrame();
    AdvanceSkinFrame(); // the next frame has drawn no skin yet
}

// The display changes the window and the keys asked for.
void TakeDisplayRequests() {
    if (g_graphicsOn == 0) return;
    const int32_t fullScreen = g_mainWindow.fullScreenRequest;
    if (fullScreen >= 0) {
        if (MainWindowIsWindowed() || fullScreen != g_fullScreenModeIndex) GoFullScreen(fullScreen);
        g_mainWindow.fullScreenRequest = -1;
    }
    if (g_mainWindow.windowRequest) {
        if (!MainWindowIsWindowed()) GoToWindow();
        g_mainWindow.windowRequest = 0;
    }
    // A changed "Antialiasing " re-creates the display with the new sample count.
    const RenderEngine& e = g_renderEngine;
    if (e.engineState == 2 && g_settings.antialiasing != e.multisampleType) {
        ChangeDisplayMode(e.width, e.height, -1, e.windowed, g_settings.antialiasing);
        RequestTextureRebuild();
    }
}

} // namespace

void SetQuitFlag() {
    g_quitFlag = 1;
}

void UseVirtualClock(uint32_t msPerPass) {
    g_virtualMsPerPass = msPerPass;
    if (msPerPass == 0) {
        platform::SetClockSource(nullptr);
        return;
    }
    g_virtualNow = platform::Milliseconds();
    platform::SetClockSource([] { return g_virtualNow; });
}

uint32_t VirtualClockFromEnvironment(uint32_t otherwise) {
    const char* value = std::getenv("QV_VIRTUAL_CLOCK_MS");
    if (!value) return otherwise;
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    return end != value && ms >= 0 && ms <= 1000 ? static_cast<uint32_t>(ms) : otherwise;
}

void StartGameTime() {
    g_gameClock.gameMs = 0;
    g_gameClock.frameGameMs = 0;
    g_gameClock.realMs = platform::Milliseconds();
}

void RunMainLoopPass(Screen*& topScreen) {
    g_gameClock.seed = NextFrameSeed(g_gameClock.seed);
    if (g_graphicsOn == 0 && g_hostLevel < HOST_LEVEL_INVISIBLE) RefreshHostTextWindow();
    RunTerminalLine();
    if (IsConsoleHost()) UpdateConsole(platform::Milliseconds());

    AdvanceVirtualClock();
    g_lastPassRealMs = g_gameClock.realMs;
    ReadRealTime();
    SleepForFrameLimit();
    TickSound();
    RefreshTimeOfDay();
    const GameTimeInputs inputs{g_startMode == START_REPLAY_CHECK, RaceLinkStopsTime()};
    if (AdvanceGameTime(g_gameClock, g_gameSpeed, g_correctionPeriods, inputs)) ShowReplaySpeed();
    // Whatever screen is current; a time step a program orders joins this pass's game time.
    PollRaceLink();
    // A finished skin is taken before the screens draw, the next one started after.
    HandOverDownloadedSkin();
    ShowDownloadMessage();

    ClearFrameStarted();
    ResetControlList();
    TakeScreenGeometry();
    if (g_graphicsOn != 0) {
        RebuildPendingTextures();
        PrepareSpecialTargets();
    }
    if (!g_noDrawThisFrame) StartFrameByMode();
    TellSkinBudgetThePlayers();
    topScreen = topScreen ? topScreen->frame(topScreen) : nullptr;
    TellSkinBudgetThePlayers();
    RunMultiplayerFrame();
    StartNextSkinDownload();
    FinishTrackLoadPass();
    if (!GameSessionRunning()) PollControllers();
    EndFrame();

    if (!topScreen)
        SetQuitFlag();
    else if (SoundAndMusicActive())
        UpdateMusic();

    ClearWheelKeys();
    if (!g_quitFlag) TakeMessages();
    TakeDisplayRequests();
    TakeInputRestartRequest();
}

void RunMainLoop(Screen* topScreen) {
    while (!g_quitFlag) RunMainLoopPass(topScreen);
}

} // namespace qv
