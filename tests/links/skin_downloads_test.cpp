/*
 * Checks background downloads of skins and update files over HTTP against a scripted server on the
 * loopback address. QueueSkinDownload checks a request and queues it, StartNextSkinDownload gives
 * the next one to the worker, HandOverDownloadedSkin deals with a finished transfer on the calling
 * thread, and ShowDownloadMessage reports the outcome. The skin is then saved, or held in memory
 * while a game runs. File downloads share the worker but are polled through
 * TakeFileDownloadResult. Much of the state is global, so the fixture and some tests save and
 * restore it.
 */
#include "core/crc32.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "links/downloads/http_download.h"
#include "links/downloads/skin_downloads.h"
#include "net/join_guest.h"
#include "net/join_handshake.h"
#include "net/multiplayer_state.h"
#include "net/skin_stage.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "platform/dds.h"
#include "platform/files.h"
#include "platform/image.h"
#include "race/game_session.h"
#include "tests/support/game_folder.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/message_area.h"
#include "ui/hud_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>

namespace qv {
namespace {

using test::HttpAnswer;
using test::HttpServerScript;
using test::LoopbackHttpServer;
using test::Serving;

std::string SkinJpegBytes(int32_t side) {
    platform::Image image;
    image.width = image.height = side;
    image.pixels.assign(static_cast<size_t>(side * side * 3), 0);
    // The values wrap at 256 (i = 37 gives 259, stored as 3), so the picture has varied content
    // instead of one flat colour.
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> bytes;
    // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(platform::EncodeJpeg(image, 90, bytes));
    return {bytes.begin(), bytes.end()};
}

// A game folder of its own, the skin server on 127.0.0.1 and the settings
// that allow downloads; everything as it was afterwards.
class SkinDownloads : public testing::Test {
protected:
    void SetUp() override {
        saved_ = g_settings;
        savedGraphics_ = g_graphicsOn;
        savedHostLevel_ = g_hostLevel;
        g_graphicsOn = 1;
        g_hostLevel = HOST_LEVEL_ORDINARY;
        // The server is a fixture member and so is built before SetUp runs, which is why its port
        // is already known here.
        std::snprintf(g_settings.skinServer, sizeof g_settings.skinServer, "127.0.0.1:%d", server.Port());
        g_settings.autoGetSkins = 1;
        g_settings.helmetSkins = 1;
        g_settings.localSkinsDds = 0;
        g_settings.showFps = 0; // the display's bottom line shows nothing but the transfer
        InitDownloadLocks();
        ClearMessageLines();
    }
    void TearDown() override {
        // Several tests end with skins still queued, or with downloads shut down; this call comes
        // between them and the next test.
        InitDownloadLocks();
        // The silence test shortens this limit to 200 ms, and g_settings does not carry it, so it
        // is set back separately.
        SetSkinDownloadSilenceMs(16000);
        g_settings = saved_;
        g_graphicsOn = savedGraphics_;
        g_hostLevel = savedHostLevel_;
    }
    // The main loop's part until the queue is empty and nothing runs or waits.
    void RunDownloads() {
        // The deadline turns a transfer that never ends into failed checks in the calling test
        // instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            StartNextSkinDownload();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            HandOverDownloadedSkin();
            ShowDownloadMessage();
        } while ((SkinDownloadRunning() || !QueuedSkinNames().empty()) && std::chrono::steady_clock::now() < deadline);
        // The worker can finish between the loop's last hand-over and the test of its condition;
        // this extra pass collects that result and its message.
        HandOverDownloadedSkin();
        ShowDownloadMessage();
    }
    bool Saved(const char* relative) const { return std::filesystem::is_regular_file(folder.Path() / relative); }

