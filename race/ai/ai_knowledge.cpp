// The AI knowledge: its file, the racing line and the strategy figures
// (docs/ai-knowledge.md). The speed plan is in race/ai/ai_speed_plan.cpp.
#include "race/ai/ai_knowledge.h"

#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/data_file.h"
#include "core/det_math.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "net/multiplayer_state.h"
#include "race/ai/ai_geometry.h"
#include "race/messages.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_setup.h"
#include "world/drive_path.h"
#include "world/layout_file.h"
#include "world/probe_record.h"
#include "world/surface_kind.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

using ai::kLineLift;
using ai::LineKind;
using ai::Wrap;

namespace {

// Reasons a file is refused (the content kit's gate names them).
constexpr const char* kTooShort = "file too short";
constexpr const char* kBadSectionCount = "section count out of range";
constexpr const char* kNodeOutsidePath = "section node outside the path";
constexpr const char* kBrokenChain = "sections do not form a chain";
constexpr const char* kZeroSpan = "section spans no nodes";
constexpr const char* kNotOneLap = "sections do not close the loop exactly once";
constexpr const char* kNotFinite = "value not finite";
constexpr const char* kNotPositive = "fuel, lap time or tank not above 0";

// The unit vector along v; a zero vector stays zero.
FloatVec3 Unit(const FloatVec3& v) {
    const float length = std::sqrt(Dot(v, v));
    // The negated test also catches a NaN length, so the division below runs with a length above
    // 0.
    if (!(length > 0)) return {};
    return {v.x / length, v.y / length, v.z / length};
}
// b - a in metres.
FloatVec3 MetresFrom(const FixedVec3& a, const FixedVec3& b) {
    // The first argument is the starting point, so the arguments run the other way round from
    // `Between` in ai_geometry.h.
    return ToMetres(FixedSub(b, a));
}

// The point `offset` metres to the right of the node, at the node's height.
FixedVec3 PointRightOf(const PathNode& node, float offset) {
    // A heading (x, y) turned a quarter clockwise is (y, -x). Heading (0, 1) with offset 2 adds
    // 131072 to x and nothing to y; a negative offset lands on the left.
    return {WrapAdd(node.position.x, RoundPathFloat(offset * node.direction.y * 65536.0f)),
            WrapAdd(node.position.y, RoundPathFloat(-offset * node.direction.x * 65536.0f)), node.position.z};
}

// Segments from one section end to the next round a loop of n nodes.
int32_t Span(const PathSpline& section, int32_t n) {
    // With n = 100, a section from node 90 to node 10 spans 20. Equal ends give 0, so a section
    // cannot stand for a full lap.
    return Wrap(section.endNode - section.startNode, n);
}

// The chain's refusals: ends inside the run, each start the end before it,
// no empty section, once round the loop.
const char* CheckChain(const std::vector<PathSpline>& sections, int32_t nodeCount) {
    int64_t total = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        const PathSpline& section = sections[i];
        if (section.startNode < 0 || section.startNode >= nodeCount || section.endNode < 0 ||
            section.endNode >= nodeCount)
            return kNodeOutsidePath;
        // For the first section this is the last one, which makes the chain a closed ring.
        const PathSpline& before = sections[(i + sections.size() - 1) % sections.size()];
        if (section.startNode != before.endNode) return kBrokenChain;
        const int32_t span = Span(section, nodeCount);
        if (span == 0) return kZeroSpan;
        total += span;
    }
    // A closed chain can still go round more than once: with 100 nodes, 0-60, 60-40 and 40-0 span
    // 60 + 80 + 60 = 200 and are refused.
    return total == nodeCount ? nullptr : kNotOneLap;
}

} // namespace

