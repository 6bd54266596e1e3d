#include "sound/sound_device.h"

#include "core/game_clock.h"
#include "core/main_window.h"
#include "core/message_lines.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "sound/interface_sounds.h"
#include "sound/messages.h"
#include "sound/music_stream.h"
#include "sound/wave_file.h"
#include "tests/support/game_folder.h"
#include "ui/hud_text_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

using namespace platform;

// The sound device on the hand-driven test output, with made-up samples, in a
// game folder of its own (a device that cannot open says why in deb.log).
class SoundDevice : public ::testing::Test {
protected:
    void SetUp() override {
        SetAudioBackendChoice({AUDIO_BACKEND_TEST, false, ""});
        AudioTestReset();
        g_messageArea = {};
        g_soundDevice.interfaceVolume = 1.0f;
        for (int32_t n = 0; n < kInterfaceSoundCount; ++n) {
            SoundSample& s = g_soundDevice.samples[n];
            s.stereo = false;
            s.data.clear();
            for (int32_t i = 0; i < 300 + 100 * n; ++i) s.data.push_back(static_cast<int16_t>((i * 97 + n * 1000) % 20000 - 10000));
        }
    }
    void TearDown() override {
        StopSound();
        FreeSoundSamples();
        g_soundDevice.interfaceVolume = 1.0f;
        g_gameSpeed.timeFactor = 1.0f;
        g_mainWindow.appInactive = 0;
        SetHudTextMode(HUD_TEXT_SHOWN);
        AudioTestReset();
        g_messageArea = {};
    }
    static void Advance(int32_t frames) { AudioTestAdvance(g_soundDevice.device, frames); }
    test::GameFolder game;
    static std::vector<int16_t> Output() { return AudioTestOutput(); }
    static std::string Line(int32_t slot = 0) { return g_messageArea.live[slot].text; }
    // What the static buffer of a mono sample plays: the lead silence, then the scaled sample on both sides.
    static std::vector<int16_t> Expected(int32_t n, float gain, int32_t tail) {
        std::vector<int16_t> out(kInterfaceLeadFrames * 2, 0);
        for (int16_t v : g_soundDevice.samples[n].data) {
            const auto scaled = static_cast<int16_t>(std::lround(v * gain));
            out.push_back(scaled);
            out.push_back(scaled);
        }
        out.resize(out.size() + tail * 2, 0);
        return out;
    }
};

TEST_F(SoundDevice, InterfaceSoundsPlayOnceAfterTheirLeadAndAreNotRestarted) {
    SetInterfaceVolume(5);
    ASSERT_EQ(StartSound(), SOUND_ON);
    const int32_t frames = kInterfaceLeadFrames + g_soundDevice.samples[SMP_SYS_MESSAGE].Count();
    PlayInterfaceSound(SMP_SYS_MESSAGE);
    Advance(1000);
    PlayInterfaceSound(SMP_SYS_MESSAGE); // playing: nothing changes
    Advance(frames - 1000 + 50);
    EXPECT_EQ(Output(), Expected(SMP_SYS_MESSAGE, VolumeGain(5), 50));
    // Ended and rewound: it plays again from the start.
    AudioTestReset();
    PlayInterfaceSound(SMP_SYS_MESSAGE);
    Advance(frames + 50);
    EXPECT_EQ(Output(), Expected(SMP_SYS_MESSAGE, VolumeGain(5), 50));
    EXPECT_EQ(g_messageArea.lineCount, 0);
}

// The interface volume's law, 0.06109855 x 1.15^x (1.0 at 20), as heard: a
// sample held at 16000 comes out at that share of it, within 1 %, once the
// interface sounds are made again.
TEST_F(SoundDevice, TheInterfaceVolumeScalesWhatIsHeardByTheGainLaw) {
    std::vector<int16_t>& held = g_soundDevice.samples[SMP_SYS_MESSAGE].data;
    held.assign(400, 16000);
    ASSERT_EQ(StartSound(), SOUND_ON);
    for (const auto& [volume, gain] :
         {std::pair{20.0f, 0.99997f}, std::pair{10.0f, 0.24718f}, std::pair{0.0f, 0.061099f}}) {
        SCOPED_TRACE(volume);
        SetInterfaceVolume(volume);
        ReleaseInterfaceBuffers(); // made again at the new volume, as the Audio page does
        CreateInterfaceBuffers();
        AudioTestReset();
        PlayInterfaceSound(SMP_SYS_MESSAGE);
        Advance(kInterfaceLeadFrames + 400);
        const std::vector<int16_t> out = Output();
        const int16_t loudest = *std::max_element(out.begin(), out.end());
        EXPECT_NEAR(loudest, 16000 * gain, 16000 * gain * 0.01f);
    }
}

