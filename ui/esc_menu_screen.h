// The ESC menu: the column of race actions that Esc opens over a running
// game, each with its SHIFT shortcut, different for a live race, a session
// played back and the two kinds of replay, and with votes in place of the
// direct actions for a guest of an online race. Test drive, whose session is
// not built yet, is drawn unavailable and takes neither clicks nor shortcuts.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct Screen;

enum EscMenuKind : int32_t {
    ESC_MENU_RACE = 0,
    ESC_MENU_PLAYBACK = 1,           // a session played back
    ESC_MENU_REPLAY = 2,             // a single-player replay
    ESC_MENU_MULTIPLAYER_REPLAY = 3, // a multiplayer replay
};

enum EscMenuAction : int32_t {
    ESC_RESUME = 0,
    ESC_OPTIONS = 1,
    ESC_PITS = 2, // also the garage
    ESC_REPLAY = 3,
    ESC_RESTART = 4, // restart, start race, vote to start
    ESC_END_RACE = 5,
    ESC_LEAVE = 6,
    ESC_SPECTATE = 7,
    ESC_JOIN = 8,
    ESC_LAP_DATA = 9,
    ESC_QUALIFY = 10,
    ESC_TEST_DRIVE = 11, // a single-player replay's race driven live
    ESC_NONE = -1,
};

struct EscMenuRow {
    const char* text = nullptr;
    int32_t action = ESC_NONE; // ESC_NONE: an inactive text row
    char shortcut = 0;         // the SHIFT letter, '1', 27 for "ESC", 0 none
    bool available = true;     // false: drawn unavailable, no click, no shortcut
    bool bottom = false;       // the button in the bottom corner
};

inline constexpr int32_t kMaxEscMenuRows = 12;
struct EscMenuRows {
    int32_t count = 0;
    std::array<EscMenuRow, kMaxEscMenuRows> rows{};
    std::array<char, 32> waitText{}; // the join wait row's text
};

// The rows of a menu kind for the race as it is now, top to bottom (the
// bottom button last).
EscMenuRows ListEscMenuRows(int32_t kind);
// The action a key chooses (Shift held or not) in a menu kind, ESC_NONE when none.
int32_t EscMenuShortcut(int32_t kind, int32_t key, bool shift);

// The menu as the game screen's sub-screen, made current; the garage panel closes.
Screen* CreateEscMenuScreen(Screen* parent, int32_t kind);
// The word a chosen action shows while the menu closes.
const char* EscMenuActionWord(int32_t action);

} // namespace qv
