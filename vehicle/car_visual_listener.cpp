#include "vehicle/car_visual_listener.h"

#include "core/listener_slot.h"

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

} // namespace qv
