/*
 * Checks drive paths from their stored bytes to the numbers that race timing uses: reading and
 * writing the record, smoothing the outer limits, reversing, interpolating between nodes, editing
 * mask lists and finding timing nodes. Record tests build a path in memory, turn it into bytes
 * with PathRecordImage and read those back with ReadPathImage, damaging or cutting the bytes in
 * between where a refusal is expected. Timing tests share a fixture that lays timing lines and
 * gravel under chosen nodes and answers probes from that map, so Build must run before a context
 * is used. The last test hashes the results of the path maths and compares them with one stored
 * value.
 */
#include "world/drive_path.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "gfx/track_materials.h"
#include "tests/support/bits_hash.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"
#include "world/path_spline.h"
#include "world/probe_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace qv {
namespace {

using test::MakeCirclePath;
using test::PathRecordImage;
using test::ReadPathImage;

// Offsets in an image of a path without echo tables and mask entries.
constexpr size_t kNodeCountOffset = 8 + 8;
constexpr size_t kSecondCountOffset = 8 + 10;
constexpr size_t kFirstNode = 8 + 12;
// Fields the damage cases reach within a node: flags at +0, direction at +16, road limits from
// +28, outer limits from +36 and three 4-byte mask counts from +48, which end the node at 60. Node
// 5, for example, starts at 20 + 5 × 60 = 320. Echo tables or mask entries would lengthen a node
// and break this arithmetic.
constexpr size_t kPlainNodeBytes = 60;

// Writes the low byte first whatever the host's byte order, so the damaged bytes are the same on
// each machine. The offset is not checked: four bytes must already exist there.
void PutI32(std::string& image, size_t offset, uint32_t value) {
    for (int b = 0; b < 4; ++b) image[offset + b] = static_cast<char>(value >> (8 * b));
}
// Takes the low 16 bits of the value, low byte first, so 0xFFFF becomes the bytes of a signed -1.
void PutI16(std::string& image, size_t offset, uint32_t value) {
    image[offset] = static_cast<char>(value);
    image[offset + 1] = static_cast<char>(value >> 8);
}

// A path that uses every part of the record: echo tables, mask lists, a pit
// lane, second nodes and light-map images.
DrivePath RichPath() {
    DrivePath path = MakeCirclePath(12, 3);
    path.flags |= PATH_ECHO_TABLES;
    for (int32_t i = 0; i < path.NodeCount(); ++i) {
        PathNode& node = path.nodes[i];
        node.leftRoadLimit = -3.0f - static_cast<float>(i) * 0.25f; // neither side mirrors the other
        // A slope other than zero lets the reversal test see that z is negated along with x and y.
        node.direction.z = 0.125f;
        for (int32_t band = 0; band < kLateralBandCount; ++band) {
            // The bytes differ between bands and between the two halves of a band, so a swap that
            // picks the wrong one shows. Node 0 holds 0 to 15 in band 0 and 112 to 127 in band 7.
            for (int32_t k = 0; k < kEchoBandBytes; ++k)
                node.echo[band][k] = static_cast<uint8_t>(i + band * 16 + k);
        }
        // One of the three lists is filled, chosen by the node's index, so lists of zero and two
        // entries occur in the same node. Node 13 fills list 1, since 13 % 3 is 1. Neither mask is
        // its own mirror image.
        node.masks[i % 3].entries = {{static_cast<int16_t>(i), 0b00000011, 0}, {100, 0b10010000, 0}};
        node.camera = i % 2 ? -1 : i;
    }
    // Two different nodes are needed here, as reversal is expected to swap their order.
    path.secondNodes = {path.nodes[1], path.nodes[2]};
    path.initialMasks[1].entries = {{7, 0b00000001, 0}};
    LightMapImage image;
    image.width = 4;
    image.height = 3;
    // Twelve texels match 4 × 3, and each carries its own index in both arrays, so a reordering
    // can be read straight from the values.
    for (uint32_t t = 0; t < 12; ++t) {
        image.colours.push_back(t);
        image.extra.push_back({static_cast<uint8_t>(t), 1, 2, 3, 4, 5, 6, 7});
    }
    LightMapImage empty;
    empty.width = 5; // and no height: no texels
    path.images = {image, empty};
    return path;
}

// Compares chosen fields first, for readable failures, and then writes the read path again. Equal
// bytes in that second image cover the stored fields that are not compared one by one.
TEST(DrivePathRecord, WrittenRecordReadsBackIntoTheSameRecord) {
    const DrivePath path = RichPath();
    const std::string image = PathRecordImage(path);
    ASSERT_FALSE(image.empty());

    DrivePath read;
    ASSERT_TRUE(ReadPathImage(read, image));
    EXPECT_EQ(read.flags, path.flags);
    EXPECT_EQ(read.NodeCount(), 15);
    EXPECT_EQ(read.loopNodeCount, 12);
    EXPECT_EQ(read.PitNodeCount(), 3);
    EXPECT_EQ(read.secondNodes.size(), 2u);
    ASSERT_EQ(read.images.size(), 2u);
    EXPECT_EQ(read.images[0].colours, path.images[0].colours);
    EXPECT_EQ(read.images[1].width, 5);
    EXPECT_EQ(read.nodes[4].echo, path.nodes[4].echo);
    EXPECT_EQ(read.nodes[13].masks[1].Count(), 2);
    // The rubber points of a path just read stand at -1, 0 and 1 across the node.
    for (const PathNode& node : read.nodes) {
        EXPECT_EQ(node.rubber[0].lateral, -1.0f);
        EXPECT_EQ(node.rubber[1].lateral, 0.0f);
        EXPECT_EQ(node.rubber[2].lateral, 1.0f);
    }
    // Reading also smooths the outer limits, so equal bytes here further require that the path's
    // limits were already smooth.
    EXPECT_EQ(PathRecordImage(read), image);
}

// Each case damages the image of a plain 12-node loop (no echo tables, no mask entries, one empty image).
struct MalformedCase {
    const char* name;
    void (*damage)(std::string& image);
};

// The counts and sizes are chosen so that a reader must check them against the bytes left before
// it allocates or loops. Offsets taken from the end rely on the image's tail: image count at -12,
// width at -8 and height at -4.
const MalformedCase kMalformedCases[] = {
    {"node count -1", [](std::string& image) { PutI16(image, kNodeCountOffset, 0xFFFF); }},
    {"second count -1", [](std::string& image) { PutI16(image, kSecondCountOffset, 0xFFFF); }},
    {"more nodes than bytes", [](std::string& image) { PutI16(image, kNodeCountOffset, 0x7FFF); }},
    {"pit node inside the loop",
     [](std::string& image) {
         // Node 5 gets the pit lane flag while nodes 6 to 11 stay loop nodes, which breaks the
         // rule that pit nodes follow the whole loop.
         image[kFirstNode + 5 * kPlainNodeBytes] = static_cast<char>(kPathNodePitLane);
     }},
    {"loop of 2 nodes before the pit lane",
     [](std::string& image) {
         // Nodes 2 to 11 become pit nodes, so the order is valid and the refusal must come from
         // the loop being too short.
         for (int32_t i = 2; i < 12; ++i)
             image[kFirstNode + i * kPlainNodeBytes] = static_cast<char>(kPathNodePitLane);
     }},
    {"pit lane without a loop",
     [](std::string& image) {
         for (int32_t i = 0; i < 12; ++i)
             image[kFirstNode + i * kPlainNodeBytes] = static_cast<char>(kPathNodePitLane);
     }},
    {"negative mask count", [](std::string& image) { PutI32(image, kFirstNode + 48, 0xFFFFFFFF); }},
    {"mask count beyond the bytes", [](std::string& image) { PutI32(image, kFirstNode + 48, 0x10000000); }},
    {"direction not a number", [](std::string& image) { PutI32(image, kFirstNode + 16, 0x7FC00000); }},
    {"infinite road limit", [](std::string& image) { PutI32(image, kFirstNode + 28, 0x7F800000); }},
    {"outer limit beyond the world",
     [](std::string& image) { PutI32(image, kFirstNode + 36, std::bit_cast<uint32_t>(-40000.0f)); }},
    {"image count beyond the bytes",
     [](std::string& image) { PutI32(image, image.size() - 12, 0x01000000); }},
    {"negative image width", [](std::string& image) { PutI32(image, image.size() - 8, 0xFFFFFFFF); }},
    {"image larger than the file",
     [](std::string& image) {
         // The product 65536 × 65536 is 2^32, which wraps to 0 in 32 bits. A size check done in 32
         // bits would take this for an empty image.
         PutI32(image, image.size() - 8, 65536);
         PutI32(image, image.size() - 4, 65536);
     }},
};

// Reads each damaged image into a path that already holds 5 nodes. The good image has 12 nodes, so
// a reader that stored anything before it refused would show up in the node count or the flags.
TEST(DrivePathRecord, MalformedRecordsAreRefusedAndChangeNothing) {
    const std::string good = PathRecordImage(MakeCirclePath(12));
    // Guards the hand-written offsets: 20 + 720 + 12 + 4 + 8 = 764 bytes. If the record's layout
    // changes, this stops the test before the cases damage the wrong fields.
    ASSERT_EQ(good.size(), kFirstNode + 12 * kPlainNodeBytes + 3 * 4 + 4 + 8);
    for (const MalformedCase& c : kMalformedCases) {
        std::string image = good;
        c.damage(image);
        DrivePath path = MakeCirclePath(5, 0, PATH_CLOSED_LOOP);
        EXPECT_FALSE(ReadPathImage(path, image)) << c.name;
        EXPECT_EQ(path.NodeCount(), 5) << c.name;
        EXPECT_EQ(path.flags, PATH_CLOSED_LOOP) << c.name;
    }
}

// Cuts the image at each length from 8 bytes to one short of the whole. The rich path is used so
// that cuts also fall inside echo tables, mask entries, second nodes and texels.
TEST(DrivePathRecord, TruncatedRecordsAreRefusedWhereverTheyEnd) {
    const std::string image = PathRecordImage(RichPath());
    for (size_t size = 8; size < image.size(); ++size) {
        DrivePath path;
        EXPECT_FALSE(ReadPathImage(path, image.substr(0, size))) << size;
        EXPECT_FALSE(path.HasNodes()) << size;
    }
}

// The flags lack PATH_CLOSED_LOOP, so a node count of 2 is accepted here, although a loop of 2
// nodes before a pit lane is refused above.
TEST(DrivePathRecord, AnOpenPathMayBeShortAndAPathMayHaveNoNodes) {
    for (int32_t count : {0, 1, 2}) {
        DrivePath path = MakeCirclePath(count, 0, PATH_TIMING);
        DrivePath read;
        ASSERT_TRUE(ReadPathImage(read, PathRecordImage(path))) << count;
        EXPECT_EQ(read.loopNodeCount, count);
    }
}

// A limit may exceed its neighbour's by the step less 0.001. With a step of 1 the middle node's -2
// pulls both neighbours from -10 to -2.999, while the narrowest node itself keeps its value.
TEST(DrivePathSmoothing, PullsNeighboursWithinAStepAndNeverWidens) {
    std::vector<PathNode> nodes(3);
    const float lefts[3] = {-10, -2, -10}, rights[3] = {10, 2, 10};
    for (int i = 0; i < 3; ++i) {
        nodes[i].leftOuterLimit = lefts[i];
        nodes[i].rightOuterLimit = rights[i];
    }
    DrivePath::SmoothOuterLimits(nodes, 1.0f);
    EXPECT_FLOAT_EQ(nodes[0].leftOuterLimit, -2.999f);
    EXPECT_EQ(nodes[1].leftOuterLimit, -2.0f);
    EXPECT_FLOAT_EQ(nodes[2].leftOuterLimit, -2.999f);
    EXPECT_FLOAT_EQ(nodes[0].rightOuterLimit, 2.999f);
    EXPECT_FLOAT_EQ(nodes[2].rightOuterLimit, 2.999f);

    // Already within a step of each other, across the ends too: nothing moves.
    const float smooth[4] = {-5, -5.5f, -6.2f, -5.4f};
    // The differences are 0.5, 0.7, 0.8 and, from the last node back to the first, 0.4. All are
    // below the step, so the values must come back exactly and not merely close.
    std::vector<PathNode> run(4);
    for (int i = 0; i < 4; ++i) run[i].leftOuterLimit = smooth[i];
    DrivePath::SmoothOuterLimits(run, 1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(run[i].leftOuterLimit, smooth[i]);
}

// The smoothing is done by the read, not by a direct call: the image is written with the rough
// limits and the path read from it has the smooth ones.
TEST(DrivePathSmoothing, TheLoopAndThePitLaneAreSmoothedApart) {
    DrivePath path = MakeCirclePath(12, 3);
    for (PathNode& node : path.PitNodes()) {
        node.leftOuterLimit = -1.5f;
        node.rightOuterLimit = 1.5f;
    }
    path.nodes[13].leftOuterLimit = -8.0f; // inside the pit lane it is pulled in
    DrivePath read;
    ASSERT_TRUE(ReadPathImage(read, PathRecordImage(path)));
    // Had the loop and the pit lane been smoothed as one run, the pit lane's 1.5 would have
    // narrowed the loop nodes next to it.
    for (const PathNode& node : read.LoopNodes()) {
        EXPECT_EQ(node.leftOuterLimit, -10.0f);
        EXPECT_EQ(node.rightOuterLimit, 10.0f);
    }
    // Its neighbours in the pit lane stand at -1.5, so -8 is pulled in to -(1.5 + 1 - 0.001) =
    // -2.499.
    EXPECT_FLOAT_EQ(read.nodes[13].leftOuterLimit, -2.499f);
}

// Both calls pass the same shift, which undoes itself: with 12 texels and a shift of 5, place j
// takes old texel (6 - j) mod 12, and doing that twice gives j again.
TEST(DrivePathReversal, ReversingTwiceRestoresThePathExactly) {
    DrivePath path = RichPath();
    path.nodes[3].direction.x = 0.0f; // negated to -0 and back
    const std::string before = PathRecordImage(path);
    path.Reverse(5);
    // Without this check a reversal that did nothing would pass the test.
    EXPECT_NE(PathRecordImage(path), before);
    path.Reverse(5);
    EXPECT_EQ(PathRecordImage(path), before);
    // Compared as bits because -0 and +0 are equal as floats, while their stored bytes differ.
    EXPECT_EQ(std::bit_cast<uint32_t>(path.nodes[3].direction.x), 0u);
}

TEST(DrivePathReversal, TurnsEveryPartTheOtherWay) {
    const DrivePath original = RichPath();
    DrivePath path = original;
    // Unequal limits show that the sides are swapped as well as negated: -3 and 4 become -4 and 3.
    path.nodes[0].leftRoadLimit = -3.0f;
    path.nodes[0].rightRoadLimit = 4.0f;
    // The shift moves the light-map texels but not the nodes: old loop node i lands on 11 - i, so
    // node 0 is found at 11 whatever the shift.
    path.Reverse(-7);                       // one turn less 7 is 5
    const PathNode& first = path.nodes[11]; // the old node 0
    EXPECT_EQ(first.position, original.nodes[0].position);
    EXPECT_EQ(first.leftRoadLimit, -4.0f);
    EXPECT_EQ(first.rightRoadLimit, 3.0f);
    EXPECT_EQ(first.leftOuterLimit, -original.nodes[0].rightOuterLimit);
    EXPECT_EQ(first.direction.x, -original.nodes[0].direction.x);
    EXPECT_EQ(first.direction.z, -0.125f);
    // Band 0's left levels become band 7's right levels.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(first.echo[7][8 + k], original.nodes[0].echo[0][k]);
        EXPECT_EQ(first.echo[7][k], original.nodes[0].echo[0][8 + k]);
    }
    // Mirroring a mask sends bit b to bit 7 - b, so bits 0 and 1 become 7 and 6, and bits 4 and 7
    // become 3 and 0. The entries keep their order and their list.
    EXPECT_EQ(first.masks[0].entries[0].mask, 0b11000000);
    EXPECT_EQ(first.masks[0].entries[1].mask, 0b00001001);
    EXPECT_EQ(path.initialMasks[1].entries[0].mask, 0b10000000);

    // The pit lane stays behind the loop, driven the other way.
    EXPECT_EQ(path.loopNodeCount, 12);
    // The pit nodes turn round within their own places 12 to 14, so the first and last trade
    // places and the loop's count still marks where they begin.
    EXPECT_EQ(path.nodes[12].position, original.nodes[14].position);
    EXPECT_EQ(path.nodes[14].position, original.nodes[12].position);
    EXPECT_TRUE(path.nodes[12].IsPitLane());
    EXPECT_EQ(path.secondNodes[0].position, original.secondNodes[1].position);

    // Texels reversed, then the first five moved to the end.
    EXPECT_EQ(path.images[0].colours, (std::vector<uint32_t>{6, 5, 4, 3, 2, 1, 0, 11, 10, 9, 8, 7}));
    // The extra bytes travel with their colour: texel 6 is now first in both arrays.
    EXPECT_EQ(path.images[0].extra[0][0], 6);
}

TEST(DrivePathNode, InterpolationRunsFromOneNodeToTheNext) {
    PathNode a, b;
    a.position = {0, 0, 0};
    b.position = {10 * kFixedOne, 0, 2 * kFixedOne};
    a.direction = b.direction = {1, 0, 0};
    a.leftRoadLimit = -4;
    b.leftRoadLimit = -6;
    a.echo[2][3] = 10;
    b.echo[2][3] = 21;
    b.camera = 7;

    PathNode out;
    EXPECT_FLOAT_EQ(PathNode::Interpolate(out, a, b, 0.0f, true), 50.0f);
    EXPECT_EQ(out.position, a.position);
    EXPECT_EQ(out.leftRoadLimit, -4.0f);
    PathNode::Interpolate(out, a, b, 1.0f, true);
    EXPECT_EQ(out.position, b.position);
    EXPECT_EQ(out.leftRoadLimit, -6.0f);

    PathNode::Interpolate(out, a, b, 0.5f, true);
    EXPECT_EQ(out.position, (FixedVec3{5 * kFixedOne, 0, kFixedOne}));
    // Halfway between 10 and 21 is 15.5, and a tie goes to the even number. Rounding ties down
    // would give 15.
    EXPECT_EQ(out.echo[2][3], 16); // 15.5 to even
    EXPECT_EQ(out.camera, -1);
    EXPECT_EQ(out.rubber[2].lateral, 1.0f);
    // The output still holds 16 from the call before, so a 0 here shows that interpolating without
    // echo clears the levels and does not leave old ones behind.
    PathNode::Interpolate(out, a, b, 0.5f, false);
    EXPECT_EQ(out.echo[2][3], 0);
    EXPECT_EQ(out.camera, 0);

    // The destination may be one of the nodes.
    PathNode::Interpolate(a, a, b, 1.0f, false);
    EXPECT_EQ(a.position, b.position);
}

TEST(DrivePathNode, PointsAcrossANodeStayInsideTheOuterLimits) {
    PathNode node;
    node.position = {kFixedOne, 2 * kFixedOne, 3 * kFixedOne};
    node.direction = {0, 1, 0}; // north: right is east
    node.leftOuterLimit = -8;
    node.rightOuterLimit = 6;
    // A lateral of 2 lies within the limits and is simply added: x goes from 1 to 3, while y and z
    // keep the node's values.
    EXPECT_EQ(node.PointAcrossNode(0.5f, 2.0f), (FixedVec3{3 * kFixedOne, 2 * kFixedOne, 3 * kFixedOne}));
    // With 0.5 as the first argument the point stops 1.5 short of the limit: 20 is cut to 6 - 1.5
    // = 4.5 on the right, and -20 to -8 + 1.5 = -6.5 on the left.
    EXPECT_EQ(node.PointAcrossNode(0.5f, 20.0f).x, kFixedOne + 4 * kFixedOne + kFixedOne / 2);
    EXPECT_EQ(node.PointAcrossNode(0.5f, -20.0f).x, kFixedOne - 6 * kFixedOne - kFixedOne / 2);
    // Measures along the node's right-hand direction alone: 4 - 1 = 3, with the 7 m ahead and the
    // height playing no part.
    EXPECT_EQ(node.Lateral({4 * kFixedOne, 9 * kFixedOne, 0}), 3.0f);
    node.leftRoadLimit = -8;
    node.rightRoadLimit = 6;
    EXPECT_EQ(node.LateralBand({4 * kFixedOne, 0, 0}), 6);  // (3 + 8) × 8 / 14
    EXPECT_EQ(node.LateralBand({-9 * kFixedOne, 0, 0}), 0); // left of the road
    // Here the lateral is 7 and the formula gives (7 + 8) × 8 / 14 = 8.57, past the last band, so
    // the result is held at 7.
    EXPECT_EQ(node.LateralBand({8 * kFixedOne, 0, 0}), 7);  // right of it
}

TEST(ObjectMaskListEdits, AddRemoveSwapAndMirror) {
    ObjectMaskList list;
    list.AddEntry(4); // an unused list stays unused
    EXPECT_EQ(list.Count(), 0);

    list.entries = {{3, 1, 0}, {5, 2, 0}, {3, 4, 0}};
    // Once a list has entries, a new index is appended with all eight mask bits set.
    list.AddEntry(9);
    EXPECT_EQ(list.entries.back().objectIndex, 9);
    EXPECT_EQ(list.entries.back().mask, 255);
    // The last entry names 9, moves into 3's place and stays; the second 3
    // moves in after it and goes too.
    list.RemoveIndex(3);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.entries[0].objectIndex, 9);
    EXPECT_EQ(list.entries[1].objectIndex, 5);

