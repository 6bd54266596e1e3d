#include "core/text_command.h"

#include "app/key_dispatch.h"

#include "core/car_catalogue.h"
#include "core/function_key_texts.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/settings.h"
#include "core/screen.h"
#include "core/string_helpers.h"
#include "net/admin_commands.h"
#include "tests/support/game_folder.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "ui/in_race_display.h"
#include "ui/hud_text_mode.h"
#include "vehicle/controls/driving_controls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

class TextCommands : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        g_messageArea = {};
        g_leaveRequest = {};
        g_settings = {};
        g_functionKeyTexts = {};
        g_keys = {}; // no keys held and no dialog open (an earlier test may have left one)
        ClearCommandReply();
        SetHudTextMode(HUD_TEXT_SHOWN);
    }

    // The shown lines, oldest first (typed commands kept for recall are not shown).
    static std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const auto* area : {&g_messageArea.history, &g_messageArea.live}) {
            for (const MessageLine& line : *area) {
                if (line.text[0] && !(line.flags & kMessageLineHidden)) lines.emplace_back(line.text);
            }
        }
        return lines;
    }

    void Script(const std::string& name, const std::string& text) const {
        folder.Write("data/script/" + name + ".qvr", text);
    }

    static void Typed(const char* line) { RunTextCommand(line, ORIGIN_TYPED, false); }

    test::GameFolder folder;
};

using LineList = std::vector<std::string>;

TEST_F(TextCommands, ScriptLinesNeedNoSlashAndSkipCommentsAndBlankLines) {
    Script("s", "echo one\n"
                "// echo comment\n"
                "  \t/echo two   \r\n"
                "\n"
                "/\n"
                "/nosuchword at all\n");
    RunScriptFile("s");
    EXPECT_EQ(Lines(), (LineList{"one", "two", "s : line 6 - Unknown command"}));
    EXPECT_EQ(CommandNestingDepth(), 0);
}

TEST_F(TextCommands, TypedDoubleSlashRunsTheScriptNamedAfterIt) {
    Script("warmup", "echo ready");
    Typed("//  warmup");
    EXPECT_EQ(Lines(), (LineList{"ready"}));
}

TEST_F(TextCommands, ScriptSizeLimits) {
    const std::string fill(2048 - 9, '\n'); // blank lines
    struct Case {
        std::string text;
        LineList lines;
    } cases[] = {
        {fill + "echo last", {"last"}}, // exactly 2048 bytes
        {fill + "echo last!", {"Script is too long"}},
        {"", {"Script is empty"}},
    };
    for (const Case& c : cases) {
        g_messageArea = {};
        Script("sized", c.text);
        RunScriptFile("sized");
        EXPECT_EQ(Lines(), c.lines) << c.text.size() << " bytes";
    }
}

TEST_F(TextCommands, AScriptRunningItselfStopsAtTheNestingLimitAndTheOuterLevelsGoOn) {
    Script("self", "run self\necho back");
    RunScriptFile("self");
    LineList expected{"Too many scripts"};
    expected.insert(expected.end(), kMaxScriptNesting, "back");
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(CommandNestingDepth(), 0);
}

TEST_F(TextCommands, AnOverlongLineStopsTheScriptWithItsLineNumber) {
    const std::string longest(95 - 6, 'a'); // "/echo " and 89 letters: 95 characters
    Script("long", "echo " + longest + "\r\n\r\n/echo " + longest + "b\necho not reached");
    RunScriptFile("long");
    EXPECT_EQ(Lines(), (LineList{longest, "long : line 3 is too long"}));
}

TEST_F(TextCommands, RepliesOfScriptLinesNameTheScriptAndLine) {
    Script("r", "ff\nctrlf 13 hello\nrun nosuch\nrun inner");
    Script("inner", "echo inner\nshowmouse perhaps");
    RunScriptFile("r");
    // The inner script's last reply is its own, not that of the line that ran it.
    EXPECT_EQ(Lines(), (LineList{"r : line 1 - This command needs a parameter",
                                 "r : line 2 - Parameter is not valid", "r : line 3 - Can't open : nosuch",
                                 "inner", "inner : line 2 - Parameter is not valid"}));
}

