// The host setup screen over a parent, as a person uses it: its rows and the
// upload calculator drawn from the settings, the steppers and the allowed
// cars clicked, GO refused with the reason for each fault (nothing opened),
// an upload that is not enough asked about first; the smoothness cap and the
// calculator's figures on their own.
#include "core/keys.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/multiplayer_session.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/host_option_rows.h"
#include "ui/host_setup_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv {
namespace {

// The stepper buttons' glyphs.
constexpr char kStepDown[] = "\x8B";
constexpr char kStepUp[] = "\x9B";

class HostSetup : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        savedSettings = g_settings;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
        ConfigSettings& s = g_settings;
        CopyStringPadded(s.gameName, "Harbour nights", sizeof s.gameName);
        CopyStringPadded(s.gamePort, "63392", sizeof s.gamePort);
        s.modemType = 4; // "512 / 128 cable"
        s.connToMaster = 0;
        s.maxConns = 4;
        s.adminSlots = 0;
        s.carsInRace = 8;
        s.carsPerGuest = 1;
        s.carsPerHost = 1;
        s.packsPerSec = 4;
        s.dedicatedHost = 0;
        s.mpRules = 0xFFFFF;
        test::OpenParentScreen(parent, nullptr);
        OpenSubScreen(&parent, CreateHostSetupScreen(&parent));
        Frame();
    }
    void TearDown() override {
        // Whatever is open closes from the top, a message box first.
        for (int frame = 0; frame < 8 && parent.subScreen != nullptr; ++frame) {
            if (g_currentScreen != &parent && g_currentScreen->alive) CloseScreen(g_currentScreen);
            Frame();
        }
        EXPECT_FALSE(HostSetupOpen());
        EXPECT_EQ(CurrentSessionRole(), SESSION_ROLE_NONE);
        SetCurrentScreen(nullptr);
        g_graphicsOn = savedGraphics;
        g_settings = savedSettings;
    }
    void Frame() {
        ResetControlList();
        parent.frame(&parent);
    }
    const InterfaceControl* Find(const std::string& text) const { return test::FindShown(text); }
    // The clickable control of the row labelled `label` whose text is `text`.
    const InterfaceControl* InRow(const std::string& label, const std::string& text) const {
        const InterfaceControl* row = Find(label);
        if (row == nullptr) return nullptr;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.y0 == row->y0 && c.callback != nullptr && test::ShownText(c) == text) return &c;
        }
        return nullptr;
    }
    void Click(const InterfaceControl* control) {
        ASSERT_NE(control, nullptr);
        test::ClickOn(*control);
        Frame();
    }
    HostSetupScreen* Screen() const { return static_cast<HostSetupScreen*>(parent.subScreen); }

    test::GameFolder folder;
    qv::Screen parent;
    int32_t savedGraphics = 0;
    ConfigSettings savedSettings{};
};

TEST(HostSetupFigures, SmoothnessIsCappedAndOnlyEverLowered) {
    const ConfigSettings saved = g_settings;
    struct Case {
        int32_t visibility, before, after;
    } cases[] = {{1, 10, 6}, {2, 7, 6}, {0, 6, 6}, {0, 14, 12}, {0, 2, 3}, {1, 4, 4}};
    for (const Case& c : cases) {
        g_settings.connToMaster = c.visibility;
        g_settings.packsPerSec = c.before;
        CapSmoothness();
        EXPECT_EQ(g_settings.packsPerSec, c.after) << c.visibility << " " << c.before;
    }
    g_settings = saved;
}

TEST(HostSetupFigures, UploadNeedCountsTheCarsEachGuestIsSent) {
    ConfigSettings s{};
    s.modemType = 4; // 128 kbit/s
    s.maxConns = 4;
    s.carsInRace = 8;
    s.carsPerGuest = 1;
    s.carsPerHost = 1;
    s.packsPerSec = 4;
    UploadNeed need = ComputeUploadNeed(s, false);
    EXPECT_FLOAT_EQ(need.available, 16384);
    EXPECT_FLOAT_EQ(need.perCar, 384);
    EXPECT_FLOAT_EQ(need.cars, 9); // the host's car to 3 guests, 3 guests' cars to 2 others each
    EXPECT_TRUE(need.enough);
    // A dedicated host drives nothing: 3 guest cars to 2 others each.
    EXPECT_FLOAT_EQ(ComputeUploadNeed(s, true).cars, 6);
    // The grid limit caps the cars counted: 2 in all, the host's one among them.
    s.carsInRace = 2;
    EXPECT_FLOAT_EQ(ComputeUploadNeed(s, false).cars, 5);
    // A modem with many guests is not enough.
    s.modemType = 3;
    s.carsInRace = 32;
    s.maxConns = 16;
    s.packsPerSec = 6;
    EXPECT_FALSE(ComputeUploadNeed(s, false).enough);
    // Custom: 16 .. 8192 kbit/s.
    s.modemType = 6;
    for (const char* text : {"15", "8193", "", "fast"}) {
        CopyStringPadded(s.uploadBandwidth, text, sizeof s.uploadBandwidth);
        need = ComputeUploadNeed(s, false);
        EXPECT_TRUE(need.customOutOfRange) << text;
        EXPECT_EQ(need.customTooLow, std::string(text) != "8193") << text;
    }
    CopyStringPadded(s.uploadBandwidth, "8192", sizeof s.uploadBandwidth);
    EXPECT_FLOAT_EQ(ComputeUploadNeed(s, false).available, 8192 * 128);
}

