/*
 * Owns the audio output, its buffers and the sound samples through g_soundDevice, and takes them
 * through start, stop and failure. InitSound prepares the music input and the samples, then
 * StartSound opens the device and makes the buffers. StopSound undoes StartSound alone, so
 * ReinitSound can reopen the output without reading the samples again. ReportSoundFailure shows a
 * line and runs StopSound, so a caller that gets false back may find the device and its buffers
 * gone.
 */
#include "sound/sound_device.h"

#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/main_window.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/colours.h"
#include "sound/interface_sounds.h"
#include "sound/messages.h"
#include "sound/music_stream.h"
#include "sound/wave_file.h"
#include "vehicle/car_sound_listener.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace qv {

SoundDevice g_soundDevice;
float g_carSoundVolume = 1.0f;

// The position is the sample's number, so the order must stay in step with kFirstCarSample: "Road"
// is number 7 and starts the car sounds. Each name is also the file's name, without folder and
// ".wav".
const std::array<const char*, kSoundSampleCount> kSoundSampleNames = {
    "ButtonClick",      "Message",          "SysMessage",       "InvalidKey", "Error",      "WinRace",
    "FinishRace",       "Road",             "SkidRoadLight",    "SkidRoadHeavyPre",
    "SkidRoadHeavyMinor", "SkidRoadHeavyMajor", "SkidGrass",   "SkidDirt",   "SkidSand",   "ScrapeHard",
    "ScrapeSoft",       "WindExternal",     "Horn1",            "Horn2",      "Horn3",      "Horn4",
    "Horn5",
};

namespace {

// Game time factors outside these make no car-sound buffer.
constexpr float kCarBufferSlowest = 0.24f;
constexpr float kCarBufferFastest = 1.01f;

// The second line reads like "(Lock:Z 5)"; snprintf cuts it at 63 characters.
void ShowSoundLine(const char* text, const char* tag, int32_t code) {
    char detail[64];
    std::snprintf(detail, sizeof detail, "(%s %d)", tag, code);
    AddSystemLinePair(text, detail, kColourError);
}

} // namespace

// The curve does not reach silence: an option value of 0 still gives 0.061, and 10 gives about
// 0.25.
float VolumeGain(float x) {
    return static_cast<float>(0.06109855 * std::pow(1.15, static_cast<double>(x)));
}

// The limit of 1048576 values is about 23.8 seconds of mono sound at 44100 Hz, or half of that in
// stereo.
bool SoundSample::Load(const char* path, bool monoOnly, bool loop) {
    return LoadWaveFile(nullptr, path, monoOnly, kMaxSampleValues, loop, data, stereo);
}

void SoundSample::Free() {
    data = {};
    stereo = false;
}

// Samples from number 7 on are mixed to mono and read as loops; the first seven keep their
// channels and end on their last frame. A file that fails leaves only its own sample empty, and
// the others still load.
void LoadSoundSamples() {
    for (int32_t n = 0; n < kSoundSampleCount; ++n) {
        const std::string path = std::string("data\\sound\\") + kSoundSampleNames[n] + ".wav";
        const bool carSound = n >= kFirstCarSample;
        g_soundDevice.samples[n].Load(path.c_str(), carSound, carSound);
    }
}

void FreeSoundSamples() {
    for (SoundSample& sample : g_soundDevice.samples) sample.Free();
}

// The input and the samples are in place before StartSound makes any buffer. They are made even if
// the device does not open, so a later StartSound needs nothing more.
void InitSound() {
    g_soundDevice.musicInput.assign(kMusicInputBytes, 0);
    LoadSoundSamples();
    StartSound();
}

// Sound stops before the samples are emptied, because voices being mixed hold pointers to them.
void ShutdownSound() {
    StopSound();
    FreeSoundSamples();
    g_soundDevice.musicInput = {};
    platform::CloseAudioCapture();
}

// Does nothing when sound is already on. On a failed open the state stays SOUND_OFF and the reason
// goes to the log.
int32_t StartSound() {
    SoundDevice& s = g_soundDevice;
    if (s.state != SOUND_OFF) return s.state;
    std::string reason;
    const int32_t code = platform::OpenAudioDevice(s.device, reason);
    if (code != platform::AUDIO_OK) {
        LogLine(("no sound device: " + reason).substr(0, kLogLineLength).c_str());
        ReportSoundError("DirectSoundCreate8:I", code);
        return s.state;
    }
    // The state is set before the buffers are made because both report functions are silent while
    // it is SOUND_OFF. If the music buffer fails, StopSound has run by the next line,
    // CreateCarSoundBuffer finds no device, and the state returned is SOUND_OFF.
    s.state = SOUND_ON;
    CreateMusicBuffer();
    CreateCarSoundBuffer();
    CreateInterfaceBuffers();
    return s.state;
}

// Playing stops first, then the buffers go, and the device they were created from is closed last.
// A second call returns at once.
void StopSound() {
    SoundDevice& s = g_soundDevice;
    if (s.state == SOUND_OFF) return;
    StopMusic(1);
    StopCarSoundBuffer();
    ReleaseInterfaceBuffers();
    s.state = SOUND_OFF;
    ReleaseMusicBuffer();
    ReleaseCarSoundBuffer();
    platform::CloseAudioDevice(s.device);
    s.device = nullptr;
}

void ReinitSound() {
    StopSound();
    StartSound();
}

