#include "world/curved_surface.h"

#include "core/data_file.h"
#include "core/det_math.h"
#include "core/math_constants.h"
#include "gfx/lit_mesh.h"
#include "gfx/revolved_mesh.h"
#include "world/panel_object.h"
#include "world/probe_record.h"
#include "world/world.h"
#include "world/world_units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace qv {

uint32_t g_probeConfigMask = 0;

namespace {

// Products of two 16.16 values and their sums are formed wide enough never to
// overflow; within the world's range they equal the 64-bit forms exactly.
using Wide = __int128;

constexpr float kMaxSideAngle = 0.46f * kPi;
// How far beyond either end line (16.16) a probed point may lie: 0.01 m.
constexpr int32_t kEndLineTolerance = 655;
constexpr int32_t kMinProbeLength = 256; // 1/256 m

// Sums and differences of positions wrap as 32-bit machine arithmetic does.
int32_t Wrap(int64_t value) {
    return static_cast<int32_t>(value);
}
int32_t Wrap(Wide value) {
    return static_cast<int32_t>(static_cast<int64_t>(value));
}
int32_t Add(int32_t a, int32_t b) {
    return Wrap(int64_t{a} + b);
}
int32_t Sub(int32_t a, int32_t b) {
    return Wrap(int64_t{a} - b);
}
int32_t Midpoint(int32_t a, int32_t b) {
    return Wrap((int64_t{a} + b) >> 1);
}
FixedVec3 Minus(const FixedVec3& a, const FixedVec3& b) {
    return {Sub(a.x, b.x), Sub(a.y, b.y), Sub(a.z, b.z)};
}
// a + v x s (16.16 scale) in the ground plane.
FixedVec3 AlongSide(const FixedVec3& a, const FixedVec3& v, int32_t s) {
    return {Add(a.x, FixedMul(v.x, s)), Add(a.y, FixedMul(v.y, s)), 0};
}
// (a << 16) / b, 0 when b is 0.
int64_t FixedDiv(int64_t a, int64_t b) {
    return b == 0 ? 0 : static_cast<int64_t>((Wide{a} << 16) / b);
}

// t, t^2 and t^3 in 16.16, worked out once for the many cubics a probe evaluates at one t.
// Within |t| <= 2 the powers are at most 2^19 and a cubic's three products and
// their sum fit 64 bits, which then give the very same value as wide ones.
struct Powers {
    int32_t t, t2, t3;
    bool narrow;
};
Powers PowersOf(int32_t t) {
    const int32_t t2 = FixedMul(t, t);
    return {t, t2, FixedMul(t2, t), t >= -2 * kFixedOne && t <= 2 * kFixedOne};
}

// a t^3 + b t^2 + c t + d
int32_t EvaluateWide(const FixedCubic& cubic, const Powers& p) {
    return Wrap(((Wide{cubic.a} * p.t3 + Wide{cubic.b} * p.t2 + Wide{cubic.c} * p.t) >> 16) + cubic.d);
}
inline int32_t Evaluate(const FixedCubic& cubic, const Powers& p) {
    if (!p.narrow) return EvaluateWide(cubic, p);
    return Wrap(((int64_t{cubic.a} * p.t3 + int64_t{cubic.b} * p.t2 + int64_t{cubic.c} * p.t) >> 16) +
                cubic.d);
}
int32_t Evaluate(const FixedCubic& cubic, int32_t t) {
    return Evaluate(cubic, PowersOf(t));
}
// 3 a t^2 + 2 b t + c
int32_t Slope(const FixedCubic& cubic, int32_t t) {
    const int32_t t2 = FixedMul(t, t);
    return Wrap(((Wide{3} * cubic.a * t2 + Wide{2} * cubic.b * t) >> 16) + cubic.c);
}
// from + (to - from) r, coefficient by coefficient.
FixedCubic Blend(const FixedCubic& from, const FixedCubic& to, int32_t r) {
    const auto mix = [r](int32_t p, int32_t q) { return Wrap(p + ((Wide{q} - p) * r >> 16)); };
    return {mix(from.a, to.a), mix(from.b, to.b), mix(from.c, to.c), mix(from.d, to.d)};
}

// How far p lies to the left of the line through a along u (16.16, u a unit vector).
int32_t SideOf(const FixedVec3& p, const FixedVec3& a, const FixedVec3& u) {
    return Wrap((int64_t{Sub(p.y, a.y)} * u.x >> 16) - (int64_t{Sub(p.x, a.x)} * u.y >> 16));
}

FixedVec3 Negated(const FixedVec3& v) {
    return {Wrap(-int64_t{v.x}), Wrap(-int64_t{v.y}), Wrap(-int64_t{v.z})};
}

// The unit normal of c x t as floats; straight up when they are parallel.
FloatVec3 CrossNormal(const FixedVec3& c, const FixedVec3& t) {
    Wide n[3] = {(Wide{c.y} * t.z - Wide{c.z} * t.y) >> 16, (Wide{c.z} * t.x - Wide{c.x} * t.z) >> 16,
                 (Wide{c.x} * t.y - Wide{c.y} * t.x) >> 16};
    // Halve all three until they fit the 32-bit length (only very long tangents need it).
    while (std::any_of(std::begin(n), std::end(n), [](Wide v) { return v > INT32_MAX || v < -INT32_MAX; })) {
        for (Wide& v : n) v /= 2;
    }
    const int32_t nx = Wrap(n[0]), ny = Wrap(n[1]), nz = Wrap(n[2]);
    const int32_t length = IntLength3D(nx, ny, nz);
    if (length == 0) return {0, 0, 1};
    const float scale = static_cast<float>(length);
    return {static_cast<float>(nx) / scale, static_cast<float>(ny) / scale, static_cast<float>(nz) / scale};
}

// How far (16.16 m, in the across-and-up plane at the probe's t) a hit that
// the section test in ProbeCollision accepts can lie outside the box spanned
// by the section's two ends: under 129 along the section (its end test allows
// 128 and truncates), 2 for the rounding of the hit point, the segment's
// length / 65536 for the truncated fraction, and the tilt of the truncated
// normal over the section: under 1 / the normal's larger unscaled component
// plus 2^-15, which over the section comes to at most 3 x the side length /
// 65536 plus 2^-14 x the section's size. Each term of the margin is at least
// four times its part; the section's own share is added by the box test.
int64_t SectionBoxMargin(const FixedVec3& vector, int64_t sideLength) {
    const int64_t vectorSize =
        std::abs(int64_t{vector.x}) + std::abs(int64_t{vector.y}) + std::abs(int64_t{vector.z});
    return 1024 + (vectorSize >> 14) + (sideLength >> 12);
}

// One cubic of each curve at a probe's t, each worked out on first use.
class CurveValuesAt {
public:
    CurveValuesAt(const std::vector<SurfaceCurve>& curves, FixedCubic SurfaceCurve::*cubic,
                  const Powers& powers)
        : curves_(curves), cubic_(cubic), powers_(powers) {}