// Blends from a (t = 0) to b (t = 1). Fields not mixed here, such as the distance and the ground
// kinds, keep their defaults. With `bend` set, b must be the point after a, because a's distance
// serves as the chord length.
AiLinePoint AiLinePoint::Interpolate(const AiLinePoint& a, const AiLinePoint& b, float t, bool bend) {
    const auto mix = [t](float from, float to) { return from + (to - from) * t; };
    const auto mixByte = [t](uint8_t from, uint8_t to) {
        // The bytes are subtracted as ints, so a falling value works: 200 to 100 at t = 0.25 gives
        // 175.
        return static_cast<uint8_t>(RoundPathFloat(static_cast<float>(from) + (to - from) * t));
    };
    AiLinePoint out;
    out.bankFactor = 0;
    out.offset = mix(a.offset, b.offset);
    out.targetSpeed = mix(a.targetSpeed, b.targetSpeed);
    out.curvature = mix(a.curvature, b.curvature);
    out.verticalCurvature = mix(a.verticalCurvature, b.verticalCurvature);
    out.axleGrip0 = mix(a.axleGrip0, b.axleGrip0);
    out.axleGrip1 = mix(a.axleGrip1, b.axleGrip1);
    out.bankTerm = mix(a.bankTerm, b.bankTerm);
    out.slopeTerm = mix(a.slopeTerm, b.slopeTerm);
    out.bankFactor = mix(a.bankFactor, b.bankFactor);
    out.brake = mixByte(a.brake, b.brake);
    out.throttle = mixByte(a.throttle, b.throttle);
    // Mixing two unit vectors shortens them, so the result is brought back to length 1; z is 0 to
    // keep the heading horizontal.
    out.direction = Unit({mix(a.direction.x, b.direction.x), mix(a.direction.y, b.direction.y), 0});
    out.normal = Unit({mix(a.normal.x, b.normal.x), mix(a.normal.y, b.normal.y), mix(a.normal.z, b.normal.z)});
    const auto mixFixed = [t](int32_t from, int32_t to) {
        // The difference is taken in integers before going to float. Converting whole 16.16
        // positions first would lose their low bits far from the origin.
        return WrapAdd(from, RoundPathFloat(static_cast<float>(WrapSub(to, from)) * t));
    };
    out.position = {mixFixed(a.position.x, b.position.x), mixFixed(a.position.y, b.position.y),
                    mixFixed(a.position.z, b.position.z)};
    if (!bend) return out;

    // Both points curve the same way: the point goes onto the arc of their
    // mean radius through both. A chord of zero length or one longer than the
    // arc's diameter has no such arc, and the point stays on the chord.
    const bool left = a.curvature > 0.0005f && b.curvature > 0.0005f;
    // A curvature of 0.0005 is a radius of 2000 m; anything flatter counts as straight and stays
    // on the chord, as do two points curving opposite ways.
    const bool right = a.curvature < -0.0005f && b.curvature < -0.0005f;
    if (!left && !right) return out;
    // The radius keeps the curvature's sign, positive for a left bend. Curvatures 0.01 and 0.02
    // are radii of 100 and 50 m and give 75 m.
    const float radius = 0.5f / b.curvature + 0.5f / a.curvature;
    const float d = a.distance;
    // By Pythagoras, the squared distance from the arc's centre to the chord's midpoint: a radius
    // of 50 m and a chord of 60 m give 2500 - 900 = 1600, so 40 m.
    const float radicand = radius * radius - d * d * 0.25f;
    if (!(d > 0) || !(radicand >= 0)) return out;
    const FloatVec3 chord = MetresFrom(a.position, b.position);
    // Dividing by d here saves making the chord a unit vector: the chord times `along` has the
    // wanted length, 60 * 40 / 60 = 40 m in the example above.
    const float along = std::sqrt(radicand) / d;
    const float side = radius > 0 ? 1.0f : -1.0f;
    // The centre lies on the chord's perpendicular through its midpoint.
    const float cx = chord.x * 0.5f - side * chord.y * along;
    // The centre is measured from a, in metres. It lies left of the chord for a left bend and
    // right of it for a right bend.
    const float cy = chord.y * 0.5f + side * chord.x * along;
    const float px = MetresBetween(out.position.x, a.position.x) - cx;
    const float py = MetresBetween(out.position.y, a.position.y) - cy;
    const float reach = std::sqrt(px * px + py * py);
    // Halfway along a chord that is the arc's diameter the point sits on the centre, and there is
    // no direction to push it in.
    if (!(reach > 0)) return out;
    // Moves the point straight out from the centre until it is one radius away. In the 50 m
    // example the midpoint is 40 m out, so the scale is 1.25. The height stays as mixed above.
    const float scale = std::fabs(radius) / reach;
    out.position.x = WrapAdd(a.position.x, RoundPathFloat((cx + px * scale) * 65536.0f));
    out.position.y = WrapAdd(a.position.y, RoundPathFloat((cy + py * scale) * 65536.0f));
    return out;
}

