/*
 * Checks how the program's options, from one command line, separate arguments or an options file,
 * end up in the global settings, the start mode and the error text. Fixture tests set those
 * globals back to defaults, parse, and then compare g_commandLineError, g_startMode and the
 * settings an option should have changed. Table tests repeat this for each case, so a case must
 * not count on what an earlier one left. The later tests cover the exit codes that end the program
 * or a replay check, and the extra words accepted only when a RaceRunOptions is passed to the
 * parser.
 */
#include "app/command_line.h"
#include "core/car_catalogue.h"

#include "core/data_paths.h"
#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/multiplayer_options.h"
#include "platform/user_language.h"
#include "race/race_setup_settings.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv {
namespace {

// Every test starts from the default settings and an ordinary start.
class CommandLine : public testing::Test {
protected:
    // Also called between the cases of a table, so any global that an option changes and a later
    // case reads has to be put back here. The log file name and the net debug lines are put back
    // only in TearDown, so within one table they carry over from case to case.
    void SetUp() override {
        platform::SetUserLanguageOverride(platform::kLanguageEnglishUs);
        ReadConfigFile();
        g_startMode = START_NORMAL;
        g_commandLineError[0] = '\0';
        ResetExitCode(); // also forgets an awaited replay check result
        g_pendingReplay = {};
        g_raceLinkPortOption = -1;
        g_raceSetup = {};
        g_multiplayerOptions = {};
        g_hostLevel = HOST_LEVEL_ORDINARY;
        g_graphicsOn = 1;
        ResetDataFolders();
        ClearMessageLines();
        // Sets the line count back to 0, so LastSystemLine finds only lines added since.
        g_messageArea = {};
    }
    // SetUp installs the English override again, so the override can be removed only after it. The
    // log name is cleared while the test's folder still exists.
    void TearDown() override {
        SetUp(); // the defaults and an ordinary start for other tests
        SetLogFileName("");
        SetNetDebugLines(false);
        platform::SetUserLanguageOverride(std::nullopt);
    }

    // The newest message line, or an empty string when there is none; callers get a copy that
    // outlives the message area.
    static std::string LastSystemLine() {
        const int32_t n = g_messageArea.lineCount;
        return n > 0 ? g_messageArea.live[n - 1].text : "";
    }

    // Built before SetUp and destroyed after TearDown, because it is a member of the fixture. Both
    // settings resets therefore run while the folder is there, and each test has its own.
    test::GameFolder folder;
};

// One line and its expected outcome. The default check does nothing, so a refused line needs only
// its text and its message.
struct LineCase {
    const char* line;
    const char* error; // empty: accepted
    std::function<void()> check = [] {};
};

// Besides the message, each case checks that START_ERROR is set exactly when a message is
// expected. The check also runs after a refusal, which lets a case look at what was applied before
// the error. The trace prints the line, since a failure inside the loop would not tell which case
// it was.
void RunCases(std::span<const LineCase> cases, const std::function<void()>& reset) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        reset();
        ParseCommandLine(c.line);
        EXPECT_STREQ(g_commandLineError, c.error);
        EXPECT_EQ(g_startMode == START_ERROR, c.error[0] != '\0');
        c.check();
    }
}

