#include "ui/interface_state.h"

namespace qv {

namespace {
bool g_redrawRequested = false;
} // namespace

int32_t CurrentInRaceDisplayMode() {
    return DISPLAY_NORMAL;
}

void ToggleSound() {}

void RequestInterfaceRedraw() {
    g_redrawRequested = true;
}

bool TakeInterfaceRedrawRequest() {
    const bool requested = g_redrawRequested;
    g_redrawRequested = false;
    return requested;
}

} // namespace qv