    test::GameFolder folder;
    LoopbackHttpServer server;

private:
    ConfigSettings saved_;
    int32_t savedGraphics_ = 0;
    int32_t savedHostLevel_ = 0;
};

TEST_F(SkinDownloads, AQueuedSkinIsFetchedAndSavedAsItsDxt1File) {
    const std::string jpeg = SkinJpegBytes(64);
    server.Play({Serving(jpeg), Serving(jpeg)});
    // The three flags are, in order: for the game under way, high resolution, and only ask whether
    // the skin exists.
    EXPECT_TRUE(QueueSkinDownload("OGT", "blue", false, false, false));
    EXPECT_TRUE(QueueSkinDownload("HEL", "red", false, false, false));
    RunDownloads();
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The prefix picks the folder: a car skin is asked for under 512, a helmet skin (HEL) under
    // 256. The requests arrive in the order of queueing.
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /OGT/512/OGT_blue.JPG HTTP/1.1");
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /HEL/256/HEL_red.JPG HTTP/1.1");
    platform::DdsImage dds;
    ASSERT_TRUE(platform::LoadDdsFile("data/skins_x/OGT_blue.dds", dds));
    EXPECT_EQ(dds.format, platform::DdsFormat::DXT1);
    EXPECT_EQ(dds.width, 64u);
    EXPECT_TRUE(Saved("data/skins_x/HEL_red.dds"));
    EXPECT_TRUE(test::HasLiveLine("Downloaded Skin : OGT_blue"));
    // Now here: asked again, nothing is fetched.
    EXPECT_TRUE(QueueSkinDownload("OGT", "BLUE", false, false, false));
    // True with an empty queue: QueueSkinDownload's result means the request is taken care of, not
    // that something was queued. "BLUE" finds OGT_blue.dds, so letter case does not matter.
    EXPECT_TRUE(QueuedSkinNames().empty());
}

// A name from a peer, a replay or a setting that is no skin name is never
// asked for and never written.
TEST_F(SkinDownloads, NamesThatAreNoSkinNamesAreNeverAskedFor) {
    struct Case {
        const char* prefix;
        const char* skin;
    };
    // The rows cover a parent folder, a slash, a leading dot, a line break that would add a header
    // to the request, a skin name of 20 characters, an unknown prefix and a path as prefix.
    for (const Case& c : {Case{"OGT", "../x"}, Case{"OGT", "a/b"}, Case{"OGT", ".x"}, Case{"OGT", "x\r\nHost: y"},
                          Case{"OGT", "a_skin_name_too_long"}, Case{"ZZZ", "blue"}, Case{"../", "blue"}}) {
        EXPECT_FALSE(QueueSkinDownload(c.prefix, c.skin, false, false, false)) << c.prefix << "_" << c.skin;
    }
    RunDownloads();
    EXPECT_TRUE(server.Requests().empty());
    // Not even the data folder may appear, so a refused name leaves no trace on disk.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data"));
}

// A texture name is cut at the underscore after its prefix, and the prefix
// picks the option: the join's skin list and the replay prompt both rely on it.
TEST_F(SkinDownloads, ASkinTextureNameSplitsAfterItsPrefixWhichPicksTheOption) {
    struct Case {
        const char* name;
        const char* prefix;
        const char* skin;
    };
    // The cut is at the first underscore, so "OGT_blue_stripe" keeps "blue_stripe" whole. A
    // missing, empty or four-letter prefix leaves both parts empty, not just the prefix.
    for (const Case& c : {Case{"OGT_blue_stripe", "OGT", "blue_stripe"}, Case{"HEL_red", "HEL", "red"},
                          Case{"DEFAULT", "", ""}, Case{"_blue", "", ""}, Case{"LONG_blue", "", ""},
                          Case{"", "", ""}}) {
        const SkinNameParts parts = SplitSkinTextureName(c.name);
        EXPECT_EQ(parts.prefix, c.prefix) << c.name;
        EXPECT_EQ(parts.skin, c.skin) << c.name;
    }
    g_settings.autoGetSkins = 1;
    // Different from the car option's 1, so the checks show which of the two settings was read.
    g_settings.helmetSkins = 2;
    EXPECT_EQ(SkinDownloadOption("OGT"), 1);
    EXPECT_EQ(SkinDownloadOption("hel"), 2);
    g_settings.helmetSkins = -1; // not set yet: it follows the car option
    EXPECT_EQ(SkinDownloadOption("HEL"), 1);
}

TEST_F(SkinDownloads, DownloadsNeedAServerAndTheirOption) {
    g_settings.autoGetSkins = 0;
    EXPECT_FALSE(QueueSkinDownload("OGT", "blue", false, false, false));
    EXPECT_TRUE(QueueSkinDownload("OGT", "blue", false, false, true)) << "asking whether it exists is allowed";
    g_settings.helmetSkins = 0;
    EXPECT_FALSE(QueueSkinDownload("HEL", "red", false, false, false));
    // From here on one condition is broken at a time: the option is on again, and later the server
    // is put back before the window is taken away. The name is now "green" because "blue" was
    // queued by the question above, and a name already queued can be accepted without a new entry.
    g_settings.autoGetSkins = 1;
    g_settings.skinServer[0] = '\0';
    EXPECT_FALSE(QueueSkinDownload("OGT", "green", false, false, false));
    std::snprintf(g_settings.skinServer, sizeof g_settings.skinServer, "127.0.0.1/evil path");
    EXPECT_FALSE(QueueSkinDownload("OGT", "green", false, false, false));
    std::snprintf(g_settings.skinServer, sizeof g_settings.skinServer, "127.0.0.1:%d", server.Port());
    g_graphicsOn = 0;
    EXPECT_FALSE(QueueSkinDownload("OGT", "green", false, false, false)) << "no window";
}

// A file (an update's) downloads on the same worker, one download at a time,
// and is written only when its size and CRC-32 match; what cannot start says why.
TEST_F(SkinDownloads, AFileIsWrittenOnlyWhenItsSizeAndChecksumMatch) {
    for (const auto& [url, size, why] : {std::tuple{"http://127.0.0.1:1/x", 3u, "Too small"},
                                         {"ftp://127.0.0.1/x", 0u, "Server name error"},
                                         {"http://bad host/x", 0u, "Server name error"},
                                         {"http://127.0.0.1:1", 0u, "Path name error"},
                                         {"http://127.0.0.1:1/a b", 0u, "Path name error"},
                                         {"http://127.0.0.1:1/a\r\nHost: y", 0u, "Path name error"}}) {
        // A null pointer means the download started and a text says why it did not. These
        // addresses need no listener, since each is refused before any transfer.
        const char* refused = StartFileDownload(url, "got.dat", size, 0);
        EXPECT_STREQ(refused != nullptr ? refused : "started", why) << url;
    }
    const std::string body = "the new program's bytes";
    const auto size = static_cast<uint32_t>(body.size());
    const uint32_t crc = CrcOfBlock(body.data(), body.size());
    // The progress shown: -1 until the size is known, then the share received.
    std::vector<int32_t> percents;
    const auto download = [&](uint32_t expectedCrc) {
        EXPECT_EQ(StartFileDownload(server.Url("/files/quivra.dat"), "got.dat", size, expectedCrc), nullptr);
        // The first download still holds the worker, so this start fails. The request count at the
        // end confirms that other.dat was never asked for.
        EXPECT_STREQ(StartFileDownload(server.Url("/files/other.dat"), "other.dat", 0, 0), "Could not initialise");
        percents = {FileDownloadPercent()};
        int32_t result = 0;
        // A result of 0 means not finished yet. The percentage is sampled before the result is
        // taken, so the pass that ends the loop can still record 100. With 2 ms a pass, 5000
        // passes give the download at least ten seconds.
        for (int32_t i = 0; i < 5000 && result == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (FileDownloadPercent() != percents.back()) percents.push_back(FileDownloadPercent());
            result = TakeFileDownloadResult();
        }
        return result;
    };
    // A pause before the answer keeps the download running while the second start is refused;
    // one in the second body shows its progress.
    server.Play({{{HttpAnswer("200 OK", {"Content-Length: " + std::to_string(size)}, ""), 100}, {body}},
                 {{HttpAnswer("200 OK", {"Content-Length: " + std::to_string(size)}, ""), 100},
                  {body.substr(0, 8), 300},
                  {body.substr(8)}}});
    // One flipped bit in the expected checksum while the size still matches, so the CRC alone
    // causes the refusal.
    EXPECT_EQ(download(crc ^ 1), DL_CORRUPTED);
    EXPECT_FALSE(Saved("got.dat"));
    ShowDownloadMessage();
    EXPECT_TRUE(test::HasLiveLine("DOWNLOAD : Corrupted file"));
    EXPECT_EQ(download(crc), DL_DONE);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), -1);
    EXPECT_EQ(percents.back(), 100);
    // 800 / 23 gives 34 in whole numbers. The 300 ms pause in the second body gives the 2 ms
    // polling time to see it.
    EXPECT_NE(std::find(percents.begin(), percents.end(), 8 * 100 / 23), percents.end()) << "8 of 23 bytes";
    std::vector<uint8_t> written;
    ASSERT_TRUE(platform::ReadWholeFile("got.dat", written));
    EXPECT_EQ(std::string(written.begin(), written.end()), body);
    EXPECT_FALSE(Saved("got.dat.part"));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /files/quivra.dat HTTP/1.1");
}

