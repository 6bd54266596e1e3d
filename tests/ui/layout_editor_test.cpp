// The layout editor on a loaded road: the records it builds, its edit keys
// sending store packets that come back at once, its buttons, and its camera
// (view modes, the arrows with Ctrl, the limits of a looped path).
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/graphics_engine.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "race/game_session.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "core/screen.h"
#include "scene/camera.h"
#include "scene/scene_drawing.h"
#include "scene/free_camera.h"
#include "tests/support/game_folder.h"
#include "tests/support/message_area.h"
#include "tests/support/screen_clicks.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_world.h"
#include "ui/control_list.h"
#include "ui/interface_state.h"
#include "ui/layout_editor.h"
#include "ui/message_box.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace qv {
namespace {

// Runs the layout editor against small test worlds written to a game folder and loaded back. In
// the editing tests an edit key or button makes the editor build a record and send it as a store
// packet; a loopback sink dispatches that packet straight back, so the world and g_layout have
// changed by the time the call returns. The camera tests step the editor by hand and read
// g_camera, g_editorView or the camera movers' pose. Much of this state is global, so fixtures and
// tests set it before use and put back what later tests could trip over.
constexpr float kEditorTestPi = 3.14159265358979f;

// Hands every layout packet back at once, as the store of a single-player
// race does, and keeps what went out.
class EditorPacketLoop final : public LayoutPacketSink {
public:
    // The bytes are copied, so the caller's buffer need not outlive the call. Nothing reaches the
    // layout until SendStoreFrame runs.
    void AddStorePacket(const uint8_t* packet, size_t size) override { queue.emplace_back(packet, packet + size); }
    // Drains the queue in the order the packets were added and dispatches them on the caller's
    // stack, which lets a test check the layout right after a key press.
    void SendStoreFrame(bool) override {
        while (!queue.empty()) {
            // The packet is copied out and taken off the queue before it is dispatched. A handler
            // that queues another packet could move the vector's storage, so a reference to the
            // front would not do; the loop then picks up the addition in the same call.
            std::vector<uint8_t> packet = queue.front();
            queue.erase(queue.begin());
            sent.push_back(packet);
            DispatchLayoutPacket(packet.data(), packet.size(), 0);
        }
    }
    int32_t OwnConnection() const override { return 0; }

    std::vector<std::vector<uint8_t>> queue;
    std::vector<std::vector<uint8_t>> sent;
};

// An editor with edit permission, pointing at a loaded road with one cone shape to place. The
// sink, the layout, the keys and the editor view are globals shared with other tests, so SetUp
// gives them a known start.
class LayoutEditing : public ::testing::Test {
protected:
    void SetUp() override {
        test::TestWorld source = test::RoadTestWorld();
        // The index of the cone shape, which the tests hand to OnShapeButton and expect again in a
        // record's index byte. It has to be added before WriteFiles, since the world is loaded
        // from those files.
        cone = source.AddLayoutConeShape("cone");
        source.WriteFiles(folder);
        std::filesystem::create_directories(folder.Path() / "data" / "layout");
        // A fatal failure here leaves SetUp at once and googletest skips the test body, so no test
        // runs on a world that did not load.
        ASSERT_EQ(test::LoadTestWorld(world), LOAD_FINISHED);
        previousSink = SetLayoutPacketSink(&loop);
        ClearMessageLines();
        g_raceSetup = {};
        g_keys = {};
        g_editorView = {};
        editor.canEdit = true;
        // A point on the road, so that a test which never moves the pointer can still place
        // something.
        PointAt(0, 10);
    }
    void TearDown() override {
        CloseMessage();
        // The loop is a member of the fixture and dies with it. Without this the global sink would
        // keep pointing at a destroyed object.
        SetLayoutPacketSink(previousSink);
        g_layout = {};
        g_keys = {};
    }
    // A message over the editor (a box, the first time) goes with Esc.
    void CloseMessage() {
        if (editor.subScreen != nullptr) editor.subScreen->key(editor.subScreen, kVkEscape);
        // The assertion returns from this helper alone, not from the test that called it; the
        // failure is still recorded.
        ASSERT_FALSE(MessageBoxOpen());
    }

    // The pointer over the road at (x, y) metres.
    void PointAt(float x, float y) {
        editor.groundValid = true;
        // Metres become 16.16 fixed point: 1.5 m is 98304. The ground height is 0, the level of
        // the test road.
        editor.ground = {static_cast<int32_t>(x * 65536), static_cast<int32_t>(y * 65536), 0};
    }
    // A key held for one frame of the editor, then let go for one.
    void Press(int32_t key) {
        g_keys.keyDown[static_cast<size_t>(key)] = 1;
        editor.HandleEditKeys();
        // The second frame, with the key up, is what lets the next Press of the same key count as
        // a new one: a key that stays down over several frames acts once.
        g_keys.keyDown[static_cast<size_t>(key)] = 0;
        editor.HandleEditKeys();
    }
    // One frame of the editor's controls, in a list of their own.
    void AddControls() {
        // Without the reset the rows of an earlier frame would remain in the list, and ListShows
        // could find text the editor no longer adds.
        ResetControlList();
        AddLayoutEditorControls(editor, 0);
    }
    // Objects placed by the layout stand at the end of the world's list, after the world's own.
    // With 10 objects of which 2 are placed, the first placed one is at index 8. With none placed
    // the result is one past the end and must not go to Added.
    int32_t FirstAdded() const { return world.ObjectCount() - world.layoutObjectCount; }
    // Takes an index into the whole world list, not a count from the first placed object. The cast
    // is unchecked, so the index has to be that of a placed object.
    const PlacedObject& Added(int32_t index) const {
        return static_cast<const PlacedObject&>(*world.objects[static_cast<size_t>(index)]);
    }