TEST_F(TextCommands, TypedRefusalsAreErrorLinesAndTypedCommandsAreKeptForRecall) {
    Typed("/ff");
    Typed("/nosuchword");
    EXPECT_EQ(Lines(), (LineList{"This command needs a parameter", "Unknown command"}));
    EXPECT_STREQ(g_messageArea.live[0].text, "/ff"); // hidden, for the chat entry's line recall
    EXPECT_TRUE(g_messageArea.live[0].flags & kMessageLineHidden);
    EXPECT_STREQ(CommandReply(), "");
}

TEST_F(TextCommands, SettingsCommandsClampTheirValues) {
    struct Case {
        const char* line;
        const float* setting;
        float value;
    } cases[] = {
        {"/ff 250", &g_settings.ffStrength, 200},         {"/ff -3", &g_settings.ffStrength, 0},
        {"/FF 55", &g_settings.ffStrength, 55},           {"/head_tilt 7", &g_settings.tiltDpg, 2},
        {"/lateral_shift 0.05", &g_settings.lspg, 0.05f}, {"/forward_shift 1", &g_settings.fspg, 0.1f},
        {"/vertical_shift -1", &g_settings.vspg, 0},
    };
    for (const Case& c : cases) {
        Typed(c.line);
        EXPECT_FLOAT_EQ(*c.setting, c.value) << c.line;
    }
    Typed("/showmouse yes");
    EXPECT_EQ(g_settings.showMouse, 1);
    Typed("/showmouse maybe");
    EXPECT_EQ(g_settings.showMouse, 1);
    EXPECT_EQ(Lines(), (LineList{"Parameter is not valid"}));
}

TEST_F(TextCommands, SpeedReductionFollowsTheSteeringInUse) {
    g_settings.controlType = 0;
    g_settings.steerKb = 1;
    Typed("/speedreduce 3");
    Typed("/reducehalf 5");
    EXPECT_EQ(g_settings.speedSteerReductionKb, 1);
    EXPECT_EQ(g_settings.halfReduceSpeedKb, 10);
    g_settings.controlType = 1;
    g_settings.speedSteerReductionWm = 0.25f;
    Typed("/speedreduce");
    EXPECT_EQ(Lines(), (LineList{"speedreduce=1.00", "reducehalf=10.00", "speedreduce=0.25"}));
}

TEST_F(TextCommands, HidetextHidesTheDisplaysTextAndClosesTheHistory) {
    g_messageArea.showHistory = 1;
    Typed("/hidetext yes");
    EXPECT_EQ(HudTextMode(), HUD_TEXT_HIDDEN);
    EXPECT_EQ(g_messageArea.showHistory, 0);
    Typed("/hidetext no");
    EXPECT_EQ(HudTextMode(), HUD_TEXT_SHOWN);
}

// The live suspension panel opens over a race only; the same word closes it.
TEST_F(TextCommands, LiveSuspensionIsForARaceAndTogglesThePanel) {
    g_garagePanel = GARAGE_PANEL_CLOSED;
    Typed("/live_suspension");
    EXPECT_EQ(g_garagePanel, GARAGE_PANEL_CLOSED);
    EXPECT_EQ(Lines(), LineList{"Command is for a race"});
    GameSession session;
    Screen screen;
    session.screen = &screen;
    g_gameSession = &session;
    Typed("/live_suspension");
    EXPECT_EQ(g_garagePanel, GARAGE_PANEL_LIVE_SUSPENSION);
    Typed("/live_suspension");
    EXPECT_EQ(g_garagePanel, GARAGE_PANEL_CLOSED);
    g_gameSession = nullptr;
}

TEST_F(TextCommands, ExitQuitsAndEntryGoesBackToTheEntryScreen) {
    Typed("/entry");
    EXPECT_EQ(g_leaveRequest.state, LEAVE_LEAVING);
    EXPECT_EQ(g_leaveRequest.toEntry, 1);
    g_leaveRequest = {};
    Typed("/exit");
    EXPECT_EQ(g_leaveRequest.state, LEAVE_LEAVING);
    EXPECT_EQ(g_leaveRequest.toEntry, 0);
}

TEST_F(TextCommands, ProgramsStartWithoutAShellTheRestBeingOneArgument) {
    Typed("/wait touch two words; rm -rf x");
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "two words; rm -rf x"));
    Typed("/exec touch 'quoted'"); // returns at once
    for (int32_t wait = 0; wait < 500 && !std::filesystem::exists(folder.Path() / "'quoted'"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "'quoted'"));
    Typed("/exec quivra-no-such-program");
    EXPECT_EQ(Lines(), (LineList{"Parameter is not valid"}));
}

