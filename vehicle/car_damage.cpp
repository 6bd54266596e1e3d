// A car's condition as other machines see it: the 56-byte damage record
// (engine, fuel and each wheel's broken parts, tread wear, dirt and
// temperatures, docs/car-step.md), and the dents: the contact points and
// wheel positions pushed in from their undamaged places along each dent, and
// with graphics the body's node trees with them (docs/car-models.md).
#include "core/det_math.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {
namespace {

// Squeezes a car's condition into a few bits per part and spreads such a record back over the car,
// and pushes its shape in along its dents. Reading a record changes wear, dirt and temperatures
// only where the coarse level differs, so finer local values survive a record that says nothing
// new. Dents move points from where they stand, so RestoreMesh must put the undamaged shape back
// before they are applied again. They are worked through in order, because each one shifts the
// centre that a later dent at the same contact point starts from.
constexpr float kMostToe = 3.14159265f / 8;
constexpr float kTravelDamageShare = 0.03f; // of the tyre radius
constexpr float kArmDamageShare = 0.333f;   // of the lower arm's length
constexpr float kLevelSpan = 473.15f - kAmbient;
constexpr float kMaxDirt = 0.16f;

// Clamps before narrowing, so a value slightly outside 0..1 ends at 0 or 255 instead of wrapping
// round.
uint8_t UnitByte(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L));
}

// A damage size as a byte: 255 broken; a damaged part never reads as sound
// or broken, however near the rounding takes it to either end.
uint8_t DamageByte(uint8_t condition, float damage, float most) {
    if (condition == CONDITION_SOUND) return 0;
    if (condition == CONDITION_BROKEN) return 255;
    // Damage of 0.002 out of 0.01 gives 51. Damage of 0.00001 would round to 0, which means sound,
    // and is raised to 1.
    return static_cast<uint8_t>(std::clamp(std::lround(damage * 255 / most), 1L, 254L));
}

// One signed byte carries both angle and condition: 0 is sound, 127 either way is broken, and 1 to
// 126 either way is damaged. A tiny toe that rounds to 0 becomes 1 with its sign kept.
int8_t ToeByte(uint8_t condition, float toe) {
    if (condition == CONDITION_SOUND) return 0;
    if (condition == CONDITION_BROKEN) return toe < 0 ? -127 : 127;
    const long value = std::clamp(std::lround(toe * 127 / kMostToe), -126L, 126L);
    return static_cast<int8_t>(value != 0 ? value : toe < 0 ? -1 : 1);
}

uint32_t Level6(uint8_t level) {
    // Capped to six bits, since a larger level would spill into the neighbouring field of the
    // packed word.
    return std::min<uint32_t>(level, 63);
}

float LevelTemperature(uint32_t level) {
    return kAmbient + kLevelSpan * static_cast<float>(level) / 63;
}

void PutU32(uint8_t* p, uint32_t v) {
    // Lowest byte first, whatever the machine's own order; GetU32 reads it back the same way and
    // needs no alignment.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A dent's direction: three signed 5-bit values of the packed word, each / 15.
FloatVec3 DentDirection(const CarDent& dent) {
    const auto word = static_cast<uint16_t>(dent.bytes[2] | dent.bytes[3] << 8);
    auto component = [](uint32_t shifted) {
        // Each shift brings its five bits to the top of a 16-bit word, where the mask drops the
        // rest and the cast finds the sign. Bits 01111 become 30720, which is 1.0, and 10000 gives
        // about -1.07. The word's lowest bit is not used.
        return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(shifted) & 0xF800)) / 30720;
    };
    return {component(word), component(uint32_t{word} << 5), component(uint32_t{word} << 10)};
}

