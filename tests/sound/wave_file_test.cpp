/*
 * Checks the WAV reader and writer: which damaged files are refused and with what message, how
 * accepted files become 44100 Hz 16-bit values, and whether sox agrees in both directions.
 * WaveSpec builds a file image in memory, the fixture's Put writes it to a temporary folder, and
 * Load reads it back into data and stereo. Refusals are read from the global message area, which
 * must be emptied before a check that counts lines. The last test takes the same kind of file
 * through EngineWave's import and export.
 */
#include "sound/wave_file.h"

#include "core/message_lines.h"
#include "core/messages.h"
#include "gfx/messages.h"
#include "sound/messages.h"
#include "tests/support/temp_folder.h"
#include "vehicle/engine_wave.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qv {
namespace {

// Low byte first whatever the host's byte order, as RIFF stores its fields; higher bits are
// dropped. 44100 (0xAC44) becomes 44 AC.
void U16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void U32(std::string& out, uint32_t v) {
    U16(out, v & 0xFFFF);
    U16(out, v >> 16);
}

// A WAV file, with every field open to damage.
struct WaveSpec {
    uint32_t tag = 1;
    uint32_t channels = 1;
    uint32_t rate = 44100;
    uint32_t bits = 16;
    // Added to the true 2 bytes per channel: a delta of 2 makes a mono file claim 4 bytes a frame.
    int32_t blockAlignDelta = 0;
    std::string fmtExtra;     // bytes after the 16 of the fmt chunk
    std::string chunksBefore; // whole chunks before "data"
    std::vector<int16_t> values;
    // Shifts only the size declared in the data chunk's header; the values stay, so the header can
    // promise more bytes than follow.
    int64_t dataSizeDelta = 0;
    int64_t riffDelta = 0;
    std::string riff = "RIFF";

    // Sizes come from the real contents and the deltas are added on top, so zero deltas give
    // consistent sizes. Block align and byte rate assume 16 bits whatever the bits field says,
    // which leaves the 8-bit case with just one wrong field.
    std::string Bytes() const {
        std::string body = "WAVEfmt ";
        U32(body, static_cast<uint32_t>(16 + fmtExtra.size()));
        U16(body, tag);
        U16(body, channels);
        U32(body, rate);
        U32(body, rate * channels * 2);
        U16(body, static_cast<uint32_t>(static_cast<int32_t>(channels * 2) + blockAlignDelta));
        U16(body, bits);
        body += fmtExtra;
        // Chunks start at even offsets. The pad byte is written but not counted: 3 extra bytes
        // give a declared size of 19 and take 20 in the file.
        if (fmtExtra.size() % 2) body += '\0';
        body += chunksBefore;
        body += "data";
        U32(body, static_cast<uint32_t>(static_cast<int64_t>(values.size() * 2) + dataSizeDelta));
        for (int16_t v : values) U16(body, static_cast<uint16_t>(v));
        std::string file = riff;
        // Counts what follows this field, from WAVE on: 44 for four mono values, in a file of 52
        // bytes.
        U32(file, static_cast<uint32_t>(static_cast<int64_t>(body.size()) + riffDelta));
        return file + body;
    }
};

class WaveFile : public ::testing::Test {
protected:
    void SetUp() override { g_messageArea = {}; }
    void TearDown() override { g_messageArea = {}; }

    // With the default name each call replaces the previous file. The returned path is also the
    // one the messages are expected to quote.
    std::string Put(const std::string& bytes, const char* name = "w.wav") {
        folder.Write(name, bytes);
        return folder / name;
    }
    bool Load(const std::string& path, bool monoOnly = false, bool loop = false, int32_t limit = 1 << 20) {
        return LoadWaveFile(nullptr, path.c_str(), monoOnly, limit, loop, data, stereo);
    }
    static std::string Line(int32_t slot = 0) { return g_messageArea.live[slot].text; }