void AiKnowledge::Clear() {
    *this = AiKnowledge();
}

// Drops whatever line was there and leaves the sections alone; a negative count gives an empty
// line.
void AiKnowledge::Allocate(int32_t count) {
    points.assign(static_cast<size_t>(count > 0 ? count : 0), AiLinePoint());
}

// --- The file ------------------------------------------------------------------------

bool AiKnowledge::Load(const char* path, int32_t expectedNodeCount) {
    // Clearing before the open means a failed load leaves empty knowledge, not the previous
    // track's.
    Clear();
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, nullptr, path, kAiKnowledgeMagic, version, kAiKnowledgeVersion)) return false;
    const char* error = Read(stream, version, expectedNodeCount);
    // The stream is closed before the result is looked at, so a refused file is closed too.
    CloseDataFile(stream);
    // This compares pointers, not text: it works because `Read` returns this same constant. The
    // other refusals from `Read` add no line here.
    if (error == msg::AiWrongNodeCount) AddSystemLine(msg::AiWrongNodeCount, kColourError);
    return error == nullptr;
}

const char* AiKnowledge::Read(DataFile& stream, int32_t version, int32_t expectedNodeCount) {
    Clear();
    // Older files hold another line; they are refused without a word.
    if (version != kAiKnowledgeVersion) return msg::WrongVersion;
    // Everything is read into a local object and moved over at the end, so a refusal halfway
    // leaves this object cleared, not half filled.
    AiKnowledge read;
    read.setupKeyA = static_cast<uint8_t>(ReadDataU8(stream));
    read.setupKeyB = static_cast<uint8_t>(ReadDataU8(stream));
    read.keptByte0 = static_cast<uint8_t>(ReadDataU8(stream));
    read.keptByte1 = static_cast<uint8_t>(ReadDataU8(stream));
    read.setupKeyC = static_cast<int16_t>(ReadDataI16(stream));
    read.keptShort = static_cast<int16_t>(ReadDataI16(stream));
    read.fuelPerLap = ReadDataFloat(stream);
    read.keptFloat = ReadDataFloat(stream);
    read.lapTime = ReadDataFloat(stream);
    read.tankCapacity = ReadDataFloat(stream);
    // The counts are signed 16-bit values: a stored count above 32767 turns negative and fails the
    // checks below.
    const int32_t nodeCount = static_cast<int16_t>(ReadDataI16(stream));
    const int32_t sectionCount = static_cast<int16_t>(ReadDataI16(stream));
    // One check covers the whole header, and none of the values above is used before it.
    if (DataFileFailed(stream)) return kTooShort;
    if (nodeCount != expectedNodeCount) return msg::AiWrongNodeCount;
    // A lone section would have to start and end at the same node, a span of 0, and more sections
    // than nodes would leave some without a node to span.
    if (sectionCount < 2 || sectionCount > nodeCount) return kBadSectionCount;
    // Checked before the resize, so the sections are allocated only when the stream holds enough
    // bytes for them.
    if (DataFileBytesLeft(stream) < static_cast<size_t>(sectionCount) * kAiSectionRecordSize) return kTooShort;
    for (const float value : {read.fuelPerLap, read.keptFloat, read.lapTime, read.tankCapacity})
        if (!std::isfinite(value)) return kNotFinite;
    if (!(read.fuelPerLap > 0 && read.lapTime > 0 && read.tankCapacity > 0)) return kNotPositive;

    read.sections.resize(static_cast<size_t>(sectionCount));
    for (PathSpline& section : read.sections) {
        if (!section.Read(stream)) return kTooShort;
        if (!std::isfinite(section.endHeading) || !std::isfinite(section.endOffset)) return kNotFinite;
    }
    // Needs all the sections in place, since the first is checked against the last.
    // `BuildRacingLine` indexes nodes by these ends without checking them again.
    if (const char* error = CheckChain(read.sections, nodeCount)) return error;
    // The file holds sections but no line points. They start as defaults here, and
    // `BuildRacingLine` must run before the line is used.
    read.Allocate(nodeCount);
    *this = std::move(read);
    return nullptr;
}