    // The entry moved into the gap names 3 as well, so the removal must look at the same place
    // again before it steps on.
    list.entries = {{3, 1, 0}, {3, 2, 0}};
    list.RemoveIndex(3);
    EXPECT_EQ(list.Count(), 0);

    list.entries = {{3, 0b00000001, 0}, {9, 0b01100000, 0}};
    // The names trade places while the masks stay where they are, so index 9 now has the mask that
    // belonged to 3.
    list.SwapIndex(9, 3);
    EXPECT_EQ(list.entries[0].objectIndex, 9);
    EXPECT_EQ(list.entries[1].objectIndex, 3);
    list.MirrorMasks();
    EXPECT_EQ(list.entries[0].mask, 0b10000000);
    EXPECT_EQ(list.entries[1].mask, 0b00000110);
}

// A probe over a flat paved world whose timing surfaces lie under chosen
// points; everything else is paved except the listed gravel points.
class TimingGround {
public:
    // The key is the exact fixed-point x and y, so a probe one unit beside the point finds no
    // line. Height is ignored.
    void Line(const FixedVec3& at, int32_t line) { lines[{at.x, at.y}] = line; }
    void Gravel(const FixedVec3& at) { gravelAt[{at.x, at.y}] = true; }

    PathProbe Probe() {
        // The function captures this object and hands out pointers to its two materials, so the
        // ground must stay alive and in place for as long as the probe or its records are used.
        return [this](const FixedVec3& point, const FixedVec3&, ProbeRecord& record) {
            const std::pair<int32_t, int32_t> key{point.x, point.y};
            record.hitPoint = {point.x, point.y, 0};
            record.surface = gravelAt.count(key) ? &gravel : &tarmac;
            record.fraction = kFixedOne / 2;
            const auto line = lines.find(key);
            record.timingLine = line == lines.end() ? 0 : line->second;
            return true;
        };
    }

private:
    std::map<std::pair<int32_t, int32_t>, int32_t> lines;
    std::map<std::pair<int32_t, int32_t>, bool> gravelAt;
    TrackMaterial tarmac = Material(0);
    TrackMaterial gravel = Material(4);