    test::TempFolder folder;
    std::vector<int16_t> data;
    bool stereo = false;
};

TEST_F(WaveFile, RefusesDamagedFilesWithTheirMessage) {
    WaveSpec good;
    good.values = {1, 2, 3, 4};
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
        int32_t limit = 1 << 20;
    };
    // Each case damages its own copy of the good file, so no change carries over to the next.
    auto with = [&](auto change) {
        WaveSpec s = good;
        change(s);
        return s.Bytes();
    };
    // The good file holds 8 bytes of values. A data delta of 2 declares 10 of them, and 0xFFFFFFF0
    // - 8 declares 0xFFFFFFF0, where the length limit must answer before the end of the file does.
    // A limit of 3 refuses the undamaged file for its fourth value.
    const std::vector<Case> cases = {
        {"43 bytes", good.Bytes().substr(0, 43), msg::FileIsTooShort},
        {"not RIFF", with([](WaveSpec& s) { s.riff = "RIFX"; }), msg::FileFailedHeaderCheck},
        {"RIFF size off by one", with([](WaveSpec& s) { s.riffDelta = 1; }), msg::FileIsCorrupted},
        {"tag 3", with([](WaveSpec& s) { s.tag = 3; }), msg::WaveNotPcm},
        {"3 channels", with([](WaveSpec& s) { s.channels = 3; }), msg::WaveNotMonoOrStereo},
        {"48 kHz", with([](WaveSpec& s) { s.rate = 48000; }), msg::SampleRateNotSupported},
        {"8-bit", with([](WaveSpec& s) { s.bits = 8; }), msg::WaveNot16Bit},
        {"bad block align", with([](WaveSpec& s) { s.blockAlignDelta = 2; }), msg::FileIsCorrupted},
        {"data past the end", with([](WaveSpec& s) { s.dataSizeDelta = 2; s.riffDelta = 0; }), msg::ErrorReadingFile},
        {"chunk past the end", with([](WaveSpec& s) { s.chunksBefore = "LIST\xff\xff\xff\x7f"; }), msg::ErrorReadingFile},
        {"over the limit", good.Bytes(), msg::WaveTooLong, 3},
        {"data size near 4 GB", with([](WaveSpec& s) { s.dataSizeDelta = 0xFFFFFFF0LL - 8; }), msg::WaveTooLong},
    };
    for (const Case& c : cases) {
        g_messageArea = {};
        const std::string path = Put(c.bytes);
        EXPECT_FALSE(Load(path, false, false, c.limit)) << c.what;
        EXPECT_TRUE(data.empty()) << c.what;
        EXPECT_EQ(Line(), std::string(c.message) + " ^L" + path) << c.what;
        // A refusal is one line; a later check must not add a second.
        EXPECT_EQ(g_messageArea.lineCount, 1) << c.what;
    }
    g_messageArea = {};
    EXPECT_FALSE(Load(folder / "none.wav"));
    EXPECT_EQ(Line(), std::string(msg::CouldNotOpenFile) + " ^L" + (folder / "none.wav"));
}

TEST_F(WaveFile, ReadsChunksFormatsAndRates) {
    // A LIST chunk (odd sized, with its pad byte) and a longer fmt chunk before the data.
    WaveSpec s;
    // The explicit length keeps the three zero bytes; the literal alone would give an empty
    // string.
    s.fmtExtra = std::string("\0\0\0", 3);
    std::string list = "LIST";
    U32(list, 3);
    s.chunksBefore = list + "abc" + '\0';
    s.values = {100, -200, 300};
    ASSERT_TRUE(Load(Put(s.Bytes())));
    EXPECT_EQ(data, (std::vector<int16_t>{100, -200, 300}));
    EXPECT_FALSE(stereo);

    // 22050 Hz mono of 3 samples: 5 values, or 6 when looping (the last runs into the first).
    WaveSpec half;
    half.rate = 22050;
    half.values = {0, 10, -11};
    ASSERT_TRUE(Load(Put(half.Bytes())));
    // Each new value is the midpoint of its neighbours, rounded down: 10 and -11 give -0.5, stored
    // as -1. Looping adds the midpoint of -11 and 0, -5.5, stored as -6.
    EXPECT_EQ(data, (std::vector<int16_t>{0, 5, 10, -1, -11}));
    ASSERT_TRUE(Load(Put(half.Bytes()), false, true));
    EXPECT_EQ(data, (std::vector<int16_t>{0, 5, 10, -1, -11, -6}));

    // Stereo kept, or mixed down to the mean rounded towards minus infinity.
    WaveSpec pair;
    pair.channels = 2;
    pair.values = {-3, 0, 7, 8, -32768, -32768};
    ASSERT_TRUE(Load(Put(pair.Bytes())));
    EXPECT_TRUE(stereo);
    EXPECT_EQ(data.size(), 6u);
    ASSERT_TRUE(Load(Put(pair.Bytes()), true));
    EXPECT_FALSE(stereo);
    // -1.5 becomes -2 and 7.5 becomes 7. The last pair adds up to -65536, so the sum needs more
    // than 16 bits.
    EXPECT_EQ(data, (std::vector<int16_t>{-2, 7, -32768}));

    // An empty data chunk loads nothing and says nothing.
    WaveSpec empty;
    EXPECT_FALSE(Load(Put(empty.Bytes())));
    EXPECT_EQ(g_messageArea.lineCount, 0);
}