// Messages count parameters from 1, with the start parameter as the first. A race length is kept
// as a code: 150 laps are expected as 105 and 2 hours as 192, while 0 and 3 laps stand for
// themselves. The flags case starts from 35, clears the two lowest bits and adds 512; 32 is
// already set, so 544 remains. The literal holding \x01 is split in two because a hex escape would
// otherwise take the "c" after it as another digit.
TEST_F(CommandLine, LinesAreAcceptedOrRefusedWithTheirMessage) {
    const LineCase cases[] = {
        {"", "", [] { EXPECT_EQ(g_startMode, START_NORMAL); }},
        {"host=x", "Invalid command line"},
        {"/kill", "Parameter 1 is invalid"},
        {"/kill /x", "Parameter 1 is invalid"}, // the blank belongs to the name
        {"/nonsense=1", "Parameter 1 is invalid"},
        {"/host=x /lapz=3", "Parameter 2 is invalid"},
        {"/kill=/nonsense", "",
         [] {
             EXPECT_EQ(g_startMode, START_KILL);
             // 4 is the value SetUp leaves. Options after /kill are neither judged nor applied, so
             // even an unknown word is accepted there.
             EXPECT_EQ(g_settings.packsPerSec, 4);
         }},
        {"/kill//host=x /pps=12", "", [] { EXPECT_EQ(g_settings.packsPerSec, 4); }},
        {"/pass= /host=x", "Info parameter before start parameter"},
        {"/host=a /join=b", "Too many start parameters"},
        {"/host=x /pass=", "", [] { EXPECT_STREQ(g_settings.gamePass, ""); }},
        {"/host=x /port=", "Parameter 2 contains no info"},
        {"/host=x /port=   ", "Parameter 2 contains no info"},
        {"/HOST=My Host /Pass=abc", "",
         [] {
             // Option names match in either case, and a blank inside a value is kept: the value
             // runs to the next slash, less the blanks before it.
             EXPECT_EQ(g_startMode, START_HOST);
             EXPECT_STREQ(g_settings.gameName, "My Host");
             EXPECT_STREQ(g_settings.gamePass, "abc");
             // No /cars was given, and a host then allows every car: 20 bits, one for each.
             EXPECT_EQ(g_settings.mpRules, 0xFFFFF);
         }},
        {"/host/x /laps=150", "", [] { EXPECT_EQ(g_raceSetup.raceLength, 105); }},
        {"/host=x /laps=1000", "", [] { EXPECT_EQ(LapsFromLengthCode(g_raceSetup.raceLength), 1000); }},
        {"/host=x /hours=2", "", [] { EXPECT_EQ(g_raceSetup.raceLength, 192); }},
        {"/host=x /laps=1001", "Out of bounds : laps"},
        {"/host=x /maxguests=3 /adminslots=5", "",
         [] {
             // Three guests and the host make four connections.
             EXPECT_EQ(g_settings.maxConns, 4);
             // The 5 asked for is cut to 2 to suit three guests. The next case gives the two
             // options in the other order and expects the same, so the cut cannot depend on which
             // is read first.
             EXPECT_EQ(g_settings.adminSlots, 2);
         }},
        {"/host=x /adminslots=5 /maxguests=3", "", [] { EXPECT_EQ(g_settings.adminSlots, 2); }},
        {"/host=x /pps=12", "", [] { EXPECT_EQ(g_settings.packsPerSec, 6); }}, // the master server's limit
        {"/host=x /usemaster=no /pps=12", "", [] { EXPECT_EQ(g_settings.packsPerSec, 12); }},
        {"/host=x /pps=13", "Out of bounds : pps"},
        {"/host=x /usemaster=maybe", "Unknown usemaster option"},
        {"/host=x /usemaster=HIDDEN", "", [] { EXPECT_EQ(g_settings.connToMaster, 2); }},
        {"/join=Some Host /pass=pw /admin=ad", "",
         [] {
             // /join fills the server's name and password where /host fills the game's own. With
             // both passwords given, the admin one is kept, whichever the player also typed as
             // /pass.
             EXPECT_EQ(g_startMode, START_JOIN);
             EXPECT_STREQ(g_settings.serverName, "Some Host");
             EXPECT_STREQ(g_settings.serverPass, "ad"); // a guest's admin password is its server password
             EXPECT_STREQ(g_settings.gamePass, "");
             EXPECT_EQ(g_settings.addressName, 1);
         }},
        {"/join=0123456789012345678901234567890123", "Host name is too long"},
        {"/host=x /pass=0123456789abcdef", "Password is too long"},
        {"/host=x /admin=adm", "", [] { EXPECT_STREQ(g_settings.gameAdmin, "adm"); }},
        {"/host=x /gamepass=account", "",
         [] { EXPECT_STREQ(g_multiplayerOptions.onlineAccountPassword, "account"); }},
        {"/host=x /ip=192.168.100.200 /port=40000", "",
         [] {
             EXPECT_STREQ(g_settings.gameIp, "192.168.100.200");
             EXPECT_STREQ(g_settings.gamePort, "40000");
         }},
        {"/host=x /port=123456", "Port is too long"},
        // A number is digits alone, within its range; an address four dotted numbers.
        {"/host=x /port=0 /laps=0", "",
         [] {
             // The lowest values: port 0 and 0 laps are accepted, and the cases that follow refuse
             // 65536, letters and a sign.
             EXPECT_STREQ(g_settings.gamePort, "0");
             EXPECT_EQ(g_raceSetup.raceLength, 0);
         }},
        {"/host=x /port=65536", "Out of bounds : port"},
        {"/host=x /port=abc", "Out of bounds : port"},
        {"/host=x /port=-1", "Out of bounds : port"},
        {"/host=x /ip=300.1.1.1", "Out of bounds : ip"},
        {"/host=x /ip=10.0.0", "Out of bounds : ip"},
        {"/host=x /ip=auto", "Out of bounds : ip"},
        {"/host=x /laps=abc", "Out of bounds : laps"},
        {"/host=x /qual=5x", "Out of bounds : qual"},
        {"/host=x /weather= 2 /port= 0400", "",
         [] {
             // The option counts from 1 and the setting from 0, so weather 2 is stored as 1.
             EXPECT_EQ(g_settings.lighting, 1);
             // The blank after "=" and the leading zero are dropped, because the number is stored
             // again as text.
             EXPECT_STREQ(g_settings.gamePort, "400");
         }},
        {"/racelink=abc", "RaceLink port out of bounds"},
        {"/host=x /track=pi4r /weather=2", "",
         [] {
             // "pi4r" is taken apart into the track "PI", its configuration 4 and the "r" for
             // reversed. Case does not matter. The cases after it cover a configuration without a
             // reversed form, where the "r" is ignored, and unknown tracks and configurations.
             EXPECT_STREQ(g_settings.mapName, "Pinecrest");
             EXPECT_EQ(g_settings.config, 4);
             EXPECT_EQ(g_settings.flip, 1);
             EXPECT_EQ(g_settings.lighting, 1);
         }},
        {"/host=x /track=OP2R", "", [] { EXPECT_EQ(g_settings.flip, 0); }}, // no reversed form
        {"/host=x /track=HA4", "Unknown track config"},
        {"/host=x /track=HA1X", "Unknown track config"},
        {"/host=x /track=ZZ1", "Unknown track"},
        {"/host=x /track=HA", "Unknown track"},
        {"/host=x /weather=5", "Out of bounds : weather"},
        {"/host=x /cars=ALL-RACE", "",
         [] {
             // All 20 cars less the racing ones leave the lowest eleven bits. The filter of the
             // host list is expected to take the same mask.
             EXPECT_EQ(g_settings.mpRules, 0x7FF);
             EXPECT_EQ(g_multiplayerOptions.hostListCarFilter, 0x7FFu);
         }},
        {"/host=x /cars=TA", "Invalid cars option"},
        {"/host=x /carsmax=32 /carshost=0 /carsguest=3", "",
         [] {
             EXPECT_EQ(g_settings.carsInRace, 32);
             // No car for the host itself is a valid choice, not an error.
             EXPECT_EQ(g_settings.carsPerHost, 0);
             EXPECT_EQ(g_settings.carsPerGuest, 3);
         }},
        {"/host=x /qual=60 /wind=2", "",
         [] {
             EXPECT_EQ(g_raceSetup.qualifyingMinutes, 60);
             EXPECT_EQ(g_raceSetup.wind, 2);
         }},
        {"/host=x /dedicated=nogfx", "",
         [] {
             // Both dedicated forms turn the graphics off; they differ in the host level.
             EXPECT_EQ(g_hostLevel, HOST_LEVEL_NO_GRAPHICS);
             EXPECT_EQ(g_graphicsOn, 0);
         }},
        {"/host=x /dedicated=yes", "",
         [] {
             EXPECT_EQ(g_hostLevel, HOST_LEVEL_DEDICATED);
             EXPECT_EQ(g_graphicsOn, 0);
             EXPECT_TRUE(IsConsoleHost());
         }},
        {"/host=x /vote=no /select=no /midrace=yes /cruise=yes", "",
         [] { EXPECT_EQ(g_settings.mpFlags, (35 & ~3) | 32 | 512); }},
        {"/host=x /fcv=perhaps", "Unknown fcv option"},
        {"/host=x /rstmin=30 /rstend=300", "",
         [] {
             EXPECT_EQ(g_multiplayerOptions.restartMinSeconds, 30);
             EXPECT_EQ(g_multiplayerOptions.restartEndSeconds, 300);
         }},
        {"/host=x /autokick=ban /start=reverse /windowed=yes /autosave=2", "",
         [] {
             // Words are stored as numbers: "ban" and "reverse" are both expected as 2.
             EXPECT_EQ(g_settings.autoKick, 2);
             EXPECT_EQ(g_settings.raceStart, 2);
             EXPECT_EQ(g_settings.startWindowed, 1);
             EXPECT_EQ(g_settings.mprAutoSave, 2);
         }},
        {"/host=x /ndebug=yes", "", [] { EXPECT_TRUE(NetDebugLinesOn()); }},
        {"/racelink=70000", "RaceLink port out of bounds"},
        {"/racelink=29999 /player=Ann", "",
         [] {
             // Neither /host nor /join is needed here: /racelink and /player may each start the
             // line, and the next case has them in the other order.
             EXPECT_EQ(g_raceLinkPortOption, 29999);
             EXPECT_STREQ(g_settings.plyName, "Ann");
         }},
        {"/player=Ann /racelink=1", "", [] { EXPECT_EQ(g_raceLinkPortOption, 1); }},
        // A copy started as a player joins: its password is the host's.
        {"/player=Ann /pass=pw", "",
         [] {
             EXPECT_STREQ(g_settings.serverPass, "pw");
             EXPECT_STREQ(g_settings.gamePass, "");
         }},
        {"/racelink=1 /host=x", "Too many start parameters"},
        {"/duve=race_42", "",
         [] {
             // A replay check runs without graphics, and fromCommand marks the replay as asked for
             // on the command line.
             EXPECT_EQ(g_startMode, START_REPLAY_CHECK);
             EXPECT_STREQ(g_pendingReplay.name, "race_42");
             EXPECT_EQ(g_pendingReplay.fromCommand, 1);
             EXPECT_EQ(g_graphicsOn, 0);
         }},
        {"/duve=012345678901234567890123456789012345678901234567", "Replay name is too long"},
        {"/host=x //a comment\n up to the next slash /pass=y // another\n/laps=3", "",
         [] {
             // A comment runs to the next slash, not to the end of its line, so /pass is read
             // although the comment before it holds a line break. The blank between "y" and the
             // second comment is not part of the password.
             EXPECT_STREQ(g_settings.gamePass, "y");
             EXPECT_EQ(g_raceSetup.raceLength, 3);
         }},
        {"/host=a\tb\x01"
         "c",
         "", [] { EXPECT_STREQ(g_settings.gameName, "abc"); }},
        // Options before an error stay applied.
        {"/host=x /pass=abc /pps=99", "Out of bounds : pps",
         [] { EXPECT_STREQ(g_settings.gamePass, "abc"); }},
    };
    RunCases(cases, [this] { SetUp(); });
}

