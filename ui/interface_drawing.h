// The interface drawn over every frame: for now the message lines with their
// dark backgrounds, in the frame-end order of the text layers. The controls
// of the list are drawn once their shapes exist. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

// Once per drawn frame, after the current screen's frame function.
void DrawInterface();
// An untextured rectangle in screen units; an edge on -1 or 1 moves one pixel beyond it.
void DrawFilledRect(float x0, float y0, float x1, float y1, uint32_t argb);

// The version line "Quivra 0.5Z18", centred at y 0.9.
void DrawVersionBanner(uint32_t colour);
// The title logo (when its texture is loaded) and its footer: 0 none, 1 the
// banner, 3 the maker's line and the banner. Returns the band height of
// placement 2, else 0.
float DrawTitleLogo(uint32_t colour, int32_t placement, int32_t footer);

} // namespace qv
