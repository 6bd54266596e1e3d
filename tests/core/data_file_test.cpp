/*
 * Exercises the versioned binary file streams from both ends: values are written to a file and
 * read back, and damaged or short input must fail in a defined way. The reading tests run once for
 * each way of opening a stream, so memory and file streams are held to the same results. The
 * saving tests check that new content takes the old file's place only after a successful close.
 * The last test covers helpers that work on whole files by path, outside the streams.
 */
#include "core/data_file.h"

#include "core/messages.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace qv {
namespace {

using test::FileSizeLimit;
using test::TempFolder;

// Builds a string from byte values, so that test data can hold zeros and values above 127, which
// are awkward in a string literal.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}

// Opens a stream over `content` the three ways a reader can get one.
enum class Source { Memory, File, FileStream };

// Gives each test a stream over the same content from the source named by the parameter. For the
// two file sources, the content is written under one spelling of the path and opened under
// another, with different case and a backslash, so each of those runs also checks that such paths
// resolve. The header check runs first and the full open then reuses the same stream.
class DataFileModes : public testing::TestWithParam<Source> {
protected:
    // Null on success, else the message text.
    const char* Open(DataFile& stream, const std::string& content, const char* magic, int32_t& version,
                     int32_t maxVersion) {
        if (GetParam() == Source::Memory) {
            return OpenDataFileFromMemory(stream, content.data(), content.size(), magic, version, maxVersion);
        }
        folder.Write("Data/Test.bin", content);
        const bool fromFile = GetParam() == Source::FileStream;
        const char* error =
            CheckDataFileHeader(stream, (folder / "data\\test.BIN").c_str(), magic, version, maxVersion);
        if (error) return error;
        // The full open must agree with the header check.
        EXPECT_TRUE(OpenDataFile(stream, nullptr, (folder / "data\\test.BIN").c_str(), magic, version,
                                 maxVersion, fromFile));
        EXPECT_EQ(stream.mode, fromFile ? DATAFILE_FILE : DATAFILE_MEMORY);
        return nullptr;
    }