    int32_t operator()(uint8_t k) {
        if (!(known_ >> k & 1)) {
            values_[k] = Evaluate(curves_[k].*cubic_, powers_);
            known_ |= uint64_t{1} << k;
        }
        return values_[k];
    }

private:
    const std::vector<SurfaceCurve>& curves_;
    FixedCubic SurfaceCurve::*cubic_;
    const Powers& powers_;
    std::array<int32_t, kMaxSurfaceCurves> values_; // only those `known_` marks are set
    uint64_t known_ = 0;
};

// True when no point of the segment from `from` back along `along` comes
// within `reach` of the range from 0 to `size`.
bool SegmentMissesRange(int64_t from, int64_t along, int64_t size, int64_t reach) {
    const int64_t far = from - along;
    if (std::min(from, far) > std::max<int64_t>(0, size) + reach) return true;
    return std::max(from, far) < std::min<int64_t>(0, size) - reach;
}

// How far the box test below reaches beyond a section of the given size.
int64_t SectionBoxReach(int64_t sectionAcross, int64_t sectionUp, int64_t margin) {
    return margin + ((std::abs(sectionAcross) + std::abs(sectionUp)) >> 12) + 1;
}

// True when no point of the probe's segment, from (across, up) back along
// (vectorAcross, vectorUp), comes within the margin of the box of a section
// running from (0, 0) to (sectionAcross, sectionUp), all relative to the
// section's first curve: no hit on that section is then possible, so its
// divisions are saved. The margin grows with the section's size for the
// normal's tilt. Every value here stays under 2^50 in size (across lengths
// are differences of 32-bit fractions times a 32-bit length, >> 16), so 64
// bits hold them all.
bool SegmentMissesSectionBox(int64_t across, int64_t up, int64_t vectorAcross, int64_t vectorUp,
                             int64_t sectionAcross, int64_t sectionUp, int64_t margin) {
    const int64_t reach = SectionBoxReach(sectionAcross, sectionUp, margin);
    return SegmentMissesRange(across, vectorAcross, sectionAcross, reach) ||
           SegmentMissesRange(up, vectorUp, sectionUp, reach);
}

// Bounds of a cubic as Evaluate works it out for t from 0 to 1: the real
// cubic's extremes there (its ends and turning points), widened for the
// truncated t^2 and t^3 (off by under 1 and 2, times |b| and |a|), the
// shift of the sum (under 1) and the double arithmetic (far under 16).
std::pair<int64_t, int64_t> CubicRangeOnUnit(const FixedCubic& cubic) {
    const double a = cubic.a, b = cubic.b, c = cubic.c, d = cubic.d;
    const auto value = [&](double t) { return ((a * t + b) * t + c) * t + d; };
    double low = std::min(value(0), value(1)), high = std::max(value(0), value(1));
    const auto turn = [&](double t) {
        if (!(t > 0 && t < 1)) return;
        low = std::min(low, value(t));
        high = std::max(high, value(t));
    };
    if (a != 0) {
        const double discriminant = b * b - 3 * a * c;
        if (discriminant >= 0) {
            const double root = std::sqrt(discriminant);
            turn((-b + root) / (3 * a));
            turn((-b - root) / (3 * a));
        }
    } else if (b != 0) {
        turn(-c / (2 * b));
    }
    const double slack = (2 * std::fabs(a) + std::fabs(b)) / 65536 + 16;
    return {static_cast<int64_t>(std::floor(low - slack)), static_cast<int64_t>(std::ceil(high + slack))};
}

// At least |H(t) - d| of a cubic H = a t^3 + b t^2 + c t + d as Evaluate
// works it out for |t| <= 2 (t^2 up to 2^18, t^3 up to 2^19 + 1, each shift
// off by under 1), before the sum wraps.
int64_t CubicSwingBound(const FixedCubic& cubic) {
    const int64_t a = std::abs(int64_t{cubic.a});
    const int64_t b = std::abs(int64_t{cubic.b});
    const int64_t c = std::abs(int64_t{cubic.c});
    return 9 * a + 5 * b + 2 * c + 2;
}

// The bump height of a material at a probe's point (see docs/world-format.md).
int32_t BumpHeight(const TrackMaterial& material, const World& world, int32_t averageLength, int32_t t16,
                   const FixedVec3& point) {
    const int32_t shift = material.BumpShift();
    const int32_t amplitude = material.BumpAmplitude();
    const uint8_t kind = material.BumpKind();
    if (kind == kBumpWave || kind == kBumpWaveTable) {
        const int64_t period = int64_t{1} << shift;
        const int64_t count = std::max<int64_t>(1, (int64_t{averageLength} + period / 2) / period);
        const int64_t step = 65536 / count; // count is at most 32768: averageLength < 2^31, period >= 2^16
        const int64_t k = (int64_t{t16} << 16) / step;
        if (kind == kBumpWave) {
            int64_t phase = k & 0xFFFF;
            if (phase > 32768) phase = 65536 - phase;
            return Wrap(((phase << 7) * amplitude) >> 16);
        }
        return world.bumpWave[static_cast<size_t>((k >> 8) & 0xFF)] * amplitude;
    }
    const uint32_t mask = static_cast<uint32_t>((uint64_t{1} << shift) - 1);
    const uint32_t column = (static_cast<uint32_t>(point.x) & mask) >> (shift - 8);
    const uint32_t row = (static_cast<uint32_t>(point.y) & mask) >> (shift - 8);
    return world.bumpMap[row * kBumpMapSize + column] * amplitude;
}

} // namespace

// --- Reading ------------------------------------------------------------------

bool CurvedSurfaceObject::Read(DataFile& stream, int32_t version) {
    curves.clear();
    sections.clear();
    const bool good = version >= kWorldVersion ? ReadCurrent(stream) : ReadOld(stream);
    return good && !DataFileFailed(stream) && IsFiniteFloat(ringSpacing) && ringSpacing > 0 &&
           IsFiniteFloat(builderValue);
}

bool CurvedSurfaceObject::ReadCurrent(DataFile& stream) {
    surfaceFlags = static_cast<uint16_t>(ReadDataI16(stream));
    ReadDataI16(stream);
    direction1 = static_cast<uint16_t>(ReadDataI16(stream));
    direction2 = static_cast<uint16_t>(ReadDataI16(stream));
    panelIndex1 = static_cast<uint16_t>(ReadDataI16(stream));
    panelIndex2 = static_cast<uint16_t>(ReadDataI16(stream));
    timingLine = static_cast<uint8_t>(ReadDataU8(stream));
    spare = static_cast<uint8_t>(ReadDataU8(stream));
    const int32_t curveCount = ReadDataU8(stream);
    const int32_t sectionCount = ReadDataU8(stream);
    timingMask =
        timingLine != kNoTimingLine ? static_cast<uint32_t>(ReadDataI32(stream)) : kAllConfigurations;
    if (DataFileFailed(stream) || curveCount > kMaxSurfaceCurves) return false;
    curves.resize(static_cast<size_t>(curveCount));
    for (SurfaceCurve& curve : curves) {
        if (!ReadCurve(stream, curve, false)) return false;
    }
    if (!ReadSections(stream, sectionCount)) return false;
    ringSpacing = ReadDataFloat(stream);
    builderValue = ReadDataFloat(stream);
    return true;
}

