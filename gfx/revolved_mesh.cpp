/*
 * Sweeps a profile of line segments from ring to ring and joins each ring to the one before with
 * triangles. Start checks and copies the profile, sorts the materials into slots and lays the
 * first ring; AddRing then follows once per further ring, with null to close onto the first.
 * Triangles reach ring vertices through variants, one per slot and colour used at a vertex.
 * FinishLitMesh or FinishModelNode turns the variants into vertices grouped by slot and leaves the
 * builder unchanged. Between rings, the state lives in ringsAdded and in each entry's row counters
 * and row positions.
 */
#include "gfx/revolved_mesh.h"

#include "core/debug_log.h"
#include "gfx/lit_mesh.h"
#include "gfx/material.h"
#include "gfx/model_node.h"
#include "gfx/textures.h"
#include "gfx/track_materials.h"
#include "gfx/vertex_lighting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

RevolvedMeshBuilder g_revolvedMeshBuilder;

namespace {

// The eight texture-coordinate orientations: u' = a u + b v + e, v' = c u + d v + f.
struct UvTransform {
    float a, b, c, d, e, f;
};
// Entries 0 to 3 turn the unit square by quarter turns and 4 to 7 are mirrored forms, so
// coordinates from 0 to 1 stay in that range. Entry 1 takes (0.25, 0) to (0, 0.75).
constexpr UvTransform kUvTransforms[8] = {
    {1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1}, {0, -1, 1, 0, 1, 0},
    {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},  {1, 0, 0, -1, 0, 1},  {0, -1, -1, 0, 1, 1},
};

// A 16.16 point between a and b at fraction f.
FixedVec3 Between(const FixedVec3& a, const FixedVec3& b, float f) {
    auto at = [f](int32_t p, int32_t q) {
        return WrapAdd(p, static_cast<int32_t>(std::lround(static_cast<double>(WrapSub(q, p)) * f)));
    };
    return {at(a.x, b.x), at(a.y, b.y), at(a.z, b.z)};
}

FixedVec3 Difference(const FixedVec3& a, const FixedVec3& b) {
    return {WrapSub(a.x, b.x), WrapSub(a.y, b.y), WrapSub(a.z, b.z)};
}

// An edge shorter than 1/256 m along every axis.
bool Short(const FixedVec3& a, const FixedVec3& b) {
    const FixedVec3 d = Difference(a, b);
    return std::abs(d.x) < 256 && std::abs(d.y) < 256 && std::abs(d.z) < 256;
}

// Flags count as part of the colour because they choose the normal and the lighting, so the same
// red, green and blue with other flags needs a vertex of its own.
bool SameColour(const RgbColour& a, const RgbColour& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.flags == b.flags;
}

bool IsZero(const FixedVec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

constexpr FixedVec3 kUp{0, 0, kFixedOne};

} // namespace

// --- the material bytes the builder reads (docs/world-format.md) ----------------------------

const TrackMaterial& RevolvedMeshBuilder::MaterialOf(int32_t entry) const {
    // No range test here: Start refuses a profile entry whose material number lies outside the
    // table.
    return args.materials->materials[static_cast<size_t>(profile[static_cast<size_t>(entry)].material)];
}

// Subdivisions across a segment: the colour grid's columns (0 reads 1); one in untextured mode.
int32_t RevolvedMeshBuilder::Columns(const TrackMaterial& m) const {
    return args.textured ? std::max<int32_t>(m.columns, 1) : 1;
}

// The number of rings one repetition of the texture spans. It is at least 1 because callers divide
// by it and take remainders. A count of 3 at a scale of 0.5 is 1.5 and rounds to 2.
int32_t RevolvedMeshBuilder::Repetitions(const TrackMaterial& m) const {
    const int32_t count = std::max<int32_t>(m.extra2[0], 1);
    return std::max(static_cast<int32_t>(std::lround(count * args.repetitionScale)), 1);
}

bool RevolvedMeshBuilder::RepeatsPerRing(const TrackMaterial& m) const {
    return args.textured && (m.extra2[1] & 1) != 0 && m.kind != 1;
}

// A material without rows, columns or palette draws solid quads in its base colour.
bool RevolvedMeshBuilder::DrawsPatterns(const TrackMaterial& m) const {
    return m.rows > 0 && m.columns > 0 && !m.palette.empty() &&
           m.grid.size() >= static_cast<size_t>(m.rows) * m.columns;
}

int32_t RevolvedMeshBuilder::RowVertices(int32_t entry) const {
    return args.textured ? Columns(MaterialOf(entry)) + 1 : 2;
}

// A repeat-per-ring material at the start of a repetition, on a ring between
// the first and the last: one row closes the old repetition, one opens the next.
bool RevolvedMeshBuilder::DoublesRow(int32_t entry, int32_t row, bool lastRing) const {
    return RepeatsPerRing(MaterialOf(entry)) && row == 0 && ringsAdded != 0 && !lastRing;
}

// Foretells how many vertices the coming ring will add, by the same row tests as AddRingVertices
// and AddClosingRingVertices. The three must change together, or the capacity check in AddRing no
// longer holds. A doubled row of 3 columns needs 8 vertices.
int32_t RevolvedMeshBuilder::RingVertexNeed(bool closing) const {
    int32_t need = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(profile.size()); ++i) {
        const TrackMaterial& m = MaterialOf(i);
        const int32_t row = entries[static_cast<size_t>(i)].textureRow % Repetitions(m);
        if (closing) {
            if (RepeatsPerRing(m) && row != profile[static_cast<size_t>(i)].repetitionStart % Repetitions(m))
                need += RowVertices(i);
        } else {
            need += RowVertices(i) * (DoublesRow(i, row, ringsAdded == args.ringCount) ? 2 : 1);
        }
    }
    return need;
}

