/*
 * Builds drawable nodes from a loaded object model, then draws them or writes their geometry into
 * meshes. BuildModelNode collects one level of detail into shared vertices in g_work, settles each
 * vertex on one surface, and lays the node's arrays out group by group, with triangle corners as
 * indices into the whole node. The draw methods place and light those vertices on the CPU and push
 * them in batches, while BuildMesh and BuildLitMesh turn the same kind of groups into mesh parts
 * or lit groups. Groups copy their surface's material during the build, so materials have to be
 * resolved beforehand. Vertices and triangles hold pointers into the model's part tables, so the
 * model must outlive its nodes. g_work and g_draw are shared by all nodes, so builds must not
 * overlap, and neither must draws.
 */
#include "gfx/model_node.h"

#include "gfx/lit_mesh.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/model_mapping.h"
#include "gfx/model_materials.h"
#include "gfx/object_model.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_state_cache.h"
#include "gfx/skin_use.h"
#include "gfx/textures.h"
#include "gfx/transforms.h"
#include "gfx/vertex_lighting.h"
#include "gfx/view_pose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstdio>
#include <numbers>
#include <string_view>

namespace qv {

namespace {

// Serves both as the end of a point's vertex chain and as VertexFor's answer when the vertex limit
// is reached.
inline constexpr int32_t kNoVertex = -1;

// A vertex while the geometry is built: its chain (the other vertices of the
// same point and side, one per part-table entry) and its normal sum.
struct WorkVertex {
    ModelVertex vertex;
    // Index into GeometryWork::vertices, not a pointer, because that vector moves its elements as
    // it grows.
    int32_t next = kNoVertex;
    uint8_t partIndex = 0;
    // Set once a triangle with non-zero smoothing touches the vertex; from then on triangles with
    // smoothing 0 no longer count towards its normal.
    bool smoothed = false;
    // Sums in 1/65536 units. Integers make the total independent of the order of adding, and there
    // is ample room: the largest single term, 8192 x 255 x pi x 65536, is about 4.3e11.
    int64_t normalSum[3] = {};
};

// Corners index GeometryWork::vertices, not the model's points; GroupGeometry later translates
// them to the node's own numbering.
struct WorkTriangle {
    int32_t corners[3] = {};
    const ModelPart* part = nullptr;
    uint16_t mapping = 0;
};

// The builder's work arrays, kept between builds so a rebuild allocates nothing new.
struct GeometryWork {
    // Two chain heads per model point: index 0 for the plain side, 1 for the mirrored side.
    std::vector<std::array<int32_t, 2>> pointSlots;
    std::vector<WorkVertex> vertices;
    std::vector<WorkTriangle> triangles;
    std::vector<uint8_t> surfaceUsed;
    std::vector<uint8_t> mappingPlainOnly; // the mapping uses its plain-side surface for both sides
    // Work vertex index to its place in the node's vertex array; kNoVertex until the vertex's
    // surface is laid out.
    std::vector<int32_t> newIndex;
    std::vector<int32_t> vertexSurface;
    std::vector<int32_t> firstOfSurface, bySurface, triangleStart, trianglesBySurface, fill;
};
// Each build overwrites all of this. Child nodes can be built recursively because the parent's
// geometry has already been copied into its node by the time the first child starts.
GeometryWork g_work;

// Rounded half away from zero, without a library call (the builder rounds
// three values per triangle corner).
int64_t Rounded(double x) { return static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5); }

// acos to within 2e-8 (a polynomial in x times sqrt(1 - x)): the weight of a
// corner in the smoothed normals, where the library's or the deterministic
// maths' full precision buys nothing.
double CornerAcos(double x) {
    const double a = std::fabs(x);
    const double p =
        ((((((-0.0012624911 * a + 0.0066700901) * a - 0.0170881256) * a + 0.0308918810) * a - 0.0501743046) * a +
          0.0889789874) *
             a -
         0.2145988016) *
            a +
        1.5707963050;
    // Needs a <= 1, or the square root gives NaN; AddFaceNormal clamps its cosine for this reason.
    const double r = std::sqrt(1 - a) * p;
    // The polynomial covers 0 to 1, and negative inputs use acos(-x) = pi - acos(x). For x = -0.5
    // the fit gives about 1.0472 and the result is about 2.0944.
    return x < 0 ? std::numbers::pi - r : r;
}

// Rounds halves away from zero, so a point and its mirror image scale to exact opposites: 3 and -3
// at scale 0.5 become 2 and -2.
int32_t Scaled(int32_t value, float scale) {
    if (scale == 1.0f) return value;
    return static_cast<int32_t>(std::lround(static_cast<double>(value) * scale));
}

struct Vec {
    double x, y, z;
};
Vec ToMetres(const FixedVec3& p) { return {p.x / 65536.0, p.y / 65536.0, p.z / 65536.0}; }
Vec Sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }

// The vertex of `point` on `side` for part-table entry `partIndex`, made when the chain has none.
int32_t VertexFor(const ObjectModel& model, int32_t point, int side, uint8_t partIndex, const ModelPart& part,
                  float xScale, float yzScale) {
    GeometryWork& w = g_work;
    const ModelPoint& p = model.points[static_cast<size_t>(point)];
    // The side is folded to 0 before the slot is chosen, so such a vertex is not negated in x,
    // does not carry kVertexMirroredSide, and takes its mapping's plain surface.
    if (p.flags & kPointSharedMirror) side = 0; // both sides share one vertex
    // This refers into pointSlots, which does not change size here, so it stays valid when the
    // vertices vector grows below.
    int32_t& slot = w.pointSlots[static_cast<size_t>(point)][static_cast<size_t>(side)];
    for (int32_t i = slot; i != kNoVertex; i = w.vertices[static_cast<size_t>(i)].next) {
        if (w.vertices[static_cast<size_t>(i)].partIndex == partIndex) return i;
    }
    // Vertices already in the chain are still found at the limit; the refusal applies to a new
    // one.
    if (static_cast<int32_t>(w.vertices.size()) >= kMaxNodeVertices) return kNoVertex;
    WorkVertex made;
    made.vertex.bone = p.partIndex; // moves it only when a pose is given
    made.vertex.mapping = static_cast<uint8_t>(part.mapping);
    // Of the point's flags just the darkening bits are carried over. The mirrored-side bit is what
    // VertexSurface reads later to choose between the mapping's two surfaces.
    made.vertex.flags = static_cast<uint8_t>((p.flags & kPointDarkenMask) | (side ? kVertexMirroredSide : 0));
    made.vertex.position = {Scaled(side ? -p.position.x : p.position.x, xScale), Scaled(p.position.y, yzScale),
                            Scaled(p.position.z, yzScale)};
    made.vertex.part = &part;
    made.partIndex = partIndex;
    // The new vertex goes to the front of the chain, so it must take the old head before the slot
    // is overwritten.
    made.next = slot;
    slot = static_cast<int32_t>(w.vertices.size());
    w.vertices.push_back(made);
    return slot;
}

