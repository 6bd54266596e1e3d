/*
 * Checks which strings count as plain file names and how such names are joined into data paths.
 * The first test sweeps many names under one fixed limit, the second varies the length against the
 * limit, and the third shows that a refused name gives an empty path.
 */
#include "core/file_names.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(FileNames, OnlyPlainBaseNamesPass) {
    struct Case {
        // A view keeps its own length, so the row with an embedded zero is judged as all nine
        // characters; a char pointer would end at "nul" and pass.
        std::string_view name;
        bool plain;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"HA_Long", true},
        {"my script", true},
        {"a.b.qvr", true},
        {"^1Red", true},
        {"\xE9t\xE9", true}, // code page characters are fine
        {"", false},
        {"data/x", false},
        {"data\\x", false},
        {"..", false},
        {"a..b", false},
        {"..\\..\\cfg", false},
        {".hidden", false},
        {".", false},
        {"tab\there", false},
        {"line\n", false},
        {"del\x7F", false},
        {"nul\0after"sv, false},
        {"/etc/passwd", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name, 32), c.plain) << c.name;
}

TEST(FileNames, LengthMustLeaveRoomForTheTerminator) {
    EXPECT_TRUE(IsPlainFileName(std::string(31, 'a'), 32));
    EXPECT_FALSE(IsPlainFileName(std::string(32, 'a'), 32));
    EXPECT_FALSE(IsPlainFileName("a", 1));
    EXPECT_FALSE(IsPlainFileName("a", 0));
}

TEST(FileNames, DataPathsJoinOnlyPlainNames) {
    EXPECT_EQ(MakeDataPath("data\\script", "autoexec", ".qvr"), "data\\script\\autoexec.qvr");
    EXPECT_EQ(MakeDataPath("data\\script\\", "a", ".qvr"), "data\\script\\a.qvr");
    EXPECT_EQ(MakeDataPath("data\\script", "..\\cfg", ".txt"), "");
    EXPECT_EQ(MakeDataPath("data\\script", "", ".qvr"), "");
}

} // namespace
} // namespace qv
