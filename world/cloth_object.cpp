/*
 * Simulates a hanging sheet as points joined by springs. UpdateBounds lays the points out flat
 * through RebuildPoints, so it has to follow Read or a change of size or position. Simulate then
 * turns the race step byte into a number of Step calls, and each Step gathers forces and normals
 * from the current positions before it moves a point. Between steps a movable point's force holds
 * just its weight, to which the next step adds.
 */
#include "world/cloth_object.h"

#include "core/data_file.h"
#include "world/wind.h"
#include "world/world.h"
#include "world/world_units.h"

#include <algorithm>
#include <cmath>

namespace qv {

bool ClothObject::Read(DataFile& stream, int32_t /*version*/) {
    clothFlags = ReadDataI32(stream);
    top = ReadDataFloat(stream);
    width = ReadDataFloat(stream);
    height = ReadDataFloat(stream);
    material = static_cast<uint16_t>(ReadDataI16(stream));
    ReadDataI16(stream);
    // Tested before the clamps: std::max would let a NaN width through, and an infinite one would
    // scale the height by 0.
    if (DataFileFailed(stream) || !IsWorldMetres(top) || !IsFiniteFloat(width) || !IsFiniteFloat(height)) {
        return false;
    }
    width = std::max(width, kMinClothWidth);
    height = std::max(height, kMinClothHeight);
    // The height shrinks by the same ratio: 8 by 2 m becomes 4 by 1 m.
    if (width > kMaxClothWidth) {
        height *= kMaxClothWidth / width;
        width = kMaxClothWidth;
    }
    height = std::min(height, kMaxClothHeight);
    return true;
}

bool ClothObject::LinkObjects(World& world, int32_t /*selfIndex*/) {
    return world.materials.Find(material) != nullptr;
}

void ClothObject::Write(DataFile& stream) const {
    WriteDataU32(stream, static_cast<uint32_t>(clothFlags));
    WriteDataFloat(stream, top);
    WriteDataFloat(stream, width);
    WriteDataFloat(stream, height);
    WriteDataU16(stream, material);
    WriteDataU16(stream, 0);
}

void ClothObject::UpdateBounds() {
    flags |= kObjectFlagBounds;
    SetPointBox();
    boundCentre = {x, y, MetresToFixed(top - height / 2)};
    // The centre is on the pole at mid height, so the far corners are a full width and half a
    // height away: about 2.14 m for a sheet of 2 by 1.5 m.
    boundRadius = RoundToInt(std::sqrt(width * width + height * height / 4) * 65536.0f);
    RebuildPoints();
}

namespace {

constexpr float kStepSeconds = 0.01f;
constexpr float kWindPush = 10;
constexpr float kAirDrag = 2;
constexpr float kStiffnessPerMass = 6000;
constexpr float kCompressionSoftness = 8;

FloatVec3 Between(const ClothPoint& from, const ClothPoint& to) {
    return {MetresBetween(to.position.x, from.position.x), MetresBetween(to.position.y, from.position.y),
            MetresBetween(to.position.z, from.position.z)};
}

FloatVec3 ScaledCross(const FloatVec3& a, const FloatVec3& b, float scale) {
    return {(a.y * b.z - a.z * b.y) * scale, (a.z * b.x - a.x * b.z) * scale,
            (a.x * b.y - a.y * b.x) * scale};
}

void AddForce(ClothPoint& p, const FloatVec3& f, float sign) {
    p.force.x += sign * f.x;
    p.force.y += sign * f.y;
    p.force.z += sign * f.z;
}

// Pulls both points together when stretched and pushes them apart, 8 times softer, when
// compressed. The change of length counts up to half the rest length, which bounds the force: at
// rest 0.5, length 0.9 gives 0.25 * k and length 0.3 gives -0.2 * k / 8.
void Spring(ClothPoint& a, ClothPoint& b, float rest, float k) {
    const FloatVec3 d = Between(a, b);
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(l > 0)) return; // two points at one spot pull nowhere
    float f = k * std::clamp(l - rest, -rest / 2, rest / 2);
    if (l < rest) f /= kCompressionSoftness;
    const FloatVec3 pull{f * d.x / l, f * d.y / l, f * d.z / l};
    AddForce(a, pull, 1);
    AddForce(b, pull, -1);
}

float WorldGravity() {
    return g_world ? g_world->gravity : -9.81f;
}

} // namespace

// Also clears the velocities and the step byte, so motion starts afresh. The braces fill
// ClothPoint by position and depend on the order of its fields.
void ClothObject::RebuildPoints() {
    const float z = width / 4, h = height / 3, m = PointMass();
    const FloatVec3 rest{0, -1, 0};
    const FloatVec3 weight{0, 0, m * WorldGravity()};
    const int32_t topZ = RoundToInt(top * 65536.0f);
    for (int32_t i = 0; i < kClothRows; ++i) {
        for (int32_t j = 0; j < kClothColumns; ++j) {
            Grid(i, j) = {j != 0,
                          {x + RoundToInt(static_cast<float>(j) * z * 65536.0f), y,
                           topZ - RoundToInt(static_cast<float>(i) * h * 65536.0f)},
                          rest,
                          {},
                          weight};
            // Row 0 and column 0 have no cell above and to the left, hence no centre point.
            if (i == 0 || j == 0) continue;
            Centre(i, j) = {true,
                            {x + RoundToInt((static_cast<float>(j) * z - z / 2) * 65536.0f), y,
                             topZ - RoundToInt((static_cast<float>(i) * h - h / 2) * 65536.0f)},
                            rest,
                            {},
                            weight};
        }
    }
    lastStep = 0;
}

