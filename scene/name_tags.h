// The names over the cars: each car's tag is placed for the pass's camera
// while the scene draws the cars, and drawn with the car's transparent parts.
//
// A tag stands 1.5 m over the car, fully opaque up to 80 % of its reach
// (60 m, 12 m in the mirror) and fading out beyond; a lagging car shows
// "LAG" with its lag figure instead of its name. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CarObject;
struct RacePlayer;

inline constexpr float kNameTagReach = 60.0f;
inline constexpr float kMirrorNameTagReach = 12.0f;
inline constexpr float kNameTagCharacterWidth = 0.3f;
inline constexpr float kNameTagHeight = 0.45f;

// The tag's colour at `d` metres of a reach of `reach`.
uint32_t NameTagColour(float d, float reach);
// The car's tag state: -1 never, 0 normal, 1 lagging.
int32_t NameTagState(const CarObject& car);
// Fills the place's car's tag for the current camera, or empties it: too
// near, too far or outside the view.
void PrepareNameTag(RacePlayer& place, bool mirrorPass);
// Draws and empties the car's tag (its transparent pass).
void DrawNameTag(CarObject& car);

} // namespace qv
