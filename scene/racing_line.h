// The lines the world's ground layer lays on the road: the path ribbon (the
// darkened rubber along the driving path's three rubber points per node) and,
// while the driver asks for it (key 4), the viewed car's racing line from its
// knowledge file, coloured by what the car does there: red to yellow while
// braking, green to yellow on the throttle, yellow coasting.
//
// Both are drawn over a window of path nodes first..last (wrapping past the
// path's end; first == last is the whole loop) in world batches of the
// RACELINEALPHA material. A window longer than one batch holds is drawn in
// several, each starting again from the node the one before ended on.
//
// Main thread only, with graphics.
#pragma once

#include <cstdint>

namespace qv {

class AiKnowledge;
class CarObject;
struct DrivePath;

// Path nodes (three vertices and four triangles each) one ribbon batch holds.
int32_t PathRibbonNodesPerBatch();
// The ribbon over the nodes first..last; nothing for a path without nodes.
void DrawPathRibbon(const DrivePath& path, int32_t first, int32_t last);

// The racing line of `viewed` to draw this frame, or null: the line is off,
// there is no path or no viewed car. A car whose knowledge is not loaded yet
// has it loaded (for the current track and the path's node count), built,
// measured and planned; a file that cannot be opened shows "Could not open
// file :" with its name and switches the line off, a line that cannot be
// built switches it off without a word. The knowledge is kept until the car
// or the track changes.
const AiKnowledge* PrepareRacingLine(CarObject* viewed, const DrivePath* path);
// Drops the loaded knowledge (a new track or session loads it again).
void ForgetRacingLine();

} // namespace qv
