/*
 * Tests for the driver profile: how it is written to and read from its file, how older or damaged
 * images are taken, and which flags its driving aids give. The file tests share a fixture that
 * sets the global settings and profile before each test and puts them back afterwards. Some go
 * through save and load on disk, others build an image in memory byte by byte and hand it straight
 * to the reader. The flag tests touch no file: they set the globals, call ComputePlayerFlags and
 * restore the globals by hand.
 */
#include "race/driver_profile.h"

#include "core/car_catalogue.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "platform/user_language.h"
#include "tests/support/game_folder.h"
#include "vehicle/controls/driving_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace qv {
namespace {

// Googletest builds a new fixture for each test and runs TearDown even when an ASSERT has ended
// the body early, so changed globals do not reach the next test.
class DriverProfileFile : public testing::Test {
protected:
    void SetUp() override {
        // The copy has to be taken before plyName is overwritten below, or TearDown would put the
        // test's name back.
        saved = g_settings;
        g_driverProfile = DriverProfile{};
        SetDriverProfileDefaults();
        // The driver name decides the file: with Kim, the save goes to data/misc/Kim.ply.
        CopyStringPadded(g_settings.plyName, "Kim", sizeof g_settings.plyName);
        std::filesystem::create_directories(folder.Path() / "data" / "misc");
    }
    void TearDown() override {
        g_settings = saved;
        g_driverProfile = DriverProfile{};
        platform::SetUserLanguageOverride(std::nullopt);
    }

    // A profile image of `version` with `entries` car entries.
    static std::string Image(int32_t version, int32_t entries, uint32_t content) {
        std::string bytes = "QVRPLY";
        // The version is stored high byte first, so 7 becomes 00 07. The integers appended further
        // down are copied in the machine's own byte order instead.
        bytes += static_cast<char>(version >> 8);
        bytes += static_cast<char>(version);
        std::string body(24, '\0');
        body[4] = 40;                             // profile value
        body[9] = 1;                              // driver position
        body[12] = 0, body[13] = 0, body[14] = 1; // the three clutch aids as stored
        body[20] = 1;                             // brake help (other controls)
        bytes += body;
        std::string lessons(256, '\0');
        lessons[3] = 2;
        bytes += lessons;
        // Version 5 has no content number, so what follows the lessons sits four bytes earlier:
        // the helmet starts at 288 there, and at 8 + 24 + 256 + 4 = 292 from version 6 on.
        if (version > 5) bytes.append(reinterpret_cast<const char*>(&content), 4);
        bytes += std::string("HELMET\0\0\0\0\0\0\0\0\0\0", 16);
        bytes += std::string("QV 123\0\0", 8);
        // The entry count is one byte followed by three zero bytes. From version 6 on this ends
        // the fixed part at byte 320, where the first car entry begins.
        bytes += static_cast<char>(entries);
        bytes += std::string(3, '\0');
        for (int32_t i = 0; i < entries; ++i) {
            const int32_t colour = i;
            bytes.append(reinterpret_cast<const char*>(&colour), 4);
            std::string name(16, '\0');
            name.replace(0, 4, "COL" + std::string(1, static_cast<char>('A' + i % 26)));
            bytes += name;
            // An entry grows from 20 bytes (colour number and name) to 52 with the engine sound,
            // so 20 entries end at byte 716 in version 5 and at 1360 in version 7.
            if (version >= 6) {
                std::string sound(32, '\0');
                sound.replace(0, 3, "ENG");
                bytes += sound;
            }
        }
        return bytes;
    }

    ConfigSettings saved;
    test::GameFolder folder;
};

TEST_F(DriverProfileFile, SavesTheWholeFileAndReadsItBack) {
    g_driverProfile.speedDisplay = 1;
    g_driverProfile.lessonResults[10] = 3;
    CopyStringPadded(g_driverProfile.cars[4].engineSound.data(), "TAMBER_V6", 32);
    // The copy keeps the expected values, because the global profile is emptied before the load.
    const DriverProfile written = g_driverProfile;
    ASSERT_TRUE(SaveDriverProfile());
    const std::string bytes = folder.Read("data/misc/Kim.ply");
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kProfileFileSize));
    EXPECT_EQ(bytes.substr(0, 8), std::string("QVRPLY\0\x07", 8));
    g_driverProfile = DriverProfile{};
    ASSERT_TRUE(LoadDriverProfile(false));
    EXPECT_EQ(g_driverProfile.speedDisplay, 1);
    EXPECT_EQ(g_driverProfile.lessonResults, written.lessonResults);
    EXPECT_EQ(g_driverProfile.helmet, written.helmet);
    EXPECT_EQ(g_driverProfile.cars[4].engineSound, written.cars[4].engineSound);
    EXPECT_EQ(g_driverProfile.cars[19].colourIndex, -1);
    EXPECT_EQ(g_driverProfile.cars[19].colourName, written.cars[19].colourName);
    // Saving what was just loaded must give the same bytes, which also covers fields not compared
    // one by one above.
    ASSERT_TRUE(SaveDriverProfile());
    EXPECT_EQ(folder.Read("data/misc/Kim.ply"), bytes);
}

