// Rigid bodies for tests: closed box meshes, free boxes in the air, a box
// model and revolved shapes for the world's movable objects, and the scene
// a physics test runs in (a game folder, a world, the game's physics list and
// the race's step count).
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"
#include "gfx/object_model.h"
#include "tests/support/game_folder.h"
#include "vehicle/physics_object_list.h"
#include "vehicle/revolved_shape.h"
#include "vehicle/rigid_body.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

namespace qv::test {

struct TestWorld;

// Contact values of the test shapes.
inline constexpr float kTestStiffness = 20000.0f;
inline constexpr float kTestFriction = 0.7f;
inline constexpr float kTestDamping = 200.0f;

// A closed box from `low` to `high` (body coordinates, metres): 8 contact
// points (corner i has bit 0 for high x, 1 for high y, 2 for high z) and 12
// triangles facing outwards.
void MakeBoxMesh(RigidBody& body, const FloatVec3& low, const FloatVec3& high);

// A box of the given half sizes centred on its origin, at `position`
// (metres), with the test contact values and its mass properties; it
// collides, is awake and has no owner.
void MakeFreeBox(RigidBody& body, const FloatVec3& halfSize, const FloatVec3& position, float density = 5);

// A model whose single LOD is a box from `low` to `high`, stored as files hold
// models (corners clockwise seen from outside).
ObjectModel BoxModel(const char* name, const FloatVec3& low, const FloatVec3& high);

// A revolved shape of the profile (radius, height) and solid sections (first, second point).
std::unique_ptr<RevolvedShape> MakeRevolved(const char* name, std::initializer_list<FloatPair> profile,
                                            std::initializer_list<std::pair<uint8_t, uint8_t>> sections);

// A movable shape of the test world, with the test contact values; its index.
int32_t AddModelShape(TestWorld& world, ObjectModel model, float density = 5,
                      uint8_t movable = kShapeMovableColliding);
int32_t AddRevolvedShape(TestWorld& world, std::unique_ptr<RevolvedShape> revolved, float density = 5,
                         uint8_t movable = kShapeMovableColliding);

// A placed object of a shape at (x, y) metres, `height` above the world's zero.
std::unique_ptr<PlacedObject> Place(int32_t shape, double x, double y, float height, float heading = 0);

// 16.16 from metres.
FixedVec3 FixedPoint(const FloatVec3& metres);
// The body's position in metres.
FloatVec3 Metres(const FixedVec3& position);

// A world loaded from the game folder with the game's physics list current
// and the race's step count running from 1; the movers built.
class PhysicsScene {
public:
    PhysicsScene();
    ~PhysicsScene();
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    // Writes and loads the world and builds its movers; false when the load failed.
    bool Load(const TestWorld& source);
    // Steps as the game session does: the list's step, then the race's step count.
    void Step(int32_t steps = 1);
    // Lets a resting object go as a knock does: awake, drawn from its body,
    // out of the squares' mover lists and in the physics list.
    void LetGo(PlacedObject& object);
    // The placed object of an index in the loaded world.
    PlacedObject& Placed(int32_t index);
    // Whether square (column, row)'s mover list holds the object.
    bool MoverListHolds(int32_t column, int32_t row, const WorldObject& object) const;

    GameFolder folder;
    World world;
    PhysicsObjectList list;
    int32_t raceStep = 1;
};

} // namespace qv::test
