/*
 * Checks the AI driver's knowledge of a track: its file format, the racing line built from it, the
 * fuel and stint estimates, and the target speeds planned along the line. The file and line tests
 * start from one valid knowledge of a circular road and then damage, move or rebuild it. The
 * planning tests use a synthetic straight with one bend and real test cars, and bound the planned
 * speeds by physics worked out in the test itself. Car bodies have to be set up before a test car
 * is loaded, and a knowledge needs its car before it can measure it or plan.
 */
#include "race/ai/ai_knowledge.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "tests/support/message_area.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_cars.h"
#include "tests/support/test_paths.h"
#include "vehicle/car_ai_figures.h"
#include "vehicle/car_setup.h"
#include "vehicle/tyre_friction.h"
#include "world/surface_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace qv {
namespace {

using test::kCircleRadius;
using test::kCircleRoadHalfWidth;
using test::MakeCirclePath;

// Divisible by eight, so the eight sections of CircleKnowledge span exactly six nodes each and
// close the loop.
constexpr int32_t kNodes = 48;
constexpr float kHalfTrack = 0.8f;

// A knowledge for the circle: eight sections an eighth round each, the line
// `offset` metres right of the middle, heading along the road.
AiKnowledge CircleKnowledge(float offset) {
    AiKnowledge knowledge;
    // The three key parts differ from each other, so fields swapped between writing and reading
    // would show. The floats here are exact in binary, which lets the tests compare them with ==.
    knowledge.setupKeyA = 7;
    knowledge.setupKeyB = 3;
    knowledge.setupKeyC = 12345;
    knowledge.fuelPerLap = 2.5f;
    knowledge.lapTime = 31.25f;
    knowledge.tankCapacity = 50;
    knowledge.Allocate(kNodes);
    for (int32_t i = 0; i < 8; ++i) {
        PathSpline section;
        section.startNode = i * 6;
        // The modulo closes the loop: the last section runs from node 42 to (7 + 1) * 6 % 48 = 0,
        // not to 48, which is out of range.
        section.endNode = (i + 1) * 6 % kNodes;
        section.endOffset = offset;
        knowledge.sections.push_back(section);
    }
    return knowledge;
}

// Goes through a real file, because Save takes a path; the folder is local to the call and only
// the bytes are returned. EXPECT is used since ASSERT cannot leave a function that returns a
// value.
std::string FileImage(const AiKnowledge& knowledge) {
    test::TempFolder folder;
    const std::string name = folder / "line.knw";
    EXPECT_TRUE(knowledge.Save(name.c_str()));
    return folder.Read("line.knw");
}

// The three Put helpers overwrite bytes in place, in the machine's own byte order and at any
// alignment. They do not grow the image: the caller keeps the whole value inside it.
void PutI16(std::string& image, size_t at, int16_t v) {
    std::memcpy(&image[at], &v, 2);
}
void PutI32(std::string& image, size_t at, int32_t v) {
    std::memcpy(&image[at], &v, 4);
}
void PutFloat(std::string& image, size_t at, float v) {
    std::memcpy(&image[at], &v, 4);
}

// Offsets in the image: the section count, and section k's fields.
constexpr size_t kSectionCountAt = 8 + 26;
// Section records follow the fixed part without gaps. Within a record the damage cases below use
// the start node at +8, the end node at +12, the heading at +16 and the end offset at +20.
size_t SectionAt(int32_t k) {
    return kAiKnowledgeFixedSize + static_cast<size_t>(k) * kAiSectionRecordSize;
}

TEST(AiKnowledgeFile, AWrittenFileReadsBackWithEveryFigure) {
    const AiKnowledge written = CircleKnowledge(-2);
    const std::string image = FileImage(written);
    ASSERT_EQ(image.size(), kAiKnowledgeFixedSize + 8 * kAiSectionRecordSize);
    // The length is given because the literal holds a zero byte, at which a plain string would
    // end. The last byte, at index 7, is the version: 5 here, and the one the version cases below
    // change.
    EXPECT_EQ(image.substr(0, 8), std::string("QVRKNW\0\5", 8));

    test::TempFolder folder;
    folder.Write("line.knw", image);
    AiKnowledge read;
    ASSERT_TRUE(read.Load((folder / "line.knw").c_str(), kNodes));
    EXPECT_EQ(read.NodeCount(), kNodes);
    ASSERT_EQ(read.SectionCount(), 8);
    EXPECT_EQ(read.setupKeyA, 7);
    EXPECT_EQ(read.setupKeyB, 3);
    EXPECT_EQ(read.setupKeyC, 12345);
    EXPECT_EQ(read.fuelPerLap, 2.5f);
    EXPECT_EQ(read.lapTime, 31.25f);
    EXPECT_EQ(read.tankCapacity, 50.0f);
    // The last record is the one to look at: it shows that all eight were read in step, and that
    // the end node 0 which closes the loop survives.
    EXPECT_EQ(read.sections[7].startNode, 42);
    EXPECT_EQ(read.sections[7].endNode, 0);
    EXPECT_EQ(read.sections[7].endOffset, -2.0f);

    // Writing what was read gives the same bytes.
    EXPECT_EQ(FileImage(read), image);
}

// Each case starts from a valid image and breaks one rule, so a refusal can be put down to that
// rule alone. A refused load must also leave the knowledge empty and the file's bytes unchanged.
TEST(AiKnowledgeFile, DamagedFilesAreRefusedWholeAndStayOnDisk) {
    const std::string good = FileImage(CircleKnowledge(-2));
    struct Case {
        const char* name;
        void (*damage)(std::string&);
        // True only where the file is sound in itself but made for another number of nodes, the
        // one refusal that has to put a message on the screen.
        bool wrongNodeCount;
    };
    const Case cases[] = {
        {"truncated", [](std::string& f) { f.pop_back(); }, false},
        {"section count -1", [](std::string& f) { PutI16(f, kSectionCountAt, -1); }, false},
        {"section count 0", [](std::string& f) { PutI16(f, kSectionCountAt, 0); }, false},
        {"section count 1", [](std::string& f) { PutI16(f, kSectionCountAt, 1); }, false},
        {"more sections than nodes", [](std::string& f) { PutI16(f, kSectionCountAt, kNodes + 1); }, false},
        {"node out of range",
         [](std::string& f) {
             // The end of section 1 and the start of section 2 move together, so the chain still
             // joins and only the range check can refuse the file: 48 is one past the last node.
             PutI32(f, SectionAt(1) + 12, kNodes);
             PutI32(f, SectionAt(2) + 8, kNodes);
         },
         false},
        {"negative node", [](std::string& f) { PutI32(f, SectionAt(0) + 8, -1); }, false},
        {"broken chain", [](std::string& f) { PutI32(f, SectionAt(2) + 8, 13); }, false},
        {"zero span",
         [](std::string& f) {
             // Section 1 becomes 6 to 6 and section 2 still starts where it ends, so the chain
             // holds and the empty span is the only fault.
             PutI32(f, SectionAt(1) + 12, 6);
             PutI32(f, SectionAt(2) + 8, 6);
         },
         false},
        {"twice round the loop",
         [](std::string& f) {
             // Each joint still meets and no span is empty, but section 3 now runs 18 to 0 and
             // section 4 runs 0 to 30, 30 nodes each. With 18 before them and 18 after, the
             // sections cover 96 nodes, twice the loop's 48, which only a check of the total
             // finds.
             PutI32(f, SectionAt(3) + 12, 0);
             PutI32(f, SectionAt(4) + 8, 0);
             PutI32(f, SectionAt(4) + 12, 30);
             PutI32(f, SectionAt(5) + 8, 30);
         },
         false},
        {"wrong node count", [](std::string& f) { PutI16(f, kSectionCountAt - 2, kNodes + 1); }, true},
        {"NaN offset",
         [](std::string& f) { PutFloat(f, SectionAt(2) + 20, std::numeric_limits<float>::quiet_NaN()); }, false},
        {"infinite heading",
         [](std::string& f) { PutFloat(f, SectionAt(0) + 16, std::numeric_limits<float>::infinity()); }, false},
        {"zero lap time", [](std::string& f) { PutFloat(f, 8 + 16, 0); }, false},
        {"negative fuel", [](std::string& f) { PutFloat(f, 8 + 8, -1); }, false},
        {"zero tank", [](std::string& f) { PutFloat(f, 8 + 20, 0); }, false},
        {"version 4", [](std::string& f) { f[7] = 4; }, false},
        {"version 6", [](std::string& f) { f[7] = 6; }, false},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        std::string image = good;
        c.damage(image);
        folder.Write("bad.knw", image);
        // A line left by the case before would otherwise count as this case's message.
        ClearMessageLines();
        // Filled on purpose: the zeros expected below then prove that the failed load cleared the
        // old contents, not that they were never set.
        AiKnowledge knowledge = CircleKnowledge(1);
        EXPECT_FALSE(knowledge.Load((folder / "bad.knw").c_str(), kNodes)) << c.name;
        EXPECT_EQ(knowledge.NodeCount(), 0) << c.name;
        EXPECT_EQ(knowledge.SectionCount(), 0) << c.name;
        EXPECT_EQ(knowledge.lapTime, 0.0f) << c.name;
        EXPECT_EQ(test::HasLiveLine("Wrong number of nodes"), c.wrongNodeCount) << c.name;
        EXPECT_EQ(folder.Read("bad.knw"), image) << c.name;
    }
    ClearMessageLines();
}

TEST(AiKnowledgeLine, TheLineFollowsTheSectionEndsRoundTheLoop) {
    const DrivePath path = MakeCirclePath(kNodes);
    AiKnowledge knowledge = CircleKnowledge(-2);
    // Negative offsets lie left of the middle, and left is inward on an anticlockwise loop, so the
    // line's radius is 2 m less than the road's.
    ASSERT_TRUE(knowledge.BuildRacingLine(path, kHalfTrack));
    // Cubic sections over an eighth of the circle each stay within 10 cm of it.
    const float radius = kCircleRadius - 2;
    for (int32_t i = 0; i < kNodes; ++i) {
        const AiLinePoint& p = knowledge.points[static_cast<size_t>(i)];
        EXPECT_NEAR(p.offset, -2, 0.1f) << i;
        // Positions are fixed-point integers; they are turned into metres before squaring. The
        // circle is centred on the origin, so the point's distance from there is the line's
        // radius.
        const float x = static_cast<float>(p.position.x) * kFixedToMetres;
        const float y = static_cast<float>(p.position.y) * kFixedToMetres;
        const float r = std::sqrt(x * x + y * y);
        EXPECT_NEAR(r, radius, 0.1f) << i;
        // An anticlockwise loop turns left: positive curvature, about 1 / radius.
        EXPECT_NEAR(p.curvature, 1 / radius, 0.1f / radius) << i;
        EXPECT_NEAR(p.distance, 6.2831853f * radius / kNodes, 0.05f) << i;
        // The dot product of the direction with the anticlockwise tangent (-y, x) / r. At (r, 0)
        // heading (0, 1) it is 1; a line run backwards would give -1.
        EXPECT_NEAR((p.direction.y * x - p.direction.x * y) / r, 1, 1e-3f) << i; // along the tangent
        EXPECT_NEAR(p.normal.z, 1, 1e-5f) << i;                                   // level, no world
        EXPECT_EQ(p.bankFactor, 1) << i;
    }
    // Between section ends the cubic may stray by up to 10 cm, but at the ends themselves the
    // offset has to be met exactly.
    for (const PathSpline& section : knowledge.sections)
        EXPECT_EQ(knowledge.points[static_cast<size_t>(section.endNode)].offset, -2) << section.endNode;
}

// Ends placed far off the road are pulled in, not refused: the build succeeds and writes the
// limited offset back into the section as well as into the point at its end node. Section 0 ends
// at node 6 and section 3 at node 24, which covers both sides of the road.
TEST(AiKnowledgeLine, SectionEndsAreKeptAMetreInsideTheRoad) {
    const DrivePath path = MakeCirclePath(kNodes);
    AiKnowledge knowledge = CircleKnowledge(50);
    knowledge.sections[3].endOffset = -50;
    ASSERT_TRUE(knowledge.BuildRacingLine(path, kHalfTrack));
    const float edge = kCircleRoadHalfWidth - (kHalfTrack + kAiLineBuildMargin);
    EXPECT_EQ(knowledge.sections[0].endOffset, edge);
    EXPECT_EQ(knowledge.points[6].offset, edge);
    EXPECT_EQ(knowledge.sections[3].endOffset, -edge);
    EXPECT_EQ(knowledge.points[24].offset, -edge);
}

TEST(AiKnowledgeLine, AnOffsetCloserThanHalfTrackAndNinetyCentimetresFails) {
    const DrivePath path = MakeCirclePath(kNodes);
    const PathNode& node = path.nodes[5];
    // Offsets grow to the right, so the margin is added to the left limit and taken from the right
    // one. An offset exactly on the limit still passes; a millimetre further out fails.
    const float left = node.leftRoadLimit + (kHalfTrack + kAiLineRoadMargin);
    const float right = node.rightRoadLimit - (kHalfTrack + kAiLineRoadMargin);
    struct Case {
        float offset;
        bool placed;
    };
    // NaN needs its own case because every ordered comparison with it is false: a test for "too
    // far left or right" would let it through.
    const Case cases[] = {{left, true}, {left - 0.001f, false}, {right, true}, {right + 0.001f, false},
                          {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const Case& c : cases) {
        AiKnowledge knowledge = CircleKnowledge(0);
        knowledge.points[5].offset = c.offset;
        EXPECT_EQ(knowledge.ProbeLine(path, true, kHalfTrack, 0, kNodes - 1), c.placed) << c.offset;
    }
    // A whole line built too close to the edge is refused.
    AiKnowledge tight = CircleKnowledge(0);
    // With half the track as wide as half the road, the margin leaves no offset that fits, not
    // even the middle, so there is nothing to pull the ends in to and the build has to fail.
    EXPECT_FALSE(tight.BuildRacingLine(path, kCircleRoadHalfWidth));
}

TEST(AiKnowledgeLine, CoincidentPointsAndShortChordsGiveFiniteFigures) {
    AiKnowledge knowledge;
    knowledge.Allocate(3);
    // The points are not set apart and their normals have no upward part, so a division by a chord
    // or by the normal's z would give an infinity or NaN.
    for (AiLinePoint& p : knowledge.points) p.normal = {1, 0, 0};
    knowledge.ComputeCurvature(false, 0, 2);
    for (const AiLinePoint& p : knowledge.points) {
        EXPECT_EQ(p.curvature, 0);
        EXPECT_TRUE(std::isfinite(p.normal.x) && std::isfinite(p.bankTerm) && std::isfinite(p.slopeTerm));
    }

    // Interpolating with bend: two points of a left-hand circle of 50 m put
    // the middle on the arc; a zero chord leaves it on the chord.
    AiLinePoint a, b;
    // A quarter of the circle: the chord from (50, 0) to (0, 50) is 70.7 m long and its middle
    // lies 35.4 m from the centre, so the bend has to push the point 14.6 m outwards to reach 50
    // m.
    a.curvature = b.curvature = 1 / 50.0f;
    a.position = {50 * kFixedOne, 0, 0};
    b.position = {0, 50 * kFixedOne, 0};
    a.distance = 50 * std::sqrt(2.0f);
    const AiLinePoint mid = AiLinePoint::Interpolate(a, b, 0.5f, true);
    const float mx = static_cast<float>(mid.position.x) * kFixedToMetres;
    const float my = static_cast<float>(mid.position.y) * kFixedToMetres;
    EXPECT_NEAR(std::sqrt(mx * mx + my * my), 50, 0.01f);
    a.distance = 0;
    const AiLinePoint flat = AiLinePoint::Interpolate(a, b, 0.5f, true);
    EXPECT_EQ(flat.position.x, 25 * kFixedOne);
    EXPECT_EQ(flat.position.y, 25 * kFixedOne);
}

// Percentages are rounded up, so the car never starts short: 5 laps in one stint need (5 + 3) ×
// 2.1 × 1.05 = 17.64 l, 44.1 % of 40 l, and 45 is expected. With a required stop, 5 laps over two
// stints count as 2 + 1 laps, 6.615 l or 16.5 %, giving 17.
TEST(AiKnowledgeStrategy, StartFuelAndStints) {
    struct Case {
        const char* name;
        StartFuelFacts facts;
        bool qualifying;
        float fuelPerLap, lapTime, tank;
        int32_t percent, stints;
    };
    // 2.1 l a lap from a 40 l tank; a single stint carries the three laps after
    // the flag, one of several a lap more: 30 laps need 32 × 2.1 × 1.05 l
    // (176 %); two stints of 15 + 1 laps 89 %; at 2.8 l a lap two stints need
    // 118 %, three 81 %.
    const Case cases[] = {
        {"no timing path", {false, true, true, false, 30}, false, 2.1f, 60, 40, 0, -1},
        {"practice", {true, true, true, false, 0}, false, 2.1f, 60, 40, 50, -1},
        {"30 laps, two stints", {true, true, true, false, 30}, false, 2.1f, 60, 40, 89, 2},
        {"30 laps, three stints", {true, true, true, false, 30}, false, 2.8f, 60, 40, 81, 3},
        {"no pit boxes: full", {true, true, false, false, 30}, false, 2.1f, 60, 40, 100, 1},
        {"5 laps", {true, true, true, false, 5}, false, 2.1f, 60, 40, 45, 1},
        {"required stop", {true, true, true, true, 5}, false, 2.1f, 60, 40, 17, 2},
        {"qualifying, closed", {true, true, true, true, 5}, true, 2.1f, 60, 40, 34, 1},
        {"qualifying, open", {true, false, true, true, 5}, true, 2.1f, 60, 40, 23, 1},
        {"1 hour of 600 s laps", {true, true, true, false, 191}, false, 2.1f, 600, 40, 50, 1},
        {"shorter than its stints", {true, true, true, true, 191}, false, 2.1f, 3000, 40, 1, -1},
        {"no tank", {true, true, true, false, 30}, false, 2.1f, 60, 0, 100, 1},
        {"a lap needs more than a tank", {true, true, true, false, 3}, false, 50, 60, 40, 100, 3},
    };
    for (const Case& c : cases) {
        AiKnowledge knowledge;
        knowledge.fuelPerLap = c.fuelPerLap;
        knowledge.lapTime = c.lapTime;
        knowledge.tankCapacity = c.tank;
        // Starts at -1, the value the table expects in the cases where no number of stints is
        // worked out.
        int32_t stints = -1;
        EXPECT_EQ(EstimateStartFuelFor(knowledge, c.facts, c.qualifying, stints), c.percent) << c.name;
        EXPECT_EQ(stints, c.stints) << c.name;
    }
}

// A stop's pit fuel covers the laps after it and the three after the flag,
// 5 % to spare, less what the tank holds at the box.
TEST(AiKnowledgeStrategy, PitFuelCoversTheLapsAfterTheStopAndTheFlag) {
    struct Case {
        const char* name;
        float perLap, atBox, tank;
        int32_t lapsAfter, percent;
    };
    // Rounded up and kept within 0 to 100: 9.5 l of 40 is 23.75 %, so 24; 10.5 l needed with 11 l
    // aboard gives 0; 33 laps at 2.1 l need 69.3 l and give 100. A tank of zero, which cannot be
    // divided by, gives 100 too.
    const Case cases[] = {
        {"two laps left", 2, 1, 40, 2, 24},       // 5 × 2 × 1.05 − 1 = 9.5 l
        {"the last lap left", 2, 0.8f, 40, 0, 14}, // 6.3 − 0.8 = 5.5 l
        {"enough in the tank", 2, 11, 40, 2, 0},
        {"more than a tank", 2, 0, 40, 30, 100},
        {"no tank", 2, 0, 0, 2, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PitFuelPercent(c.perLap, c.atBox, c.tank, c.lapsAfter), c.percent) << c.name;
}

TEST(AiKnowledgeStrategy, TheSetupKeyIsTheWingsAndFinalDrive) {
    CarSetup setup;
    setup.rearWing = 11;
    setup.frontWing = 4;
    // Above 32767, so a key that kept the final drive in a signed 16-bit field would not bring it
    // back.
    setup.finalDrive = 40000;
    AiKnowledge knowledge;
    knowledge.TakeSetupKey(setup);
    EXPECT_TRUE(knowledge.MatchesSetupKey(setup));
    CarSetup other;
    other.finalDrive = 1;
    EXPECT_FALSE(knowledge.MatchesSetupKey(other));
    // The reverse of TakeSetupKey: the knowledge stays as it is and the setup passed in is
    // overwritten.
    knowledge.CopySetupKey(other);
    EXPECT_EQ(other.rearWing, 11);
    EXPECT_EQ(other.frontWing, 4);
    EXPECT_EQ(other.finalDrive, 40000);
    EXPECT_TRUE(knowledge.MatchesSetupKey(other));
}

// A line of `count` points 5 m apart along a straight, with a left-hand
// bend of 20 m radius at points 100 to 105.
AiKnowledge StraightAndBend(CarObject& car, int32_t count) {
    AiKnowledge knowledge;
    knowledge.Allocate(count);
    for (int32_t i = 0; i < count; ++i) {
        AiLinePoint& p = knowledge.points[static_cast<size_t>(i)];
        p.distance = 5;
        p.direction = {0, 1, 0};
        p.normal = {0, 0, 1};
        p.bankFactor = 1;
        p.surfacePaved = 1;
        // The positions run straight on through the bend; the bend exists only in the curvature
        // set below.
        p.position = {0, i * 5 * kFixedOne, 0};
        if (i >= 100 && i <= 105) p.curvature = 1 / 20.0f;
    }
    // The knowledge keeps a plain pointer to the caller's car, so the car has to outlive any
    // planning done with the result. It is set before MeasureCar, which takes the brake and tank
    // figures from it.
    knowledge.car = &car;
    knowledge.MeasureCar();
    return knowledge;
}

TEST(AiKnowledgePlan, StraightsAtTopSpeedBendsAtTheirGripAndBrakingBeforeThem) {
    test::UseTestCarBodies();
    for (const char* code : {"MHA", "FGT", "VV8"}) {
        auto car = test::LoadTestCar(code);
        ASSERT_TRUE(car) << code;
        AiKnowledge knowledge = StraightAndBend(*car, 300);
        EXPECT_GT(knowledge.brakeCapacity, 5) << code;
        EXPECT_EQ(knowledge.tankCapacity, car->fuelCapacity) << code;
        knowledge.PlanTargetSpeeds(AI_PLAN_LIVE, 1, -1, true, nullptr);
        const auto& p = knowledge.points;
        const float top = car->topSpeedEstimate;
        EXPECT_EQ(p[250].targetSpeed, top) << code; // far from the bend, either way round
        // The bend: its lateral demand is what the grip gives at that speed.
        const float v = p[102].targetSpeed;
        EXPECT_LT(v, top) << code;
        // In balance, v² / radius equals the lateral grip at that same speed. The speed is passed
        // to the grip as its square, and 1 % is allowed for.
        EXPECT_NEAR(v * v / 20, knowledge.CorneringGrip(p[102], 1, v * v), 0.01f * v * v / 20) << code;
        // Slowing down to it: no faster than the brakes allow, brake bytes on the way in.
        for (int32_t i = 60; i < 100; ++i) {
            const float dv = p[i].targetSpeed - p[i + 1].targetSpeed;
            EXPECT_GE(dv, 0) << code << " " << i;
            const float airDrag = CarDragCoefficient(*car) * p[i].targetSpeed * p[i].targetSpeed / car->mass;
            // Over 5 m a deceleration a gives v1² - v2² = 10a, so the step is 5a over the mean
            // speed, and at most 5a over the lower one. From 21 to 20 m/s, a is 4.1 m/s² and the
            // bound 1.025. Drag helps the brakes, and 1 m/s² is left to spare.
            EXPECT_LE(dv, 5 / p[i + 1].targetSpeed * (knowledge.brakeCapacity + airDrag + 1)) << code << " " << i;
        }
        EXPECT_GT(p[99].brake, 0) << code;

        // From the setup, the speeds also rise no faster than the engine
        // drives the car out of the bend, with the throttle bytes set.
        AiKnowledge setup = StraightAndBend(*car, 300);
        setup.PlanTargetSpeeds(AI_PLAN_SETUP, 1, -1, true, nullptr);
        const auto& q = setup.points;
        EXPECT_LE(q[102].targetSpeed, v) << code;
        const float power = car->engine.maxPower;
        for (int32_t i = 106; i < 140; ++i) {
            const float dv = q[i + 1].targetSpeed - q[i].targetSpeed;
            // The same bound for speeding up: power / (v × mass) is the most the engine can
            // accelerate the car, and 5 / v the longest time the step can take.
            EXPECT_LE(dv, 5 / q[i].targetSpeed * power / q[i].targetSpeed / car->mass + 1e-3f) << code << " " << i;
        }
        EXPECT_GT(q[110].throttle, 0) << code;
        for (const AiLinePoint& point : q) EXPECT_FALSE(point.brake != 0 && point.throttle != 0) << code;
    }
}

TEST(AiKnowledgePlan, ARearWheelBarelyLoadedWhenPlanningLeavesTheApproachAsItIs) {
    test::UseTestCarBodies();
    auto car = test::LoadTestCar("DU4");
    ASSERT_TRUE(car);
    // Sets the rear wheels' loads in the shared car and plans afresh. The loads stay in the car
    // after the call, so each call has to set them again before it plans.
    const auto plan = [&](float rearLoad) {
        for (CarWheel& wheel : car->wheels)
            if (wheel.axleIndex == 0) wheel.load = rearLoad;
        AiKnowledge knowledge = StraightAndBend(*car, 300);
        knowledge.PlanTargetSpeeds(AI_PLAN_LIVE, 1, -1, true, nullptr);
        return knowledge;
    };
    // A rear wheel's share of the car's weight standing still.
    const float rearShare = (car->frontAxleY - car->centreOfMass.y) / car->wheelbase;
    const AiKnowledge lifted = plan(20), resting = plan(car->mass * 9.81f * rearShare * 0.5f);
    for (int32_t i = 80; i <= 105; ++i)
        EXPECT_FLOAT_EQ(lifted.points[static_cast<size_t>(i)].targetSpeed,
                  resting.points[static_cast<size_t>(i)].targetSpeed)
            << i;
}

// Along its rolling direction a tyre grips at most its curve's peak (1.15 off
// loose ground, 1 on it) times the table's friction, where the axle grips
// hold 0.95 and 1 of it: the plan's braking and drive on a straight may not
// ask for more. On loose ground they once asked a fifth more, so a buggy
// reached every gravel bend over its target. The cars sit on the ground
// here, so that hardly any weight shifts between their axles to hide it.
TEST(AiKnowledgePlan, BrakingAndDriveAskNoMoreThanTheTyreGivesAlongItsRollingDirection) {
    test::UseTestCarBodies();
    const auto& curves = TyreFrictionCurves();
    for (const char* code : {"DUB", "DU4", "TA2"}) {
        auto car = test::LoadTestCar(code);
        ASSERT_TRUE(car) << code;
        float ground = 0;
        for (const CarWheel& wheel : car->wheels) ground += wheel.pivotPoint.z + wheel.hubOffset.z;
        // The weight shifted between the axles grows with the height of the centre of mass, so it
        // is brought down to the mean height of the wheels' pivots plus hub offsets.
        car->centreOfMass.z = ground / static_cast<float>(car->wheels.size());
        for (int32_t kind = 0; kind <= 11; ++kind) {
            AiKnowledge knowledge = StraightAndBend(*car, 300);
            for (AiLinePoint& p : knowledge.points) {
                // Left, right and used kind are set alike, and paved is taken from the same table
                // row, so the whole line lies on one consistent surface. This has to come before
                // the plan.
                p.leftKind = p.rightKind = p.usedKind = static_cast<uint8_t>(kind);
                p.surfacePaved = SurfaceKinds()[static_cast<size_t>(kind)].paved;
            }
            knowledge.PlanTargetSpeeds(AI_PLAN_LIVE, 1, -1, true, nullptr);
            const AiLinePoint& p = knowledge.points[250];
            const bool loose = IsLooseSurfaceKind(kind);
            const TyreFrictionCurve& along = curves[loose ? CURVE_LONGITUDINAL_LOOSE : CURVE_LONGITUDINAL_PAVED];
            const float peak = *std::max_element(along.samples.begin(), along.samples.end());
            // Dividing takes out the 0.95 or 1 already held in the axle grips before the curve's
            // peak goes in: on paved ground 1.15 / 0.95, about 1.21 times the grip. Taking the
            // better axle makes this an upper bound however the weight is shared.
            const float most = 9.81f * std::max(p.axleGrip0, p.axleGrip1) * peak / (loose ? 1.0f : 0.95f);
            EXPECT_LE(knowledge.BrakingDecel(p, 1, 0), most * 1.0001f) << code << " on kind " << kind;
            const float share = (car->frontAxleY - car->centreOfMass.y) / car->wheelbase;
            EXPECT_LE(knowledge.TractionAccel(p, 1, 0, share, 1 - share, 100), most * 1.0001f)
                << code << " on kind " << kind;
        }
    }
}

// Without a loop there is no lap to carry speed over from, so both ends are held at 1 m/s and the
// points before the last one have to brake down to it.
TEST(AiKnowledgePlan, AnOpenLineStopsAtBothEnds) {
    test::UseTestCarBodies();
    auto car = test::LoadTestCar("TA2");
    ASSERT_TRUE(car);
    AiKnowledge knowledge = StraightAndBend(*car, 200);
    knowledge.PlanTargetSpeeds(AI_PLAN_LIVE, 1, -1, false, nullptr);
    EXPECT_EQ(knowledge.points.front().targetSpeed, 1);
    EXPECT_EQ(knowledge.points.back().targetSpeed, 1);
    EXPECT_LT(knowledge.points[198].targetSpeed, knowledge.points[150].targetSpeed);
    EXPECT_GT(knowledge.points[198].brake, 0);
    // A pit line ends at the main line's speed at its exit node.
    AiKnowledge main = StraightAndBend(*car, 200);
    main.points[7].targetSpeed = 12.5f;
    // Plans the same points again: the last one, at 1 m/s after the first plan, now has to take
    // the 12.5 m/s of the main line's point 7 exactly, so nothing of the earlier plan may hold it
    // down.
    knowledge.PlanTargetSpeeds(AI_PLAN_LIVE, 0.8f, 7, false, &main.points);
    EXPECT_EQ(knowledge.points.back().targetSpeed, 12.5f);
}

} // namespace
} // namespace qv
