// The graphics engine's start and end as the program's start-up and shutdown
// call them.
//
// Pre-initialisation finds a render device backend and its adapters. Until
// the program installs a backend that shows a window, it finds none: a start
// with graphics ends at the device check.
#pragma once

#include <cstdint>

namespace qv {

enum PreinitResult : int32_t {
    PREINIT_OK = 0,
    PREINIT_NO_DEVICE = -1,       // no usable render device
    PREINIT_NO_DISPLAY_MODE = -2, // no usable display mode
};

// Pre-initialises with hardware vertex processing allowed, the automatic
// depth class and the first adapter.
int32_t PreinitRenderEngine();
void ShutdownGraphics();

} // namespace qv