// The limit is seen in values, where 95 characters pass and 96 are "too long". Names of 95 and of
// 96 characters are both just unknown words, and neither may upset the parser.
TEST_F(CommandLine, NamesAndValuesAreLimitedTo95Characters) {
    const std::string name95(95, 'n');
    ParseCommandLine(("/" + name95 + "=1").c_str());
    EXPECT_STREQ(g_commandLineError, "Parameter 1 is invalid");

    SetUp();
    ParseCommandLine(("/host=x /" + std::string(96, 'n') + "=1").c_str());
    EXPECT_STREQ(g_commandLineError, "Parameter 2 is invalid");

    // The host name keeps only 31 of these 95 characters, but that is a cut with a warning and not
    // an error.
    SetUp();
    ParseCommandLine(("/host=" + std::string(95, 'v')).c_str());
    EXPECT_STREQ(g_commandLineError, "");
    ParseCommandLine(("/host=" + std::string(96, 'v')).c_str());
    EXPECT_STREQ(g_commandLineError, "Parameter 1 is too long");
}

// Hosting and player names are shortened, unlike the name given to /join, which is refused when
// too long. 40 digits keep their first 31, and the alphabet stops at "w", its 23rd letter.
TEST_F(CommandLine, TooLongHostAndPlayerNamesAreCutWithAWarning) {
    ParseCommandLine("/host=0123456789012345678901234567890123456789");
    EXPECT_EQ(g_startMode, START_HOST);
    EXPECT_STREQ(g_settings.gameName, "0123456789012345678901234567890");
    EXPECT_EQ(LastSystemLine(), "Host name truncated to 31 chars");

    ParseCommandLine("/player=abcdefghijklmnopqrstuvwxyz");
    EXPECT_STREQ(g_settings.plyName, "abcdefghijklmnopqrstuvw");
    EXPECT_EQ(LastSystemLine(), "Player name truncated to 23 chars");
}