TEST_F(TextCommands, ProgramsAndLogFilesAreForLocalOriginsOnly) {
    for (CommandOrigin origin : {ORIGIN_RACELINK, ORIGIN_NETWORK_PEER}) {
        for (const char* line : {"/wait touch started", "/exec touch started", "/log written.log"}) {
            ClearCommandReply();
            RunTextCommand(line, origin, true);
            EXPECT_STREQ(CommandReply(), "Command is for local use only") << line;
        }
    }
    // A script that a remote origin runs keeps that origin.
    Script("remote", "wait touch started");
    RunTextCommand("/run remote", ORIGIN_RACELINK, false);
    EXPECT_EQ(Lines(), (LineList{"remote : line 1 - Command is for local use only"}));
    EXPECT_EQ(folder.Names(), "data");

    Typed("/log written.log");
    EXPECT_NE(folder.Read("written.log").find("QVR : "), std::string::npos);
    Typed("/log");
}

TEST_F(TextCommands, MasterServerTextNeverRuns) {
    RunTextCommand("/exit", ORIGIN_MASTER_SERVER, false);
    RunTextCommand("/echo hello", ORIGIN_MASTER_SERVER, false);
    EXPECT_EQ(g_leaveRequest.state, LEAVE_NONE);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TextCommands, FileCommandsTakePlainNamesOnly) {
    folder.Write("data/script/ok.qvr", "echo ran");
    folder.Write("outside.qvr", "echo escaped");
    for (const char* name : {"../../outside", "../script/ok", "sub/ok", "sub\\ok", "..", ".hidden"}) {
        for (const char* command : {"/run ", "/log ", "//"}) {
            g_messageArea = {};
            Typed((command + std::string(name)).c_str());
            EXPECT_EQ(Lines(), (LineList{"Parameter is not valid"})) << command << name;
        }
    }
    EXPECT_EQ(folder.Names(), "data outside.qvr");
}

TEST_F(TextCommands, SetupAndColourChooseThePersonalFilesOfTheSelectedCarAndOWantsRaceLink) {
    Typed("/setup fast");
    EXPECT_EQ(Lines(), (LineList{"Unknown car parameter"})) << "no car selected";
    CopyStringPadded(g_settings.selectedCar, "Vortex V8", sizeof g_settings.selectedCar);
    const std::string code = CarCodeForName("Vortex V8");
    CarProfileEntry* entry = GetSelectedCarProfileEntry();
    ASSERT_NE(entry, nullptr);
    const CarProfileEntry saved = *entry;
    folder.Write("data/setups/" + code + "_fast.set", "");
    folder.Write("data/colours/" + code + "_red.col", "");
    folder.Write("data/setups/" + code + "_x.set", "");
    struct Case {
        const char* line;
        const char* reply; // null: taken
    };
    const Case cases[] = {
        {"/setup slow", "Setup was not found"},
        {"/colour blue", "Colour was not found"},
        {"/setup abcdefghijklmnop", "Name is too long"},
        {"/colour ../x", "Parameter is not valid"},
        {"/setup ../setups/x", "Parameter is not valid"},
        {"/o hello", "RaceLink is not open"},
        {"/setup fast", nullptr},
        {"/colour red", nullptr},
    };
    for (const Case& c : cases) {
        g_messageArea = {};
        Typed(c.line);
        EXPECT_EQ(Lines(), c.reply ? LineList{c.reply} : LineList{}) << c.line;
    }
    EXPECT_EQ(g_settings.setupIndex, -1);
    EXPECT_STREQ(g_settings.setupName, "fast");
    EXPECT_EQ(g_settings.coloursIndex, -1);
    EXPECT_STREQ(g_settings.coloursName, "red");
    EXPECT_EQ(entry->colourIndex, -1);
    EXPECT_STREQ(entry->colourName.data(), "red");
    *entry = saved;
}

class ControlCommands : public TextCommands {
protected:
    void SetUp() override {
        TextCommands::SetUp();
        saved = g_drivingControls;
        ResetControlAssignments();
    }
    void TearDown() override {
        g_drivingControls = saved;
        TextCommands::TearDown();
    }
    DrivingControls saved;
};

