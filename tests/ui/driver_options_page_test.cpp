// The options menu's Driver page over a parent screen, in a fresh game
// folder: profiles made, switched, renamed and deleted as files, with the
// names that are refused; a rename or delete that cannot be done loses and
// changes nothing; the body model steps over models that cannot be chosen;
// the helmet keeps the skin's name after "HEL_"; the auto clutch row follows
// the selected car's gearbox; a refused driver change keeps the page open;
// the driver's figure stands in a default pose of its body and is drawn on
// the page, after a race's scene, or named on a dedicated host.
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/language_files.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/trig_tables.h"
#include "gfx/graphics_engine.h"
#include "gfx/render_engine.h"
#include "net/connections.h"
#include "net/store_ring.h"
#include "platform/image.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/driver_bodies.h"
#include "scene/driver_preview.h"
#include "scene/helmet_model.h"
#include "scene/scene_drawing.h"
#include "tests/support/game_folder.h"
#include "tests/support/game_font.h"
#include "tests/support/recording_engine.h"
#include "tests/support/screen_clicks.h"
#include "tests/support/store_loop.h"
#include "tests/support/test_bodies.h"
#include "ui/control_list.h"
#include "ui/driver_options_page.h"
#include "ui/interface_geometry.h"
#include "ui/option_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

// With compressed skins the picker lists DDS files alone: the JPG helmets are
// converted first, one a frame, and the picker opens once none is left.
TEST_F(DriverPage, CompressedSkinsAreConvertedBeforeTheHelmetPickerOpens) {
    g_settings.localSkinsDds = 1;
    for (const char* name : {"HEL_Blue", "HEL_Red"}) {
        fs::create_directories("data/skins");
        const platform::Image image{8, 8, std::vector<uint8_t>(8 * 8 * 3, 200)};
        ASSERT_TRUE(platform::SaveJpegFile(std::string("data/skins/") + name + ".jpg", image, 90));
    }
    Open();
    const InterfaceControl* helmet = Find(g_driverProfile.helmet.data());
    ASSERT_NE(helmet, nullptr);
    auto converted = [] {
        return fs::is_regular_file("data/skins_dds/HEL_Blue.dds") +
               fs::is_regular_file("data/skins_dds/HEL_Red.dds");
    };
    test::ClickOn(*helmet);
    EXPECT_EQ(converted(), 1) << "one at the click";
    EXPECT_EQ(page->subScreen, nullptr);
    Frame();
    EXPECT_EQ(converted(), 2);
    Frame();
    ASSERT_NE(page->subScreen, nullptr) << "the picker";
    Frame();
    EXPECT_TRUE(test::ListShows("HEL_Blue"));
    EXPECT_TRUE(test::ListShows("HEL_Red"));
    page->subScreen->key(page->subScreen, kVkEscape);
    Frame();
    Frame();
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

// Closed in a running race, the page tells every machine what changed: the
// race's own record takes the new name, body and helmet. A name another
// driver of the race has keeps the page open over the message.
TEST_F(DriverPage, ClosingInARunningRaceTellsTheRaceWhatChanged) {
    test::StoreLoop loop(2, 0);
    CopyStringPadded(g_connections.connections[0].playerName, "Alice", kPlayerNameSize);
    const uint8_t id = loop.AddPlayer(0, "Alice", PLAYER_LOCAL_HUMAN);
    loop.AddPlayer(1, "Bob", PLAYER_REMOTE_HUMAN);
    const int32_t savedSession = g_sessionState;
    g_sessionState = SESSION_STATE_LIVE;
    g_driverBodies.records.resize(3);
    for (HumanPartRecord& record : g_driverBodies.records) record.flags = kHumanPartDriver;
    g_driverProfile.profileValue = 0;
    Open();

    ChangeDriverName(page, "Bob");
    page->key(page, kVkEscape);
    Frame();
    EXPECT_EQ(parent.subScreen, page);
    EXPECT_TRUE(ShowsMessage("Can't have the same name as another driver"));

    ChangeDriverName(page, "Carl");
    StepBodyModel(page, true);
    SetHelmetSkin(page, "HEL_Red");
    page->key(page, kVkEscape);
    Frame();
    EXPECT_EQ(parent.subScreen, nullptr);
    loop.Receive(1, {}); // the store frame with what this machine queued
    const RacePlayer* own = g_raceState->FindPlayerById(id);
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->join.name.data(), "Carl");
    EXPECT_EQ(own->join.body, 1);
    EXPECT_STREQ(own->join.helmet.data(), "Red");
    g_sessionState = savedSession;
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

// Body 0 has a seated and a standing (default) animation, its key's first bone
// 5 m and 1 m up; body 1 has none. Record 0 is a driver of body 0, record 1
// a track figure of body 1.
HumanModel PreviewBodies() {
    HumanModel model;
    model.loaded = true;
    HumanBody body;
    body.density = 1000;
    BodyBone bone;
    bone.halfExtents = {0.1f, 0.1f, 0.1f};
    bone.position = {0, 0, kFixedOne / 2};
    body.bones = {bone};
    auto keyAt = [](int32_t metres) {
        FixedTransform t = kIdentityFixedTransform;
        t.position.z = metres * kFixedOne;
        return AnimKey{0, {t}};
    };
    BodyAnimRecord seated;
    seated.kindMask = kAnimKindFigurePose1;
    seated.first.keys = {keyAt(5)};
    BodyAnimRecord standing;
    standing.kindMask = kAnimKindDefault | kAnimKindFigurePose2;
    standing.first.keys = {keyAt(1)};
    model.bodies = {body, body};
    model.bodies[0].records = {seated, seated, standing};
    HumanPart part;
    part.model = test::BoxModel("figure", {-0.2f, -0.2f, -0.9f}, {0.2f, 0.2f, 0.9f});
    part.model.groupCount = 1;
    model.parts.push_back(std::move(part));
    model.records = {{kHumanPartDriver, 0, 1, 0, 0, {}}, {kHumanPartFigure, 1, 1, 0, 0, {}}};
    return model;
}

class DriverPagePreview : public DriverPage {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        BuildTrigTables();
        BeginSceneFrame();
        std::swap(held, g_driverBodies);
        g_driverBodies = PreviewBodies();
        DriverPage::SetUp();
        g_driverProfile.profileValue = 0;
    }
    void TearDown() override {
        DriverPage::TearDown();
        g_driverBodies.Free();
        std::swap(held, g_driverBodies);
        g_afterSceneHook = nullptr;
        g_hostLevel = HOST_LEVEL_ORDINARY;
        EndSceneFrame();
    }
    // Draw calls of one page frame.
    uint64_t DrawsOfAFrame() {
        const uint64_t before = engine.Device().DrawCallCount();
        Frame();
        return engine.Device().DrawCallCount() - before;
    }

    test::RecordingEngine engine;
    HumanModel held;
};

