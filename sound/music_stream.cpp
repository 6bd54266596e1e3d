/*
 * Streams a compressed file through two buffers: file bytes go into the input, and decoded frames
 * go into a looping ring that the device plays. PlayMusicFile loads the first bytes and opens the
 * decoder, then UpdateMusic follows the play cursor and decodes behind it. Decoding stalls when
 * the input runs low until RefillMusicInput is called, so both calls must keep coming while a file
 * is open. The state is shared through g_musicStream and g_soundDevice.
 */
#include "sound/music_stream.h"

#include "core/message_lines.h"
#include "core/settings.h"
#include "core/colours.h"
#include "platform/files.h"
#include "sound/messages.h"
#include "sound/radio.h"
#include "sound/sound_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

MusicStream g_musicStream;

namespace {

// Masking wraps ring positions only because the frame count is a power of two: with 65536 frames,
// a difference of -4096 becomes 61440.
constexpr int32_t kRingMask = kMusicBufferFrames - 1;

const char* OggStatusText(platform::OggVorbisStatus status) {
    switch (status) {
    case platform::OGGV_NOT_OGG: return msg::OggNotOgg;
    case platform::OGGV_RUN_OUT_OF_DATA: return msg::OggRunOutOfData;
    case platform::OGGV_FIRST_PAGE: return msg::OggFirstPage;
    case platform::OGGV_INITIAL_HEADER: return msg::OggInitialHeader;
    case platform::OGGV_NOT_VORBIS: return msg::OggNotVorbis;
    case platform::OGGV_CORRUPT_SECONDARY: return msg::OggCorruptSecondary;
    default: return msg::OggEndBeforeHeaders;
    }
}

// The locked part of the music buffer, from frame `start` on.
struct LockedRing {
    int32_t start = 0;
    platform::AudioRegions regions;

    // A lock that runs past the buffer's end comes in two regions, and this finds the right one.
    // With a start of 61440, frame 4096 is 8192 frames on; the first region holds 4096 of them, so
    // it lies 4096 frames into the second. The frame must be inside the locked part.
    int16_t* Frame(int32_t frame) const {
        const uint32_t offset = static_cast<uint32_t>((frame - start) & kRingMask) * platform::kAudioFrameBytes;
        if (offset < regions.firstBytes) return reinterpret_cast<int16_t*>(static_cast<uint8_t*>(regions.first) + offset);
        return reinterpret_cast<int16_t*>(static_cast<uint8_t*>(regions.second) + (offset - regions.firstBytes));
    }
};

// Decoded samples can go beyond -1..1, so the result is clamped after scaling; a sample of 0.5 at
// volume 0.5 gives 8192.
int16_t MusicValue(float sample, float volume) {
    const long v = std::lround(volume * 32767.0f * sample);
    return static_cast<int16_t>(std::clamp(v, -32767L, 32767L));
}

// Once the file is fully read no refill can come, so the mark is ignored and the tail is decoded
// to its end.
bool InputLow() {
    const MusicStream& m = g_musicStream;
    return m.readOffset > kMusicInputLowMark && !MusicFileFullyRead();
}

// Sets the decoder up on the start of the file held in the input; false after its error line.
bool OpenDecoder() {
    MusicStream& m = g_musicStream;
    const uint8_t* input = g_soundDevice.musicInput.data();
    size_t consumed = 0;
    // The decoder sees only the first load of the input here, so the headers must fit within it.
    const platform::OggVorbisStatus status = m.decoder.Open(input, m.inputBytes, consumed);
    m.readOffset = consumed;
    if (status != platform::OGGV_OK) {
        ShowErrorMessage(OggStatusText(status));
        return false;
    }
    if (m.decoder.Rate() != 44100 || m.decoder.Channels() < 1 || m.decoder.Channels() > 2) {
        m.decoder.Close();
        ShowErrorMessage(msg::OggUnsupportedFormat);
        return false;
    }
    for (const std::string& comment : m.decoder.Comments()) {
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::OggComment, comment.c_str());
        ShowInfoMessage(line);
    }
    m.maxFrames = static_cast<int32_t>(platform::kOggChunkBytes) / m.decoder.Channels();
    return true;
}

