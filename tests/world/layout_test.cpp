// Layouts on a loaded road: the record's encodings, what adding refuses, the
// route checkers' numbering, the derived markers, edits that come back
// through the store, layout files and sharing a layout in chunks.
#include "core/data_file.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "race/race_report_listener.h"
#include "race/race_setup_settings.h"
#include "tests/support/game_folder.h"
#include "tests/support/message_area.h"
#include "tests/support/test_world.h"
#include "vehicle/physics_object_list.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::TestWorld;

// Heading 0 of a record decodes to -kPi, so this constant marks where the circle of encoded
// headings starts and ends.
constexpr float kPi = 3.14159265358979f;

// Records on the road (x -4..4 m, y 0..20 m) in 1/16 m.
LayoutObject Cone(int32_t xMetres, int32_t yMetres, uint8_t shape = 0) {
    // The fields are x, y, z, flags, index and heading. Cone(1, 12) stores x 16 and y 192; past
    // 2047 m the product would no longer fit 16 bits. Heading 128 encodes 0 radians.
    return {static_cast<int16_t>(xMetres * 16), static_cast<int16_t>(yMetres * 16), 0, 0, shape, 128};
}
// The flag byte holds bit 7, the half width in metres from bit 2 up and the kind in the low two
// bits: Marker(0, 2, 5) gives 0x88. A half width of 32 or more would run into bit 7. Kind 0 is the
// finish line when it has a width and the start position when it has none; kinds 1 and 2 are
// checkpoints.
LayoutObject Marker(int32_t kind, int32_t halfWidth, int32_t yMetres) {
    return {0,  static_cast<int16_t>(yMetres * 16), 0, static_cast<uint8_t>(0x80 | halfWidth << 2 | kind), 0,
            128};
}
// The circle index changes how the other bytes read: bit 7 means restricted, the radius sits from
// bit 2 up, and the heading byte carries the route number. A restricted circle of 3 m has flags
// 0x8C.
LayoutObject Circle(bool restricted, int32_t radius, int32_t xMetres, int32_t yMetres, uint8_t route = 0) {
    return {static_cast<int16_t>(xMetres * 16),
            static_cast<int16_t>(yMetres * 16),
            0,
            static_cast<uint8_t>((restricted ? 0x80 : 0) | radius << 2),
            kLayoutCircleIndex,
            route};
}

// Records every packet and, when asked, hands it back as the store would.
class RecordingSink final : public LayoutPacketSink {
public:
    // Copies the bytes, because the caller's buffer may be gone by the time a frame is sent.
    void AddStorePacket(const uint8_t* packet, size_t size) override {
        queue.emplace_back(packet, packet + size);
    }
    // Delivers the queue in the order it was filled. With loop off the packets stay queued for a
    // test to look at. Applying a packet may send further ones, such as the removal of an
    // overlapping cone; that nested call returns at once and the outer loop reaches the new packet
    // in its turn, so edits are not applied inside one another.
    void SendStoreFrame(bool) override {
        if (!loop || draining) return;
        draining = true;
        while (!queue.empty()) {
            // Copied out and erased before the dispatch: handling the packet may append to the
            // queue, which can move its elements and leave a reference dangling.
            std::vector<uint8_t> packet = queue.front();
            queue.erase(queue.begin());
            sent.push_back(packet);
            DispatchLayoutPacket(packet.data(), packet.size(), sender);
        }
        draining = false;
    }
    int32_t OwnConnection() const override { return 0; }

    bool loop = true;
    bool draining = false;
    // Equal to OwnConnection, so what the sink hands back counts as this machine's own packet.
    int32_t sender = 0;
    std::vector<std::vector<uint8_t>> queue;
    std::vector<std::vector<uint8_t>> sent;
};

