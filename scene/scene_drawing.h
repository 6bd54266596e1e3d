// The scene of a race frame: one picture of the cars and the world from the
// current camera (`DrawScene`), and one per screen of the view layout for the
// views attached to the car (`DrawLayoutViews`).
//
// The race frame places the camera (scene/view_modes.h), sets the viewport
// and prepares the sky, then calls these. A pass chooses the objects'
// visibility map from the view mode, scales the level of detail for the cars,
// finds the window of path nodes around the viewed car and hands all of it to
// the world pass. Every swap a pass makes (fog, scales, the view matrix) is
// undone before it returns. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

// The car level-of-detail scale never grows beyond this (main pass and mirror).
inline constexpr float kMostLodScale = 10.0f;
// "Screen Flags " bit 2: the picture is letterboxed.
inline constexpr int32_t kScreenFlagLetterbox = 0x4;

class RaceViewListener;

class AiKnowledge;
class CarObject;
struct GameSession;

// Distance multiplier of the level-of-detail choice for cars and objects;
// a frame starts from 1 / "Main LOD " and passes scale it and put it back.
extern float g_lodDistanceScale;
// Below 1 only during zoomed passes.
extern float g_zoomLodFactor;
// 0.1..1 from "Dynamic Lod " and the cars drawn in the previous frame; 1 in detached views.
extern float g_detailFactor;
// Called once after the next scene, then cleared.
extern void (*g_afterSceneHook)();
// The viewed car of a cockpit pass whose transparent parts are drawn last,
// after the world's alpha pass; null when none.
extern CarObject* g_cockpitSecondPassCar;
// The viewed car's cockpit showed this frame's dashboard picture itself.
extern bool g_clocksShownByCar;

// The objects a pass may draw: byte o of `map` with `bit` set, or every
// object when there is no map.
struct SceneVisibility {
    const uint8_t* map = nullptr;
    uint8_t bit = 0;
};

// The free view's objects: the layout editor sets them each frame from where
// its camera is over the path; no map while it is closed.
extern SceneVisibility g_freeViewVisibility;

// The path nodes drawn around the viewed car (first to last, wrapping); -1 none.
struct PathWindow {
    int32_t first = -1;
    int32_t last = -1;
};

// What the world pass of a picture is given.
struct WorldPassRequest {
    SceneVisibility visibility;
    int32_t sunShadowCasters = 0;
    PathWindow window;
    const AiKnowledge* racingLine = nullptr; // the viewed car's, while shown
};

// The level-of-detail scale a frame starts from.
float FrameLodDistanceScale();
// The window of `halfSize` nodes around node `node` of `nodeCount` for a
// view whose forward row has horizontal part (fx, fy) (16.16) and half field
// of view `halfFov`; `windowed` passes look ahead only where the view looks.
PathWindow ComputePathWindow(int32_t node, int32_t nodeCount, const float nodeDirection[2], int32_t fx, int32_t fy,
                             bool windowed, float halfFov, int32_t halfSize);
// The viewed car's pass type in the view mode (3 external, 2 cockpit, the custom view's own).
int32_t ViewedCarPassType(int32_t viewMode);

// One picture into the current viewport.
void DrawScene(GameSession& session, bool mirrorPass, bool mirrorLive, bool clocksLive, bool freeView,
               bool drawSky, float halfFov);
// One picture per screen view of the layout; `letterbox` leaves an eighth
// of the height empty above and below. An invalid layout draws its main view alone.
void DrawLayoutViews(GameSession& session, bool mirrorLive, bool clocksLive, bool freeView, bool drawSky,
                     bool letterbox);

// The detail factor of a frame after one whose cars were drawn with the
// total weight `weight` (drawWeight: 4 a near car, 2 or 1 farther ones), with
// "Dynamic Lod " `setting`: (1 - (weight - 4) x setting / 124) squared,
// within 0.1..1; 1 when the setting is 0.
float DynamicDetailFactor(int32_t weight, float setting);
// The race cars' draw weights summed, each cleared for the next frame.
int32_t TakeCarDrawWeights();

// The race frame's picture: the camera of the view mode, the sky, then
// one detached view (helicopter, TV cameras) or the layout's attached views,
// then the after-scene hook. Begins the device frame when the interface has
// not (the race view starts its own frame).
void DrawRaceFrame(GameSession& session, float seconds);

// The viewed car's dashboard is drawn into the clocks target this frame:
// the cockpit view with "Clocks Internal " bit 0, the custom view with its
// clocks mode's bit 0 from inside the car.
bool DashboardInCar(const GameSession& session);
// The in-race display shows the HUD gauges: bit 1 of the cockpit views'
// clocks modes, "Clocks External " 1 in the others; only at display level 1.
bool HudGaugesShown(const GameSession& session);

// The listener the program wires into the game session (race/race_view_listener.h):
// the view it shows and the frames it draws.
RaceViewListener& RaceViewScene();

// Clears the frame for the race view (starting it when asked) and builds the
// sky of the world's light scheme when needed; true when the sky is to be drawn.
bool PrepareRaceSky(bool startsFrame);

// One car of the race places with its pass type (3 external, 2 cockpit, 1
// plain). What it leaves for the alpha pass goes into the depth sort by its
// distance, or, in a cockpit pass, waits as the cockpit second-pass car.
void DrawRaceCar(CarObject& car, int32_t passType, const SceneVisibility& visibility, bool cockpitPass);

} // namespace qv
