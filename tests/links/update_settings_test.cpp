/*
 * Passes the text of an update settings file to ParseUpdateSettings together with the running
 * version, then checks the parsed fields and the two answers drawn from them: whether updates
 * count as signed, and which value the master is told. Text that does not read falls back to
 * defaults instead of failing. The last test covers how a size in megabytes is worded.
 */
#include "links/updater/update_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// 64 hex digits for 32 bytes, in small and capital letters. The different last pair shows that the
// bytes are read in order.
const std::string kUpdateKeyHex = std::string(62, 'a') + "0F";

TEST(SignedUpdate, UpdateSettingsNeedASourceAndAKeyBeforeAnyOffer) {
    struct Case {
        const char* what;
        std::string text;
        int32_t update;
        bool isSigned;
        int32_t toMaster;
    };
    // Has no Version line, and source and key are read all the same.
    const std::string signedLines = "Source https://updates.example/qvr/\nKey " + kUpdateKeyHex + "\n";
    // An Update value counts only beside the running version's own Version line; otherwise it is
    // 1. The value 256 also falls back to 1 and is not clamped.
    for (const Case& c : {
             Case{"no file", "", 1, false, 0},
             Case{"this version, off", "Version 0.5Z18\nUpdate 0\n", 0, false, 0},
             Case{"another version's 0 reads as 1", "Version 0.5Z17\nUpdate 0\n", 1, false, 0},
             Case{"signed, on", "Version 0.5Z18\r\nUpdate 3\r\n" + signedLines, 3, true, 3},
             Case{"signed, off", "Version 0.5Z18\nUpdate 0\n" + signedLines, 0, true, 0},
             Case{"a key too short", "Version 0.5Z18\nSource http://u/\nKey abcd\n", 1, false, 0},
             Case{"a key not hex", "Version 0.5Z18\nSource http://u/\nKey " + std::string(64, 'g') + "\n", 1, false, 0},
             Case{"a source of another scheme", "Version 0.5Z18\nSource ftp://u/\nKey " + kUpdateKeyHex + "\n", 1,
                  false, 0},
             Case{"a source with a blank", "Version 0.5Z18\nSource http://u/a b\nKey " + kUpdateKeyHex + "\n", 1,
                  false, 0},
             Case{"Update out of range", "Version 0.5Z18\nUpdate 256\n", 1, false, 0},
         }) {
        const UpdateSettings settings = ParseUpdateSettings(c.text, "0.5Z18");
        EXPECT_EQ(settings.update, c.update) << c.what;
        EXPECT_EQ(UpdatesSigned(settings), c.isSigned) << c.what;
        // Without a source and key the master is told 0 even where the setting itself reads 1, as
        // with no file.
        EXPECT_EQ(UpdateValueForMaster(settings), c.toMaster) << c.what;
    }
    const UpdateSettings settings = ParseUpdateSettings(signedLines, "0.5Z18");
    EXPECT_EQ(settings.source, "https://updates.example/qvr/");
    EXPECT_EQ(settings.key[0], 0xAA);
    EXPECT_EQ(settings.key[31], 0x0F);
    // The source's name in the mirror list: its host unless named; a control byte is shown as a blank.
    EXPECT_EQ(settings.sourceSite, "updates.example");
    EXPECT_EQ(settings.sourceCountry, "-");
    // These lines start with the same word as the Source line and must not replace the address it
    // gave.
    const UpdateSettings named =
        ParseUpdateSettings(signedLines + "Source Site Our\tserver\nSource Country Nowhere\n", "0.5Z18");
    EXPECT_EQ(named.source, "https://updates.example/qvr/");
    EXPECT_EQ(named.sourceSite, "Our server");
    EXPECT_EQ(named.sourceCountry, "Nowhere");
    EXPECT_EQ(ParseUpdateSettings("Source Site x\n", "0.5Z18").sourceSite, "x") << "a site without a source";
}

TEST(SignedUpdate, SizesReadAsKilobytesOrMegabytes) {
    // 0.45 x 1024 = 460.8, rounded to 461. From 0.46 on the size is in megabytes with one decimal.
    EXPECT_EQ(FormatUpdateSize(0.45), "461 KB");
    EXPECT_EQ(FormatUpdateSize(0.46), "0.5 MB");
    // Still below 5, so the decimal stays after rounding up; from 5 itself it is dropped.
    EXPECT_EQ(FormatUpdateSize(4.95), "5.0 MB");
    EXPECT_EQ(FormatUpdateSize(5), "5 MB");
    EXPECT_EQ(FormatUpdateSize(0), "0 KB");
}

} // namespace
} // namespace qv