// A stored HEL_ prefix is dropped on the way through the file and a bare part name is kept. An
// empty name, a path, or a prefix with nothing after it becomes DEFAULT.
TEST_F(DriverProfileFile, HelmetsAreReadAsTheirSkinPart) {
    const struct {
        const char* stored;
        const char* read;
    } cases[] = {
        {"HEL_DEFAULT", "DEFAULT"}, // every profile so far
        {"HEL_STAR", "STAR"},
        {"STAR", "STAR"},
        {"", "DEFAULT"},
        {"../x", "DEFAULT"},
        {"HEL_", "DEFAULT"},
    };
    for (const auto& c : cases) {
        g_driverProfile.helmet = {};
        CopyStringPadded(g_driverProfile.helmet.data(), c.stored, g_driverProfile.helmet.size());
        ASSERT_TRUE(SaveDriverProfile());
        // Emptying the profile between save and load makes sure the helmet compared below came
        // from the file.
        g_driverProfile = DriverProfile{};
        ASSERT_TRUE(LoadDriverProfile(false));
        EXPECT_STREQ(g_driverProfile.helmet.data(), c.read) << c.stored;
    }
    SetDriverProfileDefaults();
    EXPECT_STREQ(g_driverProfile.helmet.data(), "DEFAULT");
}

TEST_F(DriverProfileFile, OlderVersionsAndLongerEntryLists) {
    struct Case {
        int32_t version;
        int32_t entries;
        uint32_t content;
        bool lessons;
        bool sounds;
    };
    // Lesson results survive in the rows with content 3; the version 6 row with content 1 loses
    // them, and version 5 stores no content number. The row with 25 entries has five more than are
    // kept, and must still load.
    const Case cases[] = {
        {5, 20, 0, false, false}, {6, 20, 1, false, true}, {6, 25, 3, true, true}, {7, 20, 3, true, true}};
    for (const Case& c : cases) {
        g_driverProfile = DriverProfile{};
        const std::string image = Image(c.version, c.entries, c.content);
        ASSERT_TRUE(
            ReadDriverProfileImage(reinterpret_cast<const uint8_t*>(image.data()), image.size(), false))
            << c.version;
        EXPECT_EQ(g_driverProfile.profileValue, 40u);
        EXPECT_EQ(g_driverProfile.lessonResults[3], c.lessons ? 2 : 0) << c.version;
        EXPECT_EQ(std::string(g_driverProfile.cars[0].engineSound.data()), c.sounds ? "ENG" : "")
            << c.version;
        EXPECT_EQ(g_driverProfile.cars[19].colourIndex, 19) << "the first 20 entries kept";
        // The image stores the three clutch bytes as 0, 0, 1 for all versions. Version 7 reads
        // them as they stand, while versions 5 and 6 give the first aid as 1 and the last as 0.
        EXPECT_EQ(g_driverProfile.clutchSequential, c.version < 7 ? 1 : 0);
        EXPECT_EQ(g_driverProfile.clutchHShifter, c.version < 7 ? 0 : 1);
    }
    // One version too old, one too new, and a version 7 image cut at 400 bytes, which is 80 bytes
    // into the entries: one whole entry and 28 bytes of the second.
    for (const std::string& refused : {Image(4, 20, 0), Image(8, 20, 3), Image(7, 20, 3).substr(0, 400)}) {
        g_driverProfile = DriverProfile{};
        // The images hold 40 here, so a 99 that survives shows the refused image did not overwrite
        // the value.
        g_driverProfile.profileValue = 99;
        EXPECT_FALSE(
            ReadDriverProfileImage(reinterpret_cast<const uint8_t*>(refused.data()), refused.size(), false));
        EXPECT_EQ(g_driverProfile.profileValue, 99u) << "nothing half-loaded";
    }
}

TEST_F(DriverProfileFile, NamesThatWouldBuildPathsAreRefused) {
    std::string image = Image(7, 20, 3);
    // The entries start after the 8-byte header and 312 bytes of fixed fields. Within an entry the
    // colour name is at 4 and the engine sound at 20.
    const size_t firstEntry = 8 + 312;
    // Each replacement is as long as the bytes it covers and carries its own terminating zero, so
    // the later offsets stay put and the old name's tail is cut off.
    image.replace(firstEntry + 4, 5, "..\\x\0", 5);    // colour name
    image.replace(firstEntry + 20, 8, "../../x\0", 8); // engine sound
    // A bad name does not refuse the profile: that field is emptied, and the next car keeps its
    // COLB.
    ASSERT_TRUE(ReadDriverProfileImage(reinterpret_cast<const uint8_t*>(image.data()), image.size(), false));
    EXPECT_EQ(g_driverProfile.cars[0].colourName[0], '\0');
    EXPECT_EQ(g_driverProfile.cars[0].engineSound[0], '\0');
    EXPECT_EQ(std::string(g_driverProfile.cars[1].colourName.data()), "COLB");
    // A driver name that is not a plain name reads and writes nothing.
    CopyStringPadded(g_settings.plyName, "..\\..\\..\\x", sizeof g_settings.plyName);
    EXPECT_FALSE(LoadDriverProfile(true));
    EXPECT_FALSE(SaveDriverProfile());
    EXPECT_EQ(folder.Names("data/misc"), "");
}

