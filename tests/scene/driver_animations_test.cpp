// A car's driver animation: the record a body byte names, the file's path
// through the name check, and the steering file read, refused when missing
// or damaged (no driver pose then), and posed for the steering; the
// passengers seated in their places.
#include "core/data_file.h"
#include "core/trig_tables.h"
#include "platform/files.h"
#include "scene/driver_animations.h"
#include "scene/driver_bodies.h"
#include "scene/view_modes.h"
#include "tests/support/game_folder.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

namespace qv {
namespace {

// Record 0 a track figure, 1 a driver of body 0, 2 a driver of body 1; each body three rigid bodies.
HumanModel DriverFixtureModel() {
    HumanModel model;
    model.loaded = true;
    HumanBody body;
    body.density = 1000;
    BodyBone bone;
    bone.halfExtents = {0.1f, 0.1f, 0.1f};
    BodyBone pair = bone;
    pair.flags = kBoneMirroredPair;
    body.bones = {bone, pair};
    model.bodies = {body, body};
    model.records = {{kHumanPartFigure, 0, 1, 0, 0, {}}, {kHumanPartDriver, 0, 1, 0, 0, {}},
                     {kHumanPartDriver, 1, 1, 0, 0, {}}};
    return model;
}

TEST(DriverRecords, ABodyBytePastTheRecordsOrNotADriverSeatsTheFirstDriver) {
    const HumanModel model = DriverFixtureModel();
    EXPECT_EQ(DriverRecordFor(model, 2), 2);
    EXPECT_EQ(DriverRecordFor(model, 1), 1);
    EXPECT_EQ(DriverRecordFor(model, 0), 1) << "a track figure";
    EXPECT_EQ(DriverRecordFor(model, 3), 1) << "past the records";
    EXPECT_EQ(DriverRecordFor(model, 255), 1);
    HumanModel figuresOnly = DriverFixtureModel();
    figuresOnly.records.resize(1);
    EXPECT_EQ(DriverRecordFor(figuresOnly, 0), -1);
}

TEST(DriverRecords, AnimationPathsPassTheNameCheck) {
    EXPECT_EQ(DriverAnimationPath("steer", "AF6", false), "data\\move\\steer_AF6.ban");
    EXPECT_EQ(DriverAnimationPath("sit", "AF6", true), "data\\move\\sit_AF6_F.ban");
    EXPECT_EQ(DriverAnimationPath("steer", "..", false), "");
    EXPECT_EQ(DriverAnimationPath("steer", "a/b", false), "");
    EXPECT_EQ(DriverAnimationPath("steer", "", false), "");
}

// The fixture bodies as the drivers' for one test, in a game folder.
class DriverAnimationFiles : public ::testing::Test {
protected:
    void SetUp() override {
        held = DriverFixtureModel();
        std::swap(held, g_driverBodies);
        ASSERT_TRUE(platform::CreateFolders("data\\move"));
    }
    void TearDown() override { std::swap(held, g_driverBodies); }

    // Keys whose head bone stands at x = the key's number (metres).
    static void WriteSteerFile(const char* path, int32_t keys) {
        KeyframeAnim steer;
        for (int32_t k = 0; k < keys; ++k) {
            std::vector<FixedTransform> bones(3, kIdentityFixedTransform);
            bones[kHeadBone].position = {k * kFixedOne, 0, kFixedOne};
            steer.keys.push_back({static_cast<float>(k), bones});
        }
        DataFile stream;
        ASSERT_TRUE(CreateDataFile(stream, nullptr, path, kKeyframeAnimMagic, kKeyframeAnimVersion));
        steer.Write(stream);
        ASSERT_TRUE(CloseDataFile(stream));
    }

    static std::unique_ptr<CarObject> Car(int32_t body) {
        auto car = std::make_unique<CarObject>();
        car->driverBody = body;
        car->animationCode = {'T', 'S', 'T'};
        return car;
    }

