// Where the interface lies on the back buffer: screen units -1..1 span the
// interface rectangle of the view layout (one screen of three, or a scaled
// interface), and drawing, the pointer, the hit test and drag extents all use
// that one mapping, so a click lands on what is drawn.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct InterfaceGeometry {
    float viewWidth = 800;  // the interface view in pixels
    float viewHeight = 600;
    float aspect = 0.75f;   // view height / width: horizontal sizes of boxes are multiplied by it
    float inverseAspect = 1.0f / 0.75f;
    float pixelWidth = 2.0f / 800; // one pixel in screen units
    float pixelHeight = 2.0f / 600;
};

// Read each frame after the interface rectangle is applied: the geometry,
// the text aspect factor (1 at 4:3, so characters keep their proportions on
// wide views) and the text layers' screen shape.
void UpdateInterfaceGeometry();
const InterfaceGeometry& GetInterfaceGeometry();

// Back-buffer pixels to screen units and back.
void PixelToInterfaceUnits(float px, float py, float& x, float& y);
void InterfaceUnitsToPixel(float x, float y, float& px, float& py);

} // namespace qv
