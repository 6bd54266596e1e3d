// The game session: the in-race game object. Exactly one exists while a race
// (or its practice) runs, reached through g_gameSession, null otherwise. The
// session owns the choice of the own and the viewed car, the view and look
// state and the count of steps run; the race itself (players, cars, results)
// lives in the race state (race/race_state.h).
//
// A session is created by the code that starts a race (TryStartRace,
// from the store frame of the last ready mark) and runs through RunFrame once
// a pass of the main loop: the store frames and the 10 ms race steps the game
// clock has reached, then the outputs and the drawing. Without graphics (a
// dedicated host, the race runner) nothing is drawn. What the screens around
// a game look like while it runs, and the menu and chat line its keys open,
// are asked of the presentation through race/game_screen_listener.h.
//
// Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "vehicle/controls/own_car_controls.h"
#include "vehicle/physics_object_list.h"

#include <array>
#include <cstdint>

namespace qv {

class CarObject;
struct RacePlayer;
struct RaceState;
struct Screen;

enum SessionStateKind : int32_t {
    SESSION_STATE_IDLE = 1,   // menus, no game
    SESSION_STATE_LIVE = 2,   // a game runs (also a multiplayer replay)
    SESSION_STATE_REPLAY = 3, // a single-player replay plays
};

extern int32_t g_sessionState;

enum SessionKind : int32_t {
    SESSION_NONE = 0,
    SESSION_RACE = 1,
    SESSION_QUALIFY = 2,
};

extern int32_t g_sessionKind;

enum GameSessionKind : int32_t {
    GAME_SESSION_NORMAL = 0, // a race, lesson or multiplayer race
    GAME_SESSION_INTRO = 1,  // the background race behind the intro screen
    GAME_SESSION_REPLAY = 2, // a replay started from the entry screen
};

enum ViewMode : int32_t {
    VIEW_FOLLOW = 0,
    VIEW_HELI = 1,
    VIEW_CAM = 2,
    VIEW_DRIVER = 3,
    VIEW_CUSTOM = 4,
    kViewModeCount = 5,
};

// Look state: which look keys are held.
enum LookState : int32_t {
    LOOK_STRAIGHT = 0,
    LOOK_BOTH = 1,
    LOOK_LEFT = 2,
    LOOK_RIGHT = 3,
    LOOK_BACK = 4,
};

// The steering force sent to the wheel: a filtered level that goes out
// sooner the more it changed since the last one sent.
struct SteeringForceOutput {
    float filtered = 0; // -1..1
    int32_t lastLevel = 0;
    int32_t changedFrames = 0;

    // One frame's raw force (-1..1) at the car's speed (m/s); true with the
    // level to send (of `steps` steps per unit) when it is due.
    bool Update(float raw, float speed, int32_t steps, int32_t& level);
};

// The window's cursor while a game runs: hidden unless it is of use.
struct GameCursor {
    bool visible = true;
    bool moved = false;           // the pointer has moved since the game started
    int32_t lastX = 0, lastY = 0; // pixels, where the last move of more than 2 pixels ended
    int32_t showMs = 0;           // real ms the cursor stays shown after a move
    int32_t barShowMs = 0;        // real ms the replay bar stays shown
};

// What the cursor decision reads of a frame.
struct CursorInputs {
    int32_t pointerX = 0, pointerY = 0; // pixels
    int32_t height = 0;                 // of the back buffer; 0 without one
    int32_t frameRealMs = 0;
    bool subScreenOpen = false; // a menu or dialog over the game
    bool replayPlayback = false;
    bool pointerOfUse = false; // "Show Mouse ", a replay playing
};
// The frame's cursor: shown over a sub-screen, over the replay bar, and for
// 1500 ms after each move of more than 2 pixels while the pointer is of use;
// hidden otherwise. Nothing changes until the pointer first moves.
void UpdateCursorState(GameCursor& cursor, const CursorInputs& in);

struct GameSession {
    Screen* screen = nullptr; // the screen that runs the game, or none (the race runner)
    int32_t kind = GAME_SESSION_NORMAL;
    bool running = true; // cleared to end the session at the next frame
    const char* savedScreenName = nullptr; // the screen's name, "garage" while the game runs
    bool textEntryOpen = false;            // the chat line was opened from the game
    bool pointerWanted = false; // the screen shows clickable controls of its own (outside programs' buttons)
    GameCursor cursor;
    CarObject* ownCar = nullptr;
    CarObject* viewedCar = nullptr;
    int32_t viewMode = VIEW_CAM;
    int32_t keysToCar = 0;
    int32_t forceRamp = 0; // ms, 0..2000
    SteeringForceOutput steeringForce;
    std::array<float, 6> customOffsets{};
    bool customOffsetsOn = false;
    float lookTarget = 0;
    float look = 0;
    float lookRate = 0;
    int32_t lookState = LOOK_STRAIGHT;
    int32_t previousLookState = LOOK_STRAIGHT;
    float zoom = 1;
    float roll = 0;
    bool replayPlayback = false;
    bool freeView = false;
    bool askLapDataName = false; // the lap-data name entry opens at the next frame with nothing over the game
    bool fastForwardScreen = false; // the loading background covers the race view while a seek runs far ahead
    bool exitAfterReplay = false; // a replay named by a command ends the game at its end instead of playing again
    int32_t stepCount = 0; // 10 ms steps run since the race (re)started
    OwnCarInput ownInput; // the own car's input between steps, with the in-race key events
    uint32_t nextSkinCheck = 0; // game ms
    std::array<int32_t, 16> frameTimes{}; // real ms of the last 16 frames, oldest first
    float framesPerSecond = 0;
    PhysicsObjectList physicsList; // the game's list (g_currentPhysicsList) while the session exists

