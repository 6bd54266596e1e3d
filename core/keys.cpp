#include "core/keys.h"

namespace qv {

KeyboardState g_keys;

void HandleKeyDown(int32_t, CommandOrigin) {}
void HandleKeyUp(int32_t) {}
void HandleCharacter(int32_t) {}

void PressKeyWithModifiers(int32_t ctrl, int32_t shift, int32_t alt, int32_t virtualKey,
                           CommandOrigin origin) {
    const KeyboardState saved = g_keys;
    g_keys.ctrlDown = ctrl;
    g_keys.shiftDown = shift;
    g_keys.altDown = alt;
    HandleKeyDown(virtualKey, origin);
    HandleKeyUp(virtualKey);
    g_keys.ctrlDown = saved.ctrlDown;
    g_keys.shiftDown = saved.shiftDown;
    g_keys.altDown = saved.altDown;
}

void ReleaseAllKeys() {
    g_keys.shiftDown = g_keys.ctrlDown = g_keys.altDown = 0;
    g_keys.keyDown = {};
}

void ClearWheelKeys() {
    g_keys.keyDown[KEYSTATE_WHEEL_UP] = 0;
    g_keys.keyDown[KEYSTATE_WHEEL_DOWN] = 0;
}

} // namespace qv
