// The options menu's Driver page over a parent screen, in a fresh game
// folder: profiles made, switched, renamed and deleted as files, with the
// names that are refused; a rename or delete that cannot be done loses and
// changes nothing; the body model steps over models that cannot be chosen;
// the helmet keeps the skin's name after "HEL_"; the auto clutch row follows
// the selected car's gearbox; a refused driver change keeps the page open.
#include "core/keys.h"
#include "core/language_files.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "net/store_ring.h"
#include "race/driver_profile.h"
#include "scene/driver_bodies.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/driver_options_page.h"
#include "ui/option_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace qv {
namespace {

namespace fs = std::filesystem;

class DriverPage : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        savedSettings = g_settings;
        savedProfile = g_driverProfile;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
        fs::create_directories("data/misc");
        SetDriverProfileDefaults();
        Name("Alice");
        ASSERT_TRUE(SaveDriverProfile());
        test::OpenParentScreen(parent, nullptr);
    }
    void TearDown() override {
        if (parent.subScreen != nullptr) {
            g_netFrames.guestConnecting = false;
            if (g_currentScreen == page) page->key(page, kVkEscape);
            for (int frame = 0; frame < 4 && parent.subScreen != nullptr; ++frame) Frame();
        }
        EXPECT_EQ(parent.subScreen, nullptr);
        SetCurrentScreen(nullptr);
        g_driverBodies.records.clear();
        g_graphicsOn = savedGraphics;
        g_settings = savedSettings;
        g_driverProfile = savedProfile;
    }
    static void Name(const char* name) {
        std::memset(g_settings.plyName, 0, sizeof g_settings.plyName);
        std::strncpy(g_settings.plyName, name, sizeof g_settings.plyName - 1);
    }
    void Open(int32_t firstRun = 0) {
        page = CreateDriverOptionsPage(&parent, firstRun);
        OpenSubScreen(&parent, page);
        Frame();
    }
    void Frame() {
        ResetControlList();
        parent.frame(&parent);
    }
    static bool Profile(const char* name) { return fs::is_regular_file(fs::path("data/misc") / (std::string(name) + ".ply")); }
    const InterfaceControl* Find(const std::string& text) const { return test::FindShown(text); }
    // The control right of a row's label.
    const InterfaceControl* RowValue(const std::string& label) const {
        const InterfaceControl* l = Find(label);
        if (l == nullptr) return nullptr;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (&c != l && c.y0 == l->y0 && c.x0 >= l->x1 - 0.001f && !test::ShownText(c).empty()) return &c;
        }
        return nullptr;
    }
    // The message over the page, taken away so that the page draws again.
    std::string TakeMessage() {
        if (page->subScreen == nullptr) return {};
        Frame();
        std::string shown;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const std::string text = test::ShownText(g_controlList.controls[static_cast<size_t>(i)]);
            if (!text.empty() && shown.empty()) shown = text;
        }
        page->subScreen->key(page->subScreen, kVkEscape);
        Frame();
        Frame();
        return shown;
    }
    bool ShowsMessage(const std::string& text) {
        if (page->subScreen == nullptr) return false;
        Frame();
        const bool shown = test::ListShows(text);
        page->subScreen->key(page->subScreen, kVkEscape);
        Frame();
        Frame();
        return shown;
    }

    test::GameFolder folder;
    Screen parent;
    Screen* page = nullptr;
    int32_t savedGraphics = 0;
    ConfigSettings savedSettings{};
    DriverProfile savedProfile{};
};

