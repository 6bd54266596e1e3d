#include "vehicle/car_sound_listener.h"

#include "core/listener_slot.h"

namespace qv {

namespace {

constinit ListenerSlot<CarSoundListener> g_carSoundListener;

} // namespace

void SetCarSoundListener(CarSoundListener* listener) {
    g_carSoundListener.Set(listener);
}

CarSoundListener& GetCarSoundListener() {
    return g_carSoundListener.Get();
}

} // namespace qv