// Adds the triangle's face normal to its corners' normal sums, each weighted by the corner's angle.
void AddFaceNormal(const WorkTriangle& t, uint8_t smoothing) {
    GeometryWork& w = g_work;
    Vec p[3];
    // These positions are already mirrored and scaled, so the normals fit the stretched shape
    // rather than the model's original one.
    for (int c = 0; c < 3; ++c) p[c] = ToMetres(w.vertices[static_cast<size_t>(t.corners[c])].vertex.position);
    // The cross product's length is twice the triangle's area, so large faces weigh more in the
    // sums than small ones.
    Vec n = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
    const double n2 = Dot(n, n);
    // Caps the weight of very large faces while keeping their direction: a normal of (0, 0, 10000)
    // becomes (0, 0, 8192).
    if (n2 > 8192.0 * 8192.0) {
        const double length = std::sqrt(n2);
        n = {n.x * 8192 / length, n.y * 8192 / length, n.z * 8192 / length};
    }
    // Smoothing above 1 is a weight on top of area and angle, so 3 counts three times as much as
    // 1. Smoothing 0 is not a weight of nothing: such a face still shapes vertices that no
    // smoothed face touches.
    if (smoothing > 1) n = {n.x * smoothing, n.y * smoothing, n.z * smoothing};
    // Edge c runs from corner c to the next; corner c lies between edges c - 1 and c.
    const Vec edge[3] = {Sub(p[1], p[0]), Sub(p[2], p[1]), Sub(p[0], p[2])};
    const double edgeLength[3] = {Length(edge[0]), Length(edge[1]), Length(edge[2])};
    for (int c = 0; c < 3; ++c) {
        WorkVertex& v = w.vertices[static_cast<size_t>(t.corners[c])];
        // The first smoothed face at a vertex throws away what plain faces had added, and plain
        // faces arriving later are skipped. With faces of smoothing 0, 2 and 0 at one vertex, the
        // second alone decides the normal, whatever order they come in.
        if (smoothing != 0) {
            if (!v.smoothed) {
                v.smoothed = true;
                v.normalSum[0] = v.normalSum[1] = v.normalSum[2] = 0;
            }
        } else if (v.smoothed) {
            continue;
        }
        const int previous = (c + 2) % 3;
        const double lengths = edgeLength[previous] * edgeLength[c];
        // A corner on an edge of almost no length has no usable angle and would divide by nearly
        // zero. Two edges of 0.5 mm give 0.00000025 and are skipped.
        if (lengths < 0.000001) continue;
        const double cosine = std::clamp(Dot(edge[previous], edge[c]) / lengths, -1.0, 1.0);
        // The edges run round the triangle, so the angle between two successive directions is the
        // outer one. In an equilateral triangle the cosine is -0.5, acos gives 120 degrees, and
        // the interior angle is 60.
        const double angle = std::numbers::pi - CornerAcos(cosine); // the corner's interior angle
        v.normalSum[0] += Rounded(n.x * angle * 65536);
        v.normalSum[1] += Rounded(n.y * angle * 65536);
        v.normalSum[2] += Rounded(n.z * angle * 65536);
    }
}

// Steps 1-5 of the build: the chosen triangles' vertices, shared per point,
// side and part, and their smoothed normals.
void BuildVertices(const ObjectModel& model, int32_t lod, int32_t partGroup, float xScale, float yzScale,
                   uint32_t variantMask) {
    GeometryWork& w = g_work;
    // Must be sized to the model's points before VertexFor indexes it, and emptied so that no
    // chain from an earlier build is followed.
    w.pointSlots.assign(model.points.size(), {kNoVertex, kNoVertex});
    w.vertices.clear();
    w.triangles.clear();
    const auto pointCount = static_cast<int32_t>(model.points.size());
    // A part group outside the table makes the loop below run zero times, which leaves the node
    // without geometry instead of reading past the table.
    const bool hasGroup = partGroup >= 0 && partGroup < model.parts.groupCount;
    // Walking group by group emits triangles in group order, not table order: a table with groups
    // 1, 0, 1 gives the group 0 triangle first. Vertex numbering follows from this order.
    for (int32_t g = 0; g < model.groupCount && hasGroup; ++g) {
        for (const ModelTriangle& triangle : model.triangles) {
            // A triangle stays when its variant's bit is set in the mask: mask 9 (binary 1001)
            // keeps variants 0 and 3. The "& 31" keeps the shift within the mask's width, as a
            // longer shift is undefined.
            if (triangle.group != g || triangle.lod != lod || !((variantMask >> (triangle.variant & 31)) & 1))
                continue;
            if (triangle.part >= model.parts.entriesPerGroup) continue;
            const bool named = std::all_of(triangle.corners.begin(), triangle.corners.end(), [&](uint16_t corner) {
                return (corner & kCornerPointMask) < pointCount;
            });
            if (!named) continue; // the reader refuses such models
            // The same part number leads to a different entry in each part group, and so possibly
            // to another colour and mapping. The address taken here ends up in the node's vertices
            // and triangles.
            const ModelPart& part = model.parts.Entry(partGroup, triangle.part);
            const int copies = (triangle.flags & kTriangleMirrored) ? 2 : 1;
            for (int copy = 0; copy < copies; ++copy) {
                if (static_cast<int32_t>(w.triangles.size()) >= kMaxNodeTriangles) return;
                const bool mirroredCopy = copy == 1;
                WorkTriangle built;
                built.part = &part;
                built.mapping = part.mapping;
                // Negating x reverses a triangle's winding, so the two copies must take their
                // corners in opposite orders to face the same way relative to their surface.
                for (int c = 0; c < 3; ++c) {
                    // The plain copy walks the corners backwards, the mirrored copy forwards.
                    const uint16_t corner = triangle.corners[static_cast<size_t>(mirroredCopy ? c : 2 - c)];
                    // The mirrored copy swaps sides: a corner marked as mirrored lies on side 1 in
                    // the plain copy and on side 0 in the mirrored one, and an unmarked corner the
                    // other way round.
                    const int side = mirroredCopy != ((corner & kCornerMirroredSide) != 0) ? 1 : 0;
                    built.corners[c] =
                        VertexFor(model, corner & kCornerPointMask, side, triangle.part, part, xScale, yzScale);
                    if (built.corners[c] == kNoVertex) return; // the vertex limit: the rest is left out
                }
                // Runs once all three corners have a vertex, so a triangle that was refused part
                // way adds nothing to the sums.
                AddFaceNormal(built, triangle.smoothing);
                w.triangles.push_back(built);
            }
        }
    }
    for (WorkVertex& v : w.vertices) {
        const double x = static_cast<double>(v.normalSum[0]);
        const double y = static_cast<double>(v.normalSum[1]);
        const double z = static_cast<double>(v.normalSum[2]);
        const double length = std::sqrt(x * x + y * y + z * z);
        // Turns the sum into a unit normal with 65536 as 1.0: a sum of (30000, 0, 40000) has
        // length 50000 and gives (39322, 0, 52429).
        if (length > 15) {
            v.vertex.normal = {static_cast<int32_t>(Rounded(x / length * 65536)),
                               static_cast<int32_t>(Rounded(y / length * 65536)),
                               static_cast<int32_t>(Rounded(z / length * 65536))};
        } else {
            // Faces that cancel out, or corners without a usable angle, leave no meaningful
            // direction. The normal stays zero, which also avoids dividing by nearly nothing.
            v.vertex.normal = {};
        }
    }
}

