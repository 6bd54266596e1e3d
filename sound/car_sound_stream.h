// The car-sound stream: a looping buffer that the cars' sounds are mixed
// into, one block of 441 frames (10 ms) at a time, at the end of every
// physics step.
//
// Car sounds come with the cars and the sound engine; until then there is no
// car-sound buffer and the stream mixes nothing.
#pragma once

#include <cstdint>

namespace qv {

class CarSoundListener;

// Mixes the blocks that have fallen due: with mode 0 (more steps of the
// drawn frame follow) at most one, with 1 (the last of several) at least one,
// with 2 (a frame of a single step) as many as are due.
void UpdateCarSoundStream(int32_t mode);

// The listener the program wires into the cars (vehicle/car_sound_listener.h):
// each car's sound state, and the stream after each physics step.
CarSoundListener& CarSoundMixer();

} // namespace qv
