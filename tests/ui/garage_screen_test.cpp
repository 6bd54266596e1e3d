// The garage over a parent screen as the race setup opens it: the car it
// loads from "Selected Car ", its buttons, switches and keys, the car grid
// as its sub-screen, and the personal setup saved whenever it closes.
#include "core/car_catalogue.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "scene/driver_animations.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "tests/support/store_loop.h"
#include "ui/car_select_screen.h"
#include "ui/control_list.h"
#include "ui/garage_files.h"
#include "ui/garage_lists.h"
#include "ui/garage_screen.h"
#include "ui/garage_setup_pages.h"
#include "ui/interface_colours.h"
#include "ui/message_box.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_object.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_setup.h"
#include "world/layout.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

// Drives the garage with no device: a test sets the global settings, opens the garage, runs
// frames, then checks the control list, the settings, the files and the messages. A frame rebuilds
// g_controlList, so a test that changes a value or page by hand needs Frame() before it looks for
// the control, and a click goes to what the last frame listed. The previewed car, the settings and
// the session are reached through globals, which is why Garage resets them before a test and
// closes the open screens after it. GarageLiveGame adds a store loop, where a packet the garage
// sends is counted once the host's frame has run it.
const CarCatalogueEntry& Car(int32_t index) {
    return CarCatalogue()[static_cast<size_t>(index)];
}

// Base of the garage tests. The usual order is Select, then Open, then Click, or a direct change
// followed by Frame. A test may end with the garage or a message box still up, since TearDown
// closes both.
class Garage : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1; // no device draws; the message box needs graphics
        g_noDrawThisFrame = 0;
        // Messages, network state and driver profile outlive a test, so they start empty here;
        // otherwise LineSaid could find a line that an earlier test caused.
        g_messageArea = {};
        g_multiplayer = {};
        g_driverProfile = {};
        g_sessionState = SESSION_STATE_IDLE;
        g_keys.ctrlDown = g_keys.shiftDown = 0;
        // The garage reads its car from the settings when it opens, so a valid choice has to stand
        // before a test calls Open.
        Select(0);
        test::OpenParentScreen(parent, "setup");
    }
    void TearDown() override {
        // A message box over the garage goes first, as Enter closes it.
        if (MessageBoxOpen()) g_currentScreen->key(g_currentScreen, kVkEnter);
        // Closing only asks the screen to go; the frame after it lets the parent take it off. That
        // close can save, and a failed save puts up a message box, hence the second look for one
        // below.
        if (parent.subScreen) {
            CloseScreen(parent.subScreen);
            Frame();
        }
        if (MessageBoxOpen()) g_currentScreen->key(g_currentScreen, kVkEnter);
        ResetControlList();
        SetCurrentScreen(nullptr);
        g_keys.ctrlDown = g_keys.shiftDown = 0;
        g_multiplayer = {};
        g_graphicsOn = savedGraphics;
    }
    // Chooses a car with its first built-in setup and colours: index 0 and no name. Index -1 with
    // a name would mean a personal file instead. Call it before Open, as it changes the settings
    // and not a garage already open.
    static void Select(int32_t car) {
        CopyStringPadded(g_settings.selectedCar, Car(car).fullName, sizeof g_settings.selectedCar);
        g_settings.setupIndex = 0;
        g_settings.setupName[0] = '\0';
        g_settings.coloursIndex = 0;
        g_settings.coloursName[0] = '\0';
    }
    // Opens the garage as the race setup does and runs the two frames it takes until its controls
    // are listed. The reference is good while the garage is open; a test that closes it goes on
    // with parent.subScreen.
    GarageScreen& Open() {
        GarageScreen* garage = CreateGarageScreen(&parent, false);
        OpenSubScreen(&parent, garage);
        Frame(); // the first frame draws nothing
        Frame();
        return *garage;
    }
    // The list is emptied first because the screens add their controls to it as they run; without
    // that, the controls of earlier frames would stay and be found again. The parent's frame runs
    // the sub-screens too.
    void Frame() {
        ResetControlList();
        parent.frame(&parent);
    }
    // Finds the first control with an owner that shows exactly this text. It returns a copy, since
    // the next Frame() refills the array a reference would point into. With no match the test is
    // marked failed and an empty control comes back.
    InterfaceControl Control(const std::string& text) {
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.owner != nullptr && test::ShownText(c) == text) return c;
        }
        ADD_FAILURE() << "no control " << text;
        return {};
    }
    // A click on the control showing `text`, then a frame.
    void Click(const std::string& text) {
        test::ClickOn(Control(text));
        Frame();
    }
    // The n-th control (0 first) showing `text`.
    static bool LineSaid(const char* text) {
        // Compares whole lines, so a message with more text than asked for does not count.
        for (int32_t i = 0; i < g_messageArea.lineCount; ++i)
            if (std::string(g_messageArea.live[static_cast<size_t>(i)].text) == text) return true;
        return false;
    }
    // Tells apart switches that share their texts, by list order. The count drops only on a match,
    // because && stops before n-- otherwise: for "Off" and 2, the first two matches take n to 1
    // and 0, and the third is returned. Unlike Control, it also finds controls without an owner.
    InterfaceControl Nth(const std::string& text, int32_t n) {
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (test::ShownText(c) == text && n-- == 0) return c;
        }
        ADD_FAILURE() << "no control " << text;
        return {};
    }

    // GoogleTest builds a new fixture for each test, and so a new folder object. Tests use
    // relative paths in it and count on files such as cfg.txt not being there beforehand.
    test::GameFolder folder;
    // The screen under the garage. Its subScreen is the garage while that is open and null once it
    // has closed, which is how the tests see a close.
    Screen parent;
    int32_t savedGraphics = 0;
};