// The mute is set again on each pass, so it follows the window without any event having to be
// handled.
void TickSound() {
    if (!g_soundDevice.device) return;
    platform::SetAudioMuted(g_soundDevice.device, g_mainWindow.appInactive != 0);
    platform::TickAudioDevice(g_soundDevice.device);
}

// Failure here turns the whole sound off, unlike a failed car-sound buffer.
bool CreateMusicBuffer() {
    SoundDevice& s = g_soundDevice;
    if (!s.device) return false;
    const int32_t code = platform::CreateAudioBuffer(s.device, platform::AUDIOBUF_MUSIC,
                                                     kMusicBufferFrames * platform::kAudioFrameBytes,
                                                     platform::kAudioOutputRate, s.musicBuffer);
    if (code != platform::AUDIO_OK) {
        ReportSoundFailure("CreateSoundBuffer:M", code);
        return false;
    }
    return true;
}

bool CreateCarSoundBuffer() {
    SoundDevice& s = g_soundDevice;
    if (!s.device) return false;
    const float factor = g_gameSpeed.timeFactor;
    // Noted before the range check, so it holds the factor last tried even when no buffer is made.
    s.carBufferTimeFactor = factor;
    // Written as a negated range so that a NaN factor is refused too.
    if (!(factor >= kCarBufferSlowest && factor <= kCarBufferFastest)) return false;
    // The buffer's rate falls with game time: a factor of 0.25 gives 11025 Hz, 0.5 gives 22050 and
    // 1.0 gives 44100. The limits lie slightly above the quarter and the half to allow for
    // rounding.
    const int32_t rate = factor < 0.26f ? 11025 : factor < 0.51f ? 22050 : 44100;
    const int32_t code =
        platform::CreateAudioBuffer(s.device, platform::AUDIOBUF_CAR, kCarSoundBufferBytes, rate, s.carBuffer);
    if (code != platform::AUDIO_OK) {
        // The race goes unheard; the interface sounds and the music play on.
        ReportSoundError("CreateSoundBuffer:C", code);
        return false;
    }
    return true;
}

void ReleaseMusicBuffer() {
    platform::ReleaseAudioBuffer(g_soundDevice.musicBuffer);
    g_soundDevice.musicBuffer = nullptr;
}

void ReleaseCarSoundBuffer() {
    platform::ReleaseAudioBuffer(g_soundDevice.carBuffer);
    g_soundDevice.carBuffer = nullptr;
}

// Any nonzero code from the platform counts as failure. Since the report may have released the
// music and car buffers, a caller must not use its pointer again after false.
bool StartStreamBuffer(platform::AudioBuffer* buffer, int32_t frames, bool clear, bool play) {
    if (!g_soundDevice.device || !buffer) return false;
    if (clear) {
        platform::AudioRegions regions;
        const uint32_t bytes = static_cast<uint32_t>(frames) * platform::kAudioFrameBytes;
        if (const int32_t code = platform::LockAudioBuffer(buffer, 0, bytes, regions)) {
            ReportSoundFailure("Lock:Z", code);
            return false;
        }
        std::fill_n(static_cast<uint8_t*>(regions.first), regions.firstBytes, uint8_t{0});
        // A locked range that wraps round the buffer's end comes back in two parts; the second
        // pointer is null when it does not.
        if (regions.second) std::fill_n(static_cast<uint8_t*>(regions.second), regions.secondBytes, uint8_t{0});
        if (const int32_t code = platform::UnlockAudioBuffer(buffer, regions)) {
            ReportSoundFailure("Unlock:Z", code);
            return false;
        }
        if (const int32_t code = platform::SetAudioBufferPosition(buffer, 0)) {
            ReportSoundFailure("SetCurrentPosition:Z", code);
            return false;
        }
    }
    if (play) {
        if (const int32_t code = platform::PlayAudioBuffer(buffer, true)) {
            ReportSoundFailure("Play:Z", code);
            return false;
        }
    }
    return true;
}

// Voices for interface sounds are mixed into this stream, so they are dropped with it instead of
// resuming when it next starts.
void StopCarSoundBuffer() {
    SoundDevice& s = g_soundDevice;
    if (!s.carBufferRunning) return;
    platform::StopAudioBuffer(s.carBuffer);
    s.carBufferRunning = 0;
    SetCarSoundStreamRunning(false);
    s.interfaceVoiceCount = 0;
}

void ApplySoundSettings() {
    SetMusicVolume(g_settings.musicVolume);
    SetInterfaceVolume(g_settings.beepsVolume);
    SetCarSoundVolume(g_settings.carVolume);
}

void SetInterfaceVolume(float x) { g_soundDevice.interfaceVolume = VolumeGain(x); }
void SetCarSoundVolume(float x) { g_carSoundVolume = VolumeGain(x); }

// The line is shown before StopSound. Once the state is off, further failures of the same device
// add no more lines.
void ReportSoundFailure(const char* tag, int32_t code) {
    if (g_soundDevice.state == SOUND_OFF) return;
    ShowSoundLine(msg::NoSound, tag, code);
    StopSound();
}

void ReportSoundError(const char* tag, int32_t code) {
    if (g_soundDevice.state == SOUND_OFF) return;
    ShowSoundLine(msg::SoundError, tag, code);
}

bool SoundAndMusicActive() {
    return g_soundDevice.state == SOUND_MUSIC && g_soundDevice.musicBufferRunning;
}

} // namespace qv