bool CurvedSurfaceObject::ReadOld(DataFile& stream) {
    // Panel indices were 32-bit: one beyond the object table cannot be right.
    const auto readPanelIndex = [&stream](uint16_t& index) {
        const int32_t value = ReadDataI32(stream);
        index = static_cast<uint16_t>(value);
        return value >= 0 && value < kMaxWorldObjects;
    };
    surfaceFlags = static_cast<uint16_t>(ReadDataI16(stream));
    ReadDataI16(stream);
    direction1 = static_cast<uint16_t>(ReadDataI32(stream));
    if (!readPanelIndex(panelIndex1)) return false;
    direction2 = static_cast<uint16_t>(ReadDataI32(stream));
    if (!readPanelIndex(panelIndex2)) return false;
    ringSpacing = ReadDataFloat(stream);
    builderValue = ReadDataFloat(stream);
    const int32_t curveCount = ReadDataI32(stream);
    if (DataFileFailed(stream) || curveCount < 0 || curveCount > kMaxSurfaceCurves) return false;
    curves.resize(static_cast<size_t>(curveCount));
    for (SurfaceCurve& curve : curves) {
        if (!ReadCurve(stream, curve, true)) return false;
    }
    const int32_t sectionCount = ReadDataI32(stream);
    if (sectionCount < 0 || sectionCount > UINT8_MAX || !ReadSections(stream, sectionCount)) return false;
    timingLine = static_cast<uint8_t>(ReadDataU8(stream));
    const int32_t maskFlags = ReadDataU8(stream);
    const uint32_t maskValue = static_cast<uint16_t>(ReadDataI16(stream));
    spare = static_cast<uint8_t>(ReadDataI32(stream));
    ReadDataI32(stream);
    timingMask = 0;
    if (maskFlags & 1) timingMask |= maskValue;
    if (maskFlags & 2) timingMask |= maskValue << 16;
    return true;
}

bool CurvedSurfaceObject::ReadCurve(DataFile& stream, SurfaceCurve& curve, bool old) {
    if (old) {
        curve.point1 = static_cast<uint8_t>(ReadDataI32(stream));
        curve.point2 = static_cast<uint8_t>(ReadDataI32(stream));
        curve.kind = static_cast<uint8_t>(ReadDataU8(stream));
        curve.flags = static_cast<uint8_t>(ReadDataU8(stream));
        ReadDataU8(stream);
        ReadDataU8(stream);
    } else {
        curve.kind = static_cast<uint8_t>(ReadDataU8(stream));
        curve.flags = static_cast<uint8_t>(ReadDataU8(stream));
        curve.point1 = static_cast<uint8_t>(ReadDataU8(stream));
        curve.point2 = static_cast<uint8_t>(ReadDataU8(stream));
    }
    curve.gradient1 = ReadDataFloat(stream);
    curve.sideAngle1 = ReadDataFloat(stream);
    curve.gradient2 = ReadDataFloat(stream);
    curve.sideAngle2 = ReadDataFloat(stream);
    return !DataFileFailed(stream) && IsFiniteFloat(curve.gradient1) && IsFiniteFloat(curve.gradient2) &&
           IsFiniteFloat(curve.sideAngle1) && IsFiniteFloat(curve.sideAngle2);
}

bool CurvedSurfaceObject::ReadSections(DataFile& stream, int32_t count) {
    sections.resize(static_cast<size_t>(count));
    for (RevolvedSection& section : sections) {
        RevolvedShape::ReadSection(stream, section);
        const size_t curveCount = curves.size();
        if (DataFileFailed(stream) || section.firstPoint >= curveCount || section.secondPoint >= curveCount) {
            return false;
        }
    }
    return true;
}

void CurvedSurfaceObject::Write(DataFile& stream) const {
    WriteDataU16(stream, surfaceFlags);
    WriteDataU16(stream, 0);
    WriteDataU16(stream, direction1);
    WriteDataU16(stream, direction2);
    WriteDataU16(stream, panelIndex1);
    WriteDataU16(stream, panelIndex2);
    WriteDataU8(stream, timingLine);
    WriteDataU8(stream, spare);
    WriteDataU8(stream, static_cast<uint32_t>(curves.size()));
    WriteDataU8(stream, static_cast<uint32_t>(sections.size()));
    if (timingLine != kNoTimingLine) WriteDataU32(stream, timingMask);
    for (const SurfaceCurve& curve : curves) {
        WriteDataU8(stream, curve.kind);
        WriteDataU8(stream, curve.flags);
        WriteDataU8(stream, curve.point1);
        WriteDataU8(stream, curve.point2);
        WriteDataFloat(stream, curve.gradient1);
        WriteDataFloat(stream, curve.sideAngle1);
        WriteDataFloat(stream, curve.gradient2);
        WriteDataFloat(stream, curve.sideAngle2);
    }
    for (const RevolvedSection& section : sections) {
        WriteDataU16(stream, static_cast<uint16_t>(section.material));
        WriteDataU8(stream, section.solid);
        WriteDataU8(stream, section.builderB);
        WriteDataU16(stream, static_cast<uint16_t>(section.builderC));
        // Equal point bytes announce the two numbers as 32-bit values.
        const bool sameCurve = section.firstPoint == section.secondPoint;
        WriteDataU8(stream, section.firstPoint);
        WriteDataU8(stream, sameCurve ? section.firstPoint : section.secondPoint);
        if (sameCurve) {
            WriteDataU32(stream, section.firstPoint);
            WriteDataU32(stream, section.secondPoint);
        }
    }
    WriteDataFloat(stream, ringSpacing);
    WriteDataFloat(stream, builderValue);
}

bool CurvedSurfaceObject::LinkObjects(World& world, int32_t selfIndex) {
    const auto earlierPanel = [&](int32_t index) -> PanelObject* {
        WorldObject* object = index < selfIndex ? world.Object(index) : nullptr;
        return object && object->TypeId() == WOT_PANEL ? static_cast<PanelObject*>(object) : nullptr;
    };
    panel1_ = earlierPanel(panelIndex1);
    panel2_ = earlierPanel(panelIndex2);
    if (!panel1_ || !panel2_) return false;
    for (const RevolvedSection& section : sections) {
        if (!world.materials.Find(section.material)) return false;
    }
    // Panel 2's points are numbered after the copy of panel 1's profile.
    const bool sharedProfile = (surfaceFlags & kSurfaceSharedProfile) && !panel2_->IsLinked();
    if (sharedProfile && panel2_->PointCount() < panel1_->PointCount()) return false;
    for (const SurfaceCurve& curve : curves) {
        if (curve.point1 >= panel1_->PointCount() || curve.point2 >= panel2_->PointCount()) return false;
    }
    world_ = &world;
    return true;
}

// --- Shape and bounds -----------------------------------------------------------

FixedVec3 CurvedSurfaceObject::CurvePoint(const SurfaceCurve& curve, int32_t t, const FixedVec3& base) const {
    const FixedVec3 side{Add(scaledSide1.x, FixedMul(t, Sub(scaledSide2.x, scaledSide1.x))),
                         Add(scaledSide1.y, FixedMul(t, Sub(scaledSide2.y, scaledSide1.y))), 0};
    FixedVec3 point = AlongSide(base, side, Evaluate(curve.lateral, t));
    point.z = Evaluate(curve.height, t);
    return point;
}