// Decodes into the locked ring while at least 1024 frames are free before `upToFrame`.
void DecodeMusic(int32_t upToFrame, const LockedRing& ring) {
    MusicStream& m = g_musicStream;
    if (!m.open || !MusicDecoderValid() || g_soundDevice.musicInput.empty()) return;
    const uint8_t* input = g_soundDevice.musicInput.data();
    const int32_t channels = m.decoder.Channels();
    for (;;) {
        // Tested on every pass, because each step may use up input or reach the end of the stream.
        if (InputLow() || !MusicDecoderValid()) return;
        const int32_t free = (upToFrame - m.writePosition) & kRingMask;
        // Also stops when the write position has reached the limit, where the difference is 0. A
        // gap left here is filled later, as the next lock starts at the write position.
        if (free < kMusicMinFreeFrames) return;
        float* const* pcm = nullptr;
        // Capping the request at the free frames keeps the writes inside the lock.
        const int32_t frames = m.decoder.Step(input, m.inputBytes, m.readOffset, std::min(m.maxFrames, free), pcm);
        for (int32_t i = 0; i < frames; ++i) {
            int16_t* to = ring.Frame(m.writePosition);
            to[0] = MusicValue(pcm[0][i], m.volume);
            // For mono this is channel 0 again, so both sides get the same signal.
            to[1] = MusicValue(pcm[channels - 1][i], m.volume);
            m.writePosition = (m.writePosition + 1) & kRingMask;
        }
        // Comes after the copy, because pcm points at samples the decoder holds.
        m.decoder.Consume(frames);
    }
}

} // namespace

std::string MusicFilePath(const char* folder, const char* name) {
    return std::string(folder) + '\\' + name + ".ogg";
}

// Tells that all bytes have been read from disk, not that they have been decoded; up to a whole
// input may still be waiting.
bool MusicFileFullyRead() { return g_musicStream.inputFill >= g_musicStream.fileSize; }
bool MusicDecoderValid() { return g_musicStream.decoder.IsOpen() && !g_musicStream.decoder.Ended(); }

// The new file is opened before the old one is stopped, so a missing file leaves the current music
// playing.
bool PlayMusicFile(const char* name) {
    SoundDevice& s = g_soundDevice;
    MusicStream& m = g_musicStream;
    if (s.state == SOUND_OFF || !s.musicBuffer || s.musicInput.empty()) return false;
    const std::string path = MusicFilePath(g_settings.musicDir, name);
    std::FILE* file = platform::OpenFile(path, "rb");
    const std::optional<uint64_t> size = platform::FileSize(path);
    if (!file || !size) {
        if (file) std::fclose(file);
        ReportLoadFailed(name);
        return false;
    }
    // Leaves the ring running, so the new file continues at the present write position. Only a
    // stopped ring is started again from frame 0.
    StopMusic(0);
    if (!s.musicBufferRunning) {
        if (s.state == SOUND_ON) s.state = SOUND_MUSIC;
        m.writePosition = 0;
        m.step = 0;
        if (!StartStreamBuffer(s.musicBuffer, kMusicBufferFrames, true, true)) {
            std::fclose(file);
            return false;
        }
        s.musicBufferRunning = 1;
    }
    // From here on StopMusic closes the file.
    m.file = file;
    m.path = path;
    // PickAndPlay sets this again after a successful start; a file started by another caller stays
    // outside the radio's control.
    m.radioOwned = false;
    m.fileSize = *size;
    m.inputBytes = std::fread(s.musicInput.data(), 1, static_cast<size_t>(std::min<uint64_t>(*size, kMusicInputBytes)), file);
    m.inputFill = m.inputBytes;
    m.readOffset = 0;
    if (!OpenDecoder()) {
        AddSystemLineLatin(msg::ErrorInitialising, path.c_str(), kColourError);
        StopMusic(1);
        return false;
    }
    // Set last, so DecodeMusic never works on a file whose headers were refused.
    m.open = 1;
    return true;
}