// --- building -----------------------------------------------------------------------------

bool RevolvedMeshBuilder::Start(const RevolvedMeshStart& start) {
    // Drops what an earlier mesh left, but not referenceLengths: those are read as soon as the
    // first ring is laid below, so they must be set before this call.
    profile.clear();
    entries.clear();
    slots.clear();
    vertices.clear();
    triangles.clear();
    variants.clear();
    ringsAdded = 0;
    // Copies the pointers, not what they point to: the material table is read until the last ring
    // is added and the colour list until FinishLitMesh. The profile gets its own copy below.
    args = start;
    if (start.profileCount < 0 || start.pointCount < 0 || (start.profileCount > 0 && !start.profile) ||
        (start.pointCount > 0 && !start.firstRing)) {
        return false;
    }
    for (int32_t i = 0; i < start.profileCount; ++i) {
        const RevolvedProfileEntry& e = start.profile[i];
        // These tests let later steps index ring points and materials unchecked. An empty profile
        // passes even without a material table, and AddRing then does nothing.
        if (e.first >= start.pointCount || e.second >= start.pointCount || e.material < 0 || !start.materials ||
            e.material >= start.materials->Count()) {
            LogF("Revolved mesh: profile entry %d names no point or material", i);
            return false;
        }
        profile.push_back(e);
    }
    vertices.reserve(kRevolvedMaxVertices);
    triangles.reserve(kRevolvedMaxTriangles);
    variants.reserve(kRevolvedMaxVariants);
    entries.resize(profile.size());
    // Both counters begin at the entry's own offset and then part: the texture row counts rings of
    // vertices, the pattern row counts bands of triangles, so after the first ring the texture row
    // is one ahead.
    for (size_t i = 0; i < profile.size(); ++i) entries[i].patternRow = entries[i].textureRow = profile[i].repetitionStart;
    Begin();
    if (RingVertexNeed(false) > kRevolvedMaxVertices) {
        LogF("Revolved mesh: the first ring needs more than %d vertices", kRevolvedMaxVertices);
        profile.clear();
        entries.clear();
        return false;
    }
    AddRingVertices(start.firstRing, start.firstNormals);
    // The first ring has nothing before it, so no row is doubled and current equals next.
    // firstRing keeps the place a closing ring comes back to.
    for (EntryState& e : entries) {
        e.previous = e.next;
        e.firstRing = e.current;
    }
    return true;
}

// Gives each entry a slot and must run before any ring is laid, since vertices take their texel
// size from the slot's material. Entries with the same material pointer share a slot, with the
// flags of the first entry that brought it. Slots become the groups of the finished mesh, in this
// order. trianglesPerRing ends as an upper bound for the check in AddRing: 3 textured columns
// count as 12 with four indices per cell, otherwise as 6.
void RevolvedMeshBuilder::Begin() {
    trianglesPerRing = 0;
    if (!args.textured) slots.push_back({0, 0, args.noDefaultMaterial ? nullptr : DefaultMaterial()});
    for (size_t i = 0; i < profile.size(); ++i) {
        const TrackMaterial& m = MaterialOf(static_cast<int32_t>(i));
        if (!args.textured) {
            entries[i].slot = 0;
            trianglesPerRing += 2;
            continue;
        }
        Material* material = m.material;
        if (args.materialByTextureName) {
            const uint32_t modulate2x = g_lightEnvironment.modulate2x ? 1 : 0;
            material = GetTextureMaterial(m.texture.data(), modulate2x | 4 /* pre-lit */, 0, nullptr);
        }
        auto found = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.material == material; });
        if (found == slots.end()) {
            const auto sphereMapped = static_cast<uint8_t>((m.alphaFlags & kMaterialSkyOrEnvironment) ? 1 : 0);
            const auto second = static_cast<uint8_t>((m.flags & 0x08) ? 1 : 0);
            slots.push_back({sphereMapped, second, material});
            found = slots.end() - 1;
        }
        entries[i].slot = static_cast<int32_t>(found - slots.begin());
        // The most a ring can make: a cell of one index per triangle template makes up to four.
        trianglesPerRing += (args.fourIndicesPerCell ? 4 : 2) * Columns(m);
    }
    variants.clear();
}

