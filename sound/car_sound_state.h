// A car's sound state: one per car, inside the car object. It holds what the
// car's sound carries from one mixed block to the next.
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
