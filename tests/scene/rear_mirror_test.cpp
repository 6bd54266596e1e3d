// The rear mirror: when a frame has a mirror pass and what it shows, the
// pass on the recording device (its viewport, its lowered detail, every swap
// undone), where the on-screen strip lies and how wide the frames are; and
// the names over the cars, shifted the other way in the mirror.
#include "scene/rear_mirror.h"

#include "core/keys.h"
#include "core/settings.h"
#include "core/trig_tables.h"
#include "gfx/interface_textures.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/text_3d.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "net/connections.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/custom_views.h"
#include "scene/name_tags.h"
#include "scene/scene_drawing.h"
#include "scene/view_modes.h"
#include "scene/view_settings.h"
#include "tests/support/game_font.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_cars.h"
#include "vehicle/car_object.h"
#include "world/mesh_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr float kPi = 3.14159265f;

// RaceMirrorValue answers as two bits: 1 for the car's own glass, 2 for the strip on the screen, 3
// for both. The cockpit takes them from g_settings.mirrorInternal, the custom view from
// g_customViews.mirrorMode. Looking aside keeps bit 1 alone, so a setting of 3 gives 1 and a
// setting of 2 gives 0.
TEST(RearMirror, TheValueFollowsTheViewAndTheLook) {
    GameSession session;
    CarObject car;
    session.viewedCar = &car;
    // These three values are global and outlive the test. The checks are EXPECTs, which do not
    // leave the function, so the restore at the end is reached even when a case fails.
    const int32_t savedInternal = g_settings.mirrorInternal;
    const uint8_t savedCustom = g_customViews.mirrorMode;
    const int32_t savedPass = g_viewCamera.customPassType;
    struct Case {
        const char* what;
        int32_t viewMode, lookState, internal, custom, customPass;
        int32_t value;
    } cases[] = {
        {"cockpit, both", VIEW_DRIVER, LOOK_STRAIGHT, 3, 0, 2, 3},
        {"cockpit, off", VIEW_DRIVER, LOOK_STRAIGHT, 0, 3, 2, 0},
        {"looking back", VIEW_DRIVER, LOOK_BACK, 3, 3, 2, 0},
        {"looking aside: the car's glass alone", VIEW_DRIVER, LOOK_LEFT, 3, 3, 2, 1},
        {"looking aside, screen only", VIEW_DRIVER, LOOK_RIGHT, 2, 3, 2, 0},
        {"follow view", VIEW_FOLLOW, LOOK_STRAIGHT, 3, 3, 2, 0},
        {"custom view", VIEW_CUSTOM, LOOK_STRAIGHT, 0, 3, 2, 3},
        {"custom view of a plain pass: the screen's alone", VIEW_CUSTOM, LOOK_STRAIGHT, 0, 3, 1, 2},
    };
    for (const Case& c : cases) {
        session.viewMode = c.viewMode;
        session.lookState = c.lookState;
        g_settings.mirrorInternal = c.internal;
        g_customViews.mirrorMode = static_cast<uint8_t>(c.custom);
        g_viewCamera.customPassType = c.customPass;
        EXPECT_EQ(RaceMirrorValue(session), c.value) << c.what;
    }
    // The cockpit looking straight ahead with both bits set would give 3, so each zero below comes
    // from the one condition under test. For the same reason the free view is switched off again
    // before the car is taken away.
    session.viewMode = VIEW_DRIVER;
    session.lookState = LOOK_STRAIGHT;
    g_settings.mirrorInternal = 3;
    session.freeView = true;
    EXPECT_EQ(RaceMirrorValue(session), 0) << "free view";
    session.freeView = false;
    session.viewedCar = nullptr;
    EXPECT_EQ(RaceMirrorValue(session), 0) << "no car";
    g_settings.mirrorInternal = savedInternal;
    g_customViews.mirrorMode = savedCustom;
    g_viewCamera.customPassType = savedPass;
}