int32_t RevolvedMeshBuilder::AddVertex(const FixedVec3& position, const FixedVec3& normal, float u, float v,
                                       uint8_t transform) {
    const UvTransform& t = kUvTransforms[transform & 7];
    Vertex made;
    made.position = position;
    made.normal = normal;
    made.u = t.a * u + t.b * v + t.e;
    made.v = t.c * u + t.d * v + t.f;
    vertices.push_back(made);
    return static_cast<int32_t>(vertices.size()) - 1;
}

// Texture coordinates from the material's plane: the position about the
// plane's origin turned by its angle, over its scales, in metres.
int32_t RevolvedMeshBuilder::AddPlanarVertex(const FixedVec3& position, const FixedVec3& normal,
                                             const TrackMaterial& m) {
    FixedMat3 turn;
    FixedRotationZ(turn, static_cast<int32_t>(m.kind1Floats[0] * -10430.0f));
    const FixedVec3 relative{WrapSub(position.x, m.kind1Ints[0]), WrapSub(position.y, m.kind1Ints[1]), 0};
    FixedVec3 turned;
    MulFixedMat3Vec(turn, relative, turned);
    // A scale of 0 puts the coordinate at 0.5. Otherwise 2 m over a scale of 4 gives u = 1.0, and
    // 1 m over 4 gives v = 0.25, as v runs the other way.
    auto over = [](int32_t c, float scale) { return scale != 0 ? c * kFixedToMetres / scale : 0.0f; };
    Vertex made;
    made.position = position;
    made.normal = normal;
    made.u = over(turned.x, m.kind1Floats[1]) + 0.5f;
    made.v = 0.5f - over(turned.y, m.kind1Floats[2]);
    vertices.push_back(made);
    return static_cast<int32_t>(vertices.size()) - 1;
}

// One row of an entry's vertices from a to b: the ends and, textured, a
// vertex at every subdivision (normals interpolated).
void RevolvedMeshBuilder::AddRow(int32_t entry, const FixedVec3& a, const FixedVec3& b, const FixedVec3& na,
                                 const FixedVec3& nb, float uS, float uW, float v) {
    const TrackMaterial& m = MaterialOf(entry);
    const int32_t columns = Columns(m);
    for (int32_t k = 0; k <= columns; ++k) {
        float f = 1;
        if (k == 0) {
            f = 0;
        } else if (k < columns) {
            // Breakpoints are 16.16 fractions of the segment for the inner vertices only, so
            // vertex k uses breakpoint k - 1, and 16384 means 0.25. Where the list is too short
            // the spacing is even.
            f = static_cast<size_t>(k - 1) < m.breakpoints.size()
                    ? m.breakpoints[static_cast<size_t>(k - 1)] * kFixedToMetres
                    : static_cast<float>(k) / static_cast<float>(columns);
        }
        // The ends are copied rather than computed, so two segments that share a ring point meet
        // without a rounding gap.
        const FixedVec3 at = k == 0 ? a : k == columns ? b : Between(a, b, f);
        const FixedVec3 normal = k == 0 ? na : k == columns ? nb : Between(na, nb, f);
        if (m.kind == 1) {
            AddPlanarVertex(at, normal, m);
        } else {
            AddVertex(at, normal, uS + uW * f, v, m.extra);
        }
    }
}

