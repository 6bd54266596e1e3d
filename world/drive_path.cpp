/*
 * Loads, saves, measures and turns round the node list of a track path, together with its object
 * mask lists and light-map images. A record is read into a local path, checked, smoothed and only
 * then moved into place, so a failed read leaves the old path whole. Reading fills in no
 * distances, timing nodes or box; ComputeTimingNodes derives those afterwards by probing the
 * ground and walking the nodes. Much of the code relies on the driven run coming first and the pit
 * lane behind it, with loopNodeCount as the border, and therefore treats the two runs separately.
 */
#include "world/drive_path.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/message_lines.h"
#include "world/messages.h"
#include "world/probe_record.h"
#include "world/surface_kind.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qv {

namespace {

// Smallest node record in a file: flags and reserved bytes, position, seven
// floats, camera and three empty mask lists; the echo table adds 128 bytes.
constexpr size_t kNodeRecordBytes = 4 + 12 + 7 * 4 + 4 + 3 * 4;
constexpr size_t kEchoTableBytes = kLateralBandCount * kEchoBandBytes;
constexpr size_t kMaskEntryBytes = 4;
constexpr size_t kImageTexelBytes = 4 + 8; // a colour and an extra value

// A lateral limit in metres that can lie in the world.
bool IsLimit(float metres) {
    // At this bound a limit times 65536 is 2147418112, which still fits a signed 32-bit 16.16
    // value.
    return std::isfinite(metres) && std::fabs(metres) <= 32767.0f;
}

// Moves bit b to bit 7 - b, so 0x03 (the two leftmost bands) becomes 0xC0 (the two rightmost).
// Applying it twice gives the mask back.
uint8_t MirrorBands(uint8_t mask) {
    uint8_t mirrored = 0;
    for (int32_t b = 0; b < kLateralBandCount; ++b) {
        if (mask & (1u << b)) mirrored |= static_cast<uint8_t>(1u << (kLateralBandCount - 1 - b));
    }
    return mirrored;
}

// The index of the first pit-lane node, or -1 when the nodes do not make a
// path: the pit-lane nodes must be one run at the end, behind a driven run
// (of at least 3 nodes on a closed loop).
int32_t CountLoopNodes(const std::vector<PathNode>& nodes, uint32_t flags) {
    // Tested on the full size before the cast, as the node count must also fit the 16 bits of the
    // record.
    if (nodes.size() > static_cast<size_t>(kMaxPathNodes)) return -1;
    const int32_t count = static_cast<int32_t>(nodes.size());
    int32_t loop = 0;
    while (loop < count && !nodes[loop].IsPitLane()) ++loop;
    // From the first pit-lane node on, every node must be one. On a closed loop, three driven
    // nodes and two pit nodes give 3, while a driven node after a pit node gives -1.
    for (int32_t i = loop; i < count; ++i) {
        if (!nodes[i].IsPitLane()) return -1;
    }
    // An empty list is valid even for a closed loop; the minimum below applies only once there are
    // nodes.
    if (count == 0) return 0;
    const int32_t minimum = (flags & PATH_CLOSED_LOOP) ? kMinClosedLoopNodes : 1;
    return loop >= minimum ? loop : -1;
}

bool ReadNodes(DataFile& stream, std::vector<PathNode>& nodes, int32_t count, bool withEchoTables) {
    // A failure part way leaves the vector full-sized with default nodes at its end, so the caller
    // must drop it.
    nodes.resize(static_cast<size_t>(count));
    for (PathNode& node : nodes) {
        if (!node.Read(stream, withEchoTables)) return false;
    }
    return true;
}

bool ReadImage(DataFile& stream, LightMapImage& image) {
    image.width = ReadDataI32(stream);
    image.height = ReadDataI32(stream);
    if (DataFileFailed(stream) || image.width < 0 || image.height < 0) return false;
    // The product is taken in 64 bits because two large 32-bit sizes would overflow. An image with
    // one side zero is accepted and keeps its sizes with empty arrays.
    const int64_t texels = int64_t{image.width} * image.height;
    if (texels == 0) return true;
    // Dividing the bytes left, rather than multiplying the texel count, cannot overflow, and it
    // bounds the allocation by what the stream really holds.
    if (static_cast<uint64_t>(texels) > DataFileBytesLeft(stream) / kImageTexelBytes) return false;
    image.colours.resize(static_cast<size_t>(texels));
    image.extra.resize(static_cast<size_t>(texels));
    // The file holds all colours first and then all extra values, not pairs. A read that fails in
    // either loop is caught by the final check.
    for (uint32_t& colour : image.colours) colour = static_cast<uint32_t>(ReadDataI32(stream));
    for (std::array<uint8_t, 8>& value : image.extra) ReadDataBytes(stream, value.data(), value.size());
    return !DataFileFailed(stream);
}

// Reversed, then rotated so the first `rotation` texels go to the end.
template <typename Texel> void TurnTexels(std::vector<Texel>& texels, int64_t rotation) {
    if (texels.empty()) return;
    const int64_t size = static_cast<int64_t>(texels.size());
    std::reverse(texels.begin(), texels.end());
    // The double modulo brings negative or oversized rotations into 0 to size - 1: for 5 texels,
    // -1 becomes 4. With rotation 1, texels 0 1 2 3 4 become 3 2 1 0 4, and a second turn with the
    // same rotation restores them.
    std::rotate(texels.begin(), texels.begin() + ((rotation % size) + size) % size, texels.end());
}

// Cumulative 3D distances along an open run: the first node 0.
void MeasureOpenRun(std::span<PathNode> run) {
    float sum = 0;
    for (size_t j = 0; j < run.size(); ++j) {
        if (j > 0) sum += FixedDistance(run[j - 1].position, run[j].position);
        run[j].distance = sum;
    }
}

} // namespace