TEST_F(DriverPage, ProfilesAreMadeRenamedAndSwitchedAsFiles) {
    Open();
    EXPECT_TRUE(test::ListShows("add new driver")); // no other driver yet

    g_driverProfile.plate = {'A', 'L', 'I', '1'};
    CreateDriver(page, "Bob");
    EXPECT_TRUE(Profile("Bob"));
    EXPECT_STREQ(g_settings.plyName, "Bob");
    EXPECT_EQ(g_driverProfile.plate[0], 0) << "a new driver starts from the defaults";
    ASSERT_EQ(ListedDriverCount(), 1);
    EXPECT_STREQ(ListedDriver(0), "Alice");

    // Case ignored, as profiles are found; names no file can have; no name.
    for (const char* refused : {"alice", "ALICE", "", "../Alice", "a/b", ".hidden"}) {
        SCOPED_TRACE(refused);
        CreateDriver(page, refused);
        EXPECT_FALSE(TakeMessage().empty());
        ChangeDriverName(page, refused);
        EXPECT_FALSE(TakeMessage().empty());
        EXPECT_STREQ(g_settings.plyName, "Bob");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator("data/misc"), fs::directory_iterator{}), 2);

    // A change of case alone renames the file; another name moves the profile.
    ChangeDriverName(page, "BOB");
    EXPECT_TRUE(Profile("BOB"));
    EXPECT_FALSE(Profile("Bob"));
    ChangeDriverName(page, "Carl");
    EXPECT_TRUE(Profile("Carl"));
    EXPECT_FALSE(Profile("BOB"));
    EXPECT_STREQ(g_settings.plyName, "Carl");

    // Switching saves the one left and reads the one chosen.
    g_driverProfile.speedDisplay = 1;
    SwitchDriver(page, 0);
    EXPECT_STREQ(g_settings.plyName, "Alice");
    EXPECT_EQ(g_driverProfile.plate[0], 'A');
    SwitchDriver(page, 0);
    EXPECT_STREQ(g_settings.plyName, "Carl");
    EXPECT_EQ(g_driverProfile.speedDisplay, 1);
}

TEST_F(DriverPage, ARenameThatCannotBeWrittenKeepsTheOldProfile) {
    Open();
    fs::create_directories("data/misc/Dora.ply/in the way"); // no file can be written there
    ChangeDriverName(page, "Dora");
    EXPECT_STREQ(g_settings.plyName, "Alice");
    EXPECT_TRUE(Profile("Alice"));
    EXPECT_EQ(TakeMessage(), "Could not create file : data/misc/Dora.ply");
}

TEST_F(DriverPage, DeletingSwitchesToTheFirstListedDriverOrChangesNothing) {
    Open();
    CreateDriver(page, "Bob");
    CreateDriver(page, "Cleo");
    ASSERT_EQ(ListedDriverCount(), 2);

    // A profile that cannot be deleted: the message, and everything stays.
    fs::remove("data/misc/Cleo.ply");
    fs::create_directories("data/misc/Cleo.ply/in the way");
    DeleteCurrentDriver(page);
    EXPECT_FALSE(TakeMessage().empty());
    EXPECT_STREQ(g_settings.plyName, "Cleo");
    fs::remove_all("data/misc/Cleo.ply");
    ASSERT_TRUE(SaveDriverProfile());

    DeleteCurrentDriver(page);
    EXPECT_FALSE(Profile("Cleo"));
    EXPECT_STREQ(g_settings.plyName, "Alice");
    DeleteCurrentDriver(page);
    EXPECT_FALSE(Profile("Alice"));
    EXPECT_STREQ(g_settings.plyName, "Bob");
    // The only driver left: no list, the button to add one.
    EXPECT_EQ(ListedDriverCount(), 0);
    Frame();
    EXPECT_TRUE(test::ListShows("add new driver"));
    EXPECT_EQ(Find("Delete"), nullptr);
}

TEST_F(DriverPage, TheBodyModelStepsOverModelsThatCannotBeChosen) {
    g_driverBodies.records.resize(5);
    for (const size_t choosable : {size_t{0}, size_t{3}}) g_driverBodies.records[choosable].flags = 1;
    g_driverProfile.profileValue = 0;
    Open();
    struct Step {
        bool forward;
        bool anyModel; // CTRL and SHIFT held
        uint32_t expected;
    };
    for (const Step& s : {Step{true, false, 3}, Step{true, false, 0}, Step{false, false, 3}, Step{true, true, 4},
                          Step{true, true, 0}, Step{false, true, 4}}) {
        g_keys.ctrlDown = g_keys.shiftDown = s.anyModel ? 1 : 0;
        StepBodyModel(page, s.forward);
        EXPECT_EQ(g_driverProfile.profileValue, s.expected);
    }
    g_keys.ctrlDown = g_keys.shiftDown = 0;
    // No model can be chosen: the step ends, the choice stays.
    for (HumanPartRecord& record : g_driverBodies.records) record.flags = 0;
    StepBodyModel(page, true);
    EXPECT_EQ(g_driverProfile.profileValue, 4u);
}