void RevolvedMeshBuilder::AddRingVertices(const FixedVec3* ring, const FixedVec3* normals) {
    const bool lastRing = ringsAdded == args.ringCount;
    for (int32_t i = 0; i < static_cast<int32_t>(profile.size()); ++i) {
        const RevolvedProfileEntry& p = profile[static_cast<size_t>(i)];
        EntryState& e = entries[static_cast<size_t>(i)];
        const TrackMaterial& m = MaterialOf(i);
        const FixedVec3& a = ring[p.first];
        const FixedVec3& b = ring[p.second];
        // Normals come two per profile entry, not one per ring point, so neighbouring segments can
        // meet at a hard edge. Without them the zero normal makes GetVertexVariant fall back on
        // the face normal.
        const FixedVec3 na = normals ? normals[2 * i] : kZeroFixedVec;
        const FixedVec3 nb = normals ? normals[2 * i + 1] : kZeroFixedVec;

        const int32_t repetitions = Repetitions(m);
        const Material* material = slots[static_cast<size_t>(e.slot)].material;
        const TextureObject* texture = material ? material->texture : nullptr;
        // Draws the texture window in by a texel at each edge, or by two across when there is a
        // single mip level, so that filtering does not pick up what lies beside it. Offset 16 and
        // size 32 in a mipmapped texture 256 wide give a start of 0.2539 and a width of 0.4922
        // instead of 0.25 and 0.5. No texture, or a width of 0, means no inset.
        const float texel = texture && texture->width != 0 ? 1.0f / static_cast<float>(texture->width) : 0.0f;
        const float texel2 = texture && texture->mipLevels == 1 ? 2 * texel : texel;
        float uS = m.TextureUOffset() / 64.0f + texel2;
        float uW = m.TextureUSize() / 64.0f - 2 * texel2;
        const float vS = m.TextureVOffset() / 64.0f + texel;
        const float vW = m.TextureVSize() / 64.0f - 2 * texel;

        // Keeps the texture's scale when a segment is wider or narrower than its reference length:
        // a window of 0.5 at length 12 against 10 becomes 0.6. Anchored far, the start moves back
        // by the extra 0.1 so that the far edge stays put. Without a reference length the window
        // is left as it is.
        if (!args.noDefaultMaterial && p.stretch != kStretchNone) {
            const float reference = static_cast<size_t>(i) < referenceLengths.size()
                                        ? referenceLengths[static_cast<size_t>(i)]
                                        : 0.0f;
            if (reference > 0) {
                const float stretched = uW * FixedDistance2D(a, b) / reference;
                if (p.stretch == kStretchAnchoredFar) uS += uW - stretched;
                uW = stretched;
            }
        }

        const int32_t row = e.textureRow % repetitions;
        const int32_t first = static_cast<int32_t>(vertices.size());
        // current is the row the band behind this ring ends on, next the row the band ahead starts
        // from; they differ only where a row is doubled.
        e.current = e.next = first;
        // With 4 repetitions over a full texture without inset, the rows get v = 1, 0.75, 0.5 and
        // 0.25. The next ring needs 0 to finish this repetition and 1 to begin another, which one
        // vertex cannot hold; a single row would run the texture backwards from 0.25 to 1. The
        // first ring only opens a repetition and the last only closes one.
        if (DoublesRow(i, row, lastRing)) {
            AddRow(i, a, b, na, nb, uS, uW, 1 - (vW + vS)); // closes the repetition
            e.next = static_cast<int32_t>(vertices.size());
            AddRow(i, a, b, na, nb, uS, uW, 1 - vS); // opens the next
        } else if (RepeatsPerRing(m) && row == 0 && lastRing && ringsAdded != 0) {
            AddRow(i, a, b, na, nb, uS, uW, 1 - (vW + vS));
        } else {
            AddRow(i, a, b, na, nb, uS, uW, 1 - (vS + static_cast<float>(row) / repetitions * vW));
        }
        ++e.textureRow;
    }
    ++ringsAdded;
}

void RevolvedMeshBuilder::AddClosingRingVertices() {
    for (int32_t i = 0; i < static_cast<int32_t>(profile.size()); ++i) {
        EntryState& e = entries[static_cast<size_t>(i)];
        const TrackMaterial& m = MaterialOf(i);
        const int32_t repetitions = Repetitions(m);
        const int32_t row = e.textureRow % repetitions;
        e.current = e.next = e.firstRing;
        // Other entries end on the first ring's own vertices. A repeating material that has
        // stopped on another row needs copies: with 4 repetitions from row 0 and 6 rings laid, the
        // row is 2, and over a full texture the copies get v = 0.5.
        if (RepeatsPerRing(m) && row != profile[static_cast<size_t>(i)].repetitionStart % repetitions) {
            // The first ring's places with this ring's texture row.
            const float uS = m.TextureUOffset() / 64.0f;
            const float uW = m.TextureUSize() / 64.0f;
            const float vA = m.TextureVOffset() / 64.0f;
            const float vB = m.TextureVSize() / 64.0f;
            const float v = row == 0 ? 1 - (vA + vB) : 1 - (vA + vB * static_cast<float>(row) / repetitions);
            const int32_t columns = Columns(m);
            e.current = e.next = static_cast<int32_t>(vertices.size());
            for (int32_t k = 0; k <= columns; ++k) {
                const Vertex& from = vertices[static_cast<size_t>(e.firstRing + k)];
                const float f = k == columns ? 1.0f
                                : k == 0     ? 0.0f
                                : static_cast<size_t>(k - 1) < m.breakpoints.size()
                                    ? m.breakpoints[static_cast<size_t>(k - 1)] * kFixedToMetres
                                    : static_cast<float>(k) / static_cast<float>(columns);
                AddVertex(from.position, from.normal, uS + uW * f, v, m.extra);
            }
        }
        ++e.textureRow;
    }
    ++ringsAdded;
}

