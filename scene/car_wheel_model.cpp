// The wheel model: each axle's profile and rings, its rim barrel and rim
// model nodes, and the wheels' shadow meshes.
#include "scene/car_wheel_model.h"

#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/model_materials.h"
#include "gfx/model_node.h"
#include "gfx/render_engine.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace qv {
namespace {

// Segments by rim style, from style 2.
constexpr int32_t kRimStyleSegments[21] = {30, 27, 28, 30, 30, 28, 28, 27, 30, 30, 30,
                                           26, 28, 30, 28, 30, 27, 30, 30, 30, 30};

// The rim's outline and sections can add at most this many points to a profile.
constexpr size_t kMaxProfilePoints = 256;

constexpr RgbColour kDark{16, 16, 16, 0};
// Also serves as a marker: IsGrey recognises tyre points by this exact colour, so changing it at
// one use alone would switch those points to the rim's shading.
constexpr RgbColour kGrey{32, 32, 32, 0};
constexpr RgbColour kBlack{0, 0, 0, 0};

bool IsGrey(const RgbColour& c) {
    return c.red == kGrey.red && c.green == kGrey.green && c.blue == kGrey.blue;
}

// The shading SetProfilePoint gives a point: the rim darkens by up to
// `rimShade` tenths towards its middle, or towards its inner side with
// outer-side shading; grey tyre points are darkened only by the latter.
struct ProfileShading {
    bool on = true;
    bool outerSide = false;
    float strength = 0; // rimShade x 0.1
    // Shade divides by this, so it must not be zero.
    float lipX = 1;