TEST_F(SoundDevice, GatedInterfaceSoundsAreSilent) {
    ASSERT_EQ(StartSound(), SOUND_ON);
    struct Case {
        const char* what;
        int32_t sound;
        void (*before)();
    };
    const Case cases[] = {
        {"sound 5", 5, [] {}},
        {"sound -1", -1, [] {}},
        {"display off", SMP_BUTTON_CLICK, [] { SetHudTextMode(HUD_DISPLAY_OFF); }},
        {"system message under filter 2", SMP_SYS_MESSAGE, [] { g_messageArea.filter = MSGFILTER_NONE; }},
        {"sound off", SMP_ERROR, [] { StopSound(); }},
    };
    for (const Case& c : cases) {
        c.before();
        AudioTestReset();
        PlayInterfaceSound(c.sound);
        Advance(kInterfaceLeadFrames + 2000);
        EXPECT_EQ(Output(), std::vector<int16_t>((kInterfaceLeadFrames + 2000) * 2, 0)) << c.what;
        SetHudTextMode(HUD_TEXT_SHOWN);
        g_messageArea.filter = MSGFILTER_ALL;
    }
    // The message sound still plays under filter 2.
    StartSound();
    g_messageArea.filter = MSGFILTER_NONE;
    AudioTestReset();
    PlayInterfaceSound(SMP_MESSAGE);
    Advance(kInterfaceLeadFrames + 10);
    EXPECT_NE(Output().back(), 0);
}

TEST_F(SoundDevice, EveryReachableFailureIsReportedWithItsTag) {
    struct Case {
        AudioOperation operation;
        AudioBufferKind kind;
        const char* line; // empty: none
        int32_t stateAfter;
        int32_t times = -1;
    };
    const Case cases[] = {
        // A failed device leaves sound off without a line: sound was never on.
        {AUDIOOP_OPEN, AUDIOBUF_INTERFACE, "", SOUND_OFF},
        {AUDIOOP_CREATE, AUDIOBUF_INTERFACE, "Sound error (CreateSoundBuffer:S -4)", SOUND_ON, 1},
        {AUDIOOP_LOCK, AUDIOBUF_INTERFACE, "No sound (Lock:S -4)", SOUND_OFF},
        {AUDIOOP_UNLOCK, AUDIOBUF_INTERFACE, "No sound (Unlock:S -4)", SOUND_OFF},
        {AUDIOOP_CREATE, AUDIOBUF_MUSIC, "No sound (CreateSoundBuffer:M -4)", SOUND_OFF},
        {AUDIOOP_CREATE, AUDIOBUF_CAR, "Sound error (CreateSoundBuffer:C -4)", SOUND_ON},
    };
    for (const Case& c : cases) {
        g_messageArea = {};
        AudioTestReset();
        AudioTestInjectFailure(c.operation, c.kind, AUDIO_ERROR_INJECTED, c.times);
        StartSound();
        EXPECT_EQ(g_soundDevice.state, c.stateAfter) << c.line;
        EXPECT_EQ(Line(), c.line);
        if (c.stateAfter == SOUND_OFF) {
            EXPECT_EQ(g_soundDevice.device, nullptr);
        }
        StopSound();
    }
    // CreateSoundBuffer:S once: the first interface buffer is missing, the next ones are made.
    AudioTestReset();
    AudioTestInjectFailure(AUDIOOP_CREATE, AUDIOBUF_INTERFACE, AUDIO_ERROR_INJECTED, 1);
    StartSound();
    EXPECT_EQ(g_soundDevice.interfaceBuffers[0], nullptr);
    EXPECT_NE(g_soundDevice.interfaceBuffers[1], nullptr);
    StopSound();

    // The stream, refill and play failures, with the sound on.
    struct Later {
        AudioOperation operation;
        AudioBufferKind kind;
        void (*action)();
        const char* line;
        int32_t stateAfter;
    };
    const auto startStream = [] { StartStreamBuffer(g_soundDevice.musicBuffer, kMusicBufferFrames, true, true); };
    const auto refill = [] {
        g_soundDevice.musicBufferRunning = 1;
        Advance(kMusicRegionFrames * 2);
        UpdateMusic();
    };
    const Later later[] = {
        {AUDIOOP_LOCK, AUDIOBUF_MUSIC, startStream, "No sound (Lock:Z -4)", SOUND_OFF},
        {AUDIOOP_UNLOCK, AUDIOBUF_MUSIC, startStream, "No sound (Unlock:Z -4)", SOUND_OFF},
        {AUDIOOP_SET_POSITION, AUDIOBUF_MUSIC, startStream, "No sound (SetCurrentPosition:Z -4)", SOUND_OFF},
        {AUDIOOP_PLAY, AUDIOBUF_MUSIC, startStream, "No sound (Play:Z -4)", SOUND_OFF},
        {AUDIOOP_GET_POSITION, AUDIOBUF_MUSIC, refill, "No sound (GetCurrentPosition:U -4)", SOUND_OFF},
        {AUDIOOP_LOCK, AUDIOBUF_MUSIC, refill, "No sound (Lock:U -4)", SOUND_OFF},
        {AUDIOOP_PLAY, AUDIOBUF_INTERFACE, [] { PlayInterfaceSound(SMP_ERROR); }, "Sound error (Play:B -4)", SOUND_ON},
        {AUDIOOP_PLAY, AUDIOBUF_MUSIC, [] { g_soundDevice.musicBufferRunning = 1; ResumeMusic(); },
         "Sound error (Play:S -4)", SOUND_ON},
    };
    for (const Later& c : later) {
        g_messageArea = {};
        AudioTestReset();
        ASSERT_EQ(StartSound(), SOUND_ON);
        if (c.operation == AUDIOOP_LOCK && c.action == +refill) startStream();
        AudioTestInjectFailure(c.operation, c.kind, AUDIO_ERROR_INJECTED);
        c.action();
        EXPECT_EQ(g_soundDevice.state, c.stateAfter) << c.line;
        EXPECT_EQ(Line(), c.line);
        EXPECT_EQ(g_messageArea.lineCount, 1) << c.line;
        AudioTestReset();
        StopSound();
        g_soundDevice.musicBufferRunning = 0;
    }
}