// How far a point at `v` from the dent's centre goes in: 0 outside the dent.
float DentFactor(const FloatVec3& v, const FloatVec3& n, float depthLimit, float R2) {
    const float dn = Dot(v, n);
    const float d2 = LengthSquared(v);
    // Written as negated tests so that values that are not numbers are turned away too. A zero
    // reach also leaves here, before the divisions below.
    if (!(dn < depthLimit) || !(d2 < R2)) return 0;
    // Points behind the centre take the full push, and those ahead fade out towards depthLimit.
    // With a limit of 0.1 and R2 of 0.09, a point 0.05 ahead at a squared distance of 0.045 gets
    // 0.5 × 0.5 = 0.25.
    const float f = dn < 0 ? 1 : 1 - dn / depthLimit;
    return (1 - d2 / R2) * f;
}

// One dent's reach and depth.
struct DentShape {
    FloatVec3 centre; // metres, car axes
    FloatVec3 direction;
    float depth = 0; // metres
    // How far ahead of the centre, along the direction, points are still moved.
    float depthLimit = 0;
    float R2 = 0;
};

// Only rounds: the caller must already have scaled metres by 65536.
FixedVec3 RoundedFixed(const FloatVec3& v) {
    return {static_cast<int32_t>(std::lround(v.x)), static_cast<int32_t>(std::lround(v.y)),
            static_cast<int32_t>(std::lround(v.z))};
}

// Pushes one level's points in, each by an amount roughened by its own
// position so that a dent is not smooth, and its children's positions; the
// moved points are marked with a zero normal to be worked out again.
void DentLevel(ModelNode& node, std::vector<uint8_t>& moved, const DentShape& dent) {
    for (size_t i = 0; i < node.vertices.size(); ++i) {
        ModelVertex& vertex = node.vertices[i];
        const float factor =
            DentFactor(Sub(ToMetres(vertex.position), dent.centre), dent.direction, dent.depthLimit, dent.R2);
        if (!(factor > 0)) continue;
        // Summed unsigned, so an overflow wraps in a defined way. The roughness depends on
        // position alone, so vertices of a node that share a place move together and no seam opens
        // between them.
        const uint32_t sum = static_cast<uint32_t>(vertex.position.x) +
                             static_cast<uint32_t>(vertex.position.y) +
                             static_cast<uint32_t>(vertex.position.z);
        const auto rough = static_cast<float>((sum & 127) * 256 + 32768); // 0.5..1 in 16.16
        vertex.position =
            FixedAdd(vertex.position, RoundedFixed(Scale(dent.direction, factor * rough * dent.depth)));
        vertex.normal = {};
        moved[i] = 1;
    }
    for (const std::unique_ptr<DrawObject>& child : node.children) {
        // A child moves as a whole, without the roughness; its own vertices are not bent here.
        FixedVec3& position = child->transform.position;
        const float factor =
            DentFactor(Sub(ToMetres(position), dent.centre), dent.direction, dent.depthLimit, dent.R2);
        if (factor > 0)
            position = FixedAdd(position, RoundedFixed(Scale(dent.direction, factor * dent.depth * 65536)));
    }
}

