#include "sound/car_sound_stream.h"

#include "sound/car_sound_state.h"
#include "vehicle/car_sound_listener.h"

namespace qv {

void UpdateCarSoundStream(int32_t /*mode*/) {}

namespace {

class CarSoundMixerListener final : public CarSoundListener {
public:
    CarSoundState* CreateSoundState() override { return new CarSoundState(); }
    void ResetSoundState(CarSoundState& state) override { state.Init(); }
    void FreeSoundState(CarSoundState* state) override { delete state; }
    void PhysicsStepEnded(int32_t mode) override { UpdateCarSoundStream(mode); }
};
CarSoundMixerListener g_carSoundMixer;

} // namespace

CarSoundListener& CarSoundMixer() {
    return g_carSoundMixer;
}

} // namespace qv