    test::GameFolder folder;
    World world;
    EditorPacketLoop loop;
    LayoutPacketSink* previousSink = nullptr;
    LayoutEditor editor;
    int32_t cone = 0;
};

// The prefix is compared without regard to case. A name shorter than the prefix, such as "con",
// does not match it and falls into the general category, as the empty name does.
TEST(LayoutEditorShapes, CategoriesByNamePrefix) {
    EXPECT_EQ(ShapeCategory("chalk_line"), OBJECT_CATEGORY_CHALK);
    EXPECT_EQ(ShapeCategory("Cone_red"), OBJECT_CATEGORY_CONES);
    EXPECT_EQ(ShapeCategory("TYRE_stack"), OBJECT_CATEGORY_TYRES);
    EXPECT_EQ(ShapeCategory("con"), OBJECT_CATEGORY_OBJECTS);
    EXPECT_EQ(ShapeCategory(""), OBJECT_CATEGORY_OBJECTS);
}

// Positions are stored in sixteenths of a metre: 1.5 m gives 24 and 10.25 m gives 164. The width
// of 6.9 m is halved to 3.45 and kept as 3, which sits in the flags from bit 2 up, so 3 << 2. A
// heading of 0 is stored as byte 128.
TEST_F(LayoutEditing, RecordsOfEveryKind) {
    editor.width = 6.9f; // half-width 3 (rounded)
    editor.heading = 0;  // heading byte 128
    editor.selectedShape = cone;
    editor.marshalKind = MARSHAL_POINT_LEFT;
    PointAt(1.5f, 10.25f);
    struct Case {
        int32_t kind;
        int32_t circleKind;
        uint8_t flags;
        uint8_t index;
        uint8_t heading;
    };
    // The start marker carries no width, while the finish, checkpoint and circle records do. The
    // two low bits hold the checkpoint's number or the marshal's kind. A route checker goes
    // without the 0x80 bit and the heading, because its heading byte is used for the route index.
    const Case cases[] = {
        {EDITOR_RECORD_OBJECT, 0, 0, static_cast<uint8_t>(cone), 128},
        {EDITOR_RECORD_START, 0, 0x80, 0, 128},
        {EDITOR_RECORD_FINISH, 0, 0x80 | 3 << 2, 0, 128},
        {EDITOR_RECORD_CHECKPOINT1 + 2, 0, 0x80 | 3 << 2 | 3, 0, 128},
        {EDITOR_RECORD_CIRCLE, CIRCLE_RESTRICTED, 0x80 | 3 << 2 | MARSHAL_POINT_LEFT, 255, 128},
        {EDITOR_RECORD_CIRCLE, CIRCLE_ROUTE_CHECKER, 3 << 2, 255, 0}, // the caller sets the route index
    };
    for (const Case& c : cases) {
        // The record kind says no more than "circle"; the editor's own circleKind decides which
        // sort, so it must be set before BuildRecord. For the other kinds it is 0 here.
        editor.circleKind = c.circleKind;
        LayoutObject record;
        ASSERT_TRUE(editor.BuildRecord(record, c.kind)) << c.kind;
        EXPECT_EQ(record.x, 24) << c.kind;
        EXPECT_EQ(record.y, 164) << c.kind;
        EXPECT_EQ(record.flags, c.flags) << c.kind;
        EXPECT_EQ(record.index, c.index) << c.kind;
        EXPECT_EQ(record.heading, c.heading) << c.kind;
    }
    editor.groundValid = false;
    LayoutObject record;
    EXPECT_FALSE(editor.BuildRecord(record, EDITOR_RECORD_OBJECT)) << "no ground under the pointer";
}

TEST_F(LayoutEditing, PlacingObjectsTakesAKeyPressEach) {
    Press('O');
    EXPECT_TRUE(test::HasLiveLine("No object type is selected"));
    EXPECT_EQ(world.layoutObjectCount, 0);

    editor.OnShapeButton(cone);
    // Held over three frames: one object.
    g_keys.keyDown['O'] = 1;
    for (int i = 0; i < 3; ++i) editor.HandleEditKeys();
    g_keys.keyDown['O'] = 0;
    editor.HandleEditKeys();
    ASSERT_EQ(world.layoutObjectCount, 1);
    // A newly placed object becomes the selected one. It is the sole placed object here, so its
    // index equals FirstAdded.
    EXPECT_EQ(editor.selectedItem, FirstAdded());
    EXPECT_EQ(g_layout.state, LAYOUT_MODIFIED);

    // A press that came and went between two frames counts once.
    PointAt(2, 10);
    // keyDown is never set here, so the noted press is all the editor has to go by. The second
    // frame shows that the note is used up by the first and does not place another cone.
    editor.NoteKeyDown('O');
    editor.HandleEditKeys();
    editor.HandleEditKeys();
    ASSERT_EQ(world.layoutObjectCount, 2);

    g_keys.shiftDown = 1; // Shift+O is the options' key
    Press('O');
    g_keys.shiftDown = 0;
    EXPECT_EQ(world.layoutObjectCount, 2);

    // The refusal leaves the object count alone and tells the user why, so a press off the road is
    // not silently lost.
    PointAt(100, 100); // off the road: nothing under it
    Press('O');
    EXPECT_EQ(world.layoutObjectCount, 2);
    EXPECT_TRUE(test::HasLiveLine("Can't add : invalid position"));
}

// A start, a finish and a numbered checkpoint can each exist once. The second S is refused
// although the pointer has moved, so the rule is about the marker's kind and not its place; F and
// 2 then both succeed at that same point.
TEST_F(LayoutEditing, MarkersOnceEachAndALapWithThem) {
    Press('S');
    ASSERT_EQ(world.layoutObjectCount, 1);
    EXPECT_EQ(GetMarkerKind(Added(FirstAdded())), MARKER_START);
    EXPECT_EQ(editor.selectedShape, -1);
    PointAt(0, 15);
    Press('S');
    EXPECT_TRUE(test::HasLiveLine("A start position has already been created"));
    Press('F');
    Press('2');
    EXPECT_EQ(world.layoutObjectCount, 3);
    EXPECT_TRUE(LayoutMarkerExists(MARKER_CHECKPOINT2));
    // Every marker sends a race length of one lap.
    const std::vector<uint8_t> laps{MPS_LAYOUT_LAPS, 1, 0, 0};
    // Three packets for S, F and 2. The refused second S must not add a fourth.
    EXPECT_EQ(std::count(loop.sent.begin(), loop.sent.end(), laps), 3);

    // The marshall category places no markers.
    editor.OnCategoryButton(OBJECT_CATEGORY_MARSHALL);
    Press('3');
    EXPECT_FALSE(LayoutMarkerExists(MARKER_CHECKPOINT3));
}

// A move takes the object out of the list and adds it again at the end, so indices change under
// the test. After M the moved cone is the last object, and the editor's selection has to follow it
// there.
TEST_F(LayoutEditing, MovingTurningAndDeletingTheSelectedObject) {
    Press(kVkDelete);
    EXPECT_TRUE(test::HasLiveLine("No object is selected to delete"));
    Press('M');
    EXPECT_TRUE(test::HasLiveLine("No object is selected to move"));

    editor.OnShapeButton(cone);
    Press('O');
    PointAt(-2, 5);
    Press('O');
    ASSERT_EQ(world.layoutObjectCount, 2);
    const int32_t first = FirstAdded();

    // Its label selects it and takes its shape and heading; turned and moved.
    editor.OnObjectLabel(first);
    EXPECT_EQ(editor.selectedItem, first);
    EXPECT_EQ(editor.selectedShape, cone);
    // Set after the label was clicked, because clicking takes over the object's own heading and
    // would overwrite this one.
    editor.heading = kEditorTestPi / 2;
    PointAt(2, 12);
    Press('M');
    ASSERT_EQ(world.layoutObjectCount, 2);
    const PlacedObject& moved = Added(world.ObjectCount() - 1);
    EXPECT_EQ(editor.selectedItem, world.ObjectCount() - 1);
    EXPECT_EQ(moved.x, 2 * 65536);
    EXPECT_EQ(moved.y, 12 * 65536);
    // The heading travels in a single byte, so the object gets the nearest value that byte can
    // hold. The expected angle goes through the same encoding and decoding rather than being
    // compared with the exact quarter turn.
    EXPECT_NEAR(moved.heading, DecodeLayoutHeading(EncodeLayoutHeading(kEditorTestPi / 2)), 1e-6);

    // Moving it where nothing stands leaves it.
    PointAt(200, 0);
    Press('M');
    EXPECT_TRUE(test::HasLiveLine("Can't move : invalid position"));
    EXPECT_EQ(Added(world.ObjectCount() - 1).x, 2 * 65536);

    // Clicking the selected label deselects it; a label and DEL delete.
    editor.OnObjectLabel(editor.selectedItem);
    EXPECT_EQ(editor.selectedItem, -1);
    // The index `first` now belongs to the other cone, placed at (-2, 5): it slid down into that
    // place when the moved one went to the end. Either cone would do, since the count alone is
    // checked afterwards.
    editor.OnObjectLabel(first);
    Press(kVkDelete);
    EXPECT_EQ(world.layoutObjectCount, 1);
    EXPECT_EQ(editor.selectedItem, -1);
}

// Circles live in g_layout.circles, apart from the world's objects, and selectedItem is an index
// into that array while they are being edited. For a route checker the record's heading is its
// position in the route, which starts at 0.
TEST_F(LayoutEditing, CirclesKeepTheirPlaceAndRouteIndex) {
    editor.OnCategoryButton(OBJECT_CATEGORY_MARSHALL);
    editor.OnCircleKindButton(CIRCLE_ROUTE_CHECKER);
    editor.width = 2;
    Press('O');
    PointAt(0, 16);
    Press('O');
    ASSERT_EQ(g_layout.circleCount, 2);
    EXPECT_EQ(g_layout.circles[1].record.heading, 1) << "a new route checker goes last";

    editor.OnCircleLabel(0);
    EXPECT_EQ(editor.circleKind, CIRCLE_ROUTE_CHECKER);
    editor.groundValid = false; // no ground under the pointer: it stays
    Press('M');
    // 10 m in sixteenths of a metre, the place of the first press. With no ground point the move
    // has no target and must not fall back on an old one.
    EXPECT_EQ(g_layout.circles[0].record.y, 10 * 16);

    PointAt(2, 4);
    Press('M');
    ASSERT_EQ(g_layout.circleCount, 2);
    // The circle is looked up again through selectedItem, since moving it may have changed its
    // place in the array.
    const LayoutObject& moved = g_layout.circles[static_cast<size_t>(editor.selectedItem)].record;
    EXPECT_EQ(moved.y, 4 * 16);
    EXPECT_EQ(moved.heading, 0) << "it keeps its route index";

    Press(kVkDelete);
    EXPECT_EQ(g_layout.circleCount, 1);
}

// The minus and plus buttons step the race length within 1 to 190 laps as far as these cases go:
// minus at 1 and plus at 190 send nothing, plus at 1 sends 2, minus at 190 sends 189. A length of
// 250, beyond the range, also comes down to 189, so it is limited before the step.
TEST_F(LayoutEditing, LapsStopAtOneAndAtTheMost) {
    const auto lapsSent = [this] {
        int32_t count = 0;
        for (const auto& packet : loop.sent) count += packet[0] == MPS_LAYOUT_LAPS ? 1 : 0;
        return count;
    };
    struct Case {
        int32_t length;
        int32_t plus;
        int32_t sent; // the length sent, 0 none
    };
    for (const Case c : {Case{1, 0, 0}, Case{1, 1, 2}, Case{190, 1, 0}, Case{190, 0, 189}, Case{250, 0, 189}}) {
        g_raceSetup.raceLength = c.length;
        // Each case starts with an empty record, so the count and the last packet belong to this
        // press alone.
        loop.sent.clear();
        editor.OnLapsButton(c.plus);
        ASSERT_EQ(lapsSent(), c.sent != 0 ? 1 : 0) << c.length << " " << c.plus;
        // A case that sends nothing leaves the record empty, and back() on an empty vector is
        // undefined.
        if (c.sent != 0) {
            EXPECT_EQ(loop.sent.back()[1], c.sent);
        }
    }
}

// The object count on the panel adds circles to placed objects: two circles and then a start
// marker read as 2 and 3. The laps row depends on a start position, and its text comes from
// g_raceSetup, which the test sets itself.
TEST_F(LayoutEditing, ThePanelCountsObjectsWithCirclesAndShowsTheLaps) {
    AddControls();
    EXPECT_TRUE(test::ListShows("[empty]"));
    EXPECT_FALSE(test::ListShows("Clear all"));
    editor.OnCategoryButton(OBJECT_CATEGORY_MARSHALL);
    Press('O');
    PointAt(0, 20);
    Press('O');
    AddControls();
    EXPECT_TRUE(test::ListShows("objects : 2")) << "circles alone count";
    EXPECT_TRUE(test::ListShows("Clear all"));
    EXPECT_FALSE(test::ListShows("laps : 1")) << "no start position: no laps row";
    editor.OnCategoryButton(OBJECT_CATEGORY_CONES);
    Press('S');
    g_raceSetup.raceLength = 1; // the lap the marker sent, as the store hands it to the race
    AddControls();
    EXPECT_TRUE(test::ListShows("objects : 3"));
    EXPECT_TRUE(test::ListShows("laps : 1"));
    g_raceSetup.raceLength = 0; // a length code that gives no laps
    AddControls();
    EXPECT_TRUE(test::ListShows("error"));
}

TEST_F(LayoutEditing, AnInterfaceFrameOverTheViewHidesTheOptionRowsAndKeyHelp) {
    AddControls();
    EXPECT_TRUE(test::ListShows("Hide Keys :"));
    EXPECT_TRUE(test::ListShows("ESC - exit"));
    // The background mode is global and stacked, so the push is matched by a pop as soon as the
    // controls are built; otherwise later frames would be laid out as if an interface still
    // covered the view.
    PushFrameBackgroundMode(1);
    AddControls();
    PopFrameBackgroundMode();
    EXPECT_FALSE(test::ListShows("Hide Keys :"));
    EXPECT_FALSE(test::ListShows("ESC - exit"));
    EXPECT_TRUE(test::ListShows("[empty]")) << "the layout panel stays";
}

// Editing needs three things together: the place-objects flag set, the interface shown and the
// edit permission. The test takes away one at a time, restoring the earlier ones so that each
// refusal has a single cause.
TEST_F(LayoutEditing, NothingWithPlaceObjectsOffOrWithoutPermission) {
    EXPECT_TRUE(editor.EditingActive());
    g_editorView.flags &= ~kEditorPlaceObjects;
    EXPECT_FALSE(editor.EditingActive());
    g_editorView.flags |= kEditorPlaceObjects | kEditorHideInterface;
    EXPECT_FALSE(editor.EditingActive());
    g_editorView.flags &= ~kEditorHideInterface;
    editor.canEdit = false;
    EXPECT_FALSE(editor.EditingActive());
}

TEST_F(LayoutEditing, SavedLoadedAndClearedThroughCheckedNames) {
    const std::filesystem::path folderPath = folder.Path() / "data" / "layout";
    editor.OnShapeButton(cone);
    Press('O');
    Press('S');
    // Refused in turn for a path separator, for dots that would name a parent folder, for a
    // leading dot, for a prefix other than HA1_, and for length: the two joined literals make 35
    // characters. Saving and loading must apply the same check, so each name goes through both.
    for (const char* bad : {"HA1_a/b", "HA1_..", ".HA1_x", "XX1_other", "HA1_" "a_name_far_longer_than_31_chars"}) {
        editor.OnSaveName(bad);
        EXPECT_TRUE(MessageBoxOpen()) << bad << " is refused with a message";
        CloseMessage();
        editor.OnLoadName(bad);
        EXPECT_TRUE(MessageBoxOpen()) << bad;
        CloseMessage();
    }
    EXPECT_TRUE(std::filesystem::is_empty(folderPath)) << "a refused name writes nothing";
    EXPECT_EQ(world.layoutObjectCount, 2) << "and loads nothing";

    editor.OnSaveName("HA1_course");
    ASSERT_TRUE(std::filesystem::exists(folderPath / "HA1_course.lyt"));
    EXPECT_EQ(g_layout.state, LAYOUT_UNCHANGED);
    EXPECT_STREQ(g_layout.name.data(), "HA1_course");

    // Clearing also saves: it writes a file holding no objects under the bare prefix, which then
    // is the newer of the two files.
    editor.ClearAll();
    EXPECT_EQ(world.layoutObjectCount, 0);
    EXPECT_EQ(std::filesystem::file_size(folderPath / "HA1_.lyt"), 12u) << "the empty layout under the bare prefix";

    // Loading it again makes it the newest file without rewriting it.
    const auto written = std::filesystem::file_size(folderPath / "HA1_course.lyt");
    // The course file is set back by an hour, so it is clearly older than the empty layout just
    // written. The later comparison can then hold only if loading gives the file a new time, and
    // not through two writes falling close together.
    std::filesystem::last_write_time(folderPath / "HA1_course.lyt",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    editor.OnLoadName("HA1_course");
    EXPECT_EQ(world.layoutObjectCount, 2);
    EXPECT_EQ(std::filesystem::file_size(folderPath / "HA1_course.lyt"), written);
    EXPECT_GT(std::filesystem::last_write_time(folderPath / "HA1_course.lyt"),
              std::filesystem::last_write_time(folderPath / "HA1_.lyt"));

    // A damaged file leaves the layout as it was.
    std::filesystem::resize_file(folderPath / "HA1_course.lyt", written - 4);
    editor.OnLoadName("HA1_course");
    EXPECT_EQ(world.layoutObjectCount, 2);
}

// Three route checkers at y 4, 10 and 16 m get the indices 0, 1 and 2. An entry must be a whole
// number from 0 to 2, either bare or after the field's own "route index : " text, which is why
// "route index : 7" fails on its number while "route index : 0" is taken.
TEST_F(LayoutEditing, RouteIndexEntries) {
    editor.OnCategoryButton(OBJECT_CATEGORY_MARSHALL);
    editor.OnCircleKindButton(CIRCLE_ROUTE_CHECKER);
    editor.width = 2;
    for (const float y : {4.0f, 10.0f, 16.0f}) {
        PointAt(0, y);
        Press('O');
    }
    ASSERT_EQ(g_layout.circleCount, 3);
    editor.OnCircleLabel(0);
    const size_t sentBefore = loop.sent.size();
    for (const char* refused : {"x", "-1", "3", "", "1.5", "route index : 7"}) {
        editor.OnRouteIndexEntered(refused);
        EXPECT_TRUE(MessageBoxOpen()) << refused;
        CloseMessage();
    }
    editor.OnRouteIndexEntered("route index : 0"); // its own index
    EXPECT_EQ(loop.sent.size(), sentBefore) << "nothing sent";

    // The circle at y 4 m goes from index 0 to 2 and ends up last in the array, with the selection
    // on it. The other two must close the gap, which the sorted list of indices checks without
    // fixing which of them comes first.
    editor.OnRouteIndexEntered("2");
    ASSERT_EQ(g_layout.circleCount, 3);
    EXPECT_EQ(editor.selectedItem, 2);
    EXPECT_EQ(g_layout.circles[2].record.y, 4 * 16);
    EXPECT_EQ(g_layout.circles[2].record.heading, 2);
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < 3; ++i) indices.push_back(g_layout.circles[static_cast<size_t>(i)].record.heading);
    std::sort(indices.begin(), indices.end());
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2})) << "the others renumbered";
}