// Checks the opened state from three sides: the screen's own copies of code, name and setup, the
// preview car standing with its handbrake on, and the listed controls. After OK both globals, the
// garage and its car, must be null again.
TEST_F(Garage, OpensOnTheSelectedCarWithItsRowsAndClosesOnOk) {
    GarageScreen& garage = Open();
    ASSERT_NE(GaragePreviewCar(), nullptr);
    EXPECT_EQ(g_currentScreen, &garage);
    EXPECT_STREQ(garage.carCode.data(), Car(0).code);
    EXPECT_STREQ(garage.loadedCar.data(), Car(0).fullName);
    // The garage works on its own copy of the setup, so the contents are compared and not the
    // addresses.
    EXPECT_EQ(SetupsDiffer(garage.setup, *GaragePreviewCar()->setup), false);
    EXPECT_EQ(GaragePreviewCar()->handbrake, 1.0f);
    EXPECT_EQ(GaragePreviewCar()->showroom, 1);
    for (const char* text : {Car(0).fullName, "Car", "Driver", "Fuel", "Force", "Susp", "Drop", "OK", "\x8B", "\x9B"})
        EXPECT_TRUE(test::ListShows(text)) << text;
    // The chosen state of each switch is lit: Out, Out, Off, Off.
    EXPECT_EQ(Nth("Out", 0).style, &g_interfaceColours.textSelected);
    EXPECT_EQ(Nth("In", 0).style, &g_interfaceColours.textUnselected);
    Click("OK");
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_garageScreen, nullptr);
    EXPECT_EQ(GaragePreviewCar(), nullptr);
    EXPECT_TRUE(std::filesystem::exists("cfg.txt")); // the settings were saved on close
}

TEST_F(Garage, ArrowsTurnStopStopsAndCtrlShiftSetsTheHeadings) {
    // The rows run in order on one garage, and each starts from the state the last one left: the
    // first starts a turn that the second stops, the third starts one that the held Stop ends.
    // With the keys held, the arrows set a heading and leave the car still.
    struct Case {
        const char* button;
        bool held;
        int32_t rotation;
        int32_t heading; // -1: unchanged
    };
    const Case cases[] = {
        {"\x8B", false, GARAGE_TURN_UP, -1},   {"Stop", false, GARAGE_STILL, -1},
        {"\x9B", false, GARAGE_TURN_DOWN, -1}, {"Stop", true, GARAGE_STILL, 0},
        {"\x8B", true, GARAGE_STILL, 8192},    {"\x9B", true, GARAGE_STILL, 0xE000},
    };
    GarageScreen& garage = Open();
    EXPECT_EQ(garage.heading, 0xC000);
    for (const Case& c : cases) {
        const uint16_t before = garage.heading;
        // The keys are down for the click alone; left set, they would change what the next row's
        // button does.
        g_keys.ctrlDown = g_keys.shiftDown = c.held ? 1 : 0;
        Click(c.button);
        g_keys.ctrlDown = g_keys.shiftDown = 0;
        EXPECT_EQ(garage.rotation, c.rotation) << c.button << c.held;
        // A row that starts a turn checks no heading, since the frame inside Click may already
        // have moved it. A plain Stop must leave the heading where it was before the click.
        if (c.heading >= 0) {
            EXPECT_EQ(garage.heading, c.heading) << c.button;
        } else if (c.rotation == GARAGE_STILL) {
            EXPECT_EQ(garage.heading, before) << c.button;
        }
    }
}

// The switches are found by position: "In" 0 is the driver and 1 the fuel, "On" 0 the force lines
// and 1 the flat view.
TEST_F(Garage, SwitchesPutTheDriverInAndShowForcesAndTheFlatView) {
    // Set before Open and given a value other than 0, so that driverBody turning from -1 to 3
    // shows that it came from the profile.
    g_driverProfile.profileValue = 3;
    GarageScreen& garage = Open();
    CarObject& car = *GaragePreviewCar();
    EXPECT_EQ(car.driverBody, -1);
    const float emptyMass = car.mass;
    // Stands in for animations loaded for an earlier body. Putting the driver in has to drop them,
    // or the next draw would keep the old ones.
    car.visual.driverAnimations.reset(new DriverAnimations()); // as a drawn frame left them
    car.visual.driverAnimations->tried = true;
    test::ClickOn(Nth("In", 0));
    Frame();
    EXPECT_TRUE(garage.driverIn);
    EXPECT_EQ(car.driverBody, 3);
    EXPECT_GT(car.mass, emptyMass); // the driver's mass came with him
    EXPECT_EQ(car.visual.driverAnimations, nullptr); // the next draw loads the new body's
    EXPECT_EQ(Nth("In", 0).style, &g_interfaceColours.textSelected);
    test::ClickOn(Nth("In", 1));
    Frame();
    EXPECT_TRUE(garage.fuelIn);
    test::ClickOn(Nth("On", 0));
    Frame();
    EXPECT_EQ(g_forceDisplay, 1);
    test::ClickOn(Nth("On", 1));
    Frame();
    EXPECT_TRUE(garage.suspView);
    EXPECT_EQ(g_camera.orthographicSize, 6 << 16);
    EXPECT_FALSE(test::ListShows(Car(0).fullName)); // no title over the flat view
    // "Car" leaves the flat view for the grid; closing clears the force lines.
    Click("Car");
    EXPECT_FALSE(garage.suspView);
    EXPECT_EQ(g_camera.orthographicSize, 0);
    ASSERT_NE(garage.subScreen, nullptr);
    // The grid is closed without a choice first, so that the garage is the current screen again
    // when Escape reaches it.
    CloseScreen(garage.subScreen);
    Frame();
    garage.key(&garage, kVkEscape);
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_EQ(g_forceDisplay, 0);
}

