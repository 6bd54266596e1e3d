/*
 * Keeps a looping sound buffer filled with mixed car sound, a set delay ahead of the device's
 * write cursor. Each ended physics step leads to UpdateCarSoundStream, which starts the buffer on
 * its first permitted call and on later ones works out a target position and mixes blocks up to
 * it. The write position and the enabled flag in g_stream carry over between calls. No block is
 * mixed until the game sound is enabled, the mixer is ready and a listener is placed. The listener
 * class also creates, resets and frees each car's sound state.
 */
#include "sound/car_sound_stream.h"

#include "core/game_clock.h"
#include "core/main_window.h"
#include "core/settings.h"
#include "race/race_state.h"
#include "sound/car_sound_mixer.h"
#include "sound/car_sound_state.h"
#include "sound/radio.h"
#include "sound/sound_device.h"
#include "vehicle/car_object.h"
#include "vehicle/car_sound_listener.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {

struct CarSoundStream {
    int32_t writePosition = 0;
    bool enabled = false;
};
CarSoundStream g_stream;

constexpr uint32_t kBlockBytes = kMixBlockFrames * platform::kAudioFrameBytes;

// The remainder keeps the sign of its dividend, so the second step brings a negative distance into
// range: -441 becomes the buffer length less 441.
int32_t Wrap(int32_t frames) {
    return ((frames % kCarSoundBufferFrames) + kCarSoundBufferFrames) % kCarSoundBufferFrames;
}

// QV_CAR_SOUND_TRACE=<file>: a line per mixed block (a test aid).
std::FILE* TraceFile() {
    // The variable is read once; if it is unset or empty, tracing stays off for the whole run.
    static std::FILE* file = [] {
        const char* path = std::getenv("QV_CAR_SOUND_TRACE");
        return path != nullptr && *path != 0 ? std::fopen(path, "w") : nullptr;
    }();
    return file;
}

void TraceBlock(uint32_t writeCursor) {
    std::FILE* file = TraceFile();
    if (file == nullptr) return;
    const SoundDevice& s = g_soundDevice;
    // The block is heard once the output has played up to it from the write cursor.
    const auto cursorFrame = static_cast<int32_t>(writeCursor / platform::kAudioFrameBytes);
    // Uses the position of the block just mixed, so TraceBlock must run before MixDueBlocks
    // advances it.
    const int32_t ahead = Wrap(g_stream.writePosition - cursorFrame);
    const int32_t rate = s.carBuffer != nullptr ? platform::AudioBufferRate(s.carBuffer) : 44100;
    const uint64_t heard = platform::AudioOutputFrames(s.device) +
                           static_cast<uint64_t>(ahead) * static_cast<uint64_t>(platform::kAudioOutputRate) /
                               static_cast<uint64_t>(rate);
    const CarSoundMixer& mix = g_carSoundMixer;
    std::fprintf(file, "%llu %d %d %d %d %d\n", static_cast<unsigned long long>(heard),
                 g_raceState != nullptr ? g_raceState->step : -1, mix.heardRpm, mix.heardGear, mix.heardCars,
                 mix.clip);
    std::fflush(file);
}

// A false result only holds back new blocks; it does not stop a buffer that is already running.
// Half speed passes the time factor test, double speed does not.
bool StreamMayRun() {
    const float factor = g_gameSpeed.timeFactor;
    return g_stream.enabled && g_soundDevice.state != SOUND_OFF && g_soundListener.mixerReady &&
           g_soundListener.valid && factor >= 0.24f && factor <= 1.01f && !g_mainWindow.appInactive;
}

void StartStream(int32_t lag) {
    SoundDevice& s = g_soundDevice;
    if (s.carBufferTimeFactor != g_gameSpeed.timeFactor) {
        ReleaseCarSoundBuffer();
        CreateCarSoundBuffer();
    }
    if (s.carBuffer == nullptr) return;
    s.carBufferRunning = StartStreamBuffer(s.carBuffer, kCarSoundBufferFrames, true, true) ? 1 : 0;
    SetCarSoundStreamRunning(s.carBufferRunning != 0);
    // Starts past the delay on a block boundary: a lag of 1000 gives (2 + 1) * 441 = 1323. Nothing
    // is mixed until the next update.
    g_stream.writePosition = (lag / kMixBlockFrames + 1) * kMixBlockFrames;
}

// Mixes blocks until the write position reaches the target (one with mode 0).
void MixDueBlocks(int32_t target, int32_t mode, float gain, uint32_t writeCursor) {
    SoundDevice& s = g_soundDevice;
    // Ends only on an exact match, so the target must lie whole blocks ahead of the write
    // position.
    while (g_stream.writePosition != target) {
        platform::AudioRegions regions;
        const auto offset = static_cast<uint32_t>(g_stream.writePosition) * platform::kAudioFrameBytes;
        if (const int32_t code = platform::LockAudioBuffer(s.carBuffer, offset, kBlockBytes, regions)) {
            ReportSoundFailure("Lock:P", code);
            return;
        }
        MixCarSoundBlock(static_cast<int16_t*>(regions.first), gain);
        TraceBlock(writeCursor);
        g_stream.writePosition = Wrap(g_stream.writePosition + kMixBlockFrames);
        if (const int32_t code = platform::UnlockAudioBuffer(s.carBuffer, regions)) {
            ReportSoundFailure("Unlock:P", code);
            return;
        }
        // With mode 0 a backlog is worked off one block per call.
        if (mode == 0) return;
    }
}

} // namespace