    static TrackMaterial Material(uint8_t kind) {
        TrackMaterial material;
        material.surfaceKind = kind;
        return material;
    }
};

// Timing errors go to the global message area, so it is cleared before and after each test.
// Otherwise one test's lines would be counted by the next.
class DrivePathTiming : public ::testing::Test {
protected:
    void SetUp() override { g_messageArea = {}; }
    void TearDown() override { g_messageArea = {}; }

    // A 48-node loop with a pit lane alongside the finish: finish under nodes
    // 5 and 6, checkpoint 1 (line 2) under 16 and 17, checkpoint 2 (line 3) under 32.
    void Build() {
        // Lines and gravel are keyed by these node positions. Reversing afterwards still works
        // because nodes change places but keep their positions.
        path = MakeCirclePath(48, 4);
        for (int32_t i : {5, 6}) ground.Line(path.nodes[i].position, 1);
        for (int32_t i : {16, 17}) ground.Line(path.nodes[i].position, 2);
        ground.Line(path.nodes[32].position, 3);
        for (const PathNode& node : path.PitNodes()) ground.Line(node.position, 1);
        for (int32_t i = 40; i < 48; ++i) ground.Gravel(path.nodes[i].position);
        probe = ground.Probe();
    }

    PathTimingContext Context(int32_t lines, bool reversed, bool timingPath = true) {
        PathTimingContext context;
        // The context holds a pointer to the fixture's probe, which is empty until Build has
        // filled it.
        context.probe = &probe;
        context.timingPath = timingPath;
        context.reversed = reversed;
        // The count includes the finish: 3 means the finish and two checkpoints.
        context.timingLineCount = lines;
        return context;
    }