    test::GameFolder folder;
    HumanModel held;
};

TEST_F(DriverAnimationFiles, AMissingEmptyOrDamagedSteerFileLeavesNoDriver) {
    FloatVec3 head;
    {
        auto car = Car(1);
        car->LoadDriverAnimations();
        EXPECT_EQ(car->visual.driverPose, nullptr) << "missing";
        EXPECT_FALSE(car->PoseDriver(head));
    }
    WriteSteerFile("data\\move\\steer_TST.ban", 0);
    {
        auto car = Car(1);
        car->LoadDriverAnimations();
        EXPECT_EQ(car->visual.driverPose, nullptr) << "no keys";
    }
    WriteSteerFile("data\\move\\steer_TST.ban", 5);
    const std::filesystem::path file = std::filesystem::path("data") / "move" / "steer_TST.ban";
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 20);
    {
        auto car = Car(1);
        car->LoadDriverAnimations();
        EXPECT_EQ(car->visual.driverPose, nullptr) << "cut short";
    }
}

TEST_F(DriverAnimationFiles, TheSteerFileOfTheBodyPosesTheDriver) {
    WriteSteerFile("data\\move\\steer_TST.ban", 5);
    WriteSteerFile("data\\move\\steer_TST_F.ban", 3);
    CarSetup setup;
    setup.maxLock = 20;
    // Body 0's file for record 1 and for a byte past the records; body 1's "_F" file for record 2.
    for (const auto& [body, middleKey] : {std::pair{1, 2.0f}, std::pair{9, 2.0f}, std::pair{2, 1.0f}}) {
        auto car = Car(body);
        car->setup = &setup;
        car->LoadDriverAnimations();
        ASSERT_NE(car->visual.driverPose, nullptr) << body;
        FloatVec3 head;
        ASSERT_TRUE(car->PoseDriver(head)) << body;
        EXPECT_NEAR(head.x, middleKey, 1e-4) << body;
        EXPECT_NEAR(head.z, 0.98f, 1e-4) << "2 cm below the head bone";
        car->steerAngle = -20 * 3.14159265f / 180;
        ASSERT_TRUE(car->PoseDriver(head));
        EXPECT_NEAR(head.x, 2 * middleKey, 1e-4) << "-lock: the last key";
    }
    // A car with no driver has none, and its eye stands above the seat.
    auto empty = Car(-1);
    empty->LoadDriverAnimations();
    EXPECT_EQ(empty->visual.driverPose, nullptr);
    EXPECT_FLOAT_EQ(CarEyePoint(*empty, true).z, 0.65f);
}

TEST_F(DriverAnimationFiles, TheCockpitEyeIsTheHeadStraightOrAsPosed) {
    WriteSteerFile("data\\move\\steer_TST.ban", 5);
    CarSetup setup;
    setup.maxLock = 20;
    auto car = Car(1);
    car->setup = &setup;
    car->seatOffset = {0.3f, -0.5f, 0.1f};
    car->steerAngle = 20 * 3.14159265f / 180; // +lock while the file is read: the eye is still taken straight
    car->LoadDriverAnimations();
    const FloatVec3 fixed = CarEyePoint(*car, false);
    EXPECT_NEAR(fixed.x, 0.3f + 2, 1e-4);
    EXPECT_NEAR(fixed.y, -0.5f, 1e-4);
    EXPECT_NEAR(fixed.z, 0.1f + 0.98f, 1e-4);
    EXPECT_NEAR(CarEyePoint(*car, true).x, 0.3f, 1e-4) << "+lock: the first key's head";
}

TEST(DriverRecords, APassengersFieldSeatsBody0WhenOddAndBody1WhenEven) {
    HumanModel model = DriverFixtureModel();
    for (const auto& [field, record] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{2, 2}, std::pair{0, 2}})
        EXPECT_EQ(PassengerRecordFor(model, field), record) << field;
    model.records.resize(2);
    EXPECT_EQ(PassengerRecordFor(model, 2), 0) << "no driver of body 1: record 0";
}