void CurvedSurfaceObject::UpdateBounds() {
    boundRadius = 0;
    if (!panel1_ || !panel2_) {
        SetPointBox();
        PrepareProbes();
        return;
    }
    if (surfaceFlags & kSurfaceSharedProfile) {
        if (panel2_->IsLinked()) {
            surfaceFlags &= static_cast<uint16_t>(~kSurfaceSharedProfile);
        } else {
            panel2_->CopyProfileFrom(*panel1_);
        }
    }
    x = Midpoint(panel1_->x, panel2_->x);
    y = Midpoint(panel1_->y, panel2_->y);
    ShapeCurves();
    PrepareProbes();
    SetLods();
    if (curves.empty()) {
        SetPointBox();
        boundCentre = {x, y, 0};
        lowestZ = highestZ = 0;
        return;
    }

    // The box and z range of every ring point, then the sphere around their middle.
    bool first = true;
    ForEachRingPoint(lodLinks[0].rings, [&](const FixedVec3& p) {
        if (first) {
            boxMinX = boxMaxX = p.x;
            boxMinY = boxMaxY = p.y;
            lowestZ = highestZ = p.z;
            first = false;
        }
        boxMinX = std::min(boxMinX, p.x);
        boxMaxX = std::max(boxMaxX, p.x);
        boxMinY = std::min(boxMinY, p.y);
        boxMaxY = std::max(boxMaxY, p.y);
        lowestZ = std::min(lowestZ, p.z);
        highestZ = std::max(highestZ, p.z);
    });
    boundCentre = {Midpoint(boxMinX, boxMaxX), Midpoint(boxMinY, boxMaxY), Midpoint(lowestZ, highestZ)};
    float largest = 0;
    ForEachRingPoint(lodLinks[0].rings,
                     [&](const FixedVec3& p) { MaxSquaredLength(largest, Minus(p, boundCentre)); });
    boundRadius = RoundToInt(std::sqrt(largest) * 65536.0f);
}

void CurvedSurfaceObject::ShapeCurves() {
    const PanelObject& p1 = *panel1_;
    const PanelObject& p2 = *panel2_;
    const float angle1 = p1.heading + (direction1 == kPanelForwards ? 0 : kPi);
    const float angle2 = p2.heading + (direction2 == kPanelForwards ? 0 : kPi);
    const float cos1 = dmath::Cos(angle1), sin1 = dmath::Sin(angle1);
    const float cos2 = dmath::Cos(angle2), sin2 = dmath::Sin(angle2);
    side1 = {RoundToInt(cos1 * 65536.0f), RoundToInt(sin1 * 65536.0f), 0};
    side2 = {-RoundToInt(cos2 * 65536.0f), -RoundToInt(sin2 * 65536.0f), 0};

    // Where each curve meets the panels, across the surface (panel 2's axis runs the other way).
    std::vector<int32_t> across1(curves.size()), across2(curves.size());
    int32_t min1 = 0, max1 = 0, min2 = 0, max2 = 0;
    for (size_t i = 0; i < curves.size(); ++i) {
        across1[i] = p1.GetPointOffset(direction1, curves[i].point1);
        across2[i] = Wrap(-int64_t{p2.GetPointOffset(direction2, curves[i].point2)});
        min1 = i == 0 ? across1[i] : std::min(min1, across1[i]);
        max1 = i == 0 ? across1[i] : std::max(max1, across1[i]);
        min2 = i == 0 ? across2[i] : std::min(min2, across2[i]);
        max2 = i == 0 ? across2[i] : std::max(max2, across2[i]);
    }
    bool lowEdge = false, highEdge = false;
    for (size_t i = 0; i < curves.size(); ++i) {
        if (curves[i].kind != CURVE_EDGE) continue;
        lowEdge = lowEdge || (across1[i] == min1 && across2[i] == min2);
        highEdge = highEdge || (across1[i] == max1 && across2[i] == max2);
    }
    // Without edge curves the surface runs a metre further out on that side.
    if (!curves.empty() && !highEdge) {
        max1 = Add(max1, kFixedOne);
        max2 = Add(max2, kFixedOne);
    }
    if (!curves.empty() && !lowEdge) {
        min1 = Sub(min1, kFixedOne);
        min2 = Sub(min2, kFixedOne);
    }
    // A side without width gets a metre each way.
    for (auto [low, high] : {std::pair{&min1, &max1}, std::pair{&min2, &max2}}) {
        if (*low != *high) continue;
        *low = Sub(*low, kFixedOne);
        *high = Add(*high, kFixedOne);
    }

    // The shorter edge line is the base line.
    const FixedVec3 position1{p1.x, p1.y, 0}, position2{p2.x, p2.y, 0};
    const FixedVec3 lowStart = AlongSide(position1, side1, min1), lowEnd = AlongSide(position2, side2, min2);
    const FixedVec3 highStart = AlongSide(position1, side1, max1),
                    highEnd = AlongSide(position2, side2, max2);
    const FixedVec3 lowLine = Minus(lowEnd, lowStart), highLine = Minus(highEnd, highStart);
    const int32_t lowLength = IntLength2D(lowLine.x, lowLine.y);
    const int32_t highLength = IntLength2D(highLine.x, highLine.y);
    averageLength = Wrap((int64_t{lowLength} + highLength) >> 1);
    const bool lowIsBase = lowLength < highLength;
    start = lowIsBase ? lowStart : highStart;
    end = lowIsBase ? lowEnd : highEnd;
    const int32_t base1 = lowIsBase ? min1 : max1;
    const int32_t base2 = lowIsBase ? min2 : max2;
    const int32_t width1 = Sub(max1, min1);
    const int32_t width2 = Sub(max2, min2);
    scaledSide1 = {FixedMul(side1.x, width1), FixedMul(side1.y, width1), 0};
    scaledSide2 = {FixedMul(side2.x, width2), FixedMul(side2.y, width2), 0};

    for (size_t i = 0; i < curves.size(); ++i) {
        SurfaceCurve& curve = curves[i];
        curve.flags &= static_cast<uint8_t>(~kCurveDegenerate);
        const bool edgeAt1 = p1.IsLinked() || p1.GetPointTag(direction1, curve.point1) != kPanelTagNone;
        const bool edgeAt2 = p2.IsLinked() || p2.GetPointTag(direction2, curve.point2) != kPanelTagNone;
        if (edgeAt1 && edgeAt2) {
            curve.kind = CURVE_EDGE;
            FixedVec3 end1, end2;
            p1.GetPointPosition(direction1, curve.point1, end1);
            p2.GetPointPosition(direction2, curve.point2, end2);
            if (end1 == end2) curve.flags |= kCurveDegenerate;
        }

        // The curve's fraction across the surface at each panel.
        const int32_t s1 = Wrap(FixedDiv(int64_t{across1[i]} - base1, width1));
        const int32_t s2 = Wrap(FixedDiv(int64_t{across2[i]} - base2, width2));
        const float gradient1 = p1.GetPointGradient(direction1, curve.point1) + curve.gradient1;
        const float gradient2 = curve.gradient2 - p2.GetPointGradient(direction2, curve.point2);
        const float sideAngle1 = std::clamp(p1.GetPointSideAngle(direction1, curve.point1) + curve.sideAngle1,
                                            -kMaxSideAngle, kMaxSideAngle);
        const float sideAngle2 = std::clamp(p2.GetPointSideAngle(direction2, curve.point2) + curve.sideAngle2,
                                            -kMaxSideAngle, kMaxSideAngle);

        if (curve.kind == CURVE_FREE) {
            // The slope across that makes the curve leave each panel square to
            // it, turned by the side angle: the chord at the end's fraction,
            // taken along the panel's axis.
            const auto chordAlongPanel = [&](int32_t s, float cosA, float sinA, float sideAngle, bool atEnd) {
                const FixedVec3 chord =
                    Minus(AlongSide(end, scaledSide2, s), AlongSide(start, scaledSide1, s));
                const float length = static_cast<float>(IntLength2D(chord.x, chord.y));
                const float along = static_cast<float>(chord.x) * cosA + static_cast<float>(chord.y) * sinA +
                                    dmath::Tan(sideAngle) * (atEnd ? -length : length);
                return int64_t{RoundToInt(along)};
            };
            const int32_t slope1 =
                Wrap(-FixedDiv(chordAlongPanel(s1, cos1, sin1, sideAngle1, false), width1));
            const int32_t slope2 = Wrap(FixedDiv(chordAlongPanel(s2, cos2, sin2, sideAngle2, true), width2));
            curve.lateral.SetHermite(s1, s2, slope1, slope2);
        } else {
            curve.lateral.SetLinear(s1, s2);
        }

        const int32_t height1 = p1.GetPointHeight(direction1, curve.point1);
        const int32_t height2 = p2.GetPointHeight(direction2, curve.point2);
        if (curve.kind == CURVE_EDGE) {
            curve.height.SetLinear(height1, height2);
        } else {
            const FixedVec3 run = Minus(AlongSide(end, scaledSide2, s2), AlongSide(start, scaledSide1, s1));
            const float length = static_cast<float>(IntLength2D(run.x, run.y));
            curve.height.SetHermite(height1, height2, RoundToInt(length * gradient1),
                                    RoundToInt(length * gradient2));
        }
    }
}

