// The shapes of the interface: nine-slice boxes, tabs, the title banner,
// filled rectangles and icons, all into one 2D batch that is flushed only when
// its texture changes, at 5120 triangles and at the end of a pass. Screens
// draw panels behind their texts with them too.
//
// Main thread only.
#pragma once

#include "core/colours.h"

#include <cstdint>

namespace qv {

// The material the open interface batch uses.
enum InterfaceBatchMode : int32_t {
    BATCH_NONE = -1,
    BATCH_LARGE_BOX = 0, // "BUTTALPHA"
    BATCH_SMALL_BOX = 1, // "SMLBALPHA"
    BATCH_PLAIN = 2,     // no texture
    BATCH_ICONS = 3,     // the icon sheet "QVRFLAGSALPHA"
};

// Box shapes: 0 and 1 translucent, 2 and 3 opaque.
inline constexpr int32_t kBoxTranslucent = 0;
inline constexpr int32_t kBoxOpaque = 2;

// ARGB of a style: each channel less 24 (not below 0) when dim; alpha the
// button opacity when translucent, else opaque.
uint32_t GetStyleColour(bool dim, uint8_t red, uint8_t green, uint8_t blue, bool translucent);
// Draws and closes the open interface batch.
void FlushInterfaceBatch();
InterfaceBatchMode CurrentInterfaceBatchMode();

// A nine-slice box; `bigAlpha` takes the big opacity instead of the button's.
// An edge on -1 or 1 moves one pixel beyond the border and has no corners.
void DrawInterfaceBox(const RgbColour& style, bool dim, float x0, float y0, float x1, float y1, int32_t shape,
                      bool bigAlpha);
// The same box in a colour of its own (ARGB).
void DrawInterfaceBoxArgb(uint32_t argb, float x0, float y0, float x1, float y1);
// A tab: a box whose left part fades in over 0.15 from 0.1 left of x0.
void DrawTabBox(const RgbColour& style, bool dim, float x0, float y0, float x1, float y1, bool bigAlpha);
// The black title banner at the top left, down to `bottom`, slanted at its right end.
void DrawTitleBar(const char* title, float bottom);
// An untextured rectangle; an edge on -1 or 1 moves one pixel beyond it.
void DrawFilledRect(float x0, float y0, float x1, float y1, uint32_t argb);
// A box drawn at once with alpha blending on (panels behind texts).
void DrawPanelBox(const RgbColour& style, bool dim, float x0, float y0, float x1, float y1, int32_t shape,
                  bool bigAlpha);
// Icon n of the interface icon sheet (5 columns of 48 x 32 texels).
void DrawInterfaceIcon(int32_t icon, float x0, float y0, float x1, float y1);

} // namespace qv
