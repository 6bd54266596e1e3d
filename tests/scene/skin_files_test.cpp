// Skin names and the existence tests: the JPG counts unless "Local Skins DDS "
// is on, the DDS always; names from outside that could leave the skin
// folders, or are too long, are refused before any file is looked at.
#include "core/settings.h"
#include "scene/skin_files.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class SkinFiles : public testing::Test {
protected:
    void TearDown() override { g_settings.localSkinsDds = saved; }
    test::GameFolder folder;
    int32_t saved = g_settings.localSkinsDds;
};

TEST_F(SkinFiles, ExistenceFollowsTheCompressedSkinSetting) {
    folder.Write("data/skins/MHA_JPGONLY.jpg", "x");
    folder.Write("data/skins_dds/MHA_DDSONLY.dds", "x");
    folder.Write("data/skins/HEL_BOTH.jpg", "x");
    folder.Write("data/skins_dds/hel_both.DDS", "x"); // file names ignore case
    struct Case {
        const char* prefix;
        const char* skin;
        bool whenOff, whenOn;
    };
    for (const Case& c : {Case{"MHA", "JPGONLY", true, false}, Case{"MHA", "DDSONLY", true, true},
                          Case{"HEL", "BOTH", true, true}, Case{"MHA", "NONE", false, false}}) {
        g_settings.localSkinsDds = 0;
        EXPECT_EQ(SkinExists(c.prefix, c.skin), c.whenOff) << c.skin;
        g_settings.localSkinsDds = 1;
        EXPECT_EQ(SkinExists(c.prefix, c.skin), c.whenOn) << c.skin;
        EXPECT_EQ(SkinFileExists(FormatSkinName(c.prefix, c.skin)), c.whenOn) << c.skin;
    }
    EXPECT_EQ(FormatSkinName("VV8", "BLUE"), "VV8_BLUE");
}

TEST_F(SkinFiles, NamesThatCouldLeaveTheFoldersNameNoFile) {
    g_settings.localSkinsDds = 0;
    // Each refused name has a file it would have found, had it been joined as given.
    folder.Write("data/skins/MHA_../x.jpg", "x");
    folder.Write("data/skins/MHA_a/b.jpg", "x");
    folder.Write("data/skins/MHA_.x.jpg", "x");
    folder.Write("data/skins/MHA_ABCDEFGHIJKLMNOP.jpg", "x");
    folder.Write("data/skins/XYZ_RED.jpg", "x");
    folder.Write("data/skins/MHA_ABCDEFGHIJKLMNO.jpg", "x");
    for (const char* skin : {"../x", "a\\b", "a/b", ".x", "ABCDEFGHIJKLMNOP", ""}) {
        EXPECT_FALSE(IsSkinNameAllowed("MHA", skin)) << skin;
        EXPECT_FALSE(SkinExists("MHA", skin)) << skin;
    }
    EXPECT_FALSE(SkinExists("XYZ", "RED")); // no catalogue code
    EXPECT_FALSE(SkinExists("..", "RED"));
    EXPECT_TRUE(SkinExists("MHA", "ABCDEFGHIJKLMNO")); // 15 characters
    EXPECT_TRUE(IsSkinNameAllowed("HEL", "DEFAULT"));
    EXPECT_EQ(SkinJpgPath("../x"), "");
    EXPECT_EQ(SkinDdsPath("MHA_RED"), "data\\skins_dds\\MHA_RED.dds");
}

} // namespace
} // namespace qv
