/*
 * Reads 16-bit PCM wave files into 44100 Hz samples and writes such files back. LoadWaveFile opens
 * the file and shows any refusal, while ReadWaveStream does the parsing and returns the refusal's
 * text, so it can be used without a screen. The reader checks the header, walks the chunks to
 * "data", works out the output size, and only then allocates, converts the channels and doubles
 * the rate. WaveReader counts the bytes left through all of this, so sizes taken from the file
 * cannot lead past its end.
 */
#include "sound/wave_file.h"

#include "core/message_lines.h"
#include "core/messages.h"
#include "core/colours.h"
#include "gfx/messages.h"
#include "platform/files.h"
#include "platform/save_file.h"
#include "sound/messages.h"
#include "core/screen.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qv {

namespace {

// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
constexpr size_t kWaveHeaderBytes = 44;
// Files of up to this many bytes are refused, so 44 bytes, a header without sound, is the least
// that gets parsed.
constexpr size_t kShortestWave = 43;

struct FileCloser {
    // unique_ptr does not call this for a null pointer, so a failed open needs no check here.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Bytes are put together one by one, lowest first, so the result does not depend on the machine's
// byte order or on alignment.
uint32_t U16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

void ShowWaveMessage(Screen* screen, const char* text, const char* path) {
    if (screen)
        ShowScreenMessagePair(screen, text, path);
    else
        AddSystemLineLatin(text, path, kColourError);
}

// The reading position and the bytes left, so no seek or read goes past the end.
struct WaveReader {
    std::FILE* file;
    uint64_t left;

    // `left` changes only after a full read.
    bool Read(void* to, uint64_t n) {
        if (n > left || std::fread(to, 1, n, file) != n) return false;
        left -= n;
        return true;
    }
    // The check against `left` comes before the cast to long, which could otherwise cut a large
    // 64-bit count.
    bool Skip(uint64_t n) {
        if (n > left || std::fseek(file, static_cast<long>(n), SEEK_CUR) != 0) return false;
        left -= n;
        return true;
    }
};

} // namespace

// Neither `data` nor `stereo` is changed until every check and read has succeeded.
const char* ReadWaveStream(std::FILE* file, uint64_t fileSize, bool monoOnly, int32_t maxValues, bool loop,
                     std::vector<int16_t>& data, bool& stereo) {
    if (fileSize <= kShortestWave) return msg::FileIsTooShort;
    WaveReader in{file, fileSize};
    std::array<uint8_t, 36> h;
    if (!in.Read(h.data(), h.size())) return msg::ErrorReadingFile;
    if (std::memcmp(h.data(), "RIFF", 4) || std::memcmp(h.data() + 8, "WAVE", 4) ||
        std::memcmp(h.data() + 12, "fmt ", 4))
        return msg::FileFailedHeaderCheck;
    // The RIFF size leaves out its own 8-byte chunk header: a 44-byte file stores 36. The sum is
    // made in 64 bits so that a size near 4 GB cannot wrap round and match.
    if (uint64_t{U32(h.data() + 4)} + 8 != fileSize) return msg::FileIsCorrupted;
    const uint32_t fmtSize = U32(h.data() + 16);
    const uint32_t channels = U16(h.data() + 22);
    const uint32_t rate = U32(h.data() + 24);
    const uint32_t blockAlign = U16(h.data() + 32);
    // A format size of at least 16 is also what keeps the subtraction in the skip below from
    // wrapping.
    if (U16(h.data() + 20) != 1 || fmtSize < 16) return msg::WaveNotPcm;
    if (channels != 1 && channels != 2) return msg::WaveNotMonoOrStereo;
    if (rate != 44100 && rate != 22050) return msg::SampleRateNotSupported;
    if (U16(h.data() + 34) != 16) return msg::WaveNot16Bit;
    // From here blockAlign is 2 or 4, so dividing by it is sound and each frame holds exactly its
    // channels.
    if (blockAlign != channels * 2) return msg::FileIsCorrupted;
    // A chunk of odd size is followed by one pad byte.
    if (!in.Skip(uint64_t{fmtSize} - 16 + (fmtSize & 1))) return msg::ErrorReadingFile;

    uint64_t dataBytes = 0;
    // Other chunks before "data" are stepped over. Each pass uses up at least 8 bytes, so a file
    // without a data chunk ends in a read error, not an endless loop.
    for (;;) {
        std::array<uint8_t, 8> chunk;
        if (!in.Read(chunk.data(), chunk.size())) return msg::ErrorReadingFile;
        dataBytes = U32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "data", 4) == 0) break;
        if (!in.Skip(dataBytes + (dataBytes & 1))) return msg::ErrorReadingFile;
    }

    // The division drops an incomplete frame at the end.
    const uint64_t inFrames = dataBytes / blockAlign;
    const bool doubled = rate == 22050;
    const uint32_t outChannels = monoOnly ? 1 : channels;
    uint64_t outFrames = inFrames;
    // Doubling puts a value between each pair of neighbours. 100 frames become 200 in a loop,
    // where the last has the first as neighbour, and 199 otherwise.
    if (doubled && inFrames > 0) outFrames = loop ? inFrames * 2 : inFrames * 2 - 1;
    const uint64_t outValues = outFrames * outChannels;
    if (outValues > static_cast<uint64_t>(maxValues < 0 ? 0 : maxValues)) return msg::WaveTooLong;
    if (outValues == 0) return "";
    // A chunk may claim more than the file holds; it is refused before memory is taken for it.
    if (inFrames * blockAlign > in.left) return msg::ErrorReadingFile;

    std::vector<uint8_t> bytes(inFrames * blockAlign);
    if (!in.Read(bytes.data(), bytes.size())) return msg::ErrorReadingFile;
    // The input frames in the output's channel count.
    std::vector<int16_t> frames(inFrames * outChannels);
    for (uint64_t i = 0; i < inFrames; ++i) {
        const uint8_t* p = bytes.data() + i * blockAlign;
        const auto left = static_cast<int16_t>(U16(p));
        if (channels == 1) {
            frames[i] = left;
        } else if (outChannels == 1) {
            // The sum is made in int and cannot overflow. The shift rounds down: 3 and -4 give -1.
            frames[i] = static_cast<int16_t>((left + static_cast<int16_t>(U16(p + 2))) >> 1);
        } else {
            frames[i * 2] = left;
            frames[i * 2 + 1] = static_cast<int16_t>(U16(p + 2));
        }
    }
    if (!doubled) {
        data = std::move(frames);
    } else {
        data.assign(outValues, 0);
        // Input frame i goes to output frame 2i, and the mean with its successor to 2i + 1. Mono
        // 10, 20, 40 becomes 10, 15, 20, 30, 40, and a loop adds 25, the mean of 40 and 10.
        for (uint64_t i = 0; i < inFrames; ++i) {
            const bool last = i + 1 == inFrames;
            // Without a loop the last frame has no successor; it fills the last output frame
            // alone.
            if (last && !loop) {
                for (uint32_t c = 0; c < outChannels; ++c) data[2 * i * outChannels + c] = frames[i * outChannels + c];
                break;
            }
            const uint64_t next = last ? 0 : i + 1;
            for (uint32_t c = 0; c < outChannels; ++c) {
                const int32_t a = frames[i * outChannels + c];
                const int32_t b = frames[next * outChannels + c];
                data[2 * i * outChannels + c] = static_cast<int16_t>(a);
                data[(2 * i + 1) * outChannels + c] = static_cast<int16_t>((a + b) >> 1);
            }
        }
    }
    stereo = outChannels == 2;
    return nullptr;
}

