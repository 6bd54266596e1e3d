// Text placed in the view's space: the name tags over the cars.
//
// A text is walked like an ordinary one into a list of at most 96 glyphs in
// a plane of the current view (x right, y up, metres), then drawn at once at
// its depth through the main 3D batch with the view set to identity, a page
// at a time; the view matrix of the current view pose comes back after. A
// mirrored run advances to the left and winds its quads the other way, for
// the flipped mirror picture. Double-byte characters not yet in a character
// cache are left out (the 3D list cannot draw them into one). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr size_t kText3DCapacity = 96;

struct Glyph3D {
    int32_t glyph = 0; // font glyph index
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t topColour = 0;
    uint32_t bottomColour = 0;
};

// Queues the text with its top-left at (x, y): characters `characterWidth`
// per 7 font units, lines `height` high. Returns the glyphs now in the list.
size_t QueueText3D(const char* text, float x, float y, float characterWidth, float height, uint32_t colour,
                   bool mirror, int32_t codePage);
// The glyphs in the list (for tests).
size_t Text3DCount();
const Glyph3D& Text3DGlyph(size_t i);
// Draws the list at depth z and empties it.
void DrawQueuedText3D(float z, bool mirror);
// Both at once.
void DrawText3D(const char* text, float x, float y, float z, float characterWidth, float height, uint32_t colour,
                bool mirror, int32_t codePage);

} // namespace qv