void RevolvedMeshBuilder::AddRing(const FixedVec3* ring, const FixedVec3* normals) {
    if (profile.empty()) return;
    // The limits are tested before anything is added, so a ring goes in whole or not at all. A
    // refused ring changes no counter, and the next one joins straight to the last ring accepted.
    // When ring is null, normals is not read.
    const int32_t need = RingVertexNeed(ring == nullptr);
    if (static_cast<int32_t>(vertices.size()) + need > kRevolvedMaxVertices ||
        static_cast<int32_t>(triangles.size()) + trianglesPerRing > kRevolvedMaxTriangles ||
        static_cast<int32_t>(variants.size()) + 3 * trianglesPerRing > kRevolvedMaxVariants) {
        LogF("Revolved mesh: ring %d left out (%d vertices, %d triangles, %d variants)", ringsAdded,
             static_cast<int32_t>(vertices.size()), static_cast<int32_t>(triangles.size()),
             static_cast<int32_t>(variants.size()));
        return;
    }
    if (ring) {
        AddRingVertices(ring, normals);
    } else {
        AddClosingRingVertices();
    }

    for (int32_t i = 0; i < static_cast<int32_t>(profile.size()); ++i) {
        EntryState& e = entries[static_cast<size_t>(i)];
        const TrackMaterial& m = MaterialOf(i);
        const int32_t previous = e.previous;
        const int32_t current = e.current;
        if (!args.textured) {
            if (m.flags & kMaterialHasColours) {
                AddTriangle(previous, previous + 1, current, m.litColour, i);
                AddTriangle(previous + 1, current + 1, current, m.litColour, i);
            }
            ++e.patternRow;
            continue;
        }
        const int32_t columns = Columns(m);
        const bool patterns = DrawsPatterns(m);
        // The pattern starts over after its last row: with 3 rows, band 4 uses row 1, and with 5
        // columns its column 2 is then cell 7.
        const size_t row = patterns ? static_cast<size_t>(e.patternRow % m.rows) : 0;
        for (int32_t j = 0; j < columns; ++j) {
            // Corners 0 and 2 lie on the ring before, 1 and 3 on this one. Triangles go round in
            // the order 0, 2, 3, 1, which keeps them all facing the same side.
            const int32_t corner[4] = {previous + j, current + j, previous + j + 1, current + j + 1};
            if (!patterns) {
                AddTriangle(corner[0], corner[2], corner[1], m.litColour, i);
                AddTriangle(corner[2], corner[3], corner[1], m.litColour, i);
                continue;
            }
            const uint32_t cell = m.grid[row * m.columns + static_cast<size_t>(j)];
            auto colour = [&m](uint32_t index, RgbColour& out) {
                if (index == kNoPaletteIndex || index >= m.palette.size()) return false;
                out = m.palette[index];
                return true;
            };
            RgbColour c;
            if (args.fourIndicesPerCell) {
                // Each template is half the quad with one corner left out, and byte t of the cell,
                // counted from the lowest, colours template t. Templates 0 and 2 fill the quad
                // split from corner 0 to 3, templates 1 and 3 fill it split from 1 to 2, so a cell
                // picks its diagonal by which two bytes name a colour.
                static constexpr int kTemplates[4][3] = {{0, 2, 3}, {2, 3, 1}, {3, 1, 0}, {1, 0, 2}};
                for (int t = 0; t < 4; ++t) {
                    if (colour((cell >> (8 * t)) & 0xFF, c))
                        AddTriangle(corner[kTemplates[t][0]], corner[kTemplates[t][1]], corner[kTemplates[t][2]], c, i);
                }
            } else if (colour(cell, c)) {
                AddTriangle(corner[0], corner[2], corner[1], c, i);
                AddTriangle(corner[2], corner[3], corner[1], c, i);
            }
        }
        ++e.patternRow;
    }
    if (ringsAdded < args.ringCount + 1) AdvanceRing();
}

void RevolvedMeshBuilder::AdvanceRing() {
    // Takes next, not current: after a doubled row the coming band must start on the row that
    // opens the repetition.
    for (EntryState& e : entries) e.previous = e.next;
}

