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
        Material* material = PreLitFormOf(group.material);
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
    lit.ForEachGroup([&](const LitMeshGroup& group, const LitGroupSpan& span) {
        if (!taken(group, span)) return;
        MeshPart& part = *mesh->FindPart(PreLitFormOf(group.material));
        part.Reserve(static_cast<int32_t>(span.endTriangle - span.firstTriangle),
                     static_cast<int32_t>(span.vertexCount));
        lit.AppendGroupToPart(span, part);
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
