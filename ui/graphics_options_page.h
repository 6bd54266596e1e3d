// The options menu's Graphics page: levels of detail, haze, sky, shadows,
// trees, flags and rubber, antialiasing, texture filtering and mip bias,
// texture resolution and skin format (both rebuild every graphics resource
// at once), the adapter and the depth buffer for the next start. Closing the
// page saves the settings.
//
// Main thread only.
#pragma once

#include "core/screen.h"

#include <cstdint>
#include <vector>

namespace qv {

// Creates the page as the current screen; the options menu makes it its sub-screen.
Screen* CreateGraphicsOptionsPage(Screen* parent);

// The sample counts above 1 the device can draw the back buffer with (2..16).
std::vector<int32_t> SupportedSampleCounts();
// The texture filter choices shown after "none": 1, 2, 4, 8, 16 up to the
// device's largest anisotropy (at least two of them).
int32_t TextureFilterChoiceCount();
// The depth class (0 15 bit, 1 16, 2 24, 3 32) of the depth buffer in use; -1 none.
int32_t DepthClassInUse();

// The page's choices as its buttons make them.
void SelectDepthBuffer(Screen* page, int32_t depthClass);
void TextureQualityChanged(Screen* page);

} // namespace qv