// A finished vertex has one colour and one group, so a vertex touched by a red and a blue cell
// gets two variants, and a second red triangle reuses the first. A vertex's variants form a chain
// of indices ended by -1. The normal is settled when the variant is made: straight up if the
// colour asks for it, else the vertex's own, else the face normal of the first triangle that used
// it.
int32_t RevolvedMeshBuilder::GetVertexVariant(int32_t vertex, int32_t slot, const RgbColour& colour,
                                              const FixedVec3& faceNormal) {
    Vertex& v = vertices[static_cast<size_t>(vertex)];
    int32_t last = -1;
    for (int32_t i = v.firstVariant; i >= 0; i = variants[static_cast<size_t>(i)].next) {
        const Variant& existing = variants[static_cast<size_t>(i)];
        if (existing.slot == slot && SameColour(existing.colour, colour)) return i;
        last = i;
    }
    Variant made;
    made.slot = slot;
    made.colour = colour;
    made.normal = (colour.flags & kRevolvedColourFlatUp) ? kUp : !IsZero(v.normal) ? v.normal : faceNormal;
    variants.push_back(made);
    const auto index = static_cast<int32_t>(variants.size()) - 1;
    if (last < 0) {
        v.firstVariant = index;
    } else {
        variants[static_cast<size_t>(last)].next = index;
    }
    return index;
}

void RevolvedMeshBuilder::AddTriangle(int32_t a, int32_t b, int32_t c, const RgbColour& colour, int32_t entry) {
    const FixedVec3& pa = vertices[static_cast<size_t>(a)].position;
    const FixedVec3& pb = vertices[static_cast<size_t>(b)].position;
    const FixedVec3& pc = vertices[static_cast<size_t>(c)].position;
    // Drops collapsed triangles, for example where points of neighbouring rings coincide, since
    // the cross product would have no direction to give. Dropped ones get no number, so a split
    // must count only the triangles kept.
    if (Short(pa, pb) || Short(pb, pc) || Short(pc, pa)) return;
    Triangle made;
    FixedCrossNormalised(Difference(pb, pa), Difference(pc, pa), made.normal);
    made.slot = entries[static_cast<size_t>(entry)].slot;
    made.colour = colour;
    const int32_t corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        made.corners[k] = corners[k];
        made.variants[k] = GetVertexVariant(corners[k], made.slot, colour, made.normal);
    }
    triangles.push_back(made);
}

// --- finishing ----------------------------------------------------------------------------

namespace {

// A vertex of the lit mesh before it is sorted into its group.
struct LitWork {
    LitMeshVertex vertex;
    int32_t slot = 0;
    FixedVec3 normal;
};

struct SplitWork {
    int32_t corners[3];
    int32_t slot;
    RgbColour colour;
};

struct Midpoint {
    int32_t from, to, vertex;
};

} // namespace