TEST_F(DriverPagePreview, TheFigureStandsInADefaultPoseOfItsBody) {
    DriverPreview preview;
    for (uint32_t seed = 0; seed < 8; ++seed) {
        g_gameClock.seed = seed;
        ASSERT_EQ(BuildDriverPreviewPose(preview, 0), 0);
        ASSERT_EQ(preview.pose.bones.size(), 1u);
        EXPECT_EQ(preview.pose.bones[0].position.z, kFixedOne) << "seed " << seed;
    }
    // A model past the records is the first; a body without animations stands as its rig does.
    EXPECT_EQ(BuildDriverPreviewPose(preview, 7), 0);
    EXPECT_EQ(BuildDriverPreviewPose(preview, 1), 1);
    ASSERT_EQ(preview.pose.bones.size(), 1u);
    EXPECT_EQ(preview.pose.bones[0].position.z, kFixedOne / 2);
    FreeDriverPreview(preview);
}

TEST_F(DriverPagePreview, TheFigureIsDrawnOnThePageAfterARacesSceneOrNamedOnAHost) {
    // On the plain interface frame the page draws it, at the right of the screen beside its buttons.
    Open();
    EXPECT_GT(DrawsOfAFrame(), 0u);
    EXPECT_EQ(g_afterSceneHook, nullptr);
    const float halfPlane = 1.1f * GetInterfaceGeometry().inverseAspect / 2;
    for (const WorldVertex& v : engine.Drawn3DVertices(8)) {
        ASSERT_GT(v.z, 1.0f);
        EXPECT_GT(v.x / v.z / halfPlane, 0.2f);
        EXPECT_LT(v.x / v.z / halfPlane, 1.0f);
        EXPECT_LT(std::abs(v.y / v.z / halfPlane * GetInterfaceGeometry().inverseAspect), 1.0f);
    }
    EXPECT_EQ(Find("man"), nullptr);

    // Over a race: after the race's next scene, once.
    PushFrameBackgroundMode(2);
    EXPECT_EQ(DrawsOfAFrame(), 0u);
    ASSERT_NE(g_afterSceneHook, nullptr);
    const uint64_t before = engine.Device().DrawCallCount();
    g_afterSceneHook();
    EXPECT_GT(engine.Device().DrawCallCount(), before);
    PopFrameBackgroundMode();

    // A dedicated host draws no figure: a button names the body and steps it as the left arrow does.
    g_afterSceneHook = nullptr;
    g_hostLevel = HOST_LEVEL_DEDICATED;
    EXPECT_EQ(DrawsOfAFrame(), 0u);
    EXPECT_EQ(g_afterSceneHook, nullptr);
    ASSERT_NE(Find("man"), nullptr);
    g_keys.ctrlDown = g_keys.shiftDown = 1; // the track figure can be chosen too
    test::ClickOn(*Find("man"));
    g_keys.ctrlDown = g_keys.shiftDown = 0;
    EXPECT_EQ(g_driverProfile.profileValue, 1u);
    Frame();
    EXPECT_NE(Find("woman"), nullptr);
}

// The helmet skin the figure wears stays in use while the page is open.
TEST_F(DriverPagePreview, TheFiguresHelmetSkinIsInUseWhileThePageIsOpen) {
    const std::string font = test::GeneratedFontPath();
    if (font.empty()) GTEST_SKIP() << "this build made no content";
    const fs::path generated = fs::path(font).parent_path().parent_path();
    fs::create_directories("data/hmn");
    fs::copy_file(generated / "hmn/helmet.sre", "data/hmn/helmet.sre");
    ASSERT_TRUE(LoadHelmetModel());
    fs::create_directories("data/skins");
    const platform::Image red{64, 64, std::vector<uint8_t>(64 * 64 * 3, 200)};
    ASSERT_TRUE(platform::SaveJpegFile("data/skins/HEL_Red.jpg", red, 90));
    g_driverProfile.helmet = {'R', 'e', 'd'};
    Open();
    EXPECT_TRUE(IsDriverPageHelmet("HEL_Red"));
    EXPECT_TRUE(IsDriverPageHelmet("hel_RED")) << "case ignored";
    EXPECT_FALSE(IsDriverPageHelmet("HEL_Blue"));
    CloseScreen(page);
    Frame();
    EXPECT_FALSE(IsDriverPageHelmet("HEL_Red")) << "the page is closed";
    FreeHelmetModel();
}

} // namespace
} // namespace qv