// The centre moves in proportion to the pitch and stops at -pi/8. Level or upward gives -0.8333,
// halfway at -pi/16 gives half the shift (-0.8666), and both -pi/8 and -pi/2 give -0.8999. The
// height stays the same throughout.
TEST(RearMirror, TheStripRisesWithTheDownwardPitchAndFramesStayAPixelWide) {
    struct Case {
        float pitch;
        float centre;
    } cases[] = {{0.2f, -0.8333f}, {0, -0.8333f}, {-kPi / 16, -0.8666f}, {-kPi / 8, -0.8999f}, {-kPi / 2, -0.8999f}};
    for (const Case& c : cases) {
        const MirrorStrip strip = RearMirrorStrip(c.pitch, false);
        EXPECT_NEAR(strip.centreY, c.centre, 1e-4f) << c.pitch;
        EXPECT_NEAR(strip.halfHeight, 0.08333f, 1e-5f);
    }
    // With the second argument true the centre is fixed: -pi/8 would otherwise have moved it to
    // the end of its range. The strip is also a little lower in height, 0.075 against 0.08333.
    EXPECT_EQ(RearMirrorStrip(-kPi / 8, true).centreY, -0.65f);
    EXPECT_EQ(RearMirrorStrip(0, true).halfHeight, 0.075f);
    // At 640 x 480 and 3840 x 1024 a border is whole pixels and at least one.
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{3840, 1024}, std::pair{100000, 100000}}) {
        // The picture spans -1 to 1, so one pixel is 2 divided by the size in pixels: 0.003125
        // across at a width of 640.
        const float px = 2.0f / static_cast<float>(w), py = 2.0f / static_cast<float>(h);
        const float aspect = static_cast<float>(h) / static_cast<float>(w);
        // The nominal size is multiplied by height / width for the vertical borders, so both
        // directions look equally thick. At 640 x 480 that is 0.0045 across and 0.006 down, 1.44
        // pixels either way, and the border has to be at least 2 pixels.
        for (const auto& [size, pixel] : {std::pair{0.006f * aspect, px}, std::pair{0.006f, py}}) {
            const float border = FrameBorder(size, pixel);
            EXPECT_GE(border, pixel) << w << " x " << h;
            EXPECT_NEAR(border / pixel, std::round(border / pixel), 1e-3f) << w << " x " << h;
            // Strictly greater: the border is rounded up, never down to a thinner frame. The
            // 100000 x 100000 case tries this where the nominal size is already about 300 pixels.
            EXPECT_GT(border, size) << w << " x " << h;
        }
    }
}

// A mesh object that notes the detail settings the pass draws it with.
struct NotedPass {
    // Stays -1 unless BuildMesh runs, which is how the test tells a mesh that was left out from
    // one that was drawn.
    int32_t noTrees = -1;
    float lodScale = 0;
};
// The pass changes global settings only while it runs, so they have to be read from inside a draw;
// BuildMesh is the hook for that. The results go to a NotedPass owned by the test, which must
// outlive the mesh.
class NotingMesh : public MeshWorldObject {
public:
    NotingMesh(int32_t metresY, NotedPass& noted) : MeshWorldObject(FixedVec3{}), noted(noted) {
        boundCentre = {0, metresY * kFixedOne, kFixedOne};
        boundRadius = kFixedOne;
        lodCount = 1;
        // One level reaching 1000 m, far past the 15 m at which the test places its meshes, so
        // that direction and not distance decides which of them is drawn.
        lodLinks[0].distance = 1000 * kFixedOne;
    }
    bool Read(DataFile&, int32_t) override { return true; }
    int32_t TypeId() const override { return WOT_PLACED; }
    // Left empty so that the bounds set in the constructor stay as they are.
    void UpdateBounds() override {}
    void BuildMesh(int32_t, int32_t) override {
        noted.noTrees = g_settings.noTrees;
        noted.lodScale = g_lodDistanceScale;
    }
    NotedPass& noted;
};

// Sets up what a mirror pass needs: an engine with an open scene, the interface textures, a camera
// and a loaded car seen from the cockpit. GoogleTest runs TearDown even when SetUp skips or fails,
// and the test body not at all.
class MirrorPass : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        ASSERT_TRUE(engine.Create());
        const std::string font = test::GeneratedFontPath();
        if (font.empty() || !LoadFontFile(font.c_str())) GTEST_SKIP() << "this build made no content";
        ASSERT_EQ(LoadInterfaceTextures(), 1);
        SetDefaultViewSettings();
        InitMainCamera();
        car = test::LoadTestCar("ORO");
        ASSERT_NE(car, nullptr);
        session.viewedCar = car.get();
        session.viewMode = VIEW_DRIVER;
        // Opens the scene that the pass must leave open behind it; TearDown closes it.
        BeginSceneFrame();
    }
    void TearDown() override {
        EndSceneFrame();
        // The world is a local of the test body and is already destroyed here, so the global
        // pointer must not keep pointing to it.
        g_world = nullptr;
        ForgetInterfaceTextures();
        FreeFontTextures();
        UnloadFontFile();
        g_camera = Camera();
    }
    test::RecordingEngine engine;
    GameSession session;
    // Owns the car; session.viewedCar only borrows it.
    std::unique_ptr<CarObject> car;
};