void ClothObject::Simulate(uint8_t raceStepByte) {
    // The cast makes the difference wrap: from 254 to 2 is 4 steps. Steps beyond the cap are
    // dropped, not caught up later.
    const int32_t steps = std::min<int32_t>(static_cast<uint8_t>(raceStepByte - lastStep), kMaxClothSteps);
    lastStep = raceStepByte;
    for (int32_t n = 0; n < steps; ++n) Step();
}

void ClothObject::Step() {
    const float z = width / 4, h = height / 3, m = PointMass();
    const float d = std::sqrt(z * z + h * h) / 2;
    // Stiffness, like wind, drag and weight, is proportional to the point mass, so the mass
    // cancels out of the acceleration.
    const float k = kStiffnessPerMass * m;
    const float unit = 1 / (z * h);
    const auto diff = [](ClothPoint& a, ClothPoint& b) { return Between(b, a); }; // a - b

    // Top row.
    Grid(0, 0).normal = ScaledCross(diff(Grid(1, 0), Grid(0, 0)), diff(Grid(0, 1), Grid(0, 0)), unit);
    for (int32_t j = 1; j < kClothColumns; ++j) {
        Spring(Grid(0, j - 1), Grid(0, j), z, k);
        const bool last = j == kClothColumns - 1;
        Grid(0, j).normal =
            ScaledCross(diff(Grid(1, j), Grid(0, j)), diff(Grid(0, last ? j : j + 1), Grid(0, j - 1)),
                        last ? unit : 0.5f * unit);
    }
    // The rows below, their cells and the cells' centre points.
    for (int32_t i = 1; i < kClothRows; ++i) {
        // At an edge the normal spans one cell instead of two, so its factor is 1 instead of 0.5;
        // a flat sheet gets length 1 either way.
        const bool bottom = i == kClothRows - 1;
        const float rowFactor = bottom ? 1.0f : 0.5f;
        const int32_t below = bottom ? i : i + 1;
        Grid(i, 0).normal =
            ScaledCross(diff(Grid(below, 0), Grid(i - 1, 0)), diff(Grid(i, 1), Grid(i, 0)), rowFactor * unit);
        for (int32_t j = 1; j < kClothColumns; ++j) {
            Spring(Grid(i, j - 1), Grid(i, j), z, k);
            Spring(Grid(i, j), Grid(i - 1, j), h, k);
            const bool last = j == kClothColumns - 1;
            Grid(i, j).normal = ScaledCross(diff(Grid(below, j), Grid(i - 1, j)),
                                            diff(Grid(i, last ? j : j + 1), Grid(i, j - 1)),
                                            rowFactor * (last ? unit : 0.5f * unit));
            ClothPoint& c = Centre(i, j);
            // These diagonal springs keep the cell from shearing, which the springs along its
            // sides do not resist.
            for (ClothPoint* corner : {&Grid(i, j), &Grid(i, j - 1), &Grid(i - 1, j), &Grid(i - 1, j - 1)})
                Spring(*corner, c, d, k);
            c.normal = ScaledCross(diff(Grid(i, j - 1), Grid(i - 1, j)), diff(Grid(i, j), Grid(i - 1, j - 1)),
                                   1 / (4 * d * d));
        }
    }
    // Every movable point moves; the pole's column never does.
    const FloatVec3 wind = WindVelocity();
    const float g = WorldGravity();
    for (ClothPoint& p : points) {
        if (!p.movable) continue;
        // The push grows with the wind across the sheet and acts along the normal. The normal
        // enters twice, so its sign does not matter.
        const float w = m * kWindPush * (wind.x * p.normal.x + wind.y * p.normal.y + wind.z * p.normal.z);
        p.force.x += w * p.normal.x - kAirDrag * m * p.velocity.x;
        p.force.y += w * p.normal.y - kAirDrag * m * p.velocity.y;
        p.force.z += w * p.normal.z - kAirDrag * m * p.velocity.z;
        // Velocity is updated first and the position uses the new value; this order keeps stiff
        // springs steadier than the reverse.
        p.velocity.x += p.force.x * kStepSeconds / m;
        p.velocity.y += p.force.y * kStepSeconds / m;
        p.velocity.z += p.force.z * kStepSeconds / m;
        p.position.x += RoundToInt(p.velocity.x * kStepSeconds * 65536.0f);
        p.position.y += RoundToInt(p.velocity.y * kStepSeconds * 65536.0f);
        p.position.z += RoundToInt(p.velocity.z * kStepSeconds * 65536.0f);
        p.force = {0, 0, m * g};
    }
}

} // namespace qv