// A grid choice has to write the edited setup under the old car's code before the settings turn to
// the new car. The file is read back to prove the order: it must carry the code of car 0 and the
// edited value.
TEST_F(Garage, TheGridsChoiceSavesTheEditedSetupAndLoadsTheNewCar) {
    std::filesystem::create_directories("data/setups");
    Select(0);
    GarageScreen& garage = Open();
    // A personal setup, edited.
    g_settings.setupIndex = -1;
    // Index -1 and this name together point at the personal file, here the old car's code followed
    // by _dry.set.
    CopyStringPadded(g_settings.setupName, "dry", sizeof g_settings.setupName);
    garage.setup.finalDrive = 3000;
    garage.setupChanged = true;
    Click("Car");
    ASSERT_NE(garage.subScreen, nullptr);
    // Makes the choice directly, as a click on the grid would need the car's place in it. The
    // following frame lets the garage take the choice over.
    SelectCarFromGrid(garage.subScreen, 13);
    Frame();
    EXPECT_EQ(garage.subScreen, nullptr);
    EXPECT_EQ(g_currentScreen, &garage);
    EXPECT_FALSE(garage.setupChanged);
    CarSetup saved{};
    ASSERT_TRUE(saved.LoadFile((std::string("data/setups/") + Car(0).code + "_dry.set").c_str(), nullptr));
    EXPECT_EQ(saved.finalDrive, 3000);
    EXPECT_TRUE(LineSaid("Saved setup"));
    // The new car with its first setup.
    EXPECT_STREQ(g_settings.selectedCar, Car(13).fullName);
    EXPECT_STREQ(garage.carCode.data(), Car(13).code);
    EXPECT_EQ(g_settings.setupIndex, 0);
    EXPECT_STREQ(g_settings.setupName, "");
}

TEST_F(Garage, AFailedSaveIsReportedAndTheEditKept) {
    std::filesystem::create_directories("data");
    // A plain file with the folder's name means no setup can be created below it, so the save
    // fails however the test is run.
    std::ofstream("data/setups") << "a file where the folder belongs";
    GarageScreen& garage = Open();
    g_settings.setupIndex = -1;
    CopyStringPadded(g_settings.setupName, "dry", sizeof g_settings.setupName);
    // Marks the setup as edited without changing it, which is enough to make the close try a save.
    garage.setupChanged = true;
    // OK stays over the message once; the second OK leaves, telling nothing twice.
    Click("OK");
    EXPECT_TRUE(garage.setupChanged);
    EXPECT_FALSE(LineSaid("Saved setup"));
    ASSERT_TRUE(MessageBoxOpen());
    EXPECT_TRUE(test::ListShows("Could not create file : data/setups/" + std::string(Car(0).code) + "_dry.set"));
    g_currentScreen->key(g_currentScreen, kVkEnter);
    // With the box gone the garage must still be there, so the edit is not lost by the first OK.
    Frame();
    EXPECT_EQ(parent.subScreen, &garage);
    Click("OK");
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_FALSE(MessageBoxOpen());
}

// Does not use Open, because its two frames would run before the state straight after opening
// could be checked.
TEST_F(Garage, AnUnknownCarOpensTheGridAndAGarageWithoutACarCloses) {
    g_settings.selectedCar[0] = '\0';
    GarageScreen* garage = CreateGarageScreen(&parent, false);
    OpenSubScreen(&parent, garage);
    EXPECT_EQ(GaragePreviewCar(), nullptr);
    ASSERT_NE(garage->subScreen, nullptr); // the car grid, at once
    EXPECT_EQ(g_currentScreen, garage->subScreen);
    CloseScreen(garage->subScreen);
    // The close passes from the grid to the garage to the parent over several frames, and three
    // are enough for it.
    for (int32_t i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(parent.subScreen, nullptr); // no car chosen: the garage went too
}

// The second argument of CreateGarageScreen marks a garage opened from a race. Escape must leave
// it open there and OK still closes it, but without writing cfg.txt.
TEST_F(Garage, FromARaceKeysDoNothingAndThereAreNoPagesListButtonsOrSavedSettings) {
    GarageScreen* garage = CreateGarageScreen(&parent, true);
    OpenSubScreen(&parent, garage);
    Frame();
    for (const char* hidden : {"Car", "Info", "New setup", "New colours"}) EXPECT_FALSE(test::ListShows(hidden)) << hidden;
    EXPECT_TRUE(test::ListShows("Setups")); // the lists themselves stay
    garage->key(garage, kVkEscape);
    Frame();
    EXPECT_EQ(parent.subScreen, garage);
    Click("OK");
    EXPECT_EQ(parent.subScreen, nullptr);
    EXPECT_FALSE(std::filesystem::exists("cfg.txt"));
}

// The valid range is -1 to the last built-in setup. With last = 3, an index of 8 becomes 3, -1
// stays because it means a personal setup, and -7 becomes -1.
TEST_F(Garage, TheSetupIndexIsClampedEveryFrameAndMinusOneStays) {
    Open();
    const int32_t last = static_cast<int32_t>(GaragePreviewCar()->definitionSetups.size()) - 1;
    g_settings.setupIndex = last + 5;
    Frame();
    EXPECT_EQ(g_settings.setupIndex, last);
    g_settings.setupIndex = -1;
    Frame();
    EXPECT_EQ(g_settings.setupIndex, -1);
    g_settings.setupIndex = -7;
    Frame();
    EXPECT_EQ(g_settings.setupIndex, -1);
}


// --- The setup pages -------------------------------------------------------------------------------

// The first control of a kind whose value points at `target`.
template <typename T> InterfaceControl Pointing(uint8_t kind, T* target) {
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        // Compares addresses, so a control is known by the setup field it edits and not by its
        // text. The kind is checked first, so the value is read as a T* only for controls of the
        // kind asked for.
        if (c.kind == kind && c.value.As<T*>() == target) return c;
    }
    ADD_FAILURE() << "no control of kind " << int{kind};
    return {};
}

