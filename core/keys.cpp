/*
 * Holds the shared keyboard state and the two resets that zero parts of it.
 */
#include "core/keys.h"

namespace qv {

KeyboardState g_keys;

void ReleaseAllKeys() {
    g_keys.shiftDown = 0;
    g_keys.ctrlDown = 0;
    g_keys.altDown = 0;
    g_keys.keyDown = {};
}

void ClearWheelKeys() {
    g_keys.keyDown[KEYSTATE_WHEEL_UP] = 0;
    g_keys.keyDown[KEYSTATE_WHEEL_DOWN] = 0;
}

} // namespace qv