    // Works out a brightness factor g from the lateral position. With strength 0.3 and ordinary
    // shading, a rim point at x = 0 keeps 0.7 of its colour and one at the lip all of it. With
    // outer-side shading the whole negative half stays at 0.7 and the rise runs from 0 to lipX,
    // while grey points go from 0 at -lipX to 1 at lipX.
    RgbColour Shade(float x, const RgbColour& colour) const {
        if (!on) return colour;
        float g;
        if (outerSide) {
            if (IsGrey(colour))
                g = (x + lipX) * 0.5f / lipX;
            else
                g = x < 0 ? 1 - strength : x / lipX * strength + (1 - strength);
        } else {
            if (IsGrey(colour)) return colour;
            g = std::fabs(x) / lipX * strength + (1 - strength);
        }
        // Also catches negative factors, which grey points lying beyond -lipX get.
        if (g < 0.01f) return kBlack;
        // Points beyond the lip can have a factor above 1; returning here keeps the scaled
        // channels from overflowing a byte.
        if (g >= 0.99f) return colour;
        const auto scaled = [g](uint8_t c) { return static_cast<uint8_t>(std::lround(c * g)); };
        return {scaled(colour.red), scaled(colour.green), scaled(colour.blue), colour.flags};
    }
};

void SetProfilePoint(WheelProfilePoint& point, float x, float y, const RgbColour& colour, float v,
                     uint8_t kind, uint8_t neighbourA, uint8_t neighbourB, const ProfileShading& shading) {
    // Starts from a fresh point so that nothing, such as a normal, survives from an earlier
    // profile.
    point = WheelProfilePoint();
    point.x = x;
    point.y = y;
    point.colour = shading.Shade(x, colour);
    point.v = v;
    point.kind = kind;
    point.neighbours = {neighbourA, neighbourB};
}

// The normalised vector, or zero for a zero one.
FloatVec2 Unit(FloatVec2 v) {
    // Points that no ring touches have a zero sum; they keep a zero normal instead of dividing by
    // a zero length.
    if (v.LengthSquared() == 0) return {};
    v.Normalise();
    return v;
}

// The name of a model triangle's part; empty when it names none.
std::string_view TrianglePartName(const ObjectModel& model, const ModelTriangle& triangle) {
    // The view points into the model's table and is valid only as long as that table.
    const ModelNameTable& parts = model.parts;
    if (parts.groupCount == 0 || triangle.part >= parts.entriesPerGroup) return {};
    return NameView(parts.Entry(0, triangle.part).name);
}

const ObjectModel* FindOutline(const ObjectModel& rimModel) {
    for (const ObjectModel& sub : rimModel.subModels) {
        if (NameView(sub.name) == kRimOutlineName) return &sub;
    }
    return nullptr;
}

// The rim outline's sections as points and rings: each section is a quad of
// two triangles (a, b, c) and (a, c, d); its ring joins a and b. References 0
// and 1 are the rim's inner edges, profile points 12 and 13. A section of the
// spoke part (the name old wheels' repair gives their first part) is not shaded.
void AddRimOutline(CarAxleVisual& wheel, const ObjectModel& outline, float rimHalfWidth, float innerR,
                   const RgbColour& rimColour, ProfileShading shading) {
    const std::vector<ModelPoint>& vertices = outline.points;
    // Points 0 and 2 are read next to find the middle.
    if (vertices.size() < 3) return;
    const float mid = (vertices[0].position.x + vertices[2].position.x) * 0.5f;
    int32_t right = vertices[0].position.x;
    for (const ModelPoint& p : vertices) right = std::max(right, p.position.x);
    // Stops a zero or negative width from reaching the division below.
    if (static_cast<float>(right) <= mid) return;
    // Scales the outline so that its rightmost point lands exactly on rimHalfWidth. With points 0
    // and 2 at -100 and 100 and a greatest x of 100, the middle is 0 and x = 100 becomes
    // rimHalfWidth.
    const float xScale = rimHalfWidth / (static_cast<float>(right) - mid);
    // An outline height of four fixed-point units maps to the inner rim radius.
    const float yScale = innerR / (4.0f * kFixedOne);
    // Seeding the map makes sections that use references 0 and 1 join the existing rim points
    // instead of adding copies.
    std::map<uint16_t, int32_t> added{{0, 12}, {1, 13}};
    const auto pointOf = [&](uint16_t corner, bool shaded) -> int32_t {
        // The mask removes the bits of a corner that aren't part of its point number.
        const uint16_t vertex = corner & kCornerPointMask;
        if (vertex >= vertices.size()) return -1;
        // A point shared by several sections is added once, so the first section to use it decides
        // whether it is shaded.
        const auto found = added.find(vertex);
        if (found != added.end()) return found->second;
        if (wheel.profile.size() >= kMaxProfilePoints) return -1;
        const FixedVec3& p = vertices[vertex].position;
        ProfileShading pointShading = shading;
        pointShading.on = shaded;
        WheelProfilePoint& point = wheel.profile.emplace_back();
        SetProfilePoint(point, (static_cast<float>(p.x) - mid) * xScale, static_cast<float>(p.y) * yScale,
                        rimColour, 0.125f, WHEEL_POINT_RIM, 0, 0, pointShading);
        const auto index = static_cast<int32_t>(wheel.profile.size() - 1);
        added.emplace(vertex, index);
        return index;
    };
    // Steps through whole pairs; an odd triangle at the end is ignored.
    for (size_t t = 0; t + 1 < outline.triangles.size(); t += 2) {
        const ModelTriangle& first = outline.triangles[t];
        const ModelTriangle& second = outline.triangles[t + 1];
        const bool shaded = TrianglePartName(outline, first) != kUnshadedSpokePart;
        const int32_t a = pointOf(first.corners[0], shaded);
        const int32_t b = pointOf(first.corners[1], shaded);
        // The section's other two corners get their profile points now, with this section's
        // shading, although this section joins no ring to them.
        pointOf(first.corners[2], shaded);
        pointOf(second.corners[2], shaded);
        // A corner outside the outline or past the point limit gives -1, which must not get into a
        // ring as an index.
        if (a < 0 || b < 0) continue;
        wheel.rings.push_back({a, b});
    }
}

// Each ring's normal, apex and slope; the points' normals from their rings.
void ComputeProfileNormals(CarAxleVisual& wheel, bool road) {
    // One sum per point collects the unit normals of its rings, so a short ring counts as much as
    // a long one.
    std::vector<FloatVec2> sums(wheel.profile.size());
    for (WheelProfileRing& ring : wheel.rings) {
        const WheelProfilePoint& a = wheel.profile[static_cast<size_t>(ring.a)];
        const WheelProfilePoint& b = wheel.profile[static_cast<size_t>(ring.b)];
        float dx = b.x - a.x;
        const float dy = b.y - a.y;
        // An upright ring gets a tiny width, which keeps its slope finite.
        if (std::fabs(dx) < 0.0001f) dx = dx > 0 ? 0.0001f : -0.0001f;
        // The direction from a to b decides which way the ring faces: the tread ring from point 3
        // to 4 has dx > 0 and dy = 0, so its normal is (0, 1), away from the axle. Swapping a and
        // b would turn the face around.
        const FloatVec2 n = Unit({-dy, dx});
        ring.normal = {n.x, n.y};
        for (int32_t end : {ring.a, ring.b}) {
            FloatVec2& sum = sums[static_cast<size_t>(end)];
            sum = {sum.x + n.x, sum.y + n.y};
        }
        if (std::fabs(dy) <= 0.0001f) {
            ring.apex = 0;
            ring.slope = 0;
        } else {
            // The place on the axle where the ring's line would meet it. From (0.1, 0.3) to (0.2,
            // 0.2) the apex is 0.1 + 0.3 = 0.4 and the slope -1. A level ring never meets the axle
            // and stores zeros instead.
            ring.apex = a.x - a.y * dx / dy;
            ring.slope = dy / std::fabs(dx);
        }
    }
    for (size_t i = 0; i < sums.size(); ++i) {
        const FloatVec2 n = Unit(sums[i]);
        wheel.profile[i].normal = {n.x, n.y};
    }
    // Road tyres keep separate normals at these points, which leaves a visible edge there.
    if (road) return;
    // The seam duplicates of the sidewalls share one normal.
    for (const auto& [i, j] : {std::pair{8, 14}, std::pair{9, 15}}) {
        WheelProfilePoint& p = wheel.profile[static_cast<size_t>(i)];
        WheelProfilePoint& q = wheel.profile[static_cast<size_t>(j)];
        const FloatVec2 n = Unit({p.normal[0] + q.normal[0], p.normal[1] + q.normal[1]});
        p.normal = q.normal = {n.x, n.y};
    }
}

} // namespace

