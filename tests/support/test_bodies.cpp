/*
 * Builds the bodies, shapes and placed objects that physics tests use, and the scene that steps
 * them. One set of box corners and outward triangles feeds both the rigid-body mesh and the model
 * form, which keeps its corners in the opposite order. Shapes are added to a TestWorld, which
 * PhysicsScene writes to files and loads back, so tests go through the real loader. The scene then
 * steps its physics list while keeping the race state's step equal to its own.
 */
#include "tests/support/test_bodies.h"

#include "core/message_lines.h"
#include "race/race_state.h"
#include "tests/support/test_surfaces.h"
#include "tests/support/test_world.h"
#include "vehicle/body_maths.h"

#include <array>
#include <cmath>
#include <cstring>

namespace qv::test {

namespace {

// The faces of a box as corner numbers in a cyclic order, and the axis and
// side each faces.
struct BoxFace {
    std::array<int32_t, 4> corners;
    int axis;
    bool high;
};
// Corner numbers are bit masks: bit 0 picks high x, bit 1 high y, bit 2 high z. Corners 1, 3, 7
// and 5 all have bit 0 set, so they form the high x face. Neighbours in a row differ in one bit,
// which makes the row a walk around the face.
constexpr std::array<BoxFace, 6> kBoxFaces{{
    {{0, 2, 6, 4}, 0, false},
    {{1, 3, 7, 5}, 0, true},
    {{0, 1, 5, 4}, 1, false},
    {{2, 3, 7, 6}, 1, true},
    {{0, 1, 3, 2}, 2, false},
    {{4, 5, 7, 6}, 2, true},
}};

// Corner 5 (binary 101) is high x, low y, high z.
FloatVec3 BoxCorner(const FloatVec3& low, const FloatVec3& high, int32_t i) {
    return {(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z};
}

float Component(const FloatVec3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Two triangles per face, each corner order chosen so the face looks outwards.
std::array<std::array<int32_t, 3>, 12> BoxTriangles(const FloatVec3& low, const FloatVec3& high) {
    std::array<std::array<int32_t, 3>, 12> out{};
    size_t n = 0;
    for (const BoxFace& face : kBoxFaces) {
        for (const auto& t : {std::array<int32_t, 3>{face.corners[0], face.corners[1], face.corners[2]},
                              std::array<int32_t, 3>{face.corners[0], face.corners[2], face.corners[3]}}) {
            const FloatVec3 a = BoxCorner(low, high, t[0]);
            const FloatVec3 b = BoxCorner(low, high, t[1]);
            const FloatVec3 c = BoxCorner(low, high, t[2]);
            const FloatVec3 normal = Cross(Sub(b, a), Sub(c, a));
            // For the low x face, corners 0, 2, 6 give a normal towards +x, which is inwards, so
            // the last two are swapped to 0, 6, 2. Swapping two corners reverses the normal.
            const bool outwards = (Component(normal, face.axis) > 0) == face.high;
            out[n++] = outwards ? t : std::array<int32_t, 3>{t[0], t[2], t[1]};
        }
    }
    return out;
}

ModelName<16> ShapeName(const char* name) {
    ModelName<16> out{};
    SetName(out, name);
    return out;
}

} // namespace

// `low` must be below `high` on every axis: a flat box has triangles of no area, whose normal
// would be divided by zero length.
void MakeBoxMesh(RigidBody& body, const FloatVec3& low, const FloatVec3& high) {
    body.AllocateMesh(8, 12);
    for (int32_t i = 0; i < 8; ++i) body.points[static_cast<size_t>(i)].local = BoxCorner(low, high, i);
    const auto triangles = BoxTriangles(low, high);
    for (size_t t = 0; t < triangles.size(); ++t) {
        BodyTriangle& triangle = body.triangles[t];
        triangle.corners = triangles[t];
        const FloatVec3 a = BoxCorner(low, high, triangle.corners[0]);
        const FloatVec3 b = BoxCorner(low, high, triangle.corners[1]);
        const FloatVec3 c = BoxCorner(low, high, triangle.corners[2]);
        const FloatVec3 n = Cross(Sub(b, a), Sub(c, a));
        triangle.localNormal = Divide(n, Length(n));
    }
}

// The box is centred on its own origin, so `position` is its middle. The mesh comes first because
// the bounding box and the mass are worked out from it.
void MakeFreeBox(RigidBody& body, const FloatVec3& halfSize, const FloatVec3& position, float density) {
    MakeBoxMesh(body, {-halfSize.x, -halfSize.y, -halfSize.z}, halfSize);
    body.InitBody(true, true, nullptr);
    body.stiffness = kTestStiffness;
    body.friction = kTestFriction;
    body.damping = kTestDamping;
    body.ComputeBoundingBox();
    body.ComputeMassFromMesh(density);
    body.orientation.m = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // The predicted pose starts equal to the current one, so the body begins with no movement
    // between the two.
    body.predictedOrientation = body.orientation;
    body.position = FixedPoint(position);
    body.predictedPosition = body.position;
    body.ResetMotion();
    body.PlaceProbes();
}

ObjectModel BoxModel(const char* name, const FloatVec3& low, const FloatVec3& high) {
    ObjectModel model;
    model.Init();
    model.name = ShapeName(name);
    for (int32_t i = 0; i < 8; ++i) {
        ModelPoint& point = model.points.emplace_back();
        point.position = FixedPoint(BoxCorner(low, high, i));
    }
    // Files hold the corners clockwise from outside: the builder walks them backwards.
    for (const auto& t : BoxTriangles(low, high)) {
        // Taking t[2], t[1], t[0] turns the outward order round, as the file form needs.
        ModelTriangle& triangle = model.triangles.emplace_back();
        triangle.corners = {static_cast<uint16_t>(t[2]), static_cast<uint16_t>(t[1]),
                            static_cast<uint16_t>(t[0])};
    }
    model.parts.groupCount = 1;
    model.parts.entriesPerGroup = 1;
    model.parts.entries.resize(1);
    model.textures.resize(1);
    model.textures[0].flags = kTexturePlainColour;
    model.surfaces.resize(1);
    model.mappings.resize(1);
    return model;
}

std::unique_ptr<RevolvedShape> MakeRevolved(const char* name, std::initializer_list<FloatPair> profile,
                                            std::initializer_list<std::pair<uint8_t, uint8_t>> sections) {
    auto shape = std::make_unique<RevolvedShape>();
    // At most the field's size is copied, so a name that fills it has no terminator.
    std::memcpy(shape->shapeName.data(), name, std::min(std::strlen(name), shape->shapeName.size()));
    shape->count = static_cast<int32_t>(profile.size());
    shape->pairs = std::make_unique<FloatPair[]>(profile.size());
    std::copy(profile.begin(), profile.end(), shape->pairs.get());
    shape->sectionCount = static_cast<int32_t>(sections.size());
    shape->sectionArray = std::make_unique<RevolvedSection[]>(sections.size());
    size_t i = 0;
    // The given pair fills the last two fields of a section; the first four are the same for each.
    for (const auto& [first, second] : sections) shape->sectionArray[i++] = {0, 1, 0, 0, first, second};
    return shape;
}

namespace {

ObjectShape& AddMovableShape(TestWorld& world, float density, uint8_t movable) {
    ObjectShape& shape = world.shapes.emplace_back();
    shape.stiffness = kTestStiffness;
    shape.friction = kTestFriction;
    shape.damping = kTestDamping;
    shape.density = density;
    shape.movable = movable;
    return shape;
}

} // namespace

// Returns the index of the shape just appended, the number Place() takes.
int32_t AddModelShape(TestWorld& world, ObjectModel model, float density, uint8_t movable) {
    ObjectShape& shape = AddMovableShape(world, density, movable);
    shape.kind = SHAPE_OBJECT_MODEL;
    shape.model = std::make_unique<ObjectModel>(std::move(model));
    return static_cast<int32_t>(world.shapes.size()) - 1;
}

int32_t AddRevolvedShape(TestWorld& world, std::unique_ptr<RevolvedShape> revolved, float density,
                         uint8_t movable) {
    ObjectShape& shape = AddMovableShape(world, density, movable);
    shape.kind = SHAPE_REVOLVED;
    shape.revolved = std::move(revolved);
    return static_cast<int32_t>(world.shapes.size()) - 1;
}

std::unique_ptr<PlacedObject> Place(int32_t shape, double x, double y, float height, float heading) {
    // The fixed-point z stays 0; the height goes in its own float field.
    auto object = std::make_unique<PlacedObject>(FixedVec3{Fixed(x), Fixed(y), 0});
    object->shape = static_cast<int16_t>(shape);
    object->height = height;
    object->heading = heading;
    return object;
}

// Fixed point has 65536 units to the metre: 1.5 m becomes 98304. lrint rounds to the nearest unit,
// where a plain cast would cut towards zero. An int32_t holds just under 32768 m either way.
FixedVec3 FixedPoint(const FloatVec3& metres) {
    return {static_cast<int32_t>(std::lrint(metres.x * 65536.0f)),
            static_cast<int32_t>(std::lrint(metres.y * 65536.0f)),
            static_cast<int32_t>(std::lrint(metres.z * 65536.0f))};
}

// The reverse of FixedPoint. A float has 24 significant bits, so far from the origin the lowest
// units are lost.
FloatVec3 Metres(const FixedVec3& position) {
    return {static_cast<float>(position.x) / 65536.0f, static_cast<float>(position.y) / 65536.0f,
            static_cast<float>(position.z) / 65536.0f};
}

// --- The scene ------------------------------------------------------------------------------

namespace {

// The bodies read the race step from the race state. A test that lends its
// cars to race slots takes the state away with them, so it is made again.
void SetSceneRaceStep(int32_t step) {
    (g_raceState != nullptr ? *g_raceState : CreateRaceState()).step = step;
}

} // namespace

PhysicsScene::PhysicsScene() {
    ClearMessageLines();
    // Global code reaches this scene's own list through the pointer, so scenes must not overlap;
    // the destructor clears it.
    g_currentPhysicsList = &list;
    SetSceneRaceStep(raceStep);
}

PhysicsScene::~PhysicsScene() {
    list.Clear();
    g_currentPhysicsList = nullptr;
    // The cars are detached before the race state is deleted, so that it has no pointers left to
    // them.
    if (g_raceState != nullptr)
        for (RacePlayer& player : g_raceState->players) player.car = nullptr; // the tests own their cars
    DeleteRaceState();
}

// Needs a finished load before the movers are refreshed; on any other result it returns false at
// once.
bool PhysicsScene::Load(const TestWorld& source) {
    source.WriteFiles(folder);
    if (LoadTestWorld(world) != LOAD_FINISHED) return false;
    world.RefreshMovers();
    return true;
}

void PhysicsScene::Step(int32_t steps) {
    for (int32_t i = 0; i < steps; ++i) {
        // Set again before each step because a test may have replaced or deleted the race state
        // since the last one. After Step(3) from step 10, both counters stand at 13.
        SetSceneRaceStep(raceStep);
        list.Step(0);
        SetSceneRaceStep(++raceStep);
    }
}

// Hands a resting object over to the physics: it leaves the world's mover squares and its body
// joins the active list. The object must already have a body.
void PhysicsScene::LetGo(PlacedObject& object) {
    object.body->awake = 1;
    object.moved = 1;
    world.RemoveMoverFromSquares(object);
    list.Activate(object.body.get());
}

// The cast is unchecked, so `index` must name a placed object.
PlacedObject& PhysicsScene::Placed(int32_t index) {
    return static_cast<PlacedObject&>(*world.Object(index));
}

bool PhysicsScene::MoverListHolds(int32_t column, int32_t row, const WorldObject& object) const {
    for (const MoverNode* node = world.MoverList(column, row); node; node = node->next) {
        // Compares addresses, so an equal copy of the object does not count.
        if (node->object == &object) return true;
    }
    return false;
}

} // namespace qv::test