// The surface a vertex takes from its mapping on its side.
int32_t VertexSurface(const ObjectModel& model, const ModelVertex& v) {
    // The result is -1 for a mapping outside the table. Otherwise the lookup needs
    // g_work.mappingPlainOnly sized for this same model, so it works just within a build, after
    // BuildGeometry has reset that array.
    if (v.mapping >= model.mappings.size()) return -1;
    const ModelMapping& mapping = model.mappings[v.mapping];
    const bool mirrored = (v.flags & kVertexMirroredSide) && !g_work.mappingPlainOnly[v.mapping];
    return mirrored ? mapping.mirroredSurface : mapping.plainSurface;
}

// Marks the surfaces the built triangles use through their parts' mappings (both sides).
void MarkUsedSurfaces(const ObjectModel& model) {
    GeometryWork& w = g_work;
    w.surfaceUsed.assign(model.surfaces.size(), 0);
    for (const WorkTriangle& t : w.triangles) {
        if (t.mapping >= model.mappings.size()) continue;
        const ModelMapping& mapping = model.mappings[t.mapping];
        // Both sides are marked although a mapping may later switch to its plain surface for both.
        // The mirrored surface can then stay marked with no vertices, and GroupGeometry drops it.
        // Surface numbers outside the table, negatives included, are passed over.
        for (int32_t s : {mapping.plainSurface, mapping.mirroredSurface}) {
            if (s >= 0 && s < static_cast<int32_t>(w.surfaceUsed.size())) w.surfaceUsed[static_cast<size_t>(s)] = 1;
        }
    }
}

// The surface each vertex joins (-1 none), after the mappings switched so far.
void ComputeVertexSurfaces(const ObjectModel& model) {
    // The result goes stale as soon as a mapping is switched, which is why SwitchStraddlingMapping
    // and GroupGeometry both recompute it before reading it.
    GeometryWork& w = g_work;
    w.vertexSurface.resize(w.vertices.size());
    for (size_t i = 0; i < w.vertices.size(); ++i) {
        const int32_t s = VertexSurface(model, w.vertices[i].vertex);
        w.vertexSurface[i] = s >= 0 && s < static_cast<int32_t>(w.surfaceUsed.size()) && w.surfaceUsed[static_cast<size_t>(s)] ? s : -1;
    }
}

// Groups are built surface by surface, and a triangle with only some corners
// in the group being built moves its mapping to the plain-side surface for
// both sides and the grouping starts again (at most once per mapping). This
// finds the triangle that grouping would meet first and switches its
// mapping; false when no triangle straddles groups any more.
bool SwitchStraddlingMapping(const ObjectModel& model) {
    GeometryWork& w = g_work;
    ComputeVertexSurfaces(model);
    int32_t bestSurface = INT32_MAX;
    int32_t bestMapping = -1;
    for (const WorkTriangle& t : w.triangles) {
        const int32_t a = w.vertexSurface[static_cast<size_t>(t.corners[0])];
        const int32_t b = w.vertexSurface[static_cast<size_t>(t.corners[1])];
        const int32_t c = w.vertexSurface[static_cast<size_t>(t.corners[2])];
        if (a == b && b == c) continue;
        // A mapping already switched is not chosen again. Without this, the loop in BuildGeometry
        // could keep picking the same one for ever.
        if (t.mapping >= w.mappingPlainOnly.size() || w.mappingPlainOnly[t.mapping]) continue;
        int32_t lowest = INT32_MAX;
        for (int32_t s : {a, b, c}) {
            if (s >= 0) lowest = std::min(lowest, s);
        }
        // Grouping runs in surface order, so it meets a triangle at the lowest surface among its
        // corners. Given one triangle over surfaces 2 and 5 and another over 1 and 4, the second
        // one's mapping is switched. On a tie the earlier triangle wins. At least one corner has a
        // real surface here, since three times -1 counts as equal and was passed over.
        if (lowest < bestSurface) {
            bestSurface = lowest;
            bestMapping = t.mapping;
        }
    }
    if (bestMapping < 0) return false;
    w.mappingPlainOnly[static_cast<size_t>(bestMapping)] = 1;
    return true;
}

// The texture name a surface shows; empty without one.
std::string_view SurfaceTextureName(const ObjectModel& model, int32_t surface) {
    // The surface must be a valid index; its texture number need not be, and one past the table
    // gives an empty name. Two such surfaces therefore compare as having the same name when groups
    // are merged.
    const uint8_t texture = model.surfaces[static_cast<size_t>(surface)].texture;
    return texture < model.textures.size() ? NameView(model.textures[texture].name) : std::string_view();
}