    static std::string Live(int32_t slot) { return g_messageArea.live[slot].text; }

    test::GameFolder folder;
    DrivePath path;
    TimingGround ground;
    PathProbe probe;
};

TEST_F(DrivePathTiming, FindsTheFinishAndCheckpointsOnTheLoop) {
    Build();
    path.ComputeTimingNodes(Context(3, false));
    EXPECT_EQ(path.finishNode, 5); // the first node over the line; the pit lane's crossing does not count
    EXPECT_EQ(path.checkpointNodes, (std::array<int32_t, 3>{16, 32, -1}));
    // Eight of the 48 loop nodes lie on gravel. The four paved pit nodes are left out; with them
    // the result would be 44 / 52.
    EXPECT_FLOAT_EQ(path.pavedFraction, 40.0f / 48.0f);
    EXPECT_EQ(g_messageArea.lineCount, 0);

    // The lap is measured from the finish node round to itself.
    float lap = 0;
    // Adds the 48 sides in driving order, from 5 to 6 up to 4 to 5. The order matters because
    // float sums depend on it and the comparison below is exact.
    for (int32_t step = 1; step <= 48; ++step) {
        lap += FixedDistance(path.nodes[(5 + step - 1) % 48].position, path.nodes[(5 + step) % 48].position);
    }
    // The finish node holds the full lap and not 0, so the node after it starts again from a
    // single side.
    EXPECT_EQ(path.nodes[5].distance, lap);
    EXPECT_NEAR(lap, 627.9f, 0.1f); // a 48-gon inside a 100 m circle
    EXPECT_EQ(path.nodes[6].distance, FixedDistance(path.nodes[5].position, path.nodes[6].position));
    EXPECT_GT(path.nodes[4].distance, path.nodes[3].distance);
    EXPECT_LT(path.nodes[4].distance, lap);
    // The pit lane is measured along itself.
    EXPECT_EQ(path.nodes[48].distance, 0.0f);
    EXPECT_GT(path.nodes[51].distance, 0.0f);

    // Small paths still get a radius of 384 m about the middle of the nodes.
    EXPECT_EQ(path.radius, 384 * kFixedOne);
    EXPECT_LE(std::abs(path.centre.x), 1);
    EXPECT_LE(std::abs(path.centre.y), 1);
}

