// The physics world end to end: movable objects of a loaded world given their
// bodies, knocked, falling, resting, waking each other through the map
// squares' mover lists and going back to their places; bodies colliding in
// the air; the physics list's limits.
#include "vehicle/physics_object_list.h"

#include "core/message_lines.h"
#include "gfx/messages.h"
#include "tests/support/bits_hash.h"
#include "tests/support/message_area.h"
#include "tests/support/test_bodies.h"
#include "tests/support/test_cars.h"
#include "tests/support/test_surfaces.h"
#include "tests/support/test_world.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/body_maths.h"
#include "vehicle/messages.h"
#include "world/placed_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

using test::AddModelShape;
using test::AddRevolvedShape;
using test::BoxModel;
using test::MakeFreeBox;
using test::MakeRevolved;
using test::Place;

constexpr float kHalf = 0.25f; // the test boxes are 0.5 m cubes

int32_t AddBox(test::TestWorld& world, const char* name = "box", float density = 5) {
    return AddModelShape(world, BoxModel(name, {-kHalf, -kHalf, -kHalf}, {kHalf, kHalf, kHalf}), density);
}

// The road world with 0.5 m boxes resting on the road at the given (x, y) metres.
test::TestWorld RoadWithBoxes(std::initializer_list<std::pair<double, double>> places) {
    test::TestWorld world = test::RoadTestWorld();
    const int32_t box = AddBox(world);
    for (const auto& [x, y] : places) world.Add(Place(box, x, y, kHalf));
    return world;
}

class PhysicsWorld : public ::testing::Test {
protected:
    // The object of index i, its body and whether the squares under the body list it.
    PlacedObject& Object(int32_t i) { return scene.Placed(i); }
    bool InMoverLists(const PlacedObject& object) {
        int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
        const RigidBody& body = *object.body;
        if (!scene.world.GetSquareRange(c0, c1, r0, r1, body.position.x, body.position.y,
                                        static_cast<int32_t>(body.radius * 65536))) {
            return false;
        }
        bool all = true;
        for (int32_t r = r0; r <= r1; ++r) {
            for (int32_t c = c0; c <= c1; ++c) all = all && scene.MoverListHolds(c, r, object);
        }
        return all;
    }
    bool InAnyMoverList(const PlacedObject& object) {
        for (int32_t r = 0; r < kMapSquaresPerSide; ++r) {
            for (int32_t c = 0; c < kMapSquaresPerSide; ++c) {
                if (scene.MoverListHolds(c, r, object)) return true;
            }
        }
        return false;
    }

    test::PhysicsScene scene;
};

// --- Bodies of movable objects ---------------------------------------------------------------------

