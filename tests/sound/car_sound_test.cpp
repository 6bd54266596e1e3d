#include "core/game_clock.h"
#include "core/main_window.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "race/race_state.h"
#include "sound/car_sound_mixer.h"
#include "sound/car_sound_state.h"
#include "sound/car_sound_stream.h"
#include "sound/engine_synthesis.h"
#include "sound/sound_device.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_cars.h"
#include "ui/interface_state.h"
#include "vehicle/physics_object_list.h"
#include "world/drive_path.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace qv {
namespace {

using namespace platform;

constexpr float kTwoPi = 6.2831853f;

FixedVec3 Metres(float x, float y, float z = 0) {
    return {static_cast<int32_t>(std::lround(x * 65536)), static_cast<int32_t>(std::lround(y * 65536)),
            static_cast<int32_t>(std::lround(z * 65536))};
}

FloatMat3 FacingY() {
    FloatMat3 m;
    m.m[0] = {1, 0, 0};
    m.m[1] = {0, 0, 1};
    m.m[2] = {0, 1, 0};
    return m;
}

// The car-sound stream and mixer on the hand-driven test output, with race
// cars (catalogue hatchbacks, engines held running) in a race state and
// physics list of the test's own.
class CarSound : public ::testing::Test {
protected:
    void SetUp() override {
        SetAudioBackendChoice({AUDIO_BACKEND_TEST, false, ""});
        AudioTestReset();
        g_messageArea = {};
        g_settings.soundDelay = 0.1f;
        g_settings.echoB = 0.5f;
        g_settings.windB = 0.5f;
        g_settings.skidB = 0.5f;
        g_gameSpeed.timeFactor = 1.0f;
        // Made-up car samples: a different level each.
        for (int32_t n = kFirstCarSample; n < kSoundSampleCount; ++n)
            g_soundDevice.samples[static_cast<size_t>(n)].data.assign(1000, static_cast<int16_t>(100 * n));
        test::UseTestCarBodies();
        g_raceState = &race;
        g_currentPhysicsList = &list;
        InitCarSoundEcho();
        g_carSoundMixer.levelFactor = 1.0f;
    }
    void TearDown() override {
        SetCarSoundEnabled(false);
        ResetCarSoundListener();
        StopSound();
        g_raceState = nullptr;
        g_currentPhysicsList = nullptr;
        g_gameSpeed.timeFactor = 1.0f;
        FreeSoundSamples();
        AudioTestReset();
        g_messageArea = {};
    }
    CarObject& AddCar(float x, float y) {
        cars.push_back(test::LoadTestCar("MHA"));
        CarObject& car = *cars.back();
        car.position = Metres(x, y);
        car.engine.engineSpeed = 3000 * kTwoPi / 60;
        car.engine.running = 1;
        car.smoothPower = 20000;
        car.engine.sound.SetDefaults();
        // A short decaying pulse as the exhaust's wave.
        std::vector<float>& pulse = car.engine.waves[ENGINEWAVE_EXHAUST_PULSE].samples;
        pulse.resize(300);
        for (size_t i = 0; i < pulse.size(); ++i)
            pulse[i] = 20000.0f * std::sin(static_cast<float>(i) * 0.2f) * std::exp(-static_cast<float>(i) * 0.01f);
        race.players[static_cast<size_t>(race.playerCount++)].car = &car;
        list.Push(&car);
        return car;
    }
    static void Listen(CarObject* car = nullptr, int32_t kind = LISTENER_NORMAL) {
        PlaceCarSoundListener(Metres(0, 0), FacingY(), {}, 0, kind, car);
    }
    static std::vector<int16_t> Block() {
        std::vector<int16_t> out(kMixBlockFrames * 2);
        MixCarSoundBlock(out.data(), 1.0f);
        return out;
    }
    test::GameFolder game;
    RaceState race;
    PhysicsObjectList list;
    std::vector<std::unique_ptr<CarObject>> cars;
};

TEST_F(CarSound, TheStreamWritesABlockPerStepCatchesUpOnTheLastAndResynchronises) {
    ASSERT_EQ(StartSound(), SOUND_ON);
    AddCar(0, 10);
    Listen();
    UpdateCarSoundStream(2); // off: nothing starts
    EXPECT_EQ(g_soundDevice.carBufferRunning, 0);
    SetCarSoundEnabled(true);
    UpdateCarSoundStream(2); // starts the buffer one block past the lag, mixing nothing
    ASSERT_EQ(g_soundDevice.carBufferRunning, 1);
    EXPECT_EQ(CarSoundWritePosition(), 11 * kMixBlockFrames);
    UpdateCarSoundStream(2); // the target is where the stream stands: nothing due
    EXPECT_EQ(CarSoundWritePosition(), 11 * kMixBlockFrames);
    UpdateCarSoundStream(1); // the last of several steps mixes one extra block
    EXPECT_EQ(CarSoundWritePosition(), 12 * kMixBlockFrames);

    // Ten steps of a frame after 11 blocks were played: nine single blocks, the last catches up.
    AudioTestAdvance(g_soundDevice.device, 11 * kMixBlockFrames);
    for (int32_t i = 0; i < 9; ++i) UpdateCarSoundStream(0);
    EXPECT_EQ(CarSoundWritePosition(), 21 * kMixBlockFrames);
    UpdateCarSoundStream(1);
    EXPECT_EQ(CarSoundWritePosition(), 22 * kMixBlockFrames); // (lag + cursor) / 441 + 1 blocks

    // A shorter delay puts the target behind: one block ahead waits, two move back.
    g_settings.soundDelay = 0.09f; // 3969 frames: the target one block behind
    UpdateCarSoundStream(2);
    EXPECT_EQ(CarSoundWritePosition(), 22 * kMixBlockFrames);
    g_settings.soundDelay = 0.08f; // 3528 frames: two blocks behind
    UpdateCarSoundStream(2);
    EXPECT_EQ(CarSoundWritePosition(), 20 * kMixBlockFrames);

    // A block a step keeps the stream the lag ahead of the cursor, round the ring's end.
    g_settings.soundDelay = 0.1f;
    int32_t played = 11;
    for (int32_t step = 0; step < 70; ++step) {
        AudioTestAdvance(g_soundDevice.device, kMixBlockFrames);
        ++played;
        UpdateCarSoundStream(2);
        ASSERT_EQ(CarSoundWritePosition(), (played + 11) % 64 * kMixBlockFrames) << step;
    }
}

TEST_F(CarSound, TheStreamRunsOnlyWhenItMay) {
    ASSERT_EQ(StartSound(), SOUND_ON);
    AddCar(0, 10);
    SetCarSoundEnabled(true);
    UpdateCarSoundStream(2); // no listener yet
    EXPECT_EQ(g_soundDevice.carBufferRunning, 0);
    Listen();
    for (float factor : {0.2f, 1.5f}) {
        g_gameSpeed.timeFactor = factor;
        UpdateCarSoundStream(2);
        EXPECT_EQ(g_soundDevice.carBufferRunning, 0) << factor;
    }
    g_gameSpeed.timeFactor = 1.0f;
    g_mainWindow.appInactive = 1;
    UpdateCarSoundStream(2);
    EXPECT_EQ(g_soundDevice.carBufferRunning, 0);
    g_mainWindow.appInactive = 0;
    // Slow motion: the buffer is made again at the slower rate when the stream starts.
    g_gameSpeed.timeFactor = 0.25f;
    UpdateCarSoundStream(2);
    ASSERT_EQ(g_soundDevice.carBufferRunning, 1);
    EXPECT_EQ(AudioBufferRate(g_soundDevice.carBuffer), 11025);
    EXPECT_TRUE(CarSoundStreamRunning());
    ResetCarSoundListener();
    EXPECT_EQ(g_soundDevice.carBufferRunning, 0);
    EXPECT_FALSE(CarSoundStreamRunning());
}

TEST_F(CarSound, StreamFailuresTurnSoundOffAMissingBufferLeavesItOnAndShiftWHearsTheRaceAgain) {
    const std::pair<AudioOperation, const char*> cases[] = {
        {AUDIOOP_GET_POSITION, "No sound (GetCurrentPosition:P -4)"},
        {AUDIOOP_LOCK, "No sound (Lock:P -4)"},
    };
    AddCar(0, 10);
    for (const auto& [operation, line] : cases) {
        g_messageArea = {};
        AudioTestReset();
        ASSERT_EQ(StartSound(), SOUND_ON);
        SetCarSoundEnabled(true);
        InitCarSoundEcho();
        Listen();
        UpdateCarSoundStream(2);
        ASSERT_EQ(g_soundDevice.carBufferRunning, 1);
        AudioTestAdvance(g_soundDevice.device, kMixBlockFrames);
        AudioTestInjectFailure(operation, AUDIOBUF_CAR, AUDIO_ERROR_INJECTED);
        UpdateCarSoundStream(2);
        EXPECT_EQ(g_soundDevice.state, SOUND_OFF) << line;
        EXPECT_STREQ(g_messageArea.live[0].text, line);
        AudioTestReset();
    }
    // A car-sound buffer that cannot be made: an error, sound stays on, and
    // the race runs on unheard.
    g_messageArea = {};
    AudioTestInjectFailure(AUDIOOP_CREATE, AUDIOBUF_CAR, AUDIO_ERROR_INJECTED);
    ASSERT_EQ(StartSound(), SOUND_ON);
    EXPECT_STREQ(g_messageArea.live[0].text, "Sound error (CreateSoundBuffer:C -4)");
    SetCarSoundEnabled(true);
    InitCarSoundEcho();
    Listen();
    for (int32_t step = 0; step < 3; ++step) UpdateCarSoundStream(2);
    EXPECT_EQ(g_soundDevice.carBufferRunning, 0);
    EXPECT_EQ(g_soundDevice.state, SOUND_ON);
    EXPECT_EQ(g_messageArea.lineCount, 1);
    StopSound();
    AudioTestReset();
    // Shift+W: the samples loaded again (here: none in this folder), every
    // car's voices start afresh, and the race is heard again.
    cars[0]->sound->voices[CARVOICE_WIND].position = 999;
    g_messageArea = {};
    ReinitialiseSound();
    EXPECT_EQ(cars[0]->sound->voices[CARVOICE_WIND].position, 0);
    EXPECT_EQ(g_soundDevice.state, SOUND_ON);
    ASSERT_GT(g_messageArea.lineCount, 0);
    EXPECT_STREQ(g_messageArea.live[static_cast<size_t>(g_messageArea.lineCount - 1)].text, "Reinitialised Sound");
    InitCarSoundEcho();
    Listen();
    UpdateCarSoundStream(2);
    EXPECT_EQ(g_soundDevice.carBufferRunning, 1);
}

TEST_F(CarSound, FiveOfSixEquallyNearCarsAreHeardInSlotOrder) {
    for (int32_t i = 0; i < 6; ++i) AddCar(0, 10);
    Listen();
    Block();
    EXPECT_EQ(g_carSoundMixer.heardCars, 5);
    for (int32_t i = 0; i < 6; ++i) {
        const ExhaustState& ex = cars[static_cast<size_t>(i)]->sound->exhaust;
        EXPECT_EQ(ex.gainLeft > 0, i < 5) << i;
    }
    // A car left out of the physics list is not a candidate: the sixth takes its place.
    list.Remove(cars[0].get());
    Block();
    EXPECT_EQ(cars[0]->sound->exhaust.gainLeft, 0.0f);
    EXPECT_GT(cars[5]->sound->exhaust.gainLeft, 0.0f);
}

TEST_F(CarSound, DistanceAndTheCameraSetTheVolume) {
    // The exhaust gain: a car side-on straight ahead has no pan and no exhaust tilt.
    const auto gainAt = [this](float y, int32_t kind) {
        CarObject& car = AddCar(0, y);
        car.orientation.m[0] = {0, 1, 0}; // facing +x, across the line to the listener
        car.orientation.m[1] = {-1, 0, 0};
        car.orientation.m[2] = {0, 0, 1};
        Listen(nullptr, kind);
        Block();
        const float gain = car.sound->exhaust.gainLeft;
        EXPECT_EQ(car.sound->exhaust.gainRight, gain) << "straight ahead: both sides alike";
        list.Remove(&car);
        race.players[static_cast<size_t>(--race.playerCount)].car = nullptr;
        return gain;
    };
    const float near = gainAt(2, LISTENER_NORMAL);
    ASSERT_GT(near, 0.0f);
    EXPECT_NEAR(gainAt(22, LISTENER_NORMAL) / near, 0.1f, 1e-4f);
    EXPECT_NEAR(gainAt(22, LISTENER_FAR) / near, 12.0f / 22.0f, 1e-4f);
}

TEST_F(CarSound, TheDopplerShiftStopsAt200MetresASecond) {
    // Two identical cars on either side, both rushing at the listener; the
    // sound of each depends on nothing else.
    CarObject& a = AddCar(0, 30);
    Listen();
    std::vector<std::vector<int16_t>> heard;
    for (float speed : {300.0f, 200.0f, 100.0f}) {
        a.sound->Init();
        a.velocity = {0, -speed, 0};
        InitCarSoundEcho();
        Listen();
        heard.push_back(Block());
    }
    EXPECT_EQ(heard[0], heard[1]);
    EXPECT_NE(heard[1], heard[2]);
    EXPECT_NE(heard[1], std::vector<int16_t>(heard[1].size(), 0));
}

TEST_F(CarSound, MisfiresHalveEveryPulse) {
    CarObject& car = AddCar(0, 0);
    EngineSynthesisInput in;
    in.frames = kMixBlockFrames;
    in.firingRate = 100;
    in.loudness = 1;
    in.targetLeft = in.targetRight = 0.5f;
    in.load = 0.8f;
    in.relativeSpeed = 0.5f;
    std::array<std::vector<float>, 2> blocks;
    for (int32_t i = 0; i < 2; ++i) {
        in.misfireChance = static_cast<float>(i);
        CarSoundState state;
        state.Init();
        blocks[static_cast<size_t>(i)].assign(kMixBlockFrames * 2, 0.0f);
        for (int32_t b = 0; b < 3; ++b) {
            std::fill(blocks[static_cast<size_t>(i)].begin(), blocks[static_cast<size_t>(i)].end(), 0.0f);
            SynthesizeEngineSound(state, car.engine, in, blocks[static_cast<size_t>(i)].data());
        }
    }
    float energy = 0;
    for (size_t k = 0; k < blocks[0].size(); ++k) {
        EXPECT_NEAR(blocks[1][k], blocks[0][k] * 0.5f, std::fabs(blocks[0][k]) * 1e-3f + 1e-3f) << k;
        energy += blocks[0][k] * blocks[0][k];
    }
    EXPECT_GT(energy, 0.0f);
    // Below 1 Hz (engine stopped) nothing is heard and no pulse waits.
    in.misfireChance = 0;
    in.firingRate = 1;
    in.targetLeft = in.targetRight = 0;
    CarSoundState quiet;
    quiet.Init();
    std::vector<float> silent(kMixBlockFrames * 2, 0.0f);
    SynthesizeEngineSound(quiet, car.engine, in, silent.data());
    EXPECT_EQ(silent, std::vector<float>(kMixBlockFrames * 2, 0.0f));
    EXPECT_EQ(quiet.exhaust.nextFiring, 0.0f);
}

TEST_F(CarSound, TyresSoundBySurfaceAndSlip) {
    CarObject& car = AddCar(0, 2);
    car.engine.soundMask = 1u << SOUNDSRC_TYRES;
    Listen();
    const float quarter = car.mass * 9.81f / 4;
    const auto mixWith = [&](int32_t surface, float ratio) {
        for (CarWheel& wheel : car.wheels) {
            wheel.contactSurface = surface;
            wheel.slipLimit = 0.1f;
            wheel.slip = 0.1f * ratio;
            wheel.load = quarter * 1.2f;
            wheel.spin = 0;
        }
        car.sound->Init();
        Block();
        return car.sound->voices;
    };
    // Paved, heavily loaded, slip ratio 1: half heavy pre-skid, half heavy minor skid.
    auto v = mixWith(0, 1.0f);
    EXPECT_GT(v[CARVOICE_SKID_HEAVY_PRE].gainLeft, 0.0f);
    EXPECT_NEAR(v[CARVOICE_SKID_HEAVY_MINOR].gainLeft, v[CARVOICE_SKID_HEAVY_PRE].gainLeft, 1e-6f);
    EXPECT_EQ(v[CARVOICE_SKID_HEAVY_MAJOR].gainLeft, 0.0f);
    // Grass (surface kind 3) is silent until the slip passes half the peak slip.
    v = mixWith(3, 0.5f);
    EXPECT_EQ(v[CARVOICE_SKID_GRASS].gainLeft, 0.0f);
    v = mixWith(3, 0.9f);
    EXPECT_GT(v[CARVOICE_SKID_GRASS].gainLeft, 0.0f);
    // A peak slip of 0 gives the ratio 0: rolling only (no spin: silent), no division.
    for (CarWheel& wheel : car.wheels) wheel.slipLimit = 0;
    car.sound->Init();
    Block();
    EXPECT_EQ(car.sound->voices[CARVOICE_SKID_HEAVY_MAJOR].gainLeft, 0.0f);
}

TEST_F(CarSound, EchoTargetsComeFromTheNodesBandsAndTheListenersTurn) {
    PathNode node;
    node.leftRoadLimit = -5;
    node.rightRoadLimit = 5;
    for (size_t band = 0; band < 8; ++band)
        for (size_t j = 0; j < 8; ++j) {
            node.echo[band][j] = static_cast<uint8_t>(10 * band + j);     // left side
            node.echo[band][8 + j] = static_cast<uint8_t>(100 + band);    // right side
        }
    const float g = 0.012f;
    std::array<float, kEchoLineCount> left{}, right{};
    struct Case {
        float lateral;
        int32_t p;
        float leftLine0, rightLine0;
    };
    const Case cases[] = {
        {-9, 65536, g * 0, g * 100},               // beyond the left edge: row 0; facing along the road
        {9, 65536, g * 70, g * 107},               // beyond the right edge: row 7
        {9, -65536, g * 107, g * 70},              // turned round: the sides swap
        {9, 0, g * (70 + 107) / 2, g * (70 + 107) / 2}, // across the road: the mean on both
        {0, 65536, g * 35, g * 103.5f},            // the middle: rows 3 and 4 half each
    };
    for (const Case& c : cases) {
        EchoTargets(node, c.lateral, c.p, g, left, right);
        EXPECT_NEAR(left[0], c.leftLine0, 1e-4f) << c.lateral << " " << c.p;
        EXPECT_NEAR(right[0], c.rightLine0, 1e-4f) << c.lateral << " " << c.p;
    }
    // A node narrower than 1.4 m is widened to 0.6 m between its shrunken edges.
    node.leftRoadLimit = -0.5f;
    node.rightRoadLimit = 0.5f;
    EchoTargets(node, 0.3f, 65536, g, left, right); // u = 1 exactly: row 7 alone
    EXPECT_NEAR(left[0], g * 70, 1e-4f);
    EchoTargets(node, -0.3f, 65536, g, left, right); // u = 0: row 0
    EXPECT_NEAR(left[0], 0, 1e-4f);
}

TEST_F(CarSound, TheLimiterClampsAndFlagsClipping) {
    std::vector<int16_t> out(kMixBlockFrames * 2);
    auto& mix = g_carSoundMixer;
    mix.direct[0] = 32767;                 // exactly full scale
    mix.nearBlock[1] = 20000;              // beyond it once the echo return adds
    mix.echoReturn[1] = 20000;
    mix.direct[2] = std::nanf("");         // not a number: silence
    mix.direct[3] = -16383.5f;             // half scale
    LimitCarSoundBlock(out.data(), 0.5f);
    EXPECT_EQ(out[0], 16384);              // 32767 x G, rounded
    EXPECT_EQ(out[1], 16384);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], static_cast<int16_t>(std::lround(-0.5 * 32767 * 0.5 * (1.5 - 0.125))));
    EXPECT_EQ(mix.clip, 1);
    EXPECT_EQ(mix.direct[0], 0.0f); // the blocks are cleared
    LimitCarSoundBlock(out.data(), 0.5f);
    EXPECT_EQ(mix.clip, 0);
}

TEST_F(CarSound, TheRaceFadesOutBeforeASessionChange) {
    const std::pair<int32_t, float> cases[] = {{0, 1}, {100, 1}, {99, 0.98f}, {75, 0.5f}, {51, 0.02f}, {50, 0}, {40, 0}, {1, 0}};
    for (const auto& [countdown, gain] : cases) EXPECT_NEAR(SessionChangeFade(countdown), gain, 1e-6f) << countdown;
}

TEST_F(CarSound, EchoLinesHaveTheirDelays) {
    const std::array<int32_t, 8> delays = {486, 885, 1609, 2928, 5327, 9690, 17629, 32073};
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(EchoLineDelay(k + 1), delays[static_cast<size_t>(k)]) << k;
    EXPECT_LE(delays.back(), kEchoRingFrames);
}

} // namespace
} // namespace qv