// Passengers sit in the places the setup fills and the seat layout has, each
// in its body's sitting pose at its place; a body without a sitting pose
// stays out; a new passenger byte seats them again.
TEST_F(DriverAnimationFiles, PassengersSitInTheTakenPlacesInTheirBodysPose) {
    WriteSteerFile("data\\move\\steer_TST.ban", 5);
    WriteSteerFile("data\\move\\sit_TST.ban", 3); // body 0's; body 1 has no sitting pose
    CarSetup setup;
    setup.maxLock = 20;
    setup.passengers = 0x01 | 0x02 << 2 | 0x03 << 4; // body 0 beside, body 1 behind, body 0 in the middle
    auto car = Car(1);
    car->setup = &setup;
    car->flags |= CARFLAG_FIVE_SEATS | CARFLAG_SECOND_SEAT;
    car->seatOffset = {0.4f, 0, 0};
    car->passengerSeats = {{{-0.4f, 0, 0}, {-0.4f, -0.85f, 0}, {0, -0.85f, 0}, {0.4f, -0.85f, 0}}};
    car->LoadDriverAnimations();
    ASSERT_NE(car->visual.driverAnimations, nullptr);
    const auto& seated = car->visual.driverAnimations->passengers;
    EXPECT_EQ(seated[0].record, 1);
    EXPECT_FLOAT_EQ(seated[0].seat.x, -0.4f);
    ASSERT_EQ(seated[0].pose.bones.size(), 3u);
    EXPECT_EQ(seated[0].pose.bones[kHeadBone].position.x, 0) << "the sitting file's first key";
    EXPECT_EQ(seated[1].record, -1) << "body 1 has no sitting pose";
    EXPECT_EQ(seated[2].record, 1);
    EXPECT_FLOAT_EQ(seated[2].seat.y, -0.85f);
    EXPECT_EQ(seated[3].record, -1) << "an empty place";

    setup.passengers = 0x01 << 6;
    car->LoadDriverAnimations();
    EXPECT_EQ(seated[0].record, -1);
    EXPECT_EQ(seated[2].record, -1);
    EXPECT_EQ(seated[3].record, 1) << "seated again for the new byte";
    EXPECT_FLOAT_EQ(seated[3].seat.x, 0.4f);

    // Seats 0.3 m off the middle leave no room for a middle passenger; a car
    // without the second row seats nobody behind.
    for (const auto& [flags, x] : {std::pair{uint32_t{CARFLAG_FIVE_SEATS | CARFLAG_SECOND_SEAT}, 0.3f},
                                   std::pair{uint32_t{CARFLAG_FIVE_SEATS}, 0.4f}}) {
        setup.passengers = 0xFF;
        auto narrow = Car(1);
        narrow->setup = &setup;
        narrow->flags |= flags;
        narrow->seatOffset = {x, 0, 0};
        narrow->LoadDriverAnimations();
        const auto& places = narrow->visual.driverAnimations->passengers;
        EXPECT_EQ(places[0].record, 1) << x;
        EXPECT_EQ(places[2].record, -1) << x;
        EXPECT_EQ(places[3].record, flags & CARFLAG_SECOND_SEAT ? 1 : -1) << x;
    }
}

