// The replay skin prompt against the scripted skin server on 127.0.0.1: which
// of a replay's skins count as missing, the one-skin and several-skin
// questions, the downloads with their (k/n) progress while the car-skin
// option is off, an unreachable server ending the prompt at the first
// failure, and a RaceLink request's skin bit deciding for the setting.
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "links/downloads/skin_downloads.h"
#include "links/racelink/race_link_replays.h"
#include "platform/image.h"
#include "tests/support/game_folder.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/message_area.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/replay_skin_prompt.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

using test::HttpAnswer;
using test::HttpServerScript;
using test::LoopbackHttpServer;

// Names longer than 19 characters are cut: the copy stops one byte short of the zeroed array, so
// the entry keeps its terminating zero.
std::array<char, 20> Entry(const char* name) {
    std::array<char, 20> entry{};
    std::strncpy(entry.data(), name, entry.size() - 1);
    return entry;
}

// A script with a single answer: a plain 16 x 16 JPEG, made from 768 pixel bytes, three to a
// pixel. Content-Length is taken from the encoded bytes, so the image can change without touching
// the header. A test that fetches several skins passes one such script for each of them.
HttpServerScript ServingSkin() {
    platform::Image image;
    image.width = image.height = 16;
    image.pixels.assign(16 * 16 * 3, 90);
    std::vector<uint8_t> bytes;
    // ASSERT_TRUE can't be used here, since it returns without a value and this function has to
    // return a script.
    EXPECT_TRUE(platform::EncodeJpeg(image, 90, bytes));
    const std::string body(bytes.begin(), bytes.end());
    return {{HttpAnswer("200 OK", {"Content-Length: " + std::to_string(body.size())}, body)}};
}

// The folders are made first because an ofstream doesn't create them. The single byte is no image,
// so these files only serve tests that ask whether a skin exists.
void Touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