    TempFolder folder;
};

// The returned text becomes part of the test's name, so it must be unique for each source and made
// of letters and digits.
std::string SourceName(const testing::TestParamInfo<Source>& info) {
    switch (info.param) {
    case Source::Memory:
        return "Memory";
    case Source::File:
        return "File";
    case Source::FileStream:
        return "FileStream";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Sources, DataFileModes,
                         testing::Values(Source::Memory, Source::File, Source::FileStream), SourceName);

// A header is eight bytes: six of magic, compared with case, then the version with its high byte
// first. A wrong or incomplete header leaves the caller's version alone, while a version that is
// too new is still stored, so the caller can tell which one it was.
TEST_P(DataFileModes, HeaderRules) {
    struct Case {
        std::string content;
        int32_t maxVersion;
        const char* expectedError;
        int32_t expectedVersion;
    };
    const Case cases[] = {
        {"QVRCON" + Bytes({0x00, 0x02}), 2, nullptr, 2},
        {"QVRCON" + Bytes({0x00, 0x02}), 1, msg::FileFromLaterVersion, 2},
        {"QVRCON" + Bytes({0x01, 0x00}), 300, nullptr, 256}, // high byte first
        {"QVRCON" + Bytes({0xFF, 0xFF}), 65535, nullptr, 65535},
        {"QVRCON" + Bytes({0x00, 0x00}) + "body", 0, nullptr, 0},
        {"QVRCOX" + Bytes({0x00, 0x01}), 9, msg::FileFailedHeaderCheck, -7},
        {"qvrcon" + Bytes({0x00, 0x01}), 9, msg::FileFailedHeaderCheck, -7},
        {"QVRCO", 9, msg::FileFailedHeaderCheck, -7},
        {"QVRCON" + Bytes({0x00}), 0xFFFF, msg::FileFailedHeaderCheck, -7},
        {"", 9, msg::FileFailedHeaderCheck, -7},
    };
    for (const Case& c : cases) {
        DataFile stream;
        // A value no header can produce, so a version that was never written is recognisable.
        int32_t version = -7;
        const char* error = Open(stream, c.content, "QVRCON", version, c.maxVersion);
        EXPECT_STREQ(error, c.expectedError) << testing::PrintToString(c.content);
        EXPECT_EQ(version, c.expectedVersion) << testing::PrintToString(c.content);
        EXPECT_EQ(DataFileIsOpen(stream), error == nullptr);
        if (!error) {
            EXPECT_EQ(DataFileBytesLeft(stream), c.content.size() - 8);
        }
    }
}

// Each body is too short for its read, such as three bytes for a four-byte integer. The body is
// all zeros, so the ones that come back can only be the failure value and not data. All ones read
// as -1 in an integer and as NaN in a float, and the clamped read turns that NaN into its lower
// bound.
TEST_P(DataFileModes, ReadsPastTheEndFailAndGiveAllOnes) {
    struct Case {
        const char* name;
        size_t bodySize;
        std::function<bool(DataFile&)> readGivesAllOnes; // the read that no longer fits
    };
    const Case cases[] = {
        {"u8", 0, [](DataFile& s) { return ReadDataU8(s) == -1; }},
        {"i16", 1, [](DataFile& s) { return ReadDataI16(s) == -1; }},
        {"i32", 3, [](DataFile& s) { return ReadDataI32(s) == -1; }},
        {"float", 3, [](DataFile& s) { return std::isnan(ReadDataFloat(s)); }},
        {"clamped", 2, [](DataFile& s) { return ReadDataFloatClamped(s, -2.0f, 5.0f) == -2.0f; }},
        {"bytes", 4,
         [](DataFile& s) {
             // Four of these five bytes could have been read, yet all five must be overwritten: a
             // failed read delivers no partial data.
             uint8_t got[5] = {1, 2, 3, 4, 5};
             ReadDataBytes(s, got, sizeof got);
             return std::all_of(got, got + 5, [](uint8_t b) { return b == 0xFF; });
         }},
        {"block", 9,
         [](DataFile& s) {
             uint8_t got[100] = {};
             ReadDataBlock(s, got, sizeof got);
             return std::all_of(got, got + 100, [](uint8_t b) { return b == 0xFF; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFile stream;
        int32_t version;
        ASSERT_EQ(
            Open(stream, "QVRTST" + Bytes({0, 1}) + std::string(c.bodySize, '\0'), "QVRTST", version, 1),
            nullptr);
        EXPECT_EQ(DataFileBytesLeft(stream), c.bodySize);
        EXPECT_FALSE(DataFileFailed(stream));
        EXPECT_TRUE(c.readGivesAllOnes(stream));
        EXPECT_TRUE(DataFileFailed(stream));
        // The failed read took the stream to its end: the bytes before it are gone too.
        EXPECT_EQ(DataFileBytesLeft(stream), 0u);
        EXPECT_EQ(ReadDataU8(stream), -1);
        // Closing reports the earlier failure but still closes the stream, so a loader can read
        // everything and check once at the end.
        EXPECT_FALSE(CloseDataFile(stream));
        EXPECT_FALSE(DataFileIsOpen(stream));
    }
}

TEST_P(DataFileModes, AnOversizedCountCanBeRefusedBeforeReading) {
    // A count of 1000 four-byte entries in a body that holds 12 bytes.
    const std::string content = "QVRTST" + Bytes({0, 1, 0xE8, 0x03, 0, 0}) + std::string(12, 'x');
    DataFile stream;
    int32_t version;
    ASSERT_EQ(Open(stream, content, "QVRTST", version, 1), nullptr);
    const int32_t count = ReadDataI32(stream);
    EXPECT_EQ(count, 1000);
    // Dividing the bytes left, instead of multiplying the count, cannot overflow for a huge count.
    // Here 12 / 4 = 3 entries fit, far below 1000. Asking for the bytes left does not disturb the
    // stream, so the body can still be read.
    EXPECT_LT(DataFileBytesLeft(stream) / 4, static_cast<size_t>(count));
    std::vector<uint8_t> entries(12);
    ReadDataBlock(stream, entries.data(), entries.size());
    // Reading exactly up to the end is no failure; only a read that goes beyond it is.
    EXPECT_FALSE(DataFileFailed(stream));
    EXPECT_EQ(DataFileBytesLeft(stream), 0u);
    EXPECT_TRUE(CloseDataFile(stream));
}

// Writes each kind of value once, then reads the file back through each source in the same order.
// The stream stores no types, so the reads must mirror the writes. Values too wide for their field
// keep their low bits: 0x12345 comes back as 0x2345.
TEST_P(DataFileModes, EveryValueKindRoundTrips) {
    DataFile out;
    const std::string path = folder / "VALUES.BIN";
    ASSERT_TRUE(CreateDataFile(out, nullptr, path.c_str(), "QVRVAL", 0x0102));
    WriteDataU8(out, 0x1FF); // the low byte only
    WriteDataU16(out, 0xFFFE);
    WriteDataU16(out, 0x12345);
    WriteDataU32(out, 0x80000000u);
    WriteDataU32(out, 0xFFFFFFFFu);
    WriteDataFloat(out, -1.5f);
    WriteDataFloat(out, std::numeric_limits<float>::infinity());
    WriteDataFloat(out, std::numeric_limits<float>::quiet_NaN());
    WriteDataBytes(out, "raw", 3);
    WriteDataString(out, "name", 8);
    WriteDataZeros(out, 6);
    ASSERT_TRUE(CloseDataFile(out));

    DataFile in;
    int32_t version;
    ASSERT_EQ(Open(in, folder.Read("VALUES.BIN"), "QVRVAL", version, 0x0102), nullptr);
    EXPECT_EQ(version, 0x0102);
    EXPECT_EQ(ReadDataU8(in), 0xFF);
    EXPECT_EQ(ReadDataI16(in), -2);
    EXPECT_EQ(ReadDataI16(in), 0x2345);
    EXPECT_EQ(ReadDataI32(in), std::numeric_limits<int32_t>::min());
    // A stored 0xFFFFFFFF looks just like a failed read, so only the failure flag checked at the
    // end tells the two apart.
    EXPECT_EQ(ReadDataI32(in), -1);
    EXPECT_EQ(ReadDataFloat(in), -1.5f);
    EXPECT_EQ(ReadDataFloatClamped(in, 0.0f, 100.0f), 100.0f);
    EXPECT_EQ(ReadDataFloatClamped(in, -3.0f, 3.0f), -3.0f); // the stored NaN
    char raw[3];
    ReadDataBytes(in, raw, 3);
    EXPECT_EQ(std::string(raw, 3), "raw");
    char name[8];
    ReadDataBlock(in, name, 8);
    EXPECT_EQ(std::string(name, 8), std::string("name\0\0\0\0", 8));
    // Six zeros were asked for but only four bytes written, so this one read uses them up and
    // leaves nothing.
    EXPECT_EQ(ReadDataI32(in), 0);
    EXPECT_EQ(DataFileBytesLeft(in), 0u);
    EXPECT_FALSE(DataFileFailed(in));
    EXPECT_TRUE(CloseDataFile(in));
}

// Compares whole files byte by byte, which a round trip cannot do, since a writer and reader
// sharing a mistake would still agree. Strings fill a fixed width and keep a closing zero, so
// "abcdefgh" in 4 bytes becomes "abc" and a zero. Runs of zeros are cut down to a multiple of
// four: 7 gives 4 and 3 gives none. The version is stored high byte first, but body values low
// byte first.
TEST(DataFile, WritersProduceTheFormatsBytes) {
    struct Case {
        const char* name;
        std::function<void(DataFile&)> write;
        std::string body;
    };
    const Case cases[] = {
        {"string", [](DataFile& s) { WriteDataString(s, "abc", 6); }, Bytes({0x61, 0x62, 0x63, 0, 0, 0})},
        {"long string", [](DataFile& s) { WriteDataString(s, "abcdefgh", 4); }, Bytes({0x61, 0x62, 0x63, 0})},
        {"empty string", [](DataFile& s) { WriteDataString(s, "", 2); }, Bytes({0, 0})},
        {"zeros 7", [](DataFile& s) { WriteDataZeros(s, 7); }, Bytes({0, 0, 0, 0})},
        {"zeros 3", [](DataFile& s) { WriteDataZeros(s, 3); }, ""},
        {"zeros 1000", [](DataFile& s) { WriteDataZeros(s, 1000); }, std::string(1000, '\0')},
        {"u16", [](DataFile& s) { WriteDataU16(s, 0x12345); }, Bytes({0x45, 0x23})},
        {"u32", [](DataFile& s) { WriteDataU32(s, 0x01020304); }, Bytes({4, 3, 2, 1})},
        {"float", [](DataFile& s) { WriteDataFloat(s, 1.0f); }, Bytes({0, 0, 0x80, 0x3F})},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        DataFile stream;
        ASSERT_TRUE(CreateDataFile(stream, nullptr, (folder / "out.bin").c_str(), "QVRTST", 0x1234));
        c.write(stream);
        ASSERT_TRUE(CloseDataFile(stream));
        EXPECT_EQ(folder.Read("out.bin"), "QVRTST" + Bytes({0x12, 0x34}) + c.body) << c.name;
    }
}

// Tries several ways for a save to go wrong over one existing file, which must come through with
// its old content each time.
TEST(DataFile, AFailedSaveKeepsTheOldFile) {
    TempFolder folder;
    folder.Write("Data/Setup.set", "old setup");
    const std::string path = folder / "data\\SETUP.SET";
    {
        DataFile stream;
        ASSERT_TRUE(CreateDataFile(stream, nullptr, path.c_str(), "QVRSET", 1));
        // The header and 1000 four-byte values need 4008 bytes, so the limit is hit well before
        // the end. The writers return nothing, so the close is where the caller learns of it.
        const FileSizeLimit diskFull(100);
        for (int i = 0; i < 1000; ++i) WriteDataU32(stream, i);
        EXPECT_FALSE(CloseDataFile(stream));
        EXPECT_TRUE(DataFileFailed(stream));
    }
    {
        DataFile stream; // a writer that gives up without closing
        ASSERT_TRUE(CreateDataFile(stream, nullptr, path.c_str(), "QVRSET", 1));
        WriteDataU32(stream, 1);
    }
    {
        DataFile stream;
        EXPECT_FALSE(CreateDataFile(stream, nullptr, path.c_str(), "QVRSETX", 1)); // magic not 6 long
        EXPECT_FALSE(DataFileIsOpen(stream));
        WriteDataU32(stream, 1); // ignored, the stream is not open
        EXPECT_FALSE(CloseDataFile(stream));
    }
    EXPECT_EQ(folder.Read("Data/Setup.set"), "old setup");
    // A single name in the folder shows that the abandoned saves left no extra files behind.
    EXPECT_EQ(folder.Names("Data"), "Setup.set");

    DataFile stream;
    EXPECT_FALSE(CreateDataFile(stream, nullptr, (folder / "missing\\new.set").c_str(), "QVRSET", 1));
    EXPECT_FALSE(DataFileIsOpen(stream));
}

// Saving under another spelling must replace the existing file and keep its name, not add a second
// file that differs only in case.
TEST(DataFile, ASaveReplacesTheFileThatExistsInOtherCase) {
    TempFolder folder;
    folder.Write("Data/Setup.set", "old setup");
    DataFile stream;
    ASSERT_TRUE(CreateDataFile(stream, nullptr, (folder / "data\\SETUP.SET").c_str(), "QVRSET", 3));
    EXPECT_EQ(folder.Read("Data/Setup.set"), "old setup"); // untouched until the close
    ASSERT_TRUE(CloseDataFile(stream));
    EXPECT_EQ(folder.Names("Data"), "Setup.set");
    EXPECT_EQ(folder.Read("Data/Setup.set"), "QVRSET" + Bytes({0, 3}));
}

TEST(DataFile, WholeFileHelpers) {
    TempFolder folder;
    folder.Write("Data/a.txt", "abc");
    folder.Write("Data/Longer.txt", "abcd");
    folder.Write("Data/e1", "");
    folder.Write("Data/e2", "");
    const auto path = [&](const char* relative) { return folder / relative; };

    EXPECT_TRUE(FileExists(path("DATA\\A.TXT").c_str()));
    EXPECT_FALSE(FileExists(path("data").c_str())); // a folder
    EXPECT_FALSE(FileExists(path("data\\b.txt").c_str()));

    // The log is not there before this call, so a file that could be created counts as writable.
    // In a missing folder it does not.
    EXPECT_TRUE(FileIsWritable(path("data\\Log.txt").c_str()));
    EXPECT_TRUE(FileIsWritable(path("data\\log.txt").c_str()));
    EXPECT_EQ(folder.Read("Data/Log.txt"), "");
    EXPECT_FALSE(FileIsWritable(path("missing\\log.txt").c_str()));

    struct Compare {
        const char* a;
        const char* b;
        int expected;
    };
    // The result is 1 for equal content, 2 for different content and 0 when either file is
    // missing. "abc" against "abcd" is tried both ways round, because a comparison that stopped at
    // the end of the first file would miss the extra byte.
    const Compare comparisons[] = {
        {"data\\a.txt", "DATA\\A.txt", 1},      {"data\\a.txt", "data\\longer.txt", 2},
        {"data\\longer.txt", "data\\a.txt", 2}, {"data\\e1", "data\\e2", 1},
        {"data\\a.txt", "data\\none", 0},       {"data\\none", "data\\a.txt", 0},
    };
    for (const Compare& c : comparisons) {
        EXPECT_EQ(CompareFiles(path(c.a).c_str(), path(c.b).c_str()), c.expected) << c.a << " " << c.b;
    }

    EXPECT_TRUE(CopyWholeFile(path("data\\LONGER.TXT").c_str(), path("data\\A.txt").c_str()));
    EXPECT_EQ(folder.Read("Data/a.txt"), "abcd");
    // A missing source must be noticed before the target is touched, or the target would lose its
    // content.
    EXPECT_FALSE(CopyWholeFile(path("data\\none").c_str(), path("data\\a.txt").c_str()));
    EXPECT_EQ(folder.Read("Data/a.txt"), "abcd");

    EXPECT_EQ(GetFileTimeMinutes(path("data\\none").c_str()), 0u);
    // The bound is 145,731 days of 1440 minutes, the span from the start of 1601 to the start of
    // 2000, so the minutes are counted from 1601.
    EXPECT_GT(GetFileTimeMinutes(path("data\\A.TXT").c_str()), 209'852'640u); // after 2000
}

} // namespace
} // namespace qv
