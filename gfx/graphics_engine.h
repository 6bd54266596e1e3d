// The graphics engine's device: creation at start-up and release at exit.
//
// No render device exists yet, so the engine finds none: a start with
// graphics ends at the device check, and there is nothing to release.
#pragma once

#include <cstdint>

namespace qv {

enum PreinitResult : int32_t {
    PREINIT_OK = 0,
    PREINIT_NO_DEVICE = -1,       // no usable render device
    PREINIT_NO_DISPLAY_MODE = -2, // no usable display mode
};

int32_t PreinitRenderEngine();
void ShutdownGraphics();

} // namespace qv