TEST_F(SoundDevice, CarSoundBufferRateFollowsTheGameTimeFactor) {
    const std::pair<float, int32_t> cases[] = {{0.25f, 11025}, {0.5f, 22050}, {1.0f, 44100}, {0.2f, 0}, {1.5f, 0}};
    for (const auto& [factor, rate] : cases) {
        g_gameSpeed.timeFactor = factor;
        ASSERT_EQ(StartSound(), SOUND_ON);
        EXPECT_EQ(AudioBufferRate(g_soundDevice.carBuffer), rate) << factor;
        EXPECT_EQ(g_soundDevice.carBufferTimeFactor, factor);
        StopSound();
    }
}

TEST_F(SoundDevice, SlowBuffersPlayLongerAndLowerWithInterpolation) {
    AudioDevice* device = nullptr;
    std::string reason;
    ASSERT_EQ(OpenAudioDevice(device, reason), AUDIO_OK);
    AudioBuffer* buffer = nullptr;
    ASSERT_EQ(CreateAudioBuffer(device, AUDIOBUF_CAR, 3 * kAudioFrameBytes, 11025, buffer), AUDIO_OK);
    AudioRegions regions;
    ASSERT_EQ(LockAudioBuffer(buffer, 0, 3 * kAudioFrameBytes, regions), AUDIO_OK);
    const int16_t frames[] = {0, 0, 400, -400, 800, 800};
    std::copy(std::begin(frames), std::end(frames), static_cast<int16_t*>(regions.first));
    // Not committed until unlocked: the output never sees half-written memory.
    ASSERT_EQ(PlayAudioBuffer(buffer, false), AUDIO_OK);
    AudioTestAdvance(device, 1);
    EXPECT_EQ(AudioTestOutput(), (std::vector<int16_t>{0, 0}));
    ASSERT_EQ(UnlockAudioBuffer(buffer, regions), AUDIO_OK);
    AudioTestAdvance(device, 12);
    // A quarter of the rate: each frame lasts four output frames, the steps between interpolated.
    const std::vector<int16_t> expected = {0,   0,   100, -100, 200, -200, 300, -300, 400, -400, 500, -100, 600,
                                           200, 700, 500, 800,  800, 800,  800, 800,  800, 800,  800, 0,    0};
    EXPECT_EQ(AudioTestOutput(), expected);
    EXPECT_FALSE(AudioBufferPlaying(buffer));
    CloseAudioDevice(device);
}