// Uses an editor made by CreateLayoutEditor, not the fixture's own, because it goes through the
// screen's whole life: created once, driven by its key callback, marked as not alive, then freed
// by its frame callback.
TEST_F(LayoutEditing, TheScreensKeysAndClosing) {
    Screen parent;
    InitScreen(&parent, nullptr, nullptr, nullptr, nullptr, "race", true);
    SetInRaceDisplayMode(DISPLAY_FULL);
    LayoutEditor* open = CreateLayoutEditor(&parent);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(g_layoutEditor, open);
    EXPECT_EQ(CreateLayoutEditor(&parent), nullptr) << "one editor at a time";
    EXPECT_FALSE(open->canEdit) << "no race of its own: a free camera only";
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_REDUCED) << "the race's panel and lap counter give way";
    EXPECT_EQ(g_editorView.mode, EDITOR_VIEW_LOW);

    open->key(open, kVkTab);
    EXPECT_EQ(g_editorView.mode, EDITOR_VIEW_HIGH);
    open->key(open, 'V');
    EXPECT_EQ(g_editorView.mode, EDITOR_VIEW_LOW);
    open->key(open, kVkSpace); // the interface hidden: the race's display back
    EXPECT_NE(g_editorView.flags & kEditorHideInterface, 0);
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_FULL);
    open->key(open, kVkSpace);
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_REDUCED);
    // With Shift held the space bar changes the object category and leaves the interface alone.
    g_keys.shiftDown = 1;
    open->key(open, kVkSpace);
    g_keys.shiftDown = 0;
    EXPECT_EQ(open->category, OBJECT_CATEGORY_TYRES);
    open->selectedShape = cone;
    // No object stands behind this index; it serves to show that C clears the selection along with
    // the shape.
    open->selectedItem = 3;
    open->key(open, 'C');
    EXPECT_EQ(open->selectedShape, -1);
    EXPECT_EQ(open->selectedItem, -1);

    // Esc without the edit permission closes at once; the next frame frees it.
    open->key(open, kVkEscape);
    EXPECT_FALSE(open->alive);
    // The frame callback frees the editor, so `open` must not be used after this call. A null
    // result tells the caller that the screen is gone.
    EXPECT_EQ(open->frame(open), nullptr);
    EXPECT_EQ(g_layoutEditor, nullptr);
    EXPECT_EQ(CurrentInRaceDisplayMode(), DISPLAY_FULL);
    EXPECT_EQ(g_editorView.mode, EDITOR_VIEW_GAME);
    // The parent is a local of this test, so no current screen is left set when it goes out of
    // scope.
    SetCurrentScreen(nullptr);
}