// Step 7: one group per used surface in order, its vertices and the triangles
// wholly inside it; a group like the one before it (material and flags) is
// merged into it, empty ones are dropped. Without materials (a tree built
// without graphics, which each car draws with materials of its own by the
// groups' surfaces) only surfaces of one texture name merge.
void GroupGeometry(const ObjectModel& model, ModelNode& node) {
    GeometryWork& w = g_work;
    node.vertices.clear();
    node.triangles.clear();
    node.groups.clear();
    node.alphaGroup = 255;
    node.alphaTest = 0;
    // By now no more mappings will switch, so this is the final surface of each vertex.
    ComputeVertexSurfaces(model);
    node.vertices.reserve(w.vertices.size());
    node.triangles.reserve(w.triangles.size());
    w.newIndex.assign(w.vertices.size(), kNoVertex);
    const size_t surfaceCount = model.surfaces.size();
    // Vertices and whole triangles by surface, each in their own order.
    w.firstOfSurface.assign(surfaceCount + 1, 0);
    for (int32_t s : w.vertexSurface) {
        // Counted one place ahead so that the running sum below turns the counts into start
        // positions.
        if (s >= 0) ++w.firstOfSurface[static_cast<size_t>(s) + 1];
    }
    // Vertex counts of 3, 0 and 2 give 0, 3, 3, 5: surface s owns the entries from
    // firstOfSurface[s] up to, but not including, firstOfSurface[s + 1].
    for (size_t s = 0; s < surfaceCount; ++s) w.firstOfSurface[s + 1] += w.firstOfSurface[s];
    w.bySurface.resize(w.firstOfSurface[surfaceCount]);
    // A moving copy of the starts: filling advances it, while firstOfSurface keeps the ranges for
    // the layout loop below.
    w.fill.assign(w.firstOfSurface.begin(), w.firstOfSurface.end() - 1);
    for (size_t i = 0; i < w.vertices.size(); ++i) {
        const int32_t s = w.vertexSurface[i];
        if (s >= 0) w.bySurface[static_cast<size_t>(w.fill[static_cast<size_t>(s)]++)] = static_cast<int32_t>(i);
    }
    w.triangleStart.assign(surfaceCount + 1, 0);
    // Counts the triangles whose three corners share one surface; the others find no place in any
    // group and are left out.
    for (const WorkTriangle& t : w.triangles) {
        const int32_t s = w.vertexSurface[static_cast<size_t>(t.corners[0])];
        if (s >= 0 && s == w.vertexSurface[static_cast<size_t>(t.corners[1])] &&
            s == w.vertexSurface[static_cast<size_t>(t.corners[2])])
            ++w.triangleStart[static_cast<size_t>(s) + 1];
    }
    for (size_t s = 0; s < surfaceCount; ++s) w.triangleStart[s + 1] += w.triangleStart[s];
    w.trianglesBySurface.resize(w.triangleStart[surfaceCount]);
    w.fill.assign(w.triangleStart.begin(), w.triangleStart.end() - 1);
    for (size_t i = 0; i < w.triangles.size(); ++i) {
        // This must select exactly the triangles counted above, or the writes would run out of
        // their surface's range.
        const WorkTriangle& t = w.triangles[i];
        const int32_t s = w.vertexSurface[static_cast<size_t>(t.corners[0])];
        if (s >= 0 && s == w.vertexSurface[static_cast<size_t>(t.corners[1])] &&
            s == w.vertexSurface[static_cast<size_t>(t.corners[2])])
            w.trianglesBySurface[static_cast<size_t>(w.fill[static_cast<size_t>(s)]++)] = static_cast<int32_t>(i);
    }

    for (size_t s = 0; s < surfaceCount; ++s) {
        if (!w.surfaceUsed[s]) continue;
        const ModelSurface& surface = model.surfaces[s];
        MaterialGroup group;
        group.surface = static_cast<int32_t>(s);
        group.material = surface.material;
        int32_t alphaClass = 0;
        // Class 2 or higher marks the group as alpha, while class 1 sets the alpha test flag for
        // the whole node. A surface without a valid texture counts as class 0.
        if (surface.texture < model.textures.size()) alphaClass = TextureAlphaClass(model.textures[surface.texture]);
        if (alphaClass >= 2) group.flags |= kGroupAlpha;
        if (alphaClass == 1) node.alphaTest = 1;
        if (surface.materialByte) group.flags |= kGroupMaterialByte;
        group.flags |= surface.flags & kSurfaceDrawGroupMask;
        group.firstVertex = static_cast<int32_t>(node.vertices.size());
        group.firstTriangle = static_cast<int32_t>(node.triangles.size());
        for (int32_t k = w.firstOfSurface[s]; k < w.firstOfSurface[s + 1]; ++k) {
            const auto i = static_cast<size_t>(w.bySurface[static_cast<size_t>(k)]);
            const ModelVertex& v = w.vertices[i].vertex;
            w.newIndex[i] = static_cast<int32_t>(node.vertices.size());
            ModelVertex out = v;
            // A vertex reaches this point with a surface, which VertexSurface gives just to those
            // with a mapping in range, so the lookup cannot overrun. The coordinates come from the
            // scaled position.
            const TexCoord uv = MappingTexCoords(model.mappings[v.mapping], surface, v.position);
            out.u = uv.u;
            out.v = uv.v;
            node.vertices.push_back(out);
        }
        for (int32_t k = w.triangleStart[s]; k < w.triangleStart[s + 1]; ++k) {
            const WorkTriangle& t = w.triangles[static_cast<size_t>(w.trianglesBySurface[static_cast<size_t>(k)])];
            ModelNodeTriangle out;
            // Every corner of these triangles lies on this surface, so the vertex loop just above
            // has already given each its new index.
            for (int c = 0; c < 3; ++c)
                out.corners[c] = static_cast<uint16_t>(w.newIndex[static_cast<size_t>(t.corners[c])]);
            out.part = t.part;
            node.triangles.push_back(out);
        }
        group.vertexCount = static_cast<int32_t>(node.vertices.size()) - group.firstVertex;
        group.triangleCount = static_cast<int32_t>(node.triangles.size()) - group.firstTriangle;
        // A surface marked as used can end up without vertices when its mapping switched sides. It
        // has no whole triangles either, so nothing needs to be taken back.
        if (group.vertexCount == 0) continue;
        // Extending the counts is enough, because the new vertices and triangles directly follow
        // those of the last group and corners are numbered across the node. The merged group keeps
        // the first one's surface number. Surfaces of one material with another group between them
        // stay apart.
        if (!node.groups.empty() && node.groups.back().material == group.material &&
            node.groups.back().flags == group.flags &&
            (group.material || SurfaceTextureName(model, node.groups.back().surface) ==
                                   SurfaceTextureName(model, group.surface))) {
            node.groups.back().vertexCount += group.vertexCount;
            node.groups.back().triangleCount += group.triangleCount;
        } else {
            node.groups.push_back(group);
        }
        // Remembers the first alpha group. This comes after the merge or the push, so the last
        // group is the one that took this surface. The index is held to 254 because 255 means that
        // there is none.
        if ((group.flags & kGroupAlpha) && node.alphaGroup == 255)
            node.alphaGroup = static_cast<uint8_t>(std::min<size_t>(node.groups.size() - 1, 254));
    }
}

// The steps depend on their order: marking needs the built triangles, the switching flags must be
// cleared before any vertex asks for its surface, and grouping needs all switching finished.
void BuildGeometry(const ObjectModel& model, ModelNode& node, int32_t lod, int32_t partGroup, float xScale,
                   float yzScale, uint32_t variantMask) {
    BuildVertices(model, lod, partGroup, xScale, yzScale, variantMask);
    MarkUsedSurfaces(model);
    g_work.mappingPlainOnly.assign(model.mappings.size(), 0);
    // Ends because each round that returns true sets one mapping's flag from 0 to 1: five mappings
    // allow at most five switches.
    while (SwitchStraddlingMapping(model)) {
    }
    GroupGeometry(model, node);
}

void SetNodeFrame(const ObjectModel& model, ModelNode& node, int32_t lod) {
    node.modelType = model.type;
    node.alphaGroup = 255;
    node.alphaTest = 0;
    FixedMat3 rotation;
    FixedRotationZXY(rotation, model.rotation[2], model.rotation[0], model.rotation[1]);
    SetFixedTransform(node.transform, rotation, model.position);
    // Level 0 starts at distance 0, and each further level starts where the one before it ends:
    // level 2 runs from lodDistances[1] to lodDistances[2].
    node.nearDistance = lod > 0 ? model.lodDistances[static_cast<size_t>(lod - 1)] : 0;
    node.farDistance = model.lodDistances[static_cast<size_t>(std::min(lod, kMaxModelLods - 1))];
}

} // namespace

void ModelNode::Init() {
    DrawObject::Init();
    vertices.clear();
    triangles.clear();
    groups.clear();
}

void ModelNode::Free() {
    DestroyMesh(&mesh);
    vertices.clear();
    triangles.clear();
    groups.clear();
    ownParts.clear();
    DrawObject::Free();
}

// The radius covers the children as well, so their radii must be computed first; Draw relies on
// this to drop a whole subtree with one test.
void ModelNode::ComputeRadius() {
    float maxSquared = 0;
    for (const ModelVertex& v : vertices) MaxSquaredLength(maxSquared, v.position);
    radius = RadiusWithChildren(maxSquared, *this);
}

// --- meshes ------------------------------------------------------------------------------------

