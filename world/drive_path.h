// The driving path of a track configuration: the nodes along the road that
// give race timing its finish and checkpoints and the distance round the lap,
// give cars, AI drivers, cameras and sound their place along the track, and
// switch world objects on and off as a point passes them.
//
// The node array holds the driven run (a closed loop or an open stretch)
// followed by its pit-lane nodes, which alone carry the pit-lane flag. The
// driven run's node count is `loopNodeCount`; the follower, the timing nodes,
// the lap distances, the splines and the previews use only those nodes, while
// the path box, mask-list repair and the path info file count all of them.
// See docs/drive-path.md.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace qv {

struct DataFile;
struct ProbeRecord;

// DrivePath::flags
enum DrivePathFlags : uint32_t {
    PATH_CLOSED_LOOP = 1u << 0,
    PATH_AI_NO_TRAFFIC_SCAN =
        1u << 1,           // AI drivers skip their traffic scan and stop at once when pulling over
    PATH_TIMING = 1u << 2, // laps, splits and AI drivers run on it
    PATH_REVERSIBLE = 1u << 3,
    PATH_ECHO_TABLES = 1u << 4, // the file's nodes carry echo tables
};

// PathNode::flags; the other bits are kept as they come.
inline constexpr uint8_t kPathNodePitLane = 1u << 3;

inline constexpr int32_t kVisibilityMapCount =
    3; // 0 in-car and custom views, 1 chase view and camera areas, 2 trackside cameras
inline constexpr int32_t kLateralBandCount = 8;
inline constexpr int32_t kRubberPointCount = 3; // left, middle, right
inline constexpr int32_t kEchoBandBytes =
    16; // per lateral band: 8 left-side levels, then 8 right-side levels
// The delays (frames at 44100 Hz) of the car sound's eight echo lines, whose
// levels the echo tables hold in this order: 267.27 x 120^(k / 8) frames for
// line k = 1..8, 11 ms to 0.73 s.
inline constexpr std::array<int32_t, 8> kEchoLineDelays = {486, 885, 1609, 2928, 5327, 9690, 17629, 32073};
// Node counts are 16-bit in files.
inline constexpr int32_t kMaxPathNodes = 32767;
inline constexpr int32_t kMinClosedLoopNodes = 3;

// Where the darkened racing line crosses a node. The path info file holds the
// lateral offsets and shades; PathNode::ProbeGround places the points.
struct RubberPoint {
    float lateral = 0;   // metres along the node's right vector
    float shade = 0;     // 0 to 1
    FixedVec3 point;     // dropped onto the surface
    uint32_t colour = 0; // only the alpha byte (bits 24 to 31) counts
};

struct ObjectMaskEntry {
    int16_t objectIndex = 0; // into the world's object list; entries outside the visibility maps are skipped
    uint8_t mask = 0;        // bit b: visible from lateral band b
    uint8_t spare = 0;
};

// Visibility changes of world objects: XOR toggles at a node, assignments in
// a path's initial lists. An empty initial list means its map is not used.
struct ObjectMaskList {
    std::vector<ObjectMaskEntry> entries;

    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
    // A signed 32-bit count and the entries. A negative count or one the rest of
    // the stream cannot hold fails the stream and leaves the list as it was.
    bool Read(DataFile& stream);
    void Write(DataFile& stream) const;
    // Every mask's bit b moves to bit 7 - b (the path is driven the other way).
    void MirrorMasks();
    // Appends {index, 255, 0}, but only to a list in use (not empty).
    void AddEntry(int32_t objectIndex);
    // Drops every entry of the object, filling each gap with the last entry.
    void RemoveIndex(int32_t objectIndex);
    // Exchanges the two object indices wherever they appear.
    void SwapIndex(int32_t a, int32_t b);
    void Clear() { entries.clear(); }
};

// The path's view of the world's object probe (ProbeWorldObjects): tests the
// segment from `point` back along `vector`, fills the record and returns true
// on a hit. For the timing nodes the world binds it with the probed
// configuration's mask set, so curved timing surfaces report their line.
using PathProbe = std::function<bool(const FixedVec3& point, const FixedVec3& vector, ProbeRecord& record)>;

// What PathNode::ProbeGround needs besides the probe.
struct RubberShading {
    bool graphics = false; // rubber points are placed and coloured only with graphics on
    float rubberDark = 0;  // the "Rubber Dark " setting, 0 to 1
};

struct PathNode {
    uint8_t flags = 0;
    FixedVec3 position;
    FloatVec3 direction; // unit, forward
    // Lateral offsets in metres along the right vector (dy, -dx); left is negative.
    float leftRoadLimit = 0;
    float rightRoadLimit = 0;
    float leftOuterLimit = 0; // run-off
    float rightOuterLimit = 0;
    float distance = 0; // metres from the path's start (DrivePath::ComputeTimingNodes)
    std::array<RubberPoint, kRubberPointCount> rubber{};
    // Car-sound echo levels: per lateral band (left to right) 8 levels for the
    // left side, then 8 for the right, one per echo line.
    std::array<std::array<uint8_t, kEchoBandBytes>, kLateralBandCount> echo{};
    int32_t camera = 0; // trackside camera object filming this node; -1 none
    std::array<ObjectMaskList, kVisibilityMapCount> masks;

    bool IsPitLane() const { return (flags & kPathNodePitLane) != 0; }
    // The heading (radians) of a car set down `lateral` metres across the
    // node: along the path on the road, turned up to a quarter turn towards
    // the side at the road's edge and beyond it in the run-off.
    float ReturnHeadingAt(float lateral) const;
    // Lateral offsets -1, 0, 1 and shade 0: the rubber points before anything is learned.
    void SetDefaultRubberPoints();

