// Drawing the world's objects. Each type's drawing is a member of its class
// (world/) defined here: the simulation never draws, so the scene calls them
// by the object's type.
//
// Main thread only.
#pragma once

namespace qv {

class WorldObject;

// Draws the object the way its type draws (panels, placed objects, curved
// surfaces); the other types draw nothing here.
void DrawWorldObject(WorldObject& object);

} // namespace qv
