// The keyboard as the program sees it: modifier words and the key state that
// the driving controls and the screens read. The program's key dispatch
// (app/key_dispatch.h) writes it.
//
// Keys keep the Windows virtual-key numbering: it is stored in controls files
// and named by text commands.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

// Virtual-key codes the dispatch treats apart.
inline constexpr int32_t kVkBackspace = 8;
inline constexpr int32_t kVkTab = 9;
inline constexpr int32_t kVkEnter = 13;
inline constexpr int32_t kVkShift = 16;
inline constexpr int32_t kVkControl = 17;
inline constexpr int32_t kVkAlt = 18;
inline constexpr int32_t kVkPause = 19;
inline constexpr int32_t kVkEscape = 27;
inline constexpr int32_t kVkSpace = 32;
inline constexpr int32_t kVkPageUp = 33;
inline constexpr int32_t kVkPageDown = 34;
inline constexpr int32_t kVkEnd = 35;
inline constexpr int32_t kVkHome = 36;
inline constexpr int32_t kVkLeft = 37;
inline constexpr int32_t kVkUp = 38;
inline constexpr int32_t kVkRight = 39;
inline constexpr int32_t kVkDown = 40;
inline constexpr int32_t kVkInsert = 45;
inline constexpr int32_t kVkDelete = 46;
inline constexpr int32_t kVkNumpad0 = 96;
inline constexpr int32_t kVkSubtract = 109; // numpad -
inline constexpr int32_t kVkDivide = 111; // numpad /
inline constexpr int32_t kVkF1 = 112;     // F1..F12: 112..123
inline constexpr int32_t kVkF12 = 123;
inline constexpr int32_t kVkNumLock = 144;
inline constexpr int32_t kVkScrollLock = 145;
inline constexpr int32_t kVkComma = 188;
inline constexpr int32_t kVkMinus = 189;
inline constexpr int32_t kVkPeriod = 190;
inline constexpr int32_t kVkSlash = 191;

// Codes above 255 handed to a screen's key function for keys that have no
// character.
enum SpecialKeyCode : int32_t {
    KEY_UP = 256,
    KEY_DOWN = 257,
    KEY_RIGHT = 258,
    KEY_LEFT = 259,
    KEY_PAGE_UP = 260,
    KEY_PAGE_DOWN = 261,
    KEY_DELETE = 262,
    KEY_COPY = 263, // Ctrl+Insert; Ctrl+C while a modal dialog is open
    KEY_HOME = 264,
    KEY_END = 265,
    KEY_PASTE = 266, // Shift+Insert, Ctrl+V
    KEY_F1 = 267,    // F1..F3 with Shift, or during a replay
    KEY_F2 = 268,
    KEY_F3 = 269,
    KEY_INSERT = 270,
};

// Entries of the key state below 8: the mouse buttons and wheel impulses.
enum KeyStateIndex : int32_t {
    KEYSTATE_MOUSE_LEFT = 1,
    KEYSTATE_MOUSE_RIGHT = 2,
    KEYSTATE_MOUSE_MIDDLE = 3,
    KEYSTATE_WHEEL_UP = 4, // impulses, cleared by the main loop each pass
    KEYSTATE_WHEEL_DOWN = 5,
};

inline constexpr int32_t kKeyStateSize = 262; // 8..255 virtual keys, 256..261 arrows and pages
inline constexpr int32_t kMaxAltDigits = 3;

// Written only by the key dispatch; read by the controls and the screens.
struct KeyboardState {
    int32_t shiftDown = 0;
    int32_t ctrlDown = 0;
    int32_t altDown = 0;
    std::array<uint8_t, kKeyStateSize> keyDown = {}; // 1 = held; not recorded under a modal dialog
    std::array<int32_t, 4> arrowHeld = {};           // Up, Down, Right, Left
    std::array<char, kMaxAltDigits> altDigits = {};  // digits typed while Alt is held
    int32_t altDigitCount = 0;
    int32_t swallowNextChar = 0;        // a screen was made by a key-down: drop its character
    int32_t deliveringKeyDown = 0;      // a key-down is being handed to a screen right now
    int32_t modalDialogOpen = 0;        // set by the modal dialogs
    int32_t pendingFunctionKeyText = 0; // under a modal dialog: text index + 1, 0 = none
};

extern KeyboardState g_keys;

// Clears the modifiers and the whole key state (the window lost the focus).
void ReleaseAllKeys();
// Clears the wheel impulses (once per main-loop pass).
void ClearWheelKeys();

} // namespace qv