TEST_F(ControlCommands, AssignmentsAreClampedAndReservedKeysRefused) {
    const DrivingControls& c = g_drivingControls;
    Typed("/wheel_turn 60");
    EXPECT_EQ(c.wheelTurn, 90);
    Typed("/wheel_turn 2000");
    EXPECT_EQ(c.wheelTurn, 900);
    Typed("/button 400 throttle");
    EXPECT_EQ(c.controls[CONTROL_THROTTLE].button, 383);
    Typed("/button 3 ctrl_f1");
    EXPECT_EQ(c.controls[CONTROL_CTRL_F1].button, 3);
    Typed("/axis 3 steer");
    Typed("/axis 70 lookh");
    Typed("/axis -5 clutch");
    EXPECT_EQ(c.axes[AXIS_STEER].axis, 3);
    EXPECT_EQ(c.axes[AXIS_LOOK_H].axis, 63);
    EXPECT_EQ(c.axes[AXIS_CLUTCH].axis, kNoInput);
    Typed("/invert 7 steer");
    EXPECT_EQ(c.axes[AXIS_STEER].invert, 1);
    Typed("/invert -2 steer");
    EXPECT_EQ(c.axes[AXIS_STEER].invert, 0);
    Typed("/key q throttle");
    EXPECT_EQ(c.controls[CONTROL_THROTTLE].key, 'Q');
    EXPECT_EQ(c.controls[CONTROL_HANDBRAKE].key, kNoInput);
    EXPECT_EQ(Lines(), LineList{});

    Typed("/axis 1 wobble");
    Typed("/button 1 wobble");
    Typed("/key 4 throttle");
    Typed("/key 12 throttle");
    Typed("/key Q ctrl_f1");
    Typed("/key T horn");
    Typed("/axis 3");
    EXPECT_EQ(Lines(), (LineList{"Unknown axis function", "Unknown button function", "4 - show racing line",
                                 "Parameter is not valid", "Unknown key function", "T - talk",
                                 "This command needs 2 parameters"}));
    EXPECT_EQ(c.controls[CONTROL_THROTTLE].key, 'Q');
    EXPECT_EQ(c.controls[CONTROL_HORN].key, 'B');
}

TEST_F(ControlCommands, GearsAndClutchFollowTheControlsInUse) {
    g_driverProfile = DriverProfile{};
    g_settings.controlType = 1;
    Typed("/shifter shifter");
    EXPECT_EQ(g_driverProfile.gearShiftMode, 2);
    g_settings.controlType = 0;
    Typed("/shifter sequential");
    EXPECT_EQ(g_driverProfile.autoGearShift, 0);
    Typed("/shifter auto");
    EXPECT_EQ(g_driverProfile.autoGearShift, 1);
    Typed("/shifter paddles");
    EXPECT_EQ(Lines(), (LineList{"Parameter is not valid"}));
}

TEST_F(ControlCommands, SteeringPresetsStayInTheMiscFolder) {
    folder.Write("data/misc/keep", "");
    g_settings.thrBrkRate = 4;
    Typed("/savekb mine");
    EXPECT_EQ(folder.Read("data/misc/mine.kbs").size(), 40u);
    std::string bytes = folder.Read("data/misc/mine.kbs");
    const float fifty = 50;
    std::memcpy(bytes.data() + 8, &fifty, sizeof fifty);
    folder.Write("data/misc/wild.kbs", bytes);
    folder.Write("data/misc/cut.kbs", bytes.substr(0, 30));
    Typed("/loadkb wild");
    EXPECT_EQ(g_settings.thrBrkRate, 10);
    g_settings.thrBrkRate = 4;
    Typed("/loadkb cut");
    Typed("/loadkb absent");
    Typed("/savekb ../escape");
    Typed("/loadkb ../misc/wild");
    EXPECT_EQ(g_settings.thrBrkRate, 4);
    EXPECT_EQ(Lines(), (LineList{"Could not load file", "Could not load file", "Parameter is not valid",
                                 "Parameter is not valid"}));
    EXPECT_EQ(folder.Names("data/misc"), "cut.kbs keep mine.kbs wild.kbs");
}

