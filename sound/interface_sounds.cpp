/*
 * Sounds a short sample in one of two ways: from a static buffer filled in advance, or, while the
 * car stream runs, as a voice added into that stream's float block. PlayInterfaceSound chooses the
 * route, and MixInterfaceVoices advances the voices block by block. Both routes share the samples,
 * the volume and the voice list in g_soundDevice. The samples and the volume must be set before
 * CreateInterfaceBuffers runs, because the gain is written into the buffers.
 */
#include "sound/interface_sounds.h"

#include "core/message_lines.h"
#include "net/replay/replay_playback.h"
#include "sound/sound_device.h"
#include "ui/hud_text_mode.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Interface voices are mixed at two thirds of the interface volume.
constexpr float kInterfaceVoiceGain = 0.667f;

// Clamping makes a gain above 1 saturate instead of wrapping: 30000 at gain 1.5 gives 45000,
// stored as 32767.
int16_t Scaled(int16_t value, float gain) {
    return static_cast<int16_t>(std::clamp(std::lround(value * gain), -32768L, 32767L));
}

// Writes the sample as stereo frames after the lead silence.
void FillInterfaceBuffer(const SoundSample& sample, float gain, const platform::AudioRegions& regions) {
    // The lock covers the whole buffer from offset 0, so all data goes through the first region.
    auto* out = static_cast<int16_t*>(regions.first);
    const size_t leadValues = kInterfaceLeadFrames * 2;
    std::fill_n(out, leadValues, int16_t{0});
    int16_t* to = out + leadValues;
    if (sample.stereo) {
        // An odd value at the end is dropped, matching the frame count in CreateInterfaceBuffers:
        // 7 values make 3 frames.
        for (int32_t i = 0; i + 1 < sample.Count(); i += 2) {
            *to++ = Scaled(sample.data[i], gain);
            *to++ = Scaled(sample.data[i + 1], gain);
        }
    } else {
        for (int16_t value : sample.data) {
            const int16_t v = Scaled(value, gain);
            *to++ = v;
            *to++ = v;
        }
    }
}

// Mixes one voice into the block; true when it has ended.
bool MixVoiceBlock(MixVoice& voice, float* block) {
    // A voice with nothing to play counts as ended, so its slot is freed at once.
    const SoundSample* sample = voice.sample;
    if (!sample || sample->data.empty()) return true;
    // A stereo sample ends on its last whole frame.
    const int32_t end = sample->stereo ? sample->Count() & ~1 : sample->Count();
    const int16_t* data = sample->data.data();
    // The position counts values, not frames: a stereo voice moves on by two a frame, a mono voice
    // by one and feeds the same value to both sides.
    for (int32_t i = 0; i < kMixBlockFrames; ++i) {
        if (voice.position >= end) return true;
        block[i * 2] += data[voice.position] * voice.gainLeft;
        if (sample->stereo) ++voice.position;
        block[i * 2 + 1] += data[voice.position] * voice.gainRight;
        ++voice.position;
    }
    // Reports a voice that ended exactly with the block now, so it does not hold a slot for
    // another one.
    return voice.position >= end;
}

} // namespace

void CreateInterfaceBuffers() {
    SoundDevice& s = g_soundDevice;
    for (int32_t n = 0; n < kInterfaceSoundCount && s.device; ++n) {
        const SoundSample& sample = s.samples[n];
        if (sample.data.empty()) continue;
        const uint32_t frames = static_cast<uint32_t>(sample.stereo ? sample.Count() / 2 : sample.Count());
        const uint32_t bytes = (kInterfaceLeadFrames + frames) * platform::kAudioFrameBytes;
        int32_t code = platform::CreateAudioBuffer(s.device, platform::AUDIOBUF_INTERFACE, bytes,
                                                   platform::kAudioOutputRate, s.interfaceBuffers[n]);
        // A buffer that cannot be created costs only its own sound; a failed lock or unlock below
        // gives up the remaining ones.
        if (code != platform::AUDIO_OK) {
            ReportSoundError("CreateSoundBuffer:S", code);
            continue;
        }
        platform::AudioRegions regions;
        if ((code = platform::LockAudioBuffer(s.interfaceBuffers[n], 0, bytes, regions))) {
            ReportSoundFailure("Lock:S", code);
            return;
        }
        // A later change of the volume is not heard from this buffer until it is made again.
        FillInterfaceBuffer(sample, s.interfaceVolume, regions);
        if ((code = platform::UnlockAudioBuffer(s.interfaceBuffers[n], regions))) {
            ReportSoundFailure("Unlock:S", code);
            return;
        }
    }
}

void ReleaseInterfaceBuffers() {
    for (platform::AudioBuffer*& buffer : g_soundDevice.interfaceBuffers) {
        platform::ReleaseAudioBuffer(buffer);
        // PlayInterfaceSound takes a null entry as a sound without a buffer.
        buffer = nullptr;
    }
}

void PlayInterfaceSound(int32_t sound) {
    SoundDevice& s = g_soundDevice;
    if (s.state == SOUND_OFF || sound < 0 || sound >= kInterfaceSoundCount || ReplaySeekInProgress() ||
        HudTextMode() == HUD_DISPLAY_OFF || (sound == SMP_SYS_MESSAGE && g_messageArea.filter == MSGFILTER_NONE))
        return;
    if (s.carBufferRunning) {
        StartMixedInterfaceVoice(sound);
        return;
    }
    if (!s.interfaceBuffers[sound]) return;
    if (const int32_t code = platform::PlayAudioBuffer(s.interfaceBuffers[sound], false))
        ReportSoundError("Play:B", code);
}

// Takes any sample index, not just the interface sounds, and tests the message filter itself
// because the listener can call it directly. When all voices are taken the new sound is dropped;
// none is cut off.
void StartMixedInterfaceVoice(int32_t n) {
    SoundDevice& s = g_soundDevice;
    if (!s.device || !s.carBufferRunning || n < 0 || n >= kSoundSampleCount) return;
    if (s.interfaceVoiceCount >= kMaxInterfaceVoices ||
        (n == SMP_SYS_MESSAGE && g_messageArea.filter == MSGFILTER_NONE))
        return;
    MixVoice& voice = s.interfaceVoices[s.interfaceVoiceCount++];
    voice = MixVoice{};
    voice.gainLeft = voice.gainRight = kInterfaceVoiceGain * s.interfaceVolume;
    // The voice refers to the sample and reads it at each block, so the sample must stay in place
    // until the voice has ended.
    voice.sample = &s.samples[n];
}

void MixInterfaceVoices(float* block) {
    SoundDevice& s = g_soundDevice;
    for (int32_t i = 0; i < s.interfaceVoiceCount;) {
        // The last voice fills the slot of one that ended, and the index stays put so the moved
        // voice is still mixed into this block. With three voices and the first ending, the third
        // moves to slot 0 and is mixed next.
        if (MixVoiceBlock(s.interfaceVoices[i], block))
            s.interfaceVoices[i] = s.interfaceVoices[--s.interfaceVoiceCount];
        else
            ++i;
    }
}

namespace {

// Passes the listener's calls on to the functions above.
class SoundSystemInterfaceSounds final : public InterfaceSoundListener {
public:
    void Play(int32_t sound) override { PlayInterfaceSound(sound); }
    void StartMixedVoice(int32_t sample) override { StartMixedInterfaceVoice(sample); }
};
SoundSystemInterfaceSounds g_interfaceSoundPlayer;

} // namespace

InterfaceSoundListener& InterfaceSoundPlayer() {
    return g_interfaceSoundPlayer;
}

} // namespace qv