int32_t RimStyleSegments(int32_t rimStyle) {
    // The table starts at style 2, so style 3 reads entry 1 and gives 27; styles outside 2 to 22
    // get 30.
    if (rimStyle < 2 || rimStyle > 22) return 30;
    return kRimStyleSegments[rimStyle - 2];
}

// Lays out the cross-section at fixed indices that the rings, AddRimOutline and
// ComputeProfileNormals rely on. Points 0 to 7 run across the tyre from negative to positive x, 8
// and 9 are the sidewalls with duplicates at 14 and 15, and 10 to 13 are the rim. Optional bead
// and groove points follow, then those of the outline. The x axis is the axle and y the distance
// from it.
void CarAxle::BuildWheelProfile(float hub, const ObjectModel* rimModel, bool road, bool kind10,
                                bool outerShade) {
    std::vector<WheelProfilePoint>& profile = visual.profile;
    profile.clear();
    visual.rings.clear();
    visual.road = road ? 1 : 0;
    visual.tyreKind = tyreType;
    const float W = tyreWidth;
    const float R = tyreRadius;
    const float C = crownRadius;
    const float h = W / 2;
    // The sizes are in metres; the byte values are scaled by 0.001, so they count millimetres.
    const float rimHalfWidth = rimWidth / 2 + 0.005f;
    const float lipX = rimHalfWidth + tyreBytes[0] * 0.001f;
    const float lipR = rimRadius + 0.015f;
    const float innerR = rimRadius - tyreBytes[3] * 0.001f;
    const bool threePointBead = tyreBytes[2] != 0;
    const uint8_t groove = tyreBytes[1];

    float treadR, treadX, shoulderR, shoulderX, sideR, beadR;
    if (road) {
        // Tread and shoulder lie on an arc of radius C that peaks at R: 0.1564 squared plus (1 -
        // 0.0123) squared is 1, and the shoulder's pair fits likewise. A smaller C therefore gives
        // a rounder tyre.
        treadR = R - C * 0.0123f;
        treadX = C * 0.1564f;
        shoulderR = R - C * 0.109f;
        shoulderX = C * 0.4539f;
        sideR = R - C * 0.2929f;
        beadR = lipR + (sideR - lipR) * 0.5f;
    } else {
        treadR = R;
        shoulderR = R - W * 0.02f;
        // The shoulder is cut by the same 0.3 * D sideways and inwards. With W = 0.3, R = 0.33 and
        // lipR = 0.2, shoulderR is 0.324 and D 0.124, so sideR is 0.2868 and shoulderX 0.1128.
        const float D = shoulderR - lipR;
        beadR = lipR + D * (threePointBead ? 0.125f : 0.3f);
        sideR = shoulderR - 0.3f * D;
        shoulderX = h - 0.3f * D;
        treadX = shoulderX / 3;
    }
    // Start of the tyre's strip in the texture, an eighth high: types 4 to 7 start at 0.5 to
    // 0.875, other types at 0.125 with kind10 and at 0 without. The tread's v values are offsets
    // within that strip.
    const float row = tyreType >= 4 && tyreType <= 7 ? tyreType * 0.125f : kind10 ? 0.125f : 0.0f;
    RgbColour firstColour{148, 148, 148, 0};
    if (rimModel && !rimModel->parts.entries.empty()) firstColour = rimModel->parts.entries[0].colour;
    // Flag bit 0 blackens only the negative side of the rim and the outline points; points 11 and
    // 13 keep the model's colour.
    const RgbColour rimColour = rimModel && (rimModel->flags & 1) ? kBlack : firstColour;

    ProfileShading shading;
    shading.outerSide = outerShade;
    shading.strength = tyreBytes[4] * 0.1f;
    shading.lipX = lipX;

    // Points 16 and 17 exist only with a three-point bead, so the two groove points start behind
    // them or take their place.
    const size_t base = threePointBead ? 18 : 16;
    profile.resize(base + (groove ? 2 : 0));
    const auto set = [&](size_t i, float x, float y, const RgbColour& colour, float v, uint8_t kind,
                         uint8_t na = 0, uint8_t nb = 0) {
        SetProfilePoint(profile[i], x, y, colour, v, kind, na, nb, shading);
    };
    set(0, -lipX, lipR, kDark, 0.125f, WHEEL_POINT_BEAD);
    set(7, lipX, lipR, kDark, 0.125f, WHEEL_POINT_BEAD);
    // The bead may not be narrower than the rim lip it sits on.
    const float w = std::max(h, lipX);
    if (threePointBead) {
        set(1, -w, beadR, kGrey, 0.125f, WHEEL_POINT_BEAD);
        set(6, w, beadR, kGrey, 0.125f, WHEEL_POINT_BEAD);
        set(16, -w, beadR, kGrey, 0.125f, WHEEL_POINT_BEAD);
        set(17, w, beadR, kGrey, 0.125f, WHEEL_POINT_BEAD);
    } else {
        set(1, -w, beadR, kGrey, 0.125f, WHEEL_POINT_SIDEWALL, 0, 8);
        set(6, w, beadR, kGrey, 0.125f, WHEEL_POINT_SIDEWALL, 9, 7);
    }
    set(2, -shoulderX, shoulderR, kGrey, row + 0.0125f, WHEEL_POINT_TREAD);
    set(5, shoulderX, shoulderR, kGrey, row + 0.1125f, WHEEL_POINT_TREAD);
    set(3, -treadX, treadR, kGrey, row + 0.045f, WHEEL_POINT_TREAD);
    set(4, treadX, treadR, kGrey, row + 0.08f, WHEEL_POINT_TREAD);
    set(8, -h, sideR, kGrey, 0.125f, WHEEL_POINT_SIDEWALL, 1, road ? 8 : 2);
    set(9, h, sideR, kGrey, 0.125f, WHEEL_POINT_SIDEWALL, road ? 9 : 5, 6);
    set(14, -h, sideR, kGrey, row, WHEEL_POINT_SIDEWALL, road ? 14 : 1, 2);
    set(15, h, sideR, kGrey, row + 0.125f, WHEEL_POINT_SIDEWALL, 5, road ? 15 : 6);
    set(10, -lipX, lipR, rimColour, 0.125f, WHEEL_POINT_RIM);
    set(12, -rimHalfWidth, innerR, rimColour, 0.125f, WHEEL_POINT_RIM);
    set(11, lipX, lipR, firstColour, 0.125f, WHEEL_POINT_RIM);
    set(13, rimHalfWidth, innerR, firstColour, 0.125f, WHEEL_POINT_RIM);
    // The groove points sit below the lip by the byte's millimetres: 10 puts them 0.01 m closer to
    // the axle.
    if (groove) {
        set(base, -lipX, lipR - groove * 0.001f, rimColour, 0.125f, WHEEL_POINT_RIM);
        set(base + 1, lipX, lipR - groove * 0.001f, firstColour, 0.125f, WHEEL_POINT_RIM);
    }

    // With a three-point bead the outer rings end in copies of points 1 and 6. The copies lie at
    // the same place but collect their own normals, so the edge stays sharp; otherwise the point
    // is shared and shaded smoothly.
    const int32_t firstBead = threePointBead ? 16 : 1;
    const int32_t lastBead = threePointBead ? 17 : 6;
    std::vector<WheelProfileRing>& rings = visual.rings;
    // The nine tyre rings come first, and BuildRimBarrel relies on the rim's rings following them.
    // The jumps from 8 to 14 and from 15 to 9 change the texture position without leaving a gap.
    rings = {{0, firstBead}, {1, 8}, {14, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 15}, {9, 6}, {lastBead, 7}};
    if (!groove) {
        rings.push_back({12, 10});
        rings.push_back({11, 13});
    } else {
        const auto a = static_cast<int32_t>(base);
        const int32_t b = a + 1;
        rings.insert(rings.end(), {{12, a}, {b, 13}, {a, 10}, {11, b}});
    }

    // Has to come before the normals are computed, as it adds both points and rings.
    if (const ObjectModel* outline = rimModel ? FindOutline(*rimModel) : nullptr)
        AddRimOutline(visual, *outline, rimHalfWidth, innerR, rimColour, shading);
    ComputeProfileNormals(visual, road);

    // The radius reaches from the hub's origin to the tyre's outer edge: with R = 0.3 and h + hub
    // = 0.4 it is 0.5 m, stored in fixed point.
    const float reach = h + hub;
    visual.boundingRadius = static_cast<int32_t>(std::lround(std::sqrt(R * R + reach * reach) * kFixedOne));
    visual.sideSize = static_cast<int32_t>(std::lround(h * 1.7320508f * kFixedOne)); // W / 2 / tan 30°
}