TEST_F(PhysicsWorld, MovableObjectsGetRestingBodiesOrStayStaticWithTheReason) {
    test::TestWorld world = test::RoadTestWorld();
    const int32_t box = AddBox(world);
    world.Add(Place(box, 0, 5, kHalf));
    world.Add(Place(box, 500, 500, kHalf)); // beyond the grid: not a mover
    world.Add(Place(AddBox(world, "static"), 1, 5, kHalf));
    world.shapes.back().movable = kShapeStatic;
    world.Add(
        Place(AddRevolvedShape(world, MakeRevolved("disc", {{0, 0.1f}, {0.3f, 0.1f}}, {{0, 1}})), 2, 5, 0));
    world.Add(Place(AddRevolvedShape(world, MakeRevolved("sliver", {{0.3f, 0.5f}, {0.3f, 0.5f}}, {{0, 1}})),
                    3, 5, 0));
    world.Add(Place(AddBox(world, "ghost", 0), 0, 6, kHalf));
    world.Add(Place(AddRevolvedShape(world, MakeRevolved("giant", {{1, 1}, {1, 0}}, {{0, 1}})), 0, 7, 0));
    world.shapes.back().scale = 100;
    world.Add(
        Place(AddRevolvedShape(
                  world, MakeRevolved("stack", {{0.3f, 2}, {0.4f, 1.5f}, {0.3f, 1}, {0.4f, 0.5f}, {0.3f, 0}},
                                      {{0, 1}, {2, 3}, {3, 4}})),
              0, 8, 0));
    ObjectModel spiky = BoxModel("spiky", {0, 0, 0}, {1, 1, 1});
    for (int32_t i = 0; i < 17; ++i) spiky.points.push_back({0, 0, test::FixedPoint({0.1f * i, 2, 0})});
    for (uint16_t i = 8; i < 25; ++i) spiky.triangles.push_back({0, 0, 0, 1, 0, 0, {i, 0, 1}});
    world.Add(Place(AddModelShape(world, std::move(spiky)), 0, 9, 0));
    const int32_t first = static_cast<int32_t>(world.objects.size()) - 9;

    ASSERT_TRUE(scene.Load(world));
    EXPECT_EQ(scene.world.movers.size(), 1u);
    ASSERT_NE(Object(first).body, nullptr);
    for (int32_t i = first + 1; i < first + 9; ++i) EXPECT_EQ(Object(i).body, nullptr) << i;
    EXPECT_EQ(test::LiveLineTexts(), (std::vector<std::string>{
                               std::string("disc ") + msg::PhysicsFlatMesh,
                               std::string("sliver ") + msg::PhysicsZeroAreaTriangle,
                               std::string("ghost ") + msg::PhysicsDensityNotPositive,
                               std::string("giant ") + msg::PhysicsPointsOutOfRange,
                               std::string("stack ") + msg::RevolvedPhysicsTooManyPoints,
                               std::string("spiky ") + msg::ModelPhysicsTooManyPoints,
                           }));

    // The body rests at the object's placement, asleep, listed in the squares it covers.
    const RigidBody& body = *Object(first).body;
    EXPECT_EQ(body.position, (FixedVec3{0, test::Fixed(5), test::Fixed(kHalf)}));
    EXPECT_EQ(body.awake, 0);
    EXPECT_EQ(body.collides, 1);
    EXPECT_EQ(body.owner, &Object(first));
    EXPECT_NEAR(body.mass, 6 * 0.25f * 5, 1e-4f);
    EXPECT_TRUE(InMoverLists(Object(first)));
}

TEST_F(PhysicsWorld, ADroppedBoxComesToRestOnTheRoadAndSleeps) {
    test::TestWorld world = test::RoadTestWorld();
    world.Add(Place(AddBox(world), 0, 10, 0.75f)); // half a metre up
    ASSERT_TRUE(scene.Load(world));
    PlacedObject& box = Object(static_cast<int32_t>(world.objects.size()) - 1);
    scene.LetGo(box);
    RigidBody* body = box.body.get();

    int32_t steps = 0;
    for (; body->awake && steps < 1000; ++steps) {
        scene.Step();
        // Awake after a step only while faster than 2 cm/s.
        if (body->awake) {
            EXPECT_GT(LengthSquared(body->velocity), kMovingSpeedSquared);
        }
    }
    ASSERT_EQ(body->awake, 0) << "still moving after " << steps << " steps";
    EXPECT_EQ(LengthSquared(body->velocity), 0);
    const float penetration = kHalf - test::Metres(body->position).z;
    EXPECT_GT(penetration, 0);
    EXPECT_LE(penetration, 0.003f);
    EXPECT_NEAR(test::Metres(body->position).y, 10, 0.01f);
    EXPECT_FALSE(scene.list.Holds(body)); // the drop pass let it go
    EXPECT_TRUE(InMoverLists(box));
    EXPECT_EQ(box.moved, 1);
}

TEST_F(PhysicsWorld, ABodyFarFromEveryObjectLandsOnTheGround) {
    ASSERT_TRUE(scene.Load(test::RoadTestWorld()));
    RigidBody body;
    MakeFreeBox(body, {kHalf, kHalf, kHalf}, {300, 300, 1});
    scene.list.Push(&body);
    scene.Step(200);
    EXPECT_NEAR(test::Metres(body.position).z, kHalf, 0.003f);
    EXPECT_LT(LengthSquared(body.velocity), 1e-4f);
}