// The tabs shown, by their texts.
std::vector<std::string> Tabs() {
    std::vector<std::string> tabs;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        // The tabs are the buttons of one row, found by its exact height; the limit on x0 leaves
        // out buttons further left in that row. The page sets y0 to this same number, so a moved
        // row needs the change here too.
        if (c.kind == CTL_BUTTON && c.y0 == 0.425f && c.x0 > -0.7f) tabs.push_back(test::ShownText(c));
    }
    return tabs;
}

// Runs through the whole catalogue, opening and closing the garage for each car, and takes the
// expected tabs from the loaded car's own flags. A new car is thus covered without a change here.
TEST_F(Garage, EachCarShowsDownforceOnlyWithWingsAndPassengersOnlyWithSeats) {
    int32_t withSeats = 0;
    for (int32_t car = 0; car < kCarCount; ++car) {
        Select(car);
        GarageScreen& garage = Open();
        g_garageSetupPage = GARAGE_PAGE_INFO;
        Frame();
        const CarObject& loaded = *GaragePreviewCar();
        const bool wings = (loaded.aero[0].flags & 1) != 0 || (loaded.aero[1].flags & 1) != 0;
        const bool seats = (loaded.flags & (CARFLAG_FIVE_SEATS | CARFLAG_SECOND_SEAT)) != 0;
        withSeats += seats;
        if (car == 0) { // the wing rule both ways, whatever the kit's first car has
            GaragePreviewCar()->aero[1].flags ^= 1;
            Frame();
            const std::vector<std::string> turned = Tabs();
            EXPECT_EQ(std::count(turned.begin(), turned.end(), "Downforce"), wings ? 0 : 1);
            // The same XOR puts the flag back as it was loaded, and the frame lists the tabs anew,
            // so the checks below see the car's own state.
            GaragePreviewCar()->aero[1].flags ^= 1;
            Frame();
        }
        const std::vector<std::string> tabs = Tabs();
        EXPECT_EQ(std::count(tabs.begin(), tabs.end(), "Downforce"), wings ? 1 : 0) << Car(car).fullName;
        EXPECT_EQ(std::count(tabs.begin(), tabs.end(), "Passengers"), seats ? 1 : 0) << Car(car).fullName;
        // Seven tabs are fixed, and each of the two rules adds one: the bools count as 0 or 1, so
        // a car with wings and no seats has eight.
        EXPECT_EQ(tabs.size(), 7u + wings + seats) << Car(car).fullName;
        const InterfaceControl first = Control("Info");
        // The tabs share a width of 1.625 with a gap of 0.025 after each. Eight tabs give 1.625 /
        // 8 - 0.025 = 0.178, seven give 0.207.
        EXPECT_NEAR(first.x1 - first.x0, 1.625f / static_cast<float>(tabs.size()) - 0.025f, 1e-5f);
        Click("OK");
        (void)garage;
    }
    EXPECT_GT(withSeats, 0); // both ways of the seat rule are seen
    EXPECT_LT(withSeats, kCarCount);
}

// The expected limits follow a fifth of the car's mass, held to 200: 600 gives 120, while 1200
// would give 240 and 2000 would give 400, so both stop at 200. For 240 the fifth is 48 and the
// limit shown is 50.
TEST_F(Garage, AddedMassLimitAndPressureUnitsFollowTheCar) {
    GarageScreen& garage = Open();
    CarObject& car = *GaragePreviewCar();
    g_garageSetupPage = GARAGE_PAGE_INFO;
    for (const auto& [mass, limit] : {std::pair{1200.0f, 200}, {600.0f, 120}, {2000.0f, 200}, {240.0f, 50}}) {
        car.base.mass = mass;
        Frame();
        EXPECT_EQ(Pointing(CTL_BYTE_PLUS, &garage.setup.addedMass).extra.As<int32_t>(), limit) << mass;
    }
    g_garageSetupPage = GARAGE_PAGE_TYRES;
    // Pressures are stored in hundredths of a bar: 200 is shown as 2.00 bar, or as 29.0 psi. The
    // unit button changes the display setting and not the stored value.
    garage.setup.axle[1].pressureLeft = garage.setup.axle[1].pressureRight = 200;
    g_driverProfile.pressureDisplay = 1;
    Frame();
    EXPECT_TRUE(test::ListShows("bar (L / R) 2.00 bar / 2.00 bar"));
    Click("[psi]");
    EXPECT_EQ(g_driverProfile.pressureDisplay, 0);
    EXPECT_TRUE(test::ListShows("psi (L / R) 29.0 psi / 29.0 psi"));
}