// A guest downloads what its host allows.
TEST_F(SkinDownloads, AGuestDownloadsWhatItsHostAllows) {
    // The fixture does not save these three values, so this test does it itself.
    const MultiplayerState savedMultiplayer = g_multiplayer;
    const bool savedHost = g_netTransport.isHost;
    const uint8_t savedFlags = g_joinProgress.trackFlags;
    g_multiplayer.gameActive = true;
    g_netTransport.isHost = false;
    struct Case {
        uint8_t trackFlags;
        uint16_t masterFlags;
        bool forGame;
        bool taken;
    };
    // Numbers the skins s0, s1 and so on, so that no case is accepted merely because its name is
    // already queued.
    int32_t n = 0;
    // Between the first two rows only the 2 in trackFlags goes, and a download for the game is
    // refused; outside the game a 1 is enough. With masterFlags at 1 both kinds are refused,
    // whatever trackFlags allows.
    for (const Case& c : {Case{3, 0, true, true}, Case{1, 0, true, false}, Case{1, 0, false, true},
                          Case{3, 1, true, false}, Case{3, 1, false, false}}) {
        g_joinProgress.trackFlags = c.trackFlags;
        g_multiplayer.masterFlags = c.masterFlags;
        EXPECT_EQ(QueueSkinDownload("OGT", "s" + std::to_string(n++), c.forGame, false, false), c.taken)
            << int(c.trackFlags) << " " << c.masterFlags << " " << c.forGame;
    }
    // The flags still hold the last case, which refused a guest, so the acceptance below comes
    // from being the host.
    g_netTransport.isHost = true;
    EXPECT_TRUE(QueueSkinDownload("OGT", "host", true, false, false)) << "the host asks nobody";
    g_multiplayer = savedMultiplayer;
    g_netTransport.isHost = savedHost;
    g_joinProgress.trackFlags = savedFlags;
}

