// A smooth curve in the ground plane across a run of path nodes, from a start
// node to an end node of the driven run: cubic Hermite curves x(t) and y(t),
// t from 0 at the start node to 1 at the end node, one equal step of t per
// node. The AI drivers lay their racing line and their ways into and out of
// the pit lane with them, and keep the sections of their line as spline
// records in their knowledge files.
//
// Node indices wrap round the driven run. A spline whose nodes lie outside it
// spans no nodes: it writes nothing and blocks nothing.
#pragma once

#include "core/cubic_curve.h"
#include "core/fixed_point.h"
#include "core/float_math.h"
#include "world/drive_path.h"

#include <cstdint>

namespace qv {

struct DataFile;

// The AI's line along the path, one point per path node, as far as splines
// read and write it.
class PathSplineLine {
public:
    virtual ~PathSplineLine() = default;
    // The line's horizontal direction at the node.
    virtual FloatVec2 Direction(int32_t node) const = 0;
    // The line's lateral offset from the node, metres to the right.
    virtual float Offset(int32_t node) const = 0;
    virtual void SetOffset(int32_t node, float offset) = 0;
    // The line's point at the node: 16.16 x and y, height 0.
    virtual void SetPoint(int32_t node, int32_t x, int32_t y) = 0;
};

struct PathSpline {
    int16_t kind = 0;              // kept from the file
    int8_t startTangentPercent = 0; // the start tangent is scaled by (100 + value) / 100
    int8_t endTangentPercent = 0;
    int32_t startNode = 0;
    int32_t endNode = 0;
    // A knowledge file's section end: the line's heading at the end node
    // (radians from the node's direction) and its lateral offset there.
    float endHeading = 0;
    float endOffset = 0;
    FixedCubic x; // 16.16, t = 65536 at the end node
    FixedCubic y;

    // Segments spanned: (end - start) round the driven run; 0 when a node lies outside it.
    int32_t NodeCount(const DrivePath& path) const;

    // The curves from the points at the laterals across the start and end
    // nodes (kept `margin` + 1 m inside the outer limits), leaving along the
    // line's direction (the node's without a line) at the path's own speed.
    void Build(const DrivePath& path, const PathSplineLine* line, int32_t start, int32_t end,
               float startLateral, float endLateral, float margin);
    // The curves from given end points and directions, the tangents `startLength`
    // and `endLength` long per node spanned.
    void BuildFromPoints(const DrivePath& path, int32_t start, int32_t end, const FixedVec3& startPoint,
                         const FixedVec3& endPoint, FloatVec2 startDirection, FloatVec2 endDirection,
                         float startLength, float endLength);

    // The spline's point after `step` of the spanned segments (16.16 x, y).
    void PointAtStep(const DrivePath& path, int32_t step, int32_t& px, int32_t& py) const;

    // For each node strictly between the ends: the spline's lateral offset there.
    void WriteLaterals(const DrivePath& path, PathSplineLine& line) const;
    // For each node strictly between the ends: the spline's point there.
    void WritePoints(const DrivePath& path, PathSplineLine& line) const;

    // True when a band `halfWidth` to each side of the spline cannot be driven:
    // it leaves the road, meets a blocking surface (other than `allowedKind`)
    // or crosses the racing line. `finishSeen` tells whether it ran over the
    // finish line's surface.
    bool IsBlocked(const DrivePath& path, const PathSplineLine& line, const PathProbe* probe,
                   bool& finishSeen, float halfWidth, int32_t allowedKind) const;

    // The 24-byte section record of a knowledge file (docs/ai-knowledge.md);
    // the curves are built afterwards.
    bool Read(DataFile& stream);
    void Write(DataFile& stream) const;
};

} // namespace qv