// The file has Windows line ends and a comment after an option, and neither may get into the
// values. The password shows that the file wins: "ignored" from the line itself is not applied.
TEST_F(CommandLine, OptionsFileReplacesTheRestOfTheLine) {
    folder.Write("opts.txt", "/host=From File\r\n/pass=pw // the password\r\n/laps=5\r\n");
    ParseCommandLine("/cfg=opts.txt /pass=ignored");
    EXPECT_STREQ(g_commandLineError, "");
    EXPECT_EQ(g_startMode, START_HOST);
    EXPECT_STREQ(g_settings.gameName, "From File");
    EXPECT_STREQ(g_settings.gamePass, "pw");
    EXPECT_EQ(g_raceSetup.raceLength, 5);
}

// A /cfg counts as a start parameter, so it cannot follow /host. The file's own text obeys the
// same order as a line: start parameter first, then the others.
TEST_F(CommandLine, OptionsFilesAreRefusedWithTheirMessage) {
    folder.Write("empty.txt", "");
    folder.Write("plain.txt", "host=x");
    folder.Write("self.txt", "/cfg=self.txt");
    folder.Write("info.txt", "/pass=x /host=y");
    // "/host=x //" takes 10 characters, so this file has 4110 bytes and is refused, while the next
    // has exactly 4096 and is accepted.
    folder.Write("big.txt", "/host=x //" + std::string(4100, 'c'));
    folder.Write("max.txt", "/host=x //" + std::string(4086, 'c'));
    const LineCase cases[] = {
        {"/cfg=missing.txt", "Config file not found : missing.txt"},
        {"/cfg=0123456789012345678901234567890123.txt",
         "Config file not found : 0123456789012345678901234567890123.txt"},
        {"/cfg=empty.txt", "Config file is empty"},
        {"/cfg=plain.txt", "Config file is not valid"},
        {"/cfg=self.txt", "Config file is not valid"}, // no file names another
        {"/cfg=info.txt", "Info parameter before start parameter"},
        {"/cfg=big.txt", "Config file is too long"},
        {"/cfg=max.txt", ""},
        {"/host=x /cfg=info.txt", "Too many start parameters"},
    };
    RunCases(cases, [this] { SetUp(); });
}