// The normals of the moved points from their triangles, each weighed by its
// angle at the point. Built triangles face out along (second - first) x
// (third - first) (docs/car-models.md), so their faces add.
void RenewDentedNormals(ModelNode& node, std::vector<uint8_t>& moved) {
    constexpr float kPi = 3.14159265358979f;
    for (const ModelNodeTriangle& triangle : node.triangles) {
        const std::array<size_t, 3> index{triangle.corners[0], triangle.corners[1], triangle.corners[2]};
        // The flags have one entry per vertex, so this test also guards the vertex lookups below
        // against a bad index.
        if (index[0] >= moved.size() || index[1] >= moved.size() || index[2] >= moved.size()) continue;
        // Triangles with no moved corner are skipped, and a corner that did not move keeps its old
        // normal, because only moved ones were zeroed to collect a new sum.
        if (!moved[index[0]] && !moved[index[1]] && !moved[index[2]]) continue;
        std::array<FloatVec3, 3> corner;
        for (size_t k = 0; k < 3; ++k) corner[k] = ToMetres(node.vertices[index[k]].position);
        // Edge k leaves corner k.
        const std::array<FloatVec3, 3> edge{Sub(corner[1], corner[0]), Sub(corner[2], corner[1]),
                                            Sub(corner[0], corner[2])};
        const std::array<float, 3> length{Length(edge[0]), Length(edge[1]), Length(edge[2])};
        const FloatVec3 face = Cross(edge[0], edge[1]);
        for (size_t k = 0; k < 3; ++k) {
            if (!moved[index[k]]) continue;
            // The edge that ends at this corner is the one before it: corner 0 is reached by edge
            // 2.
            const size_t arriving = (k + 2) % 3;
            const float lengths = length[k] * length[arriving];
            if (!(lengths > 0)) continue; // a collapsed triangle has no face
            const float c = std::clamp(Dot(edge[k], edge[arriving]) / lengths, -1.0f, 1.0f);
            // The edges run head to tail, so the angle between them is the outer one, and pi less
            // that is the angle inside the triangle. For equal sides this is 180 - 120 = 60
            // degrees. The face vector is not normalised, so larger triangles weigh more as well.
            const float weight = (kPi - dmath::Acos(c)) * 65536;
            FixedVec3& normal = node.vertices[index[k]].normal;
            normal = FixedAdd(normal, RoundedFixed(Scale(face, weight)));
        }
    }
    for (size_t i = 0; i < moved.size(); ++i) {
        if (!moved[i]) continue;
        NormaliseFixedVec(node.vertices[i].normal); // a zero normal stays zero
        moved[i] = 0;
    }
}

void RestoreLevel(ModelNode& node, const UndamagedLevel& copy) {
    // The smallest of the sizes bounds the copy, so a tree and a copy that differ in length never
    // read past either end.
    const size_t points = std::min({node.vertices.size(), copy.positions.size(), copy.normals.size()});
    for (size_t i = 0; i < points; ++i) {
        node.vertices[i].position = copy.positions[i];
        node.vertices[i].normal = copy.normals[i];
    }
    const size_t children = std::min(node.children.size(), copy.childPositions.size());
    for (size_t i = 0; i < children; ++i) node.children[i]->transform.position = copy.childPositions[i];
}

} // namespace

void CarObject::BuildDamagePacket(uint8_t* packet, uint8_t playerId) const {
    // Clearing first leaves zeros in the header bytes that are not filled and in the blocks of
    // wheels the car does not have.
    std::memset(packet, 0, kDamagePacketSize);
    packet[0] = kDamagePacketType;
    packet[1] = playerId;
    packet[2] = UnitByte(engine.condition);
    packet[3] = UnitByte(engine.clutchHeat);
    packet[4] = fuelCapacity > 0 ? UnitByte(fuel / fuelCapacity) : 0;
    const size_t count = std::min<size_t>(wheels.size(), kDamagePacketWheels);
    for (size_t i = 0; i < count; ++i) {
        const CarWheel& wheel = wheels[i];
        const CarAxle& axle = axles[wheel.axleIndex];
        uint8_t* block = packet + 8 + 12 * i;
        // Damage is sent as a share of a size both sides work out from the axle, so the two cars
        // must have the same axle data for the values to agree.
        const float armMost = axle.lowerArmLength * kArmDamageShare;
        block[0] = DamageByte(wheel.condition[0], wheel.travelDamage, axle.tyreRadius * kTravelDamageShare);
        block[1] = DamageByte(wheel.condition[1], wheel.upperArmDamage, armMost);
        block[2] = DamageByte(wheel.condition[2], wheel.lowerArmDamage, armMost);
        block[3] = static_cast<uint8_t>(ToeByte(wheel.condition[3], wheel.toe));
        const auto& t = wheel.temperatureBytes;
        // Four temperature levels of six bits fill bits 0 to 23, the first highest, and the marker
        // takes bit 31.
        PutU32(block + 4, Level6(t[0]) << 18 | Level6(t[1]) << 12 | Level6(t[2]) << 6 | Level6(t[3]) |
                              uint32_t{wheel.marker != 0} << 31);
        const auto& w = wheel.wearBytes;
        // Dirt and the three wear levels take three bits each, from bit 29 down to bit 18, with
        // the last three temperatures below them. ApplyDamagePacket unpacks with the same shifts,
        // so both must change together.
        PutU32(block + 8, uint32_t{std::min<uint8_t>(wheel.dirtByte, 7)} << 27 |
                              uint32_t{std::min<uint8_t>(w[0], 7)} << 24 |
                              uint32_t{std::min<uint8_t>(w[1], 7)} << 21 |
                              uint32_t{std::min<uint8_t>(w[2], 7)} << 18 | Level6(t[4]) << 12 |
                              Level6(t[5]) << 6 | Level6(t[6]));
    }
}

