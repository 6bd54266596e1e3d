/*
 * Lays a cubic curve between two nodes of the driven run and samples it at the nodes between.
 * Build or BuildFromPoints sets the end nodes and the coefficients of x and y; PointAtStep turns a
 * node step into t and evaluates both, and WriteLaterals, WritePoints and IsBlocked walk the inner
 * steps through it. They take the number of steps from NodeCount, so a span outside the run gives
 * empty loops. Read restores the end nodes and tangent settings but no curve, which has to be
 * built before points are taken.
 */
#include "world/path_spline.h"

#include "core/data_file.h"
#include "world/probe_record.h"
#include "world/surface_kind.h"

namespace qv {

namespace {

// t is 16.16, so one half is 32768, its square 16384 and its cube 8192.
int32_t Evaluate(const FixedCubic& curve, int32_t t) {
    const int32_t t2 = FixedMul(t, t);
    const int32_t t3 = FixedMul(t2, t);
    return WrapAdd(WrapAdd(FixedMul(curve.a, t3), FixedMul(curve.b, t2)),
                   WrapAdd(FixedMul(curve.c, t), curve.d));
}

bool SpansDrivenRun(const DrivePath& path, int32_t start, int32_t end) {
    const int32_t n = path.loopNodeCount;
    return n > 0 && start >= 0 && start < n && end >= 0 && end < n;
}

// Surfaces a spline's band may not cross.
bool IsBlockingKind(int32_t kind) {
    switch (kind) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 11:
    case kSurfaceKindNone:
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t PathSpline::NodeCount(const DrivePath& path) const {
    if (!SpansDrivenRun(path, startNode, endNode)) return 0;
    const int32_t n = path.loopNodeCount;
    // The added n lifts a negative remainder: from node 95 to node 5 of 100, -90 becomes 10. Equal
    // ends give 0, not a full lap.
    return ((endNode - startNode) % n + n) % n;
}

// The tangent percentages are inputs too and must be set before the call. The curves are cleared
// first, so a rejected span does not keep the old ones.
void PathSpline::Build(const DrivePath& path, const PathSplineLine* line, int32_t start, int32_t end,
                       float startLateralOffset, float endLateralOffset, float margin) {
    startNode = start;
    endNode = end;
    x = {};
    y = {};
    if (!SpansDrivenRun(path, start, end)) return;
    const int32_t n = path.loopNodeCount;
    const PathNode& first = path.nodes[start];
    const PathNode& last = path.nodes[end];
    const FloatVec2 d0 = line ? line->Direction(start) : FloatVec2{first.direction.x, first.direction.y};
    const FloatVec2 d1 = line ? line->Direction(end) : FloatVec2{last.direction.x, last.direction.y};
    const FixedVec3 p0 = first.PointAcrossNode(margin, startLateralOffset);
    const FixedVec3 p1 = last.PointAcrossNode(margin, endLateralOffset);
    // Node spacings at both ends in 16.16 units: the tangents are per unit of t,
    // so over N segments the curve leaves and arrives at the path's own speed.
    const float l0 = FixedDistance2D(first.position, path.nodes[(start + 1) % n].position) * 65536.0f;
    const float l1 = FixedDistance2D(path.nodes[(end + n - 1) % n].position, last.position) * 65536.0f;
    const float t0 = static_cast<float>(startTangentPercent + 100) * 0.01f;
    const float t1 = static_cast<float>(endTangentPercent + 100) * 0.01f;
    const float segments = static_cast<float>(NodeCount(path));
    // A tangent is the travel per whole t: ten segments at 5 m spacing and 0 percent give 50 m
    // along the direction, in 16.16 units.
    x.SetHermite(p0.x, p1.x, RoundPathFloat(l0 * t0 * segments * d0.x),
                 RoundPathFloat(l1 * t1 * segments * d1.x));
    y.SetHermite(p0.y, p1.y, RoundPathFloat(l0 * t0 * segments * d0.y),
                 RoundPathFloat(l1 * t1 * segments * d1.y));
}

// The lengths must be in 16.16 units, as they go into the tangents unscaled; the tangent
// percentages play no part. NodeCount reads the two node members, so they are set first.
void PathSpline::BuildFromPoints(const DrivePath& path, int32_t start, int32_t end,
                                 const FixedVec3& startPoint, const FixedVec3& endPoint,
                                 FloatVec2 startDirection, FloatVec2 endDirection, float startLength,
                                 float endLength) {
    startNode = start;
    endNode = end;
    const float segments = static_cast<float>(NodeCount(path));
    x.SetHermite(startPoint.x, endPoint.x, RoundPathFloat(segments * startLength * startDirection.x),
                 RoundPathFloat(segments * endLength * endDirection.x));
    y.SetHermite(startPoint.y, endPoint.y, RoundPathFloat(segments * startLength * startDirection.y),
                 RoundPathFloat(segments * endLength * endDirection.y));
}

void PathSpline::PointAtStep(const DrivePath& path, int32_t step, int32_t& px, int32_t& py) const {
    const int32_t segments = NodeCount(path);
    // The product is formed in 64 bits because step 32768 would already overflow 32. Step 1 of 4
    // gives t = 16384.
    const int32_t t = segments > 0 ? static_cast<int32_t>(int64_t{step} * kFixedOne / segments) : 0;
    px = Evaluate(x, t);
    py = Evaluate(y, t);
}

void PathSpline::WriteLaterals(const DrivePath& path, PathSplineLine& line) const {
    const int32_t segments = NodeCount(path);
    for (int32_t step = 1; step < segments; ++step) {
        const int32_t i = (startNode + step) % path.loopNodeCount;
        const PathNode& node = path.nodes[i];
        int32_t px, py;
        PointAtStep(path, step, px, py);
        // Projection on the node's right-hand normal: with direction (0, 1), a point 2 m further
        // along x has offset +2.
        line.SetOffset(i, node.direction.y * MetresBetween(px, node.position.x) -
                              node.direction.x * MetresBetween(py, node.position.y));
    }
}

void PathSpline::WritePoints(const DrivePath& path, PathSplineLine& line) const {
    const int32_t segments = NodeCount(path);
    for (int32_t step = 1; step < segments; ++step) {
        int32_t px, py;
        PointAtStep(path, step, px, py);
        // The point is passed as it is, so unlike in WriteLaterals its distance along the node's
        // direction is not dropped.
        line.SetPoint((startNode + step) % path.loopNodeCount, px, py);
    }
}

// Returns at the first obstacle, so after true finishSeen covers just the steps up to there. The
// end nodes themselves are not tested.
bool PathSpline::IsBlocked(const DrivePath& path, const PathSplineLine& line, const PathProbe* probe,
                           bool& finishSeen, float halfWidth, int32_t allowedKind) const {
    finishSeen = false;
    const int32_t segments = NodeCount(path);
    bool previousInside = false;
    int32_t insideChanges = 0;
    bool startsRightOfLine = false;
    for (int32_t step = 1; step < segments; ++step) {
        const int32_t i = (startNode + step) % path.loopNodeCount;
        const PathNode& node = path.nodes[i];
        int32_t px, py;
        PointAtStep(path, step, px, py);

        // The ground under both edges of the band, from 20 m below to 60 m above the origin.
        for (const float side : {-1.0f, 1.0f}) {
            if (!probe) continue;
            const int32_t acrossX = RoundPathFloat(side * node.direction.y * halfWidth * 65536.0f);
            const int32_t acrossY = RoundPathFloat(side * node.direction.x * halfWidth * 65536.0f);
            ProbeRecord record;
            record.point = {WrapAdd(px, acrossX), WrapSub(py, acrossY), -20 * kFixedOne};
            record.vector = {0, 0, -80 * kFixedOne};
            // Where the probe reports no hit the edge passes: missing ground does not block by
            // itself.
            if (!(*probe)(record.point, record.vector, record)) continue;
            const int32_t kind = ProbeSurfaceKind(record);
            if (kind == kSurfaceKindFinish) finishSeen = true;
            if (IsBlockingKind(kind) && kind != allowedKind) return true;
        }

        const float lateral = node.direction.y * MetresBetween(px, node.position.x) -
                              node.direction.x * MetresBetween(py, node.position.y);
        if (lateral - halfWidth < node.leftRoadLimit || lateral + halfWidth > node.rightRoadLimit)
            return true;
        const bool inside =
            lateral - halfWidth >= node.leftOuterLimit && lateral + halfWidth <= node.rightOuterLimit;

        // The band may not cross the racing line, nor go in and out of the outer limits twice.
        const float racingLine = line.Offset(i);
        // The first inner step only fixes the side of the line and the inside state that later
        // steps are compared with.
        if (step == 1) {
            startsRightOfLine = lateral > racingLine;
        } else {
            // Leaving the outer limits once is allowed, and so is entering them once; out and back
            // in makes two changes and blocks.
            if (inside != previousInside && ++insideChanges == 2) return true;
            if (startsRightOfLine ? lateral < racingLine : lateral > racingLine) return true;
        }
        previousInside = inside;
    }
    return false;
}

// Fields go into a fresh spline, so a short record leaves this one as it was, and a good one also
// resets the curves.
bool PathSpline::Read(DataFile& stream) {
    PathSpline spline;
    spline.kind = static_cast<int16_t>(ReadDataI16(stream));
    ReadDataI16(stream); // reserved
    spline.startTangentPercent = static_cast<int8_t>(ReadDataU8(stream));
    spline.endTangentPercent = static_cast<int8_t>(ReadDataU8(stream));
    ReadDataI16(stream); // reserved
    spline.startNode = ReadDataI32(stream);
    spline.endNode = ReadDataI32(stream);
    spline.endHeading = ReadDataFloat(stream);
    spline.endOffset = ReadDataFloat(stream);
    if (DataFileFailed(stream)) return false;
    *this = spline;
    return true;
}

// Must keep the order and widths Read expects. The casts keep the bits, so a percentage of -20 is
// stored as 236 and read back as -20.
void PathSpline::Write(DataFile& stream) const {
    WriteDataU16(stream, static_cast<uint16_t>(kind));
    WriteDataU16(stream, 0);
    WriteDataU8(stream, static_cast<uint8_t>(startTangentPercent));
    WriteDataU8(stream, static_cast<uint8_t>(endTangentPercent));
    WriteDataU16(stream, 0);
    WriteDataU32(stream, static_cast<uint32_t>(startNode));
    WriteDataU32(stream, static_cast<uint32_t>(endNode));
    WriteDataFloat(stream, endHeading);
    WriteDataFloat(stream, endOffset);
}

} // namespace qv