// Options that name a file fail when it is missing, and options that name a folder create it.
// Folder names that climb out with ".." or start with a dot are refused, as is one of 16
// characters.
TEST_F(CommandLine, FileOptionsNeedTheirFiles) {
    folder.Write("welcome.txt", "Welcome to the server!\nBe nice.");
    folder.Write("tracks.txt", "HA1\nPI2\n");
    const LineCase cases[] = {
        {"/host=x /welcome=none.txt", "Welcome file not found"},
        {"/host=x /welcome=welcome.txt", "",
         [] { EXPECT_STREQ(g_multiplayerOptions.welcomeText, "Welcome to the server!\nBe nice."); }},
        {"/host=x /welcome=0123456789012345678901234567890123",
         "Welcome file not found"}, // paths may be long
        {"/host=x /tracks=none.txt", "Tracks file not found"},
        {"/host=x /tracks=tracks.txt", "",
         [] { EXPECT_STREQ(g_multiplayerOptions.trackListFile, "tracks.txt"); }},
        {"/host=x /log=no_such_folder\\x.log", "Log file error"},
        {"/host=x /mprdir=../up", "Could not create the MPR folder"},
        {"/host=x /lytdir=.hidden", "Could not create the LYT folder"},
        {"/host=x /mprdir=0123456789abcdef", "MPR folder name is too long"},
        {"/host=x /mprdir=league /lytdir=league_layouts", "",
         [] {
             // The new names replace the usual folders below "data" in every path made afterwards.
             // SetUp calls ResetDataFolders, so the next case does not inherit them.
             EXPECT_EQ(MprPath("final"), "data\\league\\final.mpr");
             EXPECT_EQ(MprSearchPattern(), "data\\league\\*.mpr");
             EXPECT_EQ(LayoutSearchPattern("HA1"), "data\\league_layouts\\HA1_*.lyt");
             EXPECT_TRUE(std::filesystem::is_directory("data/league"));
             EXPECT_TRUE(std::filesystem::is_directory("data/league_layouts"));
         }},
    };
    RunCases(cases, [this] { SetUp(); });
}

// The named log is started afresh: its old text must be gone, and the program's version line must
// be there already, as parsing is all that has happened.
TEST_F(CommandLine, LogOptionStartsTheNamedLog) {
    folder.Write("race.log", "old lines\n");
    ParseCommandLine("/host=x /log=race.log");
    EXPECT_STREQ(g_commandLineError, "");
    EXPECT_STREQ(LogFileName(), "race.log");
    const std::string log = folder.Read("race.log");
    EXPECT_EQ(log.find("old lines"), std::string::npos);
    EXPECT_NE(log.find("QVR : 0.5Z18"), std::string::npos);
}

// The masks show how lists combine. ALL is 0xFFFFF, and less RACE it is 0x7FF. ROAD is 0x77F, and
// taking TAMBER's 0x1C away leaves 0x763. Words are applied from left to right, so "ALL-RACE+RACE"
// is back at all 20 bits. A list that ends with no car is refused, just like an unknown word.
TEST(CarMask, ListsOfCodesAndGroupWords) {
    const struct {
        const char* list;
        bool accepted;
        uint32_t mask;
    } cases[] = {
        {"ALL-RACE", true, 0x007FF},
        {"ALL-RACE+RACE", true, 0xFFFFF},
        {"road-tamber", true, 0x77F & ~0x1Cu},
        {"TAMBER+DUNE+ARROW", true, 0x1C | 0x640 | 0x38000},
        {"MHA+ta2", true, 0x5},
        {"VV8", true, 1u << 19},
        {"ROAD anything after a blank", true, 0x77F},
        {"TA", false, 0}, // under three letters
        {"TA2+FO", false, 0},
        {"ALL-ALL", false, 0}, // nothing left
        {"XYZ", false, 0},
        {"ALL--RACE", false, 0},  // an empty word
        {"TAMBERDUNE", false, 0}, // split after seven letters: "TAMBERD"
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // A value that no case expects, so the second check can tell that a refused list left the
        // caller's mask untouched.
        uint32_t mask = 0xDEAD;
        EXPECT_EQ(ParseCarMask(c.list, mask), c.accepted) << c.list;
        EXPECT_EQ(mask, c.accepted ? c.mask : 0xDEAD) << c.list;
    }
}

// The count has to be raised with each option added to the table. The lookup ignores case but
// takes whole words only, so neither a shorter nor a longer spelling finds "yes"; the result is
// the position in the list, or -1.
TEST(CommandLineWords, TheOptionTableAndWordLookup) {
    EXPECT_EQ(CommandLineOptionWords().size(), 46u);
    const char* const words[] = {"no", "yes", "hidden"};
    EXPECT_EQ(FindWordNoCase("YES", words), 1);
    EXPECT_EQ(FindWordNoCase("ye", words), -1);
    EXPECT_EQ(FindWordNoCase("yess", words), -1);
}