void StopMusic(int32_t stopBuffer) {
    SoundDevice& s = g_soundDevice;
    MusicStream& m = g_musicStream;
    // Every start passes through here too, so the radio must set its current track after
    // PlayMusicFile returns.
    g_radio.currentTrack = -1;
    if (m.file) std::fclose(m.file);
    m.file = nullptr;
    m.open = 0;
    m.decoder.Close();
    if (stopBuffer && s.musicBufferRunning) {
        platform::StopAudioBuffer(s.musicBuffer);
        platform::SetAudioBufferPosition(s.musicBuffer, 0);
        s.musicBufferRunning = 0;
        // Undoes the change of state made when PlayMusicFile started the buffer.
        if (s.state == SOUND_MUSIC) s.state = SOUND_ON;
    }
}

void UpdateMusic() {
    SoundDevice& s = g_soundDevice;
    MusicStream& m = g_musicStream;
    if (!s.musicBuffer || !s.musicBufferRunning) return;
    uint32_t play = 0, write = 0;
    if (const int32_t code = platform::GetAudioBufferPosition(s.musicBuffer, play, write)) {
        ReportSoundFailure("GetCurrentPosition:U", code);
        return;
    }
    // Rounds the cursor down to the start of its region: byte 40000 is in region 2, which starts
    // at frame 8192.
    const int32_t newStep = static_cast<int32_t>(play / 16384 * kMusicRegionFrames) & kRingMask;
    if (newStep == m.step) return;
    // The region from the write position up to the one playing now.
    const int32_t frames = (newStep - m.writePosition) & kRingMask;
    // Stored before the lock, so after a failure the next try waits until the cursor enters
    // another region.
    m.step = newStep;
    if (frames == 0) return;
    LockedRing ring;
    // Must equal the frame the lock starts at, since Frame() counts its offsets from here.
    ring.start = m.writePosition;
    if (const int32_t code = platform::LockAudioBuffer(s.musicBuffer,
                                                       static_cast<uint32_t>(m.writePosition) * platform::kAudioFrameBytes,
                                                       static_cast<uint32_t>(frames) * platform::kAudioFrameBytes,
                                                       ring.regions)) {
        ReportSoundFailure("Lock:U", code);
        return;
    }
    DecodeMusic(newStep, ring);
    platform::UnlockAudioBuffer(s.musicBuffer, ring.regions);
}

void RefillMusicInput() {
    MusicStream& m = g_musicStream;
    if (!m.file || g_soundDevice.musicInput.empty()) return;
    uint8_t* input = g_soundDevice.musicInput.data();
    // Rounds down to a multiple of 4, so up to three bytes already read are kept: offset 123003
    // moves 123000 bytes out and becomes 3.
    const size_t from = m.readOffset & ~size_t{3};
    const size_t kept = m.inputBytes - from;
    // The two ranges can overlap, which memcpy does not allow.
    std::memmove(input, input + from, kept);
    m.readOffset -= from;
    // Reads no more than the bytes moved out, so the input cannot grow past its earlier fill, and
    // no more than the file has left.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(from, m.fileSize - m.inputFill));
    const size_t read = std::fread(input + kept, 1, wanted, m.file);
    m.inputBytes = kept + read;
    m.inputFill += read;
    // A file that ends early (shrunk while open) counts as fully read.
    if (read < wanted) m.fileSize = m.inputFill;
}

// The gain is applied while decoding, so frames already in the ring keep the old volume.
void SetMusicVolume(float x) { g_musicStream.volume = VolumeGain(x); }

// Leaves musicBufferRunning, the file and the cursor as they are, which lets ResumeMusic carry on
// from the same place.
bool PauseMusic() {
    SoundDevice& s = g_soundDevice;
    if (s.state == SOUND_OFF || !s.musicBuffer || !platform::AudioBufferPlaying(s.musicBuffer)) return false;
    platform::StopAudioBuffer(s.musicBuffer);
    return true;
}

void ResumeMusic() {
    SoundDevice& s = g_soundDevice;
    if (s.state == SOUND_OFF || !s.musicBuffer || !s.musicBufferRunning) return;
    if (const int32_t code = platform::PlayAudioBuffer(s.musicBuffer, true)) ReportSoundError("Play:S", code);
}

} // namespace qv
