/*
 * Holds the one car-sound listener and the flag for a running stream; the flag is a relaxed
 * atomic, so threads may read it while it changes, but it orders no other memory.
 */
#include "vehicle/car_sound_listener.h"

#include "core/listener_slot.h"

namespace qv {

namespace {

constinit ListenerSlot<CarSoundListener> g_carSoundListener;
std::atomic<bool> g_carSoundStreamRunning{false};

} // namespace

void SetCarSoundListener(CarSoundListener* listener) {
    g_carSoundListener.Set(listener);
}

CarSoundListener& GetCarSoundListener() {
    return g_carSoundListener.Get();
}

bool CarSoundStreamRunning() {
    return g_carSoundStreamRunning.load(std::memory_order_relaxed);
}

void SetCarSoundStreamRunning(bool running) {
    g_carSoundStreamRunning.store(running, std::memory_order_relaxed);
}

} // namespace qv