// Lights the variants, applies the splits and writes the groups. Without triangles the mesh is
// only freed. extraVertices merely sizes a reservation and sets no limit.
void RevolvedMeshBuilder::FinishLitMesh(LitMesh& mesh, const RevolvedSplit* splits, int32_t splitCount,
                                        int32_t extraVertices) {
    mesh.Free();
    if (triangles.empty()) return;

    // Step 2's lighting: by the normal, or with a colour list its next
    // colour as the ambient (with the sun when flagged).
    size_t nextColour = 0;
    const LightEnvironment& light = g_lightEnvironment;
    // Colours are taken from the list in the order of these calls: first the variants as they were
    // made, then the midpoints as the splits create them. An unlit colour takes none. The caller's
    // list must follow that order; once it runs out, the rest are lit by normal.
    auto lightVertex = [&](LitMeshVertex& out, const RgbColour& base, const FixedVec3& normal) {
        const FixedNormal n{normal.x, normal.y, normal.z};
        if (!args.colours || nextColour >= args.colourCount) {
            LightVertexByNormal(out, base, n, 0);
            return;
        }
        if (base.flags & kRevolvedColourUnlit) {
            LightVertexUnlit(out, base);
            return;
        }
        const RgbColour& c = args.colours[nextColour++];
        const int32_t ambient[3] = {c.red, c.green, c.blue};
        // The products are summed in 64 bits and shifted back to 16.16; above 0 the surface faces
        // the sun. The shift by 17 below halves the sun's share, so full facing with a channel of
        // 200 adds 100.
        const int64_t d =
            (int64_t{n.x} * light.sunWorld.x + int64_t{n.y} * light.sunWorld.y + int64_t{n.z} * light.sunWorld.z) >>
            16;
        if ((c.flags & 1) && d > 0) {
            int32_t sun[3];
            for (int k = 0; k < 3; ++k) sun[k] = static_cast<int32_t>((d * light.sunColour[k]) >> 17);
            LightVertexSunAmbient(out, base, ambient, sun, 0);
        } else {
            LightVertexAmbient(out, base, ambient, 0);
        }
    };

    std::vector<LitWork> work;
    work.reserve(variants.size() + static_cast<size_t>(std::max(extraVertices, 0)));
    // Every variant's vertex, found through its chain.
    std::vector<int32_t> vertexOf(variants.size(), -1);
    for (size_t i = 0; i < vertices.size(); ++i) {
        for (int32_t k = vertices[i].firstVariant; k >= 0; k = variants[static_cast<size_t>(k)].next)
            vertexOf[static_cast<size_t>(k)] = static_cast<int32_t>(i);
    }
    // Working vertex k is variant k, so the triangles' variant numbers serve below as they are.
    // Midpoints are appended after them.
    for (size_t k = 0; k < variants.size(); ++k) {
        const Variant& variant = variants[k];
        const Vertex& from = vertices[static_cast<size_t>(vertexOf[k])];
        LitWork w;
        w.slot = variant.slot;
        w.normal = variant.normal;
        w.vertex.position = from.position;
        w.vertex.nx = variant.normal.x * kFixedToMetres;
        w.vertex.ny = variant.normal.y * kFixedToMetres;
        w.vertex.nz = variant.normal.z * kFixedToMetres;
        w.vertex.u = from.u;
        w.vertex.v = from.v;
        lightVertex(w.vertex, variant.colour, variant.normal);
        work.push_back(w);
    }

    std::vector<SplitWork> built;
    built.reserve(triangles.size() + 2 * static_cast<size_t>(std::max(splitCount, 0)));
    for (const Triangle& t : triangles) built.push_back({{t.variants[0], t.variants[1], t.variants[2]}, t.slot, t.colour});

    // Splits: one midpoint per directed edge, shared between splits.
    std::vector<Midpoint> midpoints;
    // Direction matters: b to a is another edge with its own vertex, so a neighbour that walks the
    // shared edge the other way does not get this one.
    auto midpoint = [&](int32_t a, int32_t b, const RgbColour& colour) {
        for (const Midpoint& m : midpoints) {
            if (m.from == a && m.to == b) return m.vertex;
        }
        const LitWork& p = work[static_cast<size_t>(a)];
        const LitWork& q = work[static_cast<size_t>(b)];
        LitWork w;
        w.slot = p.slot;
        const FixedVec3& pa = p.vertex.position;
        const FixedVec3& pb = q.vertex.position;
        w.vertex.position = {static_cast<int32_t>((int64_t{pa.x} + pb.x) / 2), static_cast<int32_t>((int64_t{pa.y} + pb.y) / 2),
                             static_cast<int32_t>((int64_t{pa.z} + pb.z) / 2)};
        // Opposite normals cancel to zero, which has no direction, so up stands in for them.
        FixedVec3 sum{p.normal.x + q.normal.x, p.normal.y + q.normal.y, p.normal.z + q.normal.z};
        if (IsZero(sum)) {
            sum = kUp;
        } else {
            NormaliseFixedVec(sum);
        }
        w.normal = sum;
        w.vertex.nx = sum.x * kFixedToMetres;
        w.vertex.ny = sum.y * kFixedToMetres;
        w.vertex.nz = sum.z * kFixedToMetres;
        w.vertex.u = (p.vertex.u + q.vertex.u) / 2;
        w.vertex.v = (p.vertex.v + q.vertex.v) / 2;
        lightVertex(w.vertex, colour, sum);
        work.push_back(w);
        midpoints.push_back({a, b, static_cast<int32_t>(work.size()) - 1});
        return midpoints.back().vertex;
    };
    auto midpointsKnown = [&](int32_t a, int32_t b) {
        return std::any_of(midpoints.begin(), midpoints.end(), [&](const Midpoint& m) { return m.from == a && m.to == b; });
    };
    // Splits may name only the original triangles, not the pieces appended below. Naming one twice
    // divides the piece that kept its number.
    const size_t originalCount = built.size();
    for (int32_t s = 0; s < splitCount && splits; ++s) {
        const RevolvedSplit& split = splits[s];
        if (split.triangle >= originalCount || split.kind < 1 || split.kind > 3) continue;
        const SplitWork t = built[split.triangle];
        // The kind picks corner a; the two edges at a are halved and the one across stays whole.
        // Kind 2 takes a from corner 1, b from 2 and c from 0. The three pieces keep the winding.
        const int32_t at = split.kind - 1;
        const int32_t a = t.corners[at], b = t.corners[(at + 1) % 3], c = t.corners[(at + 2) % 3];
        // New midpoints are counted before any is made, so a split is done whole or left out.
        const int32_t fresh = (midpointsKnown(a, b) ? 0 : 1) + (midpointsKnown(c, a) ? 0 : 1);
        if (static_cast<int32_t>(midpoints.size()) + fresh > kRevolvedMaxMidpoints) {
            LogF("Revolved mesh: split of triangle %d left out (midpoints full)", split.triangle);
            continue;
        }
        const int32_t mab = midpoint(a, b, t.colour);
        const int32_t mca = midpoint(c, a, t.colour);
        built[split.triangle].corners[0] = a;
        built[split.triangle].corners[1] = mab;
        built[split.triangle].corners[2] = mca;
        built.push_back({{mab, b, c}, t.slot, t.colour});
        built.push_back({{mab, c, mca}, t.slot, t.colour});
    }

    // One group per slot in slot order: its vertices, then its triangles, renumbered.
    std::vector<uint32_t> outIndex(work.size(), 0);
    mesh.vertices.reserve(work.size());
    mesh.triangles.reserve(built.size());
    // The corners of a triangle share its slot, so they land in the same group. A slot without
    // vertices still gets a group with zero counts, which keeps groups in step with slots.
    for (int32_t slot = 0; slot < static_cast<int32_t>(slots.size()); ++slot) {
        LitMeshGroup group;
        group.flags = static_cast<uint8_t>((slots[static_cast<size_t>(slot)].firstFlag ? kLitGroupSphereMapped : 0) |
                                           (slots[static_cast<size_t>(slot)].secondFlag ? kLitGroupSecondFlag : 0));
        group.material = slots[static_cast<size_t>(slot)].material;
        for (size_t k = 0; k < work.size(); ++k) {
            if (work[k].slot != slot) continue;
            outIndex[k] = static_cast<uint32_t>(mesh.vertices.size());
            mesh.vertices.push_back(work[k].vertex);
            ++group.vertexCount;
        }
        for (const SplitWork& t : built) {
            if (t.slot != slot) continue;
            LitMeshTriangle out;
            out.Set(outIndex[static_cast<size_t>(t.corners[0])], outIndex[static_cast<size_t>(t.corners[1])],
                    outIndex[static_cast<size_t>(t.corners[2])]);
            mesh.triangles.push_back(out);
            ++group.triangleCount;
        }
        mesh.groups.push_back(group);
    }
}

