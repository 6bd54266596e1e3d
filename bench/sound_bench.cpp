// The sound system's costs on the test output (no device, no clock):
//   BM_MusicDecode       a kit-like piece (stereo, 44100 Hz, the kit's quality)
//                        through the music stream into the ring, input refills
//                        included; realtime_factor = seconds of music per CPU second.
//   BM_AudioMix          one 512-frame render of the mixer with the five
//                        interface buffers, the music ring and a 22050 Hz car
//                        ring playing.
//   BM_LoadSoundSamples  the 23 samples the content kit writes, read from disk.
// Figures only: nothing here is a test.
#include "core/settings.h"
#include "platform/audio.h"
#include "platform/encoder/ogg_vorbis_encoder.h"
#include "platform/files.h"
#include "platform/save_file.h"
#include "sound/music_stream.h"
#include "sound/radio.h"
#include "sound/sound_device.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace qv;

// Both the length of the synthesised piece and the numerator of realtime_factor, so changing it
// keeps the figure right.
constexpr double kPieceSeconds = 20;

// Chords and a bass line, like the kit's piece.
std::vector<float> Piece() {
    // 20 s at 44100 Hz gives 882000 frames; the vector holds two interleaved floats for each, left
    // then right.
    const auto frames = static_cast<size_t>(kPieceSeconds * 44100);
    std::vector<float> pcm(frames * 2);
    const double chords[4][3] = {{440, 523.25, 659.26}, {349.23, 440, 523.25}, {523.25, 659.26, 783.99}, {392, 493.88, 587.33}};
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100;
        // Each chord lasts two seconds and the four repeat every eight: at t = 9, 9 / 2 truncates
        // to 4, and 4 % 4 is the first chord again.
        const auto bar = static_cast<size_t>(t / 2) % 4;
        const double beat = std::fmod(t, 0.5);
        // The bass is the chord's first note two octaves down (440 becomes 110 Hz), struck afresh
        // every half second and faded to about 0.14 of its level by the next stroke. The peaks add
        // up to at most 0.3 + 3 x 0.12 + 0.05 = 0.71, so no sample leaves the range -1 to 1.
        double v = 0.3 * std::exp(-beat * 4) * std::sin(6.2831853 * chords[bar][0] / 4 * t);
        for (double f : chords[bar]) v += 0.12 * std::sin(6.2831853 * f * t);
        // Only the left channel gets this short overtone, so the two channels differ and the
        // stream is real stereo.
        pcm[i * 2] = static_cast<float>(v + 0.05 * std::sin(6.2831853 * 2 * chords[bar][1] * t) * std::exp(-beat * 8));
        pcm[i * 2 + 1] = static_cast<float>(v);
    }
    return pcm;
}