class ReplaySkinPrompt : public testing::Test {
protected:
    void SetUp() override {
        // The globals are saved before anything below changes them; UseServer writes into
        // g_settings too, so it has to come after this.
        saved_ = g_settings;
        savedGraphics_ = g_graphicsOn;
        savedHostLevel_ = g_hostLevel;
        g_graphicsOn = 1;
        g_hostLevel = HOST_LEVEL_ORDINARY;
        UseServer(server.Port());
        g_settings.autoGetSkins = 0; // the prompt downloads car skins all the same
        g_settings.helmetSkins = 1;
        g_settings.localSkinsDds = 0;
        g_settings.windowedLink = 0;
        g_settings.replaySkins = 1;
        InitDownloadLocks();
        ClearMessageLines();
        test::OpenParentScreen(parent, nullptr);
    }
    void TearDown() override {
        // The screens are closed while the test's settings still hold, because Frame may run the
        // downloader on them. The saved settings go back only after the downloads have been shut
        // down.
        test::CloseSubScreens(parent, [this] { Frame(); });
        SetCurrentScreen(nullptr);
        ShutDownSkinDownloads();
        InitDownloadLocks();
        g_settings = saved_;
        g_graphicsOn = savedGraphics_;
        g_hostLevel = savedHostLevel_;
    }
    static void UseServer(int32_t port) {
        std::snprintf(g_settings.skinServer, sizeof g_settings.skinServer, "127.0.0.1:%d", port);
    }
    // One main-loop pass: the hand-over and message, the screens, the next download.
    void Frame() {
        // The hand-over comes before the start of the next download, so a skin that finishes
        // during one pass is handed over in a later one.
        HandOverDownloadedSkin();
        ShowDownloadMessage();
        // Emptying the list first leaves only this pass's controls in it, and those are what the
        // tests search after a Frame.
        ResetControlList();
        g_noDrawThisFrame = 0;
        parent.frame(&parent);
        StartNextSkinDownload();
    }
    // Passes until the prompt has closed; the progress texts it showed.
    std::set<std::string> RunUntilClosed() {
        // A text stays up for many passes; the set keeps one copy of it.
        std::set<std::string> progress;
        // The limit turns a prompt that never closes into a failed expectation below instead of a
        // test that hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (parent.subScreen != nullptr && std::chrono::steady_clock::now() < deadline) {
            Frame();
            for (int32_t i = 0; i < g_controlList.count; ++i) {
                const std::string shown = test::ShownText(g_controlList.controls[static_cast<size_t>(i)]);
                if (shown.starts_with("Downloading Skin")) progress.insert(shown);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(parent.subScreen, nullptr) << "the prompt closes";
        return progress;
    }
    // The prompt is created without any names, so the missing skins have to be counted first; that
    // call fills g_missingReplaySkins. Option 1 makes the prompt ask, option 2 makes it start
    // downloading at once. A failed ASSERT leaves only this helper, and the calling test goes on.
    void OpenPrompt(std::vector<const char*> missing, int32_t option) {
        std::vector<std::array<char, 20>> entries;
        for (const char* name : missing) entries.push_back(Entry(name));
        ASSERT_EQ(CountMissingReplaySkins(entries), static_cast<int32_t>(missing.size()));
        CreateReplaySkinPrompt(&parent, option);
        Frame();
    }

    test::GameFolder folder;
    LoopbackHttpServer server;
    Screen parent;

private:
    ConfigSettings saved_;
    int32_t savedGraphics_ = 0;
    int32_t savedHostLevel_ = 0;
};

// Of the nine entries, three have a file in one of the three folders. The default skin, the empty
// entry, the name with a path in it and the unknown prefix ZZZ aren't counted either. That leaves
// OGT_Blue and HEL_Red, kept in the replay's order.
TEST_F(ReplaySkinPrompt, MissingSkinsAreThoseNeitherHereNorDownloaded) {
    Touch(folder.Path() / "data/skins/OGT_Here.jpg");
    Touch(folder.Path() / "data/skins_x/OGT_Fetched.dds");
    Touch(folder.Path() / "data/skins_y/HEL_Large.dds");
    g_settings.helmetSkins = 2; // helmets are looked for among the large downloads
    const std::array<std::array<char, 20>, 9> replay{
        Entry("OGT_Here"), Entry("OGT_Fetched"), Entry("HEL_Large"), Entry("OGT_Default"), Entry(""),
        Entry("OGT_../x"), Entry("ZZZ_Blue"), Entry("OGT_Blue"), Entry("HEL_Red")};
    ASSERT_EQ(CountMissingReplaySkins(replay), 2);
    EXPECT_STREQ(g_missingReplaySkins.names[0].data(), "OGT_Blue");
    EXPECT_STREQ(g_missingReplaySkins.names[1].data(), "HEL_Red");
}

// In a request only the bit of value 2 matters: options 2 and 3 give 2 although the setting is 0,
// while options 0 and 1 give 0 although the setting is 2 or 1. The first case has no request, so
// the setting 1 comes through unchanged.
TEST_F(ReplaySkinPrompt, ARaceLinkRequestsSkinBitDecidesForTheSetting) {
    struct Case {
        int32_t setting;
        int32_t decider; // -1: a RaceLink request with `options`
        uint8_t options;
        int32_t counts;
    };
    for (const Case c : {Case{1, REPLAY_SKINS_BY_SETTING, 0, 1}, Case{0, -1, 2, 2}, Case{0, -1, 3, 2},
                         Case{2, -1, 0, 0}, Case{1, -1, 1, 0}}) {
        g_settings.replaySkins = c.setting;
        const int32_t decider = c.decider >= 0 ? c.decider : SkinDeciderOfRequest(c.options);
        EXPECT_EQ(ReplaySkinOptionForStart(decider), c.counts) << c.setting << " " << int{c.options};
        EXPECT_EQ(g_settings.replaySkins, c.setting) << "the setting is left as it is";
    }
}

TEST_F(ReplaySkinPrompt, YesDownloadsEverySkinWithItsProgressAndPutsTheOptionBack) {
    // One script for each of the three skins.
    server.Play({ServingSkin(), ServingSkin(), ServingSkin()});
    OpenPrompt({"OGT_Blue", "OGT_Green", "HEL_Red"}, 1);
    EXPECT_TRUE(test::ListShows("Some of the skins in the replay have not been found on your computer"));
    EXPECT_TRUE(test::ListShows("Would you like to download the missing skins?"));
    // The key goes to the prompt itself, which is the parent's sub-screen.
    parent.subScreen->key(parent.subScreen, 'Y');
    const std::set<std::string> progress = RunUntilClosed();
    // A set has no order of its own; it is the (k/3) numbers that tie each skin to its place in
    // the replay.
    EXPECT_EQ(progress, (std::set<std::string>{"Downloading Skin : OGT_Blue ^8(1/3)",
                                               "Downloading Skin : OGT_Green ^8(2/3)",
                                               "Downloading Skin : HEL_Red ^8(3/3)"}));
    Frame(); // the last skin's hand-over
    // The server sends JPEG, yet the files looked for are .dds. With helmetSkins at 1 the helmet
    // lands in skins_x beside the car skins, not in skins_y as in the first test's setting of 2.
    for (const char* file : {"OGT_Blue", "OGT_Green", "HEL_Red"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() / "data/skins_x" / (std::string(file) + ".dds")))
            << file;
    EXPECT_EQ(g_settings.autoGetSkins, 0) << "the car-skin option is off again";
}

TEST_F(ReplaySkinPrompt, OneSkinAsksInTheSingularAndNoLeavesItMissing) {
    OpenPrompt({"OGT_Blue"}, 1);
    EXPECT_TRUE(test::ListShows("One of the skins in the replay has not been found on your computer"));
    EXPECT_TRUE(test::ListShows("Would you like to download the missing skin?"));
    const InterfaceControl* never = test::FindShown("never");
    ASSERT_NE(never, nullptr);
    // The control has to be clicked before the next Frame, which empties the control list.
    test::ClickOn(*never);
    Frame();
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    // SetUp left the option at 1, so the 0 can only come from the click.
    EXPECT_EQ(g_settings.replaySkins, 0) << "never: the option becomes 0";
    EXPECT_TRUE(QueuedSkinNames().empty());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ReplaySkinPrompt, AlwaysStartsAtOnceAndAnUnreachableServerEndsAtTheFirstFailure) {
    auto closed = std::make_unique<LoopbackHttpServer>();
    // The port is read while the server still exists; giving it up afterwards yields a port that
    // was valid a moment ago.
    const uint16_t port = closed->Port();
    closed.reset(); // nothing listens there now
    UseServer(port);
    OpenPrompt({"OGT_Blue", "OGT_Green", "HEL_Red"}, 2);
    EXPECT_FALSE(test::ListShows("Would you like to download the missing skins?")) << "no question";
    RunUntilClosed();
    EXPECT_TRUE(QueuedSkinNames().empty()) << "the other requests are dropped";
    EXPECT_TRUE(test::HasLiveLine("SKIN : Could not connect - OGT_Blue"));
    // Only the first skin is reported. Blue's failure drops Green and Red before they are tried,
    // so a dead server costs one failed connection rather than three.
    EXPECT_FALSE(test::HasLiveLine("SKIN : Could not connect - OGT_Green"));
}

} // namespace
} // namespace qv