// An edit is accepted only on a personal setup, so the test builds one by hand first, with no file
// behind it.
TEST_F(Garage, APersonalSetupStepsGearsSymmetricCopiesAndTcOffSetsItsBit) {
    GarageScreen& garage = Open();
    GaragePreviewCar()->aidFlags |= 1; // traction control fitted
    g_settings.setupIndex = -1;
    CopyStringPadded(g_settings.setupName, "mine", sizeof g_settings.setupName);
    ApplyGarageSetup(garage); // no file yet: back to the first built-in setup
    // Needed again because ApplyGarageSetup found no file and went back to index 0. The lines
    // below fill the working setup from the first built-in one and point the car at it, as a
    // loaded personal setup would be.
    g_settings.setupIndex = -1;
    garage.setup = GaragePreviewCar()->definitionSetups[0].setup;
    GaragePreviewCar()->setupIndex = -1;
    GaragePreviewCar()->setup = &garage.setup;

    g_garageSetupPage = GARAGE_PAGE_FINAL_DRIVE;
    Frame();
    const float first = GearRatioFromWord(garage.setup.gearRatio[0]);
    test::ClickOn(Pointing(CTL_WORD_PLUS, &garage.setup.gearRatio[0]));
    EXPECT_NEAR(GearRatioFromWord(garage.setup.gearRatio[0]), first + 0.001f, 0.0002f);
    Frame();
    // The plain click before adds 0.001; this one, with 2 as its second argument, adds 0.010, so
    // the sum is 0.011. The tolerance covers the rounding of a ratio kept in a 16-bit word.
    test::ClickOn(Pointing(CTL_WORD_PLUS, &garage.setup.gearRatio[0]), 2);
    EXPECT_NEAR(GearRatioFromWord(garage.setup.gearRatio[0]), first + 0.011f, 0.0002f);
    EXPECT_TRUE(garage.setupChanged);

    g_garageSetupPage = GARAGE_PAGE_TYRES;
    // Left and right differ on purpose, so the check shows the direction of the copy: 180 on the
    // left replaces 230 on the right, and the left camber of 30 is copied likewise.
    garage.setup.axle[1].pressureLeft = 180;
    garage.setup.axle[1].pressureRight = 230;
    garage.setup.axle[1].camberLeft = 30;
    Frame();
    Click("symmetric");
    EXPECT_EQ(garage.setup.flags & SETUP_SYMMETRIC, SETUP_SYMMETRIC);
    EXPECT_EQ(garage.setup.axle[1].pressureRight, 180);
    EXPECT_EQ(garage.setup.axle[1].camberRight, 30);

    g_garageSetupPage = GARAGE_PAGE_BRAKES;
    Frame();
    EXPECT_TRUE(test::ListShows("Brakes / TC"));
    test::ClickOn(Nth("Off", 2)); // after the Force switch's and before ABS's
    Frame();
    // The bit is set when traction control is off, the reverse of the switch's text, so a setup
    // without the bit has it on.
    EXPECT_EQ(garage.setup.flags & SETUP_TC_OFF, SETUP_TC_OFF);
    EXPECT_EQ(Nth("Off", 2).style, &g_interfaceColours.textSelected);
    test::ClickOn(Nth("On", 2));
    EXPECT_EQ(garage.setup.flags & SETUP_TC_OFF, 0);
}

TEST_F(Garage, AnEditOfTheBuiltInSetupIsRefusedAndUndone) {
    GarageScreen& garage = Open();
    g_garageSetupPage = GARAGE_PAGE_FINAL_DRIVE;
    Frame();
    const uint16_t before = garage.setup.finalDrive;
    // The value is checked before any frame runs: the refusal puts the old value back within the
    // click itself.
    test::ClickOn(Pointing(CTL_WORD_PLUS, &garage.setup.finalDrive));
    EXPECT_EQ(garage.setup.finalDrive, before);
    EXPECT_FALSE(garage.setupChanged);
    ASSERT_TRUE(MessageBoxOpen());
    Frame();
    EXPECT_TRUE(test::ListShows("To create a personal setup, press 'New setup' button"));
}

// --- The lists -------------------------------------------------------------------------------------

std::string SetupPath(const char* name) {
    // The car's code comes before the name, so cars can have setups of the same name side by side.
    // For "dry" the file is the code of car 0 followed by _dry.set.
    return std::string("data/setups/") + Car(0).code + "_" + name + ".set";
}

int32_t CountKind(uint8_t kind) {
    int32_t n = 0;
    for (int32_t i = 0; i < g_controlList.count; ++i) n += g_controlList.controls[static_cast<size_t>(i)].kind == kind;
    return n;
}