// The head (bone 0, 10 cm ahead of and 20 cm above the neck, bone 1) as the
// car's look and lateral g turn it: its forward and up axes, its place, and
// the neck's forward axis.
TEST(DriverHead, TurnsWithTheLookAboutTheNeckAndLeansWithTheLateralG) {
    struct Case {
        const char* what;
        float look;
        float g;
        int32_t vehicleClass;
        FloatVec3 forward;
        FloatVec3 up;
        FloatVec3 head;
        FloatVec3 neckForward;
    };
    // Lean angles: 1303.75 units per g is 0.125 rad, 2607.5 (class 0) 0.25 rad.
    const float s1 = std::sin(0.125f), c1 = std::cos(0.125f);
    const float s15 = std::sin(0.1875f), c15 = std::cos(0.1875f);
    const float s0 = std::sin(0.375f), c0 = std::cos(0.375f);
    const Case cases[] = {
        {"straight", 0, 0, 3, {0, 1, 0}, {0, 0, 1}, {0, 0.1f, 1}, {0, 1, 0}},
        {"30 degrees left", 0.5235988f, 0, 3, {-0.5f, 0.8660254f, 0}, {0, 0, 1}, {-0.05f, 0.0866025f, 1},
         {-0.2588190f, 0.9659258f, 0}},
        {"60 degrees right", -1.0471976f, 0, 3, {0.8660254f, 0.5f, 0}, {0, 0, 1}, {0.0866025f, 0.05f, 1},
         {0.5f, 0.8660254f, 0}},
        {"1 g", 0, 1, 3, {0, 1, 0}, {s1, 0, c1}, {0.2f * s1, 0.1f, 0.8f + 0.2f * c1}, {0, 1, 0}},
        {"3 g leans as 1.5 g", 0, 3, 3, {0, 1, 0}, {s15, 0, c15}, {0.2f * s15, 0.1f, 0.8f + 0.2f * c15},
         {0, 1, 0}},
        {"class 0 leans the other way, twice as far, to 1.5 g", 0, -3, 0, {0, 1, 0}, {s0, 0, c0},
         {0.2f * s0, 0.1f, 0.8f + 0.2f * c0}, {0, 1, 0}},
        {"looking left while leaning: turned, then leaned", 0.5235988f, 1, 3, {-0.5f * c1, 0.8660254f, 0.5f * s1},
         {s1, 0, c1}, {-0.05f * c1 + 0.2f * s1, 0.0866025f, 0.8f + 0.05f * s1 + 0.2f * c1},
         {-0.2588190f, 0.9659258f, 0}},
    };
    const auto column = [](const FixedMat3& m, int32_t c) {
        return FloatVec3{m.m[0][c] * kFixedToMetres, m.m[1][c] * kFixedToMetres, m.m[2][c] * kFixedToMetres};
    };
    const auto expectNear = [](const FloatVec3& got, const FloatVec3& want, const char* what, const char* part) {
        EXPECT_NEAR(got.x, want.x, 2e-4f) << what << ": " << part;
        EXPECT_NEAR(got.y, want.y, 2e-4f) << what << ": " << part;
        EXPECT_NEAR(got.z, want.z, 2e-4f) << what << ": " << part;
    };
    BuildTrigTables();
    const auto fixed = [](float metres) { return static_cast<int32_t>(std::lround(metres * 65536)); };
    for (const Case& c : cases) {
        auto car = std::make_unique<CarObject>();
        car->race.lookFilter.value = c.look;
        car->gForce = {c.g, 0, 0};
        car->vehicleClass = c.vehicleClass;
        BodyPose pose;
        pose.Init(3);
        pose.bones[kHeadBone].position = {0, fixed(0.1f), fixed(1.0f)};
        pose.bones[kNeckBone].position = {0, 0, fixed(0.8f)};
        TurnDriversHead(*car, pose);
        expectNear(column(pose.bones[kHeadBone].matrix, 1), c.forward, c.what, "head forward");
        expectNear(column(pose.bones[kHeadBone].matrix, 2), c.up, c.what, "head up");
        const FixedVec3& at = pose.bones[kHeadBone].position;
        expectNear({at.x * kFixedToMetres, at.y * kFixedToMetres, at.z * kFixedToMetres}, c.head, c.what,
                   "head place");
        expectNear(column(pose.bones[kNeckBone].matrix, 1), c.neckForward, c.what, "neck forward");
        EXPECT_EQ(pose.bones[kNeckBone].position.z, fixed(0.8f)) << c.what << ": the neck stays";
        EXPECT_EQ(pose.bones[2].matrix.m[0][0], kFixedOne) << c.what << ": other bones stay";
    }
}

} // namespace
} // namespace qv
