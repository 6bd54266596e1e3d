#include "vehicle/car_sound_listener.h"

namespace qv {

namespace {

CarSoundListener g_noCarSoundListener;
CarSoundListener* g_carSoundListener = &g_noCarSoundListener;

} // namespace

void SetCarSoundListener(CarSoundListener* listener) {
    g_carSoundListener = listener ? listener : &g_noCarSoundListener;
}

CarSoundListener& GetCarSoundListener() {
    return *g_carSoundListener;
}

} // namespace qv
