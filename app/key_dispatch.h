// The program's key dispatch: the window's key-downs, key-ups and characters
// go to the current screen (core/screen.h), the hot keys to the subsystems
// they drive, and the key state (core/keys.h) follows them. Text commands and
// controller buttons press keys through PressKeyWithModifiers.
//
// Main thread only.
#pragma once

#include "core/command_origin.h"
#include "core/keys.h"

#include <cstdint>

namespace qv {

// The window's key-down of `virtualKey`; `origin` is the origin of whatever
// pressed it (ORIGIN_FUNCTION_KEY for the user's keyboard). Does nothing
// while a leave is pending.
void HandleKeyDown(int32_t virtualKey, CommandOrigin origin);
void HandleKeyUp(int32_t virtualKey);
// The window's character message (a byte of the keyboard's code page).
void HandleCharacter(int32_t character);

// Sets the modifier words, runs the key-down and the key-up of the key and
// restores the modifiers. The commands that call it count each press in the
// script nesting limit, so a function-key text that presses its own key ends.
void PressKeyWithModifiers(int32_t ctrl, int32_t shift, int32_t alt, int32_t virtualKey,
                           CommandOrigin origin);

// F9..F12: shows information page 1..4 of the in-race display, or hides it
// when it shows already.
void ToggleInfoPage(int32_t page);

// Runs text `index` as a typed line, for a key press of origin `pressOrigin`
// (the origin it runs with: CombineOrigins of the text's and the press's).
// Under a modal dialog the text is only remembered for the text entry.
void RunFunctionKeyText(int32_t index, CommandOrigin pressOrigin);

} // namespace qv