// In a network game a guest's edit permission comes from the ready mark of its own connection,
// read when the editor is created. That is why each value of the mark needs a new editor.
TEST_F(LayoutEditing, AGuestEditsOnlyWithItsReadyMark) {
    Screen parent;
    InitScreen(&parent, nullptr, nullptr, nullptr, nullptr, "race", true);
    GameSession session;
    g_gameSession = &session;
    const ConnectionTable savedConnections = g_connections;
    g_multiplayer.gameActive = true;
    g_connections.count = 2;
    g_connections.ownIndex = 1;
    for (const uint8_t ready : {0, 1}) {
        g_connections.connections[1].ready = ready;
        LayoutEditor* open = CreateLayoutEditor(&parent);
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->canEdit, ready != 0);
        EXPECT_EQ(open->EditingActive(), ready != 0) << "no edit keys without the ready mark";
        open->key(open, kVkEscape);
        ASSERT_FALSE(open->alive);
        // Frees the editor. Without it the next pass would get null, as a second editor is refused
        // while one exists.
        open->frame(open);
    }
    g_connections = savedConnections;
    g_multiplayer = {};
    g_gameSession = nullptr;
    SetCurrentScreen(nullptr);
}

// Three requests meet three states: unsaved changes bring up a question, a running transfer gives
// a message line, and with neither in the way the editor closes. In the first two the editor has
// to stay alive.
TEST_F(LayoutEditing, ExitAsksWhileModifiedAndWaitsForATransfer) {
    Screen parent;
    editor.parent = &parent;
    editor.alive = 1;
    g_layout.state = LAYOUT_MODIFIED;
    editor.RequestExit();
    EXPECT_TRUE(MessageBoxOpen()) << "Changes are not saved";
    EXPECT_TRUE(editor.alive);
    CloseMessage();
    g_layout.state = LAYOUT_UNCHANGED;
    g_layoutTransfer.pending = 3;
    editor.RequestExit();
    // Put back before the checks, so the transfer is out of the way for the last request.
    g_layoutTransfer.pending = 0;
    EXPECT_TRUE(editor.alive) << "Can't exit while loading";
    EXPECT_TRUE(test::HasLiveLine("Can't exit while loading"));
    editor.RequestExit();
    EXPECT_FALSE(editor.alive);
    SetCurrentScreen(nullptr);
}