// Gives each test a freshly loaded road and routes layout packets through the fixture's sink. The
// layout, the race setup and the sink pointer are globals that outlive a test, so they are set up
// and put back here to keep one test from leaking into the next.
class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        TestWorld source = test::RoadTestWorld();
        cone = source.AddLayoutConeShape("cone");
        post = source.AddConeShape("post"); // not offered to layouts
        // Both shapes must be in the source before it is written out; one added afterwards would
        // not reach the loaded world.
        source.WriteFiles(folder);
        std::filesystem::create_directories(folder.Path() / "data" / "layout"); // as start-up makes it
        ASSERT_EQ(test::LoadTestWorld(world), LOAD_FINISHED);
        previousSink = SetLayoutPacketSink(&sink);
        ClearMessageLines();
        g_raceSetup = {};
    }
    void TearDown() override {
        // The sink is a member of the fixture, so the global pointer must let go of it before the
        // fixture is destroyed.
        SetLayoutPacketSink(previousSink);
        StopLayoutTransfer();
        g_layout = {};
    }

    // Adds straight to the world, without a packet or the store, so a test sees the verdict on the
    // record itself.
    bool Add(const LayoutObject& record, bool own = false) {
        return AddLayoutObject(record, own, true, nullptr, nullptr, 0);
    }
    // Byte 0 is the packet type, byte 1 the kind of edit, and the record's 8 bytes start at byte
    // 4; bytes 2 and 3 stay 0. The frame goes out at once, so with the sink looping the edit and
    // whatever it set off have been applied when Edit returns. A clear needs no record and sends
    // the default one.
    void Edit(LayoutEditKind kind, const LayoutObject& record = {}) {
        std::array<uint8_t, kLayoutEditPacketSize> packet{MPS_LAYOUT_OBJECT, kind};
        record.Pack(packet.data() + 4);
        AddLayoutStorePacket(packet.data(), packet.size());
        SendLayoutStoreFrame(true);
    }
    // Lists the route numbers in the order the circles are stored, unsorted, so a renumbering
    // shows up by position.
    std::vector<uint8_t> RouteIndices() const {
        std::vector<uint8_t> indices;
        for (int32_t i = 0; i < g_layout.circleCount; ++i)
            indices.push_back(g_layout.circles[static_cast<size_t>(i)].record.heading);
        return indices;
    }
    // Binary mode keeps the bytes as they are where text mode would change line endings. A file
    // that cannot be opened gives an empty string.
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(folder.Path() / "data" / "layout" / (name + ".lyt"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The temporary stream closes at the end of its statement, so the bytes are written out before
    // the caller loads the file.
    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(folder.Path() / "data" / "layout");
        std::ofstream(folder.Path() / "data" / "layout" / (name + ".lyt"), std::ios::binary) << bytes;
    }

    // Members are destroyed in reverse order, so the world goes before the folder.
    test::GameFolder folder;
    World world;
    RecordingSink sink;
    LayoutPacketSink* previousSink = nullptr;
    int32_t cone = 0;
    int32_t post = 0;
};

// Heights are in steps of 0.25 m, rounded down: 0.2 / 0.25 = 0.8 gives 0, -0.1 gives -0.4 and so
// -1, and 31.75 m gives 127, the largest signed byte. Headings split the circle into 256 steps
// from -pi: 0 is half way, 128, and pi comes out as 256, which wraps to 0.
TEST(LayoutRecord, EncodingsFloorHeightsAndWrapHeadings) {
    EXPECT_EQ(EncodeLayoutHeight(0.2f), 0);
    EXPECT_EQ(EncodeLayoutHeight(-0.1f), -1);
    EXPECT_EQ(EncodeLayoutHeight(31.75f), 127);
    EXPECT_EQ(EncodeLayoutHeading(kPi), 0);
    EXPECT_EQ(EncodeLayoutHeading(-kPi), 0);
    EXPECT_EQ(EncodeLayoutHeading(0), 128);
    EXPECT_FLOAT_EQ(DecodeLayoutHeading(128), 0);
    // The input is 16.16 fixed point, so one cell is 4096 units: 0x10000 / 4096 = 16, and -1 lies
    // in the cell below zero.
    EXPECT_EQ(EncodeLayoutXY(-1), -1); // 1/16 m cells, floored
    EXPECT_EQ(EncodeLayoutXY(0x10000), 16);

    // Without 3D graphics the decoded values stand: Z -1 is -0.25 m.
    const int32_t level = g_hostLevel;
    // This test loads no world, so it picks a level at which the placement does not depend on a
    // surface. The level is a global and is restored right after the call.
    g_hostLevel = 2;
    FixedVec3 point;
    // Pitch starts at 1 so that the 0 checked below must have been written by the call.
    float height = 0, heading = 0, pitch = 1, roll = 1;
    const LayoutObject record{-16, 32, -1, 0, 3, 0};
    EXPECT_TRUE(record.ToPlacement(point, height, heading, pitch, roll));
    g_hostLevel = level;
    // -16 / 16 = -1 m and 32 / 16 = 2 m, in 16.16 fixed point.
    EXPECT_EQ(point.x, -65536);
    EXPECT_EQ(point.y, 131072);
    EXPECT_FLOAT_EQ(height, -0.25f);
    EXPECT_FLOAT_EQ(heading, -kPi);
    EXPECT_EQ(pitch, 0.0f);

    std::array<uint8_t, 8> bytes{};
    record.Pack(bytes.data());
    // X and Y are written low byte first: -16 is 0xFFF0, stored as F0 FF. The other fields take
    // one byte each, so Z -1 becomes FF.
    EXPECT_EQ(bytes, (std::array<uint8_t, 8>{0xF0, 0xFF, 32, 0, 0xFF, 0, 3, 0}));
    EXPECT_EQ(LayoutObject::Unpack(bytes.data()), record);
}