// Expects a whole record, already matched to this car: the type and player bytes are not looked at
// here.
void CarObject::ApplyDamagePacket(const uint8_t* packet) {
    // 1.
    engine.condition = static_cast<float>(packet[2]) / 255;
    engine.clutchHeat = static_cast<float>(packet[3]) / 255;
    fuel = fuelCapacity > 0 ? static_cast<float>(packet[4]) * fuelCapacity / 255 : 0;
    UpdateMassProperties();

    // 2.
    const size_t count = std::min<size_t>(wheels.size(), kDamagePacketWheels);
    // A remote car gets its values in the first tread segment alone; other cars get them in all
    // segments.
    const int32_t segmentCount = isRemote ? 1 : kTyreSegmentCount;
    for (size_t i = 0; i < count; ++i) {
        CarWheel& wheel = wheels[i];
        const CarAxle& axle = axles[wheel.axleIndex];
        const uint8_t* block = packet + 8 + 12 * i;
        const float R = axle.tyreRadius;
        const float armMost = axle.lowerArmLength * kArmDamageShare;

        // The spring.
        if (block[0] == 0) {
            // The spring and damper rates are taken from the setup only when a broken spring is
            // mended, so other wheels keep their present rates.
            if (wheel.condition[0] == CONDITION_BROKEN && setup) {
                const CarSetupAxle& s = setup->axle[wheel.axleIndex];
                wheel.springStiffness = s.spring;
                wheel.bumpDamping = s.bump;
                wheel.reboundDamping = s.rebound;
            }
            wheel.travelDamage = 0;
            wheel.condition[0] = CONDITION_SOUND;
        } else {
            wheel.travelDamage = R * kTravelDamageShare * static_cast<float>(block[0]) / 255;
            // BreakSpring runs only on the change to broken, so a repeated record does not break
            // the same spring again.
            if (block[0] != 255)
                wheel.condition[0] = CONDITION_DAMAGED;
            else if (wheel.condition[0] != CONDITION_BROKEN)
                wheel.BreakSpring();
        }

        // The arms.
        auto applyArm = [&](uint8_t byte, float& damage, uint8_t& condition) {
            if (byte == 0) {
                damage = 0;
                condition = CONDITION_SOUND;
                return;
            }
            // A lower arm of 0.3 m gives a most of about 0.1 m, so byte 51 stands for about 0.02
            // m.
            damage = armMost * static_cast<float>(byte) / 255;
            condition = byte == 255 ? CONDITION_BROKEN : CONDITION_DAMAGED;
        };
        applyArm(block[1], wheel.upperArmDamage, wheel.condition[1]);
        applyArm(block[2], wheel.lowerArmDamage, wheel.condition[2]);

        // The toe.
        const auto toe = static_cast<int8_t>(block[3]);
        if (toe == 0) {
            // The setup's toe comes back only if the wheel was bent; a sound wheel's toe is left
            // alone.
            if (wheel.condition[3] != CONDITION_SOUND && setup) wheel.toe = SetupToe(wheel.axleIndex);
            wheel.condition[3] = CONDITION_SOUND;
        } else {
            // The inverse of ToeByte: the full 127 is 22.5 degrees, so 64 comes out at about 11.3.
            wheel.toe = static_cast<float>(toe) * kMostToe / 127;
            wheel.condition[3] = toe == 127 || toe == -127 ? CONDITION_BROKEN : CONDITION_DAMAGED;
        }

        const uint32_t heat = GetU32(block + 4);
        const uint32_t wear = GetU32(block + 8);
        wheel.marker = (heat >> 31) != 0 ? 1 : 0;

        // Wear and dirt, on every tread segment the car keeps.
        const float bandMass = axle.bandArea * kRubberDensity * kRubberHeat;
        for (int b = 0; b < 3; ++b) {
            const auto level = static_cast<uint8_t>((wear >> (24 - 3 * b)) & 7);
            // An unchanged level says nothing new, and writing it would round the thickness the
            // car already holds.
            if (level == wheel.wearBytes[static_cast<size_t>(b)]) continue;
            wheel.wearBytes[static_cast<size_t>(b)] = level;
            // Level 7 is full tread, 3% of the radius, and level 0 still leaves 30% of that. A 0.3
            // m tyre runs from 9 mm down to 2.7 mm.
            const float thickness = R * 0.03f * (0.3f + 0.7f * static_cast<float>(level) / 7);
            for (int32_t s = 0; s < segmentCount; ++s) {
                TyreSegment& segment = wheel.segments[static_cast<size_t>(s)];
                // Heat is scaled with the thickness so that the band keeps its temperature. A band
                // with no thickness has no ratio to scale by and keeps its heat.
                if (segment.thickness[b] > 0) segment.bulkHeat[b] *= thickness / segment.thickness[b];
                segment.thickness[b] = thickness;
            }
        }
        const auto dirt = static_cast<uint8_t>((wear >> 27) & 7);
        if (dirt != wheel.dirtByte) {
            wheel.dirtByte = dirt;
            for (int32_t s = 0; s < segmentCount; ++s)
                wheel.segments[static_cast<size_t>(s)].dirt = static_cast<float>(dirt) * kMaxDirt / 7;
        }

        // Temperatures that differ by more than one level.
        const std::array<uint32_t, 7> levels = {(heat >> 18) & 63, (heat >> 12) & 63, (heat >> 6) & 63,
                                                heat & 63,         (wear >> 12) & 63, (wear >> 6) & 63,
                                                wear & 63};
        // Comes after the wear because the heat of a tread band is worked out from the thickness
        // set above.
        for (size_t k = 0; k < levels.size(); ++k) {
            const auto stored = static_cast<int32_t>(wheel.temperatureBytes[k]);
            // A difference of one level can be mere rounding and is ignored: with 30 stored, 31
            // changes nothing and 32 is taken.
            if (std::abs(static_cast<int32_t>(levels[k]) - stored) <= 1) continue;
            wheel.temperatureBytes[k] = static_cast<uint8_t>(levels[k]);
            const float T = LevelTemperature(levels[k]);
            for (int32_t s = 0; s < segmentCount; ++s) {
                TyreSegment& segment = wheel.segments[static_cast<size_t>(s)];
                // The first three levels are the tread bands and 4 and 5 the sidewalls.
                // Temperature is stored as heat, so it is multiplied by the part's mass and heat
                // capacity.
                if (k < 3)
                    segment.bulkHeat[k] = segment.thickness[k] * bandMass * T;
                else if (k == 4 || k == 5)
                    segment.sidewallHeat[k - 4] = R * 0.015f * axle.sidewallArea * kRubberDensity * kRubberHeat * T;
            }
            // Air and rim belong to the wheel as a whole, so they are set once, outside the
            // segment loop.
            if (k == 3) wheel.airHeat = wheel.airMass * kAirHeat * T;
            if (k == 6) wheel.rimHeat = axle.rimVolume * kRimHeatPerVolume * T;
        }
    }
}