TEST_F(HostSetup, ShowsItsRowsThePasswordsMaskedAndTheCalculator) {
    CopyStringPadded(g_settings.gamePass, "secret", sizeof g_settings.gamePass);
    Frame();
    for (const char* text : {"Start New Host", "Visibility :", "Host name :", "Harbour nights", "Host password :",
                             "******", "Admin password :", "IP Address :", "Port :", "63392",
                             "Internet connection :", "512 / 128 cable", "128 kbits/sec upload", "Max guests :",
                             "3", "Available upload 16.0 KB/sec", "Upload per car 384 bytes/sec",
                             "Number of cars to upload 9", "Required upload 3.4 KB/sec", "OK", "GO", "back",
                             "Allow vote kick / ban :", "Cruise (wrong way allowed) :", "Max (real + AI) on host pc :"})
        EXPECT_NE(Find(text), nullptr) << text;
    EXPECT_EQ(Find("secret"), nullptr);
    EXPECT_TRUE(Screen()->uploadOk);

    // A dedicated host counts no cars of its own and says so.
    Click(InRow("Dedicated host (no graphics) :", "[no]"));
    EXPECT_EQ(g_settings.dedicatedHost, 1);
    EXPECT_NE(Find("Dedicated : no host cars"), nullptr);
    EXPECT_EQ(Find("Max (real + AI) on host pc :"), nullptr);
    EXPECT_NE(Find("Number of cars to upload 6"), nullptr);

    // Custom upload: below 16 kbit/s only the warning, no figures.
    Click(InRow("Internet connection :", ">"));
    Click(InRow("Internet connection :", ">"));
    EXPECT_EQ(g_settings.modemType, 6);
    CopyStringPadded(g_settings.uploadBandwidth, "15", sizeof g_settings.uploadBandwidth);
    Frame();
    EXPECT_NE(Find("Maximum upload (kbits / sec) :"), nullptr);
    EXPECT_NE(Find("Upload at least 16 kbits"), nullptr);
    EXPECT_EQ(Find("Available upload 0.0 KB/sec"), nullptr);
    EXPECT_FALSE(Screen()->uploadOk);
    // The arrows stop at the ends.
    Click(InRow("Internet connection :", ">"));
    EXPECT_EQ(g_settings.modemType, 6);
}

TEST_F(HostSetup, SteppersKeepTheirLimits) {
    // Max guests stops at 1 shown (2 stored) and pulls the admin slots down with it.
    g_settings.maxConns = 6;
    g_settings.adminSlots = 4;
    Frame();
    for (int i = 0; i < 6; ++i) Click(InRow("Max guests :", kStepDown));
    EXPECT_EQ(g_settings.maxConns, 2);
    EXPECT_EQ(g_settings.adminSlots, 0);
    Click(InRow("Admin slots :", kStepUp));
    EXPECT_EQ(g_settings.adminSlots, 0);
    for (int i = 0; i < 60; ++i) Click(InRow("Max guests :", kStepUp));
    EXPECT_EQ(g_settings.maxConns, 48);
    for (int i = 0; i < 12; ++i) Click(InRow("Admin slots :", kStepUp));
    EXPECT_EQ(g_settings.adminSlots, 8);
    for (int i = 0; i < 5; ++i) Click(InRow("Max (real + AI) per guest pc :", kStepUp));
    EXPECT_EQ(g_settings.carsPerGuest, 3);
    // Smoothness: 12 at most on a local host, then 6 once the host is listed.
    for (int i = 0; i < 12; ++i) Click(InRow("Smoothness (packets per sec) :", kStepUp));
    EXPECT_EQ(g_settings.packsPerSec, 12);
    Click(InRow("Visibility :", "internet"));
    EXPECT_EQ(g_settings.connToMaster, 1);
    EXPECT_EQ(g_settings.packsPerSec, 6);
    Click(InRow("Visibility :", "local"));
    EXPECT_EQ(g_settings.packsPerSec, 6);
    for (int i = 0; i < 6; ++i) Click(InRow("Smoothness (packets per sec) :", kStepDown));
    EXPECT_EQ(g_settings.packsPerSec, 3);
}

