// Program-wide switches that start-up takes from the command line and the
// settings, and that the main loop and every subsystem read.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

// How a dedicated host runs (the "dedicated" command-line option).
enum HostLevelKind : int32_t {
    HOST_LEVEL_ORDINARY = 0,
    HOST_LEVEL_DEDICATED = 1,
    HOST_LEVEL_NO_GRAPHICS = 2,
    HOST_LEVEL_INVISIBLE = 3, // no window at all
};

// 0 when the program runs without graphics (a replay check, a host without graphics).
extern int32_t g_graphicsOn;
extern int32_t g_hostLevel;

// The chosen full-screen display mode and the four display modes that
// Shift+F9..F12 switch to, as indexes into the adapter's mode list; -1: none.
extern int32_t g_fullScreenModeIndex;
extern std::array<int32_t, 4> g_displayModeSlotIndex;

// The current time in minutes, as the data folder's file system keeps it:
// downloaded skins and other files are aged against it.
extern uint32_t g_fileTimeNow;

} // namespace qv
