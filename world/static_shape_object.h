// Static shapes (world object type 5): an object model of the world's shape
// table drawn in place without physics or collision. It always faces the
// wind, and a model with a child part turns that part with the wind speed (a
// wind turbine or windmill). The scene's drawing turns it to the wind
// (FaceWind) and, for a model with a child part, turns the rotor for the race
// steps since it was last drawn, at most 4 (TurnRotor).
//
// Record (after the common object record): f32 height (metres), i32 kept,
// i32 shape index (-1 none).
//
// Main thread only.
#pragma once

#include "world/world_object.h"

#include <cstdint>
#include <memory>

namespace qv {

class ModelNode;

class StaticShapeObject : public WorldObject {
public:
    explicit StaticShapeObject(const FixedVec3& position);
    ~StaticShapeObject() override;

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    int32_t TypeId() const override { return WOT_STATIC_SHAPE; }
    // The point box; with an object-model shape, the model's bounding sphere
    // at (x, y, height) and a rotor phase from the frame's random sequence,
    // so rotors start at different angles. Otherwise radius 0 at the zero point.
    void UpdateBounds() override;
    // The transform's rotation: about the vertical by the wind's heading.
    void FaceWind();
    // The rotor's phase after the race steps since the last turn (mod 256,
    // at most 4) at the wind's speed.
    void TurnRotor(uint8_t raceStepByte);
    // Builds the model's node on the first draw, turns it to the wind and its
    // rotor (the first child) by the steps since the last draw, and draws it
    // (scene/scenery_drawing.cpp). A shape that is no object model never draws.
    void Draw();
    // Frees the built node (it is built again on the next draw).
    void FreeMesh();
    // False when the shape index names no shape of the world.
    bool LinkObjects(World& world, int32_t selfIndex) override;

    int32_t shape = -1;    // index into the world's shape table; -1 none
    float height = 0;      // metres: the model's origin above the object's point
    int32_t keptValue = 0; // read and kept
    uint16_t rotorPhase = 0;
    uint8_t lastStep = 0; // low byte of the race step the rotor last turned at
    FixedTransform transform = kIdentityFixedTransform;
    std::unique_ptr<ModelNode> node; // built on the first draw

private:
    World* world_ = nullptr;
};

} // namespace qv