// Follows one personal setup through its life: created, refused under bad names, renamed, edited,
// undone and deleted. Later steps rest on earlier ones, above all on the value 1234 written to the
// file.
TEST_F(Garage, NewSetupNamesAreCheckedAndTheFileHoldsTheWorkingSetup) {
    GarageScreen& garage = Open();
    CreatePersonalSetup(garage, "first"); // the folder is made for the first one
    EXPECT_TRUE(std::filesystem::exists(SetupPath("first")));
    // Put there behind the garage's back, so the scan after it is what makes the name known. Its
    // contents do not matter, only the name.
    std::ofstream(SetupPath("Wet")) << "taken";
    ScanGarageFileLists(garage);
    struct Case {
        const char* name;
        const char* refusal;
    };
    const Case refused[] = {{"", "Can't create unnamed setup"},
                            {"wET", "Name is already used"}, // case ignored
                            {"a/b", "Name is too long"}};   // not a plain file name
    for (const Case& c : refused) {
        CreatePersonalSetup(garage, c.name);
        ASSERT_TRUE(MessageBoxOpen()) << c.name;
        Frame();
        EXPECT_TRUE(test::ListShows(c.refusal)) << c.name;
        // The box has to go before the next name is tried, or the next round would look at the old
        // one. The setup chosen before stays chosen after a refusal.
        g_currentScreen->key(g_currentScreen, kVkEnter);
        EXPECT_STREQ(g_settings.setupName, "first");
    }
    // The first setup and the planted file; none of the refused names left one behind.
    EXPECT_EQ(garage.setupFiles.count, 2);

    garage.setup.finalDrive = 1234;
    CreatePersonalSetup(garage, "dry");
    EXPECT_EQ(g_settings.setupIndex, -1);
    EXPECT_STREQ(g_settings.setupName, "dry");
    CarSetup saved{};
    ASSERT_TRUE(saved.LoadFile(SetupPath("dry").c_str(), nullptr));
    EXPECT_FALSE(SetupsDiffer(saved, garage.setup));
    // The car uses the garage's working copy and not a second one, so an edit on a page reaches
    // the previewed car at once.
    EXPECT_EQ(GaragePreviewCar()->setup, &garage.setup);
    Frame();
    EXPECT_TRUE(test::ListShows("dry"));
    EXPECT_TRUE(test::ListShows("Delete"));

    // Rename refuses a taken name; Undo reads the file again; Delete asks, then falls back.
    RenamePersonalSetup(garage, "WET");
    g_currentScreen->key(g_currentScreen, kVkEnter);
    EXPECT_TRUE(std::filesystem::exists(SetupPath("dry")));
    RenamePersonalSetup(garage, "race");
    EXPECT_STREQ(g_settings.setupName, "race");
    EXPECT_TRUE(std::filesystem::exists(SetupPath("race")));
    // Written directly, so SetupValueChanged has to be told, as a click on a control would do.
    // Undo then reads the renamed file, which still holds 1234, and 99 is lost.
    garage.setup.finalDrive = 99;
    SetupValueChanged(garage);
    UndoSetupChanges(garage);
    EXPECT_EQ(garage.setup.finalDrive, 1234);
    EXPECT_FALSE(garage.setupChanged);
    Frame();
    Click("Delete");
    ASSERT_TRUE(MessageBoxOpen());
    EXPECT_TRUE(std::filesystem::exists(SetupPath("race")));
    // Gives the confirmed answer directly; the click alone had opened the question and left the
    // file in place. Escape then closes the box.
    DeletePersonalSetup(garage, true);
    g_currentScreen->key(g_currentScreen, kVkEscape);
    EXPECT_FALSE(std::filesystem::exists(SetupPath("race")));
    EXPECT_EQ(g_settings.setupIndex, 0);
    EXPECT_STREQ(g_settings.setupName, "");
}

// The file has to be there before Open, as the garage loads the chosen setup while opening. One
// that ends too early must not leave half a setup: index, name and values all go back to the first
// built-in one.
TEST_F(Garage, ADamagedSetupFileFallsBackToTheFirstBuiltInSetup) {
    std::filesystem::create_directories("data/setups");
    std::ofstream(SetupPath("bad"), std::ios::binary) << "KXSETT\xfb\x00 short";
    g_settings.setupIndex = -1;
    CopyStringPadded(g_settings.setupName, "bad", sizeof g_settings.setupName);
    GarageScreen& garage = Open();
    EXPECT_EQ(g_settings.setupIndex, 0);
    EXPECT_STREQ(g_settings.setupName, "");
    EXPECT_FALSE(SetupsDiffer(garage.setup, GaragePreviewCar()->definitionSetups[0].setup));
}