TEST_F(DrivePathTiming, ReversedConfigurationsCountCheckpointsBackwards) {
    Build();
    path.Reverse(0);
    path.ComputeTimingNodes(Context(3, true));
    // Old nodes 6, 17 and 32 come first going the other way: now 41, 30 and 15.
    EXPECT_EQ(path.finishNode, 41);
    EXPECT_EQ(path.checkpointNodes, (std::array<int32_t, 3>{15, 30, -1}));
    EXPECT_EQ(path.nodes[41].distance, path.nodes[path.finishNode].distance);
    EXPECT_EQ(g_messageArea.lineCount, 0);
}

TEST_F(DrivePathTiming, MissingTimingNodesAreReported) {
    Build();
    path.ComputeTimingNodes(Context(4, false));
    EXPECT_EQ(g_messageArea.lineCount, 2);
    EXPECT_EQ(Live(0), "Checkpoint 4 path node not found");
    EXPECT_EQ(Live(1), "Lap timing error");
    EXPECT_EQ(path.checkpointNodes[2], -1);
}

TEST_F(DrivePathTiming, WithoutATimingPathNothingIsProbed) {
    Build();
    path.ComputeTimingNodes(Context(3, false, false));
    EXPECT_EQ(path.finishNode, -1);
    // Gravel still lies under eight nodes, so a fraction of 1 shows that the probe's answers were
    // not used.
    EXPECT_EQ(path.pavedFraction, 1.0f);
    EXPECT_EQ(g_messageArea.lineCount, 0);
    // Without a finish the distances run from node 0, which then holds the whole lap, including
    // the side that closes the loop.
    EXPECT_EQ(path.nodes[0].distance,
              path.nodes[47].distance + FixedDistance(path.nodes[47].position, path.nodes[0].position));

    DrivePath empty;
    empty.ComputeTimingNodes(Context(3, false));
    // An empty path has no middle to measure from and gets 0, not the 384 m minimum.
    EXPECT_EQ(empty.radius, 0);
}