TEST_F(SoundDevice, CursorsMoveOnWhileTheProgramIsInactive) {
    ASSERT_EQ(StartSound(), SOUND_ON);
    AudioTestSetFramesInFlight(512);
    ASSERT_TRUE(StartStreamBuffer(g_soundDevice.musicBuffer, kMusicBufferFrames, true, true));
    AudioRegions regions;
    ASSERT_EQ(LockAudioBuffer(g_soundDevice.musicBuffer, 0, kMusicBufferFrames * 4, regions), AUDIO_OK);
    std::fill_n(static_cast<int16_t*>(regions.first), kMusicBufferFrames * 2, int16_t{1000});
    ASSERT_EQ(UnlockAudioBuffer(g_soundDevice.musicBuffer, regions), AUDIO_OK);
    // Just started: nothing has been handed on, so nothing is in flight.
    uint32_t play = 1, write = 1;
    ASSERT_EQ(GetAudioBufferPosition(g_soundDevice.musicBuffer, play, write), AUDIO_OK);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);
    g_mainWindow.appInactive = 1;
    TickSound();
    Advance(3000);
    EXPECT_EQ(Output(), std::vector<int16_t>(6000, 0));
    ASSERT_EQ(GetAudioBufferPosition(g_soundDevice.musicBuffer, play, write), AUDIO_OK);
    EXPECT_EQ(write, 3000u * 4);
    EXPECT_EQ(play, (3000u - 512) * 4);
    g_mainWindow.appInactive = 0;
    TickSound();
    Advance(1);
    EXPECT_EQ(Output().back(), 1000);
}

TEST_F(SoundDevice, InterfaceVoicesMixIntoTheCarSoundBlock) {
    ASSERT_EQ(StartSound(), SOUND_ON);
    g_soundDevice.carBufferRunning = 1;
    SoundSample& oddStereo = g_soundDevice.samples[SMP_WIN_RACE];
    oddStereo.stereo = true;
    oddStereo.data = {100, 200, 300, 400, 500};
    g_soundDevice.samples[SMP_FINISH_RACE].data.clear();
    g_soundDevice.samples[SMP_BUTTON_CLICK].data.resize(1000, 7);
    // Played interface sounds become voices while the car-sound stream runs.
    PlayInterfaceSound(SMP_WIN_RACE); // refused: only 0..4 play
    StartMixedInterfaceVoice(SMP_WIN_RACE);
    StartMixedInterfaceVoice(SMP_FINISH_RACE);
    for (int i = 0; i < 6; ++i) PlayInterfaceSound(SMP_BUTTON_CLICK);
    StartMixedInterfaceVoice(SMP_BUTTON_CLICK); // the ninth is dropped
    EXPECT_EQ(g_soundDevice.interfaceVoiceCount, 8);

    std::vector<float> block(kMixBlockFrames * 2, 0.0f);
    MixInterfaceVoices(block.data());
    const float g = 0.667f;
    const std::vector<int16_t>& click = g_soundDevice.samples[SMP_BUTTON_CLICK].data;
    // Frame 0: the stereo voice's first frame and six clicks; frame 2: the stereo voice has ended on its whole frames.
    EXPECT_NEAR(block[0], 100 * g + 6 * click[0] * g, 0.05);
    EXPECT_NEAR(block[1], 200 * g + 6 * click[0] * g, 0.05);
    EXPECT_NEAR(block[4], 6 * click[2] * g, 0.05);
    // The empty and the stereo sample ended; the clicks go on into the next block.
    EXPECT_EQ(g_soundDevice.interfaceVoiceCount, 6);
    StopCarSoundBuffer();
    EXPECT_EQ(g_soundDevice.interfaceVoiceCount, 0);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The capture follows the millisecond clock: what is due is rendered before
// every call, silence while no device is open, and shutdown completes the file.
TEST_F(SoundDevice, TheCaptureFollowsTheClockAndIsSilentWithoutADevice) {
    uint32_t now = 1000;
    platform::SetClockSource([&now] { return now; });
    const std::string path = game / "capture.wav";
    SetAudioBackendChoice({AUDIO_BACKEND_TEST, true, path, true});
    ASSERT_EQ(StartSound(), SOUND_ON);
    PlayInterfaceSound(SMP_BUTTON_CLICK);
    now += 100; // 4410 frames: the lead and the 300-value click
    TickSound();
    StopSound();
    now += 50; // 2205 silent frames
    StartSound();
    now += 10;
    const std::vector<int16_t> expected = Expected(SMP_BUTTON_CLICK, 1.0f, 0);
    ShutdownSound();
    platform::SetClockSource({});

    std::vector<int16_t> capture;
    bool stereo = false;
    ASSERT_TRUE(LoadWaveFile(nullptr, path.c_str(), false, 1 << 20, false, capture, stereo));
    EXPECT_TRUE(stereo);
    ASSERT_EQ(capture.size(), (4410u + 2205 + 441) * 2);
    EXPECT_EQ(std::vector<int16_t>(capture.begin(), capture.begin() + expected.size()), expected);
    EXPECT_TRUE(std::all_of(capture.begin() + expected.size(), capture.end(), [](int16_t v) { return v == 0; }));
}

} // namespace
} // namespace qv