TEST_F(SkinDownloads, TheQueueTakesSixtyFourAndEachSkinOnce) {
    for (int32_t i = 0; i < 64; ++i) {
        ASSERT_TRUE(QueueSkinDownload("OGT", "s" + std::to_string(i), false, false, false)) << i;
        if (i == 7) {
            // The repeat in another letter case must not use a slot: if it did, s63 would be the
            // 65th entry and the loop would fail.
            EXPECT_TRUE(QueueSkinDownload("OGT", "S7", false, false, false)) << "already queued";
        }
    }
    EXPECT_EQ(QueuedSkinNames().size(), 64u);
    EXPECT_FALSE(QueueSkinDownload("OGT", "s64", false, false, false));
    EXPECT_TRUE(test::HasLiveLine("Can't download skin - queue is full : OGT_s64"));
}

// In a game the skin waits in memory until a car loading it (or the game's end) saves it.
TEST_F(SkinDownloads, InAGameASkinIsHeldUntilItsCarAsks) {
    const std::string jpeg = SkinJpegBytes(32);
    server.Play({Serving(jpeg), Serving(jpeg)});
    GameSession session;
    // The global points at a local object, so it has to be null again before this test returns.
    // While it is set, finished skins are held and not saved.
    g_gameSession = &session;
    QueueSkinDownload("OGT", "blue", true, false, false);
    QueueSkinDownload("FGR", "red", true, false, false);
    RunDownloads();
    EXPECT_EQ(HeldSkinNames(), (std::vector<std::string>{"OGT_blue", "FGR_red"}));
    EXPECT_FALSE(Saved("data/skins_x/OGT_blue.dds"));
    EXPECT_TRUE(QueueSkinDownload("OGT", "blue", true, false, false)) << "held: taken without queueing";
    EXPECT_TRUE(QueuedSkinNames().empty());
    // Letter case is ignored in the match, but the file gets the name under which the skin was
    // queued.
    ApplyHeldSkin("ogt", "BLUE");
    EXPECT_TRUE(Saved("data/skins_x/OGT_blue.dds"));
    EXPECT_STREQ(ChooseHudBottomLine(0).text.data(), "Saving skin : OGT_blue") << "for the pass that saved it";
    HandOverDownloadedSkin();
    EXPECT_STREQ(ChooseHudBottomLine(0).text.data(), "");
    EXPECT_EQ(HeldSkinNames(), std::vector<std::string>{"FGR_red"});
    // The game ends first, then what is still held is written, although no car asked for it.
    g_gameSession = nullptr;
    ApplyAllHeldSkins();
    EXPECT_TRUE(Saved("data/skins_x/FGR_red.dds"));
    EXPECT_TRUE(HeldSkinNames().empty());
}