// Arguments that do not begin with a slash are joined to the one before with a blank, as a shell
// splits a name holding blanks: "/host=My" and "Host" become one option. An argument counts as a
// file only when it stands alone. An absolute path begins with a slash as options do, so there the
// ending decides, provided the text holds no "=".
TEST(CommandLineArguments, EachSlashArgumentIsOneOptionAndAFileStandsAlone) {
    const struct {
        std::vector<const char*> arguments;
        std::vector<std::string> options;
        std::string file;
    } cases[] = {
        {{"Race One.spr"}, {}, "Race One.spr"},
        {{"notes.txt"}, {}, "notes.txt"}, // not a kind: HandleShellFileArgument lets it start
        // An absolute path to a replay, setup or layout is a file, whether or not it exists.
        {{"/home/me/Race Two.spr"}, {}, "/home/me/Race Two.spr"},
        {{"/tmp/x.LYT"}, {}, "/tmp/x.LYT"},
        {{"/host=My", "Host", "/pass=pw"}, {"/host=My Host", "/pass=pw"}, ""},
        {{"/cfg=/home/me/race.txt"}, {"/cfg=/home/me/race.txt"}, ""},
        {{"/cfg=../game/good.spr"}, {"/cfg=../game/good.spr"}, ""}, // holds '=': an option
        {{"/kill"}, {"/kill"}, ""},
        {{"two", "words.spr"}, {"two words.spr"}, ""}, // refused by the parser: no leading slash
        {{"/host=a", ""}, {"/host=a "}, ""},
    };
    for (const auto& c : cases) {
        // Both outputs start with old contents, so a case fails if the function adds to them or
        // leaves one unset.
        std::vector<std::string> options = {"stale"};
        std::string file = "stale";
        CommandLineFromArguments(c.arguments, options, file);
        EXPECT_EQ(options, c.options) << c.arguments[0];
        EXPECT_EQ(file, c.file) << c.arguments[0];
    }
}

// Options that arrive as separate arguments need no slash to part them, so paths can be given
// whole. Relative file names are looked up from the folder passed as `start`.
TEST_F(CommandLine, ArgumentValuesKeepTheirSlashes) {
    // The folder the program was started from, not the game folder it works in.
    test::TempFolder home;
    home.Write("sub/opts.txt", "/host=From File /laps=7");
    home.Write("sub/welcome.txt", "Hello");
    const std::string longFolder = "a-folder-name-that-is-rather-long/and-deeper-still";
    home.Write(longFolder + "/tracks.txt", "HA1\n");
    const std::string start = home.Path().string();
    // Every call starts from the defaults, so one test can parse many times without earlier values
    // showing through.
    const auto parse = [&](std::vector<std::string> options) {
        SetUp();
        ParseCommandLineOptions(options, start);
    };

    parse({"/cfg=" + start + "/sub/opts.txt"}); // an absolute path over 31 bytes
    EXPECT_STREQ(g_commandLineError, "");
    EXPECT_STREQ(g_settings.gameName, "From File");
    EXPECT_EQ(g_raceSetup.raceLength, 7);

    // The ".." is fine in a file to read, unlike in the folder names of /mprdir.
    parse({"/cfg=sub/../sub/opts.txt"}); // relative to the start folder
    EXPECT_STREQ(g_commandLineError, "");
    EXPECT_STREQ(g_settings.gameName, "From File");

    parse({"/host=My Host", "/welcome=sub/welcome.txt", "/tracks=" + longFolder + "/tracks.txt"});
    EXPECT_STREQ(g_commandLineError, "");
    EXPECT_STREQ(g_settings.gameName, "My Host");
    EXPECT_STREQ(g_multiplayerOptions.welcomeText, "Hello");
    // The list's name is kept with the start folder in front, because a bare relative name would
    // later be looked up in the game folder.
    EXPECT_EQ(std::string(g_multiplayerOptions.trackListFile), start + "/" + longFolder + "/tracks.txt");

    parse({"/host=x/y", "/pass=a/b"}); // slashes belong to the value
    EXPECT_STREQ(g_settings.gameName, "x/y");
    EXPECT_STREQ(g_settings.gamePass, "a/b");

    // Length limits differ by option: a host name value stops at 95 characters, while file names
    // may be far longer and fail only as too long at 256 or as not found. "//comment" is an
    // unknown option here and not a comment, and nothing may follow /kill as a further argument.
    const struct {
        std::vector<std::string> options;
        const char* error;
    } refused[] = {
        {{"/cfg=missing.txt"}, "Config file not found : missing.txt"},
        {{"/cfg=" + std::string(256, 'c')}, "Config file name is too long"},
        {{"/host=x", "/welcome=" + std::string(255, 'w')}, "Welcome file not found"},
        {{"/host=" + std::string(96, 'v')}, "Parameter 1 is too long"},
        {{"/host=x", "/kill"}, "Parameter 2 is invalid"},
        {{"/kill", "/x"}, "Parameter 1 is invalid"},
        {{"/host=x", "//comment"}, "Parameter 2 is invalid"},
        {{"/pass=", "/host=y"}, "Info parameter before start parameter"},
        {{"host=x"}, "Invalid command line"},
    };
    // parse has reset the start mode, so START_ERROR can come only from this case.
    for (const auto& c : refused) {
        parse(c.options);
        EXPECT_STREQ(g_commandLineError, c.error) << c.options[0];
        EXPECT_EQ(g_startMode, START_ERROR) << c.options[0];
    }
}