// Hands the reason for a refusal back to the caller, or null on success, and adds no message of
// its own, unlike `Load`.
const char* AiKnowledge::ReadImage(const uint8_t* bytes, size_t size, int32_t expectedNodeCount) {
    Clear();
    DataFile stream;
    int32_t version = 0;
    const char* error =
        OpenDataFileFromMemory(stream, bytes, size, kAiKnowledgeMagic, version, kAiKnowledgeVersion);
    if (error == nullptr) error = Read(stream, version, expectedNodeCount);
    CloseDataFile(stream);
    return error;
}

// The order and widths must mirror `Read` exactly. The kept values go back out as they are stored,
// and the unsigned casts preserve the bits of the signed shorts.
void AiKnowledge::Write(DataFile& stream) const {
    for (const uint8_t v : {setupKeyA, setupKeyB, keptByte0, keptByte1}) WriteDataU8(stream, v);
    WriteDataU16(stream, static_cast<uint16_t>(setupKeyC));
    WriteDataU16(stream, static_cast<uint16_t>(keptShort));
    for (const float v : {fuelPerLap, keptFloat, lapTime, tankCapacity}) WriteDataFloat(stream, v);
    WriteDataU16(stream, static_cast<uint16_t>(NodeCount()));
    WriteDataU16(stream, static_cast<uint16_t>(SectionCount()));
    for (const PathSpline& section : sections) section.Write(stream);
}

bool AiKnowledge::Save(const char* path) const {
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, path, kAiKnowledgeMagic, kAiKnowledgeVersion)) return false;
    Write(stream);
    // `Write` returns nothing, so the result of the save is the one from closing the file.
    return CloseDataFile(stream);
}

// --- The line ------------------------------------------------------------------------