TEST_F(DrivePathTiming, RubberPointsArePlacedWithGraphicsOn) {
    Build();
    PathNode& node = path.nodes[40]; // over gravel: its points are not darkened
    PathNode& paved = path.nodes[2];
    for (PathNode* n : {&node, &paved}) {
        n->rubber[0].lateral = -2.0f;
        n->rubber[2].lateral = 2.0f;
        n->rubber[1].shade = 0.5f;
    }
    RubberShading shading;
    shading.graphics = true;
    shading.rubberDark = 1.0f;
    paved.ProbeGround(&probe, nullptr, shading);
    // The product is 63.75, which rounds to 64 and goes into the top byte; the other three bytes
    // stay 0.
    EXPECT_EQ(paved.rubber[1].colour, 64u << 24); // spread 0.5 × shade 0.5 × 255, to even
    // The ground is hit at height 0, so the point is raised by 1/32 m above it.
    EXPECT_EQ(paved.rubber[1].point.z, kFixedOne / 32);
    // Two metres right of a node is two metres outwards on this loop.
    EXPECT_NEAR(paved.rubber[2].point.x - paved.position.x,
                RoundPathFloat(2.0f * paved.direction.y * 65536.0f), 1);
    // Starts as true so that the false below must have been written by the call.
    bool isPaved = true;
    node.ProbeGround(&probe, &isPaved, shading);
    EXPECT_FALSE(isPaved);
    EXPECT_EQ(node.rubber[1].colour, 0u);
}

