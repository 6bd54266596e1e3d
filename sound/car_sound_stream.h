// The car-sound stream: the looping car-sound buffer that the race is mixed
// into, one block of 441 frames (10 ms) at the end of every physics step, so
// the sound keeps the race's pace (slowed with it in slow motion).
#pragma once

#include <cstdint>

namespace qv {

class CarSoundListener;

inline constexpr int32_t kCarSoundBufferFrames = 28224; // 64 blocks

// Mixes the blocks that have fallen due: with mode 0 (more steps of the
// drawn frame follow) at most one, with 1 (the last of several) at least one,
// with 2 (a frame of a single step) as many as are due.
void UpdateCarSoundStream(int32_t mode);
// The frame of the buffer where the next block goes.
int32_t CarSoundWritePosition();

// The gain of the race sound while a session change is `countdown` steps
// away (0: none pending): it fades out over the last second and is silent
// in the last half.
float SessionChangeFade(int32_t countdown);

// Every race car's sound state cleared and bound to the samples again (after
// the samples were loaded again: the voices' positions indexed the old ones).
void ReinitRaceCarSounds();

// The race is heard: car sound on (a session starts) or off (it ends).
void SetCarSoundEnabled(bool enabled);

// The listener the program wires into the cars (vehicle/car_sound_listener.h):
// each car's sound state, the stream after each physics step, the session's
// start and end.
CarSoundListener& CarSoundMixerListener();

} // namespace qv