TEST_F(MirrorPass, DrawsBehindWithLessDetailIntoTheMirrorRowsAndPutsEverythingBack) {
    World world;
    world.lightSchemes = {LightScheme{}};
    NotedPass behind, ahead;
    world.objects.push_back(std::make_unique<NotingMesh>(-15, behind));
    world.objects.push_back(std::make_unique<NotingMesh>(15, ahead));
    g_world = &world;
    ConfigSettings& s = g_settings;
    // s is a reference to the global settings, so this copy is what brings all of them back when
    // it is assigned to s further down.
    const ConfigSettings saved = s;
    // Not zero, because doubling a zero mask would show nothing: 1 has to arrive in the mesh as 2.
    s.noTrees = 1;
    s.noFlags = 2;
    s.noRubber = 1;
    s.mirrLod = 0.25f;
    // 1.5 / 0.25 = 6, which lies under the limit of 10, so the first pass shows the plain
    // division. The second, with 0.01, would come to 150 and is held at 10.
    g_lodDistanceScale = 1.5f;
    engine.Device().ClearLog();

    ASSERT_TRUE(DrawMirrorPass(session));
    // Into the mirror target's middle rows, then back to the back buffer.
    const std::vector<std::string> viewports = engine.Device().Log(DeviceCallKind::SET_VIEWPORT);
    // The viewport reads x 0, y 128, width 512, height 256. The leading blank in the pattern keeps
    // an x that merely ends in 0 from matching.
    EXPECT_NE(std::find_if(viewports.begin(), viewports.end(),
                           [](const std::string& v) { return v.find(" 0 128 512 256") != std::string::npos; }),
              viewports.end());
    const std::vector<std::string> targets = engine.Device().Log(DeviceCallKind::SET_RENDER_TARGET);
    // An ASSERT, since front() and back() of an empty list are undefined.
    ASSERT_GE(targets.size(), 2u);
    EXPECT_NE(targets.front(), targets.back());
    EXPECT_FALSE(g_renderEngine.overrideActive);
    EXPECT_TRUE(g_renderEngine.sceneOpen);
    // What lies behind the car is drawn, with the masks doubled and the
    // scale divided by "Mirr LOD "; what lies ahead is not.
    EXPECT_EQ(behind.noTrees, 2);
    EXPECT_NEAR(behind.lodScale, 6.0f, 1e-4f);
    EXPECT_EQ(ahead.noTrees, -1);
    // Every swap undone.
    EXPECT_EQ(s.noTrees, 1);
    EXPECT_EQ(s.noFlags, 2);
    EXPECT_EQ(s.noRubber, 1);
    // Compared exactly: the old value must be put back, not calculated back by multiplying.
    EXPECT_EQ(g_lodDistanceScale, 1.5f);
    // The scale never grows past 10.
    s.mirrLod = 0.01f;
    // Cleared so that the 6 of the first pass cannot pass for a result of the second.
    behind = {};
    ASSERT_TRUE(DrawMirrorPass(session));
    EXPECT_NEAR(behind.lodScale, 10.0f, 1e-4f);
    s = saved;

    // No viewed car, or no mirror target: no pass.
    session.viewedCar = nullptr;
    EXPECT_FALSE(DrawMirrorPass(session));
    // The car comes back first, so that the next refusal is due to the lost mirror target alone.
    session.viewedCar = car.get();
    ForgetInterfaceTextures();
    EXPECT_FALSE(DrawMirrorPass(session));
}

TEST(NameTags, FadeOverTheLastFifthOfTheirReach) {
    struct Case {
        float d, reach;
        uint32_t alpha;
    } cases[] = {{0, 60, 255}, {48, 60, 255}, {54, 60, 127}, {59.9f, 60, 2}, {60, 60, 0}, {9.6f, 12, 255}, {12, 12, 0}};
    for (const Case& c : cases) {
        const uint32_t colour = NameTagColour(c.d, c.reach);
        EXPECT_EQ(colour >> 24, c.alpha) << c.d << " of " << c.reach;
        EXPECT_EQ(colour & 0xFFFFFF, 0xA0F050u);
    }
}