TEST_F(Garage, ListsScrollPastTheirRowsAndSortByNameOrDate) {
    std::filesystem::create_directories("data/setups");
    // The lists are made from file names, so a single letter is enough as contents here.
    for (int32_t i = 0; i < 25; ++i) std::ofstream(SetupPath(("s" + std::to_string(i)).c_str())) << "x";
    GarageScreen& garage = Open();
    GaragePreviewCar()->colours.resize(9); // nine built-in colours: three swatch rows
    std::filesystem::create_directories("data/colours");
    for (int32_t i = 0; i < 13; ++i)
        std::ofstream(std::string("data/colours/") + Car(0).code + "_c" + std::to_string(i) + ".col") << "x";
    ScanGarageFileLists(garage);
    Frame();
    EXPECT_EQ(CountKind(CTL_SCROLL_THUMB), 2); // both lists scroll
    int32_t personalColours = 0, swatches = 0;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        // A prefix test: rfind from position 0 can match only at the start. The limit on x0 keeps
        // to the left column, where the colour list stands.
        personalColours += c.kind == CTL_BUTTON && test::ShownText(c).rfind("c", 0) == 0 && c.x0 < -0.9f;
        swatches += c.kind == CTL_MARK_BUTTON;
    }
    // Thirteen files but twelve rows: one is left to scroll to, as the nine built-in colours above
    // take up part of the list.
    EXPECT_EQ(personalColours, 12);
    EXPECT_EQ(swatches, 18);

    // The two sort orders are separate bits of one setting. From 0 the setups' bit is set, then
    // the colours' bit joins it, then sorting setups by date clears the first and must leave the
    // second.
    g_settings.editorOptions = 0;
    GarageButton(garage, GARAGE_BUTTON_SETUPS_BY_NAME);
    EXPECT_EQ(g_settings.editorOptions, kEditorSetupsByName);
    EXPECT_STREQ(garage.setupFiles.entries[0].name, "s0");
    EXPECT_STREQ(garage.setupFiles.entries[1].name, "s1");
    GarageButton(garage, GARAGE_BUTTON_COLOURS_BY_NAME);
    GarageButton(garage, GARAGE_BUTTON_SETUPS_BY_DATE);
    EXPECT_EQ(g_settings.editorOptions, kEditorColoursByName);
}

TEST_F(Garage, NewColoursFromASkinAreGreyChosenAndRememberedAndNeverOverwrite) {
    GarageScreen& garage = Open();
    std::filesystem::create_directories("data/colours");
    // The skin is named by the car's code and a suffix, and the new colours take the suffix as
    // their name, here "blue".
    CreateColoursFromSkin(garage, (std::string(Car(0).code) + "_blue").c_str());
    EXPECT_EQ(g_settings.coloursIndex, -1);
    EXPECT_STREQ(g_settings.coloursName, "blue");
    EXPECT_EQ(GaragePreviewCar()->colour, &garage.colours);
    // Grey is 160 in each part, so a body colour adds up to 480.
    for (const RgbColour& body : garage.colours.first) EXPECT_EQ(body.red + body.green + body.blue, 3 * 160);
    const CarProfileEntry* entry = FindCarProfileEntry(Car(0).code);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->colourIndex, -1);
    EXPECT_STREQ(entry->colourName.data(), "blue");
    EXPECT_EQ(g_garageSetupPage, GARAGE_PAGE_COLOURS);

    // Edited, then the same skin picked again: the edit is saved and the file chosen, not greyed.
    garage.colours.first[0].red = 20;
    BodyColourChanged(garage);
    CreateColoursFromSkin(garage, (std::string(Car(0).code) + "_blue").c_str());
    EXPECT_EQ(garage.colours.first[0].red, 20);
    // A built-in swatch takes the choice back, the profile entry too.
    SelectBuiltInColours(garage, 0);
    EXPECT_EQ(g_settings.coloursIndex, 0);
    EXPECT_EQ(FindCarProfileEntry(Car(0).code)->colourIndex, 0);
    // Choosing the file by name brings 20 back, so the edit had reached the disk.
    EXPECT_TRUE(SelectColourConfig("blue"));
    EXPECT_EQ(garage.colours.first[0].red, 20);
}

TEST_F(Garage, TheColourPagesSkinButtonsGiveThePersonalColoursAnotherSkin) {
    GarageScreen& garage = Open();
    const std::string code = Car(0).code;
    std::filesystem::create_directories("data/skins_dds");
    // Gives the skin grid something to offer beside the car's own skin; the button chosen later
    // shows the file name without its ending.
    std::ofstream("data/skins_dds/" + code + "_red.dds") << "x";
    g_garageSetupPage = GARAGE_PAGE_COLOURS;
    Frame();
    // Built-in colours keep their skin: either button is refused.
    Click(code);
    ASSERT_TRUE(MessageBoxOpen());
    Frame();
    EXPECT_TRUE(test::ListShows("To create personal colours, press 'New colours' button"));
    g_currentScreen->key(g_currentScreen, kVkEnter);
    Frame();

    CreateColoursFromSkin(garage, (code + "_blue").c_str());
    Frame();
    test::ClickOn(Nth("blue", 1)); // after the colour list's row: the skin name's button
    Frame();
    ASSERT_NE(garage.subScreen, nullptr);
    Click(code + "_red");
    Frame();
    EXPECT_EQ(garage.subScreen, nullptr);
    // The skin's name and the colours' name are separate: choosing a skin changes the first and
    // marks the colours as edited, while the settings still point at "blue".
    EXPECT_STREQ(garage.colours.name.data(), "red");
    EXPECT_TRUE(garage.coloursChanged);
    EXPECT_STREQ(g_settings.coloursName, "blue"); // the colours keep their name
    EXPECT_TRUE(test::ListShows("red"));
}

// --- The live game ---------------------------------------------------------------------------------

