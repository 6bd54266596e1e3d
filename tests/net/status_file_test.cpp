/*
 * Checks the key=value text file that WriteStatusFile makes from global state. A test fills
 * g_multiplayer, g_settings, g_raceSetup and g_connections as it needs, has the file written into
 * a game folder of its own and compares the text found there. A guest's file has a fixed name,
 * while a host's carries its port. Since the globals outlive a test, the fixture resets them
 * before and after.
 */
#include "net/status_file.h"

#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "platform/user_language.h"
#include "race/race_setup_settings.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class StatusFile : public testing::Test {
protected:
    void SetUp() override {
        platform::SetUserLanguageOverride(platform::kLanguageEnglishUs);
        ReadConfigFile();
        g_multiplayer = {};
        g_connections = {};
        g_raceSetup = {};
    }
    void TearDown() override {
        // Leaves fresh globals to whatever test runs next. SetUp sets the language override again,
        // so the override is dropped last.
        SetUp();
        platform::SetUserLanguageOverride(std::nullopt);
    }

    static void AddConnection(const char* name) {
        CopyStringPadded(g_connections.connections[g_connections.count++].playerName, name, kPlayerNameSize);
    }

    test::GameFolder folder;
};

TEST_F(StatusFile, AGuestTellsWhomItJoined) {
    CopyStringPadded(g_multiplayer.joinedHostName, "Sunday League", sizeof g_multiplayer.joinedHostName);
    WriteStatusFile();
    EXPECT_EQ(folder.Read("guest.txt"), "qvr=0.5Z18\nstatus=online\njoined=Sunday League\n");
    DeleteStatusFile();
    EXPECT_EQ(folder.Read("guest.txt"), "<missing>");
}

TEST_F(StatusFile, AHostWithoutAGameIsOffline) {
    g_multiplayer.hosting = true;
    CopyStringPadded(g_settings.gamePort, "40000", sizeof g_settings.gamePort);
    WriteStatusFile();
    EXPECT_EQ(folder.Read("host40000.txt"), "qvr=0.5Z18\nstatus=offline\n");
}

TEST_F(StatusFile, AHostDescribesItsGameButNotItsPassword) {
    g_multiplayer.hosting = true;
    g_multiplayer.gameActive = true;
    CopyStringPadded(g_settings.gameName, "Sunday League", sizeof g_settings.gameName);
    CopyStringPadded(g_settings.gamePass, "secret", sizeof g_settings.gamePass);
    CopyStringPadded(g_settings.mapName, "Pinecrest", sizeof g_settings.mapName);
    g_settings.config = 4;
    g_settings.flip = 1;
    g_settings.maxConns = 8;
    g_settings.connToMaster = 2;
    g_settings.mpRules = 0x007FF;
    g_raceSetup = {RaceLengthCodeForLaps(150), 10, 0};
    AddConnection("Host");
    AddConnection("Ann");
    AddConnection("Bob\nstatus=offline"); // a peer's name cannot add a line
    WriteStatusFile();
    // The guest counts leave out the host: 3 connections give 2, and 8 allowed give 7. Config 4
    // with flip 1 ends the track as 4R. 0x007FF has its eleven low bits set, written lowest first
    // as eleven ones and then nine zeros. This test sets no port, so 63392 is what SetUp left.
    EXPECT_EQ(folder.Read("host63392.txt"), "qvr=0.5Z18\n"
                                            "status=online\n"
                                            "guests=2\n"
                                            "maxguests=7\n"
                                            "host=Sunday League\n"
                                            "pass=yes\n"
                                            "usemaster=hidden\n"
                                            "trackcfg=PI4R\n"
                                            "cars=11111111111000000000\n"
                                            "qual=10\n"
                                            "laps=150\n"
                                            "conn=Host\n"
                                            "conn=Ann\n"
                                            "conn=Bobstatus=offline\n");

    // An empty password reads as no. A length in hours replaces the laps line rather than joining
    // it.
    g_settings.gamePass[0] = '\0';
    g_raceSetup.raceLength = RaceLengthCodeForHours(24);
    const std::string text = StatusFileText();
    EXPECT_NE(text.find("\npass=no\n"), std::string::npos);
    EXPECT_NE(text.find("\nhours=24\n"), std::string::npos);
    EXPECT_EQ(text.find("laps="), std::string::npos);
}

TEST_F(StatusFile, NothingIsWrittenDuringReplaysOrForAPortThatIsNoNumber) {
    g_multiplayer.replayPlaying = true;
    WriteStatusFile();
    EXPECT_EQ(folder.Names(), "");

    // Clearing the state also ends the replay, so the port alone now keeps the file away: its name
    // comes out empty and nothing is written.
    g_multiplayer = {};
    g_multiplayer.hosting = true;
    CopyStringPadded(g_settings.gamePort, "../x", sizeof g_settings.gamePort);
    EXPECT_EQ(StatusFileName(), "");
    WriteStatusFile();
    EXPECT_EQ(folder.Names(), "");
}

} // namespace
} // namespace qv