// Places one bare car in front of a camera at the origin and gives it to player 0. No engine is
// created, so the tests look at the prepared tag and the queued glyphs rather than at device
// calls.
class NameTagPlacing : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        const std::string font = test::GeneratedFontPath();
        if (font.empty() || !LoadFontFile(font.c_str())) GTEST_SKIP() << "this build made no content";
        g_camera = Camera();
        g_camera.position = {};
        // Looking along +y: right x, up z, depth y.
        SetFixedMat3(g_camera.view, kFixedOne, 0, 0, 0, 0, kFixedOne, 0, kFixedOne, 0);
        SetViewportAndProjection(0, 0, 800, 600, 0, 0, 2, 2);
        race = &CreateRaceState();
        car = std::make_unique<CarObject>();
        race->players[0].car = car.get();
        std::snprintf(race->players[0].join.name.data(), race->players[0].join.name.size(), "%s",
                      "ABCDEFGHIJKLMNOPQRSTUVW"); // 23 characters, as long as a name gets
    }
    void TearDown() override {
        // The fixture owns the car, so the race's slot is emptied before the race state goes. The
        // pointer is null when SetUp skipped before creating the race.
        if (race != nullptr) race->players[0].car = nullptr;
        DeleteRaceState();
        UnloadFontFile();
        g_camera = Camera();
        g_zoomLodFactor = 1;
    }
    void PlaceAt(float metresAhead) { car->position = {0, static_cast<int32_t>(metresAhead * kFixedOne), 0}; }
    RaceState* race = nullptr;
    std::unique_ptr<CarObject> car;
};

