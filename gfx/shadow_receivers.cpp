#include "gfx/shadow_receivers.h"

#include "gfx/lit_mesh.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/render_engine.h"
#include "gfx/transforms.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

// The receivers queued this frame, in the order they were queued, each with
// the registry generation it belongs to.
struct QueuedReceiver {
    Mesh* mesh;
    uint32_t generation;
};
std::vector<QueuedReceiver> g_queued;

// The material a receiver's part draws with: the group's own when it is
// pre-lit and plain, else the pre-lit form of its texture (the batch draws
// every material with its vertex colours alike).
Material* ReceiverMaterial(Material* material) {
    if (!material) return DefaultMaterial();
    if (material->preLit && !material->environmentMapped) return material;
    return CreateMaterial(material->texture, material->modulate2x, 0, 1, 0, nullptr);
}

// The receiving mesh of `lit`: one part per material of its groups that are
// not sphere-mapped, with each triangle's winding reversed as the batch draws
// it. Null when nothing is left or a part would pass 65536 vertices.
Mesh* BuildReceiverMesh(const LitMesh& lit) {
    const auto taken = [](const LitMeshGroup& group, const LitGroupSpan& span) {
        return !LitGroupSphereMapped(group) && span.vertexCount > 0 && span.endTriangle > span.firstTriangle;
    };
    std::vector<Material*> materials;
    std::vector<size_t> partVertices;
    bool fits = true;
    lit.ForEachGroup([&](const LitMeshGroup& group, const LitGroupSpan& span) {
        if (!taken(group, span)) return;
        Material* material = ReceiverMaterial(group.material);
        const auto at = std::find(materials.begin(), materials.end(), material);
        const auto part = static_cast<size_t>(at - materials.begin());
        if (at == materials.end()) {
            materials.push_back(material);
            partVertices.push_back(0);
        }
        partVertices[part] += span.vertexCount;
        fits = fits && partVertices[part] <= static_cast<size_t>(kMaxPartVertices);
    });
    if (materials.empty() || !fits) return nullptr;

    Mesh* mesh = CreateMesh("RECEIVER~");
    mesh->AllocateParts(static_cast<int32_t>(materials.size()), 1);
    for (size_t i = 0; i < materials.size(); ++i)
        mesh->SetPartMaterial(static_cast<int32_t>(i), materials[i], kVertexTypeFromMaterial);
    mesh->BeginGroup();
    std::vector<int32_t> indexOf;
    lit.ForEachGroup([&](const LitMeshGroup& group, const LitGroupSpan& span) {
        if (!taken(group, span)) return;
        MeshPart& part = *mesh->FindPart(ReceiverMaterial(group.material));
        part.Reserve(static_cast<int32_t>(span.endTriangle - span.firstTriangle),
                     static_cast<int32_t>(span.vertexCount));
        indexOf.assign(span.vertexCount, -1);
        for (size_t t = span.firstTriangle; t < span.endTriangle; ++t) {
            uint32_t local[3];
            if (!lit.GroupCorners(span, t, local)) continue;
            for (const uint32_t i : local) {
                if (indexOf[i] >= 0) continue;
                const LitMeshVertex& v = lit.vertices[span.firstVertex + i];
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
    });
    mesh->EndGroup();
    mesh->Finish(false);
    return mesh;
}

} // namespace

ShadowReceiver::~ShadowReceiver() {
    if (!mesh || generation != MeshGeneration()) return;
    std::erase_if(g_queued, [this](const QueuedReceiver& q) { return q.mesh == mesh; });
    DestroyMesh(&mesh);
}

bool QueueShadowReceiver(LitMesh& lit, uint32_t mask) {
    if (mask == 0 || !ActiveDevice()) return false;
    if (!lit.receiver) lit.receiver = std::make_unique<ShadowReceiver>();
    ShadowReceiver& r = *lit.receiver;
    // A mesh of an earlier device went with it.
    if (r.mesh && r.generation != MeshGeneration()) r.mesh = nullptr;
    if (!r.mesh && !r.refused) {
        r.mesh = BuildReceiverMesh(lit);
        r.generation = MeshGeneration();
        r.refused = r.mesh == nullptr;
    }
    if (!r.mesh) return false;
    if (r.mesh->anyShadowMask == 0) g_queued.push_back({r.mesh, r.generation});
    r.mesh->QueueGroup(0, mask);
    return true;
}

void DrawShadowReceivers(int32_t shadowsInFirstPass) {
    if (g_queued.empty()) return;
    SetWorldIdentity();
    for (const QueuedReceiver& q : g_queued) {
        if (q.generation == MeshGeneration()) q.mesh->DrawShadowedGroups(shadowsInFirstPass);
    }
    g_queued.clear();
}

int32_t QueuedShadowReceiverCount() {
    return static_cast<int32_t>(g_queued.size());
}

} // namespace qv