int32_t CarSoundWritePosition() {
    return g_stream.writePosition;
}

float SessionChangeFade(int32_t countdown) {
    if (countdown < 1 || countdown > 99) return 1;
    // Silent up to 50, then rising: 75 gives 0.5 and 99 gives 0.98.
    return countdown <= 50 ? 0.0f : static_cast<float>(countdown - 50) * 0.02f;
}

void ReinitRaceCarSounds() {
    std::array<CarObject*, kMixedCarsMax> cars{};
    const int32_t count = ListRaceSoundCars(cars);
    for (int32_t i = 0; i < count; ++i)
        if (cars[static_cast<size_t>(i)]->sound) cars[static_cast<size_t>(i)]->sound->Init();
}

void SetCarSoundEnabled(bool enabled) {
    // Enabling starts nothing by itself; the next permitted update starts the buffer.
    g_stream.enabled = enabled;
    if (!enabled) StopCarSoundBuffer();
}

void UpdateCarSoundStream(int32_t mode) {
    SoundDevice& s = g_soundDevice;
    SetCarSoundStreamRunning(s.carBufferRunning != 0);
    if (!StreamMayRun()) return;
    const auto lag = static_cast<int32_t>(std::lround(g_settings.soundDelay * 44100.0f));
    if (!s.carBufferRunning) {
        StartStream(lag);
        return;
    }
    uint32_t play = 0, write = 0;
    if (const int32_t code = platform::GetAudioBufferPosition(s.carBuffer, play, write)) {
        ReportSoundFailure("GetCurrentPosition:P", code);
        return;
    }
    const auto cursor = static_cast<int32_t>(write / platform::kAudioFrameBytes);
    // Goes to the block boundary after cursor plus delay: lag 2205 and cursor 1000 hold 7 full
    // blocks, so the target is 8 * 441 = 3528.
    int32_t target = Wrap(((lag + cursor) / kMixBlockFrames + 1) * kMixBlockFrames);
    if (target == g_stream.writePosition) {
        // Mode 1 mixes one block more even when the target is already reached.
        if (mode != 1) return;
        target = Wrap(g_stream.writePosition + kMixBlockFrames);
    } else {
        const int32_t writeAhead = Wrap(g_stream.writePosition - cursor);
        const int32_t targetAhead = Wrap(target - cursor);
        if (writeAhead > targetAhead) {
            // A lead of one block, as mode 1 can leave, just waits for the cursor. Any larger
            // lead, such as the wrapped distance after falling behind the cursor, is dropped by
            // jumping to the target, and mixing resumes on a later update.
            if (writeAhead - targetAhead != kMixBlockFrames) g_stream.writePosition = target;
            return;
        }
    }
    // No session change counts down yet: the race sound plays at full gain.
    MixDueBlocks(target, mode, g_carSoundVolume * SessionChangeFade(0), write);
}

// The clearing must come first, as it also wipes the sample bindings. Voices from CARVOICE_TURBO
// up get no sample, because MixSound hands them the engine's wave tables.
void CarSoundState::Init() {
    *this = CarSoundState{};
    for (int32_t pair = 0; pair < 8; ++pair) {
        static constexpr std::array<int32_t, 8> kSamples = {11, 10, 9, 8, 12, 13, 14, 7};
        voices[2 * pair].sample = voices[2 * pair + 1].sample = &g_soundDevice.samples[kSamples[pair]];
    }
    voices[CARVOICE_SCRAPE_SOFT].sample = voices[CARVOICE_SCRAPE_SOFT + 1].sample = &g_soundDevice.samples[16];
    voices[CARVOICE_SCRAPE_HARD].sample = voices[CARVOICE_SCRAPE_HARD + 1].sample = &g_soundDevice.samples[15];
    voices[CARVOICE_WIND].sample = &g_soundDevice.samples[17];
    for (int32_t h = 0; h < 5; ++h) voices[CARVOICE_HORN + h].sample = &g_soundDevice.samples[18 + h];
}

namespace {

class CarSoundMixerListenerImpl final : public CarSoundListener {
public:
    CarSoundState* CreateSoundState() override {
        // The caller takes ownership and gives the state back through FreeSoundState.
        auto* state = new CarSoundState();
        state->Init();
        return state;
    }
    void ResetSoundState(CarSoundState& state) override { state.Init(); }
    void FreeSoundState(CarSoundState* state) override { delete state; }
    void PhysicsStepEnded(int32_t mode) override { UpdateCarSoundStream(mode); }
    void GameSoundStarted() override {
        SetCarSoundEnabled(true);
        InitCarSoundEcho();
        SetRadioInGame(true);
    }
    void GameSoundEnded() override {
        ResetCarSoundListener();
        SetCarSoundEnabled(false);
        SetRadioInGame(false);
    }
    void StopRaceSound() override { StopCarSoundBuffer(); }
};
CarSoundMixerListenerImpl g_carSoundMixerListener;

} // namespace

CarSoundListener& CarSoundMixerListener() {
    return g_carSoundMixerListener;
}

} // namespace qv
