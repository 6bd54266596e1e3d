// A car's driver animation: the record a body byte names, the file's path
// through the name check, and the steering file read, refused when missing
// or damaged (no driver pose then), and posed for the steering.
#include "core/data_file.h"
#include "platform/files.h"
#include "scene/driver_animations.h"
#include "scene/driver_bodies.h"
#include "scene/view_modes.h"
#include "tests/support/game_folder.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace qv
