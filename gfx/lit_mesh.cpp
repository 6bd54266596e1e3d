/*
 * Lights mesh vertices and draws the mesh group by group through the shared 3D batch. The lighting
 * functions store two packed colours in a vertex, one with the sun and one without; drawing uses
 * the first, while `AppendGroupToPart` copies both into another mesh's part. Drawing and copying
 * both check corners through `GroupCorners` and keep a table from a group's vertices to their new
 * places, so shared vertices go in once. The colours must be set before either runs, since neither
 * computes light.
 */
#include "gfx/lit_mesh.h"

#include "gfx/colour_packing.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/primitive_batch.h"
#include "gfx/shadow_receivers.h"
#include "gfx/view_pose.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The shift of the lit colours: 7 (an ambient of 255 doubles a base
// channel), one more when the engine lights with doubled modulation.
int32_t LightShift(int32_t extraShift) {
    return ((g_lightEnvironment.modulate2x ? 1 : 0) + extraShift + 7) & 31;
}

// Scales each base channel by its light and caps it at 255. At shift 7 a light of 255 takes a
// channel of 100 to 25500 >> 7 = 199, and one of 200 from 398 down to 255; at shift 8 the 100
// stays at 99.
uint32_t Lit(const RgbColour& base, const int32_t light[3], int32_t extraShift) {
    const int32_t shift = LightShift(extraShift);
    const uint8_t channels[3] = {base.red, base.green, base.blue};
    uint32_t out[3];
    for (int c = 0; c < 3; ++c) {
        const int64_t a = std::clamp(light[c], 0, 255);
        out[c] = static_cast<uint32_t>(std::min<int64_t>((a * channels[c]) >> shift, 255));
    }
    return g_packColour(out[0], out[1], out[2]);
}

// Where each vertex of the group being drawn went in the current batch (-1 not yet).
std::vector<int32_t> g_pushed;

// The texture coordinates of a reflection of the camera's view in the vertex's normal.
void SphereMapped(const LitMeshVertex& vertex, float& u, float& v) {
    const ViewPose& camera = CurrentViewPose();
    // Subtracted in fixed point before the change to float, so a vertex far from the origin keeps
    // its fine position relative to the camera.
    float x = static_cast<float>(WrapSub(vertex.position.x, camera.position.x)) * kFixedToMetres;
    float y = static_cast<float>(WrapSub(vertex.position.y, camera.position.y)) * kFixedToMetres;
    float z = static_cast<float>(WrapSub(vertex.position.z, camera.position.z)) * kFixedToMetres *
              camera.heightScale;
    const float length = std::sqrt(x * x + y * y + z * z);
    // A vertex exactly at the camera has no direction. It keeps zeros, which end as the middle of
    // the texture, u = v = 0.5.
    if (length > 0) {
        x /= length;
        y /= length;
        z /= length;
    }
    // Mirrors the view direction in the normal, r = x - 2 (x . n) n, which needs a normal of unit
    // length. The height of the result is not used, so only two components are worked out.
    const float d = x * vertex.nx + y * vertex.ny + z * vertex.nz;
    const float rx = x - 2 * d * vertex.nx;
    const float ry = y - 2 * d * vertex.ny;
    const float h1 = camera.headingSin;
    const float h2 = camera.headingCos;
    // Turns the reflection by the camera's heading and maps -1..1 to 0..1. With sine 0 and cosine
    // 1, u is (rx + 1) / 2 and v is (ry + 1) / 2.
    u = (ry * h1 + rx * h2 + 1) * 0.5f;
    v = (ry * h2 - rx * h1 + 1) * 0.5f;
}

} // namespace

bool LitGroupSphereMapped(const LitMeshGroup& group) {
    return (group.flags & kLitGroupSphereMapped) != 0 || (group.material && group.material->sphereMapped);
}

