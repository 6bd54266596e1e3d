// The drawable of a revolved shape: the profile turned about the vertical
// axis ring by ring through the revolved-mesh builder.
#include "vehicle/revolved_shape.h"

#include "core/det_math.h"
#include "core/math_constants.h"
#include "gfx/lit_mesh.h"
#include "gfx/model_node.h"
#include "gfx/revolved_mesh.h"
#include "world/mesh_object.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {


int32_t Round(float v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace

// Turns each section's edge by a right angle in the radius and height plane, then swings it round
// the axis. The caller provides room for two normals per section.
void RevolvedShape::ComputeSectionNormals(FixedVec3* out, const FixedMat3& matrix, float s, float c) const {
    for (int32_t i = 0; i < sectionCount; ++i) {
        const RevolvedSection& section = sectionArray[i];
        const FloatPair& a = pairs[section.firstPoint];
        const FloatPair& b = pairs[section.secondPoint];
        const float dr = (b.first - a.first) * 65536.0f;
        // The height difference is taken the other way round from the radius difference, which
        // makes the result perpendicular to the edge. A side running down from (1, 2) to (1, 0)
        // has dr = 0 and dz = 2 in metres, so its normal points away from the axis.
        const float dz = (a.second - b.second) * 65536.0f;
        const FixedVec3 local{-Round(s * dz), Round(c * dz), Round(dr)};
        FixedVec3 turned;
        MulFixedMat3Vec(matrix, local, turned);
        // Edge length and any scale in the matrix are still in the vector here; normalising
        // removes both.
        NormaliseFixedVec(turned);
        out[2 * i] = out[2 * i + 1] = turned;
    }
}

namespace {

// Starts the builder on ring 0 and adds every further ring, the last closing
// onto the first. False when the builder refused the profile.
bool RunBuilder(const RevolvedShape& shape, const FixedTransform& transform, bool noDefaultMaterial,
                const MeshLodLink& link, const RevolvedMeshSource& source, std::vector<RgbColour>& colours) {
    const int32_t points = shape.count;
    // At least one ring, because the count divides both the repetition scale and the full turn
    // below.
    const int32_t rings = std::max<int32_t>(link.rings, 1);
    std::vector<FixedVec3> ring(static_cast<size_t>(points));
    std::vector<FixedVec3> normals(2 * static_cast<size_t>(shape.sectionCount));
    std::vector<RevolvedProfileEntry> profile(static_cast<size_t>(shape.sectionCount));
    float largestRadius = 0;
    for (int32_t p = 0; p < points; ++p) {
        const FloatPair& point = shape.pairs[p];
        largestRadius = std::max(largestRadius, point.first);
        // At angle zero the radius lies along y. Metres become 16.16 units, so 1.5 gives 98304.
        TransformFixedPoint(transform, {0, Round(point.first * 65536.0f), Round(point.second * 65536.0f)},
                            ring[static_cast<size_t>(p)]);
    }
    for (int32_t i = 0; i < shape.sectionCount; ++i) {
        profile[static_cast<size_t>(i)] = ProfileEntryOf(shape.sectionArray[i]);
    }
    // Sine 0 and cosine 1 are the angle of ring 0.
    shape.ComputeSectionNormals(normals.data(), transform.matrix, 0, 1);
    // The vector belongs to the caller, so the colours handed to the builder outlive this function
    // and are still there for the finishing call. The ring, normal and profile vectors end with
    // it.
    if (source.colours) colours = source.colours->BuilderColours();

    // Both drawables go through this one builder, so a build has to run from Start to its
    // finishing call before another begins on it.
    RevolvedMeshBuilder& builder = g_revolvedMeshBuilder;
    builder.referenceLengths.clear();
    RevolvedMeshStart start;
    start.materials = source.materials;
    start.fourIndicesPerCell = source.fourIndicesPerCell;
    start.noDefaultMaterial = noDefaultMaterial;
    start.colours = colours.empty() ? nullptr : colours.data();
    start.colourCount = colours.size();
    start.profile = profile.data();
    start.profileCount = shape.sectionCount;
    start.pointCount = points;
    start.firstRing = ring.data();
    start.firstNormals = normals.data();
    start.ringCount = rings;
    start.textured = link.ringFlag != 0;
    start.callerValue = source.schemeValue;
    // The largest radius, in metres, shared over the rings: 2 metres and 8 rings give 0.25.
    start.repetitionScale = largestRadius / static_cast<float>(rings);
    if (!builder.Start(start)) return false;

    const float step = kTwoPi / static_cast<float>(rings);
    // With 5 rings this places rings 1 to 4 at steps of 72 degrees. The fifth call passes no data,
    // since its points would be those of ring 0 again.
    for (int32_t i = 1; i <= rings; ++i) {
        if (i == rings) {
            builder.AddRing(nullptr, nullptr);
            break;
        }
        const float angle = static_cast<float>(i) * step;
        const float s = dmath::Sin(angle), c = dmath::Cos(angle);
        for (int32_t p = 0; p < points; ++p) {
            const FloatPair& point = shape.pairs[p];
            // The signs match ring 0 and ComputeSectionNormals: the radius points along (-s, c),
            // so points and normals turn the same way. The same vectors are refilled for each
            // ring.
            TransformFixedPoint(transform,
                                {Round(-s * point.first * 65536.0f), Round(c * point.first * 65536.0f),
                                 Round(point.second * 65536.0f)},
                                ring[static_cast<size_t>(p)]);
        }
        shape.ComputeSectionNormals(normals.data(), transform.matrix, s, c);
        builder.AddRing(ring.data(), normals.data());
    }
    return true;
}

} // namespace

bool RevolvedShape::BuildMesh(const FixedTransform& transform, const MeshLodLink& link,
                              const RevolvedMeshSource& source, LitMesh& out) const {
    // Emptied first, so a refused profile leaves no earlier mesh behind.
    out.Free();
    std::vector<RgbColour> colours;
    if (!RunBuilder(*this, transform, false, link, source, colours)) return false;
    // Without pre-lit colours the mesh is finished with no splits and an extra of 0.
    std::vector<RevolvedSplit> splits;
    int32_t extra = 0;
    if (source.colours) {
        splits = source.colours->BuilderSplits();
        extra = source.colours->thirdExtra;
    }
    g_revolvedMeshBuilder.FinishLitMesh(out, splits.data(), static_cast<int32_t>(splits.size()), extra);
    return true;
}

// Scales through the matrix and leaves the profile alone. The receiver is not touched when the
// builder refuses the profile.
bool RevolvedShape::BuildScaledMesh(ModelNode& receiver, const MeshLodLink& link, float scale,
                                    const RevolvedMeshSource& source) const {
    FixedTransform scaled = kIdentityFixedTransform;
    // The diagonal in 16.16 units: a scale of 0.5 becomes 32768.
    const int32_t diagonal = Round(scale * 65536.0f);
    for (int32_t i = 0; i < 3; ++i) scaled.matrix.m[static_cast<size_t>(i)][static_cast<size_t>(i)] = diagonal;
    // The source is copied so that its colours can be dropped without changing the caller's; the
    // colour vector then stays empty and the builder gets none.
    RevolvedMeshSource plain = source;
    plain.colours = nullptr;
    std::vector<RgbColour> colours;
    if (!RunBuilder(*this, scaled, true, link, plain, colours)) return false;
    g_revolvedMeshBuilder.FinishModelNode(receiver);
    return true;
}

} // namespace qv