// Settling replaces the record's height by that of the surface under the point. Where there is no
// surface, as at (100, 100), the placement reports failure.
TEST_F(Layout, ARecordSettlesOnTheRoadOrReportsNoSurface) {
    FixedVec3 point;
    float height = 0, heading = 0, pitch = 0, roll = 0;
    LayoutObject onRoad = Cone(1, 10);
    onRoad.z = 4; // a metre above it: settles down
    EXPECT_TRUE(onRoad.ToPlacement(point, height, heading, pitch, roll));
    EXPECT_EQ(point.z, 0);
    EXPECT_FLOAT_EQ(height, 0);
    EXPECT_TRUE(onRoad.ToDrawPoint(point, heading));
    // The draw point lies 8192 / 65536 = 0.125 m above the surface at 0.
    EXPECT_EQ(point.z, 8192);
    EXPECT_FALSE(Cone(100, 100).ToPlacement(point, height, heading, pitch, roll));
}

// The records share one world, so the refusals of markers and circles depend on what was accepted
// before them; the order of the lines matters.
TEST_F(Layout, RefusalsOfAdding) {
    EXPECT_TRUE(Add(Cone(0, 5)));
    EXPECT_FALSE(Add(Cone(1, 5, static_cast<uint8_t>(post)))) << "a shape not offered";
    // The table's size is the first index past its end.
    EXPECT_FALSE(Add(Cone(1, 5, static_cast<uint8_t>(world.shapes.size())))) << "no such shape";
    EXPECT_FALSE(Add(Cone(1, 5, 254)));

    EXPECT_TRUE(Add(Marker(0, 0, 2)));  // start position
    EXPECT_FALSE(Add(Marker(0, 0, 3))); // a second one
    EXPECT_TRUE(Add(Marker(0, 4, 4)));  // finish line
    EXPECT_FALSE(Add(Marker(0, 6, 6))); // a second finish
    EXPECT_TRUE(Add(Marker(2, 4, 8)));  // checkpoint 2
    // The kind alone tells checkpoints apart: another width and place do not make it a new one.
    EXPECT_FALSE(Add(Marker(2, 3, 9))); // the same checkpoint
    // One cone and three markers; refused records do not count.
    EXPECT_EQ(world.layoutObjectCount, 4);

    // Circles: touching ones are accepted, closer ones refused; radius 0 twice at one spot.
    EXPECT_TRUE(Add(Circle(false, 2, 0, 10)));
    // The centres are 5 m apart and the radii add up to 2 + 3 = 5, so the circles just touch.
    EXPECT_TRUE(Add(Circle(true, 3, 5, 10)));
    // From (0, 10) to (4, 12) it is about 4.47 m, less than 2 + 3 = 5.
    EXPECT_FALSE(Add(Circle(true, 3, 4, 12)));
    EXPECT_TRUE(Add(Circle(false, 0, -20, 0)));
    // Distance 0 is not less than 0 + 0, so the same spot is accepted again. It lies off the road:
    // a circle needs no surface under it.
    EXPECT_TRUE(Add(Circle(false, 0, -20, 0, 1)));
    EXPECT_EQ(g_layout.circleCount, 4);
    while (g_layout.circleCount < kMaxLayoutCircles) ASSERT_TRUE(Add(Circle(true, 0, -100, 100)));
    EXPECT_FALSE(Add(Circle(true, 0, -100, 100))) << "a 97th circle";
}