namespace {
// Shared by all nodes and counted up for each mesh built, giving the names SUB0, SUB1 and so on.
int32_t g_subMeshCounter = 0;

// The colour of the vertex's part; white for a vertex of none.
RgbColour PartColour(const ModelVertex& v) {
    return v.part ? v.part->colour : RgbColour{255, 255, 255, 0};
}

uint32_t VertexColour(const ModelVertex& v) {
    const RgbColour c = PartColour(v);
    // Each darkening level halves the colour: red 200 at level 2 becomes 50. Parts flagged as
    // unlit keep their full colour at any level.
    const uint32_t shift = (c.flags & kPartColourUnlit) ? 0 : (v.flags >> 6) & 3;
    return PackColour(c.red >> shift, c.green >> shift, c.blue >> shift);
}
} // namespace

// Texture coordinates and diffuse colour are left at MeshVertex's defaults. AddToMesh fills them
// in afterwards; AddWholeToPart does not.
MeshVertex PlacedVertex(const ModelVertex& v) {
    MeshVertex out;
    out.x = v.position.x * kFixedToMetres;
    out.y = v.position.y * kFixedToMetres;
    out.z = v.position.z * kFixedToMetres;
    out.nx = v.normal.x * kFixedToMetres;
    out.ny = v.normal.y * kFixedToMetres;
    out.nz = v.normal.z * kFixedToMetres;
    return out;
}

void ModelNode::BuildMesh() {
    std::vector<Material*> materials;
    // One mesh part per distinct material: AddToMesh finds a group's part by its material, so
    // separate groups with the same material share one.
    for (const MaterialGroup& g : groups) {
        if (std::find(materials.begin(), materials.end(), g.material) == materials.end()) materials.push_back(g.material);
    }
    char name[16];
    std::snprintf(name, sizeof name, "SUB%d", g_subMeshCounter++);
    mesh = CreateMesh(name);
    mesh->AllocateParts(static_cast<int32_t>(materials.size()), 1);
    for (size_t p = 0; p < materials.size(); ++p)
        mesh->SetPartMaterial(static_cast<int32_t>(p), materials[p], kVertexTypeFromMaterial);
    // The 2 takes opaque and alpha groups alike, as AddToMesh filters just for 0 and 1.
    AddToMesh(*mesh, 2);
    mesh->Finish(false);
}

// The mesh is made on the first call and reused until Free, so the groups and their materials must
// be in place before anyone asks for it.
Mesh* ModelNode::GetMesh() {
    if (!mesh) BuildMesh();
    return mesh;
}

void ModelNode::AddToMesh(Mesh& target, int32_t which) const {
    target.BeginGroup();
    for (const MaterialGroup& g : groups) {
        const bool alpha = (g.flags & kGroupAlpha) != 0;
        // With 0 the alpha groups are left out, with 1 the opaque ones; any other value takes
        // both.
        if ((which == 0 && alpha) || (which == 1 && !alpha)) continue;
        MeshPart* part = target.FindPart(g.material);
        // A group whose material has no part in the target is left out, so the caller decides what
        // is taken by the parts it sets up.
        if (!part) continue;
        int32_t partTriangles = 0;
        int32_t base = 0;
        part->GetGroupCounts(partTriangles, base);
        if (base + g.vertexCount > kMaxPartVertices) continue; // refused whole, never wrapped
        part->Reserve(g.triangleCount, g.vertexCount);
        for (int32_t i = g.firstVertex; i < g.firstVertex + g.vertexCount; ++i) {
            const ModelVertex& v = vertices[static_cast<size_t>(i)];
            MeshVertex out = PlacedVertex(v);
            out.u = v.u;
            out.v = v.v;
            out.diffuse = VertexColour(v);
            part->AddVertex(out);
        }
        for (int32_t t = g.firstTriangle; t < g.firstTriangle + g.triangleCount; ++t) {
            const ModelNodeTriangle& tri = triangles[static_cast<size_t>(t)];
            // Corners are numbered across the node and must become positions in the part. With 40
            // vertices already there and a group starting at vertex 100, corner 103 becomes 43.
            part->AddTriangle(base + tri.corners[0] - g.firstVertex, base + tri.corners[1] - g.firstVertex,
                              base + tri.corners[2] - g.firstVertex);
        }
    }
    target.EndGroup();
}

void ModelNode::AddReflectionToMesh(Mesh& target) const {
    // Adds nothing unless the target was given a part with this default material.
    if (MeshPart* part = target.FindPart(DefaultModelMaterial(kMaterialNodeSkin, false)))
        AddWholeToPart(target, *part);
}

// Ignores the groups and sends the whole node to one part, so the corners need just the part's
// existing vertex count added. BeginGroup and EndGroup stay paired even when the vertices do not
// fit.
void ModelNode::AddWholeToPart(Mesh& target, MeshPart& part) const {
    target.BeginGroup();
    int32_t partTriangles = 0;
    int32_t base = 0;
    part.GetGroupCounts(partTriangles, base);
    const auto count = static_cast<int32_t>(vertices.size());
    if (base + count <= kMaxPartVertices) { // refused whole, never wrapped
        part.Reserve(static_cast<int32_t>(triangles.size()), count);
        for (const ModelVertex& v : vertices) part.AddVertex(PlacedVertex(v)); // white
        for (const ModelNodeTriangle& t : triangles)
            part.AddTriangle(base + t.corners[0], base + t.corners[1], base + t.corners[2]);
    }
    target.EndGroup();
}

// --- drawing ---------------------------------------------------------------------------------

namespace {

// Where each vertex went in the current batch (-1 not yet) and its place in view space.
struct DrawWork {
    std::vector<int32_t> pushed;
    std::vector<Vec3f> at;
    std::vector<FixedNormal> normal;
    // Holds the newly composed bones in DrawPosedCached, so they can be compared with the cache
    // before replacing its own.
    std::vector<FixedTransform> bones;
    PosedVertexCache posed; // the uncached posed drawing's vertices
};
// Shared by all nodes. Draw and DrawTransformed finish their children before DrawGroups fills
// these arrays, so the recursion does not overwrite a parent's values.
DrawWork g_draw;

FixedNormal Rotated(const FixedMat3& m, const FixedVec3& n) {
    FixedVec3 out;
    MulFixedMat3Vec(m, n, out);
    return {out.x, out.y, out.z};
}

// A skin drawn this frame is kept when skins are purged.
void MarkDrawn(const Material* material) {
    if (material && material->texture) MarkSkinDrawn(material->texture);
}

void ComposeBones(const FixedTransform& parent, const FixedTransform* bones, int32_t boneCount,
                  std::vector<FixedTransform>& composed) {
    // A negative count is treated as no bones, since converting it to size_t would ask for an
    // enormous array.
    composed.resize(static_cast<size_t>(std::max(boneCount, 0)));
    for (size_t b = 0; b < composed.size(); ++b) ComposeFixedTransforms(parent, bones[b], composed[b]);
}

// Whether posing the vertices now would give what the cache holds.
bool CacheHolds(const PosedVertexCache& cache, const FixedTransform& parent,
                const std::vector<FixedTransform>& composed, const std::vector<ModelVertex>& vertices) {
    // The address and size of the vertex array identify the node that was posed; the other
    // comparisons cover what the placing and lighting depend on. Positions and normals themselves
    // are not compared, so code that edits them in place must drop the cache.
    if (cache.source != vertices.data() || cache.vertices.size() != vertices.size() || cache.parent != parent ||
        cache.bones != composed || cache.light != g_lightEnvironment)
        return false;
    // Part colours are read through pointers into the part table and can change without anything
    // else here changing, so each vertex's colour is compared with the one it was lit with.
    for (size_t i = 0; i < vertices.size(); ++i) {
        const RgbColour now = PartColour(vertices[i]);
        const RgbColour& was = cache.colours[i];
        if (now.red != was.red || now.green != was.green || now.blue != was.blue || now.flags != was.flags)
            return false;
    }
    return true;
}

} // namespace

