/*
 * Checks the string helpers mostly by table: each test lists inputs with the exact output expected
 * and runs the helper on every row. Where a helper writes into a caller's buffer, several tests
 * fill the space with '#' first, so a byte written past the given size shows up in the comparison.
 * The padded-field test goes through a real file, which is closed before its bytes are read back.
 * Texts in a shifted glyph set are compared through Shifted, which builds the expected bytes from
 * plain text.
 */
#include "core/string_helpers.h"

#include "core/data_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <string>

namespace qv {
namespace {

using namespace std::string_literals;

// The text moved into a glyph set by adding `shift` to every character.
std::string Shifted(std::string text, int shift) {
    // The sum is taken on the unsigned value and narrowed back, since shifted characters can pass
    // 127: '2' is 50, and 50 + 112 gives 162.
    for (char& c : text) c = static_cast<char>(static_cast<uint8_t>(c) + shift);
    return text;
}

TEST(StringHelpers, CopyStringPaddedFillsTheWholeField) {
    struct Case {
        const char* text;
        size_t size;
        std::string field;
    };
    // The s suffix keeps the embedded zeros, which a plain C string would cut at the first one.
    const Case cases[] = {
        {"abc", 6, "abc\0\0\0"s},
        {"abcdef", 4, "abc\0"s},
        {"abc", 1, "\0"s},
        {"abc", 0, ""s},
    };
    for (const Case& c : cases) {
        // Two guard bytes follow the field, so one comparison covers the text, the padding and any
        // overrun; with size 0 the guards alone must remain.
        std::string out(c.size + 2, '#');
        CopyStringPadded(out.data(), c.text, c.size);
        EXPECT_EQ(out, c.field + "##") << c.text << " " << c.size;
    }
}

TEST(StringHelpers, WritePaddedStringWritesAFieldOfCountBytes) {
    test::TempFolder folder;
    const std::string path = folder / "field.bin";
    DataFile stream;
    ASSERT_TRUE(CreateDataFile(stream, nullptr, path.c_str(), "QVTEST", 1));
    WritePaddedString(stream, "Short", 8);
    WritePaddedString(stream, "Exactly8", 8);
    ASSERT_TRUE(CloseDataFile(stream));
    // The first 8 bytes of the file are skipped to reach the two fields. "Exactly8" fills its
    // field completely, so its last character gives way to the terminator.
    EXPECT_EQ(folder.Read("field.bin").substr(8), "Short\0\0\0Exactly\0"s);
}

TEST(StringHelpers, CopyWithoutQuotes) {
    struct Case {
        const char* text;
        size_t count;
        size_t outSize;
        const char* expected;
    };
    const Case cases[] = {
        {"\"my lap.qvr\"/next", 12, 32, "my lap.qvr"}, // only the first count characters
        {"a\"b\"c", 100, 32, "abc"},                   // stops at the terminator
        {"abcdef", 6, 4, "abc"},                       // never past the output
        {"\"\"", 2, 4, ""},
    };
    for (const Case& c : cases) {
        // One extra byte past outSize must still be '#' afterwards; the returned length excludes
        // the terminator.
        std::string out(c.outSize + 1, '#');
        EXPECT_EQ(CopyWithoutQuotes(out.data(), c.outSize, c.text, c.count), std::strlen(c.expected))
            << c.text;
        EXPECT_STREQ(out.c_str(), c.expected);
        EXPECT_EQ(out.back(), '#') << c.text;
    }
}

TEST(StringHelpers, ParseInt) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Parsing stops at the first character that does not fit, text without a leading number gives
    // 0, and values out of range stick at the nearest limit.
    const Case cases[] = {
        {"42", 42},
        {"  -17 laps", -17},
        {"\t\n+5", 5},
        {"12.9", 12},
        {"0x1F", 0},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"- 5", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.expected) << c.text;
}

TEST(StringHelpers, ParseFloat) {
    struct Case {
        const char* text;
        float expected;
    };
    // The 15-character limit also decides the two small fractions: in 0.0000000000001 the 1 is the
    // 15th character and counts, while one more zero makes it the 16th and leaves 0.
    const Case cases[] = {
        {"1.5", 1.5f},
        {"1,5", 1.5f},
        {"3,25", 3.25f},
        {"  -2.5e2 m", -250.0f},
        {"+.5", 0.5f},
        {"5.", 5.0f},
        {"1e", 1.0f},
        {"123456789012345678.9", 123456789012345.0f}, // only the first 15 characters count
        {"0.0000000000001", 1e-13f},
        {"0.00000000000001", 0.0f},
        {".", 0.0f},
        {"", 0.0f},
        {"abc", 0.0f},
        {"inf", 0.0f},
        {"-nan", 0.0f},
        {"0x10", 0.0f},
        {"1e99", FLT_MAX},
        {"-1e99", -FLT_MAX},
        {"1e-99", 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseFloat(c.text), c.expected) << c.text;
}

TEST(StringHelpers, StartsWithNoCase) {
    struct Case {
        const char* text;
        const char* prefix;
        bool expected;
    };
    const Case cases[] = {
        {"Hello world", "hello", true}, {"HELLO", "hello", true}, {"/Host=1", "/host", true},
        {"anything", "", true},         {"he", "hello", false},   {"", "x", false},
        {"[ello", "{ello", false}, // only letters ignore case
    };
    for (const Case& c : cases) EXPECT_EQ(StartsWithNoCase(c.text, c.prefix), c.expected) << c.text;
}

TEST(StringHelpers, PluralSuffix) {
    EXPECT_STREQ(PluralSuffix(1), "");
    // Only exactly 1 is singular, so zero and -1 take the suffix too.
    for (const int32_t n : {0, 2, -1, 100}) EXPECT_STREQ(PluralSuffix(n), "s") << n;
}

TEST(StringHelpers, NumberPlateDiffers) {
    struct Case {
        std::string a;
        std::string b;
        bool differs;
    };
    // Each plate is written out to its full eight bytes, because a field may hold zeros in the
    // middle or no terminator at all.
    const Case cases[] = {
        {"QV 123\0\0"s, "QV 123\0\0"s, false},
        {"QV 123\0\0"s, "QV 124\0\0"s, true},
        {"QV 12\0\0\0"s, "QV 123\0\0"s, true},
        {"QV\0junk1"s, "QV\0junk2"s, false}, // nothing after a shared terminator counts
        {"ABCDEFGH"s, "ABCDEFGH"s, false},   // a full field has no terminator
        {"ABCDEFGH"s, "ABCDEFGX"s, true},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberPlateDiffers(c.a.data(), c.b.data()), c.differs) << c.a;
}

TEST(StringHelpers, FormatRaceTime) {
    struct Case {
        const char* prefix;
        bool blank;
        int32_t hundredths;
        const char* expected;
    };
    // 12345 hundredths are 2 minutes (12000) and 3.45 seconds. Hours appear from 360000 on,
    // negative times show as zero, and the blank flag puts one space between prefix and time.
    const Case cases[] = {
        {"", false, 0, "0:00.00"},
        {"", false, 6000, "1:00.00"},
        {"", false, 360000, "1:00:00.00"},
        {"", false, 12345, "2:03.45"},
        {"", false, -5, "0:00.00"},
        {"", false, 359999, "59:59.99"},
        {"", false, INT_MAX, "5965:13:56.47"},
        {"Lap ", true, 12345, "Lap  2:03.45"},
        {"Best", false, 12345, "Best2:03.45"},
        {"", true, 100, " 0:01.00"},
    };
    for (const Case& c : cases) {
        char out[32];
        // Glyph set 0 leaves the characters as plain text, so they compare directly.
        FormatRaceTime(out, sizeof out, c.prefix, c.blank, c.hundredths, 0);
        EXPECT_STREQ(out, c.expected) << c.hundredths;
    }
}

TEST(StringHelpers, FormatRaceTimeGlyphSetsAndShortBuffers) {
    char out[32];
    FormatRaceTime(out, sizeof out, "T", true, 12345, 1);
    EXPECT_EQ(std::string(out), Shifted("T 2:03.45", 96)); // prefix included
    FormatRaceTime(out, sizeof out, "", false, 12345, 2);
    EXPECT_EQ(std::string(out), Shifted("2:03.45", 112));

    // The helper is told of 5 bytes out of 8: four characters and the terminator fit, and the last
    // three must stay untouched.
    std::string small(8, '#');
    FormatRaceTime(small.data(), 5, "", false, 12345, 1);
    EXPECT_EQ(small, Shifted("2:03", 96) + "\0###"s);
}

TEST(StringHelpers, FormatClock) {
    struct Case {
        ClockTime local;
        ClockTime utc;
        bool twelveHour;
        const char* localText;
        const char* utcText;
    };
    // The twelve-hour flag affects the local text alone: 13:07 becomes 1:07 without a leading zero
    // and 0:05 becomes 12:05, while 23:05 UTC stays as it is.
    const Case cases[] = {
        {{0, 5}, {23, 5}, true, "12:05", "23:05"}, {{0, 5}, {23, 5}, false, "00:05", "23:05"},
        {{13, 7}, {12, 7}, true, "1:07", "12:07"}, {{12, 30}, {11, 30}, true, "12:30", "11:30"},
        {{9, 0}, {7, 0}, false, "09:00", "07:00"},
    };
    for (const Case& c : cases) {
        ClockTexts out;
        FormatClock(out, c.local, c.utc, c.twelveHour);
        EXPECT_EQ(std::string(out.local), Shifted(c.localText, 112));
        EXPECT_EQ(std::string(out.utc), Shifted(c.utcText, 112));
    }
}

} // namespace
} // namespace qv
