// What the markers of the loaded layout tell the rest of the game.
//
// Layouts (objects, markers and timing lines a user adds to a track) come
// with the layout editor; until then no layout is loaded.
#pragma once

namespace qv {

// The loaded layout places the cars at a start position of its own.
bool LayoutSetsStartPosition();

} // namespace qv