// Turns the rim part of the profile around the axle in the given number of steps. It reads
// visual.profile and visual.rings, so BuildWheelProfile must have run; with no segments or no rim
// points the node is left without geometry.
void CarAxle::BuildRimBarrel(ModelNode& node, int32_t segments, const ObjectModel& rimModel) const {
    node.vertices.clear();
    node.triangles.clear();
    node.ownParts.clear();
    if (segments <= 0) return;
    // The rim points and one part entry per colour they use.
    const std::vector<WheelProfilePoint>& profile = visual.profile;
    // Maps a profile index to its place among the rim points; tyre points stay at -1.
    std::vector<int32_t> rimIndex(profile.size(), -1);
    std::vector<size_t> partOf;
    int32_t rimPoints = 0;
    float largestRadius = 0;
    for (size_t j = 0; j < profile.size(); ++j) {
        const WheelProfilePoint& p = profile[j];
        if (p.kind != WHEEL_POINT_RIM) continue;
        rimIndex[j] = rimPoints++;
        largestRadius = std::max(largestRadius, p.y);
        size_t part = 0;
        while (part < node.ownParts.size() && !(node.ownParts[part].colour.red == p.colour.red &&
                                                node.ownParts[part].colour.green == p.colour.green &&
                                                node.ownParts[part].colour.blue == p.colour.blue))
            ++part;
        // All part entries are added before any vertex takes a pointer to one, because growing the
        // list could move them.
        if (part == node.ownParts.size()) node.ownParts.push_back({p.colour, {}, 0});
        partOf.push_back(part);
    }
    if (rimPoints == 0) return;
    // The texture rectangle of the rim's first surface, in 64ths, at least 64 wide.
    float u0 = 0, uSize = 1, v0 = 0, vSize = 1;
    if (!rimModel.surfaces.empty()) {
        const ModelSurface& s = rimModel.surfaces[0];
        u0 = s.uOffset / 64.0f;
        v0 = s.vOffset / 64.0f;
        uSize = std::max<int32_t>(s.uExtent, 64) / 64.0f;
        vSize = std::max<int32_t>(s.vExtent, 64) / 64.0f;
    }
    node.vertices.reserve(static_cast<size_t>(segments * rimPoints));
    const double step = 2 * 3.14159265358979 / segments;
    for (int32_t i = 0; i < segments; ++i) {
        const auto c = static_cast<float>(std::cos(step * i));
        const auto s = static_cast<float>(std::sin(step * i));
        size_t k = 0;
        for (const WheelProfilePoint& p : profile) {
            if (p.kind != WHEEL_POINT_RIM) continue;
            ModelVertex v;
            v.position = {static_cast<int32_t>(std::lround(p.x * kFixedOne)),
                          static_cast<int32_t>(std::lround(p.y * c * kFixedOne)),
                          static_cast<int32_t>(std::lround(p.y * s * kFixedOne))};
            v.normal = {static_cast<int32_t>(std::lround(p.normal[0] * kFixedOne)),
                        static_cast<int32_t>(std::lround(p.normal[1] * c * kFixedOne)),
                        static_cast<int32_t>(std::lround(p.normal[1] * s * kFixedOne))};
            v.u = u0 + uSize * static_cast<float>(i) / static_cast<float>(segments);
            v.v = v0 + vSize * (largestRadius > 0 ? p.y / largestRadius : 0);
            // This pass visits the rim points in the order in which partOf was filled, so one
            // running counter finds each point's part.
            v.part = &node.ownParts[partOf[k++]];
            node.vertices.push_back(v);
        }
    }
    // Two triangles per step and rim ring, facing the ring's normal.
    for (int32_t i = 0; i < segments; ++i) {
        const int32_t here = i * rimPoints;
        // The last step wraps to the first, which closes the barrel without a duplicate row of
        // vertices.
        const int32_t next = (i + 1) % segments * rimPoints;
        for (size_t r = kTyreRingCount; r < visual.rings.size(); ++r) {
            const WheelProfileRing& ring = visual.rings[r];
            const int32_t a = rimIndex[static_cast<size_t>(ring.a)];
            const int32_t b = rimIndex[static_cast<size_t>(ring.b)];
            // A ring with an end that isn't a rim point has no vertex to use here.
            if (a < 0 || b < 0) continue;
            // Corners are 16 bits wide. The profile is capped at 256 points and the segment table
            // at 30, so at most 7680 vertices arise.
            const auto corner = [](int32_t v) { return static_cast<uint16_t>(v); };
            const ModelPart* part = node.vertices[static_cast<size_t>(here + a)].part;
            node.triangles.push_back({{corner(here + a), corner(next + a), corner(next + b)}, part});
            node.triangles.push_back({{corner(here + a), corner(next + b), corner(here + b)}, part});
        }
    }
    MaterialGroup group;
    group.flags = 0x40;
    group.vertexCount = static_cast<int32_t>(node.vertices.size());
    group.triangleCount = static_cast<int32_t>(node.triangles.size());
    // The rim's texture: its first surface's.
    const size_t texture = rimModel.surfaces.empty() ? 0 : rimModel.surfaces[0].texture;
    if (texture < rimModel.textures.size())
        group.material =
            ResolveModelMaterial(rimModel.textures[texture].name.data(), kMaterialNode, false, -1, nullptr)
                .material;
    node.groups = {group};
    // Takes the radius of the whole wheel, tyre included, rather than that of the rim alone.
    node.radius = visual.boundingRadius;
}

