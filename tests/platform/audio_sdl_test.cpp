// The SDL audio backend on SDL's dummy-free drivers: "disk" writes what the
// device plays to a file at the real pace, so the output can be checked value
// for value without a sound card. Also built alone under ThreadSanitizer.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qv::platform {
namespace {

// Points SDL at its disk driver for the length of one test. The environment and the backend choice
// have to be set before a device is opened, which is why SetUp does both and the tests open the
// device themselves.
class SoundDeviceSdl : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time from writing to one file.
        file = std::filesystem::temp_directory_path() / ("quivra-sdl-" + std::to_string(::getpid()) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        // A delay inherited from the environment would change the pace of the output.
        unsetenv("SDL_DISKAUDIODELAY");
        SetAudioBackendChoice({AUDIO_BACKEND_SDL, false, ""});
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::filesystem::remove(file);
        SetAudioBackendChoice({});
    }
    // Reads the whole file as 16-bit samples; an odd last byte is dropped by the division. Call it
    // after the device is closed, when the output is complete.
    std::vector<int16_t> Written() const {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<int16_t> values(bytes.size() / 2);
        std::memcpy(values.data(), bytes.data(), values.size() * 2);
        return values;
    }
    // Waits (bounded) until the buffer has stopped by itself.
    static bool WaitUntilStopped(AudioBuffer* buffer) {
        // The steady clock keeps the ten-second limit independent of changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (AudioBufferPlaying(buffer))
            if (std::chrono::steady_clock::now() > deadline) return false;
            else std::this_thread::yield();
        return true;
    }

    std::filesystem::path file;
};

TEST_F(SoundDeviceSdl, PlaysAOneShotBufferOnceValueForValue) {
    AudioDevice* device = nullptr;
    std::string reason;
    ASSERT_EQ(OpenAudioDevice(device, reason), AUDIO_OK) << reason;
    // A frame is two 16-bit channels, 4 bytes, so the buffer holds 12000 bytes, about 68 ms at
    // 44100 Hz.
    constexpr uint32_t kFrames = 3000;
    AudioBuffer* buffer = nullptr;
    ASSERT_EQ(CreateAudioBuffer(device, AUDIOBUF_INTERFACE, kFrames * 4, 44100, buffer), AUDIO_OK);
    AudioRegions regions;
    ASSERT_EQ(LockAudioBuffer(buffer, 0, kFrames * 4, regions), AUDIO_OK);
    std::vector<int16_t> pattern(kFrames * 2);
    // Values run from 1 to 20000 and are never 0 (i = 0 gives 1, i = 541 gives 18), so the first
    // non-zero sample in the file marks the start of the sound.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<int16_t>(1 + (i * 37) % 20000);
    // The lock begins at offset 0 and spans the buffer, so it does not wrap and the first region
    // takes it all.
    std::copy(pattern.begin(), pattern.end(), static_cast<int16_t*>(regions.first));
    ASSERT_EQ(UnlockAudioBuffer(buffer, regions), AUDIO_OK);
    // Played twice in quick succession: heard once.
    ASSERT_EQ(PlayAudioBuffer(buffer, false), AUDIO_OK);
    ASSERT_EQ(PlayAudioBuffer(buffer, false), AUDIO_OK);
    // The one-shot has to end before the looping buffer starts, or the two could be mixed in the
    // file.
    ASSERT_TRUE(WaitUntilStopped(buffer));
    // Meanwhile the main thread locks and unlocks another buffer that plays.
    AudioBuffer* loop = nullptr;
    ASSERT_EQ(CreateAudioBuffer(device, AUDIOBUF_MUSIC, 4096 * 4, 44100, loop), AUDIO_OK);
    ASSERT_EQ(PlayAudioBuffer(loop, true), AUDIO_OK);
    uint32_t play = 0, write = 0, firstWrite = 0;
    ASSERT_EQ(GetAudioBufferPosition(loop, play, firstWrite), AUDIO_OK);
    for (int i = 0; i < 200; ++i) {
        // Steps 64 frames at a time through the 4096, times 4 for bytes. From i = 49 the start is
        // frame 3136, and 1024 frames from there pass the end, so wrapped locks are covered too.
        ASSERT_EQ(LockAudioBuffer(loop, (i * 64) % 4096 * 4, 1024 * 4, regions), AUDIO_OK);
        ASSERT_EQ(UnlockAudioBuffer(loop, regions), AUDIO_OK);
        ASSERT_EQ(GetAudioBufferPosition(loop, play, write), AUDIO_OK);
    }
    ASSERT_EQ(StopAudioBuffer(loop), AUDIO_OK);
    CloseAudioDevice(device);

    const std::vector<int16_t> out = Written();
    // The device may write silence before the sound begins.
    size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    // Has to stop the test on failure, as the ranges below would otherwise reach past the end.
    ASSERT_GE(out.size(), first + pattern.size());
    EXPECT_EQ(std::vector<int16_t>(out.begin() + first, out.begin() + first + pattern.size()), pattern);
    // Only silence may follow: a second playing of the pattern, or noise from the untouched
    // looping buffer, would show here.
    EXPECT_EQ(std::count_if(out.begin() + first + pattern.size(), out.end(), [](int16_t v) { return v != 0; }), 0);
}

TEST_F(SoundDeviceSdl, ADriverThatCannotOpenGivesTheReason) {
    // Replaces the driver set in SetUp; TearDown removes the variable either way.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioDevice* device = nullptr;
    std::string reason;
    EXPECT_EQ(OpenAudioDevice(device, reason), AUDIO_ERROR_NO_BACKEND);
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(reason.empty());
    // Choosing the null backend opens no device either, and is reported with the same error.
    SetAudioBackendChoice({AUDIO_BACKEND_NULL, false, ""});
    EXPECT_EQ(OpenAudioDevice(device, reason), AUDIO_ERROR_NO_BACKEND);
}

} // namespace
} // namespace qv::platform