    // One node record; the echo table only when the path's file carries them.
    // Refuses non-finite direction and limit values. Rubber points get the
    // default lateral offsets -1, 0, 1 and shade 0.
    bool Read(DataFile& stream, bool withEchoTable);
    void Write(DataFile& stream, bool withEchoTable) const;

    // Lateral offset of p in metres (x and y only).
    float Lateral(const FixedVec3& p) const;
    // The lateral band 0..7 of p between the road limits.
    int32_t LateralBand(const FixedVec3& p) const;

    // Rebuilds `out` at fraction t from a to b: position and the seven floats;
    // with tables also the echo levels, rubber offsets -1, 0, 1 and camera -1
    // (without, they stay zero). Returns five times the spacing of a and b
    // along the new direction, in metres.
    static float Interpolate(PathNode& out, const PathNode& a, const PathNode& b, float t, bool withTables);

    // The point at a lateral offset, kept inside the outer limits less margin + 1 m.
    FixedVec3 PointAcrossNode(float margin, float lateral) const;

    // Probes the ground under the node and returns the timing line found there
    // (0 none, 1 finish, 2 and up checkpoints). `paved`, when given, tells
    // whether the ground is paved (so it is when nothing is hit). With graphics
    // on the rubber points are placed and coloured; with a probe they are then
    // dropped onto the surface. A null probe stands for no loaded world.
    int32_t ProbeGround(const PathProbe* probe, bool* paved, const RubberShading& shading);
};

// One light-map image of a path per light scheme; the extra values are kept
// and turned with the path but mean nothing to the program.
struct LightMapImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> colours;             // width × height RGBA
    std::vector<std::array<uint8_t, 8>> extra; // width × height

    void Free() { *this = LightMapImage{}; }
};

// What DrivePath::ComputeTimingNodes needs of the world.
struct PathTimingContext {
    const PathProbe* probe = nullptr; // null: no world objects to probe
    bool timingPath = false;          // this path is the world's timing path
    bool reversed = false;            // the configuration is driven reversed
    int32_t timingLineCount = 0;      // World::CountTimingLines
    RubberShading shading;
};

struct DrivePath {
    uint32_t flags = 0;
    std::vector<PathNode> nodes;       // the driven run, then its pit-lane nodes
    int32_t loopNodeCount = 0;         // nodes of the driven run: the index of the first pit-lane node
    std::vector<PathNode> secondNodes; // read, reversed and kept; nothing else uses them
    std::vector<LightMapImage> images; // one per light scheme
    std::array<ObjectMaskList, kVisibilityMapCount> initialMasks;
    FixedVec3 centre;        // middle of the nodes' x, y box; z 0
    int32_t radius = 0;      // 16.16: half the box diagonal + 20 m, at least 384 m
    float pavedFraction = 0; // of the driven run's nodes over paved ground
    int32_t finishNode = -1;
    std::array<int32_t, 3> checkpointNodes{-1, -1, -1}; // checkpoints 1 to 3

    int32_t NodeCount() const { return static_cast<int32_t>(nodes.size()); }
    int32_t PitNodeCount() const { return NodeCount() - loopNodeCount; }
    bool HasNodes() const { return !nodes.empty(); }
    bool IsClosedLoop() const { return (flags & PATH_CLOSED_LOOP) != 0; }
    bool IsTimingPath() const { return (flags & PATH_TIMING) != 0; }
    bool IsReversible() const { return (flags & PATH_REVERSIBLE) != 0; }
    // The driven run and the pit lane as views into `nodes`.
    std::span<PathNode> LoopNodes() { return {nodes.data(), static_cast<size_t>(loopNodeCount)}; }
    std::span<const PathNode> LoopNodes() const { return {nodes.data(), static_cast<size_t>(loopNodeCount)}; }
    std::span<PathNode> PitNodes() {
        return std::span<PathNode>(nodes).subspan(static_cast<size_t>(loopNodeCount));
    }

    // Back to a freshly constructed path.
    void Free() { *this = DrivePath{}; }
    void FreeNodes();
    void FreeSecondNodes() { secondNodes.clear(); }

    // Takes `newNodes` as the node array when their pit-lane nodes form one run
    // at the end and a closed loop keeps at least 3 nodes before it; otherwise
    // returns false and changes nothing.
    bool SetNodes(std::vector<PathNode> newNodes);

    // The path record of a world or light file at the stream's position. The
    // outer limits are smoothed (step 1 m) as the nodes come in. On a malformed
    // record the stream is failed, false is returned and the path is left as
    // it was; the caller shows the message.
    bool Read(DataFile& stream);
    // The same record. False (nothing written) when a node count does not fit
    // the record's 16 bits.
    bool Write(DataFile& stream) const;

    // Finish and checkpoint nodes, paved fraction, distances along the path,
    // centre and radius. Missing timing-line nodes are reported as message lines.
    void ComputeTimingNodes(const PathTimingContext& context);

    // Pulls outer limits in until neighbouring nodes (the first and last count
    // as neighbours) differ by less than `step`; limits are never widened.
    static void SmoothOuterLimits(std::span<PathNode> run, float step);

    // Turns the path round for driving it the other way: the driven run, the
    // pit lane and the second nodes each reversed in place, the initial masks
    // mirrored, and every light-map image's texels reversed and rotated by
    // `imageRotation` (the configuration's span A × span B). Twice restores it.
    void Reverse(int32_t imageRotation);
};

// Reverses the order of the records, negates the directions, swaps and
// negates the limits, mirrors the echo tables and the mask lists. Positions,
// rubber points, distances and cameras stay.
void ReversePathNodes(std::span<PathNode> run);

// Round to nearest (ties to even) as the path's maths does it; values beyond
// the 32-bit range saturate and a NaN gives 0.
int32_t RoundPathFloat(float value);

} // namespace qv