TEST_F(PhysicsWorld, ARestingBodyWakesThroughTheMoverLists) {
    ASSERT_TRUE(scene.Load(RoadWithBoxes({{0, 10}, {0, 12}})));
    PlacedObject& resting = Object(scene.world.ObjectCount() - 2);
    PlacedObject& thrown = Object(scene.world.ObjectCount() - 1);
    const RigidBody* restingBody = resting.body.get();
    scene.LetGo(thrown);
    thrown.body->velocity = {0, -6, 0};

    bool woke = false;
    for (int32_t step = 0; step < 150 && !woke; ++step) {
        scene.Step();
        woke = restingBody->awake != 0;
    }
    ASSERT_TRUE(woke);
    EXPECT_EQ(resting.moved, 1);
    EXPECT_TRUE(scene.list.Holds(restingBody));
    EXPECT_FALSE(InAnyMoverList(resting));
    // The push of the step that woke it is its new speed: it moves from the next step on.
    EXPECT_EQ(test::Metres(restingBody->position).y, 10);
    EXPECT_LT(restingBody->velocity.y, 0);
    scene.Step();
    EXPECT_LT(test::Metres(restingBody->position).y, 10);
}

TEST_F(PhysicsWorld, AKnockedObjectGoesBackToItsPlaceAtAWholeSecondWhenNothingCanReachIt) {
    ASSERT_TRUE(scene.Load(RoadWithBoxes({{0, 10}})));
    PlacedObject& box = Object(scene.world.ObjectCount() - 1);
    const FixedVec3 placement = box.body->position;
    scene.LetGo(box);
    box.body->velocity = {2, 0, 0};

    scene.Step(799); // race steps 1 to 799: it slid, rested where it stopped, seven seconds counted
    ASSERT_NE(box.body, nullptr);
    EXPECT_EQ(box.waitingReset, 0);
    EXPECT_EQ(box.body->knockedSeconds, 7);
    EXPECT_GT(box.body->position.x, test::Fixed(0.1));
    EXPECT_TRUE(InMoverLists(box));

    scene.Step(); // step 800, the eighth second: it waits, out of every list
    EXPECT_EQ(box.waitingReset, 1);
    EXPECT_FALSE(scene.list.Holds(box.body.get()));
    EXPECT_FALSE(InAnyMoverList(box));

    // A car parked on its place keeps it away: it waits on.
    auto car = test::LoadTestCar("TA2");
    ASSERT_NE(car, nullptr);
    car->position = placement;
    car->Reset(0, false, true);
    car->engine.Stop();
    car->speed = 0;
    car->awake = 0;
    car->controlSignature = car->SumControlInputs();
    datagen::LendRaceSlot(0, *car);
    scene.Step(100);
    EXPECT_EQ(box.waitingReset, 1);
    datagen::ReturnLentRaceSlots();

    scene.Step(100); // nothing moves, so it is back with a fresh body
    ASSERT_NE(box.body, nullptr);
    EXPECT_EQ(box.waitingReset, 0);
    EXPECT_EQ(box.moved, 0);
    EXPECT_EQ(box.body->position, placement);
    EXPECT_EQ(box.body->knockedSeconds, 0);
    EXPECT_TRUE(InMoverLists(box));
}

TEST_F(PhysicsWorld, ARoundObstacleStopsABody) {
    test::TestWorld world = RoadWithBoxes({{0, 10}});
    auto post = std::make_unique<PlacedObject>(FixedVec3{0, test::Fixed(11.2), 0});
    post->radiusByte = 20; // 0.2 m
    world.Add(std::move(post));
    ASSERT_TRUE(scene.Load(world));
    PlacedObject& box = Object(scene.world.ObjectCount() - 2);
    scene.LetGo(box);
    box.body->velocity = {0, 5, 0};
    float farthest = 0;
    for (int32_t step = 0; step < 150; ++step) {
        scene.Step();
        farthest = std::max(farthest, test::Metres(box.body->position).y);
    }
    // Without the post it would slide 1.8 m; its near face stops short of the post's centre.
    EXPECT_GT(farthest, 10.4f);
    EXPECT_LT(farthest + kHalf, 11.2f);
}

// --- Bodies in the air ---------------------------------------------------------------------------