// Puts wheel mounts and contact points back in either case, and the model trees only when asked.
// Trees without an undamaged copy are left as they are, and DentShapes skips the same ones.
void CarObject::RestoreMesh(bool withMesh) {
    for (CarWheel& wheel : wheels) wheel.mountPoint = wheel.designMountPoint;
    for (size_t i = 0; i < points.size() && i < undamagedPoints.size(); ++i)
        points[i].local = ToMetres(undamagedPoints[i]);
    if (!withMesh) return;
    for (size_t level = 0; level < visual.lodNodes.size(); ++level) {
        if (visual.lodNodes[level] && visual.undamaged[level].made)
            RestoreLevel(*visual.lodNodes[level], visual.undamaged[level]);
    }
}

// Moves contact points and wheel mounts as well as the trees, so it must follow RestoreMesh; on a
// shape already dented, the dents would add up.
void CarObject::ApplyDents() {
    DentShapes(true);
}

// Bends the model trees alone. The contact points may already be dented, since the centres are
// followed from the undamaged ones, but the trees must still be undamaged.
void CarObject::DentModelNodes() {
    DentShapes(false);
}

void CarObject::DentShapes(bool withSimulation) {
    // 1.
    const float R = dentSize * 0.5f;
    // The squared reach spares a square root for each point tested. With a dent size of 0.6 m the
    // reach is 0.3 m and points up to about 0.1 m ahead of the centre are moved.
    const float R2 = R * R;
    const float depthLimit = R * 0.333f;
    // The trees dented with the car: those with an undamaged copy to come back to.
    std::array<std::vector<uint8_t>, kMaxModelLods> moved;
    // A level without an undamaged copy keeps an empty flag list, which the last loop takes as
    // nothing to renew.
    for (size_t level = 0; level < moved.size(); ++level) {
        if (visual.lodNodes[level] && visual.undamaged[level].made)
            moved[level].assign(visual.lodNodes[level]->vertices.size(), 0);
    }
    // The dent centres move with the dents before them; without the simulation
    // they are followed from the undamaged contact points.
    std::vector<FloatVec3> centres;
    if (withSimulation) {
        for (const ContactPoint& point : points) centres.push_back(point.local);
    } else {
        for (size_t i = 0; i < points.size() && i < undamagedPoints.size(); ++i)
            centres.push_back(ToMetres(undamagedPoints[i]));
    }
    // 2.
    for (int32_t d = 0; d < dentCount; ++d) {
        const CarDent& dent = dents[static_cast<size_t>(d)];
        const size_t index = dent.bytes[0];
        // A dent naming no contact point of the car (a damaged record from a peer) is dropped.
        if (index >= centres.size() || dent.Strength() == 0) continue;
        DentShape shape;
        shape.centre = centres[index];
        shape.direction = DentDirection(dent);
        // Full strength pushes the centre in by the whole reach: with a reach of 0.3 m, a strength
        // of 51 gives 0.06 m.
        shape.depth = static_cast<float>(dent.Strength()) / 255 * R;
        shape.depthLimit = depthLimit;
        shape.R2 = R2;
        for (size_t level = 0; level < moved.size(); ++level) {
            if (visual.lodNodes[level] && visual.undamaged[level].made)
                DentLevel(*visual.lodNodes[level], moved[level], shape);
        }
        if (withSimulation) {
            for (CarWheel& wheel : wheels) {
                const float f =
                    DentFactor(Sub(wheel.mountPoint, shape.centre), shape.direction, depthLimit, R2);
                if (f > 0) wheel.mountPoint = Add(wheel.mountPoint, Scale(shape.direction, f * shape.depth));
            }
        }
        // Moved only after the trees and wheels have used the old centre. The centre goes in by
        // the full depth, and the next dent naming this point begins from there.
        centres[index] = Add(shape.centre, Scale(shape.direction, shape.depth));
        if (withSimulation) points[index].local = centres[index];
    }
    // 3.
    for (size_t level = 0; level < moved.size(); ++level) {
        // Normals are renewed once, after the last dent, because a later dent may move the same
        // vertices again.
        if (!moved[level].empty()) RenewDentedNormals(*visual.lodNodes[level], moved[level]);
    }
}

} // namespace qv