// The garage of a guest (connection 1) whose driver has a race slot in a
// live game; every store packet run is counted by type.
class GarageLiveGame : public Garage {
protected:
    void SetUp() override {
        // Comes first because it clears g_multiplayer and sets the session idle, which would undo
        // the loop and the live state set up below.
        Garage::SetUp();
        loop.emplace(2, 1);
        ownId = loop->AddPlayer(1, "Me", PLAYER_LOCAL_HUMAN);
        // Run before the watcher is set, so the packets of joining are not counted and a test can
        // expect exactly one car change.
        loop->Receive(0, {}); // its car choice, sent as it joined
        g_sessionState = SESSION_STATE_LIVE;
        g_liveGamePackets = {};
        SetStorePacketWatcher([](int32_t, const uint8_t* packet, uint32_t) { ++g_liveGamePackets[packet[0]]; });
    }
    void TearDown() override {
        // The watcher goes first, so nothing sent while the garage closes is counted. The loop
        // goes last: the base TearDown still closes the garage in a live session.
        SetStorePacketWatcher(nullptr);
        g_netFrames.guestConnecting = false;
        g_falseStartFlag = false;
        Garage::TearDown();
        g_sessionState = SESSION_STATE_IDLE;
        loop.reset();
    }
    // The host's next frame: whatever this machine sent runs.
    void HostFrame() { loop->Receive(0, {}); }
    static int32_t Sent(uint8_t type) { return g_liveGamePackets[type]; }

    // Static because the watcher is a lambda without captures and can reach no fixture member. It
    // therefore outlives a test and is cleared in SetUp. The index is one byte, so 256 places
    // cover every type.
    static inline std::array<int32_t, 256> g_liveGamePackets{};
    std::optional<test::StoreLoop> loop;
    uint8_t ownId = 0;
};

TEST_F(GarageLiveGame, OkSendsOneCarChangeAndTheHostsAcceptanceCloses) {
    GarageScreen& garage = Open();
    EXPECT_TRUE(test::ListShows("spectate"));
    // Without this flag OK sends the car change alone, as the next test shows.
    garage.strategyChanged = true;
    Click("OK");
    EXPECT_TRUE(garage.waitingForJoin);
    // Waiting: only the inert button; keys and clicks do nothing.
    EXPECT_FALSE(test::ListShows("spectate"));
    garage.key(&garage, kVkEnter);
    // Uses Nth because Click goes through Control, which passes over controls without an owner.
    // The counts of 1 below prove that neither this click nor the key sent a second change.
    test::ClickOn(Nth("OK", 0));
    Frame();
    HostFrame();
    EXPECT_EQ(Sent(MPS_CAR_INFO), 1);
    EXPECT_EQ(Sent(MPS_STRATEGY), 1);
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr); // accepted: the garage closed
}

// OK during connecting must neither send nor be forgotten: the action is kept in pendingAction,
// and the first frame after the guest is in sends it, with no second click.
TEST_F(GarageLiveGame, AConnectingGuestDefersTheCarChangeUntilItIsIn) {
    GarageScreen& garage = Open();
    g_netFrames.guestConnecting = true;
    Click("OK");
    EXPECT_EQ(garage.pendingAction, GARAGE_ACTION_CAR_CHANGE);
    HostFrame();
    EXPECT_EQ(Sent(MPS_CAR_INFO), 0);
    g_netFrames.guestConnecting = false;
    Frame(); // the deferred action runs
    EXPECT_EQ(garage.pendingAction, GARAGE_ACTION_NONE);
    EXPECT_TRUE(garage.waitingForJoin);
    HostFrame();
    EXPECT_EQ(Sent(MPS_CAR_INFO), 1);
    EXPECT_EQ(Sent(MPS_STRATEGY), 0); // no strategy change, no packet
}

// Calls GarageJoinAction directly to reach three refusals in turn. They differ in what has gone
// out: a false start holds back the strategy too, a blocked start lets it go, and a full store
// must not mark the car change as sent.
TEST_F(GarageLiveGame, FalseStartBlockedStartAndAFullStoreRefuseTheCarChange) {
    GarageScreen& garage = Open();
    garage.strategyChanged = true;
    g_falseStartFlag = true;
    GarageJoinAction(garage, GARAGE_ACTION_CAR_CHANGE);
    EXPECT_TRUE(LineSaid("FALSE START"));
    EXPECT_TRUE(garage.strategyChanged); // nothing went, the strategy neither
    g_falseStartFlag = false;

    // A car on the layout's start place blocks it; the strategy goes first, once.
    const LayoutMarkers markers = g_layout.markers;
    g_racePath.layoutStart = true;
    g_layout.markers.startPosition = {};
    loop->GiveCar(ownId);
    GarageJoinAction(garage, GARAGE_ACTION_CAR_CHANGE);
    EXPECT_TRUE(LineSaid("Could not join : Start is blocked"));
    // The second try finds the strategy already sent, so the host counts one strategy packet after
    // two refusals.
    GarageJoinAction(garage, GARAGE_ACTION_CAR_CHANGE);
    g_racePath.layoutStart = false;
    g_layout.markers = markers;
    HostFrame();
    EXPECT_EQ(Sent(MPS_STRATEGY), 1);
    EXPECT_EQ(Sent(MPS_CAR_INFO), 0);

    Conn& own = g_connections.connections[1];
    // Each frame pushed leaves less room in this guest's store, so the loop below ends as soon as
    // a car change would no longer fit.
    const std::vector<uint8_t> filler(200, 0);
    while (!IsStoreTooFull(kCarInfoSize)) PushStoreFrame(own, filler.data(), static_cast<uint32_t>(filler.size()));
    GarageJoinAction(garage, GARAGE_ACTION_CAR_CHANGE);
    EXPECT_TRUE(LineSaid("Avoiding buffer overflow"));
    EXPECT_FALSE(garage.waitingForJoin);
    EXPECT_EQ(g_raceState->FindPlayerById(ownId)->carChangeSent, 0);
}

} // namespace
} // namespace qv