TEST_F(DriverPage, TheHelmetKeepsTheSkinNameAfterItsPrefix) {
    Open();
    struct Pick {
        const char* file;
        const char* kept;
    };
    for (const Pick& p : {Pick{"HEL_Red", "Red"}, Pick{"hel_blue", "blue"}, Pick{"CAR_Red", "blue"},
                          Pick{"HEL_", "blue"}, Pick{"HEL_../x", "blue"}}) {
        SetHelmetSkin(page, p.file);
        EXPECT_STREQ(g_driverProfile.helmet.data(), p.kept) << p.file;
    }
}

TEST_F(DriverPage, TheAutoClutchRowFollowsTheSelectedCarsGearbox) {
    g_settings.controlType = 0;
    g_driverProfile.autoGearShift = 0;
    std::strcpy(g_settings.selectedCar, "Ostra GT");
    Open();
    // Paddle shift: the clutch is always automatic, shown without a button.
    EXPECT_TRUE(test::ListShows("Settings for paddle shift gearbox :"));
    const InterfaceControl* yes = RowValue("Auto clutch :");
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(test::ShownText(*yes), "[yes]");
    EXPECT_EQ(yes->callback, nullptr);

    std::strcpy(g_settings.selectedCar, "Moray Hatch");
    g_driverProfile.clutchHSequential = 0;
    Frame();
    EXPECT_TRUE(test::ListShows("Settings for sequential operation of H-pattern gearbox :"));
    const InterfaceControl* no = RowValue("Auto clutch :");
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(test::ShownText(*no), "[no]");
    ASSERT_NE(no->callback, nullptr);
    test::ClickOn(*no);
    EXPECT_EQ(g_driverProfile.clutchHSequential, 1);

    // Automatic gears: no clutch row at all.
    g_driverProfile.autoGearShift = 1;
    Frame();
    EXPECT_FALSE(test::ListShows("Auto clutch :"));
}

TEST_F(DriverPage, ARefusedDriverChangeKeepsThePageOpen) {
    Open();
    g_netFrames.guestConnecting = true; // no change can be sent now
    page->key(page, kVkEscape);
    Frame();
    Frame();
    EXPECT_EQ(parent.subScreen, page);
    g_netFrames.guestConnecting = false;
    page->key(page, kVkEscape);
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
}

TEST_F(DriverPage, TheFirstRunFormOffersTheLanguagesInsteadOfTheAids) {
    for (const auto& [name, text] :
         {std::pair{"English", "tx_codepage 1252\n"},
          std::pair{"Deutsch", "tx_codepage 1252\ntx_langname Deutsch\n3a_new_butt Neu\n"},
          std::pair{"help", "\\agreement\nText\n"}, std::pair{"help_Deutsch", "\\agreement\nText\n"}}) {
        fs::create_directories("data/language");
        std::ofstream(fs::path("data/language") / (std::string(name) + ".txt")) << text;
    }
    Open(1);
    EXPECT_TRUE(test::ListShows("Welcome to Quivra"));
    EXPECT_FALSE(test::ListShows("Brake help :"));
    EXPECT_FALSE(test::ListShows("Other drivers :")) << "no other driver on the first run: no list";
    // The help texts share the folder and are no languages.
    EXPECT_EQ(Find("help"), nullptr);
    EXPECT_EQ(Find("help_Deutsch"), nullptr);
    ASSERT_NE(Find("Deutsch"), nullptr);
    test::ClickOn(*Find("Deutsch"));
    EXPECT_STREQ(g_languageSetting, "Deutsch");
    // Keys are the first-run screen's: Esc leaves the page open.
    page->key(page, kVkEscape);
    Frame();
    EXPECT_EQ(parent.subScreen, page);
    SetLanguage("English");
    CloseScreen(page);
    Frame();
}

} // namespace
} // namespace qv