// Every PrepareNameTag call rewrites the same tag in the car, and a hidden tag is one with an
// empty text. The case at 60 m follows a shown one at 59.99 m, so it also proves that old text is
// removed. In the mirror the reach is 12 m instead of 60.
TEST_F(NameTagPlacing, NearFarAndMirrored) {
    const CarNameTag& tag = car->visual.nameTag;
    struct Case {
        float ahead;
        bool mirror;
        bool shown;
    } cases[] = {{0.1f, false, false}, {-5, false, false}, {30, false, true},  {59.99f, false, true},
                 {60, false, false},   {8, true, true},    {12, true, false}, {20, true, false}};
    for (const Case& c : cases) {
        PlaceAt(c.ahead);
        PrepareNameTag(race->players[0], c.mirror);
        EXPECT_EQ(tag.text[0] != '\0', c.shown) << c.ahead << (c.mirror ? " in the mirror" : "");
        if (!c.shown) continue;
        EXPECT_STREQ(tag.text.data(), "ABCDEFGHIJKLMNOPQRSTUVW");
        EXPECT_NEAR(tag.z, c.ahead, 1e-3f);
        EXPECT_NEAR(tag.y, 1.5f, 1e-3f);
        EXPECT_EQ(tag.mirror, c.mirror);
        // Centred on the car: from its left end, or in the flipped mirror from its right end.
        const float half = MeasureText(tag.text.data(), kNameTagCharacterWidth, 0) / g_textAspectFactor / 2;
        // Makes the next check mean something: with a width near zero, the left and the right end
        // would both pass.
        EXPECT_GT(half, 1.0f);
        EXPECT_NEAR(tag.x, c.mirror ? half : -half, 1e-3f);
    }
    // The text queued for the picture runs right from the left end, leftwards in the mirror.
    for (const bool mirror : {false, true}) {
        PlaceAt(mirror ? 8.0f : 30.0f);
        PrepareNameTag(race->players[0], mirror);
        QueueText3D(tag.text.data(), tag.x, tag.y, kNameTagCharacterWidth, kNameTagHeight, tag.colour, tag.mirror, 0);
        // One glyph for each of the 23 letters. An ASSERT, because glyph 22 is read below.
        ASSERT_EQ(Text3DCount(), 23u);
        const Glyph3D& first = Text3DGlyph(0);
        const Glyph3D& last = Text3DGlyph(22);
        EXPECT_EQ(mirror, last.x0 < first.x0) << mirror;
        EXPECT_NEAR(first.x0, tag.x, 1e-5f);
        EXPECT_LT(first.y1, first.y0); // y up: the glyph hangs down from its top
        DrawQueuedText3D(tag.z, mirror); // no device: empties the list
        // Without the emptying, the second round would count 46 glyphs.
        EXPECT_EQ(Text3DCount(), 0u);
    }
    // A lagging car of another machine shows its lag instead.
    car->isRemote = 1;
    car->stateLate = 1;
    // 250 - 100 = 150 steps since the last state, shown as 1.50: a step counts as a hundredth of a
    // second.
    car->stepCount = 250;
    car->lastStateStep = 100;
    PlaceAt(30);
    PrepareNameTag(race->players[0], false);
    EXPECT_STREQ(tag.text.data(), "LAG (1.50)");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(NameTagPlacing, CtrlShiftShowsTheConnectionsUserName) {
    const CarNameTag& tag = car->visual.nameTag;
    PlaceAt(30);
    const ConnectionTable savedConnections = g_connections;
    // Two connections make 0 and 1 valid, so the case with index 2 points just past the end and
    // falls back to the driver's name.
    g_connections.count = 2;
    std::snprintf(g_connections.connections[1].userName, kUserNameSize, "%s", "quick_fox");
    struct Case {
        bool ctrl, shift;
        uint8_t connection;
        const char* userName;
        const char* text;
    } cases[] = {
        {true, true, 1, "quick_fox", "quick_fox"},
        {true, false, 1, "quick_fox", "ABCDEFGHIJKLMNOPQRSTUVW"},
        {false, true, 1, "quick_fox", "ABCDEFGHIJKLMNOPQRSTUVW"},
        {true, true, 2, "quick_fox", "ABCDEFGHIJKLMNOPQRSTUVW"}, // no such connection
        {true, true, 1, "", "ABCDEFGHIJKLMNOPQRSTUVW"},          // none given: the driver's name
        // A user name that fills its field to the end is taken whole, no further.
        {true, true, 1, "ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUVWX"},
    };
    for (const Case& c : cases) {
        // Copies the terminator only if it fits. The longest name therefore fills the field
        // without one, which snprintf could not produce, and the reader has to stop at the field's
        // size.
        std::memcpy(g_connections.connections[1].userName, c.userName,
                    std::min<size_t>(std::strlen(c.userName) + 1, kUserNameSize));
        race->players[0].join.connectionIndex = c.connection;
        g_keys.ctrlDown = c.ctrl ? 1 : 0;
        g_keys.shiftDown = c.shift ? 1 : 0;
        PrepareNameTag(race->players[0], false);
        EXPECT_STREQ(tag.text.data(), c.text) << c.ctrl << c.shift << int{c.connection} << c.userName;
    }
    // The keys are global too; left down, they would turn the tags of later tests into user names.
    g_keys.ctrlDown = g_keys.shiftDown = 0;
    race->players[0].join.connectionIndex = 0;
    g_connections = savedConnections;
}

TEST(NameTagText, ATagIsOneDrawOfItsFontPage) {
    test::RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    const std::string font = test::GeneratedFontPath();
    if (font.empty() || !LoadFontFile(font.c_str())) GTEST_SKIP() << "this build made no content";
    ASSERT_TRUE(BuildFontTextures());
    BeginSceneFrame();
    engine.Device().ClearLog();
    for (const bool mirror : {false, true}) {
        // "Driver 12" has nine characters, one of them the blank, so eight quads of 4 vertices and
        // 2 triangles: the 32 and the 16 in the logged draw. Mirrored text must cost the same.
        DrawText3D("Driver 12", 0, 1, 20, kNameTagCharacterWidth, kNameTagHeight, 0xFFA0F050u, mirror, 0);
        // DrawText3D both queues and draws, so nothing is left over to join the next text's draw.
        EXPECT_EQ(Text3DCount(), 0u);
    }
    // Eight glyphs (the blank only advances): one draw of 8 quads each time.
    EXPECT_EQ(engine.Device().Log(DeviceCallKind::DRAW),
              (std::vector<std::string>{"DrawIndexedPrimitive 4 0 32 0 16", "DrawIndexedPrimitive 4 0 32 0 16"}));
    EndSceneFrame();
    FreeFontTextures();
    UnloadFontFile();
}

} // namespace
} // namespace qv
