/*
 * Builds small wave files in memory and checks what EngineWave::Read makes of them. The byte
 * writers append to a body string, WaveStream puts the file header in front and opens a stream on
 * the result, and the tests call Read on that stream. One test covers the kinds that load and
 * where the stream stands afterwards; the other covers refusals, which must leave the old samples
 * alone and report one message.
 */
#include "vehicle/engine_wave.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "vehicle/messages.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace qv {
namespace {

void U8(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
}
void I32(std::string& out, int32_t v) {
    // Low byte first, so 0x600D becomes 0D 60 00 00. The unsigned cast keeps the shift free of
    // sign bits for negative values.
    for (int i = 0; i < 4; ++i) U8(out, static_cast<int>(static_cast<uint32_t>(v) >> (8 * i)));
}
void F32(std::string& out, float v) {
    I32(out, std::bit_cast<int32_t>(v));
}

// A stream over a data file whose body is `body`.
struct WaveStream {
    explicit WaveStream(const std::string& body) {
        image = "QVWAVE";
        // Appended as a single char because a string literal would end at the zero.
        image += '\0';
        image += '\1';
        image += body;
        int32_t version = 0;
        EXPECT_EQ(OpenDataFileFromMemory(stream, image.data(), image.size(), "QVWAVE", version, 1), nullptr);
    }
    std::string image;
    DataFile stream;
};

// The old storage kinds are skipped by their group count (the first byte):
// four floats a group, two floats a group, nothing; all leave the wave empty.
// What follows the wave is read where it should be.
TEST(EngineWave, ReadsEveryStorageKind) {
    struct Case {
        // The samples case has a group count of 9 but only three floats, so it passes only if Read
        // ignores the groups for that kind.
        int kind;
        int groups;
        size_t floatsAfterHeader;
        std::vector<float> samples;
    };
    const Case cases[] = {
        {WAVEKIND_OLD_QUADS, 3, 12, {}},
        {WAVEKIND_OLD_PAIRS, 3, 6, {}},
        {WAVEKIND_EMPTY, 3, 0, {}},
        {WAVEKIND_SAMPLES, 9, 0, {-32768, 0.5f, 32767}},
    };
    for (const Case& c : cases) {
        std::string body;
        U8(body, c.groups);
        U8(body, 0);
        U8(body, c.kind);
        U8(body, 0x5A);
        for (size_t i = 0; i < c.floatsAfterHeader; ++i) F32(body, 1.5f);
        if (c.kind == WAVEKIND_SAMPLES) {
            I32(body, static_cast<int32_t>(c.samples.size()));
            for (float s : c.samples) F32(body, s);
        }
        // A marker after the wave. Skipping one float too few would return the bits of 1.5f here
        // instead.
        I32(body, 0x600D);
        WaveStream in(body);
        EngineWave wave;
        // Stale samples show that Read replaces or empties the vector rather than appending to it.
        wave.samples = {9, 9};
        ASSERT_TRUE(wave.Read(in.stream, 251)) << "kind " << c.kind;
        EXPECT_EQ(wave.samples, c.samples) << "kind " << c.kind;
        EXPECT_EQ(wave.kind, c.kind);
        EXPECT_EQ(wave.flags, 0x5A);
        EXPECT_EQ(ReadDataI32(in.stream), 0x600D) << "kind " << c.kind;
    }
}

TEST(EngineWave, RefusesUnknownKindsAndCountsThatDoNotFit) {
    struct Case {
        const char* what;
        std::string body;
    };
    // The explicit length is needed because the literals contain zero bytes.
    std::string unknownKind = std::string("\0\0\4\0", 4);
    // Five groups of 16 bytes need 80 bytes, but only 64 follow.
    std::string quadsPastTheEnd = std::string("\x05\0\0\0", 4) + std::string(16 * 4, '\0');
    std::string countTooLarge = std::string("\0\0\3\0", 4);
    // Three samples need 12 bytes and only 8 are there.
    I32(countTooLarge, 3);
    F32(countTooLarge, 1);
    F32(countTooLarge, 2);
    std::string negativeCount = std::string("\0\0\3\0", 4);
    I32(negativeCount, -1);
    std::string notANumber = std::string("\0\0\3\0", 4);
    I32(notANumber, 1);
    // This bit pattern is a quiet NaN.
    F32(notANumber, std::bit_cast<float>(0x7FC00000));
    for (const Case& c : {Case{"unknown kind", unknownKind}, Case{"groups past the end", quadsPastTheEnd},
                          Case{"count too large", countTooLarge}, Case{"negative count", negativeCount},
                          Case{"sample not a number", notANumber}}) {
        // Without this, messages from the previous case would upset the line count of 1 below.
        ClearMessageLines();
        WaveStream in(c.body);
        EngineWave wave;
        wave.kind = WAVEKIND_SAMPLES;
        wave.samples = {9, 9};
        EXPECT_FALSE(wave.Read(in.stream, 251)) << c.what;
        EXPECT_TRUE(DataFileFailed(in.stream)) << c.what;
        EXPECT_EQ(wave.samples, (std::vector<float>{9, 9})) << c.what;
        ASSERT_EQ(g_messageArea.lineCount, 1) << c.what;
        EXPECT_STREQ(g_messageArea.live[0].text, msg::CouldNotReadWave) << c.what;
    }
}

} // namespace
} // namespace qv
