/*
 * These tests cover the car setup record and the colour configuration: forcing values into range,
 * writing and reading files, and turning down damaged ones. A sample setup whose values are
 * already in range is the common starting point, so a difference after a step comes from that
 * step. Hand-made byte images stand in for an older file layout, and files in a temporary folder
 * exercise the real save and load paths. SetupsDiffer and ColourConfigsDiffer compare whole
 * records, which also catches changes to fields a test does not name.
 */
#include "vehicle/car_setup.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "gfx/colour_config.h"
#include "tests/support/float_values.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace qv {
namespace {

using test::TempFolder;

using test::kNaN;

// Little-endian byte builder for hand-made files.
struct Bytes {
    std::string out;
    // The version goes high byte first, unlike the little-endian fields that follow: 249 becomes
    // 0x00, 0xF9. The magic is added without its terminating zero.
    Bytes& Header(const char* magic, int32_t version) {
        out += magic;
        out += static_cast<char>(version >> 8);
        out += static_cast<char>(version & 0xFF);
        return *this;
    }
    // The cast keeps the low eight bits, and the wider writers rely on it to pass shifted values
    // unmasked: U16(0x1234) adds 0x34, then 0x12.
    Bytes& U8(uint32_t v) {
        out += static_cast<char>(v);
        return *this;
    }
    Bytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Bytes& I32(uint32_t v) { return U16(v).U16(v >> 16); }
    // Stores the float's bit pattern unchanged, so NaN and infinity could be written as well.
    Bytes& F32(float f) { return I32(std::bit_cast<uint32_t>(f)); }
};

// Each value must stay inside its clamp range, because the clamp test expects this record to come
// through untouched. A new field needs a legal value here.
CarSetup SampleSetup() {
    CarSetup s;
    s.flags = SETUP_CURRENT_FORMAT | SETUP_ABS_ON;
    s.reserved1 = 7;
    s.massPosition = 30;
    s.tyreMaker = 2;
    s.maxBrakeTorque = 1234.5f;
    s.rearWing = 12;
    s.frontWing = 8;
    s.addedMass = 40;
    s.restriction = 10;
    s.maxLock = 28;
    s.parallelSteer = 60;
    s.brakeBalance = 68;
    s.engineBrakeReduction = 5;
    s.centreDiffType = 1;
    s.centreViscousTorque = 9;
    s.frontTorqueSplit = 40;
    s.gearRatio = {40000, 30000, 22000, 17000, 14000, 12000, 11000};
    s.finalDrive = 25000;
    s.passengers = 0x41;
    s.configuration = 1;
    s.tcSlip = 50;
    s.tcMinSpeed = 8;
    for (int a = 0; a < 2; ++a) {
        CarSetupAxle& x = s.axle[a];
        // Ride height, spring, toe and caster differ between the axles, so reading one axle into
        // the other would show: the springs are 60000 and 61000, the toe values 8 and 9.
        x.rideHeight = 0.01f * a;
        x.spring = 60000 + 1000.0f * a;
        x.bump = 3000;
        x.rebound = 5000;
        x.antiRoll = 20000;
        x.toe = 8 + a;
        x.caster = 50 * a;
        x.tyreType = TYRE_ROAD_SUPER;
        x.camberLeft = 40;
        // Left and right differ on purpose for the symmetric case. Without the symmetric flag they
        // must stay different.
        x.camberRight = 38;
        x.preload = 12;
        x.diffType = DIFF_CLUTCH_PACK;
        x.viscousTorque = 7;
        x.lockPower = 40;
        x.lockCoast = 20;
        x.pressureLeft = 210;
        x.pressureRight = 215;
    }
    return s;
}

// A nonzero result from opening means failure, so it is turned into false here. The version found
// in the header is handed to Read, which needs it to choose the layout.
bool ReadSetupImage(const std::string& image, CarSetup& setup) {
    DataFile stream;
    int32_t version = 0;
    if (OpenDataFileFromMemory(stream, image.data(), image.size(), kSetupFileMagic, version,
                               kSetupFileVersion))
        return false;
    return setup.Read(stream, version);
}

// The clamps, one row per rule: a change to a sound setup, and what the clamp makes of it.
struct ClampCase {
    const char* what;
    std::function<void(CarSetup&)> damage;
    // Applied to a second sound sample, this must list the whole effect of the clamp. A field
    // changed as a side effect and not named here fails the row.
    std::function<void(CarSetup&)> expect;
};

const ClampCase kClampCases[] = {
    {"lock 8 becomes 9", [](CarSetup& s) { s.maxLock = 8; }, [](CarSetup& s) { s.maxLock = 9; }},
    {"lock 46 becomes 45", [](CarSetup& s) { s.maxLock = 46; }, [](CarSetup& s) { s.maxLock = 45; }},
    {"balance 96 becomes 95", [](CarSetup& s) { s.brakeBalance = 96; },
     [](CarSetup& s) { s.brakeBalance = 95; }},
    {"balance 4 becomes 5", [](CarSetup& s) { s.brakeBalance = 4; }, [](CarSetup& s) { s.brakeBalance = 5; }},
    {"symmetric setups take the left values", [](CarSetup& s) { s.flags |= SETUP_SYMMETRIC; },
     [](CarSetup& s) {
         // The flag itself survives the clamp, so the expected record carries it too. Right camber
         // goes from 38 to 40 and right pressure from 215 to 210.
         s.flags |= SETUP_SYMMETRIC;
         for (CarSetupAxle& a : s.axle) {
             a.camberRight = a.camberLeft;
             a.pressureRight = a.pressureLeft;
         }
     }},
    {"gear word 65535 becomes 65534", [](CarSetup& s) { s.gearRatio[3] = s.finalDrive = 65535; },
     [](CarSetup& s) { s.gearRatio[3] = s.finalDrive = 65534; }},
    {"a configuration past 16 becomes 0", [](CarSetup& s) { s.configuration = 17; },
     [](CarSetup& s) { s.configuration = 0; }},
    {"non-finite and negative floats become 0",
     [](CarSetup& s) {
         s.maxBrakeTorque = kNaN;
         // Infinity falls to 0 and is not cut to some largest value, the same as a non-number.
         s.axle[0].rideHeight = INFINITY;
         s.axle[1].spring = -5;
         s.axle[1].bump = kNaN;
     },
     [](CarSetup& s) {
         s.maxBrakeTorque = 0;
         s.axle[0].rideHeight = 0;
         s.axle[1].spring = 0;
         s.axle[1].bump = 0;
     }},
    {"a negative ride height stays", [](CarSetup& s) { s.axle[0].rideHeight = -0.02f; },
     [](CarSetup& s) { s.axle[0].rideHeight = -0.02f; }},
    {"byte ranges",
     [](CarSetup& s) {
         // Values past the top come down to it, as 250 to 200 for added mass, and values under the
         // bottom come up, as 10 to 20 for tcSlip. The reserved bytes go to 0 whatever they held.
         s.massPosition = 101;
         s.tyreMaker = 7;
         s.rearWing = 31;
         s.addedMass = 250;
         s.restriction = 51;
         s.centreViscousTorque = 0;
         s.frontTorqueSplit = 99;
         s.tcSlip = 10;
         s.tcMinSpeed = 30;
         s.reserved18 = 3;
         // Only the front axle is damaged, so the rear must come through unchanged.
         s.axle[1].toe = 19;
         s.axle[1].caster = 241;
         s.axle[1].tyreType = 8;
         s.axle[1].reserved27 = 1;
         s.axle[1].camberLeft = 91;
         s.axle[1].preload = 81;
         s.axle[1].diffType = 4;
         s.axle[1].viscousTorque = 21;
         s.axle[1].lockPower = 9;
         s.axle[1].lockCoast = 81;
     },
     [](CarSetup& s) {
         s.massPosition = 100;
         s.tyreMaker = 6;
         s.rearWing = 30;
         s.addedMass = 200;
         s.restriction = 50;
         s.centreViscousTorque = 1;
         s.frontTorqueSplit = 95;
         s.tcSlip = 20;
         s.tcMinSpeed = 20;
         s.reserved18 = 0;
         s.axle[1].toe = 18;
         s.axle[1].caster = 240;
         s.axle[1].tyreType = 7;
         s.axle[1].reserved27 = 0;
         // The left camber is cut from 91 to 90 while the right stays at 38, since this record is
         // not symmetric.
         s.axle[1].camberLeft = 90;
         s.axle[1].preload = 80;
         s.axle[1].diffType = 3;
         s.axle[1].viscousTorque = 20;
         s.axle[1].lockPower = 10;
         s.axle[1].lockCoast = 80;
     }},
};

TEST(CarSetup, ClampForcesEveryValueIntoItsRange) {
    for (const ClampCase& c : kClampCases) {
        SCOPED_TRACE(c.what);
        CarSetup setup = SampleSetup();
        CarSetup expected = SampleSetup();
        c.damage(setup);
        c.expect(expected);
        // Clamp changes the record in place and reports nothing, so comparing it with the expected
        // record is the whole check.
        setup.Clamp();
        EXPECT_FALSE(SetupsDiffer(setup, expected));
    }
    // The sound sample must pass through unchanged, or the rows above would prove little.
    CarSetup sound = SampleSetup();
    sound.Clamp();
    EXPECT_FALSE(SetupsDiffer(sound, SampleSetup()));
}

TEST(CarSetup, FileRoundTripKeepsAll120Bytes) {
    TempFolder folder;
    const std::string path = folder / "TAM_race.set";
    CarSetup written = SampleSetup();
    written.axle[0].spare = 5; // always stored as 0
    ASSERT_TRUE(written.SaveFile(path.c_str(), nullptr));
    // The 120 bytes of the record follow 12 others, eight of them the file header.
    EXPECT_EQ(folder.Read("TAM_race.set").size(), 132u);

    CarSetup read;
    ASSERT_TRUE(read.LoadFile(path.c_str(), nullptr));
    // The saved 5 comes back as 0, so the expected record is brought into line before the
    // comparison.
    written.axle[0].spare = 0;
    EXPECT_FALSE(SetupsDiffer(read, written));
}

TEST(CarSetup, ReadsVersion249Files) {
    Bytes b;
    b.Header(kSetupFileMagic, 249);
    b.F32(900);                              // brake torque
    // Shares are 16-bit words with the full range as 100 %, about 655 to the percent. A balance of
    // 70 is written as 45850 and must come back as 70.
    b.F32(0).U16(70 * 655).U16(0);           // dropped, balance, dropped
    b.U16(10 * 655).U16(5 * 655);            // wings
    b.F32(20 * 3.14159265f / 180).F32(0.5f); // lock 20°, parallel steer 50 %
    b.F32(11).U16(32768);                    // centre viscous torque, split 50 %
    b.U16(20000);                            // final drive
    // Six ratios from 30000 down to 20000 in steps of 2000. The first goes to index 0, so index 1
    // holds 28000.
    for (int g = 0; g < 6; ++g) b.U16(30000 - 2000 * g);
    b.U8(0).U8(0).U8(40).U8(10); // passengers, configuration, tc slip and speed
    for (int a = 0; a < 2; ++a) {
        for (float f : {0.0f, 50000.0f, 2000.0f, 4000.0f, 10000.0f, 0.0f}) b.F32(f);
        b.F32(0);                    // toe: straight (9)
        // The angle is in radians and -0.0314 is -1.8 degrees. In tenths of a degree counted from
        // 45, that is 45 - 18 = 27.
        b.F32(-3.14159265f * 0.01f); // camber -1.8°: 27
        b.F32(8);                    // viscous torque
        b.I32(a == 0 ? 5 : 99);      // tyre type; 99 is past the table
        b.F32(200000);               // 200 kPa
    }
    CarSetup setup;
    ASSERT_TRUE(ReadSetupImage(b.out, setup));
    // This value, the mass position of 50 and, per axle, the locks of 25 and the preload of 6 are
    // written nowhere in the image. Read supplies them for this older layout.
    EXPECT_EQ(setup.centreDiffType, 1);
    EXPECT_EQ(setup.massPosition, 50);
    // A record read from the old layout is marked as being in the current one, so it can be saved
    // again as such.
    EXPECT_EQ(setup.flags, SETUP_CURRENT_FORMAT);
    EXPECT_EQ(setup.brakeBalance, 70);
    EXPECT_EQ(setup.rearWing, 10);
    EXPECT_EQ(setup.maxLock, 20);
    EXPECT_EQ(setup.parallelSteer, 50);
    EXPECT_EQ(setup.centreViscousTorque, 11);
    EXPECT_EQ(setup.frontTorqueSplit, 50);
    EXPECT_EQ(setup.gearRatio[1], 28000);
    for (const CarSetupAxle& a : setup.axle) {
        EXPECT_EQ(a.lockPower, 25);
        EXPECT_EQ(a.lockCoast, 25);
        EXPECT_EQ(a.preload, 6);
        EXPECT_EQ(a.diffType, DIFF_VISCOUS);
        EXPECT_EQ(a.viscousTorque, 8);
        EXPECT_EQ(a.toe, 9);
        EXPECT_EQ(a.camberLeft, 27);
        EXPECT_EQ(a.camberRight, 27);
        // Pressure is stored in pascals and held in kilopascals: 200000 becomes 200.
        EXPECT_EQ(a.pressureLeft, 200);
    }
    EXPECT_EQ(setup.axle[0].tyreType, TYRE_ROAD_NORMAL);
    EXPECT_EQ(setup.axle[1].tyreType, TYRE_KNOBBLY);
}

TEST(CarSetup, RefusesDamagedFilesAndKeepsTheRecord) {
    TempFolder folder;
    // Saves a sound sample and returns its bytes, so each damaged file differs from a good one in
    // a single respect.
    const std::string good = [&] {
        const std::string path = folder / "good.set";
        EXPECT_TRUE(SampleSetup().SaveFile(path.c_str(), nullptr));
        return folder.Read("good.set");
    }();
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string format3 = good;
    // Offset 8 is the first byte after the header and holds the format.
    format3[8] = 3;
    std::string version247 = good;
    // Offset 7 is the low byte of the version, as the high byte comes first. 247 is refused
    // although 249 can still be read.
    version247[7] = static_cast<char>(247);
    std::string nanBrake = good;
    const float nan = kNaN;
    // Offset 16 is the brake torque: 12 bytes come before the record and four one-byte fields open
    // it.
    std::memcpy(&nanBrake[16], &nan, 4);
    const Case cases[] = {
        {"format byte 3", format3},
        {"version 247", version247},
        {"truncated", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("bad.set", c.bytes);
        CarSetup setup;
        // Marks the record, so that a failed load which resets it or fills part of it is noticed.
        setup.maxLock = 33;
        const CarSetup before = setup;
        // Emptied for each case, so a line found afterwards was put there by this load.
        ClearMessageLines();
        EXPECT_FALSE(setup.LoadFile((folder / "bad.set").c_str(), nullptr));
        EXPECT_FALSE(SetupsDiffer(setup, before));
        EXPECT_GT(g_messageArea.lineCount, 0);
    }
    // A non-number is clamped, not refused.
    CarSetup setup;
    // Reading succeeds and the value is already 0 although the test never calls Clamp: Read does
    // the clamping itself.
    ASSERT_TRUE(ReadSetupImage(nanBrake, setup));
    EXPECT_EQ(setup.maxBrakeTorque, 0);
}

TEST(CarSetup, SetupNamesFromOutsideStayInTheSetupsFolder) {
    EXPECT_EQ(SetupFilePath("TA2", "race"), "data\\setups\\TA2_race.set");
    // An empty path is how a name is refused, so callers must check for it before opening a file.
    // A parent folder, a slash and an empty name are each turned down.
    EXPECT_EQ(SetupFilePath("TA2", "..\\cfg"), "");
    EXPECT_EQ(SetupFilePath("TA2", "a/b"), "");
    EXPECT_EQ(SetupFilePath("TA2", ""), "");
}

TEST(CarSetup, CountsRallycrossTyreAxles) {
    CarSetup s = SampleSetup();
    EXPECT_EQ(s.CountRallycrossTyreAxles(), 0);
    // The road super tyres of the sample do not count, while hybrid and knobbly do. Each axle adds
    // at most one.
    s.axle[0].tyreType = TYRE_HYBRID;
    EXPECT_EQ(s.CountRallycrossTyreAxles(), 1);
    s.axle[1].tyreType = TYRE_KNOBBLY;
    EXPECT_EQ(s.CountRallycrossTyreAxles(), 2);
}

TEST(ColourConfig, FilesKeepChannelsWithin10To160) {
    TempFolder folder;
    ColourConfig config;
    std::strcpy(config.name.data(), "Blue");
    // Red 200 falls to 160, green 5 rises to 10 and blue 100 stays. The fourth number is the
    // flags, which are no channel and keep their 3.
    config.first[0] = {200, 5, 100, 3};
    config.second[3] = {160, 10, 255, 0};
    const std::string path = folder / "blue.cfg";
    ASSERT_TRUE(SaveColourConfig(config, path.c_str(), nullptr));
    EXPECT_EQ(folder.Read("blue.cfg").size(), 8u + 48u);

    ColourConfig read;
    ASSERT_TRUE(LoadColourConfig(read, path.c_str(), nullptr));
    EXPECT_EQ(std::string(read.name.data()), "Blue");
    EXPECT_EQ(read.first[0].red, 160);
    EXPECT_EQ(read.first[0].green, 10);
    EXPECT_EQ(read.first[0].blue, 100);
    EXPECT_EQ(read.first[0].flags, 3);
    EXPECT_EQ(read.second[3].blue, 160);
    EXPECT_EQ(read.first[1].red, 10); // a zero channel rises to 10
    // The record read back differs from the original because its channels were moved into range.
    EXPECT_TRUE(ColourConfigsDiffer(read, config));
    ColourConfig again;
    ASSERT_TRUE(SaveColourConfig(read, path.c_str(), nullptr));
    ASSERT_TRUE(LoadColourConfig(again, path.c_str(), nullptr));
    // Once in range, the values survive a further trip unchanged.
    EXPECT_FALSE(ColourConfigsDiffer(read, again));

    // 40 of the 56 bytes keep the header whole and cut the body short, so the load fails after the
    // header and must leave the target as it was.
    folder.Write("short.cfg", folder.Read("blue.cfg").substr(0, 40));
    const ColourConfig before = again;
    EXPECT_FALSE(LoadColourConfig(again, (folder / "short.cfg").c_str(), nullptr));
    EXPECT_FALSE(ColourConfigsDiffer(again, before));
}

} // namespace
} // namespace qv