// The host tells its guests once a second while its layout changes: race
// control 8, which cancels their votes (and shows nothing without one).
TEST_F(LayoutEditing, TheHostNoticesItsGuestsOnceASecondWhileTheLayoutChanges) {
    const ConnectionTable savedConnections = g_connections;
    const uint32_t savedGameMs = g_gameClock.gameMs;
    g_connections.count = 2;
    g_connections.ownIndex = 0;
    const auto notices = [this] {
        // Counts whole packets by value, and the count is never reset, so each expectation below
        // is a running total.
        return std::count(loop.sent.begin(), loop.sent.end(), std::vector<uint8_t>{MPS_RACE_CONTROL, 8, 0, 0});
    };
    const auto runFrames = [this](std::initializer_list<uint32_t> times) {
        for (const uint32_t ms : times) {
            g_gameClock.gameMs = ms;
            editor.NoticeGuests();
        }
    };
    g_layout.state = LAYOUT_MODIFIED;
    runFrames({5000, 5010});
    EXPECT_EQ(notices(), 0) << "single player";
    g_multiplayer.hosting = g_multiplayer.gameActive = true;
    // The interval is counted in game time from the last notice: 6000 sends, 6500 and 6999 are too
    // early, 7000 sends, 7990 is 10 ms short and 8000 sends.
    runFrames({6000, 6500, 6999, 7000, 7990, 8000});
    EXPECT_EQ(notices(), 3) << "at 6000, 7000 and 8000";
    g_layout.state = LAYOUT_UNCHANGED;
    runFrames({9000, 10000});
    EXPECT_EQ(notices(), 3) << "nothing changes";
    // The layout is unmodified here, so the pending transfer alone has to be enough for a notice.
    g_layoutTransfer.pending = 4;
    runFrames({11000});
    g_layoutTransfer.pending = 0;
    EXPECT_EQ(notices(), 4) << "a layout being sent";
    g_connections.ownIndex = 1;
    g_multiplayer.hosting = false;
    g_layout.state = LAYOUT_MODIFIED;
    runFrames({12000});
    EXPECT_EQ(notices(), 4) << "a guest sends none";
    g_connections = savedConnections;
    g_multiplayer = {};
    g_gameClock.gameMs = savedGameMs;
}

// --- The camera ----------------------------------------------------------------------------

class LayoutEditorCamera : public LayoutEditing {};

// Each view remembers its own height, in savedHeight with the low view first. Switching stores the
// height of the view being left and brings back that of the view being entered, so the 12 m set in
// the high view returns after a visit to the low one, while the pitch goes to the view's fixed
// value.
TEST_F(LayoutEditorCamera, ViewModesKeepTheirHeightAndPitch) {
    g_editorView.mode = EDITOR_VIEW_GAME;
    g_editorView.height = 1.5f;
    editor.savedHeight = {1.5f, kEditorHighViewHeight};
    // From the game view the next view is the high one.
    editor.SetViewMode((g_editorView.mode + 1) % 2);
    EXPECT_EQ(g_editorView.mode, EDITOR_VIEW_HIGH);
    EXPECT_EQ(g_editorView.height, kEditorHighViewHeight);
    EXPECT_EQ(g_camera.pitch, kEditorHighViewPitch);
    // Changed while the high view is on, so the next switch has to save it.
    g_editorView.height = 12;
    editor.SetViewMode(EDITOR_VIEW_LOW);
    EXPECT_EQ(g_editorView.height, 1.5f);
    EXPECT_EQ(g_camera.pitch, kEditorLowViewPitch);
    editor.SetViewMode(EDITOR_VIEW_HIGH);
    EXPECT_EQ(g_editorView.height, 12);
}

TEST_F(LayoutEditorCamera, ArrowPairsCancelAndCtrlSetsHeightAndRoll) {
    editor.SetViewMode(EDITOR_VIEW_LOW);
    g_camera.position = {0, 10 * 65536, 2 * 65536};
    // The first two entries are up and down. With all four held, the opposites cancel and
    // cameraMoved must stay false, since nothing really moved.
    g_keys.arrowHeld = {1, 1, 1, 1};
    editor.StepKeys(0.5f);
    EXPECT_EQ(g_camera.position.x, 0);
    EXPECT_EQ(g_camera.position.y, 10 * 65536);
    EXPECT_FALSE(editor.cameraMoved);

    g_keys.ctrlDown = 1;
    editor.roll = 0.5f;
    // Roll returns at a quarter turn a second: 0.2 s takes off about 0.314, leaving 0.186. The
    // full second that follows would take off far more than is left, so the roll has to stop at 0
    // and not swing to the other side.
    editor.StepKeys(0.2f); // both roll keys: back towards level
    EXPECT_NEAR(editor.roll, 0.5f - kEditorTestPi / 2 * 0.2f, 1e-5);
    editor.StepKeys(1);
    EXPECT_EQ(editor.roll, 0);

    g_keys.arrowHeld = {1, 0, 0, 0}; // Ctrl+up: higher, up to the low view's top
    g_editorView.height = 1;
    editor.StepKeys(1);
    EXPECT_FLOAT_EQ(g_editorView.height, 2);
    editor.StepKeys(1);
    EXPECT_FLOAT_EQ(g_editorView.height, kEditorLowViewTop);
    g_keys.arrowHeld = {0, 1, 0, 0};
    editor.StepKeys(10);
    EXPECT_FLOAT_EQ(g_editorView.height, kEditorLowestHeight);
}