void ModelNode::DrawGroups(const FixedTransform* bones, int32_t boneCount, bool plainOverride, float depthOffset) {
    DrawWork& w = g_draw;
    const size_t count = vertices.size();
    w.pushed.assign(count, -1);
    w.at.resize(count);
    w.normal.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const ModelVertex& v = vertices[i];
        FixedVec3 p = v.position;
        FixedMat3 rotation = viewTransform.matrix;
        // A bone moves the vertex within the node's frame before the view transform applies. A
        // vertex whose bone number is not below the count follows the node itself.
        if (bones && v.bone < boneCount) {
            FixedTransform composed;
            ComposeFixedTransforms(viewTransform, bones[v.bone], composed);
            TransformFixedPoint(composed, v.position, p);
            rotation = composed.matrix;
        } else {
            TransformFixedPoint(viewTransform, v.position, p);
        }
        w.at[i] = {p.x * kFixedToMetres, p.y * kFixedToMetres, p.z * kFixedToMetres + depthOffset};
        w.normal[i] = Rotated(rotation, v.normal);
    }
    // The positions are already in view space, so the device must not transform them again. The
    // camera's matrix is put back at the end for whatever draws next.
    SetViewIdentity();
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const MaterialGroup& g = groups[gi];
        // Blending is switched on at the first alpha group, stays on for the groups after it, and
        // is switched off after the last.
        if (gi == alphaGroup) SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
        // The override replaces the material just on groups flagged kGroupPlainColour; the others
        // keep theirs.
        Material* material = plainOverride && (g.flags & kGroupPlainColour) ? DefaultMaterial() : g.material;
        MarkDrawn(material);
        BeginBatch3D(material, 0, 0);
        int32_t inBatch = 0;
        for (int32_t t = g.firstTriangle; t < g.firstTriangle + g.triangleCount; ++t) {
            if (inBatch == kNodeBatchTriangles) {
                FlushBatch3D();
                // The stored indices belong to the batch just flushed, so this group's vertices
                // must be pushed again. Between groups no reset is needed, as a vertex belongs to
                // one group.
                for (int32_t i = g.firstVertex; i < g.firstVertex + g.vertexCount; ++i) w.pushed[static_cast<size_t>(i)] = -1;
                BeginBatch3D(material, 0, 0);
                inBatch = 0;
            }
            int32_t corner[3];
            for (int c = 0; c < 3; ++c) {
                const uint16_t i = triangles[static_cast<size_t>(t)].corners[c];
                // A vertex is lit and pushed the first time a triangle of the batch uses it; its
                // other triangles reuse the index.
                if (w.pushed[i] < 0) {
                    const ModelVertex& v = vertices[i];
                    const uint32_t lit = LightModelVertex(w.normal[i], PartColour(v), (v.flags >> 6) & 3);
                    w.pushed[i] = PushVertex3D(w.at[i].x, w.at[i].y, w.at[i].z, v.u, v.v, lit);
                }
                corner[c] = w.pushed[i];
            }
            PushTriangle3D(corner[0], corner[1], corner[2]);
            ++inBatch;
        }
        FlushBatch3D();
    }
    if (alphaGroup != 255) SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    SetViewMatrix(CurrentViewPose().viewMatrix);
}

void ModelNode::Draw(bool children, const FixedTransform& parent, int32_t variant) {
    // An orthographic view skips the sphere test and goes through DrawTransformed, without bones.
    if (CurrentViewPose().orthographicSize != 0) {
        DrawTransformed(children, parent, nullptr, 0, false);
        return;
    }
    ComposeFixedTransforms(parent, transform, viewTransform);
    // The radius includes the children, so an invisible sphere ends the drawing of the whole
    // subtree.
    if (CullSphereAgainstView(viewTransform.position, radius) == kCullInvisible) return;
    if (children) {
        for (auto& child : this->children) child->Draw(true, viewTransform, variant);
    }
    DrawGroups(nullptr, 0, false, 0);
}

void ModelNode::DrawTransformed(bool children, const FixedTransform& parent, const FixedTransform* bones,
                                int32_t boneCount, bool plainOverride) {
    // Stored in the node because the children compose onto it and DrawGroups reads it.
    ComposeFixedTransforms(parent, transform, viewTransform);
    if (children) {
        for (auto& child : this->children) child->DrawTransformed(true, viewTransform, bones, boneCount, plainOverride);
    }
    // The 1000 metres are added to view-space depth alone. In an orthographic view, from which
    // Draw and the posed methods come here, depth changes neither the size nor the place of a
    // point on screen.
    DrawGroups(bones, boneCount, plainOverride, 1000.0f);
}

void ModelNode::PoseVertices(const FixedTransform& parent, PosedVertexCache& posed) const {
    // The caller must already have put the composed bones into posed.bones. The rest of what
    // CacheHolds compares is recorded here, together with the vertices, so that key and contents
    // stay in step.
    const auto boneCount = posed.bones.size();
    posed.source = vertices.data();
    posed.parent = parent;
    posed.light = g_lightEnvironment;
    posed.colours.resize(vertices.size());
    posed.vertices.resize(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const ModelVertex& v = vertices[i];
        // The bones already include the parent's transform, so a vertex without a valid bone takes
        // the parent alone.
        const FixedTransform& bone = v.bone < boneCount ? posed.bones[v.bone] : parent;
        FixedVec3 p;
        TransformFixedPoint(bone, v.position, p);
        posed.colours[i] = PartColour(v);
        posed.vertices[i] = {p.x * kFixedToMetres, p.y * kFixedToMetres, p.z * kFixedToMetres,
                             LightModelVertex(Rotated(bone.matrix, v.normal), posed.colours[i], 0)};
    }
}