TEST_F(HostSetup, GoRefusesEachFaultWithItsReasonAndOpensNothing) {
    struct Case {
        const char* name;
        void (*fault)(ConfigSettings&);
        const char* message;
    } cases[] = {
        {"empty name", [](ConfigSettings& s) { s.gameName[0] = '\0'; }, "Host name must not be empty"},
        {"no car", [](ConfigSettings& s) { s.mpRules = 0; }, "At least one car model must be allowed"},
        {"no drivers", [](ConfigSettings& s) { s.carsPerGuest = 0, s.carsPerHost = 0; },
         "Host or guest drivers must be allowed"},
        {"dedicated, no guest cars",
         [](ConfigSettings& s) { s.carsPerGuest = 0, s.dedicatedHost = 1; }, "Host or guest drivers must be allowed"},
    };
    const ConfigSettings good = g_settings;
    for (const Case& c : cases) {
        g_settings = good;
        c.fault(g_settings);
        Frame();
        Click(Find("GO"));
        Frame();
        EXPECT_NE(Find(c.message), nullptr) << c.name;
        EXPECT_EQ(Screen()->state, HOST_SETUP_EDITING) << c.name;
        EXPECT_EQ(CurrentSessionRole(), SESSION_ROLE_NONE) << c.name;
        Click(Find("OK"));
        EXPECT_EQ(Screen()->subScreen, nullptr) << c.name;
    }
    // A port out of range kept in cfg.txt from before is refused too.
    g_settings = good;
    CloseScreen(Screen());
    Frame();
    CopyStringPadded(g_settings.gamePort, "65536", sizeof g_settings.gamePort);
    OpenSubScreen(&parent, CreateHostSetupScreen(&parent));
    Frame();
    Click(Find("GO"));
    Frame();
    EXPECT_NE(Find("Port must be a number from 0 to 65535"), nullptr);
    EXPECT_EQ(CurrentSessionRole(), SESSION_ROLE_NONE);
}

TEST_F(HostSetup, ATypedAddressOrPortTheCommandLineRefusesIsPutBack) {
    struct Case {
        char* field;
        const char* typed;
        const char* kept;
        const char* message; // null: taken
    } cases[] = {
        {g_settings.gamePort, "70000", "63392", "Port must be a number from 0 to 65535"},
        {g_settings.gamePort, "-1", "63392", "Port must be a number from 0 to 65535"},
        {g_settings.gamePort, "0", "0", nullptr},
        {g_settings.gameIp, "10.0.0", "127.0.0.1", "IP Address must be four dotted numbers or auto"},
        {g_settings.gameIp, "../etc", "127.0.0.1", "IP Address must be four dotted numbers or auto"},
        {g_settings.gameIp, "auto", "auto", nullptr},
    };
    CopyStringPadded(g_settings.gameIp, "127.0.0.1", sizeof g_settings.gameIp);
    CopyStringPadded(g_settings.gamePort, "63392", sizeof g_settings.gamePort);
    Frame(); // taken as shown
    for (const Case& c : cases) {
        std::strcpy(c.field, c.typed); // as the text entry stores it
        Frame();
        Frame();
        EXPECT_STREQ(c.field, c.kept) << c.typed;
        if (c.message != nullptr) {
            EXPECT_NE(Find(c.message), nullptr) << c.typed;
            Click(Find("OK"));
        } else {
            EXPECT_EQ(Screen()->subScreen, nullptr) << c.typed;
        }
        std::strcpy(c.field, c.kept);
    }
}

TEST_F(HostSetup, AllowedCarsToggleByTheGridAndAllClearedRefusesGo) {
    const InterfaceControl* first = Find("MHA");
    ASSERT_NE(first, nullptr);
    // The flag button below each code toggles its car's bit.
    const float x = first->x0;
    const float y = first->y1;
    test::ClickAt(x + 0.01f, y + 0.01f);
    Frame();
    EXPECT_EQ(g_settings.mpRules, 0xFFFFF & ~(1 << 0)) << "MHA is car 0";
    test::ClickAt(x + 0.01f, y + 0.01f);
    Frame();
    EXPECT_EQ(g_settings.mpRules, 0xFFFFF);
    g_settings.mpRules = 0;
    Frame();
    Click(Find("GO"));
    Frame();
    EXPECT_NE(Find("At least one car model must be allowed"), nullptr);
}

TEST_F(HostSetup, AnUploadNotEnoughAsksBeforeGoing) {
    g_settings.modemType = 3;
    g_settings.maxConns = 16;
    g_settings.carsInRace = 16;
    g_settings.gameName[0] = '\0'; // so that "yes" stops at the first check
    Frame();
    EXPECT_NE(Find("Available upload exceeded"), nullptr);
    EXPECT_FALSE(Screen()->uploadOk);
    Screen()->key(Screen(), kVkEnter);
    Frame();
    EXPECT_NE(Find("Are you sure you wish to proceed?"), nullptr);
    EXPECT_NE(Find("Maximum bandwidth may be exceeded"), nullptr);
    Click(Find("yes"));
    Frame();
    EXPECT_NE(Find("Host name must not be empty"), nullptr);
    EXPECT_EQ(CurrentSessionRole(), SESSION_ROLE_NONE);
}

} // namespace
} // namespace qv