bool AiKnowledge::BuildRacingLine(const DrivePath& path, float halfTrack) {
    const int32_t n = path.loopNodeCount;
    // The points must already be allocated for this path's loop; knowledge made for another node
    // count is refused before anything changes.
    if (n <= 0 || NodeCount() != n) return false;
    points.assign(static_cast<size_t>(n), AiLinePoint());

    // The section ends: the line's heading turned from the node's, its offset
    // kept on the road.
    for (PathSpline& section : sections) {
        // In a closed chain the section ends are also the section starts, so this loop fills both
        // ends of each spline. That is why it must finish before the splines are built.
        const PathNode& node = path.nodes[static_cast<size_t>(section.endNode)];
        AiLinePoint& end = points[static_cast<size_t>(section.endNode)];
        // `endHeading` is an angle relative to the node's own heading, and a positive one turns
        // left.
        const float c = dmath::Cos(section.endHeading);
        const float s = dmath::Sin(section.endHeading);
        end.direction = {c * node.direction.x - s * node.direction.y, s * node.direction.x + c * node.direction.y,
                         node.direction.z};
        // Offsets grow to the right, so the left limit is the lower bound. With limits of -6 and 6
        // m and 1.5 m for half track plus margin, an offset of -5 becomes -4.5.
        const float lowest = node.leftRoadLimit + (halfTrack + kAiLineBuildMargin);
        const float highest = node.rightRoadLimit - (halfTrack + kAiLineBuildMargin);
        // The clamped value is stored in the section as well, so a later save writes it. Where the
        // road is too narrow for both bounds, the lower one wins.
        section.endOffset = std::max(lowest, std::min(section.endOffset, highest));
        end.offset = section.endOffset;
    }

    // The splines between the ends, leaving and arriving at the path's own
    // node spacing scaled by the tangent percents.
    for (PathSpline& section : sections) {
        // Returns a copy of the node; the const references below keep those copies alive for the
        // loop body.
        const auto at = [&](int32_t i) { return path.nodes[static_cast<size_t>(i)]; };
        const PathNode& first = at(section.startNode);
        const PathNode& last = at(section.endNode);
        const AiLinePoint& from = points[static_cast<size_t>(section.startNode)];
        const AiLinePoint& to = points[static_cast<size_t>(section.endNode)];
        // The tangent lengths are in 16.16 units. A percent of 0 keeps the node spacing itself; a
        // spacing of 10 m with 20 percent gives 12 m.
        const float l0 = FixedDistance2D(first.position, at((section.startNode + 1) % n).position) * 65536.0f;
        const float l1 = FixedDistance2D(at((section.endNode + n - 1) % n).position, last.position) * 65536.0f;
        section.BuildFromPoints(path, section.startNode, section.endNode, PointRightOf(first, from.offset),
                                PointRightOf(last, to.offset), {from.direction.x, from.direction.y},
                                {to.direction.x, to.direction.y},
                                l0 * static_cast<float>(100 + section.startTangentPercent) * 0.01f,
                                l1 * static_cast<float>(100 + section.endTangentPercent) * 0.01f);
        section.WriteLaterals(path, *this);
    }
    // Runs after all the sections, because it reads the offset at each node of the loop and then
    // the neighbours' positions.
    return ProbeLine(path, (path.flags & PATH_CLOSED_LOOP) != 0, halfTrack, 0, n - 1);
}

// Works on the nodes from first to last inclusive, and the range may run past the end of the loop.
// On a refusal the nodes already passed keep their new positions, but no curvature is computed.
bool AiKnowledge::ProbeLine(const DrivePath& path, bool closed, float halfTrack, int32_t first, int32_t last) {
    const int32_t n = NodeCount();
    if (n == 0 || path.loopNodeCount != n) return false;
    const float margin = halfTrack + kAiLineRoadMargin;
    // With n = 100, nodes 95 to 5 give Wrap(-90) + 1 = 11. A range from a node to itself is one
    // node.
    const int32_t count = Wrap(last - first, n) + 1;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = Wrap(first + k, n);
        const PathNode& node = path.nodes[static_cast<size_t>(i)];
        AiLinePoint& point = points[static_cast<size_t>(i)];
        const float o = point.offset;
        // Written as a negated range test so that a NaN offset is refused too.
        if (!(o >= node.leftRoadLimit + margin && o <= node.rightRoadLimit - margin)) return false;

        const FloatVec3 right{node.direction.y, -node.direction.x, 0};
        // This sets the node's own height, which stands if none of the probes below hits ground.
        point.position = PointRightOf(node, o);
        // The ground under both edges of the car, from 2 m above to 4 m below the node.
        const auto probeAt = [&](float across, ProbeRecord& record) {
            const FixedVec3 at{WrapAdd(point.position.x, RoundPathFloat(across * right.x * 65536.0f)),
                               WrapAdd(point.position.y, RoundPathFloat(across * right.y * 65536.0f)),
                               WrapSub(node.position.z, 4 * kFixedOne)};
            return ProbeWorldObjects(at, {0, 0, -6 * kFixedOne}, record);
        };
        ProbeRecord rightHit, leftHit;
        const bool hitRight = probeAt(halfTrack, rightHit);
        const bool hitLeft = probeAt(-halfTrack, leftHit);
        if (hitRight && hitLeft) {
            point.rightKind = LineKind(rightHit);
            point.leftKind = LineKind(leftHit);
            // Two 16.16 heights can add up to more than 32 bits hold, so the sum is made in 64.
            const int64_t mean = (int64_t{rightHit.hitPoint.z} + leftHit.hitPoint.z) / 2;
            point.position.z = static_cast<int32_t>(mean) + kLineLift;
            // For now `normal` holds the vector across the car from left to right.
            // `ComputeCurvature` crosses it with the chord to get the real surface normal.
            point.normal = MetresFrom(leftHit.hitPoint, rightHit.hitPoint);
            continue;
        }
        ProbeRecord middle;
        if (probeAt(0, middle)) {
            point.leftKind = point.rightKind = LineKind(middle);
            point.position.z = middle.hitPoint.z + kLineLift;
            // Forward crossed with up points right, so this too is an across vector, tilted with
            // the ground under the middle.
            point.normal = Cross(node.direction, middle.hitNormal);
        } else {
            point.leftKind = point.rightKind = 0;
            point.normal = right;
        }
    }
    // Must wait until all the positions in the range are set, since each node is measured against
    // both neighbours.
    ComputeCurvature(closed, first, last);
    return true;
}