void ModelNode::SendPosedVertices(const PosedVertexCache& posed) const {
    SetViewIdentity();
    for (const MaterialGroup& g : groups) {
        MarkDrawn(g.material);
        // A group with more triangles than a batch holds goes in several
        // batches, each with the span of the group's vertices its triangles use.
        for (int32_t first = 0; first < g.triangleCount; first += kNodeBatchTriangles) {
            const int32_t begin = g.firstTriangle + first;
            const int32_t end = g.firstTriangle + std::min(g.triangleCount, first + kNodeBatchTriangles);
            // The span starts inside out, so the first corner sets both ends.
            int32_t low = g.firstVertex + g.vertexCount;
            int32_t high = g.firstVertex - 1;
            for (int32_t t = begin; t < end; ++t) {
                for (const uint16_t corner : triangles[static_cast<size_t>(t)].corners) {
                    low = std::min<int32_t>(low, corner);
                    high = std::max<int32_t>(high, corner);
                }
            }
            BeginBatch3D(g.material, 0, 0);
            // Pushes every vertex from low to high, used or not, so a corner's index in the batch
            // is simply its distance from low. With a span of 210 to 260, 51 vertices go out and
            // corner 215 becomes 5.
            for (int32_t i = low; i <= high; ++i) {
                const PosedVertexCache::Vertex& p = posed.vertices[static_cast<size_t>(i)];
                const ModelVertex& v = vertices[static_cast<size_t>(i)];
                PushVertex3D(p.x, p.y, p.z, v.u, v.v, p.lit);
            }
            for (int32_t t = begin; t < end; ++t) {
                const ModelNodeTriangle& tri = triangles[static_cast<size_t>(t)];
                PushTriangle3D(tri.corners[0] - low, tri.corners[1] - low, tri.corners[2] - low);
            }
            FlushBatch3D();
        }
    }
    SetViewMatrix(CurrentViewPose().viewMatrix);
}

void ModelNode::DrawPosed(const FixedTransform& parent, const FixedTransform* bones, int32_t boneCount) {
    if (CurrentViewPose().orthographicSize != 0) {
        DrawTransformed(false, parent, bones, boneCount, false);
        return;
    }
    PosedVertexCache& posed = g_draw.posed;
    // Must come before PoseVertices, which reads the composed bones from the same structure.
    ComposeBones(parent, bones, boneCount, posed.bones);
    PoseVertices(parent, posed);
    SendPosedVertices(posed);
}

void ModelNode::DrawPosedCached(const FixedTransform& parent, const FixedTransform* bones, int32_t boneCount,
                                PosedVertexCache& cache) {
    if (CurrentViewPose().orthographicSize != 0) {
        DrawTransformed(false, parent, bones, boneCount, false);
        return;
    }
    std::vector<FixedTransform>& composed = g_draw.bones;
    ComposeBones(parent, bones, boneCount, composed);
    if (!CacheHolds(cache, parent, composed, vertices)) {
        // The cache takes over the new bones first, because PoseVertices places the vertices with
        // them. When the cache still holds, the stored vertices are sent without placing or
        // lighting them again.
        cache.bones = composed;
        PoseVertices(parent, cache);
    }
    SendPosedVertices(cache);
}

namespace {

// A tree built from a mirrored copy points into the copy's part tables: moved
// to the same entries of the model the copy was made from (mirroring keeps
// the tables), walking the children in the order they were built.
void PointIntoModel(ModelNode& node, const ObjectModel& copy, const ObjectModel& original, int32_t childMode) {
    // An entry is carried over by its position in the table: the copy's entry 5 becomes the
    // original's entry 5. A position past the original's table gives null, which PartColour shows
    // as white.
    auto moved = [&](const ModelPart* part) -> const ModelPart* {
        if (!part || copy.parts.entries.empty()) return part;
        const ModelPart* first = copy.parts.entries.data();
        const auto at = static_cast<size_t>(part - first);
        return at < original.parts.entries.size() ? &original.parts.entries[at] : nullptr;
    };
    for (ModelVertex& v : node.vertices) v.part = moved(v.part);
    for (ModelNodeTriangle& t : node.triangles) t.part = moved(t.part);
    if (childMode != kNodeChildren && childMode != kNodeChildrenWithSkins) return;
    // Counts through the children while i counts through the sub-models, as the two can differ: a
    // flagged sub-model followed by a plain one gives children 0 and 1, then child 2.
    size_t k = 0;
    for (size_t i = 0; i < copy.subModels.size() && k < node.children.size(); ++i) {
        // A mirrored sub-model gave two children, both pointing into the copy's sub-model.
        const size_t built = (copy.subModels[i].flags & kModelMirroredCopy) ? 2 : 1;
        for (size_t b = 0; b < built && k < node.children.size(); ++b) {
            // The cast holds for trees made by BuildModelNode, which adds nothing but ModelNode
            // children.
            auto* child = static_cast<ModelNode*>(node.children[k++].get());
            PointIntoModel(*child, copy.subModels[i], original.subModels[i], childMode);
        }
    }
}

} // namespace

// The node keeps pointers into the model's part tables, so those tables must neither move nor be
// freed while it is in use.
void BuildModelNode(const ObjectModel& model, ModelNode& node, int32_t lod, int32_t childMode, int32_t partGroup,
                    float xScale, float yzScale, uint32_t variantMask) {
    node.DestroyChildren();
    node.Init();
    SetNodeFrame(model, node, lod);
    // A level the model does not have still gives a node with its frame and children, just without
    // geometry of its own.
    if (lod >= 0 && lod < model.lodCount) BuildGeometry(model, node, lod, partGroup, xScale, yzScale, variantMask);

    if (childMode == kNodeChildren || childMode == kNodeChildrenWithSkins) {
        for (const ObjectModel& sub : model.subModels) {
            // A sub-model with fewer levels uses its last one: with two levels, a request for
            // level 3 builds level 1.
            const int32_t subLod = std::clamp(lod, 0, sub.lodCount - 1);
            // The inner max keeps the upper bound from falling below 0, which std::clamp does not
            // allow. A sub-model without part groups gets group 0, and BuildVertices then builds
            // nothing for it.
            const int32_t subGroup = std::clamp(partGroup, 0, std::max(sub.parts.groupCount - 1, 0));
            if (sub.flags & kModelMirroredCopy) {
                ObjectModel mirrored = sub;
                mirrored.Mirror();
                auto child = std::make_unique<ModelNode>();
                BuildModelNode(mirrored, *child, subLod, childMode, subGroup, xScale, yzScale, variantMask);
                // The mirrored model is destroyed at the end of this block, so the child's part
                // pointers must be moved to the lasting sub-model before then.
                PointIntoModel(*child, mirrored, sub, childMode);
                node.children.push_back(std::move(child));
            }
            auto child = std::make_unique<ModelNode>();
            BuildModelNode(sub, *child, subLod, childMode, subGroup, xScale, yzScale, variantMask);
            node.children.push_back(std::move(child));
        }
    }
    // Comes last because the radius takes in the children's radii as well as the node's vertices.
    node.ComputeRadius();
}

// --- lit meshes ------------------------------------------------------------------------------