// The path's maths feeds race timing and the AI: every build must get the
// same bits. Distances, smoothing, interpolation, points across nodes and
// spline points are hashed (FNV-1a 64) against the value this test stores.
TEST(DrivePathDeterminism, PathMathsGivesTheSameBitsEverywhere) {
    test::BitsHash hash;
    DrivePath path = MakeCirclePath(48, 4);
    uint32_t seed = 12345;
    // Unsigned overflow wraps by definition, so the sequence is the same on each build. The shift
    // drops the low bits, which repeat soonest in a generator of this kind.
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (PathNode& node : path.nodes) {
        node.position.z = static_cast<int32_t>(next() % 65536) * 8;
        node.leftOuterLimit = -static_cast<float>(next() % 4000) * 0.005f;
        node.rightOuterLimit = static_cast<float>(next() % 4000) * 0.005f;
    }
    DrivePath::SmoothOuterLimits(path.LoopNodes(), 1.0f);
    path.ComputeTimingNodes(PathTimingContext{});
    for (const PathNode& node : path.nodes) {
        // The hash depends on the order of the additions, so moving, adding or dropping one
        // changes the stored value even when the maths is unchanged.
        hash.Add(node.distance);
        hash.Add(node.leftOuterLimit);
        hash.Add(node.rightOuterLimit);
    }
    hash.Add(path.centre);
    hash.Add(path.radius);

    // Fractions run from 0 to 1 in sevenths, both ends included, and the laterals from -6 to 5.9,
    // so both sides of a node are covered.
    for (int32_t k = 0; k <= 7; ++k) {
        PathNode out;
        hash.Add(
            PathNode::Interpolate(out, path.nodes[3], path.nodes[4], static_cast<float>(k) / 7.0f, true));
        hash.Add(out.position);
        hash.Add(out.direction.x);
        hash.Add(out.direction.y);
        hash.Add(out.leftOuterLimit);
        hash.Add(path.nodes[k].PointAcrossNode(0.3f, static_cast<float>(k) * 1.7f - 6.0f));
        hash.Add(path.nodes[k].Lateral(path.nodes[k + 9].position));
    }

    PathSpline spline;
    spline.startTangentPercent = 30;
    spline.Build(path, nullptr, 44, 6, -2.5f, 1.25f, 0.5f);
    // The bound is inclusive, so the point at the last step is hashed too.
    for (int32_t step = 0; step <= spline.NodeCount(path); ++step) {
        int32_t x, y;
        spline.PointAtStep(path, step, x, y);
        hash.Add(x);
        hash.Add(y);
    }
    // A failure prints the new hash in hexadecimal, in the same form as the stored constant.
    EXPECT_EQ(hash.value, 0x19f7dd4f629f7b01ull) << std::hex << hash.value;
}

} // namespace
} // namespace qv