TEST_F(LayoutEditorCamera, ZoomKeysMoveTheSineOfHalfTheFieldOfView) {
    const float savedFov = g_settings.editorFov;
    struct Case {
        std::vector<int32_t> keys;
        float seconds, fovBefore, fovAfter;
    };
    const auto degrees = [](float sine) { return std::asin(sine) * 360 / kEditorTestPi; };
    // In the last two cases both limits matter: a sine of 0.95 would still mean about 144 degrees
    // and is cut to 120, and 0.05 would mean under 6 degrees and is raised to 10.
    const Case cases[] = {
        {{'7'}, 1, 60, degrees(0.8f)},
        {{'6'}, 3, 60, degrees(0.5f + 3 * 0.0333f)},
        {{'6', '7'}, 1, 60, degrees(0.6f)},
        {{'4'}, 1, 60, degrees(0.2f)},
        {{'5'}, 3, 60, degrees(0.5f - 3 * 0.0333f)},
        {{'4', '5'}, 1, 60, degrees(0.4f)},
        {{'4', '7'}, 1, 60, 60},       // a pair of opposites: nothing
        {{'5', '6', '7'}, 1, 60, 60},  // any other set: nothing
        {{'7'}, 10, 60, 120},          // the sine stops at 0.95, the view at 120 degrees
        {{'4'}, 10, 60, 10},           // the sine stops at 0.05, the view at 10 degrees
    };
    for (const Case& c : cases) {
        g_keys = {};
        for (int32_t key : c.keys) g_keys.keyDown[static_cast<size_t>(key)] = 1;
        g_settings.editorFov = c.fovBefore;
        editor.StepZoomKeys(c.seconds);
        EXPECT_NEAR(g_settings.editorFov, c.fovAfter, 0.01f) << c.keys.size() << " keys from " << c.keys.front();
    }
    g_keys = {};
    g_settings.editorFov = savedFov;
}

// Without a race the row names nobody. While not following it shows the car nearest the camera,
// here the one 5 m away and not the one at 500 m; while following it shows the followed car
// whatever its distance.
TEST_F(LayoutEditorCamera, TheFollowRowNamesTheCarsDriver) {
    const int32_t savedFlags = g_settings.screenFlags;
    g_settings.screenFlags &= ~kEditorFollowCar;
    EXPECT_EQ(editor.FollowCarLabel(), "Follow car : (none^8)");
    RaceState& race = CreateRaceState();
    CarObject near, far;
    near.position = {0, 5 * 65536, 0};
    far.position = {0, 500 * 65536, 0};
    race.players[0].car = &far;
    race.players[1].car = &near;
    std::snprintf(race.players[0].join.name.data(), race.players[0].join.name.size(), "Far");
    std::snprintf(race.players[1].join.name.data(), race.players[1].join.name.size(), "Near");
    race.playerCount = 2;
    g_camera.position = {0, 0, 2 * 65536};
    EXPECT_EQ(editor.FollowCarLabel(), "Follow car : (Near^8)") << "not following: the nearest car";
    g_settings.screenFlags |= kEditorFollowCar;
    editor.followedCar = &far;
    EXPECT_EQ(editor.FollowCarLabel(), "Follow car : (Far^8)");
    editor.cameraMoved = true; // moved before the pause: not counted
    g_paused = true;
    editor.OnPauseToggled();
    EXPECT_EQ(editor.FollowCarLabel(), "Follow car : (Far^8)");
    editor.cameraMoved = true;
    EXPECT_EQ(editor.FollowCarLabel(), "Follow car : ^3(Far^3)") << "paused with the view moved";
    g_paused = false;
    // Both cars live on this test's stack. The editor and the race must let go of them before
    // DeleteRaceState, which would otherwise treat them as the race's own.
    editor.followedCar = nullptr;
    race.players[0].car = race.players[1].car = nullptr; // the test's own cars
    race.playerCount = 0;
    DeleteRaceState();
    g_settings.screenFlags = savedFlags;
}

// The first toggle sets the start post, UpdateMeasure moves the end post with the pointer, and the
// next toggle switches the measure off. From (0, 10) to (3, 14) is 3 m across and 4 m along, so 5
// m.
TEST_F(LayoutEditing, TheDistanceMeasureRunsBetweenItsPosts) {
    editor.groundValid = false;
    EXPECT_FALSE(editor.ToggleMeasure()) << "no ground under the pointer: no start";
    EXPECT_EQ(editor.measureState, MEASURE_OFF);
    PointAt(0, 10);
    ASSERT_TRUE(editor.ToggleMeasure());
    EXPECT_EQ(editor.measureState, MEASURE_STARTED);
    PointAt(3, 14);
    editor.UpdateMeasure();
    EXPECT_EQ(editor.measureState, MEASURE_ENDED);
    EXPECT_NEAR(editor.MeasuredDistance(), 5, 0.01f);
    AddControls();
    EXPECT_TRUE(test::ListShows("dist : 5.00 m"));
    editor.groundValid = false; // the pointer off the ground: the end post goes
    editor.UpdateMeasure();
    EXPECT_EQ(editor.measureState, MEASURE_STARTED);
    EXPECT_TRUE(editor.ToggleMeasure());
    EXPECT_EQ(editor.measureState, MEASURE_OFF);
    EXPECT_TRUE(loop.sent.empty()) << "measuring edits nothing";
}

// The fixture's editor has no path follower, so the height is measured from the ground under the
// camera. The camera starts 7 m up and has to come down to the 2 m of the view; the tolerance of
// 256 is 1/256 m in fixed point.
TEST_F(LayoutEditorCamera, HeightOverTheGroundWithoutAPath) {
    editor.SetViewMode(EDITOR_VIEW_LOW);
    g_editorView.height = 2;
    g_camera.position = {0, 10 * 65536, 7 * 65536};
    editor.KeepCameraAbovePath();
    EXPECT_NEAR(g_camera.position.z, 2 * 65536, 256); // the probe's step
    EXPECT_EQ(g_camera.position.y, 10 * 65536) << "no path: no limits";
}

// With a smoothing time of 0.5 s the camera aims at the car's place 0.25 s ahead: at 2 m/s that is
// 0.5 m. The car at 9 m gives a target of 9.5 m along the road, and the 3 m sideways offset from
// the moment following began is kept.
TEST_F(LayoutEditorCamera, FollowingACarKeepsTheOffsetAndEndsWithoutOne) {
    const int32_t savedFlags = g_settings.screenFlags;
    const float savedSoft = g_settings.editorSoft;
    g_settings.editorSoft = 0.5f;
    g_settings.screenFlags |= kEditorFollowCar;
    editor.OnFollowCarToggled(); // no race: no car
    EXPECT_EQ(g_settings.screenFlags & kEditorFollowCar, 0);

    RaceState& race = CreateRaceState();
    CarObject car;
    car.position = {0, 5 * 65536, 0};
    race.players[0].car = &car;
    race.playerCount = 1;
    editor.SetViewMode(EDITOR_VIEW_HIGH);
    g_camera.position = {3 * 65536, 5 * 65536, 30 * 65536};
    // Brings the movers to the camera position just assigned, so the offset to the car is not
    // taken from where an earlier test left them.
    ResetCameraMovers();
    g_settings.screenFlags |= kEditorFollowCar;
    editor.OnFollowCarToggled();
    ASSERT_TRUE(editor.Following());
    car.position.y = 9 * 65536; // 4 m on, at 2 m/s: predicted a further 0.5 m on
    car.velocity = {0, 2, 0};
    editor.StepCamera();
    FixedVec3 pose, direction; // where the movers take the camera
    GetCameraPose(pose, direction);
    EXPECT_NEAR(pose.x, 3 * 65536, 2);
    EXPECT_NEAR(pose.y, 9 * 65536 + 65536 / 2, 2);

    // Its car leaves the race: following ends.
    race.players[0].car = nullptr;
    race.playerCount = 0;
    editor.StepCamera();
    EXPECT_FALSE(editor.Following());
    EXPECT_EQ(g_settings.screenFlags & kEditorFollowCar, 0);
    DeleteRaceState();
    g_settings.screenFlags = savedFlags;
    g_settings.editorSoft = savedSoft;
}