namespace {

// A group of the lit mesh being built: its vertices and triangles (indices
// within the group) until the mesh is laid out.
struct LitBucket {
    // Triangles stay relative to the bucket until the mesh is laid out, since its place among the
    // mesh's vertices is unknown while earlier buckets can still grow.
    LitMeshGroup group;
    std::vector<LitMeshVertex> vertices;
    std::vector<std::array<uint32_t, 3>> triangles;
};

struct LitBuild {
    std::vector<LitBucket> buckets;
    // The extremes start inside out so that the first vertex replaces both.
    int32_t lowestZ = INT32_MAX;
    int32_t highestZ = INT32_MIN;
    uint8_t blendedMaterialByte = kLitMeshNoBlendedMaterial;
    uint8_t environmentByte = 0;
};

// The model's own geometry placed by `placed`, normals turned by `turn`;
// with `merge` each group joins the bucket of its material.
void AppendLitGeometry(const ObjectModel& model, LitBuild& build, const FixedTransform& placed, const FixedMat3& turn,
                       int32_t lod, int32_t partGroup, bool merge) {
    // Just a holder for the grouped geometry, gone when this function returns; what is kept is
    // copied into the buckets by value, along with the material pointers.
    ModelNode scratch;
    BuildGeometry(model, scratch, lod, partGroup, 1.0f, 1.0f, kAllVariants);
    for (const MaterialGroup& g : scratch.groups) {
        LitBucket* bucket = nullptr;
        // The model's own groups are added without merging and so keep their order and number.
        // Sub-model groups join the first bucket with their material, including one of the main
        // model's, whose flags then stay as they were.
        if (merge) {
            for (LitBucket& b : build.buckets) {
                if (b.group.material == g.material) bucket = &b;
                if (bucket) break;
            }
        }
        if (!bucket) {
            build.buckets.emplace_back();
            // Taken after the append, because growing the vector moves the buckets and would leave
            // an earlier pointer dangling.
            bucket = &build.buckets.back();
            bucket->group.material = g.material;
            bucket->group.flags = (g.flags & kGroupMaterialByte) ? kLitGroupSphereMapped : 0;
        }
        const ModelSurface& surface = model.surfaces[static_cast<size_t>(g.surface)];
        if ((g.flags & kGroupAlpha) && build.blendedMaterialByte == kLitMeshNoBlendedMaterial)
            build.blendedMaterialByte = surface.materialByte;
        if (g.flags & kGroupMaterialByte) build.environmentByte = 1;
        // The group's corners are shifted by what the bucket already holds: with 120 vertices
        // there and a group starting at 40, corner 45 becomes 125.
        const auto base = static_cast<uint32_t>(bucket->vertices.size());
        for (int32_t i = g.firstVertex; i < g.firstVertex + g.vertexCount; ++i) {
            const ModelVertex& v = scratch.vertices[static_cast<size_t>(i)];
            build.lowestZ = std::min(build.lowestZ, v.position.z);
            build.highestZ = std::max(build.highestZ, v.position.z);
            const RgbColour colour = PartColour(v);
            FixedVec3 normal;
            MulFixedMat3Vec(turn, v.normal, normal);
            // Set after the turn, so these parts are lit as if facing straight up, whatever their
            // slope or the model's rotation.
            if (colour.flags & kPartColourUpNormal) normal = kFixedUnitZ;
            LitMeshVertex out;
            TransformFixedPoint(placed, v.position, out.position);
            out.nx = normal.x * kFixedToMetres;
            out.ny = normal.y * kFixedToMetres;
            out.nz = normal.z * kFixedToMetres;
            out.u = v.u;
            out.v = v.v;
            LightVertexByNormal(out, colour, {normal.x, normal.y, normal.z}, (v.flags >> 6) & 3);
            bucket->vertices.push_back(out);
        }
        for (int32_t t = g.firstTriangle; t < g.firstTriangle + g.triangleCount; ++t) {
            const ModelNodeTriangle& tri = scratch.triangles[static_cast<size_t>(t)];
            std::array<uint32_t, 3> corners{};
            for (int c = 0; c < 3; ++c)
                corners[static_cast<size_t>(c)] = base + tri.corners[c] - static_cast<uint32_t>(g.firstVertex);
            bucket->triangles.push_back(corners);
        }
    }
}

// Every sub-model (a mirrored copy first for a flagged one) placed by its own
// frame within `placed`, and their sub-models in turn.
void AppendLitSubModels(const ObjectModel& model, LitBuild& build, const FixedTransform& placed, const FixedMat3& turn,
                        int32_t lod, int32_t partGroup) {
    auto append = [&](const ObjectModel& sub) {
        FixedMat3 rotation;
        FixedRotationZXY(rotation, sub.rotation[2], sub.rotation[0], sub.rotation[1]);
        FixedTransform own;
        SetFixedTransform(own, rotation, sub.position);
        FixedTransform subPlaced;
        // Position and normal rotation are carried down side by side: the frame here composes with
        // the parent's, and the turn below multiplies by the same rotation. Changing one without
        // the other would light sub-models from the wrong direction.
        ComposeFixedTransforms(placed, own, subPlaced);
        FixedMat3 subTurn;
        MulFixedMat3(turn, rotation, subTurn);
        const int32_t subLod = std::clamp(lod, 0, sub.lodCount - 1);
        const int32_t subGroup = std::clamp(partGroup, 0, std::max(sub.parts.groupCount - 1, 0));
        AppendLitGeometry(sub, build, subPlaced, subTurn, subLod, subGroup, true);
        AppendLitSubModels(sub, build, subPlaced, subTurn, subLod, subGroup);
    };
    for (const ObjectModel& sub : model.subModels) {
        // The mirrored copy may be temporary here, because the buckets keep computed vertices and
        // no pointers into the model, unlike the node tree.
        if (sub.flags & kModelMirroredCopy) {
            ObjectModel mirrored = sub;
            mirrored.Mirror();
            append(mirrored);
        }
        append(sub);
    }
}

} // namespace

void BuildLitMesh(const ObjectModel& model, LitMesh& mesh, const FixedTransform& transform,
                  const FixedMat3& normalRotation, int32_t lod, int32_t partGroup) {
    // Freed before the level is checked, so a level the model does not have leaves an empty mesh
    // rather than the old one.
    mesh.Free();
    if (lod < 0 || lod >= model.lodCount) return;
    LitBuild build;
    AppendLitGeometry(model, build, transform, normalRotation, lod, partGroup, false);
    // Without geometry of its own the model gives an empty mesh, and its sub-models are not added
    // either.
    if (build.buckets.empty()) return;
    AppendLitSubModels(model, build, transform, normalRotation, lod, partGroup);

    // 64 units of 1/65536 metre are just under a millimetre. The difference is taken in 64 bits
    // because two far-apart 32-bit heights could overflow.
    const bool flat = static_cast<int64_t>(build.highestZ) - build.lowestZ <= 64;
    for (const LitBucket& bucket : build.buckets) {
        // Buckets are laid out one after another, so adding the vertices already in the mesh turns
        // bucket indices into mesh indices.
        const auto first = static_cast<uint32_t>(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(), bucket.vertices.begin(), bucket.vertices.end());
        for (const auto& corners : bucket.triangles) {
            LitMeshTriangle t;
            t.Set(first + corners[0], first + corners[1], first + corners[2]);
            mesh.triangles.push_back(t);
        }
        LitMeshGroup group = bucket.group;
        group.vertexCount = static_cast<int32_t>(bucket.vertices.size());
        group.triangleCount = static_cast<int32_t>(bucket.triangles.size());
        // A flat model's textures are seen at grazing angles: the sharper LOD bias.
        if (flat && group.material && group.material->texture) group.material->texture->lodBiasClass = 3;
        mesh.groups.push_back(group);
    }
    mesh.blendedMaterialByte = build.blendedMaterialByte;
    mesh.environmentByte = build.environmentByte;
}

} // namespace qv
