/*
 * Checks the engine model in two parts: how an engine is stored and read, and how it behaves once
 * configured. For the first part a test-side image builds the bytes of any stored version, which
 * are read into engines filled with marker values, so that each value shows whether it was
 * replaced or kept. A refused image must leave both the engine and its sound target unchanged. For
 * the second part a design is set and passed to Configure, which clamps it to a vehicle class and
 * derives the torque curve, inertia and clutch. The step functions are run after that, since they
 * need those derived values.
 */
#include "vehicle/engine_model.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "race/vehicle_class_table.h"
#include "tests/support/float_values.h"
#include "tests/support/temp_folder.h"
#include "vehicle/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qv {
namespace {

using test::TempFolder;

using test::kNaN;
constexpr float kRpm = 60 / 6.28318531f; // rpm per rad/s

// A stored engine as the engine file format describes it, written by the
// test itself for any stored version, so the reader and the writer are both
// checked against the format rather than against each other.
struct StoredEngineImage {
    int32_t fileVersion = kEngineFileVersion;
    int32_t flags = ENGINE_TURBO | ENGINE_SPEEDS_STORED | ENGINE_VERSION_STORED;
    // Decides which values Bytes() writes. It reaches the file only when flags has
    // ENGINE_VERSION_STORED, so an image of version 0 must clear that flag as well.
    int32_t iv = kEngineStoredVersion;
    float displacement = 1998;
    int32_t cylinders = 4;
    int32_t layout = ENGINE_INLINE;
    float maxBoost = 0.8f;
    float turboInertiaFactor = 0.5f;
    float torqueFactor = 0.9f;
    float widthFactor = 1.2f;
    float torqueCap = 400;
    float revLimit = 712;
    float speedFactor = 0.4f;
    std::array<std::vector<float>, kEngineWaveCount> waves;
    std::array<uint8_t, kEngineWaveCount> waveKinds;
    std::optional<int32_t> firstWaveCount; // a count that does not match its samples
    std::array<float, kEngineSoundValueCount> values;

    StoredEngineImage() {
        // Wave i holds 100 * i and -100 * i - 1, so wave 7 is {700, -701}. No two waves are alike,
        // and samples read into the wrong wave show up.
        for (int i = 0; i < kEngineWaveCount; ++i) waves[i] = {float(100 * i), float(-100 * i - 1)};
        waveKinds.fill(WAVEKIND_SAMPLES);
        // Sound value n, counted from 1, is 999 + n. Each is different, so a reader that is one
        // value out of step fails at once.
        for (int i = 0; i < kEngineSoundValueCount; ++i) values[i] = 1000.0f + float(i);
    }

    // Writes the fields in file order, each guarded by the stored versions that have it. The
    // newest version gives 52 bytes of header and engine, eight waves of 16 bytes and 29 sound
    // values, 296 bytes in all. The zeros and the floats of -1 stand where a version has a field
    // that the engine does not keep, and a reader has to step over them.
    std::string Bytes() const {
        std::string out = "QVRENG";
        // The file version is stored high byte first, unlike the other numbers here: 251 is
        // written as 00 FB.
        U8(out, fileVersion >> 8);
        U8(out, fileVersion);
        I32(out, flags);
        if (flags & ENGINE_VERSION_STORED) {
            U8(out, iv);
            for (int i = 0; i < 3; ++i) U8(out, 0);
        }
        // The width factor and the rev limit can come from an older version that has the flag,
        // whereas the torque cap depends on the version alone.
        const bool speeds = iv >= 14 || (flags & ENGINE_SPEEDS_STORED);
        F32(out, displacement);
        U8(out, cylinders);
        U8(out, layout);
        U8(out, 0);
        U8(out, 0);
        F32(out, maxBoost);
        if (iv > 12) F32(out, turboInertiaFactor);
        F32(out, torqueFactor);
        if (speeds) F32(out, widthFactor);
        if (iv >= 14) F32(out, torqueCap);
        if (speeds) F32(out, revLimit);
        F32(out, speedFactor);
        if (iv < 2) I32(out, 0);

        if (iv < 2) F32(out, -1);
        // Versions 0 to 5 have four waves, 6 has six, 7 has seven and later ones eight.
        const int waveCount = iv >= 8 ? 8 : iv == 7 ? 7 : iv == 6 ? 6 : 4;
        for (int i = 0; i < waveCount; ++i) {
            U8(out, 0);
            U8(out, 0);
            U8(out, waveKinds[i]);
            U8(out, 0x40 + i); // flags
            // Just the count of wave 0 can be made false. Its samples are still written in full,
            // so the count disagrees with the bytes that follow.
            I32(out, i == 0 && firstWaveCount ? *firstWaveCount : int32_t(waves[i].size()));
            for (float sample : waves[i]) F32(out, sample);
        }
        Value(out, 1);
        if (iv > 11) Value(out, 2);
        for (int n = 3; n <= 7; ++n) Value(out, n);
        if (iv > 8) Value(out, 8);
        if (iv < 6) F32(out, -1);
        if (iv > 4) Value(out, 9);
        Value(out, 10);
        Value(out, 11);
        // The comma keeps both values under the one condition.
        if (iv > 5) Value(out, 12), Value(out, 13);
        if (iv > 4) {
            if (iv < 8) F32(out, -1), F32(out, -1), F32(out, -1);
            Value(out, 14);
        }
        if (iv > 2) Value(out, 15), Value(out, 16), Value(out, 17);
        if (iv > 5) Value(out, 18);
        if (iv > 6) Value(out, 19), Value(out, 20);
        if (iv > 7) Value(out, 21), Value(out, 22);
        if (iv < 10) F32(out, -1);
        Value(out, 23);
        if (iv > 8) Value(out, 24);
        if (iv > 5) Value(out, 25), Value(out, 26);
        if (iv > 10) Value(out, 27), Value(out, 28), Value(out, 29);
        return out;
    }

