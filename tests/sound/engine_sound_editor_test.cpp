/*
 * Checks how edits to a car's engine sound reach the car, its files and its profile entry. Values
 * go from the editor's working copy into the car through ApplyEngineSoundEdit, which also raises
 * the modified mark, while saving and undoing lower it again. Waves and sounds are read and
 * written by bare names under data/engine, and names that lead out of that folder must be refused.
 * The fixture loads a new MHA car for each test and clears the shared message area around it, so
 * the first message line belongs to the step under test.
 */
#include "sound/engine_sound_editor.h"

#include "core/message_lines.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "scene/view_modes.h"
#include "sound/car_sound_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qv {
namespace {

// A mono 16-bit WAV file of `count` values at `rate`.
std::string MonoWave(uint32_t rate, uint32_t count) {
    std::string out;
    // Low byte first, as WAV files want it: 22050 is 0x5622 and goes out as 22 56.
    const auto u16 = [&out](uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    // The low half goes first, so the four bytes together are little-endian as well.
    const auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out += "RIFF";
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 8 + 16 of the format chunk
    // and 8 of the data chunk's head make 36, plus two bytes a value. 16000 values give 32036.
    u32(36 + count * 2);
    out += "WAVEfmt ";
    // A 16-byte format chunk: PCM, one channel, the rate, bytes per second, bytes per frame and
    // bits per value. The fields must keep this order.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(count * 2);
    // A sawtooth between 0 and 1999, so no value needs a sign: i = 54 gives 1998 and i = 55 wraps
    // from 2035 to 35.
    for (uint32_t i = 0; i < count; ++i) u16(static_cast<uint16_t>((i * 37) % 2000));
    return out;
}

class EngineSoundEditing : public ::testing::Test {
protected:
    void SetUp() override {
        g_messageArea = {};
        test::UseTestCarBodies();
        car = test::LoadTestCar("MHA");
        ASSERT_TRUE(car);
        std::filesystem::create_directories("data/engine");
    }
    void TearDown() override { g_messageArea = {}; }
    static std::string Line() { return g_messageArea.live[0].text; }
    test::GameFolder game;
    std::unique_ptr<CarObject> car;
    EngineSoundEditor editor;
};

TEST_F(EngineSoundEditing, RecordedSpeedsKeepToTheirSteps) {
    // The speeds go to the nearest step with halves rounded up: 72400 / 5000 = 14.48 gives 14
    // steps, 72500 / 5000 = 14.5 gives 15, and 1300 / 500 = 2.6 gives 3. The pipe tone has no step
    // and must come through exactly.
    const struct {
        int32_t index;
        float value, stored;
    } cases[] = {
        {SOUNDVAL_TURBO_RECORDED_SPEED, 72400, 70000},
        {SOUNDVAL_TURBO_RECORDED_SPEED, 72500, 75000},
        {SOUNDVAL_GEAR_WHINE_RECORDED_SPEED, 1234, 1000},
        {SOUNDVAL_GEAR_WHINE_RECORDED_SPEED, 1300, 1500},
        {SOUNDVAL_EXHAUST_PIPE_TONE, 33.3f, 33.3f},
    };
    for (const auto& c : cases) {
        // Starting again from the car's own values leaves one difference to apply, the value of
        // this case.
        editor.working = car->engine.sound;
        editor.working.soundValues[static_cast<size_t>(c.index)] = c.value;
        editor.modified = false;
        ApplyEngineSoundEdit(editor, *car);
        EXPECT_EQ(car->engine.sound.soundValues[static_cast<size_t>(c.index)], c.stored) << c.value;
        EXPECT_TRUE(editor.modified);
    }
}

TEST_F(EngineSoundEditing, TheViewedCarsSoundIsEdited) {
    GameSession session;
    session.viewMode = VIEW_FOLLOW;
    session.viewedCar = car.get();
    // Written to the car and not to the working copy, so the 37 has to be carried over by the
    // change of view. The editor checked here is the global one, not the fixture's.
    car->engine.sound.soundValues[SOUNDVAL_EXHAUST_PIPE_TONE] = 37;
    ApplyViewedCarView(session);
    EXPECT_EQ(g_engineSoundEditor.working.soundValues[SOUNDVAL_EXHAUST_PIPE_TONE], 37);
}

TEST_F(EngineSoundEditing, SourcesSwitchAndSolo) {
    EngineModel& engine = car->engine;
    engine.soundMask = kEngineSoundAll;
    ToggleEngineSoundSource(engine, SOUNDSRC_WIND);
    EXPECT_EQ(engine.soundMask, kEngineSoundAll & ~(1u << SOUNDSRC_WIND));
    // Solo replaces the whole mask, whatever was switched on or off before.
    SoloEngineSoundSource(engine, SOUNDSRC_TURBO);
    EXPECT_EQ(engine.soundMask, 1u << SOUNDSRC_TURBO);
    // Solo on the only source heard: every source again.
    SoloEngineSoundSource(engine, SOUNDSRC_TURBO);
    EXPECT_EQ(engine.soundMask, kEngineSoundAll);
}

TEST_F(EngineSoundEditing, WavesImportWithinTheirLimitsFromPlainNamesOnly) {
    // At 22050 Hz a wave is doubled by putting a value between neighbours: 16000 values become 2 x
    // 16000 - 1 = 31999, and 17000 would become 33999, which is refused. The 44100 Hz pulse keeps
    // its 5000.
    game.Write("data/engine/start16.wav", MonoWave(22050, 16000));
    game.Write("data/engine/start17.wav", MonoWave(22050, 17000));
    game.Write("data/engine/pulse.wav", MonoWave(44100, 5000));
    // A phase other than 0 makes the restart after the import visible.
    car->sound->voices[CARVOICE_STARTER].phase = 77;

    ASSERT_TRUE(ImportEngineWave(nullptr, editor, *car, ENGINEWAVE_STARTER, "start16"));
    EXPECT_EQ(car->engine.waves[ENGINEWAVE_STARTER].Count(), 31999) << "doubled, not looping";
    EXPECT_TRUE(editor.modified);
    EXPECT_EQ(car->sound->voices[CARVOICE_STARTER].phase, 0.0f) << "the sound starts afresh";

    editor.modified = false;
    EXPECT_FALSE(ImportEngineWave(nullptr, editor, *car, ENGINEWAVE_STARTER, "start17"));
    // rfind with position 0 can match at the very start alone, so this is a test for a prefix.
    EXPECT_EQ(Line().rfind("Wave is too long :", 0), 0u) << Line();
    EXPECT_EQ(car->engine.waves[ENGINEWAVE_STARTER].Count(), 31999) << "the old wave stays";
    EXPECT_FALSE(editor.modified);
    // The exhaust pulse takes at most 4096 values; a looping wave 32768.
    EXPECT_FALSE(ImportEngineWave(nullptr, editor, *car, ENGINEWAVE_EXHAUST_PULSE, "pulse"));
    ASSERT_TRUE(ImportEngineWave(nullptr, editor, *car, ENGINEWAVE_AIR_INTAKE, "pulse"));
    EXPECT_EQ(car->engine.waves[ENGINEWAVE_AIR_INTAKE].Count(), 5000);

    // A name that is not plain opens nothing.
    g_messageArea = {};
    // The file that "../pulse" would reach from data/engine does exist, so the refusal comes from
    // the name and not from a missing file.
    game.Write("data/pulse.wav", MonoWave(44100, 100));
    EXPECT_FALSE(ImportEngineWave(nullptr, editor, *car, ENGINEWAVE_TURBO, "../pulse"));
    EXPECT_EQ(car->engine.waves[ENGINEWAVE_TURBO].Count(), 0);
    EXPECT_FALSE(ExportEngineWave(nullptr, *car, ENGINEWAVE_AIR_INTAKE, "..\\out"));
    EXPECT_FALSE(std::filesystem::exists("data/out.wav"));

    // Export and import round-trip the values.
    ASSERT_TRUE(ExportEngineWave(nullptr, *car, ENGINEWAVE_AIR_INTAKE, "intake"));
    // A copy to compare with the turbo's slot, which was still empty above, so equal values there
    // can come from the import alone.
    const std::vector<float> before = car->engine.waves[ENGINEWAVE_AIR_INTAKE].samples;
    ASSERT_TRUE(ImportEngineWave(nullptr, editor, *car, ENGINEWAVE_TURBO, "intake"));
    EXPECT_EQ(car->engine.waves[ENGINEWAVE_TURBO].samples, before);
}

TEST_F(EngineSoundEditing, SoundsSaveLoadUndoAndComeInPacks) {
    // The entry belongs to the shared profiles and outlives the fixture's car, so its choice is
    // cleared here and again at the end.
    CarProfileEntry& entry = *FindCarProfileEntry("MHA");
    entry.ClearEngineSound();
    const auto choice = [&] { return std::string(entry.engineSound.data()); };
    // A reference into the car, so the checks below see what loading and undoing write there.
    auto& values = car->engine.sound.soundValues;

    // The default sound under the kit's name, then an edited one of its own.
    ASSERT_TRUE(SaveEngineSound(nullptr, editor, *car, "MHA_default"));
    // The car's value is changed directly, after the default was saved. MHA_default therefore
    // keeps the old tone, and 44 marks the sound of MHA_loud from here on.
    values[SOUNDVAL_EXHAUST_PIPE_TONE] = 44;
    ASSERT_TRUE(SaveEngineSound(nullptr, editor, *car, "MHA_loud"));
    EXPECT_EQ(choice(), "MHA_loud");
    EXPECT_FALSE(editor.modified);
    EXPECT_FALSE(SaveEngineSound(nullptr, editor, *car, "../MHA_out")) << "not a plain name";
    EXPECT_FALSE(std::filesystem::exists("data/MHA_out.eng"));

    // Edits undone: the file's sound again.
    editor.working.soundValues[SOUNDVAL_EXHAUST_PIPE_TONE] = 21;
    // This puts 21 into the car too, so the undo has to restore both the car and the working copy.
    ApplyEngineSoundEdit(editor, *car);
    ASSERT_TRUE(UndoEngineSoundEdits(editor, *car));
    EXPECT_EQ(values[SOUNDVAL_EXHAUST_PIPE_TONE], 44);
    EXPECT_EQ(editor.working.soundValues[SOUNDVAL_EXHAUST_PIPE_TONE], 44);
    EXPECT_FALSE(editor.modified);

    // The default, by its name in any case, is stored as no choice.
    ASSERT_TRUE(LoadEngineSoundNamed(editor, *car, "mha_DEFAULT"));
    EXPECT_NE(values[SOUNDVAL_EXHAUST_PIPE_TONE], 44);
    EXPECT_EQ(choice(), "");
    ASSERT_TRUE(LoadEngineSoundNamed(editor, *car, "MHA_loud"));
    EXPECT_EQ(values[SOUNDVAL_EXHAUST_PIPE_TONE], 44);
    EXPECT_FALSE(LoadEngineSoundNamed(editor, *car, "MHA_none"));
    EXPECT_EQ(values[SOUNDVAL_EXHAUST_PIPE_TONE], 44) << "a failed load keeps the sound";

    // Packs: one car type has a "loud" sound; an empty name brings the defaults back.
    g_messageArea = {};
    // A pack is a name's ending: "loud" finds MHA_loud for the MHA, while no car has a "quiet"
    // file. The result is the number of car types that got a sound.
    EXPECT_EQ(LoadEngineSoundPack(editor, car.get(), "quiet"), 0);
    EXPECT_EQ(Line().rfind("No files in pack", 0), 0u) << Line();
    g_messageArea = {};
    EXPECT_EQ(LoadEngineSoundPack(editor, car.get(), "loud"), 1);
    EXPECT_EQ(Line(), "New engine sound for MHA only");
    EXPECT_EQ(LoadEngineSoundPack(editor, car.get(), ""), 1);
    EXPECT_EQ(choice(), "");
    EXPECT_NE(values[SOUNDVAL_EXHAUST_PIPE_TONE], 44) << "the edited car takes its default";
    entry.ClearEngineSound();
}

} // namespace
} // namespace qv
