// A car's sound state: one per car, made and freed by the sound system
// (sound/car_sound_stream.h) and held by the car, which never reads it. It
// holds what the car's sound carries from one mixed block to the next.
//
// The car sounds come with the sound engine; until then the state holds
// nothing and Init has nothing to clear.
#pragma once

namespace qv {

struct CarSoundState {
    // Clears the state: the car is built, reset or given another engine sound.
    void Init() { *this = CarSoundState{}; }
};

} // namespace qv
