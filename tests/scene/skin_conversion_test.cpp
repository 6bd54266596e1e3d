// JPG skins into DXT1 DDS skins: the up-to-date test by file times, the
// picture at power-of-two sides with its whole chain down to 1 x 1 (read
// back by the program's DDS reader and by the independent checker), a JPG
// that cannot be decoded skipped and counted, the names announced.
#include "core/message_lines.h"
#include "platform/dds.h"
#include "platform/image.h"
#include "scene/skin_conversion.h"
#include "tests/support/game_folder.h"
#include "tests/support/message_area.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

class SkinConversion : public testing::Test {
protected:
    void SetUp() override { ClearMessageLines(); }
    void TearDown() override { ClearMessageLines(); }

    // A JPG of one colour, written `age` minutes ago.
    void WriteJpg(const char* name, int width, int height, uint8_t r, uint8_t g, uint8_t b, int age) {
        platform::Image image{width, height, {}};
        for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {r, g, b});
        const std::string path = folder / (std::string("data/skins/") + name + ".jpg");
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(platform::SaveJpegFile(path, image, 90));
        Age(path, age);
    }
    void WriteDds(const char* name, int age) {
        const std::string path = folder / (std::string("data/skins_dds/") + name + ".dds");
        folder.Write(std::string("data/skins_dds/") + name + ".dds", "old");
        Age(path, age);
    }
    static void Age(const std::string& path, int minutes) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    }
    // Runs the conversion as the intro does: one skin a call.
    int32_t ConvertAll() {
        const int32_t count = BeginSkinConversion(true);
        if (count > 0)
            while (ConvertNextSkin(true)) {
            }
        return count;
    }

    test::GameFolder folder;
};

TEST_F(SkinConversion, WritesAWholeDxt1ChainTheCheckerAccepts) {
    WriteJpg("MHA_RED", 100, 60, 200, 40, 30, 10);
    EXPECT_EQ(ConvertAll(), 1);
    EXPECT_EQ(ConvertedSkinCount(), 1);
    platform::DdsImage dds;
    ASSERT_TRUE(platform::LoadDdsFile(folder / "data/skins_dds/MHA_RED.dds", dds));
    EXPECT_EQ(dds.format, platform::DdsFormat::DXT1);
    EXPECT_EQ(dds.width, 128u);
    EXPECT_EQ(dds.height, 64u);
    ASSERT_EQ(dds.levels.size(), 8u);
    for (size_t level = 0; level < dds.levels.size(); ++level) {
        const uint32_t w = std::max(1u, 128u >> level), h = std::max(1u, 64u >> level);
        EXPECT_EQ(dds.levels[level].size(), platform::DdsLevelBytes(dds.format, w, h)) << level;
    }
    uint8_t last[4 * 4 * 4];
    platform::DecompressDxt(dds.levels.back().data(), 1, 1, false, last);
    EXPECT_NEAR(last[0], 200, 10);
    EXPECT_NEAR(last[1], 40, 10);
    EXPECT_NEAR(last[2], 30, 10);
    EXPECT_NE(folder.Read("deb.log").find("convert : MHA_RED"), std::string::npos);

    const std::string command = "python3 " QV_SOURCE_DIR "/scripts/check-dds.py --side 128x64 --colour 200,40,30 " +
                                (folder / "data/skins_dds/MHA_RED.dds") + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

TEST_F(SkinConversion, RedoesOlderDdsKeepsNewerAndSkipsABadJpg) {
    WriteJpg("MHA_NEWER", 64, 64, 10, 200, 10, 30); // its DDS is newer: kept
    WriteDds("MHA_NEWER", 20);
    WriteJpg("TA2_OLDER", 64, 64, 10, 10, 200, 30); // its DDS is older: converted again
    WriteDds("TA2_OLDER", 40);
    folder.Write("data/skins/HEL_BAD.jpg", "not a picture");
    Age(folder / "data/skins/HEL_BAD.jpg", 5);
    WriteJpg("HEL_FIRST", 32, 16, 90, 90, 90, 1); // newest: converted first
    WriteJpg("hel_last", 16, 16, 90, 90, 90, 50);

    EXPECT_EQ(BeginSkinConversion(true), 4);
    // The newest first, one a call, each announced as it comes up.
    EXPECT_TRUE(ConvertNextSkin(true));
    EXPECT_TRUE(ConvertNextSkin(true));
    EXPECT_TRUE(ConvertNextSkin(true));
    EXPECT_FALSE(ConvertNextSkin(true));
    EXPECT_FALSE(ConvertNextSkin(true));
    EXPECT_EQ(ConvertedSkinCount(), 3);
    const std::vector<std::string> lines = test::LiveLineTexts();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "HEL_FIRST");
    EXPECT_EQ(lines[1], "HEL_BAD");
    EXPECT_NE(lines[2].find("HEL_BAD.jpg"), std::string::npos); // the load-failed line
    EXPECT_EQ(lines[3], "TA2_OLDER");
    EXPECT_EQ(lines[4], "hel_last");

    EXPECT_EQ(folder.Read("data/skins_dds/MHA_NEWER.dds"), "old");
    EXPECT_NE(folder.Read("data/skins_dds/TA2_OLDER.dds"), "old");
    EXPECT_FALSE(fs::exists(folder / "data/skins_dds/HEL_BAD.dds"));
    for (const char* name : {"TA2_OLDER", "HEL_FIRST", "hel_last"}) {
        platform::DdsImage dds;
        EXPECT_TRUE(platform::LoadDdsFile(folder / (std::string("data/skins_dds/") + name + ".dds"), dds)) << name;
    }
    // Now everything is up to date but the JPG that cannot be converted.
    EXPECT_EQ(ConvertAll(), 1);
    EXPECT_EQ(ConvertedSkinCount(), 0);
    EXPECT_FALSE(ConvertNextSkin(true));
}

TEST_F(SkinConversion, NothingToConvertWithoutSkins) {
    EXPECT_EQ(BeginSkinConversion(false), 0);
    EXPECT_FALSE(ConvertNextSkin(false));
    EXPECT_FALSE(ConvertSkin("../x"));
    EXPECT_TRUE(test::LiveLineTexts().empty());
}

} // namespace
} // namespace qv