// Writes the variants without lighting them; their colours go into the node's parts, and neither
// splits nor the colour list apply.
void RevolvedMeshBuilder::FinishModelNode(ModelNode& node) {
    node.DestroyChildren();
    node.Init();
    // One part entry per distinct colour, made before any vertex points into them.
    std::vector<int32_t> partOf(variants.size(), 0);
    for (size_t k = 0; k < variants.size(); ++k) {
        const RgbColour& colour = variants[k].colour;
        auto found = std::find_if(node.ownParts.begin(), node.ownParts.end(),
                                  [&](const ModelPart& p) { return SameColour(p.colour, colour); });
        if (found == node.ownParts.end()) {
            node.ownParts.emplace_back();
            node.ownParts.back().colour = colour;
            found = node.ownParts.end() - 1;
        }
        partOf[k] = static_cast<int32_t>(found - node.ownParts.begin());
    }
    std::vector<uint16_t> index(variants.size(), 0);
    for (int32_t slot = 0; slot < static_cast<int32_t>(slots.size()); ++slot) {
        const Slot& s = slots[static_cast<size_t>(slot)];
        MaterialGroup group;
        group.material = s.material;
        group.flags = static_cast<uint8_t>((s.firstFlag ? 1 : 0) | (s.secondFlag ? 2 : 0));
        group.firstVertex = static_cast<int32_t>(node.vertices.size());
        group.firstTriangle = static_cast<int32_t>(node.triangles.size());
        for (const Vertex& v : vertices) {
            const FixedVec3* slotNormal = nullptr;
            for (int32_t k = v.firstVariant; k >= 0; k = variants[static_cast<size_t>(k)].next) {
                const Variant& variant = variants[static_cast<size_t>(k)];
                if (variant.slot != slot) continue;
                // Variants of one vertex in the same slot share the normal of the first in the
                // chain, so a change of colour alone does not break the shading.
                if (!slotNormal) slotNormal = &variant.normal;
                ModelVertex out;
                out.position = v.position;
                out.normal = *slotNormal;
                out.u = v.u;
                out.v = v.v;
                out.part = &node.ownParts[static_cast<size_t>(partOf[static_cast<size_t>(k)])];
                index[static_cast<size_t>(k)] = static_cast<uint16_t>(node.vertices.size());
                node.vertices.push_back(out);
            }
        }
        // This slot's vertices have just been numbered, and a triangle uses only variants of its
        // own slot, so the indices read here are already set.
        for (const Triangle& t : triangles) {
            if (t.slot != slot) continue;
            ModelNodeTriangle out;
            for (int c = 0; c < 3; ++c) out.corners[c] = index[static_cast<size_t>(t.variants[c])];
            node.triangles.push_back(out);
        }
        group.vertexCount = static_cast<int32_t>(node.vertices.size()) - group.firstVertex;
        group.triangleCount = static_cast<int32_t>(node.triangles.size()) - group.firstTriangle;
        node.groups.push_back(group);
    }
    node.ComputeRadius();
}

} // namespace qv