// A program's camera request (RaceLink) over the road (x -4..4 m, y 0..20 m at z 0).
class LayoutEditorCameraRequest : public LayoutEditorCamera {
protected:
    void SetUp() override {
        LayoutEditorCamera::SetUp();
        saved = g_settings;
        g_settings.editorSoft = 0.5f;
        g_settings.screenFlags &= ~kEditorFollowCar;
        g_freeCamera = {};
        editor.SetViewMode(EDITOR_VIEW_LOW);
    }
    void TearDown() override {
        g_settings = saved;
        g_gameClock = savedClock;
        g_freeCamera = {};
        LayoutEditorCamera::TearDown();
    }
    static EditorCameraRequest Request(float x, float y, float z, uint16_t milliseconds) {
        EditorCameraRequest request;
        request.position = {static_cast<int32_t>(x * 65536), static_cast<int32_t>(y * 65536),
                            static_cast<int32_t>(z * 65536)};
        request.milliseconds = milliseconds;
        return request;
    }
    // The plane's half width is the tangent of half the viewing angle. The arc tangent doubled and
    // turned into degrees is therefore atan(w / 2) * 360 / pi; a width of 2 gives 90 degrees.
    static float PlaneFov() { return std::atan(FreeCameraPlaneWidth() / 2) * 360 / kEditorTestPi; }
    ConfigSettings saved;
    // Copied when the fixture is constructed, before SetUp or a test can change the clock.
    GameClock savedClock = g_gameClock;
};

// A request with a time of 0 is applied in one step and then dropped. One with a duration runs
// from the game time at which it is first stepped, 1000 here, so the 500 ms end at 1500, and
// StepCameraRequest returns true as long as the move lasts.
TEST_F(LayoutEditorCameraRequest, AtOnceThenOverItsTime) {
    EditorCameraRequest request = Request(1, 5, 6, 0);
    // A full turn is 65536 units, so this is a quarter turn.
    request.heading = 16384;
    request.pitch = 2000;
    request.roll = 8192; // an eighth of a turn
    request.fieldOfView = 40;
    request.highView = true;
    editor.cameraRequest = request;
    EXPECT_FALSE(editor.StepCameraRequest(0.02f)) << "at once: no move lasts";
    EXPECT_FALSE(editor.cameraRequest.has_value()) << "applied once";
    FixedVec3 pose, direction;
    GetCameraPose(pose, direction);
    EXPECT_EQ(pose.x, 65536);
    EXPECT_EQ(pose.y, 5 * 65536);
    EXPECT_EQ(g_camera.position.z, 6 * 65536) << "the movers stand at the pose";
    EXPECT_EQ(g_camera.heading, 16384);
    EXPECT_EQ(g_camera.pitch, 2000) << "the high view keeps the asked pitch";
    EXPECT_NEAR(editor.roll, kEditorTestPi / 4, 1e-4);
    EXPECT_EQ(g_editorView.mode, EDITOR_VIEW_HIGH);
    EXPECT_NEAR(g_editorView.height, 6, 0.01f) << "measured down to the road";
    EXPECT_NEAR(PlaneFov(), 40, 0.01f);

    // Over 500 ms of game time: the movers and the field of view glide there.
    g_gameClock.gameMs = 1000;
    request = Request(-2, 15, 3, 500);
    request.fieldOfView = 80;
    editor.cameraRequest = request;
    EXPECT_TRUE(editor.StepCameraRequest(0));
    EXPECT_EQ(g_editorView.mode, EDITOR_VIEW_LOW);
    EXPECT_NEAR(g_editorView.height, 3, 0.01f);
    EXPECT_NEAR(PlaneFov(), 40, 0.01f) << "the move starts from the old field of view";
    // The request gives the movers their target; stepping them and applying the result to g_camera
    // is the frame's work, which the test does by hand here.
    StepCameraMovers(0.25f);
    ApplyCameraMovers();
    // Halfway through the move, position and field of view are checked to lie strictly between
    // start and goal, leaving the shape of the glide open.
    g_gameClock.gameMs = 1250;
    EXPECT_TRUE(editor.StepCameraRequest(0.25f));
    EXPECT_GT(g_camera.position.y, 5 * 65536);
    EXPECT_LT(g_camera.position.y, 15 * 65536);
    EXPECT_GT(PlaneFov(), 40);
    EXPECT_LT(PlaneFov(), 80);
    StepCameraMovers(0.25f);
    ApplyCameraMovers();
    g_gameClock.gameMs = 1500;
    EXPECT_FALSE(editor.StepCameraRequest(0.25f)) << "over at its time";
    EXPECT_NEAR(g_camera.position.x, -2 * 65536, 2);
    EXPECT_NEAR(g_camera.position.y, 15 * 65536, 2);
    EXPECT_NEAR(PlaneFov(), 80, 0.01f);
    EXPECT_EQ(g_settings.editorSoft, 0.5f) << "the user's smoothing stays";
}

// When following, the requested position is an offset from the viewed car, and the requested time
// becomes the smoothing time, held within 0.1 to 2.5 s. For the first case 0 ms becomes 0.1 s, so
// the car is predicted 0.1 m ahead and the camera aims at 4 + 0.1 - 3 = 1.1 m along the road; with
// 1000 ms it is 4 + 1 - 3 = 2 m.
TEST_F(LayoutEditorCameraRequest, FollowingTheViewedCarFromItsPredictedPlace) {
    GameSession session;
    g_gameSession = &session;
    RaceState& race = CreateRaceState();
    CarObject first, second;
    first.position = {0, 4 * 65536, 0};
    first.velocity = {0, 2, 0};
    second.position = {0, 12 * 65536, 0};
    race.players[0].car = &first;
    race.players[1].car = &second;
    race.playerCount = 2;
    struct Case {
        CarObject* viewed;
        uint16_t milliseconds;
        float smoothing;  // the request's time within 0.1 .. 2.5 s
        bool relocates;   // a new car
    };
    // The second case keeps the same car and must not ask for a relocation; the first and third
    // bring a new one and must.
    const Case cases[] = {{&first, 0, 0.1f, true}, {&first, 1000, 1, false}, {&second, 9000, 2.5f, true}};
    for (const Case& c : cases) {
        session.viewedCar = c.viewed;
        // Cleared for each case, so a request left by the previous one cannot pass for this one's.
        editor.relocateRequested = false;
        EditorCameraRequest request = Request(1, -3, 2, c.milliseconds);
        request.follow = true;
        editor.cameraRequest = request;
        EXPECT_FALSE(editor.StepCameraRequest(0)) << "following: no timed move";
        ASSERT_TRUE(editor.Following());
        EXPECT_EQ(editor.followedCar, c.viewed);
        EXPECT_EQ(editor.relocateRequested, c.relocates);
        EXPECT_FLOAT_EQ(editor.FollowSmoothing(), c.smoothing);
        // From the car's place half the smoothing time ahead.
        const float ahead = c.viewed->velocity.y * c.smoothing / 2;
        FixedVec3 pose, direction;
        GetCameraPose(pose, direction);
        EXPECT_EQ(pose.x, 65536);
        EXPECT_NEAR(pose.y, c.viewed->position.y + (ahead - 3) * 65536, 2) << c.milliseconds;
        EXPECT_EQ(pose.z, 2 * 65536);
    }
    // Asked without following: the camera stands where asked, following off.
    editor.cameraRequest = Request(1, 5, 2, 0);
    editor.StepCameraRequest(0);
    EXPECT_FALSE(editor.Following());
    EXPECT_EQ(g_settings.screenFlags & kEditorFollowCar, 0);
    EXPECT_EQ(g_camera.position.y, 5 * 65536);
    race.players[0].car = race.players[1].car = nullptr; // the test's own cars
    race.playerCount = 0;
    DeleteRaceState();
    g_gameSession = nullptr;
}

