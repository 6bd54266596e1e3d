/*
 * Holds the one registered car visual listener and passes the freeing of a driver's animations to
 * it, so the owning pointer's deleter needs no scene code.
 */
#include "vehicle/car_visual_listener.h"

#include "core/listener_slot.h"
#include "vehicle/car_visual.h"

namespace qv {

namespace {

constinit ListenerSlot<CarVisualListener> g_carVisualListener;

} // namespace

void SetCarVisualListener(CarVisualListener* listener) {
    g_carVisualListener.Set(listener);
}

CarVisualListener& GetCarVisualListener() {
    return g_carVisualListener.Get();
}

void DriverAnimationsRelease::operator()(DriverAnimations* animations) const {
    GetCarVisualListener().FreeDriverAnimations(animations);
}

} // namespace qv