// Only the nodes go; profile and rings stay until the next BuildWheelProfile.
void CarAxle::FreeWheelNodes() {
    visual.rimNode.reset();
    visual.barrelNode.reset();
}

// --- The car's wheel graphics -----------------------------------------------------------

void CarObject::BuildWheelProfiles() {
    // The rim in the second colour set: its first colour runs through the profile.
    if (colour) ApplyColoursToMaterials(rimModel, colour->second);
    // The vehicle class picks the profile: class 0 gets the rounded road tyre, class 10 another
    // texture strip. Enclosed wheels are shaded towards their inner side.
    const bool road = vehicleClass == 0;
    const bool kind10 = vehicleClass == 10;
    const bool outerShade = (flags & kCarFlagEnclosedWheels) != 0;
    for (CarAxle& axle : axles) axle.BuildWheelProfile(axle.hubOffset, &rimModel, road, kind10, outerShade);
}

// Runs once until FreeWheelGraphics clears the flag. Profiles come first, since the barrel and the
// wheel sizes are read from them.
void CarObject::BuildWheelMeshes() {
    if (visual.wheelMeshesBuilt) return;
    visual.wheelMeshesBuilt = 1;
    // Remembers which generation the shadow meshes belong to, so that FreeWheelGraphics can tell
    // whether they still exist.
    visual.wheelMeshGeneration = MeshGeneration();
    BuildWheelProfiles();
    const int32_t segments = RimStyleSegments(modelBytes[3]);
    // A rim model without triangles gives no rim node, but the barrel is built all the same.
    const bool hasRim = !rimModel.triangles.empty();
    if (hasRim) LoadModelTextures(rimModel, false, false, 0, kAllVariants);
    for (int32_t a = 0; a < 2; ++a) {
        CarAxle& axle = axles[static_cast<size_t>(a)];
        if (hasRim) {
            // The rim model is made for the front axle and scaled for the rear.
            float lateral = 1, radial = 1;
            // Axle 1 is the front and axle 0 the rear. With the flag set, or on the front axle,
            // both scales stay at 1.
            if (a == 0 && !(flags & kCarFlagFrontRimUnscaled)) {
                const CarAxle& front = axles[1];
                const float frontInner = front.rimRadius - front.tyreBytes[3] * 0.001f;
                // Both divisors must be positive, or the rear rim keeps scale 1. Front and rear
                // rim widths of 0.19 and 0.29 give 0.15 / 0.10 = 1.5 sideways.
                if (front.rimWidth / 2 + 0.005f > 0 && frontInner > 0) {
                    lateral = (axle.rimWidth / 2 + 0.005f) / (front.rimWidth / 2 + 0.005f);
                    radial = (axle.rimRadius - axle.tyreBytes[3] * 0.001f) / frontInner;
                }
                // Rounds both scales to whole steps of the fixed-point format.
                lateral = std::round(lateral * kFixedOne) / kFixedOne;
                radial = std::round(radial * kFixedOne) / kFixedOne;
            }
            axle.visual.rimNode = std::make_unique<ModelNode>();
            BuildModelNode(rimModel, *axle.visual.rimNode, 0, kNodeNoChildren, 0, lateral, radial,
                           kAllVariants);
        }
        axle.visual.barrelNode = std::make_unique<ModelNode>();
        axle.BuildRimBarrel(*axle.visual.barrelNode, segments, rimModel);
    }
    // The mask keeps the axle index at 0 or 1, the two axles there are.
    for (CarWheel& wheel : wheels) wheel.BuildShadowMesh(axles[static_cast<size_t>(wheel.axleIndex & 1)]);
}