// An editor on a closed path with a path follower, which the road fixture's editor lacks. No
// packet sink is installed, as these tests move the camera and edit nothing.
class LayoutEditorOnLoop : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoopTestWorld().WriteFiles(folder);
        ASSERT_EQ(test::LoadTestWorld(world), LOAD_FINISHED);
        g_editorView = {};
        editor.follower = std::make_unique<PathFollower>();
        editor.SetViewMode(EDITOR_VIEW_LOW);
    }
    test::GameFolder folder;
    World world;
    LayoutEditor editor;
};

TEST_F(LayoutEditorOnLoop, TheCameraStaysInsideThePathLimits) {
    const DrivePath& path = *world.configPath;
    // Radii from the loop's centre outwards put the camera on either side of the path.
    // KeepCameraAbovePath must bring it back to at least 0.99 m inside both road limits of the
    // node its follower ends on.
    for (const float radius : {0.0f, 60.0f, 100.0f, 300.0f}) {
        g_camera.position = {static_cast<int32_t>(radius * 65536), 0, 3 * 65536};
        editor.KeepCameraAbovePath();
        const PathNode& node = path.nodes[static_cast<size_t>(editor.follower->node)];
        const float lateral = node.Lateral(g_camera.position);
        EXPECT_GE(lateral, node.leftRoadLimit + 0.99f) << radius;
        EXPECT_LE(lateral, node.rightRoadLimit - 0.99f) << radius;
    }
}

// The free view draws by the view follower's maps: low over the ground the
// first, a little higher the second, each with the bit of the camera's band
// across the path; high above every object. Nodes passed change the maps.
TEST_F(LayoutEditorOnLoop, TheFreeViewSeesByTheViewFollowersMapsAndBand) {
    DrivePath& path = *world.configPath;
    // Object 0 is seen from the inner bands in the first map and from the outer ones in the
    // second; from node 4 on the first map shows it from every band.
    path.initialMasks[0].entries = {{0, 0x0F, 0}};
    path.initialMasks[1].entries = {{0, 0xF0, 0}};
    path.nodes[4].masks[0].entries = {{0, 0xF0, 0}};
    const FollowerWorld context = world.FollowerContext();
    editor.viewFollower = std::make_unique<PathFollower>();
    // The angle between neighbouring nodes. A case's node of 1.5 lies halfway between nodes 1 and
    // 2, clear of the point where the follower changes node.
    const float spacing = 2 * kEditorTestPi / static_cast<float>(path.loopNodeCount);
    // Gives the view follower a starting place on the loop, from which TrackView carries it on
    // through the cases.
    ASSERT_GE(editor.viewFollower->Locate(&context, test::CirclePoint(test::kCircleRadius, spacing * 1.5f, 0), true), 0);
    struct Case {
        float node;    // where along the loop
        float lateral; // metres across the path, left negative
        float height;
        bool mapped;
        bool seen; // object 0
    };
    // Order matters: the third case passes node 4, whose change lets the outer bands see object 0,
    // and the fourth, back at 2.5, must find it hidden again. The last is above every object and
    // so uses no map.
    const Case cases[] = {
        {1.5f, -4, 1.0f, true, true},  {1.5f, 4, 1.0f, true, false}, {6.5f, 4, 1.0f, true, true},
        {2.5f, 4, 1.0f, true, false},  {2.5f, 4, 2.0f, true, true},  {2.5f, -4, 2.0f, true, false},
        {2.5f, -4, 30.0f, false, true},
    };
    for (const Case& c : cases) {
        g_editorView.height = c.height;
        g_camera.position = test::CirclePoint(test::kCircleRadius, spacing * c.node, c.lateral);
        editor.KeepCameraAbovePath();
        editor.TrackView();
        const SceneVisibility& seen = g_freeViewVisibility;
        EXPECT_EQ(seen.map != nullptr, c.mapped) << c.node << " " << c.lateral << " " << c.height;
        // A null map stands for everything being visible, so it has to be tested before the map is
        // read.
        EXPECT_EQ(seen.map == nullptr || (seen.map[0] & seen.bit) != 0, c.seen)
            << c.node << " " << c.lateral << " " << c.height;
    }
    // A path that keeps no second map: every object.
    path.initialMasks[1].entries.clear();
    g_editorView.height = 2.0f;
    editor.KeepCameraAbovePath();
    editor.TrackView();
    EXPECT_EQ(g_freeViewVisibility.map, nullptr);
    // The global holds a pointer to a map that belongs to this test's world or follower, so it is
    // cleared before they go.
    g_freeViewVisibility = {};
}

// Jumping in a replay can carry the followed car far from the node the follower last knew. A
// requested relocation must search for the node again while following, and leave it untouched
// while the camera is free.
TEST_F(LayoutEditorOnLoop, AReplaySeeksEndFindsTheFollowerAgainWhileFollowing) {
    const DrivePath& path = *world.configPath;
    const int32_t savedFlags = g_settings.screenFlags;
    RaceState& race = CreateRaceState();
    CarObject car;
    car.position = path.nodes[5].position;
    race.players[0].car = &car;
    race.playerCount = 1;
    g_camera.position = car.position;
    const FollowerWorld context = world.FollowerContext();
    // A separate follower, searched from scratch at the camera's position, supplies the node the
    // editor has to arrive at.
    PathFollower expected;
    expected.Reset(&context);
    ASSERT_GE(expected.Locate(&context, g_camera.position, false), 0);
    for (const bool following : {false, true}) {
        g_settings.screenFlags = following ? savedFlags | kEditorFollowCar : savedFlags & ~kEditorFollowCar;
        editor.OnFollowCarToggled();
        ASSERT_EQ(editor.Following(), following);
        // Half a loop away from the right node and wrapped to stay a valid index: with 40 nodes,
        // node 25 gives (25 + 20) % 40 = 5. It is set after the toggle, so whatever the toggle did
        // to the follower does not count.
        const int32_t stale = (expected.node + path.loopNodeCount / 2) % path.loopNodeCount;
        editor.follower->node = stale; // where the camera was before the seek
        editor.RequestRelocate();
        editor.RunPendingRelocate();
        EXPECT_EQ(editor.follower->node, following ? expected.node : stale) << "following " << following;
    }
    race.players[0].car = nullptr; // the race owns its cars: this one is the test's
    race.playerCount = 0;
    DeleteRaceState();
    g_settings.screenFlags = savedFlags;
}

} // namespace
} // namespace qv