// sox decodes the file to headerless little-endian values on its standard output, read here in the
// host's byte order. If the pipe fails or sox writes nothing, the result is empty and the
// comparison with real data fails. The path stands in single quotes, so it must not contain one.
std::vector<int16_t> SoxRaw(const std::string& path) {
    const std::string command = "sox '" + path + "' -t raw -e signed -b 16 -L -";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::vector<int16_t> values;
    int16_t v;
    while (pipe && std::fread(&v, 2, 1, pipe) == 1) values.push_back(v);
    if (pipe) pclose(pipe);
    return values;
}

// An outside program takes part in both directions, since a reader and writer sharing one mistake
// would still agree with each other.
TEST_F(WaveFile, SoxAndTheReaderReadEachOthersFiles) {
    const std::string theirs = folder / "sox.wav";
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + theirs + "' synth 0.05 sine 440 sine 660 vol 0.5").c_str()), 0);
    ASSERT_TRUE(Load(theirs));
    EXPECT_TRUE(stereo);
    EXPECT_EQ(data, SoxRaw(theirs));

    std::vector<int16_t> values;
    // Runs from -30000 to 998 * 61 - 30000 = 30878, so the cast loses nothing.
    for (int i = 0; i < 999; ++i) values.push_back(static_cast<int16_t>(i * 61 - 30000));
    const std::string ours = folder / "ours.wav";
    ASSERT_TRUE(SaveWaveFile(nullptr, ours.c_str(), values.data(), static_cast<int32_t>(values.size()), 1));
    EXPECT_EQ(SoxRaw(ours), values);
    ASSERT_TRUE(Load(ours));
    EXPECT_EQ(data, values);
}

TEST_F(WaveFile, AFailedSaveKeepsWhatWasThere) {
    // The target is a folder holding a file: the save cannot replace it.
    folder.Write("taken.wav/inside", "old");
    const std::string path = folder / "taken.wav";
    const int16_t value = 1;
    EXPECT_FALSE(SaveWaveFile(nullptr, path.c_str(), &value, 1, 1));
    EXPECT_EQ(folder.Read("taken.wav/inside"), "old");
    EXPECT_EQ(Line(), std::string(msg::CouldNotCreateFile) + " ^L" + path);
    // No other name may appear: a failed save leaves no partial file beside its target.
    EXPECT_EQ(folder.Names(), "taken.wav");
}

TEST_F(WaveFile, EngineWavesImportMonoAndExportClampedAndRounded) {
    WaveSpec pair;
    pair.channels = 2;
    pair.values = {10, 20, -5, -6};
    EngineWave wave;
    ASSERT_TRUE(wave.ImportWav(nullptr, Put(pair.Bytes()).c_str(), 100, false));
    EXPECT_EQ(wave.samples, (std::vector<float>{15.0f, -6.0f}));
    // A refused file leaves the wave as it was.
    EXPECT_FALSE(wave.ImportWav(nullptr, Put(pair.Bytes()).c_str(), 1, false));
    EXPECT_EQ(wave.Count(), 2);

    wave.samples = {40000.0f, -40000.6f, 1.5f, -2.5f, 32766.6f};
    const std::string path = folder / "export.wav";
    ASSERT_TRUE(wave.ExportWav(nullptr, path.c_str()));
    ASSERT_TRUE(Load(path));
    // Values out of range stop at the 16-bit ends instead of wrapping, and halves round away from
    // zero.
    EXPECT_EQ(data, (std::vector<int16_t>{32767, -32768, 2, -3, 32767}));
    EngineWave empty;
    EXPECT_FALSE(empty.ExportWav(nullptr, (folder / "empty.wav").c_str()));
}

} // namespace
} // namespace qv