void CurvedSurfaceObject::PrepareProbes() {
    probeCurves_.clear();
    probeSections_.clear();
    std::array<bool, kMaxSurfaceCurves> used{};
    const auto swing = [this](uint8_t k) -> int64_t {
        const FixedCubic& height = curves[k].height;
        const int64_t bound = CubicSwingBound(height);
        return std::abs(int64_t{height.d}) + bound <= INT32_MAX ? bound : -1; // -1: the sum may wrap
    };
    for (const RevolvedSection& section : sections) {
        if (!section.solid) continue;
        for (uint8_t k : {section.firstPoint, section.secondPoint}) {
            if (k >= curves.size()) { // refused at linking; such a surface is never hit
                probeCurves_.clear();
                probeSections_.clear();
                return;
            }
            if (used[k]) continue;
            used[k] = true;
            probeCurves_.push_back(k);
        }
        ProbeSection probe;
        probe.first = section.firstPoint;
        probe.second = section.secondPoint;
        probe.material = section.material;
        const int64_t first = swing(probe.first), second = swing(probe.second);
        if (first >= 0 && second >= 0) {
            const FixedCubic& h1 = curves[probe.first].height;
            const FixedCubic& h2 = curves[probe.second].height;
            probe.heightSpread = std::abs(int64_t{h2.d} - h1.d) + first + second;
        }
        probeSections_.push_back(probe);
    }

    // Bounds of the curves' places across for t from 0 to 1.
    acrossBounded_ = !probeSections_.empty();
    std::array<std::pair<int64_t, int64_t>, kMaxSurfaceCurves> range{};
    int64_t leastHigh = INT64_MAX, greatestLow = INT64_MIN;
    for (uint8_t k : probeCurves_) {
        range[k] = CubicRangeOnUnit(curves[k].lateral);
        acrossBounded_ = acrossBounded_ && range[k].first >= INT32_MIN && range[k].second <= INT32_MAX;
        leastHigh = std::min(leastHigh, range[k].second);
        greatestLow = std::max(greatestLow, range[k].first);
    }
    // The width across at t (see ProbeCollision) is at most this for t from 0
    // to 1, where the side lies between the two scaled sides, each component
    // off by under 1; so a metre is at least 2^32 / it.
    const auto widest = [](int32_t a, int32_t b) {
        return std::max(std::abs(int64_t{a}), std::abs(int64_t{b})) + 1;
    };
    const FixedVec3 baseLine = Minus(end, start);
    const Wide widthTimesLength = Wide{widest(scaledSide1.x, scaledSide2.x)} * std::abs(int64_t{baseLine.y}) +
                                  Wide{widest(scaledSide1.y, scaledSide2.y)} * std::abs(int64_t{baseLine.x});
    const Wide widthBound = averageLength > 0 ? widthTimesLength / averageLength + 1 : 1;
    leastMetre_ = static_cast<int64_t>((Wide{1} << 32) / widthBound);
    // The side's sum must not wrap for the bound to hold.
    acrossBounded_ = acrossBounded_ && widest(scaledSide1.x, scaledSide2.x) < (int64_t{1} << 30) &&
                     widest(scaledSide1.y, scaledSide2.y) < (int64_t{1} << 30);
    if (!acrossBounded_) return;
    leastAcrossHigh_ = static_cast<int32_t>(leastHigh);
    greatestAcrossLow_ = static_cast<int32_t>(greatestLow);
    widestSection_ = widestSpread_ = 0;
    for (ProbeSection& probe : probeSections_) {
        const auto [low1, high1] = range[probe.first];
        const auto [low2, high2] = range[probe.second];
        probe.acrossLow = static_cast<int32_t>(std::min(low1, low2));
        probe.acrossHigh = static_cast<int32_t>(std::max(high1, high2));
        widestSection_ = std::max(widestSection_, int64_t{probe.acrossHigh} - probe.acrossLow);
        widestSpread_ = std::max(widestSpread_, probe.heightSpread);
        acrossBounded_ = acrossBounded_ && probe.heightSpread >= 0;
    }
}

void CurvedSurfaceObject::SetLods() {
    const float rings = std::clamp(static_cast<float>(averageLength) / 65536.0f / ringSpacing, 1.0f,
                                   static_cast<float>(kMaxSurfaceRings));
    const int32_t n = std::max(1, RoundToInt(rings));
    // The world-mesh links stay: only the rings and limits follow the shape.
    const auto setLink = [this](int32_t lod, int32_t linkRings, int32_t metres) {
        MeshLodLink& link = lodLinks[lod];
        link.rings = static_cast<uint16_t>(std::max(linkRings, 1));
        link.ringFlag = lod == 0 ? 1 : 0;
        link.distance = metres * kFixedOne;
    };
    hasDistanceLods = 0;
    if (n <= 2) {
        setLink(0, n, kFarLodMetres);
        lodCount = 1;
    } else if (n / 2 > 2) {
        setLink(0, n, 64);
        setLink(1, n / 2, 256);
        setLink(2, n / 4, kFarLodMetres);
        lodCount = 3;
    } else {
        setLink(0, n, 64);
        setLink(1, n / 4, kFarLodMetres);
        lodCount = 2;
    }
}

