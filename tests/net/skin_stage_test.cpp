// A joiner's skin stage: the host's list kept up to 64 skins, each looked
// for here (its own file, else a downloaded copy as large as the host's size
// value), a skin this copy lacks downloaded when the host allows it, else
// taken as "DEFAULT", then the kept skins preloaded one at a time.
#include "net/skin_stage.h"

#include "net/wire_bytes.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv {
namespace {

// A list packet of these entries ({size, name}), marked last or not.
std::array<uint8_t, 196> SkinPacket(const std::vector<std::pair<uint32_t, std::string>>& entries, bool last) {
    std::array<uint8_t, 196> packet{0, static_cast<uint8_t>(last ? 1 : 0)};
    for (size_t i = 0; i < entries.size(); ++i) {
        PutU32(packet.data() + 4 + i * 24, entries[i].first);
        std::memcpy(packet.data() + 8 + i * 24, entries[i].second.data(), entries[i].second.size());
    }
    return packet;
}

std::vector<std::string> g_preloaded;

struct JoinSkinStage : testing::Test {
    void SetUp() override {
        start = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        ClearSkinStage();
        g_preloaded.clear();
        g_skinStageHooks.skinFileExists = [](const char* name) { return std::string(name).ends_with("_OWN"); };
        g_skinStageHooks.secondSize = [](bool helmet) { return helmet; };
        g_skinStageHooks.preload = [](const char* name, uint8_t kind) {
            g_preloaded.push_back(std::string(name) + "/" + std::to_string(kind));
        };
    }
    void TearDown() override {
        g_skinStageHooks = {};
        ClearSkinStage();
        std::filesystem::current_path(start);
    }
    // A downloaded copy of `bytes` bytes.
    static void WriteCopy(const char* folderName, const std::string& name, size_t bytes) {
        std::filesystem::create_directories(std::string("data/") + folderName);
        std::ofstream(std::string("data/") + folderName + "/" + name + ".dds") << std::string(bytes, 'x');
    }
    test::TempFolder folder;
    std::filesystem::path start;
};

TEST_F(JoinSkinStage, SeventyListedSkinsKeepTheFirstSixtyFour) {
    for (int32_t p = 0; p < 9; ++p) {
        std::vector<std::pair<uint32_t, std::string>> entries;
        for (int32_t i = 0; i < 8 && p * 8 + i < 70; ++i) entries.emplace_back(1, "FGT_S" + std::to_string(p * 8 + i));
        EXPECT_EQ(TakeSkinListPacket(SkinPacket(entries, p == 8).data()), p == 8);
    }
    ASSERT_EQ(g_skinStage.count, kMaxListedSkins);
    EXPECT_STREQ(g_skinStage.skins[63].name, "FGT_S63");
}

TEST_F(JoinSkinStage, EachSkinIsItsOwnFileACopyAsLargeAsTheHostsOrDefault) {
    WriteCopy("skins_x", "FGT_KEPT", 100);
    WriteCopy("skins_x", "FGT_SHORT", 99);
    WriteCopy("skins_y", "HEL_KEPT", 1);
    WriteCopy("skins_x", "HEL_WRONG", 500); // helmets take the second size here
    TakeSkinListPacket(SkinPacket({{100, "FGT_OWN"},
                                   {100, "FGT_KEPT"},
                                   {100, "FGT_SHORT"},
                                   {1, "FGT_NONE"},
                                   {1, "HEL_KEPT"},
                                   {1, "HEL_WRONG"}},
                                  true)
                           .data());
    CheckMissingSkins(false);
    const std::vector<std::string> expected{"FGT_OWN/1", "FGT_KEPT/2", "DEFAULT/1",
                                            "DEFAULT/1", "HEL_KEPT/3", "DEFAULT/1"};
    int32_t steps = 0;
    while (RunSkinStageStep() == SKIN_STEP_NEXT) ++steps;
    EXPECT_EQ(steps, 5) << "done with the last";
    EXPECT_EQ(g_preloaded, expected);
    EXPECT_EQ(RunSkinStageStep(), SKIN_STEP_DONE);
    EXPECT_EQ(g_preloaded.size(), expected.size());
}

std::vector<std::string> g_queuedSkins;
std::vector<std::string> g_pendingSkins;

// With the host's leave, a skin found nowhere here waits for its download
// before the next is preloaded; one the queue refuses is "DEFAULT".
TEST_F(JoinSkinStage, MissingSkinsAreDownloadedOneAfterTheOtherWhenTheHostAllows) {
    g_queuedSkins.clear();
    g_pendingSkins.clear();
    g_skinStageHooks.queueDownload = [](const char* name, bool second) {
        if (std::string(name) == "FGT_FULL") return false;
        g_queuedSkins.push_back(std::string(name) + "/" + std::to_string(second));
        g_pendingSkins.push_back(name);
        return true;
    };
    g_skinStageHooks.downloadPending = [](const char* name) {
        return std::find(g_pendingSkins.begin(), g_pendingSkins.end(), name) != g_pendingSkins.end();
    };
    WriteCopy("skins_x", "FGT_KEPT", 100);
    TakeSkinListPacket(
        SkinPacket({{1, "FGT_OWN"}, {1, "FGT_NONE"}, {100, "FGT_KEPT"}, {1, "HEL_NONE"}, {1, "FGT_FULL"}}, true)
            .data());
    CheckMissingSkins(true);
    EXPECT_EQ(g_skinStage.downloadsMarked, 3);

    EXPECT_EQ(RunSkinStageStep(), SKIN_STEP_NEXT);
    EXPECT_EQ(RunSkinStageStep(), SKIN_STEP_DOWNLOADING);
    EXPECT_STREQ(CurrentListedSkin(), "FGT_NONE");
    EXPECT_TRUE(SkinDownloadPending());
    EXPECT_TRUE(SkinDownloadPending());
    g_pendingSkins.clear(); // downloaded
    EXPECT_FALSE(SkinDownloadPending());
    EXPECT_EQ(RunSkinStageStep(), SKIN_STEP_NEXT);
    EXPECT_EQ(RunSkinStageStep(), SKIN_STEP_DOWNLOADING);
    g_pendingSkins.clear();
    EXPECT_FALSE(SkinDownloadPending());
    EXPECT_EQ(RunSkinStageStep(), SKIN_STEP_DONE);

    EXPECT_EQ(g_preloaded, (std::vector<std::string>{"FGT_OWN/1", "FGT_KEPT/2", "DEFAULT/1"}));
    EXPECT_EQ(g_queuedSkins, (std::vector<std::string>{"FGT_NONE/0", "HEL_NONE/1"}));
    EXPECT_EQ(g_skinStage.downloadsStarted, 2);
}

} // namespace
} // namespace qv
