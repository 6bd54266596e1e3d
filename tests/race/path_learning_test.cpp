// Path learning: a car passing a node moves the node's rubber points towards
// the line it drives. The edges widen four times faster than they narrow,
// the middle leans to the loaded side, the shades follow the grip in use,
// and a car off the road teaches nothing.
#include "tests/support/test_cars.h"
#include "tests/support/test_paths.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qv {
namespace {

constexpr int32_t kNode = 3;

class PathLearning : public ::testing::Test {
protected:
    void SetUp() override {
        g_world = nullptr; // no surface to place the points on
        path = test::MakeCirclePath(12);
        car = test::LoadTestCar("FGT");
        ASSERT_TRUE(car);
        ASSERT_GE(car->wheels.size(), 4u);
        car->pathFollower->node = kNode;
        hw = car->halfWidth;
        ASSERT_GT(hw, 0.5f);
        // Each wheel carries a quarter of the weight and uses all its grip.
        for (CarWheel& wheel : car->wheels) Load(wheel, 1.0f, 1.0f);
    }
    // The wheel carries `share` of a quarter of the car's weight and its tread
    // pulls with `used` of its friction limit.
    void Load(CarWheel& wheel, float share, float used) {
        wheel.load = 9.81f * car->mass * 0.25f * share;
        wheel.frictionLimit = 1000;
        wheel.tyreForce = {used * wheel.frictionLimit, 0, wheel.load};
    }
    // The car `lateral` metres right of the node's centre line.
    void PutAcross(float lateral) {
        const PathNode& n = Node();
        car->position = n.position;
        car->position.x += static_cast<int32_t>(std::lrint(lateral * n.direction.y * 65536));
        car->position.y -= static_cast<int32_t>(std::lrint(lateral * n.direction.x * 65536));
    }
    PathNode& Node() { return path.nodes[kNode]; }
    void SetPoints(float left, float centre, float right) {
        Node().rubber[0].lateral = left;
        Node().rubber[1].lateral = centre;
        Node().rubber[2].lateral = right;
        for (RubberPoint& point : Node().rubber) point.shade = 0;
    }

    DrivePath path;
    std::unique_ptr<CarObject> car;
    float hw = 0;
};

// Inside the edges the car narrows them by 0.025 of the gap; outside it
// widens them by 0.1; the middle moves 0.05 of the way to the car.
TEST_F(PathLearning, EdgesWidenFourTimesFasterThanTheyNarrow) {
    struct Case {
        float left, right, carAt;
        float leftShare, rightShare; // of the way each edge moves to its target
    };
    const Case cases[] = {
        {-3, 3, 0, 0.025f, 0.025f}, // a narrow car inside a wide line
        {0, 0, 0, 0.1f, 0.1f},      // a line narrower than the car
        {-3, -2, 0, 0.025f, 0.1f},  // the car right of the line: the right edge widens, the left narrows
    };
    for (const Case& c : cases) {
        SetPoints(c.left, (c.left + c.right) / 2, c.right);
        PutAcross(c.carAt);
        const float u = Node().Lateral(car->position);
        car->LearnDrivenLine(path);
        const RubberPoint* p = Node().rubber.data();
        EXPECT_NEAR(p[0].lateral, c.left + c.leftShare * (u - hw - c.left), 1e-4f)
            << c.left << " " << c.right;
        EXPECT_NEAR(p[2].lateral, c.right + c.rightShare * (u + hw - c.right), 1e-4f)
            << c.left << " " << c.right;
        EXPECT_NEAR(p[1].lateral, (c.left + c.right) / 2 + 0.05f * (u - (c.left + c.right) / 2), 1e-4f);
    }
}

// The middle leans by half a width towards the side that carries the load;
// each side's shade follows the square of the grip it uses, the middle's
// both sides' together.
TEST_F(PathLearning, TheMiddleLeansToTheLoadedSideAndShadesFollowTheGrip) {
    SetPoints(0, 0, 0);
    PutAcross(0);
    for (CarWheel& wheel : car->wheels) {
        const bool right = wheel.side == 1.0f;
        Load(wheel, right ? 1.5f : 0.5f, right ? 1.0f : 0.5f);
    }
    car->LearnDrivenLine(path);
    // Loads 0.75 right and 0.25 left: m = 0.5 hw.
    EXPECT_NEAR(Node().rubber[1].lateral, 0.05f * 0.5f * hw, 1e-4f);
    // Grip used: right 0.75, left 0.125.
    EXPECT_NEAR(Node().rubber[2].shade, 0.05f * 0.75f * 0.75f, 1e-5f);
    EXPECT_NEAR(Node().rubber[0].shade, 0.05f * 0.125f * 0.125f, 1e-5f);
    EXPECT_NEAR(Node().rubber[1].shade, 0.05f * (0.75f * 0.75f + 0.125f * 0.125f), 1e-5f);
}

// Two widths beyond the road the car teaches nothing; a wheel without a
// friction limit gives no value that is not a number.
TEST_F(PathLearning, NothingFromOffTheRoadAndNoNaNWithoutAGripLimit) {
    SetPoints(-1, 0, 1);
    PutAcross(Node().rightRoadLimit + 2 * hw + 0.1f);
    car->LearnDrivenLine(path);
    EXPECT_EQ(Node().rubber[0].lateral, -1);
    EXPECT_EQ(Node().rubber[1].lateral, 0);
    EXPECT_EQ(Node().rubber[2].lateral, 1);

    PutAcross(0);
    for (CarWheel& wheel : car->wheels) wheel.frictionLimit = 0;
    car->LearnDrivenLine(path);
    for (const RubberPoint& point : Node().rubber) {
        EXPECT_TRUE(std::isfinite(point.lateral));
        EXPECT_TRUE(std::isfinite(point.shade));
    }
    EXPECT_GT(Node().rubber[1].shade, 0) << "a pulling tread without a limit uses all its grip";
}

} // namespace
} // namespace qv