void CurvedSurfaceObject::ForEachRing(
    int32_t rings, const std::function<void(const std::vector<FixedVec3>&, int32_t)>& visit) const {
    if (!panel1_ || !panel2_ || rings < 1) return;
    std::vector<FixedVec3> ring(curves.size()), last(curves.size());
    for (size_t i = 0; i < curves.size(); ++i) {
        panel1_->GetPointPosition(direction1, curves[i].point1, ring[i]);
        panel2_->GetPointPosition(direction2, curves[i].point2, last[i]);
    }
    visit(ring, 0);

    const int32_t fraction = kFixedOne / rings;
    const FixedVec3 step{FixedMul(Sub(end.x, start.x), fraction), FixedMul(Sub(end.y, start.y), fraction), 0};
    FixedVec3 base = start;
    for (int32_t i = 1; i <= rings; ++i) {
        const int32_t t = Wrap((int64_t{i} << 16) / rings);
        base = {Add(base.x, step.x), Add(base.y, step.y), 0};
        for (size_t c = 0; c < curves.size(); ++c) {
            if (i == rings) {
                ring[c] = last[c];
            } else if (!(curves[c].flags & kCurveDegenerate)) {
                ring[c] = CurvePoint(curves[c], t, base);
            }
        }
        visit(ring, i == rings ? kFixedOne : t);
    }
}

void CurvedSurfaceObject::ForEachRingPoint(int32_t rings,
                                           const std::function<void(const FixedVec3&)>& visit) const {
    ForEachRing(rings, [&](const std::vector<FixedVec3>& ring, int32_t) {
        for (const FixedVec3& p : ring) visit(p);
    });
}

// --- The drawable ----------------------------------------------------------------------

void CurvedSurfaceObject::ComputeSectionNormals(FixedVec3* out, int32_t t) const {
    const size_t count = curves.size();
    std::array<int32_t, kMaxSurfaceCurves> across{}, height{}, acrossSlope{}, heightSlope{}, sweep{};
    for (size_t k = 0; k < count; ++k) {
        across[k] = Evaluate(curves[k].lateral, t);
        height[k] = Evaluate(curves[k].height, t);
        acrossSlope[k] = Slope(curves[k].lateral, t);
        heightSlope[k] = Slope(curves[k].height, t);
        sweep[k] = Add(across[k], FixedMul(t, acrossSlope[k]));
    }
    const FixedVec3 baseLine = Minus(end, start);
    const FixedVec3 sideChange = Minus(scaledSide2, scaledSide1);
    const FixedVec3 side{Add(scaledSide1.x, FixedMul(t, sideChange.x)),
                         Add(scaledSide1.y, FixedMul(t, sideChange.y)), 0};
    const int64_t sideLength = IntLength2D(side.x, side.y);
    int64_t ux = 0, uy = 0;
    if (sideLength > 255) {
        ux = (int64_t{side.x} << 16) / sideLength;
        uy = (int64_t{side.y} << 16) / sideLength;
    }
    std::array<FixedVec3, kMaxSurfaceCurves> sums{};
    for (size_t i = 0; i < sections.size(); ++i) {
        const uint8_t p = sections[i].firstPoint, q = sections[i].secondPoint;
        FixedVec3* ends = out + 2 * i;
        const int64_t g = int64_t{across[q]} - across[p];
        const int64_t h = sideLength == 0 ? 0 : ((int64_t{height[q]} - height[p]) << 16) / sideLength;
        if (g == 0 && h == 0) {
            ends[0] = ends[1] = {};
            continue;
        }
        const FixedVec3 acrossDirection{Wrap((g * ux) >> 16), Wrap((g * uy) >> 16), Wrap(h)};
        for (int32_t e = 0; e < 2; ++e) {
            const uint8_t k = e == 0 ? p : q;
            FixedVec3 normal{0, 0, kFixedOne};
            if (!(curves[k].flags & kCurveDegenerate)) {
                const FixedVec3 tangent{Add(Add(baseLine.x, FixedMul(sideChange.x, sweep[k])),
                                            FixedMul(scaledSide1.x, acrossSlope[k])),
                                        Add(Add(baseLine.y, FixedMul(sideChange.y, sweep[k])),
                                            FixedMul(scaledSide1.y, acrossSlope[k])),
                                        heightSlope[k]};
                Wide n[3] = {
                    (Wide{acrossDirection.y} * tangent.z - Wide{acrossDirection.z} * tangent.y) >> 16,
                    (Wide{acrossDirection.z} * tangent.x - Wide{acrossDirection.x} * tangent.z) >> 16,
                    (Wide{acrossDirection.x} * tangent.y - Wide{acrossDirection.y} * tangent.x) >> 16};
                while (std::any_of(std::begin(n), std::end(n),
                                   [](Wide v) { return v > INT32_MAX / 4 || v < -INT32_MAX / 4; })) {
                    for (Wide& v : n) v /= 2;
                }
                normal = {Wrap(n[0]), Wrap(n[1]), Wrap(n[2])};
                if (!NormaliseFixedVec(normal)) normal = {0, 0, kFixedOne};
            }
            ends[e] = normal;
            sums[k] = {Add(sums[k].x, normal.x), Add(sums[k].y, normal.y), Add(sums[k].z, normal.z)};
        }
    }
    // Smooth curves share one normal between the sections meeting there.
    for (size_t k = 0; k < count; ++k) {
        FixedVec3 sum = sums[k];
        if (!(curves[k].flags & kCurveSmooth) || (sum.x == 0 && sum.y == 0 && sum.z == 0)) continue;
        NormaliseFixedVec(sum);
        for (size_t i = 0; i < sections.size(); ++i) {
            if (sections[i].firstPoint == k) out[2 * i] = sum;
            if (sections[i].secondPoint == k) out[2 * i + 1] = sum;
        }
    }
}