void CarObject::FreeWheelGraphics() {
    // Cleared so that the next BuildWheelMeshes builds everything again.
    visual.wheelMeshesBuilt = 0;
    for (CarAxle& axle : axles) axle.FreeWheelNodes();
    // Meshes of an earlier device went with it: only forgotten.
    const bool stale = visual.wheelMeshGeneration != MeshGeneration();
    for (CarWheel& wheel : wheels) {
        if (stale) wheel.visual.shadowMesh = nullptr;
        DestroyMesh(&wheel.visual.shadowMesh);
    }
}

void CarWheel::BuildShadowMesh(const CarAxle& axle) {
    DestroyMesh(&visual.shadowMesh);
    if (!ActiveDevice()) return;
    // Shared by all wheels of all cars, so each build gets a new name.
    static int32_t counter = 0;
    char name[16];
    std::snprintf(name, sizeof name, "WHL%d", counter++);
    visual.shadowMesh = CreateMesh(name);
    visual.shadowMesh->AllocateParts(1, 1);
    visual.shadowMesh->SetPartMaterial(0, DefaultMaterial(), kVertexTypeFromMaterial);
    MeshPart& part = visual.shadowMesh->parts[0];
    // Eight sides of four triangles make 32, and one centre plus eight pairs of edge points make
    // 17.
    part.Reserve(32, 17);
    visual.shadowMesh->BeginGroup();
    const float half = axle.tyreWidth / 2;
    const float R = axle.tyreRadius;
    MeshVertex centre;
    centre.diffuse = 0xFF000000u;
    // The centre has to be the first vertex, since the side triangles refer to it as 0.
    part.AddVertex(centre);
    for (int32_t i = 0; i < 8; ++i) {
        // The angle runs backwards, which together with the corner order below fixes the way the
        // triangles face.
        const double angle = -i * 3.14159265358979 / 4;
        const auto y = static_cast<float>(R * std::cos(angle));
        const auto z = static_cast<float>(R * std::sin(angle));
        // The negative side comes first, so step i has its left point at 1 + 2i and its right one
        // just after it.
        for (float x : {-half, half}) {
            MeshVertex v;
            v.x = x;
            v.y = y;
            v.z = z;
            v.diffuse = 0xFF000000u;
            part.AddVertex(v);
        }
    }
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t l0 = 1 + 2 * i, r0 = l0 + 1;
        // The last step wraps around: for i = 7 the points 15 and 16 join 1 and 2.
        const int32_t l1 = 1 + 2 * ((i + 1) % 8), r1 = l1 + 1;
        part.AddTriangle(l0, r0, r1);
        part.AddTriangle(l0, r1, l1);
        // Both sides close on the same centre point in the middle of the axle, which spares a
        // second one.
        part.AddTriangle(0, l1, l0);
        part.AddTriangle(0, r0, r1);
    }
    visual.shadowMesh->EndGroup();
    visual.shadowMesh->Finish(true);
}

} // namespace qv
