// Curved surfaces (world object type 9): road, kerb, bank, bridge deck and wall
// pieces lofted between two panels (world/panel_object.h).
//
// Each panel gives a cross-section. The surface is made of up to 64 curves,
// each running from a point of the first panel (t = 0) to a point of the
// second (t = 1) as a pair of cubics: L(t), the position across the surface
// as a 16.16 fraction of its width, and H(t), the height. The strips between
// two curves are the sections, each with a world material. The object answers
// collision probes with the exact cubic surface (one quadratic for t, then the
// solid sections at that t, all in 16.16 with wide intermediate products, so
// probes are exact and repeatable), and can be a timing line.
//
// A point at t lies at base(t) + S(t) L(t), height H(t), where the base line
// runs from `start` to `end` and S(t) = scaled side 1 + t (scaled side 2 -
// scaled side 1). The side vectors must point to the right of the base line
// (seen from above, looking from panel 1 to panel 2): the end-line tests and
// the choice of root assume it, and a surface of the other handedness is never
// hit. A section faces the side reached by turning its direction (first curve
// to second, in the across-and-up plane) a quarter turn towards up. See the
// panels and curved surfaces section of docs/world-format.md.
//
// Record (after the common object record, which holds no position for this
// type), version 251:
//   i16 flags, i16 skipped, i16 direction 1, i16 direction 2, i16 panel 1,
//   i16 panel 2, u8 timing line, u8 spare, u8 curve count, u8 section count,
//   [i32 timing mask, when the timing line is not 0], curves, sections,
//   f32 ring spacing, f32 builder value.
// Curve: u8 kind, u8 flags, u8 point 1, u8 point 2, f32 gradient 1,
//   f32 side angle 1, f32 gradient 2, f32 side angle 2.
// Section: the revolved shapes' section record, its points naming curves.
// Version 250 in docs/world-format.md.
//
// Main thread only.
#pragma once

#include "core/cubic_curve.h"
#include "vehicle/revolved_shape.h"
#include "world/mesh_object.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace qv {

class PanelObject;

inline constexpr int32_t kMaxSurfaceCurves = 64;
// The ring count of a surface's first LOD is kept within this.
inline constexpr int32_t kMaxSurfaceRings = 1024;

// Surface flags.
inline constexpr uint16_t kSurfaceSolid = 0x0001;         // in the map squares' collision lists
inline constexpr uint16_t kSurfaceSharedProfile = 0x0002; // panel 2 takes panel 1's heading and points
inline constexpr uint16_t kSurfaceBlendedFirst = 0x0020;  // blended materials are drawn first

// Timing lines.
inline constexpr uint8_t kNoTimingLine = 0;
inline constexpr uint8_t kFinishLine = 1; // 2 and up: checkpoint number + 1

enum SurfaceCurveKind : uint8_t {
    CURVE_FREE = 0,     // cubic across and in height
    CURVE_STRAIGHT = 1, // straight across, cubic in height
    CURVE_EDGE = 2,     // straight in both: an edge of the surface
};

// Curve flags.
inline constexpr uint8_t kCurveSmooth = 0x01;     // the normals of the two sections meeting here are averaged
inline constexpr uint8_t kCurveDegenerate = 0x02; // both ends at one world point (UpdateBounds)

struct SurfaceCurve {
    uint8_t kind = CURVE_FREE;
    uint8_t flags = 0;
    uint8_t point1 = 0;   // point number on panel 1 (in its direction)
    uint8_t point2 = 0;   // point number on panel 2
    FixedCubic lateral;   // L(t): 16.16 fraction of the width
    FixedCubic height;    // H(t): 16.16 metres
    float gradient1 = 0;  // added to panel 1's point gradient (rise per metre)
    float gradient2 = 0;  // panel 2's point gradient is subtracted from it
    float sideAngle1 = 0; // added to panel 1's point side angle (radians)
    float sideAngle2 = 0; // added to panel 2's point side angle
};

// The configurations a probe reports timing lines for (a mask of
// configuration bits); the path set-up sets it while it looks for its timing
// nodes and keeps it at 0 otherwise.
extern uint32_t g_probeConfigMask;

class CurvedSurfaceObject : public MeshWorldObject {
public:
    CurvedSurfaceObject() = default;

    bool TouchesCircle(int32_t cx, int32_t cy, int32_t radius) const override;
    bool ProbeCollision(const FixedVec3& point, const FixedVec3& vector, ProbeRecord& result,
                        WheelBumpCells* bumps) const override;
    bool Read(DataFile& stream, int32_t version) override;
    // Writes the surface's own record in the current layout.
    void Write(DataFile& stream) const;
    // The base's point placement moves the reference point only: the geometry
    // follows the panels.
    int32_t TypeId() const override { return WOT_CURVED_SURFACE; }
    void UpdateBounds() override;
    bool IsSolid() const override { return (surfaceFlags & kSurfaceSolid) != 0; }
    int32_t LowestZ() const override { return lowestZ; }
    // Takes the two panels and the section materials. False when a panel
    // index names no earlier panel, a material is not in the world's table, a
    // curve names a point its panel lacks, or panel 2 is to take the profile
    // of a panel with more points.
    bool LinkObjects(World& world, int32_t selfIndex) override;

