// The race is heard from where it is seen: once per drawn frame, after the
// view camera is placed and before drawing, the car-sound listener takes the
// camera's place and turn, the viewed car's velocity (none for the track
// cameras and the free camera) and whether the camera sits inside the car.
#pragma once

namespace qv {

struct GameSession;

void PlaceRaceSoundListener(const GameSession& session);

} // namespace qv
