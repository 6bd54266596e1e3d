// The pictures of the selection screens (the car grid's cars, the track
// screen's tracks): loaded by name from data\pic while the screen lives,
// drawn as one textured quad, freed with the screen. A picture that does not
// load is null: its screen draws the box without it.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct Material;

// The picture's material, loaded when missing ("x_CO.jpg", or "x_CO.jbw" for
// its grey form); null without graphics or when it does not load.
Material* LoadInterfacePicture(const char* name);
// Frees the picture's texture and materials; the pointer becomes null.
void FreeInterfacePicture(Material*& picture);
// The picture's texture band (u0..u1, v0..v1) over the screen rectangle, in `argb`.
void DrawInterfacePicture(Material* picture, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                          float v1, uint32_t argb);

} // namespace qv
