// The key and mouse functions of screens without keys of their own.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

// Enter, Esc, Q, X close the screen; H toggles the message history; Shift+N
// the sound; T and / open the chat line; anything else goes to the running game.
void DefaultScreenKeys(Screen* screen, int32_t key);
void DefaultScreenMouse(Screen* screen, const MouseState& mouse);

} // namespace qv
