/*
 * Builds an ObjectModel's lists step by step, where each index handed back feeds a later step: a
 * texture's goes into a surface, a surface's into a mapping, a mapping's into a part, and a part's
 * into the triangles of a MeshPiece. Add turns such shapes into fixed-point points and corner
 * triples. Faults met on the way are kept in error_ until Finish reports them, so a model is ready
 * only once Finish has returned an empty string. CountBuilt stands apart and only reads a model.
 */
#include "tools/datagen/model_builder.h"

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace qv::datagen {

namespace {

// A shape's half may reach this far past the centre line from rounding alone.
constexpr double kCentreTolerance = 0.0005;

} // namespace

ModelBuilder::ModelBuilder(ObjectModel& model, std::string_view name) : model_(model) {
    model_.Init();
    SetName(model_.name, name);
    model_.flags = kModelInitialFlags | kModelNoGroupData | kModelLightNamesRepaired;
    model_.groupCount = 1;
    model_.parts.groupCount = 1;
}

int32_t ModelBuilder::AddTexture(std::string_view name, uint8_t flags) {
    ModelTextureRef texture;
    texture.flags = flags;
    SetName(texture.storedName, name);
    SetName(texture.name, name);
    model_.textures.push_back(texture);
    return static_cast<int32_t>(model_.textures.size()) - 1;
}

int32_t ModelBuilder::AddSurface(std::string_view name, int32_t texture, uint8_t flags, TextureRect rect) {
    ModelSurface surface;
    SetName(surface.name, name);
    surface.texture = static_cast<uint8_t>(texture);
    surface.flags = flags;
    surface.uExtent = rect.uExtent;
    surface.vExtent = rect.vExtent;
    surface.uOffset = rect.uOffset;
    surface.vOffset = rect.vOffset;
    model_.surfaces.push_back(surface);
    return static_cast<int32_t>(model_.surfaces.size()) - 1;
}

int32_t ModelBuilder::AddMapping(std::string_view name, uint8_t projection, double uMin, double uMax,
                                 double vMin, double vMax, int32_t plainSurface, int32_t mirroredSurface,
                                 int8_t rotation) {
    ModelMapping mapping;
    SetName(mapping.name, name);
    mapping.projection = projection;
    mapping.rotation = rotation;
    mapping.uMin = ToFixed(uMin);
    mapping.uMax = ToFixed(uMax);
    mapping.vMin = ToFixed(vMin);
    mapping.vMax = ToFixed(vMax);
    mapping.plainSurface = plainSurface;
    mapping.mirroredSurface = mirroredSurface;
    model_.mappings.push_back(mapping);
    return static_cast<int32_t>(model_.mappings.size()) - 1;
}

int32_t ModelBuilder::AddPlainMapping(std::string_view name, int32_t surface) {
    return AddMapping(name, 0, 0, 0, 0, 0, surface, surface);
}

int32_t ModelBuilder::AddPart(std::string_view name, RgbColour colour, int32_t mapping) {
    ModelPart part;
    part.colour = colour;
    SetName(part.name, name);
    part.mapping = static_cast<uint16_t>(mapping);
    model_.parts.entries.push_back(part);
    return static_cast<int32_t>(model_.parts.entries.size()) - 1;
}

// Welds points that fall on the same fixed-point position, so triangles of one piece share them.
// The lookup starts empty on each call: two pieces that touch keep separate points along the seam.
void ModelBuilder::Add(const MeshPiece& piece, int32_t lod, Side side, uint8_t bone) {
    std::map<std::tuple<int32_t, int32_t, int32_t>, uint16_t> known;
    std::vector<uint16_t> pointIndex(piece.points.size());
    for (size_t i = 0; i < piece.points.size(); ++i) {
        Vec3 p = piece.points[i];
        if (side == Side::Mirrored) {
            // A point at x = -0.0003 is only rounding and moves to 0; one at -0.001 also moves to
            // 0 but sets the error for Finish.
            if (p.x < -kCentreTolerance) error_ = "a mirrored shape reaches past the centre line";
            if (p.x < 0) p.x = 0;
        }
        ModelPoint point;
        point.position = {ToFixed(p.x), ToFixed(p.y), ToFixed(p.z)};
        point.partIndex = bone;
        if (side == Side::Mirrored) {
            point.flags = kPointMirrored;
            if (point.position.x == 0) point.flags |= kPointSharedMirror;
        }
        const auto key = std::make_tuple(point.position.x, point.position.y, point.position.z);
        const auto found = known.find(key);
        if (found != known.end()) {
            pointIndex[i] = found->second;
            continue;
        }
        // The size is the index the new point would get, so the largest index let through is
        // kCornerPointMask itself. A corner also has to carry flags such as kCornerMirroredSide
        // beside the index.
        if (model_.points.size() > kCornerPointMask) {
            error_ = "more points than corners can address";
            return;
        }
        pointIndex[i] = static_cast<uint16_t>(model_.points.size());
        known.emplace(key, pointIndex[i]);
        model_.points.push_back(point);
    }
    for (const MeshTriangle& source : piece.triangles) {
        const uint16_t a = pointIndex[source.corners[0]];
        const uint16_t b = pointIndex[source.corners[1]];
        const uint16_t c = pointIndex[source.corners[2]];
        // Triangles without area add nothing but work.
        const FixedVec3& pa = model_.points[a].position;
        const FixedVec3& pb = model_.points[b].position;
        const FixedVec3& pc = model_.points[c].position;
        // Whole numbers make the test for zero area exact, with no tolerance to choose. They are
        // widened before subtracting because the products grow with the square of the edge length.
        const int64_t u[3] = {int64_t{pb.x} - pa.x, int64_t{pb.y} - pa.y, int64_t{pb.z} - pa.z};
        const int64_t v[3] = {int64_t{pc.x} - pa.x, int64_t{pc.y} - pa.y, int64_t{pc.z} - pa.z};
        // The cross product is zero when welding has merged two corners or when all three lie on
        // one line: u = (2, 0, 0) and v = (4, 0, 0) give zero in all three terms.
        if (u[1] * v[2] - u[2] * v[1] == 0 && u[2] * v[0] - u[0] * v[2] == 0 &&
            u[0] * v[1] - u[1] * v[0] == 0) {
            continue;
        }
        ModelTriangle triangle;
        triangle.flags = side == Side::Mirrored ? kTriangleMirrored : 0;
        triangle.part = static_cast<uint8_t>(source.part);
        triangle.lod = static_cast<int8_t>(lod);
        // Stored clockwise seen from outside.
        triangle.corners = {a, c, b};
        model_.triangles.push_back(triangle);
    }
}

// Renumbers the parts in the order the triangles first use them: with triangles on parts 3, 1, 3,
// part 3 becomes 0, part 1 stays 1, and parts 0 and 2 go. Indices that AddPart returned no longer
// hold after this.
std::string ModelBuilder::Finish() {
    // Parts no triangle uses would only be found by name (a lamp group without a lamp).
    std::vector<int32_t> newIndex(model_.parts.entries.size(), -1);
    std::vector<ModelPart> used;
    for (ModelTriangle& triangle : model_.triangles) {
        // Such a triangle keeps its number, which is at least the old part count and so at least
        // the new one; the check further down still catches it.
        if (triangle.part >= newIndex.size()) continue;
        if (newIndex[triangle.part] < 0) {
            newIndex[triangle.part] = static_cast<int32_t>(used.size());
            used.push_back(model_.parts.entries[triangle.part]);
        }
    }
    for (ModelTriangle& triangle : model_.triangles) {
        if (triangle.part < newIndex.size()) triangle.part = static_cast<uint8_t>(newIndex[triangle.part]);
    }
    model_.parts.entries = std::move(used);
    model_.parts.entriesPerGroup = static_cast<uint16_t>(model_.parts.entries.size());
    if (model_.parts.entries.size() > 256) error_ = "more parts than triangles can name";
    if (model_.triangles.size() > UINT16_MAX) error_ = "too many triangles";
    for (const ModelTriangle& triangle : model_.triangles) {
        if (triangle.part >= model_.parts.entries.size()) error_ = "a triangle names a missing part";
    }
    model_.NormaliseLists();
    // A later fault overwrites an earlier one, so the text names the last one found.
    return error_;
}

// A mirrored triangle with two corners on the centre line counts as two triangles and four
// vertices: the two shared points once, the third corner once per side.
BuiltCounts CountBuilt(const ObjectModel& model, int32_t lod) {
    std::set<std::tuple<uint16_t, int, uint8_t>> vertices;
    BuiltCounts counts;
    for (const ModelTriangle& triangle : model.triangles) {
        if (triangle.lod != lod) continue;
        const int copies = (triangle.flags & kTriangleMirrored) ? 2 : 1;
        counts.triangles += copies;
        for (int copy = 0; copy < copies; ++copy) {
            for (uint16_t corner : triangle.corners) {
                const uint16_t index = corner & kCornerPointMask;
                // The two conditions cancel out: a flagged corner lies on the far side in the
                // plain copy and on the near side in the mirrored one.
                int side = (copy == 1) != ((corner & kCornerMirroredSide) != 0) ? 1 : 0;
                if (model.points[index].flags & kPointSharedMirror) side = 0;
                vertices.emplace(index, side, triangle.part);
            }
        }
    }
    counts.vertices = static_cast<int32_t>(vertices.size());
    return counts;
}

} // namespace qv::datagen