void CurvedSurfaceObject::BuildMesh(int32_t lod, int32_t mode) {
    if (mode != kBuildDrawable || !world_ || lod < 0 || lod >= UsedLods()) return;
    for (const RevolvedSection& section : sections) {
        const TrackMaterial* material = world_->materials.Find(section.material);
        if (material && (material->flags & kMaterialBlended))
            alphaMode = (surfaceFlags & kSurfaceBlendedFirst) ? 2 : 1;
    }
    if (curves.empty() || !panel1_ || !panel2_) return;
    const MeshLodLink& link = lodLinks[lod];
    const int32_t rings = std::max<int32_t>(link.rings, 1);
    const int32_t scheme = world_->lightScheme;
    const LodColours* lodColours = GetLodColours(lod, scheme);

    std::vector<FixedVec3> first, last(curves.size());
    for (size_t i = 0; i < curves.size(); ++i)
        panel2_->GetPointPosition(direction2, curves[i].point2, last[i]);
    std::vector<FixedVec3> normals(2 * sections.size());
    std::vector<RevolvedProfileEntry> profile(sections.size());
    RevolvedMeshBuilder& builder = g_revolvedMeshBuilder;
    builder.referenceLengths.assign(sections.size(), 0.0f);
    const std::vector<RgbColour> colours =
        lodColours ? lodColours->BuilderColours() : std::vector<RgbColour>();
    bool started = false;
    ForEachRing(rings, [&](const std::vector<FixedVec3>& ring, int32_t t) {
        ComputeSectionNormals(normals.data(), t);
        if (t != 0) {
            if (started) builder.AddRing(ring.data(), normals.data());
            return;
        }
        for (size_t i = 0; i < sections.size(); ++i) {
            const RevolvedSection& section = sections[i];
            profile[i] = ProfileEntryOf(section);
            // A stretched section's texture is made for its wider end.
            if (section.builderB != 0) {
                builder.referenceLengths[i] =
                    std::max(FixedDistance(ring[section.firstPoint], ring[section.secondPoint]),
                             FixedDistance(last[section.firstPoint], last[section.secondPoint]));
            }
        }
        RevolvedMeshStart args;
        args.materials = &world_->materials;
        args.fourIndicesPerCell = world_->CellsHoldFourIndices();
        args.colours = colours.empty() ? nullptr : colours.data();
        args.colourCount = colours.size();
        args.profile = profile.data();
        args.profileCount = static_cast<int32_t>(profile.size());
        args.pointCount = static_cast<int32_t>(ring.size());
        args.firstRing = ring.data();
        args.firstNormals = normals.data();
        args.ringCount = rings;
        args.textured = link.ringFlag != 0;
        args.callerValue = GetSchemeValue(scheme);
        args.repetitionScale = static_cast<float>(averageLength) * kFixedToMetres / static_cast<float>(rings);
        started = builder.Start(args);
    });
    if (!started) return;
    builtMesh = std::make_unique<LitMesh>();
    const std::vector<RevolvedSplit> splits =
        lodColours ? lodColours->BuilderSplits() : std::vector<RevolvedSplit>();
    builder.FinishLitMesh(*builtMesh, splits.data(), static_cast<int32_t>(splits.size()),
                          lodColours ? lodColours->thirdExtra : 0);
    builtMesh->maxDistance = static_cast<int32_t>(static_cast<float>(link.distance) * 1.05f);
    builtMesh->minDistance =
        lod > 0 ? static_cast<int32_t>(static_cast<float>(lodLinks[lod - 1].distance) * 0.95f) : 0;
}

// --- Touching and probing ----------------------------------------------------------

bool CurvedSurfaceObject::TouchesCircle(int32_t cx, int32_t cy, int32_t radius) const {
    const FixedVec3 centre{cx, cy, 0};
    if (SideOf(centre, end, side2) > radius) return false;
    return SideOf(centre, start, Negated(side1)) <= radius;
}