// The process id in the name keeps two runs at once out of each other's files. The destructor
// deletes the folder with everything in it, so the object must outlive all use of the piece.
struct BenchFolder {
    BenchFolder() {
        path = std::filesystem::temp_directory_path() / ("quivra-sound-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// The backend is chosen and reset before StartSound, so that the start already runs on the test
// output.
void StartTestSound() {
    platform::SetAudioBackendChoice({platform::AUDIO_BACKEND_TEST, false, ""});
    platform::AudioTestReset();
    g_soundDevice.musicInput.assign(kMusicInputBytes, 0);
    StartSound();
}

void BM_MusicDecode(benchmark::State& state) {
    BenchFolder folder;
    platform::OggVorbisEncoding encoding;
    const std::vector<float> pcm = Piece();
    std::vector<uint8_t> bytes;
    // The encoder takes frames, not floats, hence half the vector's size. Synthesis and encoding
    // stay outside the timed loop.
    platform::EncodeOggVorbis(encoding, pcm.data(), static_cast<int64_t>(pcm.size() / 2), bytes);
    platform::SaveWholeFile((folder.path / "piece.ogg").string(), bytes.data(), bytes.size());
    std::snprintf(g_settings.musicDir, sizeof g_settings.musicDir, "%s", folder.path.c_str());
    StartTestSound();
    SetMusicVolume(10);
    for (auto _ : state) {
        PlayMusicFile("piece");
        while (g_musicStream.open) {
            // The output is not rendered: the cursor moves on a region a pass.
            uint32_t play = 0, write = 0;
            platform::GetAudioBufferPosition(g_soundDevice.musicBuffer, play, write);
            // The cursor is in bytes and a stereo 16-bit frame takes 4, so it is turned into
            // frames, moved on, wrapped and turned back. From the start of the last region it
            // returns to 0.
            platform::SetAudioBufferPosition(g_soundDevice.musicBuffer, (play / 4 + kMusicRegionFrames) % kMusicBufferFrames * 4);
            UpdateMusic();
            RunRadio(true);
        }
        StopMusic(1);
    }
    // A rate counter is divided by the CPU time of the run: 10 iterations in 0.5 s give 20 x 10 /
    // 0.5 = 400.
    state.counters["realtime_factor"] =
        benchmark::Counter(kPieceSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    StopSound();
}
BENCHMARK(BM_MusicDecode)->Unit(benchmark::kMillisecond);

void BM_AudioMix(benchmark::State& state) {
    StartTestSound();
    platform::AudioDevice* device = g_soundDevice.device;
    std::vector<platform::AudioBuffer*> buffers;
    // The lock starts at offset 0 and only the first region is written, so bytes must not exceed
    // the buffer's size.
    const auto fill = [](platform::AudioBuffer* buffer, uint32_t bytes) {
        platform::AudioRegions regions;
        platform::LockAudioBuffer(buffer, 0, bytes, regions);
        auto* values = static_cast<int16_t*>(regions.first);
        // The product wraps at 32 bits and the shift keeps its top 12, giving scattered but
        // repeatable values from 0 to 4095 (i = 1 gives 2531, i = 2 gives 966). Seven such buffers
        // sum to at most 28665, which still fits 16 bits.
        for (uint32_t i = 0; i < bytes / 2; ++i) values[i] = static_cast<int16_t>((i * 2654435761u) >> 20);
        platform::UnlockAudioBuffer(buffer, regions);
        platform::PlayAudioBuffer(buffer, true);
    };
    for (int n = 0; n < kInterfaceSoundCount; ++n) {
        platform::AudioBuffer* b = nullptr;
        platform::CreateAudioBuffer(device, platform::AUDIOBUF_INTERFACE, 44100 * 4, 44100, b);
        fill(b, 44100 * 4);
        buffers.push_back(b);
    }
    fill(g_soundDevice.musicBuffer, kMusicBufferFrames * 4);
    platform::AudioBuffer* car = nullptr;
    platform::CreateAudioBuffer(device, platform::AUDIOBUF_CAR, kCarSoundBufferBytes, 22050, car);
    fill(car, kCarSoundBufferBytes);
    // Two samples for each frame, as the output is interleaved stereo.
    std::vector<int16_t> out(platform::kAudioCallbackFrames * 2);
    for (auto _ : state) {
        platform::RenderAudio(device, out.data(), platform::kAudioCallbackFrames);
        benchmark::DoNotOptimize(out.data());
    }
    // Only the buffers created here are released, and before StopSound; the music ring belongs to
    // g_soundDevice.
    for (platform::AudioBuffer* b : buffers) platform::ReleaseAudioBuffer(b);
    platform::ReleaseAudioBuffer(car);
    StopSound();
}
BENCHMARK(BM_AudioMix)->Unit(benchmark::kMicrosecond);

void BM_LoadSoundSamples(benchmark::State& state) {
    const std::filesystem::path previous = std::filesystem::current_path();
    // The macro must be a string literal, since it is joined to "/game" at compile time. The
    // folder is changed outside the timed loop and restored afterwards for the benchmarks that
    // follow.
    std::filesystem::current_path(QV_BUILD_DIR "/game");
    for (auto _ : state) {
        LoadSoundSamples();
        benchmark::DoNotOptimize(g_soundDevice.samples[0].data.data());
        // Freeing is part of the measured time and makes every pass load from an empty state.
        FreeSoundSamples();
    }
    std::filesystem::current_path(previous);
}
BENCHMARK(BM_LoadSoundSamples)->Unit(benchmark::kMillisecond);

} // namespace
