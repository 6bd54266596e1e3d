// The rear mirror and the clocks panel of the race picture.
//
// In the cockpit and custom views a mirror pass draws the scene behind the
// viewed car into the mirror target (512 x 512, the picture in rows
// 128..384) before the frame's picture: the car's own mirror glass shows it
// (the value's bit 0), and an on-screen strip at the top of the view shows
// it flipped (bit 1). The clocks panel shows the frame's dashboard picture
// when the car did not show it itself. Screen units (-1..1, y down); main
// thread only.
#pragma once

#include <cstdint>

namespace qv {

struct GameSession;
struct Material;

inline constexpr int32_t kMirrorInCar = 1;
inline constexpr int32_t kMirrorOnScreen = 2;

// The mirror value of the frame: "Mirror Internal " in the cockpit view, the
// custom view's mirror mode in the custom view (bit 1 only while its car
// pass is below 2), 0 in the other views, in the free view and while
// looking back; bit 0 only while looking around.
int32_t RaceMirrorValue(const GameSession& session);

// The mirror pass into the mirror target: true when it drew (a viewed car,
// a mirror target). The level-of-detail masks are doubled and the scale
// divided by "Mirr LOD " for the pass, then put back.
bool DrawMirrorPass(GameSession& session);

// Where the on-screen mirror lies: its centre y and half height. The view's
// default pitch (radians, down negative) moves it up by at most 0.0666 as it
// goes from 0 to -pi/8; a letterboxed picture puts it at -0.65.
struct MirrorStrip {
    float centreY;
    float halfHeight;
};
MirrorStrip RearMirrorStrip(float viewPitch, bool letterbox);
// The width of a frame border in screen units: at least one pixel of `pixel`.
float FrameBorder(float size, float pixel);

// The on-screen mirror: the mirror picture's middle band flipped left to
// right, in a black frame.
void DrawRearMirrorQuad(Material* mirrorMaterial, float viewPitch);
// The upper half of the dashboard picture in a grey frame, in the lower middle.
void DrawClocksPanel(Material* clocksMaterial);

} // namespace qv