LitMesh::LitMesh() = default;
LitMesh::~LitMesh() = default;
LitMesh::LitMesh(LitMesh&&) noexcept = default;
LitMesh& LitMesh::operator=(LitMesh&&) noexcept = default;

void LitMesh::Free() {
    receiver.reset();
    vertices.clear();
    // Clearing alone would keep the capacity; this asks for the memory to be given back.
    vertices.shrink_to_fit();
    triangles.clear();
    triangles.shrink_to_fit();
    groups.clear();
    groups.shrink_to_fit();
    Reset();
}

void LitMesh::Draw() {
    DrawGroups(false);
}

void LitMesh::DrawSphereMapped() {
    DrawGroups(true);
}

// Turns a triangle's corners into places within the group. With first vertex 100 and 50 vertices,
// index 120 becomes 20, while 99 and 150 are refused. On false, `local` may be only partly filled,
// so the caller must skip the triangle.
bool LitMesh::GroupCorners(const LitGroupSpan& span, size_t t, uint32_t local[3]) const {
    for (int c = 0; c < 3; ++c) {
        const uint32_t index = triangles[t].corners[c];
        local[c] = index - span.firstVertex;
        if (index < span.firstVertex || local[c] >= span.vertexCount || index >= vertices.size())
            return false;
    }
    return true;
}

void LitMesh::AppendGroupToPart(const LitGroupSpan& span, MeshPart& part) const {
    // From a place in the group to the vertex's index in the part, -1 until a triangle first uses
    // it; vertices without a valid triangle are not copied.
    std::vector<int32_t> indexOf(span.vertexCount, -1);
    for (size_t t = span.firstTriangle; t < span.endTriangle; ++t) {
        uint32_t local[3];
        if (!GroupCorners(span, t, local)) continue;
        for (const uint32_t i : local) {
            if (indexOf[i] >= 0) continue;
            const LitMeshVertex& v = vertices[span.firstVertex + i];
            MeshVertex out;
            out.x = static_cast<float>(v.position.x) * kFixedToMetres;
            out.y = static_cast<float>(v.position.y) * kFixedToMetres;
            out.z = static_cast<float>(v.position.z) * kFixedToMetres;
            out.nx = v.nx, out.ny = v.ny, out.nz = v.nz;
            out.u = v.u, out.v = v.v;
            out.diffuse = v.colourWithSun;
            out.specular = v.colourWithoutSun;
            indexOf[i] = part.AddVertex(out);
        }
        // The winding the batch draws.
        part.AddTriangle(indexOf[local[0]], indexOf[local[2]], indexOf[local[1]]);
    }
}

// A material already lit beforehand and without an environment is returned itself. Otherwise
// another is asked for with the same texture and modulation, but no environment texture.
Material* PreLitFormOf(Material* material) {
    if (!material) return DefaultMaterial();
    if (material->preLit && !material->environmentMapped) return material;
    return CreateMaterial(material->texture, material->modulate2x, 0, 1, 0, nullptr);
}