TEST_F(SkinDownloads, FailuresSayWhyAndSaveNothing) {
    // Three answers for four requests: "sharp" is refused without reaching the server, so the
    // picture that is none goes to "bad", the first 404 to "gone" and the second to "asked".
    server.Play({Serving("this is no picture"), {{HttpAnswer("404 Not Found", {"Content-Length: 0"}, "")}},
                 {{HttpAnswer("404 Not Found", {"Content-Length: 0"}, "")}}});
    QueueSkinDownload("OGT", "bad", false, false, false);
    QueueSkinDownload("OGT", "gone", false, false, false);
    QueueSkinDownload("OGT", "sharp", false, true, false); // high resolution over plain http
    QueueSkinDownload("HEL", "asked", false, false, true);  // its mark silences later messages until taken
    RunDownloads();
    EXPECT_TRUE(test::HasLiveLine("SKIN : Could not save file - OGT_bad"));
    EXPECT_TRUE(test::HasLiveLine("SKIN : Not found - OGT_gone"));
    EXPECT_EQ(TakeSkinMissingMark(), 2) << "a head-only miss only marks";
    EXPECT_TRUE(test::HasLiveLine("SKIN : High resolution skins database is not available - OGT_sharp"));
    EXPECT_EQ(server.Requests().size(), 3u) << "the high-resolution request never went out";
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data"));
}

