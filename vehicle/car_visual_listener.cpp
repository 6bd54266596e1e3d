#include "vehicle/car_visual_listener.h"

namespace qv {

namespace {

CarVisualListener g_noCarVisualListener;
CarVisualListener* g_carVisualListener = &g_noCarVisualListener;

} // namespace

void SetCarVisualListener(CarVisualListener* listener) {
    g_carVisualListener = listener ? listener : &g_noCarVisualListener;
}

CarVisualListener& GetCarVisualListener() {
    return *g_carVisualListener;
}

} // namespace qv
