// Drawing the world's objects. Each type's drawing is a member of its class
// (world/) defined here: the simulation never draws, so the scene calls them
// by the object's type.
//
// Main thread only.
#pragma once

namespace qv {

class World;
class WorldObject;

// Draws the object the way its type draws (panels, placed objects, curved
// surfaces, and the scenery of scene/scenery_drawing.h); the other types
// draw nothing here.
void DrawWorldObject(const World& world, WorldObject& object);

} // namespace qv