bool CurvedSurfaceObject::ProbeCollision(const FixedVec3& point, const FixedVec3& vector, ProbeRecord& result,
                                         WheelBumpCells* bumps) const {
    if (curves.empty() || !world_) return false;
    if (SideOf(point, end, side2) > kEndLineTolerance ||
        SideOf(point, start, Negated(side1)) > kEndLineTolerance) {
        return false;
    }

    // t of the ruling through the point: q = t D + (S0 + t dS) L solved with
    // both sides crossed with S(t), in metres.
    const FixedVec3 offset = Minus(point, start);
    const FixedVec3 baseLine = Minus(end, start);
    const FixedVec3 sideChange = Minus(scaledSide2, scaledSide1);
    const float qx = static_cast<float>(offset.x) * kFixedToMetres,
                qy = static_cast<float>(offset.y) * kFixedToMetres;
    const float dx = static_cast<float>(baseLine.x) * kFixedToMetres;
    const float dy = static_cast<float>(baseLine.y) * kFixedToMetres;
    const float s0x = static_cast<float>(scaledSide1.x) * kFixedToMetres;
    const float s0y = static_cast<float>(scaledSide1.y) * kFixedToMetres;
    const float dsx = static_cast<float>(sideChange.x) * kFixedToMetres;
    const float dsy = static_cast<float>(sideChange.y) * kFixedToMetres;
    const float a = dx * dsy - dy * dsx;
    const float b = qy * dsx - qx * dsy + dx * s0y - dy * s0x;
    const float c = qy * s0x - qx * s0y;
    float t;
    if (std::fabs(a) < 0.001f) {
        if (std::fabs(b) < 0.001f) return false;
        t = -c / b;
    } else {
        const float discriminant = b * b - 4 * a * c;
        if (discriminant < 0.001f) return false;
        // Sides that are not parallel give two rulings through the point: one
        // runs across the piece between its panels, the other where the side
        // lines meet beyond it. The point's own is the one nearer the piece
        // (the roots' product is c / a).
        t = -(b + std::sqrt(discriminant)) / (2 * a);
        if (t != 0) {
            const float other = c / (a * t);
            if (std::fabs(other - 0.5f) < std::fabs(t - 0.5f)) t = other;
        }
    }
    if (!(std::fabs(t) < 32768.0f)) return false; // no ruling of this surface
    const int32_t t16 = RoundToInt(t * 65536.0f);
    const Powers powers = PowersOf(t16);

    // Where the curves of the solid sections lie across at t, and their
    // heights, are worked out only as far as the sections the segment may
    // reach need them. For t from 0 to 1 the surface's bounds across pass
    // over most sections before that.
    CurveValuesAt acrossOf{curves, &SurfaceCurve::lateral, powers};
    CurveValuesAt heightOf{curves, &SurfaceCurve::height, powers};
    int32_t acrossMin = INT32_MAX, acrossMax = INT32_MIN;
    const auto findAcrossRange = [&] {
        for (uint8_t k : probeCurves_) {
            acrossMin = std::min(acrossMin, acrossOf(k));
            acrossMax = std::max(acrossMax, acrossOf(k));
        }
    };
    const bool bounded = acrossBounded_ && t16 >= 0 && t16 <= kFixedOne;
    if (!bounded) {
        findAcrossRange();
        if (acrossMin > acrossMax) return false;
    }

    // The point's own fraction across, measured along the side's longer axis.
    const bool alongX = std::abs(int64_t{scaledSide1.x}) > std::abs(int64_t{scaledSide1.y});
    const float sideAlong = alongX ? s0x + t * dsx : s0y + t * dsy;
    if (std::fabs(sideAlong) < 0.001f) return false;
    const float pointAcross = ((alongX ? qx - t * dx : qy - t * dy) * 65536.0f) / sideAlong;
    if (!(std::fabs(pointAcross) < 2147483520.0f)) return false;
    const int32_t lp = RoundToInt(pointAcross);

    const FixedVec3 side{Add(scaledSide1.x, FixedMul(t16, sideChange.x)),
                         Add(scaledSide1.y, FixedMul(t16, sideChange.y)), 0};
    const bool surelyWithin =
        bounded && lp >= leastAcrossHigh_ - leastMetre_ && lp <= greatestAcrossLow_ + leastMetre_;
    if (averageLength > 0 && !surelyWithin) {
        const int64_t width =
            (int64_t{side.x} * baseLine.y) / averageLength - (int64_t{side.y} * baseLine.x) / averageLength;
        if (width >= 256) {
            // A metre either side of the solid sections, as a fraction of the width.
            const int64_t margin = (int64_t{1} << 32) / width;
            if (bounded) findAcrossRange();
            if (lp < acrossMin - margin || lp > acrossMax + margin) return false;
        }
    }
    const int64_t sideLength = IntLength2D(side.x, side.y);
    if (sideLength < kMinProbeLength) return false;
    const int64_t ux = (int64_t{side.x} << 16) / sideLength;
    const int64_t uy = (int64_t{side.y} << 16) / sideLength;

    const int32_t bumpBase = bumps ? bumps->height : 0;
    const int64_t z = int64_t{point.z} - bumpBase;
    const int64_t vectorAcross = (vector.x * ux + vector.y * uy) >> 16;
    const int64_t boxMargin = SectionBoxMargin(vector, sideLength);
    // The box test's reach for the widest section at its greatest rise
    // (|dLNear| below is at most the widest span times the length, + 2).
    const int64_t boundReach =
        bounded ? SectionBoxReach(((widestSection_ * sideLength) >> 16) + 2, widestSpread_, boxMargin) : 0;
    const int64_t reachForwards = std::max<int64_t>(0, vectorAcross);
    const int64_t reachBackwards = std::max<int64_t>(0, -vectorAcross);
    bool hit = false;
    for (const ProbeSection& section : probeSections_) {
        // The box test's across half with the section's bounds: the point
        // and the segment's far end lie beyond the section's far side by
        // more than the box test reaches (each product off by under 1, and
        // the section's own ends once more).
        if (bounded &&
            ((((lp - int64_t{section.acrossHigh}) * sideLength) >> 16) - 1 - reachForwards > boundReach ||
             (((lp - int64_t{section.acrossLow}) * sideLength) >> 16) + 2 + reachBackwards < -boundReach)) {
            continue;
        }
        const uint8_t p = section.first, q = section.second;
        const int32_t acrossP = acrossOf(p);
        const int64_t dL = int64_t{acrossOf(q)} - acrossP;
        const int64_t a = lp - int64_t{acrossP};
        // |a| and |dL| are under 2^32 and the length under 2^31: the products fit 64 bits.
        const int64_t acrossNear = (a * sideLength) >> 16;
        const int64_t dLNear = (dL * sideLength) >> 16;
        // Across alone, with the section's rise at its bound, the box test
        // reaches at least as far as with the rise itself: a miss here is a
        // miss there, found before the heights are worked out.
        if (section.heightSpread >= 0 && powers.narrow &&
            SegmentMissesRange(acrossNear, vectorAcross, dLNear,
                               SectionBoxReach(dLNear, section.heightSpread, boxMargin))) {
            continue;
        }
        const int32_t heightP = heightOf(p);
        const int64_t dH = int64_t{heightOf(q)} - heightP;
        const int64_t b = z - heightP;
        if (SegmentMissesSectionBox(acrossNear, b, vectorAcross, vector.z, dLNear, dH, boxMargin)) continue;
        const Wide acrossMetres = acrossNear;
        const Wide dLMetres = dLNear;
        const int64_t dHn = (dH << 16) / sideLength;
        const int64_t m = std::max(std::abs(dHn), std::abs(dL));
        if (m == 0) continue;
        // Most sections lie clear of the point. Each of the normal's two
        // components below is off its exact quotient by less than 1, so the
        // depth is at least the exact one less |across| + |b|: when that is
        // not negative, the point is outside and both divisions are saved.
        const Wide exactDepthTimesM = Wide{b} * (Wide{dL} << 16) - acrossMetres * (Wide{dHn} << 16);
        const Wide slack = (acrossMetres < 0 ? -acrossMetres : acrossMetres) + (b < 0 ? -Wide{b} : Wide{b});
        if (exactDepthTimesM >= slack * m) continue;
        // The section's normal in the across-and-up plane, scaled by its larger component.
        const int64_t nL = (dL << 16) / m;
        const int64_t nH = -((dHn << 16) / m);
        const Wide depth = acrossMetres * nH + Wide{b} * nL;
        if (depth >= 0) continue;
        const Wide proj = Wide{vectorAcross} * nH + Wide{vector.z} * nL;
        if (!(proj < -256 && depth > proj)) continue;
        const int32_t f = Wrap((depth << 16) / proj);
        if (f <= result.fraction) continue;

        // Where along the section the segment leaves it.
        const Wide e = std::max(dLMetres < 0 ? -dLMetres : dLMetres, Wide{std::abs(dH)});
        if (e < 256) continue;
        const Wide acrossAtHit = acrossMetres - ((Wide{vectorAcross} * f) >> 16);
        const Wide upAtHit = Wide{b} - ((Wide{vector.z} * f) >> 16);
        const Wide w = (acrossAtHit * dLMetres + upAtHit * dH) / e;
        const Wide l = (dLMetres * dLMetres + Wide{dH} * dH) / e;
        if (l < 256 || w < -128 || w > l + 128) continue;
        const int32_t r = Wrap((w << 16) / l);

        // The normal of the section blended between its curves at the hit.
        const FixedCubic lateral = Blend(curves[p].lateral, curves[q].lateral, r);
        const FixedCubic heightCubic = Blend(curves[p].height, curves[q].height, r);
        const int32_t lateralSlope = Slope(lateral, t16);
        const int32_t m16 = Add(Evaluate(lateral, powers), FixedMul(t16, lateralSlope));
        const FixedVec3 tangent{
            Add(Add(baseLine.x, FixedMul(sideChange.x, m16)), FixedMul(scaledSide1.x, lateralSlope)),
            Add(Add(baseLine.y, FixedMul(sideChange.y, m16)), FixedMul(scaledSide1.y, lateralSlope)),
            Slope(heightCubic, t16)};
        const FixedVec3 acrossDirection{Wrap((dL * ux) >> 16), Wrap((dL * uy) >> 16), Wrap(dHn)};

        const TrackMaterial* material = world_->materials.Find(section.material);
        result.hitPoint = {Sub(point.x, FixedMul(vector.x, f)), Sub(point.y, FixedMul(vector.y, f)),
                           Wrap(z - ((int64_t{vector.z} * f) >> 16) + bumpBase)};
        result.hitNormal = CrossNormal(acrossDirection, tangent);
        result.surface = material;
        result.otherBody = nullptr;
        result.fraction = f;
        if (timingLine != kNoTimingLine && (timingMask & g_probeConfigMask)) result.timingLine = timingLine;
        hit = true;

        if (bumps && material) {
            const int32_t bump = BumpHeight(*material, *world_, averageLength, t16, point);
            if (bumps->key == material->BumpWord()) {
                bumps->height = bumps->weight == 0
                                    ? bump
                                    : Wrap(bump + ((int64_t{bumps->height} - bump) * bumps->weight >> 16));
            } else {
                bumps->weight = kFixedOne;
                bumps->key = material->BumpWord();
            }
        }
    }
    return hit;
}

bool CurvedSurfaceObject::BuiltOn(const WorldObject& panel) const {
    return static_cast<const WorldObject*>(panel1_) == &panel ||
           static_cast<const WorldObject*>(panel2_) == &panel;
}

} // namespace qv