TEST_F(SkinDownloads, AnExitDuringADownloadEndsItAtOnce) {
    // Promises 100 bytes, sends four and stalls for ten seconds, so the transfer is still open
    // when the shutdown comes.
    server.Play({{{HttpAnswer("200 OK", {"Content-Length: 100"}, "0123"), 10000}}});
    QueueSkinDownload("OGT", "slow", false, false, false);
    StartNextSkinDownload();
    const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Shutting down before the request has arrived would test a download that had not really
    // begun.
    while (server.Requests().empty() && std::chrono::steady_clock::now() < asked)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_STREQ(ChooseHudBottomLine(0).text.data(), "Downloading Skin : OGT_slow");
    HandOverDownloadedSkin();
    EXPECT_STREQ(ChooseHudBottomLine(0).text.data(), "Downloading Skin : OGT_slow") << "while it runs";
    const auto started = std::chrono::steady_clock::now();
    ShutDownSkinDownloads();
    // Far below the ten-second stall, so the shutdown must break off the waiting transfer and not
    // sit it out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ShowDownloadMessage();
    EXPECT_TRUE(test::HasLiveLine("SKIN : Download cancelled - OGT_slow"));
    // The bottom line is cleared by the hand-over, which is also needed after a cancelled
    // download.
    HandOverDownloadedSkin();
    EXPECT_STREQ(ChooseHudBottomLine(0).text.data(), "");
}

TEST_F(SkinDownloads, SilenceEndsADownloadWithTimeOut) {
    // Much shorter than the server's three-second pause, so the silence limit ends the transfer
    // with 4 of 100 bytes received.
    SetSkinDownloadSilenceMs(200);
    server.Play({{{HttpAnswer("200 OK", {"Content-Length: 100"}, "0123"), 3000}}});
    QueueSkinDownload("OGT", "quiet", false, false, false);
    RunDownloads();
    EXPECT_TRUE(test::HasLiveLine("SKIN : Time out - OGT_quiet"));
}

TEST_F(SkinDownloads, ProgressNamesTheSkinUnderWay) {
    // The skin is queued but never started, and the progress line can already name it.
    QueueSkinDownload("OGT", "blue", false, false, false);
    char line[64];
    FormatSkinDownloadProgress(line, sizeof line, 1, 3);
    EXPECT_STREQ(line, "Downloading Skin : OGT_blue ^8(1/3)");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A joiner's skin stage through the program's hooks: a skin it lacks goes
// into this queue and is waited for until saved; one the queue refuses is "DEFAULT".
TEST_F(SkinDownloads, AJoinersSkinStageWaitsForEachDownloadOfTheQueue) {
    server.Play({Serving(SkinJpegBytes(32))});
    // The skin stage is global and not part of the fixture, so it is cleared both before and
    // after.
    ClearSkinStage();
    std::array<uint8_t, kSkinListSize> list{0, 1};
    const char* names[] = {"OGT_blue", "ZZZ_blue"}; // the second no catalogue car's
    for (size_t i = 0; i < 2; ++i) {
        // Entries are 24 bytes long and start at offset 4, each a 32-bit value followed by the
        // name. The second entry has its value at 28 and its name at 32.
        PutU32(list.data() + 4 + i * 24, 1);
        std::strcpy(reinterpret_cast<char*>(list.data() + 8 + i * 24), names[i]);
    }
    TakeSkinListPacket(list.data());
    CheckMissingSkins(true);
    ASSERT_EQ(RunSkinStageStep(), SKIN_STEP_DOWNLOADING);
    int32_t waits = 0;
    // Waits on SkinDownloadPending instead of on an empty queue: the file check below then shows
    // that it stays true until the skin is saved. The pass limit keeps a stuck download from
    // hanging the test.
    while (SkinDownloadPending() && waits++ < 2000) {
        StartNextSkinDownload();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        HandOverDownloadedSkin();
    }
    EXPECT_TRUE(Saved("data/skins_x/OGT_blue.dds"));
    EXPECT_EQ(RunSkinStageStep(), SKIN_STEP_DONE);
    EXPECT_STREQ(g_skinStage.skins[1].name, "DEFAULT");
    // The refused ZZZ_blue became "DEFAULT" without a request to the server.
    EXPECT_EQ(server.Requests().size(), 1u);
    ClearSkinStage();
}

} // namespace
} // namespace qv