// The outputs are cleared before the file is opened, so an old sample does not survive a failed
// load.
bool LoadWaveFile(Screen* screen, const char* path, bool monoOnly, int32_t maxValues, bool loop,
                  std::vector<int16_t>& data, bool& stereo) {
    data.clear();
    stereo = false;
    FileHandle file(platform::OpenFile(path, "rb"));
    const std::optional<uint64_t> size = platform::FileSize(path);
    if (!file || !size) {
        ShowWaveMessage(screen, msg::CouldNotOpenFile, path);
        return false;
    }
    std::vector<int16_t> read;
    bool readStereo = false;
    if (const char* refusal = ReadWaveStream(file.get(), *size, monoOnly, maxValues, loop, read, readStereo)) {
        // An empty text is the empty data chunk: still a failure, but nothing is shown.
        if (*refusal) ShowWaveMessage(screen, refusal, path);
        return false;
    }
    data = std::move(read);
    stereo = readStereo;
    return true;
}

// `count` is in values, not frames, so a stereo second is 88200. A negative count writes a header
// with no sound.
bool SaveWaveFile(Screen* screen, const char* path, const int16_t* values, int32_t count, int32_t channels) {
    const uint32_t dataBytes = static_cast<uint32_t>(count < 0 ? 0 : count) * 2;
    std::array<uint8_t, kWaveHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // The file's size without the first 8 bytes: 44 + dataBytes - 8.
    PutU32(h.data() + 4, dataBytes + 36);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    PutU32(h.data() + 16, 16);
    PutU16(h.data() + 20, 1);
    PutU16(h.data() + 22, static_cast<uint32_t>(channels));
    PutU32(h.data() + 24, 44100);
    // Bytes per second: 44100 frames of 2 bytes per channel, so 176400 for stereo.
    PutU32(h.data() + 28, static_cast<uint32_t>(channels) * 88200);
    PutU16(h.data() + 32, static_cast<uint32_t>(channels) * 2);
    PutU16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    PutU32(h.data() + 40, dataBytes);
    std::vector<uint8_t> body(dataBytes);
    for (uint32_t i = 0; i < dataBytes / 2; ++i) PutU16(body.data() + i * 2, static_cast<uint16_t>(values[i]));

    platform::SaveFile save;
    bool saved = save.Open(path, "wb");
    if (saved) {
        saved = std::fwrite(h.data(), 1, h.size(), save.Stream()) == h.size() &&
                std::fwrite(body.data(), 1, body.size(), save.Stream()) == body.size();
        // Only two complete writes are committed. A short one is abandoned, and the comma
        // expression then makes the result false.
        saved = saved ? save.Commit() : (save.Abandon(), false);
    }
    if (!saved) ShowWaveMessage(screen, msg::CouldNotCreateFile, path);
    return saved;
}

} // namespace qv
