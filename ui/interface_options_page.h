// The Interface page, opened from the Display page: the interface colour set
// (opacities, the colours of boxes, texts and buttons, the small map and the
// car markers, repacked as they change) and where the whole interface sits
// on the screen (its centre and scale, typed or reset, the layout recomputed
// at once). Two sample buttons show the styles. Closing it saves the settings
// and interface_cfg.txt.
//
// Main thread only.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

// Creates the page as the current screen; the Display page makes it its sub-screen.
Screen* CreateInterfaceOptionsPage(Screen* parent);

// The geometry buttons: 0, 1 the centre's x and y, 3, 4 the scale's (each
// opens a typed entry); 2 and 5 reset the centre or the scale.
void InterfaceGeometryButton(Screen* page, int32_t which);
// A typed centre (-0.5..0.5) or scale (0.5..1): out of range or not a number
// changes nothing (a message says why); else rounded to 0.01 and the layout
// recomputed.
void SetInterfaceGeometry(Screen* page, const char* text, int32_t which);

// The Display page's "Interface" button: kept on screen whatever the
// interface's centre and scale.
struct ButtonBox {
    float x0, y0, x1, y1;
};
ButtonBox InterfaceButtonBox(float centreX, float centreY, float scaleX, float scaleY);

} // namespace qv
