// Display adapters and their usable full-screen modes, found when the engine
// is pre-initialised.
//
// This is the least the render engine needs to create its device: the
// adapter list with each adapter's modes, its desktop mode and caps, the
// chosen mode and the depth format that goes with a format. card_cfg.txt,
// the caps probe and the switches between window and full screen come with
// the display set-up. Main thread only.
#pragma once

#include "gfx/device.h"

#include <cstdint>
#include <vector>

namespace qv {

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    Format format = FMT_UNKNOWN;
    uint32_t behaviourFlags = CREATE_SOFTWARE_VERTEXPROCESSING;
    Format depthFormat = FMT_UNKNOWN;
    uint8_t aspectClass = 0; // 0 4:3 or 5:4, 1 three screens, 2 other
    uint8_t is16Bit = 0;
    uint8_t refreshRate = 0;
};

struct AdapterInfo {
    AdapterIdentifier identifier;
    DisplayModeDesc desktop;
    DeviceCaps caps;
    uint8_t canRenderWindowed = 0;
    uint8_t hardwareTransformAndLight = 0;
    uint32_t ordinal = 0;
    std::vector<DisplayMode> modes;
    int32_t chosenMode = 0;
};

inline constexpr size_t kMaxAdapters = 8;

// Fills the engine's adapter table; false when no adapter has a usable mode.
bool EnumerateAdapters(int32_t preferredAdapter);
// The depth format of the engine's depth class (or the best one) for `format`.
bool ChooseDepthFormat(uint32_t ordinal, Format format, Format& depthFormat);
AdapterInfo* GetCurrentAdapter();
const DisplayMode* GetCurrentMode();

} // namespace qv