void LitMesh::DrawGroups(bool sphereMappedOnly) {
    ForEachGroup([&](const LitMeshGroup& group, const LitGroupSpan& span) {
        if (sphereMappedOnly && !LitGroupSphereMapped(group)) return;
        g_pushed.assign(span.vertexCount, -1);
        // Only the group's own flag makes coordinates here. A group chosen through its material
        // alone is drawn with its stored u and v.
        const bool sphereMapped = (group.flags & kLitGroupSphereMapped) != 0;
        BeginBatch3D(group.material, 0, 0);
        for (size_t t = span.firstTriangle; t < span.endTriangle; ++t) {
            // A full batch goes out and the group carries on in a new one.
            if (g_batch3D.vertexCount + 3 > kBatchVertexCapacity ||
                3 * (g_batch3D.triangleCount + 1) > kBatchIndexCapacity) {
                FlushBatch3D();
                // The noted places belong to the batch just sent, so vertices still needed are
                // pushed again into the new one.
                std::fill(g_pushed.begin(), g_pushed.end(), -1);
                BeginBatch3D(group.material, 0, 0);
            }
            uint32_t local[3];
            if (!GroupCorners(span, t, local)) continue;
            int32_t corner[3] = {};
            for (int c = 0; c < 3; ++c) {
                int32_t& pushed = g_pushed[local[c]];
                if (pushed < 0) {
                    const LitMeshVertex& vertex = vertices[span.firstVertex + local[c]];
                    float u = vertex.u, v = vertex.v;
                    if (sphereMapped) SphereMapped(vertex, u, v);
                    pushed =
                        PushVertex3D(vertex.position.x * kFixedToMetres, vertex.position.y * kFixedToMetres,
                                     vertex.position.z * kFixedToMetres, u, v, vertex.colourWithSun);
                }
                corner[c] = pushed;
            }
            // Drawn with the stored winding reversed.
            PushTriangle3D(corner[0], corner[2], corner[1]);
        }
        FlushBatch3D();
    });
}

void LightVertexUnlit(LitMeshVertex& vertex, const RgbColour& base) {
    vertex.colourWithSun = vertex.colourWithoutSun = g_packColour(base.red, base.green, base.blue);
}

void LightVertexAmbient(LitMeshVertex& vertex, const RgbColour& base, const int32_t ambient[3],
                        int32_t extraShift) {
    vertex.colourWithSun = vertex.colourWithoutSun = Lit(base, ambient, extraShift);
}

void LightVertexSunAmbient(LitMeshVertex& vertex, const RgbColour& base, const int32_t ambient[3],
                           const int32_t sun[3], int32_t extraShift) {
    int32_t both[3];
    // With ambient 100 and sun 200 the sum stops at 255; at shift 7 a base channel of 128 then
    // becomes 255 with the sun and 100 without.
    for (int c = 0; c < 3; ++c) both[c] = std::min(ambient[c] + sun[c], 255);
    vertex.colourWithSun = Lit(base, both, extraShift);
    vertex.colourWithoutSun = Lit(base, ambient, extraShift);
}

void LightVertexByNormal(LitMeshVertex& vertex, const RgbColour& base, const FixedNormal& n,
                         int32_t extraShift) {
    // A base colour with this bit set ignores the light and takes its own colour in both forms.
    if (base.flags & 1) {
        LightVertexUnlit(vertex, base);
        return;
    }
    const LightEnvironment& e = g_lightEnvironment;
    // The cosine between normal and sun in 16.16, 65536 when they point the same way. The products
    // need 64 bits, as 65536 x 65536 is already beyond 32.
    const int64_t d =
        (int64_t{n.x} * e.sunWorld.x + int64_t{n.y} * e.sunWorld.y + int64_t{n.z} * e.sunWorld.z) >> 16;
    const int64_t k = (int64_t{n.z} + kFixedOne) >> 1; // 0 facing down, 65536 facing up
    int32_t ambient[3];
    int32_t sun[3];
    for (int c = 0; c < 3; ++c) {
        // Ambient light grows as the normal turns upwards: base 80 and scale 120 on a wall (k =
        // 32768) give 80 + 60 = 140, halved to 70. The halving offsets the doubling in `Lit`: a
        // full 255 becomes 127, which takes a channel of 200 to 198 at shift 7.
        ambient[c] = static_cast<int32_t>((e.ambientBase[c] + ((int64_t{e.ambientScale[c]} * k) >> 16)) >> 1);
        sun[c] = static_cast<int32_t>(((d * e.sunColour[c]) >> 16) >> 1);
    }
    // Facing away from the sun, its share would be zero or negative and would darken the ambient
    // light, so it is left out.
    if (d <= 0) {
        LightVertexAmbient(vertex, base, ambient, extraShift);
    } else {
        LightVertexSunAmbient(vertex, base, ambient, sun, extraShift);
    }
}

} // namespace qv