// The reason given first is the one reported, so a later failure during shutdown cannot hide it.
// Leaving with toEntry 0 ends the program instead of returning to the entry screen.
TEST(ExitCodes, TheFirstCodeIsKeptAndTheProgramLeaves) {
    ResetExitCode();
    g_leaveRequest = {};
    QuitWithExitCode(kExitHandOverFailed);
    QuitWithExitCode(kExitStartupFailure);
    EXPECT_EQ(ExitCode(), kExitHandOverFailed);
    EXPECT_EQ(g_leaveRequest.state, LEAVE_LEAVING);
    EXPECT_EQ(g_leaveRequest.toEntry, 0);

    // The program's codes stay clear of the replay check's 1..13 and of each other.
    const int32_t codes[] = {kExitCommandLineError, kExitStartupFailure,        kExitFileArgumentError,
                             kExitHandOverFailed,   kExitRaceRunFailed,         kExitRaceStepCap,
                             kExitSettingsNotSaved, kExitReplayCheckInterrupted};
    for (size_t i = 0; i < std::size(codes); ++i) {
        EXPECT_GT(codes[i], 13);
        // Comparing only with earlier entries meets each pair once and keeps a code from being
        // compared with itself.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(codes[i], codes[j]);
    }
    // This test has no fixture, so it clears the globals itself; otherwise a pending leave would
    // reach the tests that follow.
    ResetExitCode();
    g_leaveRequest = {};
}

// Starting a replay check makes the program await a result. Whichever comes first decides the
// code: the result itself, or a quit, which counts as an interruption and is not replaced by a
// result that arrives later.
TEST_F(CommandLine, AReplayCheckEndsWithItsResultOrAsInterrupted) {
    const struct {
        const char* what;
        std::function<void()> run;
        int32_t code;
    } cases[] = {
        {"its result", [] { QuitWithExitCode(12); }, 12},
        {"a quit before the result", [] { RequestLeave(0); }, kExitReplayCheckInterrupted},
        {"a result after the quit",
         [] {
             RequestLeave(0);
             QuitWithExitCode(1);
         },
         kExitReplayCheckInterrupted},
        {"a leave to the entry screen is no quit", [] { RequestLeave(1); }, kExitOk},
        {"the loop ended without either", [] { NoteQuitRequest(); }, kExitReplayCheckInterrupted},
    };
    for (const auto& c : cases) {
        // Reset before the parse and not after it: ResetExitCode also forgets an awaited result,
        // and the parse is what starts the waiting.
        ResetExitCode();
        g_leaveRequest = {};
        ParseCommandLineOptions(std::vector<std::string>{"/duve=Race One"}, "");
        // An assertion and not an expectation, because without a replay check the codes below
        // would mean nothing.
        ASSERT_EQ(g_startMode, START_REPLAY_CHECK);
        c.run();
        EXPECT_EQ(ExitCode(), c.code) << c.what;
    }
    // Without a replay check a quit keeps 0.
    ResetExitCode();
    // The last case above was still a replay check; the reset before this line is what ends the
    // waiting, so the same two calls now leave the code at 0.
    g_leaveRequest = {};
    RequestLeave(0);
    NoteQuitRequest();
    EXPECT_EQ(ExitCode(), kExitOk);
    ResetExitCode();
    g_leaveRequest = {};
}