    // One frame: what is due of the store frames and the race steps, then
    // the outputs. A session found stopped is closed and freed here.
    void RunFrame();
    // One step's control channels of the own car from the driving controls;
    // `stepsLeft` counts the steps still due in this frame, this one included.
    void UpdateOwnCarControls(int32_t stepsLeft);
    // The exit sequence (the frame runs it, then frees the session).
    void Close();
    // Clears running: the next frame closes the session.
    void Stop() { running = false; }
};

extern GameSession* g_gameSession;

// Creates the session: the cars of every slot not in the pits are loaded and
// the race starts (LoadAllPlayerCars). `joinInProgress` is nonzero when this
// machine enters a race that is already running.
GameSession* CreateGameSession(Screen* screen, int32_t kind, int32_t joinInProgress);
// Loads every slot's car (slots in the pits wait) and starts the race session.
void LoadAllPlayerCars(GameSession& session, int32_t joinInProgress);
// With a session: no session kind, the state idle, running cleared.
void RequestGameExit();
// The frame of the running session, if any (the race runner calls it once a pass).
void RunGameSessionFrame();

// Accessors; 0 or null without a session.
bool GameSessionRunning();
// The running session is the one started on `screen` (its frame is that screen's to run).
bool GameSessionRunsOn(const Screen* screen);
CarObject* GetViewedCar();
bool IsOwnCar(const CarObject* car);
bool IsReplayPlayback();
bool IsFreeViewModeOn();
bool IsDetachedCameraView();
bool IsReplayViewerIdle();
bool AreCustomViewOffsetsActive();
// The six custom view offsets: zeros unless the view mode is above 2.
std::array<float, 6> GetCustomViewOffsets();
// The frame-floor flag the game sets each frame: keep the menus' least frame time.
bool GameSessionWantsMenuFloor();

// View modes. The camera that shows them is the scene's (race/race_view_listener.h).
// The look function of the cockpit views: the custom view's own in the
// custom view, else "Steer Look " (0 axes or head tracker, 1 steering, 2
// mouse x, 3 mouse x and y).
int32_t CockpitLookMode(const GameSession& session);
// The mouse looks around in look functions 2 and 3, unless it steers the
// car (mouse steering) or a sub-screen is open over the game.
bool MouseLookOn(const GameSession& session);
// Stores the mode (zoom 1, roll 0, look spring cleared; custom offsets
// cleared when the mode changes or is not a cockpit view), then applies it to the viewed car.
void SetViewMode(GameSession& session, int32_t mode);
// The next (or previous) mode; on the own car while the host forces the
// cockpit view, the custom and follow views are skipped.
void CycleViewMode(GameSession& session, bool backwards);
// The own car records the view its driver uses (the mode while it is the
// viewed car, else 255); a change is reported 250 steps later by its packets.
void NoteOwnCarViewMode(GameSession& session);

// View requests.
// The host's option: the own car is driven from the cockpit view only.
bool HostForcesCockpitView();
void RequestViewMode(int32_t mode);
void SelectDefaultDriverView();
void RequestViewedCar(CarObject* car);
void ViewPlayerById(uint8_t playerId);
void SetCameraZoomAndRoll(float zoom, float roll);
// Heading clamped to -pi..pi, pitch and roll to -pi/2..pi/2; view modes above 2 only.
// The cockpit's look glides to them over `seconds` (0: at once).
void SetCustomViewOffsets(float x, float y, float z, float heading, float pitch, float roll, float seconds = 0);
void ResetCustomViewOffsets();
// The next (or previous) car to view: in race order first (not in
// qualifying), then the other slots with cars; none without players.
void CycleViewedCar(GameSession& session, bool backwards);

// An event of the viewed car is heard: the error sound for `kind` 3, the
// refusal sound otherwise; nothing for other cars.
void PlayViewedCarSound(const CarObject* car, int32_t kind);

// Whether the player's car teaches the path its driven line, by "Update Path ":
// off, the local drivers' cars only, or every car.
void ApplyPathLearning(RacePlayer& player);
// The same for every player of the race (the setting changed during a race).
void ApplyPathLearningToRace();

// A car about to be deleted leaves the physics list and the view.
void ForgetSessionCar(const CarObject* car);
// Every car's path follower reset and every local AI driver reset for a grid start.
void ResetCarsAfterPathChange();
// x when k is 0, else x (1 - k) + x^3 k: the steering filter's and the look controls' curve.
float ApplyCubicResponse(float x, float k);

// The running game's key handling (views, pause, the ESC menu, the chat line...).
void HandleGameKey(int32_t key);
// The chat line was opened from the game's screens.
void MarkTextEntryOpen();
// The free camera, refused on a host without a window and behind the intro:
// from the viewed car (its place raised 1 m in the outside views, its
// heading turned half a turn) or from the first start place.
void EnterFreeViewMode();
// The cursor of the frame (not behind the intro), shown or hidden on a change.
void UpdateMouseCursor(GameSession& session);
// Every car's graphics made again.
void ReloadAllGraphics();
// "The %s has ended": "practice session", "qualifying" or "race".
const char* GetSessionTitleText();
// The ESC menu's "Output lap data": the next frame asks for the file name
// of the viewed car's next lap.
void RequestLapDataFileName();
// A movable object (its position and radius in metres) was knocked while
// the loaded layout sets the start position.
void ReportObjectHit(const FixedVec3& position, float radius);

// Set when a car jumped the start; the green light clears it.
extern bool g_falseStartFlag;

// The game's pause: while set the race steps stand still (the store frames
// and votes still run), the wheel's force is off and the trees stop swaying.
extern bool g_paused;
// A replay played back went out of sync (the replay player sets it; the
// display blinks "replay OOS error").
extern bool g_replayOutOfSync;
void TogglePause();
void Unpause();

// --- The race step (race/race_step.cpp) -----------------------------------------

// Kinds of the last step of a frame (StepRace's lastStepKind).
inline constexpr int32_t kStepMoreFollow = 0;
inline constexpr int32_t kStepLastOfFrame = 1;
inline constexpr int32_t kStepOnlyOfFrame = 2;

// One 10 ms step of the whole race; 1 when no game runs (the state is idle),
// else 0. `stepsLeft` counts the steps still due in this frame, this one included.
int32_t StepRace(GameSession& session, int32_t lastStepKind, int32_t stepsLeft);
// The race step and the session's step count advance; every 128 steps the race order is rebuilt.
void CountStep(GameSession& session);
// The look-around spring, one 0.01 s step whatever `seconds` says.
void UpdateLookSpring(GameSession& session, float seconds);
// Every local AI slot whose car has warmed up is driven for one step.
void StepAiDrivers(RaceState& race, const CarObject* debugCar);

// --- Start places and the session start (race/session_start.cpp) -----------------

// (Re)starts the race of the session: start lights, every car on its grid or
// pit place, the own and viewed car, the physics list.
void StartRaceSession(GameSession& session, bool isReplay, int32_t joinInProgress, int32_t startStep);
// Creates the slot's car; false (the slot without a car, the race's started
// flag cleared) when it cannot be loaded.
bool LoadPlayerCar(int32_t slot);
void PlaceCarAtStart(GameSession& session, int32_t slot, bool toPits, bool keepPath);
// The start place of a grid index (or the hot-lap start); stored in the race's start positions.
void GetStartPlace(GameSession& session, FixedVec3& position, float& heading, int32_t gridIndex,
                   CarObject* car, bool keepPath);
// The place on the driving path `nodesBack` × 10 nodes before the hot-lap start node.
void PathStartPlace(FixedVec3& position, float& heading, int32_t nodesBack);
void ReturnCarToPits(GameSession& session, int32_t slot);
// A car joining a running race (or a multiplayer replay).
void AddPlayerCarToRace(int32_t slot);
void RemovePlayerCar(int32_t slot);

} // namespace qv