// Works in double because 2147483647 has no exact float value. The range tests must precede the
// cast, which is undefined for values outside the 32-bit range.
int32_t RoundPathFloat(float value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

// --- Object mask lists -----------------------------------------------------------

bool ObjectMaskList::Read(DataFile& stream) {
    const int32_t count = ReadDataI32(stream);
    // The negative test comes first, since the cast would turn a negative count into a huge one.
    // Bounding by the bytes left keeps a bad count from causing a vast allocation.
    if (count < 0 || static_cast<size_t>(count) > DataFileBytesLeft(stream) / kMaskEntryBytes) {
        stream.failed = true;
        return false;
    }
    std::vector<ObjectMaskEntry> read(static_cast<size_t>(count));
    for (ObjectMaskEntry& entry : read) {
        // Two bytes of index, one of mask and one spare make up kMaskEntryBytes; a change to this
        // layout must also be made there and in Write.
        entry.objectIndex = static_cast<int16_t>(ReadDataI16(stream));
        entry.mask = static_cast<uint8_t>(ReadDataU8(stream));
        entry.spare = static_cast<uint8_t>(ReadDataU8(stream));
    }
    if (DataFileFailed(stream)) return false;
    entries = std::move(read);
    return true;
}

void ObjectMaskList::Write(DataFile& stream) const {
    WriteDataU32(stream, static_cast<uint32_t>(Count()));
    for (const ObjectMaskEntry& entry : entries) {
        WriteDataU16(stream, static_cast<uint16_t>(entry.objectIndex));
        WriteDataU8(stream, entry.mask);
        WriteDataU8(stream, entry.spare);
    }
}

void ObjectMaskList::MirrorMasks() {
    for (ObjectMaskEntry& entry : entries) entry.mask = MirrorBands(entry.mask);
}

void ObjectMaskList::AddEntry(int32_t objectIndex) {
    if (entries.empty()) return;
    // Mask 255 sets the bits of all eight lateral bands. The index is narrowed to 16 bits, so it
    // must fit in them.
    entries.push_back({static_cast<int16_t>(objectIndex), 255, 0});
}

void ObjectMaskList::RemoveIndex(int32_t objectIndex) {
    // The entry moved into a gap is looked at too: it may name the same object.
    size_t i = 0;
    // Removing 5 from 5, 2, 5 first copies the last 5 into slot 0, then tests slot 0 again and
    // fills it with 2. The order of the entries is not kept.
    while (i < entries.size()) {
        if (entries[i].objectIndex == objectIndex) {
            entries[i] = entries.back();
            entries.pop_back();
        } else {
            ++i;
        }
    }
}

void ObjectMaskList::SwapIndex(int32_t a, int32_t b) {
    for (ObjectMaskEntry& entry : entries) {
        // The second test must be an else: otherwise an entry just changed from a to b would be
        // changed straight back.
        if (entry.objectIndex == a) {
            entry.objectIndex = static_cast<int16_t>(b);
        } else if (entry.objectIndex == b) {
            entry.objectIndex = static_cast<int16_t>(a);
        }
    }
}

// --- Path nodes ------------------------------------------------------------------

void PathNode::SetDefaultRubberPoints() {
    rubber[0].lateral = -1.0f;
    rubber[1].lateral = 0.0f;
    rubber[2].lateral = 1.0f;
    for (RubberPoint& point : rubber) point.shade = 0;
}

bool PathNode::Read(DataFile& stream, bool withEchoTable) {
    // Filled as a local and moved over this node only at the end, so a refused record changes
    // nothing. Fields that are not in the record, such as the distance, return to their defaults.
    PathNode node;
    node.flags = static_cast<uint8_t>(ReadDataU8(stream));
    // Read only to step over them; Write puts zeros in their place.
    uint8_t reserved[3];
    ReadDataBytes(stream, reserved, sizeof reserved);
    ReadFixedVec(node.position, stream);
    node.direction.x = ReadDataFloat(stream);
    node.direction.y = ReadDataFloat(stream);
    node.direction.z = ReadDataFloat(stream);
    node.leftRoadLimit = ReadDataFloat(stream);
    node.rightRoadLimit = ReadDataFloat(stream);
    node.leftOuterLimit = ReadDataFloat(stream);
    node.rightOuterLimit = ReadDataFloat(stream);
    if (withEchoTable) {
        for (auto& band : node.echo) ReadDataBytes(stream, band.data(), band.size());
    }
    node.camera = ReadDataI32(stream);
    for (ObjectMaskList& list : node.masks) {
        // The list fails the stream itself, so there is no need to mark it here.
        if (!list.Read(stream)) return false;
    }
    const bool finite = std::isfinite(node.direction.x) && std::isfinite(node.direction.y) &&
                        std::isfinite(node.direction.z) && IsLimit(node.leftRoadLimit) &&
                        IsLimit(node.rightRoadLimit) && IsLimit(node.leftOuterLimit) &&
                        IsLimit(node.rightOuterLimit);
    // Infinite or NaN values would spread through the smoothing, band and position maths, so they
    // make the whole record invalid.
    if (DataFileFailed(stream) || !finite) {
        stream.failed = true;
        return false;
    }
    node.SetDefaultRubberPoints();
    *this = std::move(node);
    return true;
}

void PathNode::Write(DataFile& stream, bool withEchoTable) const {
    WriteDataU8(stream, flags);
    for (int32_t i = 0; i < 3; ++i) WriteDataU8(stream, 0);
    WriteFixedVec(position, stream);
    for (float v : {direction.x, direction.y, direction.z, leftRoadLimit, rightRoadLimit, leftOuterLimit,
                    rightOuterLimit}) {
        WriteDataFloat(stream, v);
    }
    if (withEchoTable) {
        for (const auto& band : echo) WriteDataBytes(stream, band.data(), band.size());
    }
    WriteDataU32(stream, static_cast<uint32_t>(camera));
    for (const ObjectMaskList& list : masks) list.Write(stream);
}

// Projects the offset from the node onto the right vector (dy, -dx). For a node facing +y, a point
// 3 m towards +x gives 3 * 1 - 0 = +3, which is to the right.
float PathNode::Lateral(const FixedVec3& p) const {
    const float ex = static_cast<float>(WrapSub(p.x, position.x)) * kFixedToMetres;
    const float ey = static_cast<float>(WrapSub(p.y, position.y)) * kFixedToMetres;
    return ex * direction.y - ey * direction.x;
}

int32_t PathNode::LateralBand(const FixedVec3& p) const {
    // With road limits -4 and 4, a point at lateral 1 gives (1 + 4) * 8 / 8 = band 5. Points left
    // of the road fall into band 0 and points right of it into band 7.
    const float band = (Lateral(p) - leftRoadLimit) * static_cast<float>(kLateralBandCount) /
                       (rightRoadLimit - leftRoadLimit);
    // Also catches the NaN of a road without width.
    if (!(band >= 0.0f)) return 0;
    // Clamping before the cast also deals with an infinite quotient, which could not be converted
    // to an integer.
    if (band >= static_cast<float>(kLateralBandCount - 1)) return kLateralBandCount - 1;
    return static_cast<int32_t>(band);
}

float PathNode::Interpolate(PathNode& out, const PathNode& a, const PathNode& b, float t, bool withTables) {
    // Built as a local, and the spacing is taken before `out` is assigned, so `out` may be the
    // same node as a or b. Flags, mask lists and distance are not blended and get their defaults.
    PathNode node;
    node.position.x =
        WrapAdd(a.position.x, RoundPathFloat(t * static_cast<float>(WrapSub(b.position.x, a.position.x))));
    node.position.y =
        WrapAdd(a.position.y, RoundPathFloat(t * static_cast<float>(WrapSub(b.position.y, a.position.y))));
    node.position.z =
        WrapAdd(a.position.z, RoundPathFloat(t * static_cast<float>(WrapSub(b.position.z, a.position.z))));
    const auto mix = [t](float from, float to) { return from + t * (to - from); };
    // The blended direction is not brought back to unit length, so between nodes that point
    // different ways it comes out slightly short.
    node.direction.x = mix(a.direction.x, b.direction.x);
    node.direction.y = mix(a.direction.y, b.direction.y);
    node.direction.z = mix(a.direction.z, b.direction.z);
    node.leftRoadLimit = mix(a.leftRoadLimit, b.leftRoadLimit);
    node.rightRoadLimit = mix(a.rightRoadLimit, b.rightRoadLimit);
    node.leftOuterLimit = mix(a.leftOuterLimit, b.leftOuterLimit);
    node.rightOuterLimit = mix(a.rightOuterLimit, b.rightOuterLimit);
    if (withTables) {
        node.SetDefaultRubberPoints();
        node.camera = -1;
        for (int32_t band = 0; band < kLateralBandCount; ++band) {
            for (int32_t i = 0; i < kEchoBandBytes; ++i) {
                // Levels 10 and 20 at t = 0.25 give 12.5, which rounds to the even 12. A t from 0
                // to 1 keeps the result within a byte.
                const float level =
                    mix(static_cast<float>(a.echo[band][i]), static_cast<float>(b.echo[band][i]));
                node.echo[band][i] = static_cast<uint8_t>(RoundPathFloat(level));
            }
        }
    }
    const float alongX = static_cast<float>(WrapSub(b.position.x, a.position.x));
    const float alongY = static_cast<float>(WrapSub(b.position.y, a.position.y));
    // Projected on the new direction, so only the forward part of the gap counts: nodes 2 m apart
    // straight ahead return 10.
    const float spacing = 5.0f * (alongX * node.direction.x + alongY * node.direction.y) / 65536.0f;
    out = std::move(node);
    return spacing;
}

FixedVec3 PathNode::PointAcrossNode(float margin, float lateral) const {
    // With outer limits -6 and 6 and margin 0.5, the point must stay within -4.5 to 4.5, so a
    // lateral of 10 becomes 4.5.
    const float m = margin + 1.0f;
    if (lateral < leftOuterLimit + m) {
        lateral = leftOuterLimit + m;
    } else if (lateral > rightOuterLimit - m) {
        lateral = rightOuterLimit - m;
    }
    return {WrapAdd(position.x, RoundPathFloat(lateral * direction.y * 65536.0f)),
            WrapSub(position.y, RoundPathFloat(lateral * direction.x * 65536.0f)), position.z};
}

int32_t PathNode::ProbeGround(const PathProbe* probe, bool* paved, const RubberShading& shading) {
    int32_t timingLine = 0;
    if (paved) *paved = true;
    if (probe) {
        ProbeRecord record;
        // The probe tests from the point back along the vector, so starting 2 m below with a
        // vector of -3 m covers the ground from 2 m below the node to 1 m above it.
        record.point = {position.x, position.y, WrapSub(position.z, 2 * kFixedOne)};
        record.vector = {0, 0, -3 * kFixedOne};
        if ((*probe)(record.point, record.vector, record)) {
            timingLine = record.timingLine;
            if (paved && !IsPavedSurfaceKind(ProbeSurfaceKind(record))) *paved = false;
        }
    }
    // Rubber points are drawing data: placed only when something draws them.
    if (!shading.graphics) return timingLine;
    const int32_t rightX = RoundPathFloat(direction.y * 65536.0f);
    const int32_t rightY = RoundPathFloat(-direction.x * 65536.0f);
    // Thins the rubber as the outer points move apart: offsets -1 and 1 give 1, offsets -2 and 2
    // give 0.5. The cap stops a narrow line from becoming darker than its shade.
    const float spread = std::min(2.0f / (rubber[2].lateral - rubber[0].lateral), 1.0f);
    for (RubberPoint& point : rubber) {
        const int32_t offset = RoundPathFloat(point.lateral * 65536.0f);
        point.point = {WrapAdd(position.x, FixedMul(rightX, offset)),
                       WrapAdd(position.y, FixedMul(rightY, offset)), position.z};
        const float darkness = std::clamp(spread * point.shade, 0.0f, 1.0f);
        // Darkness 0.5 with rubberDark 0.8 gives alpha 102, so the colour is 0x66000000.
        const int32_t alpha = RoundPathFloat(darkness * shading.rubberDark * 255.0f);
        point.colour = static_cast<uint32_t>(alpha) << 24;
    }
    // Without a probe the points keep the node's own height and the colour just set.
    if (!probe) return timingLine;
    for (RubberPoint& point : rubber) {
        ProbeRecord record;
        // Reaches from 4 m below to 2 m above the node's height, further than the first probe, as
        // the ground beside the node may lie higher or lower.
        record.point = {point.point.x, point.point.y, WrapSub(point.point.z, 4 * kFixedOne)};
        record.vector = {0, 0, -6 * kFixedOne};
        if ((*probe)(record.point, record.vector, record)) {
            // The point sits 1/32 m above the surface it hit. Unpaved ground or a miss sets alpha
            // 0, so no rubber shows there; after a miss the height stays the node's.
            point.point.z = WrapAdd(record.hitPoint.z, kFixedOne / 32);
            if (!IsPavedSurfaceKind(ProbeSurfaceKind(record))) point.colour = 0;
        } else {
            point.colour = 0;
        }
    }
    return timingLine;
}

void ReversePathNodes(std::span<PathNode> run) {
    std::reverse(run.begin(), run.end());
    for (PathNode& node : run) {
        // Negating the direction also flips the right vector, so every lateral value changes sign
        // and side: road limits -3 and 5 become -5 and 3.
        node.direction = {-node.direction.x, -node.direction.y, -node.direction.z};
        const float leftRoad = node.leftRoadLimit;
        node.leftRoadLimit = -node.rightRoadLimit;
        node.rightRoadLimit = -leftRoad;
        const float leftOuter = node.leftOuterLimit;
        node.leftOuterLimit = -node.rightOuterLimit;
        node.rightOuterLimit = -leftOuter;
        // Left and right change places: within each band, and the bands' order.
        for (auto& band : node.echo) {
            std::swap_ranges(band.begin(), band.begin() + kEchoBandBytes / 2,
                             band.begin() + kEchoBandBytes / 2);
        }
        std::reverse(node.echo.begin(), node.echo.end());
        for (ObjectMaskList& list : node.masks) list.MirrorMasks();
    }
}

// --- The path --------------------------------------------------------------------

void DrivePath::FreeNodes() {
    // Both must be cleared together, because LoopNodes spans loopNodeCount nodes of this array.
    nodes.clear();
    loopNodeCount = 0;
}

bool DrivePath::SetNodes(std::vector<PathNode> newNodes) {
    // The check uses this path's own flags, so the closed-loop flag must be set before the nodes
    // are handed over, as Read does.
    const int32_t loop = CountLoopNodes(newNodes, flags);
    if (loop < 0) return false;
    nodes = std::move(newNodes);
    loopNodeCount = loop;
    return true;
}

bool DrivePath::Read(DataFile& stream) {
    DrivePath path;
    path.flags = static_cast<uint32_t>(ReadDataI32(stream));
    ReadDataI32(stream); // reserved
    // Read as signed, so a stored count above 32767 comes out negative and is refused below.
    const int32_t nodeCount = ReadDataI16(stream);
    const int32_t secondCount = ReadDataI16(stream);
    const bool withEchoTables = (path.flags & PATH_ECHO_TABLES) != 0;
    // A node takes at least 60 bytes, or 188 with its echo table. Mask entries come on top of
    // that, so the test below is a lower bound and later reads still check for themselves.
    const size_t nodeBytes = kNodeRecordBytes + (withEchoTables ? kEchoTableBytes : 0);
    // Both arrays must fit in what is left before anything is allocated for them.
    const bool countsFit = nodeCount >= 0 && secondCount >= 0 &&
                           static_cast<uint64_t>(nodeCount) * nodeBytes +
                                   static_cast<uint64_t>(secondCount) * kNodeRecordBytes <=
                               DataFileBytesLeft(stream);
    if (DataFileFailed(stream) || !countsFit) {
        stream.failed = true;
        return false;
    }
    std::vector<PathNode> read;
    if (!ReadNodes(stream, read, nodeCount, withEchoTables) || !path.SetNodes(std::move(read))) {
        // SetNodes knows nothing of the stream, so a bad node order has to be marked as a failure
        // here.
        stream.failed = true;
        return false;
    }
    // The two runs are smoothed apart, since each treats its first and last node as neighbours;
    // together, the pit lane's limits would pull in the road's. The second nodes are not smoothed.
    SmoothOuterLimits(path.LoopNodes(), 1.0f);
    SmoothOuterLimits(path.PitNodes(), 1.0f);
    // Second nodes never carry echo tables, whatever the flag says; Write follows the same rule.
    if (!ReadNodes(stream, path.secondNodes, secondCount, false)) return false;
    for (ObjectMaskList& list : path.initialMasks) {
        if (!list.Read(stream)) return false;
    }
    const int32_t imageCount = ReadDataI32(stream);
    // Each image needs at least its width and height, 8 bytes, which bounds the count before the
    // resize.
    if (imageCount < 0 || static_cast<size_t>(imageCount) > DataFileBytesLeft(stream) / 8) {
        stream.failed = true;
        return false;
    }
    path.images.resize(static_cast<size_t>(imageCount));
    for (LightMapImage& image : path.images) {
        if (!ReadImage(stream, image)) {
            stream.failed = true;
            return false;
        }
    }
    if (DataFileFailed(stream)) return false;
    *this = std::move(path);
    return true;
}

bool DrivePath::Write(DataFile& stream) const {
    if (NodeCount() > kMaxPathNodes || secondNodes.size() > static_cast<size_t>(kMaxPathNodes)) return false;
    // Read works out the array lengths from width and height alone, so an image whose arrays
    // disagree would shift all that follows. All checks come before the first byte is written.
    for (const LightMapImage& image : images) {
        const int64_t texels = int64_t{image.width} * image.height;
        if (image.width < 0 || image.height < 0 || image.colours.size() != static_cast<uint64_t>(texels) ||
            image.extra.size() != static_cast<uint64_t>(texels)) {
            return false;
        }
    }
    // Field order and this flag must match Read exactly. Without the flag, any echo levels in the
    // nodes are not saved.
    const bool withEchoTables = (flags & PATH_ECHO_TABLES) != 0;
    WriteDataU32(stream, flags);
    WriteDataU32(stream, 0);
    WriteDataU16(stream, static_cast<uint32_t>(NodeCount()));
    WriteDataU16(stream, static_cast<uint32_t>(secondNodes.size()));
    for (const PathNode& node : nodes) node.Write(stream, withEchoTables);
    for (const PathNode& node : secondNodes) node.Write(stream, false);
    for (const ObjectMaskList& list : initialMasks) list.Write(stream);
    WriteDataU32(stream, static_cast<uint32_t>(images.size()));
    for (const LightMapImage& image : images) {
        WriteDataU32(stream, static_cast<uint32_t>(image.width));
        WriteDataU32(stream, static_cast<uint32_t>(image.height));
        for (uint32_t colour : image.colours) WriteDataU32(stream, colour);
        for (const auto& value : image.extra) WriteDataBytes(stream, value.data(), value.size());
    }
    return true;
}

void DrivePath::ComputeTimingNodes(const PathTimingContext& context) {
    const bool timing = context.timingPath;
    // A path that is not the timing path is never probed and counts as fully paved; the timing
    // path starts at 0 and adds up its paved nodes.
    pavedFraction = timing ? 0.0f : 1.0f;
    finishNode = -1;
    checkpointNodes = {-1, -1, -1};
    // The box below starts from nodes[0], so an empty path must leave here.
    if (nodes.empty()) {
        centre = {};
        radius = 0;
        return;
    }

    // Timing lines along the driven run; a run of nodes over one line keeps its first node.
    if (timing) {
        int32_t runLine = 0;
        for (int32_t i = 0; i < loopNodeCount; ++i) {
            bool paved = false;
            const int32_t line = nodes[i].ProbeGround(context.probe, &paved, context.shading);
            // Each paved node adds an equal share: with 200 driven nodes, 0.005 each. The call
            // above also places the node's rubber points.
            if (paved) pavedFraction += 1.0f / static_cast<float>(loopNodeCount);
            if (line == 0) {
                // Leaving a line ends its run. Nodes reporting 0 1 1 0 2 2 give finish node 1 and,
                // driven forwards, checkpoint 1 at node 4. A line met again in a later run takes
                // that later node.
                runLine = 0;
            } else if (line != runLine) {
                if (line == 1) {
                    finishNode = i;
                } else {
                    // Driven the other way round, the checkpoints come in the other order.
                    const int32_t checkpoint =
                        context.reversed ? context.timingLineCount - line + 1 : line - 1;
                    if (checkpoint >= 1 && checkpoint <= 3) checkpointNodes[checkpoint - 1] = i;
                }
                runLine = line;
            }
        }
        // The pit lane has no timing lines, but its rubber points are placed too.
        for (PathNode& node : PitNodes()) node.ProbeGround(context.probe, nullptr, context.shading);
    }

    if (timing && context.timingLineCount > 0) {
        bool missing = false;
        for (int32_t line = 1; line <= context.timingLineCount; ++line) {
            // Lines beyond checkpoint 3 have no node to find.
            const int32_t node = line == 1 ? finishNode : line <= 4 ? checkpointNodes[line - 2] : -1;
            if (node != -1) continue;
            AddSystemLineInt(msg::CheckpointNodeNotFound, line, kColourError);
            missing = true;
        }
        // Shown once, after a message line for each missing node.
        if (missing) ShowErrorMessage(msg::LapTimingError);
    }

    // Distances: a closed loop is measured from the finish node round to
    // itself, so the finish node carries the lap length.
    std::span<PathNode> loop = LoopNodes();
    if (IsClosedLoop()) {
        const int32_t n = loopNodeCount;
        // Without a finish node (-1) the lap is measured from node 0.
        const int32_t start = finishNode > 0 ? finishNode : 0;
        float sum = 0;
        // Four nodes 10 m apart with the finish at node 1 give node 2 10, node 3 20, node 0 30 and
        // node 1 40. The start node is written last and so holds the full lap, not 0.
        for (int32_t step = 1; step <= n; ++step) {
            const int32_t previous = (start + step - 1) % n;
            const int32_t j = (start + step) % n;
            sum += FixedDistance(loop[previous].position, loop[j].position);
            loop[j].distance = sum;
        }
    } else {
        MeasureOpenRun(loop);
    }
    // Pit-lane distances start again from 0 at the first pit node and do not continue the lap's.
    MeasureOpenRun(PitNodes());

    // The box holds every node, the pit lane's too.
    int32_t minX = nodes[0].position.x, maxX = minX;
    int32_t minY = nodes[0].position.y, maxY = minY;
    for (const PathNode& node : nodes) {
        minX = std::min(minX, node.position.x);
        maxX = std::max(maxX, node.position.x);
        minY = std::min(minY, node.position.y);
        maxY = std::max(maxY, node.position.y);
    }
    // Sums and differences of two 32-bit coordinates can overflow 32 bits, so they are taken in 64
    // and halved before narrowing.
    centre = {static_cast<int32_t>((int64_t{minX} + maxX) >> 1),
              static_cast<int32_t>((int64_t{minY} + maxY) >> 1), 0};
    const int64_t halfDiagonal = IntLength2D(static_cast<int32_t>((int64_t{maxX} - minX) >> 1),
                                             static_cast<int32_t>((int64_t{maxY} - minY) >> 1));
    // A half diagonal of 300 m gives 320 and is raised to 384 m; one of 500 m gives 520 m. The
    // upper bound keeps the narrowing cast in range.
    radius = static_cast<int32_t>(std::clamp<int64_t>(halfDiagonal + 20 * kFixedOne, 384 * kFixedOne,
                                                      std::numeric_limits<int32_t>::max()));
}

void DrivePath::SmoothOuterLimits(std::span<PathNode> run, float step) {
    // Limits only ever move inwards, and each change moves one strictly, so
    // the passes end.
    const size_t n = run.size();
    if (n == 0) return;
    bool changed = true;
    while (changed) {
        changed = false;
        // Visits nodes 1 to n - 1 and then 0. A change can upset a neighbour already visited, so
        // passes repeat until one changes nothing.
        for (size_t visit = 1; visit <= n; ++visit) {
            const PathNode& node = run[visit % n];
            for (size_t j : {(visit + n - 1) % n, (visit + 1) % n}) {
                PathNode& neighbour = run[j];
                if (neighbour.leftOuterLimit < node.leftOuterLimit - step) {
                    // With step 1, a left limit of -10 beside one of -3 becomes -3.999. The extra
                    // 0.001 leaves the gap just under the step, so rounding does not trigger the
                    // same change again.
                    neighbour.leftOuterLimit = node.leftOuterLimit - step + 0.001f;
                    changed = true;
                }
                if (neighbour.rightOuterLimit > node.rightOuterLimit + step) {
                    neighbour.rightOuterLimit = node.rightOuterLimit + step - 0.001f;
                    changed = true;
                }
            }
        }
    }
}

void DrivePath::Reverse(int32_t imageRotation) {
    // Reversing each run in place keeps the pit lane at the end, so loopNodeCount stays right.
    // Distances, finish and checkpoint nodes are left as they were until ComputeTimingNodes sets
    // them anew.
    ReversePathNodes(LoopNodes());
    ReversePathNodes(PitNodes());
    ReversePathNodes(secondNodes);
    for (ObjectMaskList& list : initialMasks) list.MirrorMasks();
    // A rotation beyond the image (from a file's spans) is taken round it.
    for (LightMapImage& image : images) {
        // Both arrays take the same turn, so each extra value stays with its colour.
        TurnTexels(image.colours, imageRotation);
        TurnTexels(image.extra, imageRotation);
    }
}

} // namespace qv