    // The surface is built on the panel.
    bool BuiltOn(const WorldObject& panel) const;

    // The point of a curve at t (16.16), on the base point of t.
    FixedVec3 CurvePoint(const SurfaceCurve& curve, int32_t t, const FixedVec3& base) const;
    // Calls `visit` with every ring of a mesh of `rings` rings and its t
    // (16.16): the panel 1 points first (t 0), the panel 2 points last (t 1).
    // Degenerate curves keep their first point.
    void ForEachRing(int32_t rings,
                     const std::function<void(const std::vector<FixedVec3>&, int32_t)>& visit) const;
    // Every point of every ring, in the same order.
    void ForEachRingPoint(int32_t rings, const std::function<void(const FixedVec3&)>& visit) const;
    // Two 16.16 unit normals per section (at its first and second curve) at
    // t: across the section times along the surface; zero for a section
    // without width or rise, straight up at degenerate curves; smooth
    // curves take the normalised sum of their sections' normals.
    void ComputeSectionNormals(FixedVec3* out, int32_t t) const;
    // The lofted lit mesh of one LOD (kBuildDrawable): the link's rings,
    // textured on the first LOD, valid from 0.95 x the previous limit to
    // 1.05 x its own. A blended section material sends the surface to the
    // alpha pass, first when its flags say so. The bounds come from UpdateBounds.
    void BuildMesh(int32_t lod, int32_t mode) override;

    int32_t lowestZ = 0; // 16.16 range of the built surface
    int32_t highestZ = 0;
    uint16_t surfaceFlags = 0;
    uint16_t direction1 = 1; // 1: walk the panel's points forwards, else backwards
    uint16_t direction2 = 1;
    uint16_t panelIndex1 = 0; // world object indices of the two panels
    uint16_t panelIndex2 = 0;
    uint8_t timingLine = kNoTimingLine;
    uint8_t spare = 0;       // kept
    uint32_t timingMask = 0; // configurations where it is the timing line: bit n forwards, n + 16 reversed
    std::vector<SurfaceCurve> curves;
    std::vector<RevolvedSection> sections; // first and second point name curves
    float ringSpacing = 1;                 // metres between rings of the built mesh
    float builderValue = 0;                // handed to the mesh builder

    // Geometry set by UpdateBounds.
    FixedVec3 start; // the base line, from panel 1's side to panel 2's
    FixedVec3 end;
    FixedVec3 side1; // unit side directions at the panels (16.16)
    FixedVec3 side2;
    FixedVec3 scaledSide1; // times the cross-section widths
    FixedVec3 scaledSide2;
    int32_t averageLength = 0; // 16.16 mean length of the two edge lines

private:
    bool ReadCurrent(DataFile& stream);
    bool ReadOld(DataFile& stream);
    bool ReadCurve(DataFile& stream, SurfaceCurve& curve, bool old);
    bool ReadSections(DataFile& stream, int32_t count);
    void ShapeCurves();
    void SetLods();
    void PrepareProbes();

    // What a probe needs of the solid sections, in their order; set with the shape.
    struct ProbeSection {
        uint8_t first = 0; // curve numbers
        uint8_t second = 0;
        int16_t material = 0;
        // At least |H(second) - H(first)| (16.16) wherever |t| <= 2; -1 when no bound is known.
        int64_t heightSpread = -1;
        // Where both curves lie across (16.16 fractions) for t from 0 to 1, at least and at most.
        int32_t acrossLow = 0;
        int32_t acrossHigh = 0;
    };
    std::vector<uint8_t> probeCurves_; // the curves of the solid sections, each once
    std::vector<ProbeSection> probeSections_;
    // For t from 0 to 1, when `acrossBounded_`: bounds of the least and the
    // greatest across of the solid sections' curves, of the metre either side
    // of them (as a fraction of the width), the largest across span and
    // height spread of one section.
    bool acrossBounded_ = false;
    int32_t leastAcrossHigh_ = 0;
    int32_t greatestAcrossLow_ = 0;
    int64_t leastMetre_ = 0;
    int64_t widestSection_ = 0;
    int64_t widestSpread_ = 0;

    World* world_ = nullptr;
    PanelObject* panel1_ = nullptr;
    PanelObject* panel2_ = nullptr;
};

} // namespace qv