TEST_F(Layout, The513thObjectIsRefusedAlsoAMarker) {
    // The positions repeat after 8 * 20 = 160 cones, so the 161st stands where the first does.
    // Adding directly does not refuse that overlap, and it is the count that stops the 513th.
    for (int32_t i = 0; i < kMaxLayoutObjects; ++i) ASSERT_TRUE(Add(Cone(i % 8 - 4, i / 8 % 20)));
    EXPECT_FALSE(Add(Cone(0, 0)));
    // Markers share the limit with the cones, while circles have a list and a limit of their own.
    EXPECT_FALSE(Add(Marker(0, 0, 2)));
    EXPECT_TRUE(Add(Circle(false, 1, 0, 0)));
    EXPECT_EQ(world.layoutObjectCount, kMaxLayoutObjects);
}

TEST_F(Layout, RouteCheckersAreRenumbered) {
    for (uint8_t i = 0; i < 4; ++i) ASSERT_TRUE(Add(Circle(false, 1, i * 4, 0, i)));
    // Inserting at 2 pushes the former 2 and 3 up to 3 and 4. The circles keep their places in the
    // list and the new one goes to the end.
    ASSERT_TRUE(Add(Circle(false, 1, 20, 0, 2)));
    EXPECT_EQ(RouteIndices(), (std::vector<uint8_t>{0, 1, 3, 4, 2}));
    EXPECT_EQ(CountRouteCheckers(), 5);

    g_layout = {};
    for (uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(Add(Circle(false, 1, i * 4, 0, i)));
    // Removing number 1 closes the gap, so the former 2 becomes 1.
    Edit(LAYOUT_EDIT_REMOVE, Circle(false, 1, 4, 0, 1));
    EXPECT_EQ(RouteIndices(), (std::vector<uint8_t>{0, 1}));
}

TEST_F(Layout, DerivedMarkersTellWhatTheCourseLacks) {
    struct Case {
        std::vector<LayoutObject> markers;
        // Timing lines expected: the finish plus the checkpoints, or 0 when the course is
        // incomplete. A start position does not count, so the last case gives 3 from four markers.
        int32_t count;
        std::string line;
    };
    const Case cases[] = {
        {{}, 0, "No checkpoints - laps will not be timed"},
        {{Marker(1, 2, 5)}, 0, "No finish line - laps will not be timed"},
        {{Marker(0, 2, 5)}, 0, "Finish line but no checkpoints"},
        {{Marker(0, 2, 5), Marker(2, 2, 9)}, 0, "Checkpoint 1 not found"},
        {{Marker(0, 2, 5), Marker(1, 2, 9)}, 2, "Autocross : 1 checkpoint"},
        {{Marker(0, 2, 5), Marker(1, 2, 9), Marker(2, 2, 12), Marker(0, 0, 1)},
         3,
         "Autocross : 2 checkpoints"},
    };
    for (const Case& c : cases) {
        // A finish line left from the case before would make the next one a refused duplicate.
        world.RemoveLayoutObjects();
        for (const LayoutObject& m : c.markers)
            ASSERT_TRUE(AddLayoutObject(m, false, false, nullptr, nullptr, 0));
        // Cleared once the markers are in, so the line compared below comes from
        // DeriveLayoutMarkers.
        ClearMessageLines();
        DeriveLayoutMarkers(true);
        EXPECT_EQ(g_layout.markers.timingLineCount, c.count);
        EXPECT_EQ(test::LiveLineTexts(), std::vector<std::string>{c.line});
    }
    // The last case's lines and start position.
    const TimingLine& finish = g_layout.markers.lines[0];
    // Marker(0, 2, 5) has heading 0, so the line is centred at y 5 m with forward along +y and
    // across along +x, both unit vectors in which 65536 is 1.
    EXPECT_EQ(finish.point.y, 5 * 65536);
    EXPECT_EQ(finish.halfWidth, 2 * 65536);
    EXPECT_EQ(finish.forwardY, 65536);
    EXPECT_EQ(finish.acrossX, 65536);
    EXPECT_TRUE(g_layout.markers.hasStartPosition);
    EXPECT_TRUE(LayoutHasStartPosition());
    EXPECT_EQ(g_layout.markers.startPosition.y, 65536);
}

TEST_F(Layout, EditsComeBackThroughTheStore) {
    // Set to something other than 0 so that the reset by the marker shows.
    g_raceSetup.qualifyingMinutes = 10;
    Edit(LAYOUT_EDIT_ADD, Cone(0, 5));
    Edit(LAYOUT_EDIT_ADD, Marker(0, 0, 2));
    EXPECT_EQ(world.layoutObjectCount, 2);
    EXPECT_EQ(g_raceSetup.qualifyingMinutes, 0); // a marker ends qualifying
    // The cone became a mover with a body.
    auto& added = static_cast<PlacedObject&>(*world.Object(world.ObjectCount() - 2));
    EXPECT_NE(added.body, nullptr);

    // An own cone on the first: reported, and removed when the removal comes back.
    ClearMessageLines();
    // The removal is queued while the sink is still draining and is delivered before Edit returns,
    // so the count is back at 2.
    Edit(LAYOUT_EDIT_ADD, Cone(0, 5));
    EXPECT_EQ(test::LiveLineTexts(), std::vector<std::string>{"Can't add : intersecting object"});
    EXPECT_EQ(world.layoutObjectCount, 2);
    // Off the surface: invalid position.
    ClearMessageLines();
    Edit(LAYOUT_EDIT_ADD, Cone(50, 50));
    EXPECT_EQ(test::LiveLineTexts(), std::vector<std::string>{"Can't add : invalid position"});
    EXPECT_EQ(world.layoutObjectCount, 2);

    // A removal ignores Z; a clear takes everything.
    LayoutObject lifted = Cone(0, 5);
    lifted.z = 9;
    Edit(LAYOUT_EDIT_REMOVE, lifted);
    EXPECT_EQ(world.layoutObjectCount, 1);
    // Circles are counted apart from the world's layout objects, so the clear has to empty their
    // list as well.
    Add(Circle(true, 2, 0, 0));
    struct ClearCounter final : RaceReportListener {
        int32_t clears = 0;
        void LayoutCleared() override { ++clears; }
    } counter;
    RaceReportListener& previousListener = GetRaceReportListener();
    SetRaceReportListener(&counter);
    Edit(LAYOUT_EDIT_CLEAR);
    // The counter is a local, so the previous listener must be back before it goes out of scope.
    SetRaceReportListener(&previousListener);
    EXPECT_EQ(counter.clears, 1); // the outside programs hear of it
    EXPECT_EQ(world.layoutObjectCount, 0);
    EXPECT_EQ(g_layout.circleCount, 0);
    EXPECT_FALSE(g_layout.markers.hasStartPosition);
}

TEST_F(Layout, TrackObjectsCannotBeDeletedUnderALayout) {
    // The track's own objects take the indices below count, so the added cone gets index count.
    const int32_t count = world.ObjectCount();
    ASSERT_TRUE(Add(Cone(0, 5)));
    EXPECT_FALSE(world.DeleteObject(0, false));
    EXPECT_EQ(world.ObjectCount(), count + 1);
    ASSERT_TRUE(world.DeleteObject(count, false)); // the added one
    // A panel the road surface is built on stays.
    EXPECT_EQ(world.Object(0)->TypeId(), WOT_PANEL);
    // The layout is empty again, so this refusal comes from the panel and not from the layout.
    EXPECT_FALSE(world.DeleteObject(0, false));
}

TEST_F(Layout, SaveLoadSaveIsByteIdenticalInShapeOrder) {
    const std::string name = CurrentLayoutTrackCode() + "_club";
    ASSERT_EQ(name, "HA1_club");
    const int32_t level = g_hostLevel;
    // Level 0 settles the heights on the road, level 2 keeps those of the record; the file must
    // round-trip either way.
    for (const int32_t hostLevel : {0, 2}) {
        g_hostLevel = hostLevel;
        Edit(LAYOUT_EDIT_CLEAR);
        g_raceSetup.raceLength = 5;
        // Added in the reverse of the saved order, circle before marker before cones, so the
        // sorting shows.
        ASSERT_TRUE(Add(Circle(true, 2, -20, 30)));
        ASSERT_TRUE(Add(Marker(0, 3, 2)));
        LayoutObject high = Cone(1, 12);
        high.z = 7; // above the road: with graphics it comes back settled
        ASSERT_TRUE(Add(high));
        ASSERT_TRUE(Add(Cone(-2, 8)));
        ASSERT_TRUE(SaveLayout(name.c_str()));
        EXPECT_EQ(g_layout.state, LAYOUT_UNCHANGED);
        EXPECT_STREQ(g_layout.name.data(), "HA1_club");
        const std::string first = ReadFile(name);
        // A header of 12 bytes and 4 records of 8, 44 in all; the circle is a record like the
        // others.
        ASSERT_EQ(first.size(), 12u + 4 * 8);
        // The explicit length is needed because the text holds zero bytes. 04 00 is the record
        // count, low byte first, and 05 the race length.
        EXPECT_EQ(first.substr(0, 12), std::string("QVRLYT\0\xFB\x04\0\x05\x01", 12));
        // Shapes first (in table order), then the marker, then the circle.
        const auto* records = reinterpret_cast<const uint8_t*>(first.data()) + 12;
        // The cones share a shape and keep the order they were added in, so the one at y 12 comes
        // first.
        EXPECT_EQ(LayoutObject::Unpack(records).y, 12 * 16);
        EXPECT_EQ(LayoutObject::Unpack(records).z, hostLevel == 0 ? 0 : 7);
        EXPECT_EQ(LayoutObject::Unpack(records + 16).index, 0);
        EXPECT_EQ(LayoutObject::Unpack(records + 24).index, 255);

        // (The race length travels in the race's own packet.)
        Edit(LAYOUT_EDIT_CLEAR);
        ASSERT_TRUE(LoadAndShareLayout(name.c_str()));
        EXPECT_EQ(world.layoutObjectCount, 3);
        EXPECT_EQ(g_layout.circleCount, 1);
        ASSERT_TRUE(SaveLayout(name.c_str()));
        EXPECT_EQ(ReadFile(name), first) << hostLevel;
    }
    g_hostLevel = level;
}

TEST_F(Layout, ALayoutGoesOutInChunksOf16) {
    const std::string name = "HA1_big";
    // 33 is one more than two full chunks, so the last chunk carries a single record.
    for (int32_t i = 0; i < 33; ++i) ASSERT_TRUE(Add(Cone(i % 8 - 4, i / 8 * 2)));
    ASSERT_TRUE(SaveLayout(name.c_str()));
    ClearMessageLines();
    ASSERT_TRUE(LoadAndShareLayout(name.c_str()));
    std::vector<std::vector<uint8_t>> chunks;
    for (const auto& p : sink.sent) {
        if (p[0] == MPS_LAYOUT_CHUNK) chunks.push_back(p);
    }
    ASSERT_EQ(chunks.size(), 3u);
    // Byte 1 is the number of records in the chunk; byte 2 is 1 in the last chunk and 0 before it.
    EXPECT_EQ(chunks[0][1], 16);
    EXPECT_EQ(chunks[1][1], 16);
    EXPECT_EQ(chunks[2][1], 1);
    EXPECT_EQ(chunks[0][2] + chunks[1][2], 0);
    EXPECT_EQ(chunks[2][2], 1);
    EXPECT_FALSE(DataFileIsOpen(g_layoutTransfer.stream));
    // The 33 cones are still on the road when the load starts; without the clear in front they
    // would be there twice.
    EXPECT_EQ(sink.sent.front()[0], MPS_LAYOUT_OBJECT); // the clear first
    EXPECT_EQ(sink.sent.back(), (std::vector<uint8_t>{MPS_TRACK_LOADED, 0, 0, 0}));
    EXPECT_EQ(world.layoutObjectCount, 33);
    EXPECT_EQ(g_layout.loadMark, 0);
    EXPECT_EQ(test::LiveLineTexts(), std::vector<std::string>{"No checkpoints - laps will not be timed"});
}

TEST_F(Layout, OldOrDamagedFilesAreNotSharedAndUnsafeNamesRefused) {
    ASSERT_TRUE(Add(Cone(0, 5)));
    // One record is announced and 8 bytes follow, so the length is right. The refusal rests on the
    // byte after the first zero, F5 where a file that loads has FB.
    WriteFile("HA1_old", std::string("QVRLYT\0\xF5\x01\0\x01\x01", 12) + std::string(8, '\0'));
    EXPECT_FALSE(LoadAndShareLayout("HA1_old"));
    // Announces 9 records, which need 72 bytes, but 8 follow.
    WriteFile("HA1_short", std::string("QVRLYT\0\xFB\x09\0\x01\x01", 12) + std::string(8, '\0'));
    EXPECT_FALSE(LoadAndShareLayout("HA1_short"));
    EXPECT_EQ(world.layoutObjectCount, 1); // the layout stays

    // Saving and loading apply the same rules: no path parts, the loaded track's code in front,
    // and a limited length, which the fourth name exceeds with 32 characters.
    for (const char* bad : {"../HA1_x", "HA1_a/b", "XX1_club",
                            "HA1_"
                            "0123456789012345678901234567",
                            ""}) {
        EXPECT_FALSE(SaveLayout(bad)) << bad;
        EXPECT_FALSE(LoadAndShareLayout(bad)) << bad;
    }
    // Training names need no track code, but they may not lead out of their folder either.
    EXPECT_FALSE(LoadTrainingLayout("../x"));
    EXPECT_EQ(g_layout.state, LAYOUT_NONE);
    EXPECT_EQ(world.layoutObjectCount, 1);
}

TEST_F(Layout, ForeignClearOrEarlyEndStopsATransfer) {
    for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(Add(Cone(i % 8 - 4, i / 8 * 2)));
    ASSERT_TRUE(SaveLayout("HA1_long"));
    sink.loop = false; // the store holds the packets
    ASSERT_TRUE(LoadAndShareLayout("HA1_long"));
    // The first chunk of 16 is queued, and the other 40 - 16 = 24 records wait until it comes
    // back.
    EXPECT_EQ(g_layoutTransfer.pending, 24);
    ClearMessageLines();
    std::array<uint8_t, kLayoutEditPacketSize> clear{MPS_LAYOUT_OBJECT, LAYOUT_EDIT_CLEAR};
    // Connection 3 is not this machine's 0, so this is not the clear that opened the transfer, and
    // the transfer is given up.
    ApplyLayoutEdit(clear.data(), clear.size(), 3); // from another machine
    EXPECT_EQ(g_layoutTransfer.pending, 0);
    EXPECT_EQ(test::LiveLineTexts(), std::vector<std::string>{"Unexpected clear command"});
    EXPECT_EQ(sink.queue.back()[1], LAYOUT_EDIT_CLEAR); // a clear goes out

    sink.queue.clear();
    ASSERT_TRUE(LoadAndShareLayout("HA1_long"));
    ClearMessageLines();
    // No records and the last-chunk byte set: a layout ends while this machine still has records
    // to send.
    std::array<uint8_t, kLayoutChunkPacketSize> last{MPS_LAYOUT_CHUNK, 0, 1};
    ReceiveLayoutChunk(last.data(), last.size(), 3);
    EXPECT_EQ(g_layoutTransfer.pending, 0);
    EXPECT_EQ(test::LiveLineTexts().front(), "Unexpected end of file");
    EXPECT_EQ(g_layout.state, LAYOUT_NONE); // another machine's layout

    // A chunk that claims more than 16 records adds nothing.
    const int32_t before = world.layoutObjectCount;
    std::array<uint8_t, kLayoutChunkPacketSize> tooMany{MPS_LAYOUT_CHUNK, 17, 0};
    // The buffer is filled with valid records, 16 * 8 bytes behind the 4-byte head, so the refusal
    // rests on the count of 17.
    for (int32_t i = 0; i < 16; ++i) Cone(0, 2 * i % 20).Pack(tooMany.data() + 4 + 8 * i);
    ReceiveLayoutChunk(tooMany.data(), tooMany.size(), 0);
    EXPECT_EQ(world.layoutObjectCount, before);
}

TEST_F(Layout, TrainingLayoutsComeFromTheirFolder) {
    std::filesystem::create_directories(folder.Path() / "data" / "training");
    // The header announces 2 records and a race length of 7, which the load puts into the race
    // setup.
    std::string bytes = std::string("QVRLYT\0\xFB\x02\0\x07\x01", 12);
    std::array<uint8_t, 8> record{};
    Cone(0, 5).Pack(record.data());
    bytes.append(reinterpret_cast<const char*>(record.data()), 8);
    Marker(0, 0, 2).Pack(record.data());
    bytes.append(reinterpret_cast<const char*>(record.data()), 8);
    std::ofstream(folder.Path() / "data" / "training" / "lesson1.lyt", std::ios::binary) << bytes;
    EXPECT_TRUE(LoadTrainingLayout("lesson1"));
    EXPECT_EQ(world.layoutObjectCount, 2);
    EXPECT_EQ(g_raceSetup.raceLength, 7);
    EXPECT_STREQ(g_layout.name.data(), "lesson1");
    // A failed load also empties the layout name that lesson1 left behind.
    EXPECT_FALSE(LoadTrainingLayout("missing"));
    EXPECT_EQ(g_layout.name[0], '\0');
}

} // namespace
} // namespace qv