    static void U8(std::string& out, int32_t v) { out += static_cast<char>(v & 0xFF); }
    static void I32(std::string& out, int32_t v) {
        // Shifting the unsigned value takes the bytes from the lowest up and is well defined for
        // negative numbers too: -2 is written as FE FF FF FF.
        for (int i = 0; i < 4; ++i) U8(out, static_cast<int32_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    static void F32(std::string& out, float v) { I32(out, std::bit_cast<int32_t>(v)); }
    // Sound value n (1-based, as the format numbers them).
    void Value(std::string& out, int n) const { F32(out, values[n - 1]); }
};

// Every value that reading an engine may change.
std::vector<float> Fingerprint(const EngineModel& e) {
    // Everything goes into one list of floats, so that a single comparison covers the engine and
    // its sound. Values derived by Configure are not included, since reading does not set them.
    std::vector<float> all = {float(e.engineFlags), e.displacement,       float(e.cylinders), float(e.layout),
                              e.maxBoost,           e.turboInertiaFactor, e.torqueFactor,     e.widthFactor,
                              e.torqueCap,          e.revLimit,           e.speedFactor};
    all.insert(all.end(), e.soundState.begin(), e.soundState.end());
    all.insert(all.end(), e.sound.soundValues.begin(), e.sound.soundValues.end());
    for (const EngineWave& wave : e.waves) {
        all.push_back(wave.kind);
        all.push_back(wave.flags);
        // The count goes in before the samples, so two engines whose waves are divided differently
        // cannot give the same list.
        all.push_back(float(wave.Count()));
        all.insert(all.end(), wave.samples.begin(), wave.samples.end());
    }
    return all;
}

// An engine unlike anything the images hold, to show what reading replaced.
EngineModel SentinelEngine() {
    EngineModel e;
    e.SetDefaults();
    // The image does not have bit 0x100, so the flag check can tell whether the flags were
    // replaced or merely added to.
    e.engineFlags = 0x100 | ENGINE_TURBO;
    e.turboInertiaFactor = -3;
    e.widthFactor = -4;
    e.torqueCap = -5;
    e.revLimit = -6;
    for (int i = 0; i < kEngineSoundValueCount; ++i) e.sound.soundValues[i] = -1.0f - float(i);
    // Three samples where the image has two, so a wave that was overwritten but not resized would
    // be noticed.
    for (int i = 0; i < kEngineWaveCount; ++i) e.waves[i].samples = {7, 7, 7};
    e.soundState.fill(9);
    return e;
}

std::string LastMessageLine() {
    const MessageArea& area = g_messageArea;
    return area.lineCount > 0 ? area.live[area.lineCount - 1].text : "";
}

// Reads an image from memory as an engine file is read: into `engine`, its
// sound into `target`.
bool ReadImage(const std::string& image, EngineModel& engine, EngineModel& target, bool engineOnly = false) {
    // A non-zero result from the open means that the stream refused the image for its magic or
    // file version, and the engine's reader is then not run. `engine` and `target` may be the same
    // object, as they are for a car that takes its own sound.
    DataFile stream;
    int32_t version = 0;
    if (OpenDataFileFromMemory(stream, image.data(), image.size(), kEngineFileMagic, version,
                               kEngineFileVersion))
        return false;
    return engine.Read(stream, version, target, engineOnly);
}

class EngineFile : public testing::Test {
protected:
    // The message area is a global, so a line left by an earlier test would be taken for this
    // one's.
    void SetUp() override { ClearMessageLines(); }
    TempFolder folder;
};

// The engine starts with marker values, so a field that the reader skipped would be written out
// wrong and break the byte comparison. The second round goes through a file on disk and asks for
// it in capitals, which must still find first.eng.
TEST_F(EngineFile, WritesTheStoredLayoutAndReadsItBackByteForByte) {
    const StoredEngineImage image;
    EngineModel engine = SentinelEngine();
    ASSERT_TRUE(ReadImage(image.Bytes(), engine, engine));
    ASSERT_TRUE(engine.WriteEngineFile((folder / "first.eng").c_str(), nullptr));
    EXPECT_EQ(folder.Read("first.eng"), image.Bytes());

    EngineModel again;
    again.SetDefaults();
    ASSERT_TRUE(again.ReadEngineFile((folder / "FIRST.ENG").c_str(), nullptr, again));
    ASSERT_TRUE(again.WriteEngineFile((folder / "second.eng").c_str(), nullptr));
    EXPECT_EQ(folder.Read("second.eng"), image.Bytes());
    EXPECT_EQ(LastMessageLine(), "");
}

// The turbo and dump valve waves are dropped when the engine has no turbo, which makes the file 16
// bytes shorter. The flags are written as the two layout marks whatever the engine held, and bit
// 0x200 does not reach the file.
TEST_F(EngineFile, WriterEmptiesTurboWavesOfAnEngineWithoutTurboAndMarksItsLayout) {
    StoredEngineImage image;
    image.flags = ENGINE_SPEEDS_STORED | ENGINE_VERSION_STORED;
    EngineModel engine;
    ASSERT_TRUE(ReadImage(image.Bytes(), engine, engine));
    engine.engineFlags = 0x200; // no layout bits, and one the file does not keep
    ASSERT_TRUE(engine.WriteEngineFile((folder / "na.eng").c_str(), nullptr));

    image.waves[ENGINEWAVE_TURBO].clear();
    image.waves[ENGINEWAVE_DUMP_VALVE].clear();
    EXPECT_EQ(folder.Read("na.eng"), image.Bytes());
    // The writer empties the waves of the engine itself, not just of the file, so writing changes
    // the engine.
    EXPECT_EQ(engine.waves[ENGINEWAVE_TURBO].Count(), 0);
}

// The sound starts after 8 header bytes, 4 of flags, 4 of version, 4 of displacement, 4 for
// cylinders and layout and seven floats. An engine-only write must therefore equal the first 52
// bytes of the whole file.
TEST_F(EngineFile, EngineOnlyWriteLeavesTheSoundOut) {
    StoredEngineImage image;
    EngineModel engine;
    ASSERT_TRUE(ReadImage(image.Bytes(), engine, engine));
    DataFile stream;
    ASSERT_TRUE(CreateDataFile(stream, nullptr, (folder / "part.eng").c_str(), kEngineFileMagic, 251));
    engine.Write(stream, true);
    // The stream is closed before the file is read back, so that everything written has reached
    // it.
    ASSERT_TRUE(CloseDataFile(stream));
    const std::string whole = image.Bytes();
    EXPECT_EQ(folder.Read("part.eng"), whole.substr(0, 8 + 4 + 4 + 4 + 4 + 4 * 7));
}

// Each stored version holds its own subset of the values; what it does not
// hold keeps the value the engine (or the sound target) had.
TEST_F(EngineFile, ReadsEveryStoredVersion) {
    for (int iv = 0; iv <= kEngineStoredVersion; ++iv) {
        SCOPED_TRACE("stored version " + std::to_string(iv));
        StoredEngineImage image;
        image.iv = iv;
        // Version 0 has no version block; the newest version marks its speed values.
        image.flags = iv == 0    ? ENGINE_TURBO
                      : iv == 14 ? ENGINE_TURBO | ENGINE_VERSION_STORED | ENGINE_SPEEDS_STORED
                                 : ENGINE_TURBO | ENGINE_VERSION_STORED;
        // Two separate objects show where each value goes: the engine data to the first, the waves
        // and sound values to the second.
        EngineModel engine = SentinelEngine();
        EngineModel target = SentinelEngine();
        ASSERT_TRUE(ReadImage(image.Bytes(), engine, target));

        // Whatever the version, the engine ends up with both layout marks set, because it is now
        // held in the newest form. The marker bit 0x100 is gone.
        EXPECT_EQ(engine.engineFlags, ENGINE_TURBO | ENGINE_VERSION_STORED | ENGINE_SPEEDS_STORED);
        EXPECT_EQ(engine.displacement, image.displacement);
        EXPECT_EQ(engine.speedFactor, image.speedFactor);
        EXPECT_EQ(engine.turboInertiaFactor, iv > 12 ? image.turboInertiaFactor : -3);
        // Before version 14 these images lack the speeds flag, so the three values are not in the
        // bytes and the markers -4, -5 and -6 stay.
        EXPECT_EQ(engine.widthFactor, iv >= 14 ? image.widthFactor : -4);
        EXPECT_EQ(engine.torqueCap, iv >= 14 ? image.torqueCap : -5);
        EXPECT_EQ(engine.revLimit, iv >= 14 ? image.revLimit : -6);
        // The sound went to the target only.
        EXPECT_EQ(engine.sound.soundValues[0], -1);
        // The sound state is not stored. Reading new sound clears it, so the target does not carry
        // on from the old engine's state.
        EXPECT_EQ(target.soundState, (std::array<float, 8>{}));

        const int waveCount = iv >= 8 ? 8 : iv >= 6 ? iv : 4;
        const std::vector<float> kept = {7, 7, 7};
        for (int i = 0; i < kEngineWaveCount; ++i) {
            EXPECT_EQ(target.waves[i].samples, i < waveCount ? image.waves[i] : kept) << "wave " << i;
        }
        // Value n is in stored versions from the first version that has it.
        const int since[kEngineSoundValueCount] = {0, 12, 0, 0, 0, 0, 0, 9, 5, 0, 0, 6,  6,  5, 3,
                                                   3, 3,  6, 7, 7, 8, 8, 0, 9, 6, 6, 11, 11, 11};
        // An entry of 0 means that every version has the value. Value 9 has entry 5: at version 4
        // the target keeps its marker -9, and from version 5 on it gets 1008.
        for (int i = 0; i < kEngineSoundValueCount; ++i) {
            EXPECT_EQ(target.sound.soundValues[i], iv >= since[i] ? image.values[i] : -1.0f - float(i))
                << "value " << i + 1;
        }
    }
}

// The engine-only flag takes effect from stored version 8. A version 7 image is read to its end
// and its sound still reaches the target, so the two fingerprints differ there. The engine part is
// read in each case.
TEST_F(EngineFile, EngineOnlyReadStopsBeforeTheSoundFromVersion8) {
    for (int iv : {7, 8, 14}) {
        SCOPED_TRACE("stored version " + std::to_string(iv));
        StoredEngineImage image;
        image.iv = iv;
        EngineModel engine = SentinelEngine();
        EngineModel target = SentinelEngine();
        const std::vector<float> before = Fingerprint(target);
        ASSERT_TRUE(ReadImage(image.Bytes(), engine, target, true));
        EXPECT_EQ(engine.displacement, image.displacement);
        EXPECT_EQ(Fingerprint(target) == before, iv > 7);
    }
}

// The table stores the address of a message variable, not its text, so the text is looked up when
// the test runs. The changes are lambdas without captures, which convert to plain function
// pointers.
struct Corruption {
    const char* what;
    void (*apply)(StoredEngineImage&);
    const char* const* message; // the line shown, null: the stream's own refusal
};

// The message depends on where the reading stops. Bad waves report CouldNotReadWave, while bad
// engine fields, bad sound values and a later stored version report CouldNotReadEngine. A later
// file version is refused by the stream before the engine is read, so it adds no line.
const Corruption kCorruptions[] = {
    {"later stored version", [](StoredEngineImage& i) { i.iv = 15; }, &msg::CouldNotReadEngine},
    {"later file version", [](StoredEngineImage& i) { i.fileVersion = 252; }, nullptr},
    {"NaN displacement", [](StoredEngineImage& i) { i.displacement = kNaN; }, &msg::CouldNotReadEngine},
    {"infinite rev limit", [](StoredEngineImage& i) { i.revLimit = INFINITY; }, &msg::CouldNotReadEngine},
    {"no cylinders", [](StoredEngineImage& i) { i.cylinders = 0; }, &msg::CouldNotReadEngine},
    {"13 cylinders", [](StoredEngineImage& i) { i.cylinders = 13; }, &msg::CouldNotReadEngine},
    {"unknown layout", [](StoredEngineImage& i) { i.layout = 3; }, &msg::CouldNotReadEngine},
    {"zero width factor", [](StoredEngineImage& i) { i.widthFactor = 0; }, &msg::CouldNotReadEngine},
    {"zero rev limit", [](StoredEngineImage& i) { i.revLimit = 0; }, &msg::CouldNotReadEngine},
    {"zero torque factor", [](StoredEngineImage& i) { i.torqueFactor = 0; }, &msg::CouldNotReadEngine},
    {"NaN sound value", [](StoredEngineImage& i) { i.values[SOUNDVAL_TAIL_MIX] = kNaN; },
     &msg::CouldNotReadEngine},
    {"turbo recorded at 0 rpm", [](StoredEngineImage& i) { i.values[SOUNDVAL_TURBO_RECORDED_SPEED] = 0; },
     &msg::CouldNotReadEngine},
    {"gear whine recorded at 0 rpm",
     [](StoredEngineImage& i) { i.values[SOUNDVAL_GEAR_WHINE_RECORDED_SPEED] = 0; },
     &msg::CouldNotReadEngine},
    {"unevenness that silences the last pipes",
     [](StoredEngineImage& i) { i.values[SOUNDVAL_UNEVENNESS] = -0.1f; }, &msg::CouldNotReadEngine},
    {"unknown wave kind", [](StoredEngineImage& i) { i.waveKinds[5] = 4; }, &msg::CouldNotReadWave},
    {"NaN sample", [](StoredEngineImage& i) { i.waves[7][1] = kNaN; }, &msg::CouldNotReadWave},
    {"wave count too large", [](StoredEngineImage& i) { i.firstWaveCount = 0x7FFFFFFF; },
     &msg::CouldNotReadWave},
    {"negative wave count", [](StoredEngineImage& i) { i.firstWaveCount = -2; }, &msg::CouldNotReadWave},
};

// Some faults, such as a NaN in the sound values, come after the engine fields and all the waves.
// Nothing may be stored in either object until the last value has been read and checked.
TEST_F(EngineFile, RefusesDamagedEnginesAndChangesNothing) {
    for (const Corruption& corruption : kCorruptions) {
        SCOPED_TRACE(corruption.what);
        ClearMessageLines();
        StoredEngineImage image;
        corruption.apply(image);
        EngineModel engine = SentinelEngine();
        EngineModel target = SentinelEngine();
        // Makes the target differ from the engine, so their two fingerprints cannot be mistaken
        // for each other.
        target.sound.soundValues[0] = 5;
        const std::vector<float> engineBefore = Fingerprint(engine), targetBefore = Fingerprint(target);

        EXPECT_FALSE(ReadImage(image.Bytes(), engine, target));
        EXPECT_EQ(Fingerprint(engine), engineBefore);
        EXPECT_EQ(Fingerprint(target), targetBefore);
        EXPECT_EQ(LastMessageLine(), corruption.message ? *corruption.message : "");
    }
}

// Tries each length from 0 to one byte short of the whole, so the cut falls in the header, the
// fields, a wave and the sound values in turn. Even when just the end of the last value is
// missing, all the values read before it must be dropped.
TEST_F(EngineFile, RefusesEveryTruncationAndChangesNothing) {
    const std::string whole = StoredEngineImage().Bytes();
    for (size_t size = 0; size < whole.size(); ++size) {
        EngineModel engine = SentinelEngine();
        const std::vector<float> before = Fingerprint(engine);
        EXPECT_FALSE(ReadImage(whole.substr(0, size), engine, engine)) << size << " bytes";
        EXPECT_EQ(Fingerprint(engine), before) << size << " bytes";
    }
}

// The same refusals through a file on disk, where ReadEngineFile opens the stream itself. Changing
// byte 3 of the magic makes it QVRXNG.
TEST_F(EngineFile, FileReaderRefusesWrongMagicAndLaterVersions) {
    StoredEngineImage later;
    later.fileVersion = 252;
    std::string wrongMagic = StoredEngineImage().Bytes();
    wrongMagic[3] = 'X';
    for (const std::string& bytes : {later.Bytes(), wrongMagic}) {
        folder.Write("bad.eng", bytes);
        EngineModel engine = SentinelEngine();
        const std::vector<float> before = Fingerprint(engine);
        EXPECT_FALSE(engine.ReadEngineFile((folder / "bad.eng").c_str(), nullptr, engine));
        EXPECT_EQ(Fingerprint(engine), before);
    }
    EngineModel engine;
    EXPECT_FALSE(engine.ReadEngineFile((folder / "missing.eng").c_str(), nullptr, engine));
}

// --- the running engine --------------------------------------------------------

// A 1.6 litre saloon engine, configured.
EngineModel SaloonEngine() {
    EngineModel e;
    e.SetDefaults();
    e.displacement = 1598;
    e.cylinders = 4;
    e.speedFactor = 0.54f;
    // Speeds are held in radians per second: 7200 rpm divided by 9.549 is about 754.
    e.revLimit = 7200 / kRpm;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns an engine.
    EXPECT_TRUE(e.Configure(VehicleClassTable()[VCLASS_SALOON]));
    return e;
}

// The unit is chosen before rounding: 999.6 is below 1000 and prints as 1000 cc, while 1000 itself
// prints as 1.0 litre. A cylinder count without a name of its own, such as an inline 7, prints as
// a question mark.
TEST(EngineModel, DescribeGivesTheGarageTexts) {
    struct Case {
        float displacement;
        int32_t cylinders;
        int32_t layout;
        bool turbo;
        const char* text;
    };
    const Case cases[] = {
        {1598, 4, ENGINE_INLINE, false, "Engine : 1.6 litre inline 4"},
        {599, 4, ENGINE_INLINE, false, "Engine : 599 cc inline 4"},
        {1998, 4, ENGINE_INLINE, true, "Engine : 2.0 litre turbocharged inline 4"},
        {125, 1, ENGINE_INLINE, false, "Engine : 125 cc single"},
        {2398, 8, ENGINE_V, false, "Engine : 2.4 litre V 8"},
        {3598, 6, ENGINE_FLAT, false, "Engine : 3.6 litre flat 6"},
        {999.6f, 2, ENGINE_V, false, "Engine : 1000 cc V twin"},
        {1000, 3, ENGINE_INLINE, false, "Engine : 1.0 litre inline triple"},
        {5496, 12, ENGINE_V, false, "Engine : 5.5 litre V 12"},
        {2500, 7, ENGINE_INLINE, false, "Engine : 2.5 litre inline ?"},
    };
    for (const Case& c : cases) {
        EngineModel e;
        e.displacement = c.displacement;
        e.cylinders = c.cylinders;
        e.layout = c.layout;
        e.engineFlags = c.turbo ? ENGINE_TURBO : 0;
        char engine[kEngineTextSize], torque[kEngineTextSize], power[kEngineTextSize];
        e.Describe(engine, torque, power);
        EXPECT_STREQ(engine, c.text);
    }

    EngineModel e;
    // The texts convert from Nm, watts and radians per second. 150 Nm times 0.7376 is 110.6, shown
    // as 111 lbft, and 100000 W is 134.1 bhp, shown as 134.
    e.displacement = 1598;
    e.maxTorque = 150;
    e.maxTorqueSpeed = 4000 / kRpm;
    e.maxPower = 100000;
    e.maxPowerSpeed = 6000 / kRpm;
    char engine[kEngineTextSize], torque[kEngineTextSize], power[kEngineTextSize];
    e.Describe(engine, torque, power);
    EXPECT_STREQ(torque, "Torque : 150 Nm (111 lbft) @ 4000 rpm");
    EXPECT_STREQ(power, "Power : 100 kW (134 bhp) @ 6000 rpm");
}

// The order depends on the number of cylinders and the layout, and for a V 8 on the cross-plane
// flag as well. Configure clamps the design first, so the class used here must allow all the
// counts from 1 to 12.
TEST(EngineModel, FiringOrderFollowsCylindersAndLayout) {
    struct Case {
        int32_t cylinders;
        int32_t layout;
        int32_t flags;
        std::vector<int> order;
    };
    const Case cases[] = {
        {4, ENGINE_INLINE, 0, {1, 3, 4, 2}},
        {4, ENGINE_FLAT, 0, {1, 3, 2, 4}},
        {6, ENGINE_INLINE, 0, {1, 5, 3, 6, 2, 4}},
        {6, ENGINE_V, 0, {1, 5, 3, 6, 2, 4}},
        {6, ENGINE_FLAT, 0, {1, 6, 3, 2, 5, 4}},
        {8, ENGINE_V, ENGINE_CROSS_PLANE, {1, 8, 4, 3, 6, 5, 7, 2}},
        {8, ENGINE_V, 0, {1, 8, 5, 4, 7, 2, 3, 6}},
        {8, ENGINE_FLAT, ENGINE_CROSS_PLANE, {1, 6, 2, 5, 8, 3, 7, 4}},
        {12, ENGINE_V, 0, {1, 7, 5, 11, 3, 9, 6, 12, 2, 8, 4, 10}},
        // Other counts fire in cylinder order, numbered from 1 as the synthesis reads them.
        {1, ENGINE_INLINE, 0, {1}},
        {3, ENGINE_INLINE, 0, {1, 2, 3}},
        {5, ENGINE_INLINE, 0, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        EngineModel e;
        e.SetDefaults();
        e.displacement = 3000;
        e.cylinders = c.cylinders;
        e.layout = c.layout;
        e.engineFlags = c.flags;
        e.revLimit = 800;
        ASSERT_TRUE(e.Configure(VehicleClassTable()[VCLASS_TOURING_CAR]));
        const std::vector<int> order(e.firingOrder.begin(), e.firingOrder.begin() + c.cylinders);
        EXPECT_EQ(order, c.order) << c.cylinders << " cylinders, layout " << c.layout;
        // Entries past the last cylinder hold their own number, so entry 8 of a V 8 is 9. The
        // whole array is thus defined whatever the cylinder count.
        for (size_t i = c.cylinders; i < e.firingOrder.size(); ++i) EXPECT_EQ(e.firingOrder[i], i + 1);
    }
}

// Both ends of the range are tried. The saloon class allows 1000 to 2000 cc and 1 to 4 cylinders,
// and the boost is held within 0 to 3. The second call works on the same engine, which shows that
// Configure can be repeated after a design change.
TEST(EngineModel, ConfigureClampsTheDesignIntoItsClass) {
    EngineModel e;
    e.SetDefaults();
    e.engineFlags = ENGINE_TURBO;
    e.displacement = 5000;
    e.cylinders = 8;
    e.maxBoost = 4;
    e.revLimit = 700;
    // A turbo engine needs this, because Configure refuses a turbo without inertia.
    e.turboInertiaFactor = 0.4f;
    ASSERT_TRUE(e.Configure(VehicleClassTable()[VCLASS_SALOON]));
    EXPECT_EQ(e.displacement, 2000);
    EXPECT_EQ(e.cylinders, 4);
    EXPECT_EQ(e.maxBoost, 3);
    // About 1000 rpm. The idle speed comes from the class and not from the design.
    EXPECT_EQ(e.idleSpeed, 104.71f);

    e.displacement = 100;
    e.cylinders = 0;
    e.maxBoost = -1;
    ASSERT_TRUE(e.Configure(VehicleClassTable()[VCLASS_SALOON]));
    EXPECT_EQ(e.displacement, 1000);
    EXPECT_EQ(e.cylinders, 1);
    EXPECT_EQ(e.maxBoost, 0);
}

// The steps divide by the width, inertia, clutch stiffness and turbo inertia:
// a design without them is refused and the engine stays as it was.
TEST(EngineModel, ConfigureRefusesEnginesThatCannotRun) {
    struct Case {
        const char* what;
        int32_t row;
        void (*apply)(EngineModel&);
    };
    const Case cases[] = {
        {"the unnamed class has no engine columns", VCLASS_NONE, [](EngineModel&) {}},
        {"flat torque curve", VCLASS_SALOON, [](EngineModel& e) { e.widthFactor = 0; }},
        {"no torque", VCLASS_SALOON, [](EngineModel& e) { e.torqueFactor = 0; }},
        {"cap below the friction", VCLASS_SALOON, [](EngineModel& e) { e.torqueCap = -1; }},
        {"no rev range", VCLASS_SALOON, [](EngineModel& e) { e.revLimit = 0; }},
        {"no inertia", VCLASS_SALOON, [](EngineModel& e) { e.inertiaFactor = 0; }},
        {"turbo without inertia", VCLASS_SALOON,
         [](EngineModel& e) {
             e.engineFlags = ENGINE_TURBO;
             e.turboInertiaFactor = 0;
         }},
        {"NaN design", VCLASS_SALOON, [](EngineModel& e) { e.speedFactor = kNaN; }},
    };
    for (const Case& c : cases) {
        // The engine has been configured once, so it holds real derived values that a
        // half-finished second Configure would disturb.
        EngineModel e = SaloonEngine();
        c.apply(e);
        // Copied after the fault is put in, so the comparison is with the faulty design as given.
        // The displacement check shows that nothing was clamped before the refusal.
        EngineModel before = e;
        EXPECT_FALSE(e.Configure(VehicleClassTable()[c.row])) << c.what;
        EXPECT_EQ(e.peakTorque, before.peakTorque) << c.what;
        EXPECT_EQ(e.maxPower, before.maxPower) << c.what;
        EXPECT_EQ(e.displacement, before.displacement) << c.what;
        EXPECT_EQ(e.firingOrder, before.firingOrder) << c.what;
    }
}

// The derived values feed the multiplayer checks: every build must give
// these very bits.
TEST(EngineModel, DeterminismOfTheDerivedValues) {
    // A tolerance would hide the small rounding differences that matter here, so the floats are
    // compared as bit patterns. A change in the order of the arithmetic in Configure can change
    // the last bit and fail this test.
    struct Design {
        int32_t row;
        float displacement;
        int32_t cylinders;
        int32_t flags;
        float cap;
    };
    struct Case {
        Design design;
        // Peak torque, peak speed, curve width, inertia, turbo scale, best torque and power, clutch capacity.
        std::array<uint32_t, 8> bits;
    };
    // The words are IEEE floats: 0x43263127 is about 166.2. In the last row the best torque,
    // 0x44020000, is exactly 520, which is the design's cap, and the clutch capacity, 0x44360000,
    // is 728.
    const Case cases[] = {
        {{VCLASS_SALOON, 1598, 4, 0, 0},
         {0x43263127, 0x4417A888, 0x440B0527, 0x3E0E0447, 0x3D232D23, 0x43128C61, 0x47B7A781, 0x43C229D9}},
        {{VCLASS_TOURING_CAR, 1998, 4, ENGINE_TURBO, 0},
         {0x4357C8B5, 0x440CC681, 0x44010B4B, 0x3E41335B, 0x3D44AA33, 0x43A9D5D2, 0x484D5804, 0x4404121B}},
        {{VCLASS_OPEN_WHEEL_V8, 2398, 8, 0, 0},
         {0x439978D5, 0x446817D1, 0x4454C080, 0x3D5BF69B, 0x3DE6768F, 0x4392554F, 0x48801C5D, 0x43CCDDD5}},
        {{VCLASS_GT, 3496, 8, ENGINE_TURBO | ENGINE_CROSS_PLANE, 520},
         {0x43C745A2, 0x444CAF9C, 0x443BA0FA, 0x3E776255, 0x3DF125E9, 0x44020000, 0x48E39F7C, 0x44360000}},
    };
    for (const Case& c : cases) {
        EngineModel e;
        e.SetDefaults();
        e.displacement = c.design.displacement;
        e.cylinders = c.design.cylinders;
        e.engineFlags = c.design.flags;
        e.torqueCap = c.design.cap;
        e.maxBoost = 0.7f;
        e.turboInertiaFactor = 0.6f;
        e.speedFactor = 0.6f;
        e.revLimit = 900;
        ASSERT_TRUE(e.Configure(VehicleClassTable()[c.design.row]));
        const std::array<uint32_t, 8> bits = {
            std::bit_cast<uint32_t>(e.peakTorque), std::bit_cast<uint32_t>(e.peakSpeed),
            std::bit_cast<uint32_t>(e.curveWidth), std::bit_cast<uint32_t>(e.engineInertia),
            std::bit_cast<uint32_t>(e.turboScale), std::bit_cast<uint32_t>(e.maxTorque),
            std::bit_cast<uint32_t>(e.maxPower),   std::bit_cast<uint32_t>(e.clutchCapacity),
        };
        // Printed in the form of the table, so a failure shows the values that this build gave
        // next to those expected.
        std::string hex;
        for (uint32_t b : bits) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X, ", b);
            hex += text;
        }
        EXPECT_EQ(bits, c.bits) << "class " << c.design.row << ": " << hex;
    }
}

// The fade-in ends at 1.5 times the idle speed. Just below that point the torque must agree with
// the full curve to a thousandth, since a jump there would be felt as the engine picks up.
TEST(EngineModel, TorqueFadesInBelowIdleAndIsCapped) {
    EngineModel e = SaloonEngine();
    EXPECT_EQ(e.TorqueAt(0), 0);
    EXPECT_EQ(e.TorqueAt(-10), 0);
    EXPECT_EQ(e.FrictionTorqueAt(0), 0);
    // Smooth at the end of the fade-in, rising through it.
    const float edge = 1.5f * e.idleSpeed;
    EXPECT_NEAR(e.TorqueAt(edge * 0.9999f), e.TorqueAt(edge), e.TorqueAt(edge) * 1e-3f);
    float last = 0;
    for (float w = 1; w < edge; w += 1) {
        EXPECT_GT(e.TorqueAt(w), last) << w;
        last = e.TorqueAt(w);
    }

    e.engineFlags = ENGINE_TURBO;
    e.maxBoost = 1;
    e.torqueCap = 200;
    for (float w = 10; w < e.revLimit; w += 10) {
        // Friction is negative, so the crank gets friction plus (1 + boost) times the torque, with
        // a factor of 2 at a full boost of 1. That sum has to stay under the cap of 200. Configure
        // is not called again, so TorqueAt applies the cap as it runs.
        EXPECT_LE(e.FrictionTorqueAt(w) + 2 * e.TorqueAt(w), 200.001f) << w;
    }
}

// The cut falls from 1 to 0 over the last percent below the limit: at 0.995 it is (1 - 0.995) /
// 0.01 = 0.5. Below that band the step leaves the variable alone, which is why it starts at -7. At
// the limit itself there is no combustion but no wear yet.
TEST(EngineModel, RevLimiterCutsTheLastPercentAndOverRevvingWears) {
    struct Case {
        float share;     // engine speed as a share of the rev limit
        float cutOut;    // what the step reports (-7: left as it was)
        bool combustion; // whether the engine still drives itself
        bool wears;      // whether it loses condition
    };
    const Case cases[] = {
        {0.98f, -7, true, false}, {0.99f, -7, true, false}, {0.995f, 0.5f, true, false},
        {1.0f, 0, false, false},  {1.1f, 0, false, true},
    };
    for (const Case& c : cases) {
        EngineModel e = SaloonEngine();
        e.running = 1;
        e.throttle = 1;
        e.revLimit = 700;
        const float w = c.share * e.revLimit;
        e.engineSpeed = w;
        e.clutchTorque = 300; // a load that keeps it from revving past the limit
        float power = 0, cut = -7;
        e.StepFree(0.01f, power, cut);
        EXPECT_NEAR(cut, c.cutOut, 1e-3f) << c.share;
        // Without combustion the engine slows by its friction and the load alone.
        const float frictionOnly = w + (e.FrictionTorqueAt(w) - 300) / e.engineInertia * 0.01f;
        if (c.combustion) {
            EXPECT_GT(e.engineSpeed, frictionOnly) << c.share;
        } else {
            EXPECT_FLOAT_EQ(e.engineSpeed, frictionOnly) << c.share;
        }
        if (c.wears) {
            // Wear uses the speed after the step and grows with the square of the excess. At 5
            // percent over the limit a step would cost 0.01 * 0.05 * 0.05 = 0.000025 of the
            // condition.
            const float over = (e.engineSpeed - e.revLimit) / e.revLimit;
            EXPECT_FLOAT_EQ(e.condition, 1 - 0.01f * over * over) << c.share;
        } else {
            EXPECT_EQ(e.condition, 1) << c.share;
        }
    }
}

// The free step lets the turbo spool up over time, here for 1000 steps of 0.01 s. The waste gate
// must hold the highest boost seen to within a thousandth of maxBoost, not just the final one.
TEST(EngineModel, TurboSpoolsUpToTheWasteGate) {
    EngineModel e;
    e.SetDefaults();
    e.engineFlags = ENGINE_TURBO;
    e.displacement = 1998;
    e.maxBoost = 0.8f;
    e.turboInertiaFactor = 0.4f;
    e.speedFactor = 0.4f;
    e.revLimit = 700;
    ASSERT_TRUE(e.Configure(VehicleClassTable()[VCLASS_TOURING_CAR]));
    e.running = 1;
    e.throttle = 1;
    float highest = 0, power = 0, cut = 0;
    for (int step = 0; step < 1000; ++step) {
        // Set again before each step, because StepFree changes the engine speed and would
        // otherwise carry it away from 550.
        e.engineSpeed = 550; // held by the load
        e.clutchTorque = 0;
        e.StepFree(0.01f, power, cut);
        highest = std::max(highest, e.boost);
    }
    EXPECT_GT(e.boost, 0.95f * e.maxBoost);
    EXPECT_LE(highest, e.maxBoost * 1.001f);

    e.throttle = 0.5f;
    // The coupled step does not spool. It sets the turbo straight to the throttle's share of full
    // speed, so half throttle gives a boost of 0.8 * 0.5 = 0.4 in a single step.
    e.StepCoupled(0.01f, power, cut);
    EXPECT_FLOAT_EQ(e.turboSpeed, kTurboFullSpeed * 0.5f);
    EXPECT_FLOAT_EQ(e.boost, 0.4f);
    EXPECT_FLOAT_EQ(e.smoothSpeed, e.engineSpeed);
}

// The clutch acts as a spring between the crank and clutch angles. When the spring would carry
// more than the capacity, the clutch slips: the torque stays at the capacity and the angles are
// drawn together until stiffness times their difference matches it. Without that, the wind-up
// would stay stored and come back later.
TEST(EngineModel, ClutchSlipsAboveItsCapacityAndHeatsUp) {
    EngineModel e = SaloonEngine();
    e.clutchPedal = 0;
    e.crankAngle = 10; // far wound up: more than the clutch holds
    e.clutchAngle = 0;
    e.StepClutch();
    EXPECT_EQ(e.clutchSlipping, 1);
    EXPECT_FLOAT_EQ(e.clutchTorque, e.clutchCapacity);
    EXPECT_GT(e.clutchHeat, 0);
    EXPECT_NEAR((e.crankAngle - e.clutchAngle) * e.clutchStiffness, e.clutchCapacity,
                e.clutchCapacity * 1e-5f);

    // Slipping holds 10 percent less; gripping again lets the heat decay.
    e.crankAngle = e.clutchAngle - 10;
    // Saved before the step, because the torque is worked out with the heat from before it. The
    // first slip started cold and so reached the full capacity. This one is wound the other way,
    // hence the negative sign.
    const float heat = e.clutchHeat;
    e.StepClutch();
    EXPECT_NEAR(e.clutchTorque, -0.9f * (1 - heat) * e.clutchCapacity, 1e-3f);
    // A wind-up this small is within what the slipping clutch can hold, so it grips again and the
    // heat shrinks by two millionths in the step.
    e.crankAngle = e.clutchAngle + 0.001f;
    const float warm = e.clutchHeat;
    e.StepClutch();
    EXPECT_EQ(e.clutchSlipping, 0);
    EXPECT_FLOAT_EQ(e.clutchHeat, warm * 0.999998f);

    e.hasClutch = 0;
    e.StepClutch();
    EXPECT_EQ(e.clutchTorque, 0);
}

// The starter turns the engine to a quarter of its idle speed and reports true, and a second call
// while it is turning reports false. StartAtIdle skips that phase and sets the engine running at
// idle.
TEST(EngineModel, StarterTachoAndBox) {
    EngineModel e = SaloonEngine();
    EXPECT_TRUE(e.StartWithStarter());
    EXPECT_FLOAT_EQ(e.engineSpeed, e.idleSpeed / 4);
    EXPECT_FALSE(e.StartWithStarter());
    e.Stop();
    e.StartAtIdle();
    EXPECT_EQ(e.running, 1);
    EXPECT_EQ(e.engineSpeed, e.idleSpeed);

    struct Tacho {
        float rpm;
        TachoScale scale;
    };
    for (const Tacho& t : {Tacho{7200, {1, 14, 8}}, Tacho{18700, {1, 37, 20}}, Tacho{20600, {2, 20, 23}},
                           Tacho{6400, {1, 12, 7}}}) {
        // The scale follows the rev limit in thousands of rpm. The mark counts match whole half
        // steps: 7.2 with a step of 1 gives 14, and 20.6 with a step of 2 gives 20.
        e.revLimit = t.rpm / kRpm;
        const TachoScale scale = e.GetTachoScale();
        EXPECT_EQ(scale.step, t.scale.step) << t.rpm;
        EXPECT_EQ(scale.markCount, t.scale.markCount) << t.rpm;
        EXPECT_EQ(scale.top, t.scale.top) << t.rpm;
    }

    // The cube root of 1000 cc is 10 cm, so an x of 0.16 stands for 1.6 units. Turning the engine
    // swaps its length and its width.
    e.displacement = 1000; // a box of 10 cm per unit
    for (auto [layout, x, y, z] :
         {std::tuple{ENGINE_INLINE, 0.16f, 0.34f, 0.18f}, std::tuple{ENGINE_FLAT, 0.32f, 0.26f, 0.12f},
          std::tuple{ENGINE_V, 0.24f, 0.26f, 0.16f}}) {
        e.layout = layout;
        const FloatVec3 box = e.GetBoxSize(false), turned = e.GetBoxSize(true);
        EXPECT_NEAR(box.x, x, 1e-5f);
        EXPECT_NEAR(box.y, y, 1e-5f);
        EXPECT_NEAR(box.z, z, 1e-5f);
        EXPECT_EQ(turned.x, box.y);
        EXPECT_EQ(turned.y, box.x);
    }
    EXPECT_FLOAT_EQ(e.GetMass(), 50);
}

} // namespace
} // namespace qv