TEST_F(DriverProfileFile, UnitDefaultsFollowTheUsersLanguage) {
    for (const auto& [language, metric] : {std::pair{platform::kLanguageEnglishUs, 0},
                                           std::pair{platform::LanguageIdForLocale("de_DE.UTF-8"), 1}}) {
        platform::SetUserLanguageOverride(language);
        // A fresh profile on each pass keeps the units of the previous language from satisfying
        // the checks.
        g_driverProfile = DriverProfile{};
        SetLocaleUnitDefaults();
        EXPECT_EQ(g_driverProfile.speedDisplay, metric);
        EXPECT_EQ(g_driverProfile.pressureDisplay, metric);
        EXPECT_EQ(g_driverProfile.driverPosition, metric);
    }
}

// The checks here are EXPECTs, which carry on after a failure, so the restoring lines at the end
// are reached. An ASSERT would return before them and leave the globals changed.
TEST(PlayerFlags, FromTheAidsAndTheGearbox) {
    const ConfigSettings saved = g_settings;
    struct Case {
        int32_t controlType;
        uint8_t gearShiftMode, autoGearShift, clutchSeq, clutchHSeq, clutchShifter;
        int32_t clutchOnKey;
        int32_t gearbox;
        uint16_t flags; // brake help off throughout
    };
    // Neighbouring rows differ in few inputs, so they show what a bit depends on: moving the
    // clutch to a key turns 0x090 into 0x010, and switching on the shifter's clutch aid instead
    // gives 0x210. In the GEARBOX_SEQUENTIAL_CUT row the two H-pattern aids are on and still add
    // nothing.
    const Case cases[] = {
        {0, 1, 1, 0, 0, 0, 0, GEARBOX_H_PATTERN, 0x208}, // automatic gears
        {1, 0, 0, 0, 0, 0, 0, GEARBOX_H_PATTERN, 0x208}, // a wheel in automatic mode
        {1, 2, 0, 0, 0, 0, 0, GEARBOX_H_PATTERN, 0x090}, // a shifter, the clutch on the axis
        {1, 2, 0, 0, 0, 0, 1, GEARBOX_H_PATTERN, 0x010}, // ... on a key
        {1, 2, 0, 0, 0, 1, 0, GEARBOX_H_PATTERN, 0x210}, // the clutch aid needs no clutch
        {0, 1, 0, 0, 1, 0, 0, GEARBOX_H_PATTERN, 0x200}, // sequential operation of an H-pattern
        {0, 1, 0, 1, 0, 0, 0, GEARBOX_SEQUENTIAL, 0x200},
        {0, 1, 0, 0, 1, 1, 0, GEARBOX_SEQUENTIAL_CUT, 0x000}, // keyboard: no clutch axis
        {0, 1, 0, 0, 0, 0, 0, GEARBOX_PADDLE, 0x200},         // paddles: always the clutch aid
    };
    for (const Case& c : cases) {
        g_settings.controlType = c.controlType;
        g_drivingControls.clutchOnKey = c.clutchOnKey;
        g_driverProfile = DriverProfile{};
        g_driverProfile.brakeHelpOther = g_driverProfile.brakeHelpWheel = 0;
        g_driverProfile.gearShiftMode = c.gearShiftMode;
        g_driverProfile.autoGearShift = c.autoGearShift;
        g_driverProfile.clutchSequential = c.clutchSeq;
        g_driverProfile.clutchHSequential = c.clutchHSeq;
        g_driverProfile.clutchHShifter = c.clutchShifter;
        EXPECT_EQ(ComputePlayerFlags(c.gearbox), c.flags) << c.controlType << " " << c.gearbox;
        // Both brake help settings change together, so the expected result is the same for either
        // control type. No row contains 0x40, so the OR adds exactly that bit and the rest must
        // stay as they were.
        g_driverProfile.brakeHelpOther = g_driverProfile.brakeHelpWheel = 1;
        EXPECT_EQ(ComputePlayerFlags(c.gearbox), c.flags | 0x40);
    }
    g_drivingControls.clutchOnKey = 0;
    g_settings = saved;
    g_driverProfile = DriverProfile{};
}

} // namespace
} // namespace qv
