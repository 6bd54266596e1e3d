// The sound device: the audio output with its buffers (five static interface
// buffers, the looping music buffer, the looping car-sound buffer) and the 23
// sound samples every part of the sound system plays. It is the one place
// where audio failures are reported: a failure of the device turns sound off
// ("No sound"); a failed buffer creation or interface-sound play only says
// "Sound error". Main thread only.
#pragma once

#include "platform/audio.h"
#include "world/interface_sound_listener.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

enum SoundState : int32_t {
    SOUND_OFF = 0,   // no device
    SOUND_ON = 1,    // device ready
    SOUND_MUSIC = 2, // device ready and the music buffer streaming
};

inline constexpr int32_t kSoundSampleCount = 23;
inline constexpr int32_t kInterfaceSoundCount = 5;
inline constexpr int32_t kFirstCarSample = 7;
inline constexpr int32_t kMaxSampleValues = 1048576;
inline constexpr int32_t kMaxInterfaceVoices = 8;
inline constexpr int32_t kMixBlockFrames = 441;
inline constexpr int32_t kMusicInputBytes = 0x20000;
inline constexpr int32_t kMusicBufferFrames = 65536;
inline constexpr uint32_t kCarSoundBufferBytes = 0x1B900; // 64 blocks of 441 frames
inline constexpr int32_t kInterfaceLeadFrames = 2205;      // 50 ms of silence before each interface sound

extern const std::array<const char*, kSoundSampleCount> kSoundSampleNames;

struct SoundSample {
    bool stereo = false;
    std::vector<int16_t> data; // 44100 Hz; interleaved pairs when stereo

    int32_t Count() const { return static_cast<int32_t>(data.size()); }
    // LoadWaveFile without an owner screen; a bad file leaves the sample empty.
    bool Load(const char* path, bool monoOnly, bool loop);
    void Free();
};

// A sample being mixed into the car-sound stream. An interface voice uses only
// the gains, the position and the sample.
struct MixVoice {
    int32_t direction = 0;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    float smoothed = 0.0f;
    float phase = 0.0f;
    int32_t position = 0; // next 16-bit value of the sample
    const SoundSample* sample = nullptr;
};

struct SoundDevice {
    int32_t state = SOUND_OFF;
    platform::AudioDevice* device = nullptr;
    std::array<platform::AudioBuffer*, kInterfaceSoundCount> interfaceBuffers{};
    platform::AudioBuffer* musicBuffer = nullptr;
    platform::AudioBuffer* carBuffer = nullptr;
    int32_t carBufferRunning = 0;
    int32_t musicBufferRunning = 0;
    float carBufferTimeFactor = 1.0f;
    float interfaceVolume = 1.0f;
    std::vector<uint8_t> musicInput; // the music stream's input, kMusicInputBytes while initialised
    std::array<SoundSample, kSoundSampleCount> samples;
    std::array<MixVoice, kMaxInterfaceVoices> interfaceVoices;
    int32_t interfaceVoiceCount = 0;
};

extern SoundDevice g_soundDevice;

// The gain of a volume option value x (0..20): 0.06109855 x 1.15^x, 1.0 at 20.
float VolumeGain(float x);

// Program start: the music input, the samples, then StartSound.
void InitSound();
// Program end: StopSound, the samples and the music input freed, a capture completed.
void ShutdownSound();
void LoadSoundSamples();
void FreeSoundSamples();
// Opens the device and makes the buffers; returns the state.
int32_t StartSound();
// Stops the music and the car sound, releases every buffer and the device.
void StopSound();
void ReinitSound();
// Once per main-loop pass: the output follows the program's activity and clock.
void TickSound();

bool CreateMusicBuffer();
bool CreateCarSoundBuffer();
void ReleaseMusicBuffer();
void ReleaseCarSoundBuffer();
// Starts a looping stream buffer of `frames` frames: cleared and rewound with
// `clear`, played with `play`. False after a reported failure.
bool StartStreamBuffer(platform::AudioBuffer* buffer, int32_t frames, bool clear, bool play);
void StopCarSoundBuffer();

// The volumes of "BEEPS ", "CAR_V " and "MUSIC " (after cfg.txt is read, and
// again whenever the options change them).
void ApplySoundSettings();
void SetInterfaceVolume(float x);
void SetCarSoundVolume(float x);
// The car-sound stream's master gain (SetCarSoundVolume).
extern float g_carSoundVolume;

// "No sound (tag code)" and sound off; shown only while sound is on.
void ReportSoundFailure(const char* tag, int32_t code);
// "Sound error (tag code)"; sound stays on. Shown only while sound is on.
void ReportSoundError(const char* tag, int32_t code);

// True while the music buffer streams (the main loop refills it).
bool SoundAndMusicActive();

} // namespace qv