// Expects `normal` to hold the across vector left by `ProbeLine` and replaces it with the upward
// normal, so it must not run twice without a new probe between. Nodes just outside the range are
// read but not rewritten.
void AiKnowledge::ComputeCurvature(bool closed, int32_t first, int32_t last) {
    const int32_t n = NodeCount();
    if (n == 0) return;
    const auto& kinds = SurfaceKinds();
    const int32_t count = Wrap(last - first, n) + 1;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = Wrap(first + k, n);
        // On an open path the end nodes stand in for their missing neighbour. Both ends then get a
        // curvature of 0, and the last node a distance of 0.
        const int32_t before = closed ? Wrap(i - 1, n) : std::max(i - 1, 0);
        const int32_t after = closed ? Wrap(i + 1, n) : std::min(i + 1, n - 1);
        AiLinePoint& point = points[static_cast<size_t>(i)];
        const AiLinePoint& p = points[static_cast<size_t>(before)];
        const AiLinePoint& next = points[static_cast<size_t>(after)];
        const FloatVec3 chord = MetresFrom(p.position, next.position);
        const float K = std::sqrt(chord.x * chord.x + chord.y * chord.y);
        const FloatVec3 toNext = MetresFrom(point.position, next.position);
        point.distance = std::sqrt(toNext.x * toNext.x + toNext.y * toNext.y);
        if (K > 0) {
            // Right crossed with forward points up.
            point.normal = Unit(Cross(point.normal, chord));
            point.direction = {chord.x / K, chord.y / K, 0};
            // The normal's lean to the left: 0 on level ground, positive where the left side is
            // lower, as in a road banked for a left bend.
            point.bankTerm = point.normal.y * point.direction.x - point.normal.x * point.direction.y;
            // Positive uphill, where the normal leans back against the heading.
            point.slopeTerm = -Dot(point.normal, point.direction);
            // The bracket is how far the point lies right of the chord between its neighbours, s,
            // and 8s / K² approximates one over the radius. With K = 20 m and s = 0.5 m the
            // curvature is 0.01, a left bend of 100 m radius.
            point.curvature = 8 * (-toNext.x * point.direction.y + toNext.y * point.direction.x) / (K * K);
            // The neighbours' mean height above this point: positive in a dip, negative over a
            // crest.
            const float zMid = (MetresBetween(next.position.z, point.position.z) +
                                MetresBetween(p.position.z, point.position.z)) *
                               0.5f;
            point.verticalCurvature = 8 * zMid / (K * K);
        } else {
            // Points on top of each other have no chord: the line keeps its
            // heading and counts as straight and level there.
            point.normal = {0, 0, 1};
            point.bankTerm = point.slopeTerm = 0;
            point.curvature = point.verticalCurvature = 0;
        }
        // Takes the ground on the outside of the bend, the right side in a left bend; a straight
        // takes the left side.
        point.usedKind = point.curvature > 0 ? point.rightKind : point.leftKind;
        // `LineKind` limits the probed kinds to 0 to `kHighestLineKind`, which bounds this index.
        const SurfaceKind& kind = kinds[point.usedKind];
        point.surfaceDrag = kind.tyreValueB;
        point.surfacePaved = kind.paved;
        // Positive when the bank leans into the bend. A curvature of 0.01 with a bank term of 0.09
        // gives a factor of 1.09; the same bank in a right bend gives 0.91. The small threshold
        // keeps straight or level points at 1.
        const float cross = point.curvature * point.bankTerm;
        point.bankFactor = cross > 1e-6f    ? 1 + std::fabs(point.bankTerm)
                           : cross < -1e-6f ? 1 - std::fabs(point.bankTerm)
                                            : 1;
    }
}

