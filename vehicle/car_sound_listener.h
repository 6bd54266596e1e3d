// What the cars tell the sound system: a car's sound state (the sound
// system's own record, which the car holds and never reads) is made, cleared
// and freed, and after each physics step the car-sound stream mixes what fell
// due. The sound system fills it in (sound/car_sound_stream.h) and app/ wires
// it; unwired, a car has no sound state and nothing is mixed. Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace qv {

struct CarSoundState;

class CarSoundListener {
public:
    virtual ~CarSoundListener() = default;
    // A new car's sound state; null for none.
    virtual CarSoundState* CreateSoundState() { return nullptr; }
    // The car is reset: its sound carries nothing over.
    virtual void ResetSoundState(CarSoundState& /*state*/) {}
    virtual void FreeSoundState(CarSoundState* /*state*/) {}
    // A physics step ended: with mode 0 more steps of the drawn frame follow,
    // with 1 it was the last of several, with 2 a frame's single step.
    virtual void PhysicsStepEnded(int32_t /*mode*/) {}
    // A game session starts: the race is heard (its sound prepared, the radio
    // on its game channel) ...
    virtual void GameSoundStarted() {}
    // ... and ends: the race sound stops, the radio goes back to the menus.
    virtual void GameSoundEnded() {}
    // The race is not heard for now (paused, the window inactive, a time
    // factor without race sound): the stream stops and starts again by itself.
    virtual void StopRaceSound() {}
};

// Null: nobody listens.
void SetCarSoundListener(CarSoundListener* listener);
CarSoundListener& GetCarSoundListener();

// Whether the car-sound stream runs (the sound system sets it; physics
// workers read it): a car counts its shifts only while they can be heard.
bool CarSoundStreamRunning();
void SetCarSoundStreamRunning(bool running);

// A car's hold on its sound state: freed through the listener.
struct CarSoundStateRelease {
    void operator()(CarSoundState* state) const { GetCarSoundListener().FreeSoundState(state); }
};
using CarSoundStatePointer = std::unique_ptr<CarSoundState, CarSoundStateRelease>;

} // namespace qv