// The bounds are tested at their edges: 20 drivers pass and 21 fail, seed 65535 passes and 65536
// fails, and so on for /rlwait at 8 and /guests at 47. Options that depend on each other are
// judged as a set: guests and an .mpr need /lan, and a hosted race takes no /spr. A race needs
// either laps or a replay, since it must end by itself.
TEST_F(CommandLine, TheRaceRunnersWordsAreItsOwn) {
    const struct {
        std::vector<std::string> options;
        const char* error; // empty: accepted
    } cases[] = {
        {{"/race=a", "/laps=2"}, ""},
        {{"/race=a", "/laps=2", "/drivers=20", "/seed=65535", "/maxsteps=500", "/cars=OGT+FGR"}, ""},
        {{"/race=a", "/player=Alex", "/laps=1", "/seed=0"}, ""},
        {{"/race=a", "/laps=2", "/drivers=21"}, "Out of bounds : drivers"},
        {{"/race=a", "/laps=2", "/drivers=0"}, "Out of bounds : drivers"},
        {{"/race=a", "/laps=2", "/seed=65536"}, "Out of bounds : seed"},
        {{"/race=a", "/laps=2", "/maxsteps=0"}, "Out of bounds : maxsteps"},
        {{"/race=a", "/laps=2", "/racelink=0", "/rlwait=8"}, ""},
        {{"/race=a", "/laps=2", "/rlwait=9"}, "Out of bounds : rlwait"},
        {{"/race=a", "/replay=b", "/seeks=300:2000,2100:0"}, ""},
        {{"/race=a", "/replay=b", "/seeks=300:2000,"}, "Parameter 3 is invalid"},
        {{"/race=a", "/replay=b", "/seeks=300"}, "Parameter 3 is invalid"},
        {{"/race=a", "/replay=b", "/seeks=-1:5"}, "Parameter 3 is invalid"},
        {{"/race=a", "/replay=b", "/seeks=1:5x"}, "Parameter 3 is invalid"},
        {{"/race=a", "/replay=b", "/seeks="}, "Parameter 3 contains no info"},
        {{"/race=a", "/laps=1", "/lan=0", "/guests=47", "/mpr=night"}, ""},
        {{"/race=a", "/laps=1", "/lan=65536"}, "Out of bounds : lan"},
        {{"/race=a", "/laps=1", "/lan=0", "/guests=48"}, "Out of bounds : guests"},
        {{"/race=a", "/laps=1", "/guests=1"}, "Out of bounds : guests"}, // guests come to a hosted race
        {{"/race=a", "/laps=1", "/mpr=night"}, "Out of bounds : mpr"},
        {{"/race=a", "/laps=1", "/lan=0", "/spr=night"}, "Out of bounds : lan"}, // a hosted race records an .mpr
        {{"/race=a", "/laps=1", "/lan=0", "/mpr=" + std::string(64, 'n')}, "Parameter 4 is invalid"},
        {{"/race=a", "/laps=0"}, "Out of bounds : laps"},
        {{"/race=a"}, "Out of bounds : laps"}, // practice never ends by itself
        {{"/race=a", "/hours=1"}, "Out of bounds : hours"},
        {{"/race=a", "/laps=2", "/cars=XYZ"}, "Invalid cars option"},
        {{"/race=../a", "/laps=2"}, "Parameter 1 is invalid"},
        {{"/race=" + std::string(48, 'n'), "/laps=2"}, "Parameter 1 is invalid"},
        {{"/race=a", "/laps=2", "/dedicated=nogfx"}, "Parameter 3 is invalid"},
        {{"/host=x", "/laps=2"}, "Parameter 1 is invalid"},
        {{"/race=a", "/race=b"}, "Too many start parameters"},
        {{"/laps=2", "/race=a"}, "Info parameter before start parameter"},
        {{}, "Invalid command line"},
        {{"a"}, "Invalid command line"},
    };
    for (const auto& c : cases) {
        // The last option is often the one that decides the case. An empty list has no last
        // element, so it gets an empty label.
        SCOPED_TRACE(c.options.empty() ? "" : c.options.back());
        SetUp();
        // A new object for each case, so no option of an earlier race can pass for this one's.
        RaceRunOptions run;
        ParseCommandLineOptions(c.options, "", &run);
        EXPECT_STREQ(g_commandLineError, c.error);
        if (c.error[0] == '\0') {
            EXPECT_EQ(g_startMode, START_RACE_RUN);
            EXPECT_EQ(g_graphicsOn, 0);
            // A hosted race keeps the ordinary host level too, although its graphics are off: the
            // cases with /lan come through here as well.
            EXPECT_EQ(g_hostLevel, HOST_LEVEL_ORDINARY);
        }
    }

    SetUp();
    RaceRunOptions run;
    ParseCommandLineOptions(std::vector<std::string>{"/race=Night One", "/laps=3", "/drivers=4", "/seed=7",
                                                     "/cars=OGT+FGR", "/mustpit=yes"},
                            "", &run);
    EXPECT_EQ(run.name, "Night One");
    EXPECT_EQ(run.drivers, 4);
    EXPECT_EQ(run.seed, 7);
    // 0 is what remains when no /maxsteps is given; as an option value it is refused above.
    EXPECT_EQ(run.maxSteps, 0);
    // OGT and FGR are bits 12 and 14, so the mask is 0x5000.
    EXPECT_EQ(run.carMask, (1u << 12) | (1u << 14));
    EXPECT_EQ(run.lanPort, -1); // not hosted
    EXPECT_EQ(g_settings.mpRules, static_cast<int32_t>(run.carMask)); // the cars allowed too
    EXPECT_EQ(LapsFromLengthCode(g_raceSetup.raceLength), 3);
    // Bit 64 of the flags is the one /mustpit=yes sets.
    EXPECT_NE(g_settings.mpFlags & 64, 0);

    // `run` still holds the race parsed above, so the count of two also shows that the seeks come
    // from this call alone.
    SetUp();
    ParseCommandLineOptions(std::vector<std::string>{"/race=a", "/replay=b", "/seeks=300:2000,2100:700"}, "", &run);
    ASSERT_EQ(run.seeks.size(), 2u);
    EXPECT_EQ(run.seeks[0].at, 300);
    EXPECT_EQ(run.seeks[0].to, 2000);
    EXPECT_EQ(run.seeks[1].at, 2100);
    // The second seek goes back, from 2100 to 700: a target may lie before the point where the
    // seek happens.
    EXPECT_EQ(run.seeks[1].to, 700);

    // The program itself knows none of them.
    const LineCase program[] = {
        {"/race=a", "Parameter 1 is invalid"},
        {"/host=x /drivers=4", "Parameter 2 is invalid"},
        {"/host=x /seed=1", "Parameter 2 is invalid"},
        {"/host=x /maxsteps=9", "Parameter 2 is invalid"},
    };
    // The same words through ParseCommandLine, which is given no RaceRunOptions: /race is not a
    // start parameter there, and the others are unknown even after a valid /host.
    RunCases(program, [this] { SetUp(); });
}

} // namespace
} // namespace qv