TEST_F(TextCommands, CtrlfAndAltfStoreFunctionKeyTextsWithTheirOrigin) {
    Typed("/ctrlf 1 /echo typed text");
    RunTextCommand("/altf 12 /exec touch bad", ORIGIN_RACELINK, true);
    EXPECT_STREQ(FunctionKeyTextAt(kFirstCtrlFunctionKeyText), "/echo typed text");
    EXPECT_EQ(g_functionKeyTexts[kFirstCtrlFunctionKeyText].origin, ORIGIN_FUNCTION_KEY);
    EXPECT_STREQ(FunctionKeyTextAt(kFirstAltFunctionKeyText + 11), "/exec touch bad");
    EXPECT_EQ(g_functionKeyTexts[kFirstAltFunctionKeyText + 11].origin, ORIGIN_RACELINK);

    Typed("/ctrlf 0 text");
    Typed("/altf 3");
    EXPECT_EQ(Lines(), (LineList{"Parameter is not valid", "This command needs 2 parameters"}));
}

TEST_F(TextCommands, AFunctionKeyTextPressingItsOwnKeyStopsAtTheNestingLimit) {
    Typed("/ctrlf 1 /ctrl F1");
    g_keys.ctrlDown = 1;
    HandleKeyDown(kVkF1, ORIGIN_FUNCTION_KEY);
    g_keys = {};
    EXPECT_EQ(Lines(), (LineList{"Too many scripts"}));
    EXPECT_EQ(CommandNestingDepth(), 0);
}

TEST_F(TextCommands, AKeyRunsARemoteTextWithItsOrigin) {
    RunTextCommand("/altf 1 /wait touch started", ORIGIN_RACELINK, true);
    g_keys.altDown = 1;
    HandleKeyDown(kVkF1, ORIGIN_FUNCTION_KEY); // the user presses Alt+F1
    g_keys = {};
    Typed("/ctrlf 2 /wait touch started");
    RunTextCommand("/ctrl F2", ORIGIN_NETWORK_PEER, false); // a peer presses a local text's key
    EXPECT_EQ(Lines(), (LineList{"Command is for local use only", "Command is for local use only"}));
    EXPECT_EQ(folder.Names(), "");
}

TEST_F(TextCommands, ParsingArguments) {
    int32_t number = -1;
    char name[8];
    EXPECT_EQ(ParseNumberAndName("12   throttle up", number, name, sizeof name), 0);
    EXPECT_EQ(number, 12);
    EXPECT_STREQ(name, "throttl");
    EXPECT_EQ(ParseNumberAndName("5", number, name, sizeof name), MSGNUM_NEEDS_2_PARAMETERS);

    int32_t key = 0;
    char control[16];
    EXPECT_EQ(ParseKeyAndName("q throttle", key, control), 0);
    EXPECT_EQ(key, 'Q');
    EXPECT_STREQ(control, "throttle");
    EXPECT_EQ(ParseKeyAndName("12 throttle", key, control), MSGNUM_PARAMETER_INVALID);

    struct KeyWord {
        const char* word;
        int32_t code;
    } words[] = {{"F1", 112},   {"f12", 123},  {"F13", 0},  {"F0", 0},  {"F01", 0}, {"Up", 38},
                 {"less", 188}, {"MORE", 190}, {"esc", 27}, {"tab", 9}, {"home", 0}};
    for (const KeyWord& w : words) EXPECT_EQ(KeyCodeFromName(w.word), w.code) << w.word;

    char word[kCommandWordSize];
    EXPECT_STREQ(ReadCommandWord(sizeof word, word, "/lateral_shift=  0.05"), "0.05");
    EXPECT_STREQ(word, "lateral_shift");
    ReadCommandWord(sizeof word, word, "/averyveryverylongword x");
    EXPECT_STREQ(word, "averyveryverylo");
}

TEST_F(TextCommands, ChatPacketsRoundTheSizeUpToFourBytes) {
    EXPECT_EQ(BuildChatPacket("abc").size, 8u);
    EXPECT_EQ(BuildChatPacket("abcd").size, 12u);
    const ChatPacket longest = BuildChatPacket(std::string(200, 'x').c_str());
    EXPECT_EQ(longest.size, 100u);
    EXPECT_EQ(longest.bytes[0], 1);
    EXPECT_EQ(longest.bytes[1], 100);
    EXPECT_EQ(longest.bytes[99], 0);
}

} // namespace
} // namespace qv