int32_t AiKnowledge::EstimateStartFuel(bool qualifying, int32_t& stints) const {
    return EstimateStartFuelFor(*this, CurrentStartFuelFacts(), qualifying, stints);
}

// The key's last part is stored signed but means the same 16 bits: a final drive of 40000 is kept
// as -25536 and comes back as 40000.
void AiKnowledge::CopySetupKey(CarSetup& setup) const {
    setup.rearWing = setupKeyA;
    setup.frontWing = setupKeyB;
    setup.finalDrive = static_cast<uint16_t>(setupKeyC);
}

bool AiKnowledge::MatchesSetupKey(const CarSetup& setup) const {
    return setup.rearWing == setupKeyA && setup.frontWing == setupKeyB &&
           setup.finalDrive == static_cast<uint16_t>(setupKeyC);
}

void AiKnowledge::TakeSetupKey(const CarSetup& setup) {
    setupKeyA = setup.rearWing;
    setupKeyB = setup.frontWing;
    setupKeyC = static_cast<int16_t>(setup.finalDrive);
}

FloatVec2 AiKnowledge::Direction(int32_t node) const {
    const FloatVec3& d = points[static_cast<size_t>(node)].direction;
    return {d.x, d.y};
}

float AiKnowledge::Offset(int32_t node) const {
    return points[static_cast<size_t>(node)].offset;
}

// Changes the offset alone; the point's position follows when `ProbeLine` next covers the node.
void AiKnowledge::SetOffset(int32_t node, float offset) {
    points[static_cast<size_t>(node)].offset = offset;
}

void AiKnowledge::SetPoint(int32_t node, int32_t x, int32_t y) {
    AiLinePoint& point = points[static_cast<size_t>(node)];
    point.position.x = x;
    point.position.y = y;
    // The height is a placeholder here; `ProbeLine` works out the whole position again from the
    // offset.
    point.position.z = 0;
}

StartFuelFacts CurrentStartFuelFacts() {
    StartFuelFacts facts;
    facts.hasPath = g_racePath.nodeCount > 0;
    facts.closedPath = g_racePath.closedLap;
    facts.hasPitBoxes = g_world != nullptr && g_world->pitBoxCount > 0;
    facts.pitStopRequired = (g_multiplayer.raceFlags & kRaceFlagPitStopRequired) != 0;
    // Without a race state the length code is 0, which the estimate treats as practice.
    facts.lengthCode = g_raceState != nullptr ? g_raceState->raceLength : 0;
    return facts;
}

