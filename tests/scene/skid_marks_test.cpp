// Skid marks and particles as the alpha pass draws them: only segments that
// continue a mark still held make quads, within the path window; particles
// drift towards the wind and die with their fade, and only those more than
// 1 m ahead of the eye are drawn, fainter nearer than 2 m.
#include "scene/skid_marks.h"

#include "core/settings.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "tests/support/camera_view.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_marks.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

class MarksAndParticles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        BeginSceneFrame();
        ClearSkidMarksAndParticles();
    }
    void TearDown() override {
        EndSceneFrame();
        ClearSkidMarksAndParticles();
        EXPECT_TRUE(engine.Device().Faults().empty());
    }
    // Triangles the device drew since the last call.
    int32_t DrawnTriangles() {
        int32_t total = 0;
        for (const std::string& line : engine.Device().Log(DeviceCallKind::DRAW)) {
            unsigned type = 0, first = 0, count = 0, start = 0, triangles = 0;
            if (std::sscanf(line.c_str(), "DrawIndexedPrimitive %u %u %u %u %u", &type, &first, &count,
                            &start, &triangles) == 5)
                total += static_cast<int32_t>(triangles);
        }
        engine.Device().ClearLog();
        return total;
    }
    // A mark across the path nodes given, one segment a node, 1 m apart.
    static void LayMark(std::initializer_list<int32_t> nodes) {
        int32_t previous = -1;
        int32_t y = 0;
        for (int32_t node : nodes) {
            previous = AddSkidSegment({0, y * kFixedOne, 0}, {kFixedOne / 2, y * kFixedOne, 0}, 1.0f,
                                      previous, node);
            ++y;
        }
    }

    test::RecordingEngine engine;
    test::CameraAlongZ view;
};

TEST_F(MarksAndParticles, MarksDrawTheirLinkedSegmentsInThePathWindow) {
    LayMark({1, 2, 3}); // the first segment starts the mark: two quads
    const struct {
        int32_t first, last, quads;
    } windows[] = {
        {0, 0, 2},                       // every node
        {3, 5, 1}, {2, 3, 1}, {3, 2, 1}, // wrapping: nodes from 3 on and below 2
        {2, 1, 2}, {4, 9, 0},
    };
    for (const auto& w : windows) {
        DrawSkidMarks(w.first, w.last);
        EXPECT_EQ(DrawnTriangles(), 2 * w.quads) << w.first << ".." << w.last;
    }
}

TEST_F(MarksAndParticles, AMarkBreaksWhereItsSegmentWasWrittenOver) {
    LayMark({1, 1, 1}); // slots 0, 1, 2
    for (int32_t i = 3; i <= kSkidSegmentCount; ++i) AddSkidSegment({}, {}, 1.0f, -1, 0);
    // Slot 0 now holds the newest segment: slot 1 no longer continues a mark.
    DrawSkidMarks(0, 0);
    EXPECT_EQ(DrawnTriangles(), 2);
}

TEST_F(MarksAndParticles, ParticlesDriftTowardsTheWindAndDieWithTheirFade) {
    ASSERT_TRUE(AddParticle({}, {10 * kFixedOne, 0, 0}, {}, {255, 255, 255, 255}, 100));
    UpdateParticles({0, 0, 0});
    // (1 - 10/100)^2 of its own 10 m/s for 0.01 s.
    EXPECT_NEAR(Particles()[0].position.x / 65536.0, 0.081, 0.001);
    // Its fade falls below 1025/65536 past 87.5 ms: gone at 90, before its life ends.
    for (int32_t step = 2; step <= 8; ++step) UpdateParticles({0, 0, 0});
    EXPECT_EQ(Particles().size(), 1u);
    UpdateParticles({0, 0, 0});
    EXPECT_TRUE(Particles().empty());

    // Without a velocity of its own it moves with the wind.
    ASSERT_TRUE(AddParticle({}, {}, {}, {255, 255, 255, 255}, 1000));
    UpdateParticles({0, 5, 0});
    EXPECT_GT(Particles()[0].position.y, 0);
}

TEST_F(MarksAndParticles, ParticlesNearTheEyeAreFainterOrUndrawn) {
    const auto alphaAhead = [&](int32_t depth) {
        ClearSkidMarksAndParticles();
        AddParticle({0, 0, depth}, {}, {kFixedOne / 10, kFixedOne / 10}, {255, 255, 255, 255}, 1000);
        DrawParticles();
        if (DrawnTriangles() == 0) return -1;
        WorldVertex v;
        std::memcpy(&v, g_batch3D.cpuVertices.data(), sizeof v);
        return static_cast<int32_t>(v.colour >> 24);
    };
    EXPECT_EQ(alphaAhead(kFixedOne), -1); // 1 m: not drawn
    const int32_t near = alphaAhead(3 * kFixedOne / 2);
    const int32_t far = alphaAhead(5 * kFixedOne);
    EXPECT_GT(near, 0);
    EXPECT_NEAR(near, far / 2, 2); // half-way through the fading metre
}

// A car's wheels lay their marks and throw their particles into the ring and list.
TEST(CarMarks, AMarkOfTheLeastStrengthLaysNoneAndSmokeComesInFours) {
    auto car = test::LoadTestCar("FGR"); // slicks of a 100 °C optimum
    ASSERT_NE(car, nullptr);
    ClearSkidMarksAndParticles();
    CarWheel& wheel = car->wheels[0];
    CarAxle& axle = car->axles[static_cast<size_t>(wheel.axleIndex)];
    axle.tyreType = TYRE_SLICK_R3;
    car->pathNode = 3;
    car->speed = 10;
    wheel.contactSurface = 0;
    wheel.contactLength = wheel.contactWidth = 0.1f;
    wheel.inContact = 1;
    wheel.slipLimit = 1;
    wheel.skid = 2.2f; // skid level 1
    wheel.rollingDirection = {0, 1, 0};
    const float weight = car->mass * 9.81f;
    wheel.load = 0.0625f * weight; // the least strength: no mark
    wheel.skidState = 5;
    const int32_t before = SkidMarks().count;
    g_settings.noRubber = 0;
    g_settings.dustLod = 1;
    // The tread's surface at 210 °C on every segment.
    const float surfaceMass = axle.bandArea * 2000 * 910 * axle.tyreRadius * 0.001f;
    for (TyreSegment& segment : wheel.segments) segment.surfaceHeat.fill((210 + 273.15f) * surfaceMass);
    std::vector<int32_t> lives;
    for (int32_t step = 0; step < 16; ++step) {
        wheel.forcePoint = {0, 0.1f * static_cast<float>(step), 0};
        LayWheelMarks(*car, wheel);
        if (step == 0) {
            EXPECT_EQ(wheel.skidState, -2); // ended
        }
        wheel.load = 0.0625f * weight;
    }
    EXPECT_EQ(SkidMarks().count, before);
    for (const Particle& particle : Particles()) {
        lives.push_back(particle.life);
        EXPECT_EQ(particle.colour[3], 13); // round(210 × 255 / 200) − 255
    }
    EXPECT_EQ(lives, (std::vector<int32_t>{600, 1200, 1800, 2400}));
    // Stronger, the mark lays segments.
    wheel.load = 0.5f * weight;
    for (int32_t step = 0; step < 4; ++step) {
        wheel.forcePoint = {0, 0.1f * static_cast<float>(step), 0};
        LayWheelMarks(*car, wheel);
    }
    EXPECT_EQ(SkidMarks().count, before + 3);
    ClearSkidMarksAndParticles();
}

} // namespace
} // namespace qv