TEST(PhysicsAir, TwoBodiesCollidingKeepTheirHorizontalMomentumButForTheDrag) {
    // Bodies meet only in a loaded world; far from its objects, high above the plane z = 0.
    test::PhysicsScene scene;
    ASSERT_TRUE(scene.Load(test::RoadTestWorld()));
    RigidBody small;
    RigidBody large;
    MakeFreeBox(small, {0.2f, 0.2f, 0.2f}, {299.5f, 300, 10.05f});
    MakeFreeBox(large, {0.3f, 0.3f, 0.3f}, {300.5f, 300.05f, 10});
    small.velocity = {2, 0.1f, 0};
    large.velocity = {-1, 0, 0};
    scene.list.Push(&small);
    scene.list.Push(&large);

    auto momentum = [&](int axis) {
        auto of = [axis](const RigidBody& b) {
            const float v = axis == 0 ? b.velocity.x : b.velocity.y;
            const float pending = axis == 0 ? b.impulse.x : b.impulse.y;
            return double(b.mass) * v + pending;
        };
        return of(small) + of(large);
    };
    const double startX = momentum(0), startY = momentum(1);
    double dragX = 0, dragY = 0;
    bool touched = false;
    int32_t apartSteps = 0;
    for (int32_t step = 0; step < 200 && apartSteps < 2; ++step) {
        // The drag of a step comes from the velocity once the collected impulses are in.
        for (const RigidBody* b : {&small, &large}) {
            const FloatVec3 v = Add(b->velocity, Divide(b->impulse, b->mass));
            const double speed = Length(v);
            dragX -= speed * v.x * 0.01;
            dragY -= speed * v.y * 0.01;
        }
        scene.Step();
        bool touching = false;
        for (const RigidBody* b : {&small, &large}) {
            for (const ContactPoint& p : b->points) touching = touching || p.state != CONTACT_FREE;
        }
        touched = touched || touching;
        apartSteps = touched && !touching ? apartSteps + 1 : 0;
    }
    ASSERT_TRUE(touched);
    ASSERT_EQ(apartSteps, 2);           // the window ends a step after they parted
    EXPECT_GT(large.velocity.x, -0.5f); // the small body pushed the large one back
    EXPECT_GT(large.velocity.x, small.velocity.x);
    const double scale = small.mass * 2 + large.mass * 1;
    EXPECT_NEAR(momentum(0), startX + dragX, 2e-5 * scale);
    EXPECT_NEAR(momentum(1), startY + dragY, 2e-5 * scale);
}

// --- Determinism ----------------------------------------------------------------------------------

// Replays re-run the physics and compare positions: every build and every
// process must move the bodies by the same bits. Movable boxes and cones rest
// on the road; free boxes thrown and dropped among them knock them about,
// wake them through the mover lists and leave them to be put back. The
// poses and motion of every body are hashed every tenth step of 5000.
TEST(PhysicsDeterminism, FiveThousandStepsOfCollidingBodiesGiveTheStoredHash) {
    test::PhysicsScene scene;
    test::TestWorld world = test::RoadTestWorld();
    const int32_t box = AddBox(world);
    const int32_t cone = AddRevolvedShape(world, MakeRevolved("cone", {{0, 0.6f}, {0.2f, 0}}, {{0, 1}}), 3);
    for (const auto& [x, y] : {std::pair{0.0, 10.0}, {0.0, 11.0}, {0.7, 10.5}, {-0.8, 10.2}}) {
        world.Add(Place(box, x, y, kHalf, float(x)));
    }
    for (const auto& [x, y] : {std::pair{1.6, 10.0}, {-1.7, 11.2}, {0.4, 12.3}})
        world.Add(Place(cone, x, y, 0));
    ASSERT_TRUE(scene.Load(world));
    const int32_t placed = 7;
    const int32_t firstPlaced = scene.world.ObjectCount() - placed;

    RigidBody thrown, dropped, rolling;
    MakeFreeBox(thrown, {0.3f, 0.2f, 0.25f}, {0.1f, 15, 0.6f});
    thrown.velocity = {-0.2f, -7, 1};
    thrown.angularMomentum = {0.3f, 0, 0.5f};
    MakeFreeBox(dropped, {0.35f, 0.35f, 0.35f}, {0.2f, 10.6f, 3});
    MakeFreeBox(rolling, {0.2f, 0.4f, 0.2f}, {4, 9, 1}, 8);
    rolling.velocity = {-5, 1.5f, 0};
    rolling.angularMomentum = {0, 0, -2};
    for (RigidBody* body : {&thrown, &dropped, &rolling}) scene.list.Push(body);

    test::BitsHash hash;
    int32_t mostListed = 0;
    for (int32_t step = 1; step <= 5000; ++step) {
        scene.Step();
        mostListed = std::max(mostListed, scene.list.count);
        if (step % 10 != 0) continue;
        std::vector<const RigidBody*> bodies{&thrown, &dropped, &rolling};
        for (int32_t i = 0; i < placed; ++i) {
            if (const RigidBody* body = scene.Placed(firstPlaced + i).body.get()) bodies.push_back(body);
        }
        for (const RigidBody* body : bodies) {
            hash.Add(body->position);
            hash.Add(body->orientation);
            hash.Add(body->velocity);
            hash.Add(body->angularMomentum);
        }
        hash.Add(scene.list.count);
    }
    EXPECT_GE(mostListed, 8); // most of the placed objects were knocked
    EXPECT_EQ(hash.value, 0xb88ccc2e9f9f33bbull) << std::hex << hash.value;
}