// Returns a percentage of the tank. `stints` is written only on the paths that work out or assume
// a stint count, so the caller should give it a value first.
int32_t EstimateStartFuelFor(const AiKnowledge& knowledge, const StartFuelFacts& facts, bool qualifying,
                             int32_t& stints) {
    if (!facts.hasPath) return 0;
    if (facts.lengthCode == 0) return 50; // practice
    // Without a tank or a lap time nothing can be worked out: start full.
    if (!(knowledge.tankCapacity > 0) || !(knowledge.lapTime > 0) || !(knowledge.fuelPerLap >= 0)) {
        stints = 1;
        return 100;
    }
    int32_t laps = 0;
    if (qualifying) {
        laps = facts.closedPath ? 3 : 1;
    } else if (facts.lengthCode > kRaceLengthHoursBase) {
        // Whole laps that fit in the hours.
        const double whole = HoursFromLengthCode(facts.lengthCode) * 3600.0 / knowledge.lapTime;
        // Rounding after taking off almost a half rounds down, yet lets an exact fit count: 40.0
        // laps stay 40 and 39.9 become 39. The cap keeps the cast to int in range.
        laps = static_cast<int32_t>(std::min(std::nearbyint(whole - 0.499999), 1e6));
    } else {
        laps = LapsFromLengthCode(facts.lengthCode);
    }
    int32_t stint = 1;
    // A required stop means at least two stints, so the search starts there.
    if (!qualifying && facts.hasPitBoxes && facts.lengthCode > 1 && facts.pitStopRequired) stint = 2;
    // There are fewer laps than stints to fill, for example when not one lap fits in the time, so
    // a token 1 percent is returned.
    if (laps < stint) return 1;
    for (;;) {
        // A stint's whole laps and one more; a single stint is the last and
        // also carries the laps after the flag (a stop's pit fuel carries
        // them for the last stint of several: `PitFuelPercent`).
        const int32_t spare = stint == 1 ? kAiFuelLapsAfterFlag : 1;
        // Holds a 5 percent reserve. For 40 laps in two stints at 2.5 a lap with a tank of 60: 21
        // * 2.5 * 1.05 = 55.125, or 91.875 percent. The division drops a remainder, which the
        // spare lap covers.
        const double fuel =
            knowledge.fuelPerLap * static_cast<double>(laps / stint + spare) * 1.05 * 100.0 / knowledge.tankCapacity;
        // Adding a half before rounding rounds up, so 91.875 becomes 92.
        const int32_t percent = static_cast<int32_t>(std::min(std::nearbyint(fuel + 0.5), 1e6));
        if (percent <= 100) {
            stints = stint;
            return percent;
        }
        // With nowhere to refuel the race cannot be split, so the car starts full.
        if (!facts.hasPitBoxes) {
            stints = 1;
            return 100;
        }
        // A stint of a single lap that needs more than a tank: every lap is a
        // stint of its own, started full.
        if (stint >= laps) {
            stints = laps;
            return 100;
        }
        // The loop ends because the stint count climbs until a stint fits the tank or reaches the
        // number of laps.
        ++stint;
    }
}

// The share of the tank to add at a stop: the fuel for the rest of the race, with a 5 percent
// reserve, less what is still on board. For 20 laps in all at 2.5, with 5 left and a tank of 60,
// that is 47.5, or 79.2 percent, rounded up to 80.
int32_t PitFuelPercent(float perLap, float fuelAtBox, float tank, int32_t lapsAfterStop) {
    if (!(tank > 0) || !(perLap >= 0)) return 100;
    const double needed =
        static_cast<double>(perLap) * (std::max(lapsAfterStop, 0) + kAiFuelLapsAfterFlag) * 1.05 - fuelAtBox;
    const double percent = std::ceil(needed * 100.0 / tank);
    // A car with enough on board gets 0, and a need beyond one tank is cut to 100. Clamping comes
    // before the cast so that the int is in range.
    return static_cast<int32_t>(std::clamp(percent, 0.0, 100.0));
}

std::string AiKnowledgeFileName(const char* carCode) {
    const std::string track = CurrentLayoutTrackCode();
    // Without a track code there is no file to name, and callers get an empty string.
    if (track.empty()) return {};
    return "data\\knw\\" + track + "_" + carCode + ".knw";
}

// True means that the car is known; the path can still be empty when there is no track code. For
// an unknown car both outputs are left as they were.
bool AiKnowledgeFileNameForCar(const char* carName, std::string& path, std::string& carCode) {
    const char* code = CarCodeForName(carName);
    if (code == nullptr) {
        AddSystemLinePair(msg::CouldNotOpenFile, carName, kColourError);
        return false;
    }
    carCode = code;
    path = AiKnowledgeFileName(code);
    return true;
}

void ShowAiKnowledgeLoadFailure(const char* path) {
    AddSystemLinePair(msg::AiPathInfoLoad, path, kColourError);
}

void ShowAiKnowledgeMustBeRegenerated() {
    ShowErrorMessage(msg::AiPathInfoRegenerate);
}

} // namespace qv