// --- The list -------------------------------------------------------------------------------------------

TEST(PhysicsList, ActivatingAListedBodyDoesNothing) {
    test::PhysicsScene scene;
    RigidBody body;
    MakeFreeBox(body, {kHalf, kHalf, kHalf}, {0, 0, 5});
    body.velocity = {10, 0, 0};
    EXPECT_TRUE(scene.list.Activate(&body));
    const FixedVec3 predicted = body.predictedPosition;
    EXPECT_EQ(predicted.x, 6554); // 0.1 m, rounded
    body.velocity = {20, 0, 0};
    EXPECT_FALSE(scene.list.Activate(&body));
    EXPECT_EQ(body.predictedPosition, predicted);
    EXPECT_EQ(scene.list.count, 1);
}

TEST(PhysicsList, TheEightyFirstBodyIsRefusedWithOneMessageUntilTheListEmpties) {
    test::PhysicsScene scene;
    std::vector<RigidBody> bodies(2 * kMaxPhysicsBodies);
    for (size_t i = 0; i < bodies.size(); ++i) {
        MakeFreeBox(bodies[i], {kHalf, kHalf, kHalf}, {float(i % 40) * 3, float(i / 40) * 3, 50});
    }
    const std::string full = msg::TooManyPhysicsObjects;
    for (int32_t i = 0; i < kMaxPhysicsBodies; ++i) ASSERT_TRUE(scene.list.Activate(&bodies[i]));
    EXPECT_FALSE(scene.list.Activate(&bodies[80]));
    EXPECT_FALSE(scene.list.Activate(&bodies[81]));
    EXPECT_EQ(test::LiveLineTexts(), std::vector<std::string>{full});

    // Down to 33 bodies the list still keeps quiet.
    for (int32_t i = 0; i < kMaxPhysicsBodies - 33; ++i) ASSERT_TRUE(scene.list.Remove(&bodies[i]));
    scene.Step();
    for (int32_t i = 0; i < kMaxPhysicsBodies - 33; ++i) ASSERT_TRUE(scene.list.Activate(&bodies[100 + i]));
    EXPECT_FALSE(scene.list.Activate(&bodies[82]));
    EXPECT_EQ(test::LiveLineTexts().size(), 1u);

    // At 32 it warns again, once.
    for (int32_t i = 0; i < kMaxPhysicsBodies - 32; ++i)
        ASSERT_TRUE(scene.list.Remove(scene.list.listedBodies[0]));
    scene.Step();
    while (scene.list.count < kMaxPhysicsBodies) ASSERT_TRUE(scene.list.Push(&bodies[scene.list.count]));
    EXPECT_FALSE(scene.list.Activate(&bodies[150]));
    EXPECT_FALSE(scene.list.Activate(&bodies[151]));
    EXPECT_EQ(test::LiveLineTexts(), (std::vector<std::string>{full, full}));
}

TEST(PhysicsList, PlainBodiesLeaveTheListBelowMinusTwentyOrAboveEightyMetres) {
    struct Case {
        float z, speed;
        bool stays;
    };
    for (const Case& c :
         {Case{79.9f, 1, true}, Case{80.0f, 1, false}, Case{-19.9f, 0, true}, Case{-19.995f, -1, false}}) {
        test::PhysicsScene scene;
        RigidBody body;
        MakeFreeBox(body, {kHalf, kHalf, kHalf}, {0, 0, c.z});
        body.velocity = {0, 0, c.speed};
        scene.list.Push(&body);
        scene.Step();
        EXPECT_EQ(scene.list.Holds(&body), c.stays) << c.z;
    }
}

} // namespace
} // namespace qv
