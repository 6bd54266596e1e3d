/*
 * Builds static indexed meshes and draws them group by group, with or without shadows. Geometry is
 * gathered into each part between BeginGroup and EndGroup, and Finish then moves it into vertex
 * and index buffers; the queues do nothing before that. QueueGroup puts a group into a plain or a
 * shadowed queue, which a later draw call empties. Plain groups go out in merged runs, shadowed
 * ones singly, followed by passes that multiply in the shadows the texture stages had no room for
 * and add ambient light. A registry owns the meshes made by CreateMesh.
 */
#include "gfx/mesh.h"

#include "core/debug_log.h"
#include "gfx/device.h"
#include "gfx/material.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/shadow_textures.h"
#include "gfx/textures.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_shaders.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace qv {

BitRunTables g_bitRuns;
ShaderValue (*g_meshShaderTable)(int32_t number, int32_t variant) = nullptr;

namespace {

// Orders names without regard to case, so "Tree" and "tree" are equal keys. The casts matter
// because tolower is undefined for a negative char.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};
std::multimap<std::string, std::unique_ptr<Mesh>, NameLess> g_meshes;
// Counts the times every mesh went at once: pointers kept from before name nothing.
uint32_t g_meshGeneration = 0;

bool CanMultiTexture() { return g_renderEngine.caps.maxSimultaneousTextures >= 2; }

void SetBit(std::vector<uint32_t>& bits, int32_t n) { bits[static_cast<size_t>(n) / 32] |= 1u << (n % 32); }
bool TestBit(const std::vector<uint32_t>& bits, int32_t n) { return (bits[static_cast<size_t>(n) / 32] >> (n % 32)) & 1; }
// Cuts eight groups out of the bit array by shifting, whatever the machine's byte order: byte 5 is
// bits 8 to 15 of word 1, groups 40 to 47.
uint8_t QueueByte(const std::vector<uint32_t>& bits, int32_t byte) {
    return static_cast<uint8_t>(bits[static_cast<size_t>(byte) / 4] >> (8 * (byte % 4)));
}

int32_t LowestBit(uint32_t mask) { return mask ? std::countr_zero(mask) : kNoShadow; }

// Standard blending back after the passes.
void RestoreBlending() {
    ResetShadowStageStates();
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    SetRenderStateCached(RS_SRCBLEND, BLEND_SRCALPHA);
    SetRenderStateCached(RS_DESTBLEND, BLEND_INVSRCALPHA);
    SetFogMode(1);
    SetRenderStateCached(RS_ZFUNC, CMP_LESSEQUAL);
}

} // namespace

// --- bit-run tables --------------------------------------------------------------------------

void BuildBitRunTables() {
    // Example: 0x6C (bits 2, 3, 5 and 6) gives lowestBit 2, runEnd 4 and onesFromBit0 0, while
    // 0x07 gives 0, 3 and 3. For zero all three are 0, so lowestBit means something only after a
    // test for zero, as DrawGroupRuns makes.
    for (int b = 0; b < 256; ++b) {
        const int lowest = b ? std::countr_zero(static_cast<unsigned>(b)) : 0;
        int end = lowest;
        while (end < 8 && ((b >> end) & 1)) ++end;
        int ones = 0;
        while (ones < 8 && ((b >> ones) & 1)) ++ones;
        g_bitRuns.lowestBit[static_cast<size_t>(b)] = static_cast<uint8_t>(lowest);
        g_bitRuns.runEnd[static_cast<size_t>(b)] = static_cast<uint8_t>(end);
        g_bitRuns.onesFromBit0[static_cast<size_t>(b)] = static_cast<uint8_t>(ones);
    }
}

// --- parts -----------------------------------------------------------------------------------

MeshPart::MeshPart(MeshPart&& other) noexcept { *this = std::move(other); }

MeshPart& MeshPart::operator=(MeshPart&& other) noexcept {
    if (this == &other) return *this;
    // This part's own buffers go first, since their pointers are about to be overwritten. The
    // exchanges below leave null in `other`, so its destructor cannot destroy the buffers that
    // moved here.
    DestroyVertexBuffer(vertexBuffer);
    DestroyIndexBuffer(indexBuffer);
    shadowStagesUsed = other.shadowStagesUsed;
    material = other.material;
    vertexCount = other.vertexCount;
    indexCount = other.indexCount;
    vertexBuffer = std::exchange(other.vertexBuffer, nullptr);
    indexBuffer = std::exchange(other.indexBuffer, nullptr);
    remainingShadows = std::move(other.remainingShadows);
    ambientPass = std::move(other.ambientPass);
    vertexType = other.vertexType;
    groupCount = other.groupCount;
    emptyGroups = std::move(other.emptyGroups);
    groups = std::move(other.groups);
    vertices = std::move(other.vertices);
    indices = std::move(other.indices);
    groupVertices = std::move(other.groupVertices);
    groupIndices = std::move(other.groupIndices);
    lastShader = other.lastShader;
    lastVariant = other.lastVariant;
    return *this;
}

MeshPart::~MeshPart() {
    DestroyVertexBuffer(vertexBuffer);
    DestroyIndexBuffer(indexBuffer);
}

void MeshPart::Reserve(int32_t triangles, int32_t vertexTotal) {
    groupIndices.reserve(groupIndices.size() + static_cast<size_t>(std::max(triangles, 0)) * 3);
    groupVertices.reserve(groupVertices.size() + static_cast<size_t>(std::max(vertexTotal, 0)));
}

// The index returned counts from the current group's first vertex, which is what AddTriangle
// expects; CommitGroup turns it into an index of the whole part.
int32_t MeshPart::AddVertex(const MeshVertex& vertex) {
    groupVertices.push_back(vertex);
    return static_cast<int32_t>(groupVertices.size()) - 1;
}

void MeshPart::AddTriangle(int32_t a, int32_t b, int32_t c) {
    for (int32_t i : {a, b, c}) groupIndices.push_back(static_cast<uint16_t>(i));
}

void MeshPart::GetGroupCounts(int32_t& triangles, int32_t& vertexTotal) const {
    triangles = static_cast<int32_t>(groupIndices.size() / 3);
    vertexTotal = static_cast<int32_t>(groupVertices.size());
}

// Appends the collected group to the part and records where it lies. A group without vertices or
// triangles, or one refused for its size, still gets a range and a number.
void MeshPart::CommitGroup() {
    const auto vb = static_cast<int32_t>(vertices.size());
    const auto ib = static_cast<int32_t>(indices.size());
    // Starts as an empty range at the current end. The next group begins at the same place, so a
    // run in DrawGroupRuns can pass over an empty group or end on one.
    MeshGroupRange range{ib, vb, ib, vb};
    if (!groupVertices.empty() && !groupIndices.empty()) {
        if (vb + static_cast<int32_t>(groupVertices.size()) > kMaxPartVertices) {
            // 16-bit indices: the group would wrap past the part's last vertex.
            LogF("Mesh group refused: %d vertices past the part's 65536", vb + static_cast<int32_t>(groupVertices.size()));
        } else {
            // With 100 vertices already in the part, corner 2 of the group becomes index 102. `vb`
            // was read before the vertices are appended, so it is still the group's first vertex.
            for (uint16_t index : groupIndices) indices.push_back(static_cast<uint16_t>(index + vb));
            vertices.insert(vertices.end(), groupVertices.begin(), groupVertices.end());
            range.endIndex = static_cast<int32_t>(indices.size());
            range.endVertex = static_cast<int32_t>(vertices.size());
        }
    }
    groups.push_back(range);
    groupVertices.clear();
    groupIndices.clear();
    ++groupCount;
}

void MeshPart::BindBuffers() const {
    BindVertexBuffer(vertexBuffer);
    // The base vertex is 0 because CommitGroup has already moved the indices to the part's
    // numbering.
    BindIndexBuffer(indexBuffer, 0);
}

void MeshPart::DrawRange(int32_t firstIndex, int32_t endIndex, int32_t firstVertex, int32_t endVertex) const {
    // Missing buffers are expected here: a part for which Finish made none is skipped without an
    // error.
    if (endIndex <= firstIndex || !vertexBuffer || !indexBuffer) return;
    FlushRenderStates();
    if (Device* device = ActiveDevice()) {
        device->DrawIndexedPrimitive(PT_TRIANGLELIST, static_cast<uint32_t>(firstVertex),
                                     static_cast<uint32_t>(endVertex - firstVertex),
                                     static_cast<uint32_t>(firstIndex),
                                     static_cast<uint32_t>((endIndex - firstIndex) / 3));
    }
}

void MeshPart::UseShader(int32_t number) {
    lastShader = number;
    // Two bits pick the variant: a pre-lit, doubled material gives 1 | 2 = 3, and no material
    // gives 0. DrawShadowMultiplyPasses swaps the part's material for a moment just to steer this.
    lastVariant = material ? (material->preLit ? 1 : 0) | (material->modulate2x ? 2 : 0) : 0;
    ShaderValue value =
        g_meshShaderTable ? g_meshShaderTable(number, lastVariant) : VertexShaderFor(number, lastVariant);
    // Without a shader the buffers' own format draws them.
    if (value == 0) value = FvfOfVertexType(vertexType);
    SetVertexShaderCached(value);
}

// Chooses the shader and texture stages for one draw; s1 and s2 are the shadows on offer, `count`
// is how many the group has to take in all. shadowStagesUsed reports how many were bound, s1
// before s2, and DrawShadowedGroups leaves the rest to the multiply passes. ApplyMaterial must run
// first: it binds the base texture on stage 0, while the shader and colour operation it sets are
// replaced here.
void MeshPart::SetupStages(int32_t s1, int32_t s2, int32_t count) {
    Material* m = material ? material : DefaultMaterial();
    const int32_t e = (s1 != kNoShadow) + (s2 != kNoShadow);
    const bool textured = m && m->texture;
    shadowStagesUsed = 0;
    SetTextureStageStateCached(0, TSS_COLOROP, TOP_MODULATE);
    bool shadowOnStage1 = false;
    if (m && m->environmentMapped) {
        // The track light map under the installed constant block goes on stage 0; there is none yet.
        SetTextureCached(0, nullptr);
        if (!textured) {
            if (e > 0) {
                UseShader(MESH_SHADER_LIGHT_MAP_SHADOW);
                BindShadowStage(1, s1);
                shadowStagesUsed = 1;
            } else {
                UseShader(MESH_SHADER_LIGHT_MAP);
            }
            SetTextureStageStateCached(0, TSS_COLORARG1, TA_TEXTURE);
            SetTextureStageStateCached(0, TSS_COLORARG2, TA_DIFFUSE);
            return;
        }
        // Stage 0 is taken, so the base texture moves to stage 1 and no shadow fits:
        // shadowStagesUsed stays 0 and the shadows are left to the multiply passes.
        UseShader(MESH_SHADER_LIGHT_MAP_TEXTURED);
        TextureObject::Apply(m->texture, 1);
        SetTextureStageStateCached(1, TSS_COLOROP, TOP_MODULATE);
        SetTextureStageStateCached(1, TSS_COLORARG1, TA_CURRENT);
        SetTextureStageStateCached(1, TSS_COLORARG2, TA_TEXTURE);
        SetTextureStageStateCached(1, TSS_ALPHAOP, TOP_SELECTARG1);
        SetTextureStageStateCached(1, TSS_ALPHAARG1, TA_TEXTURE);
        return;
    }
    if (m && m->sphereMapped) {
        UseShader(MESH_SHADER_SPHERE);
        return;
    }
    if (!CanMultiTexture() && e > 0) {
        UseShader(MESH_SHADER_ONE_STAGE); // the shadows follow in extra passes
    } else if (textured) {
        // The base texture holds stage 0, which leaves room for s1 alone even when s2 is given.
        if (e > 0) {
            UseShader(MESH_SHADER_TEXTURED_SHADOW);
            BindShadowStage(1, s1);
            shadowStagesUsed = 1;
            shadowOnStage1 = true;
        } else {
            UseShader(MESH_SHADER_LIT);
        }
    } else if (e == 0) {
        UseShader(MESH_SHADER_LIT);
    } else if (e == 1) {
        SetTextureCached(0, nullptr);
        UseShader(MESH_SHADER_ONE_SHADOW_PRELIT);
        BindShadowStage(0, s1);
        shadowStagesUsed = 1;
        // Stage 1 adds the specular colour after the shadow has dimmed the diffuse one, so the
        // shadow does not darken it and a single shadow needs no separate ambient pass.
        SetTextureStageStateCached(1, TSS_COLOROP, TOP_ADD);
        SetTextureStageStateCached(1, TSS_COLORARG1, TA_CURRENT);
        SetTextureStageStateCached(1, TSS_COLORARG2, TA_SPECULAR);
        SetTextureStageStateCached(1, TSS_ALPHAOP, TOP_SELECTARG1);
        SetTextureStageStateCached(1, TSS_ALPHAARG1, TA_CURRENT);
    } else {
        BindShadowStage(0, s1);
        BindShadowStage(1, s2);
        shadowStagesUsed = 2;
        shadowOnStage1 = true;
        // With exactly two shadows nothing within the limit is multiplied in later, so the
        // specular colour can be added at once. With more, a multiply pass would darken it, and
        // DrawShadowedGroups adds the ambient light in a pass of its own.
        if (count == 2) {
            UseShader(MESH_SHADER_TWO_SHADOWS_AMBIENT);
            SetRenderStateCached(RS_SPECULARENABLE, 1);
        } else {
            UseShader(MESH_SHADER_TWO_SHADOWS);
        }
    }
    // Doubling waits until all counted shadows are in, since a colour doubled early would be
    // clamped before the remaining shadows darken it. A textured part with three shadows binds
    // one, 1 < 3, so its last multiply pass doubles instead.
    const bool doubling = m && m->modulate2x && shadowStagesUsed >= count;
    const bool stage0Texture = textured || (!textured && e >= 1 && CanMultiTexture());
    if (stage0Texture) {
        SetTextureStageStateCached(0, TSS_COLOROP, doubling ? TOP_MODULATE2X : TOP_MODULATE);
        SetTextureStageStateCached(0, TSS_COLORARG1, TA_TEXTURE);
        SetTextureStageStateCached(0, TSS_COLORARG2, TA_DIFFUSE);
    } else if (doubling) {
        SetTextureStageStateCached(0, TSS_COLOROP, TOP_ADD);
        SetTextureStageStateCached(0, TSS_COLORARG1, TA_DIFFUSE);
        SetTextureStageStateCached(0, TSS_COLORARG2, TA_DIFFUSE);
    } else {
        SetTextureStageStateCached(0, TSS_COLOROP, TOP_SELECTARG1);
        SetTextureStageStateCached(0, TSS_COLORARG1, TA_DIFFUSE);
    }
    if (shadowOnStage1) {
        SetTextureStageStateCached(1, TSS_COLOROP, TOP_MODULATE);
        SetTextureStageStateCached(1, TSS_COLORARG1, TA_CURRENT);
        SetTextureStageStateCached(1, TSS_COLORARG2, TA_TEXTURE);
        SetTextureStageStateCached(1, TSS_ALPHAOP, TOP_SELECTARG1);
        SetTextureStageStateCached(1, TSS_ALPHAARG1, TA_CURRENT);
    }
}

void MeshPart::DrawGroup(int32_t group, bool setup, int32_t s1, int32_t s2, int32_t count) {
    // Cleared before the early return, so that a skipped group does not report the stages of the
    // draw before it. With `setup` false the caller has already chosen the shader and states, and
    // they are left alone.
    shadowStagesUsed = 0;
    if (group < 0 || group >= groupCount || GroupEmpty(group)) return;
    if (setup) {
        ApplyMaterial(material, FvfOfVertexType(vertexType));
        SetupStages(s1, s2, count);
    }
    BindBuffers();
    const MeshGroupRange& r = groups[static_cast<size_t>(group)];
    DrawRange(r.firstIndex, r.endIndex, r.firstVertex, r.endVertex);
    if (setup) ResetShadowStageStates();
}

// Draws the queued groups of [lowest, highest] in few calls by joining neighbours. Example: with
// groups 1, 2, 4 and 5 queued and 3 empty, the queued bits are 00110110 and the bits a run may
// cross are 00111110; shifted down by 1 these begin with five ones, so groups 1 to 5 go out in one
// call.
void MeshPart::DrawGroupRuns(const std::vector<uint32_t>& queue, int32_t lowest, int32_t highest, bool setup) {
    if (!vertexBuffer || !indexBuffer || lowest > highest) return;
    bool begun = false;
    const int32_t lastByte = highest / 8;
    int32_t g = std::max(lowest, 0);
    while (g <= highest) {
        // The next queued group that is not empty, a byte at a time.
        const int32_t byte = g / 8;
        const auto shift = static_cast<uint32_t>(g % 8);
        // Shifting down and up again clears the groups below g, which an earlier run has dealt
        // with.
        const uint8_t bits = static_cast<uint8_t>((QueueByte(queue, byte) & ~QueueByte(emptyGroups, byte)) >> shift << shift);
        if (bits == 0) {
            g = (byte + 1) * 8;
            continue;
        }
        const int32_t first = byte * 8 + g_bitRuns.lowestBit[bits];
        if (first > highest) break;
        // The run goes on through queued and empty groups, whole bytes at once.
        int32_t end = first;
        for (;;) {
            const int32_t b = end / 8;
            const auto s = static_cast<uint32_t>(end % 8);
            const auto ones = static_cast<uint8_t>((QueueByte(queue, b) | QueueByte(emptyGroups, b)) >> s);
            const int32_t run = g_bitRuns.onesFromBit0[ones];
            end += std::min<int32_t>(run, 8 - static_cast<int32_t>(s));
            // A run shorter than the rest of its byte has met a gap. One that fills the byte goes
            // on into the next, unless that lies past the byte of `highest`.
            if (run < 8 - static_cast<int32_t>(s) || end / 8 > lastByte) break;
        }
        end = std::min(end, highest + 1);
        // State changes wait for the first run, so a part with nothing to draw leaves the device
        // as it was.
        if (!begun) {
            BindBuffers();
            if (setup) {
                ApplyMaterial(material, FvfOfVertexType(vertexType));
                SetupStages(kNoShadow, kNoShadow, 0);
            }
            begun = true;
        }
        const MeshGroupRange& a = groups[static_cast<size_t>(first)];
        const MeshGroupRange& z = groups[static_cast<size_t>(end - 1)];
        // Groups lie back to back in both buffers, so the first one's start and the last one's end
        // enclose the whole run. An empty last group has the same end as the group before it.
        DrawRange(a.firstIndex, z.endIndex, a.firstVertex, z.endVertex);
        g = end;
    }
    if (begun && setup) ResetShadowStageStates();
}

// Kind 1 is the ambient pass alone; 2 and 3 draw the environment texture, after a plain pass when
// the part is textured. Without an environment texture each kind comes down to the plain pass.
// Blending is left to the callers, which both set a destination factor of one so that these draws
// add to the picture.
void MeshPart::DrawExtraPass(int32_t group, int32_t kind) {
    if (group < 0 || group >= groupCount || GroupEmpty(group)) return;
    Material* m = material ? material : DefaultMaterial();
    const bool textured = m && m->texture;
    SetTextureCached(0, textured ? m->texture : nullptr);
    BindBuffers();
    const MeshGroupRange& r = groups[static_cast<size_t>(group)];
    auto plainPass = [&] {
        if (textured) {
            SetTextureStageStateCached(0, TSS_COLOROP, TOP_MODULATE);
            SetTextureStageStateCached(0, TSS_COLORARG1, TA_TEXTURE);
            SetTextureStageStateCached(0, TSS_COLORARG2, TA_DIFFUSE);
            UseShader(MESH_SHADER_TEXTURED_AMBIENT);
        } else {
            SetTextureStageStateCached(0, TSS_COLOROP, TOP_SELECTARG1);
            SetTextureStageStateCached(0, TSS_COLORARG1, TA_DIFFUSE);
            UseShader(MESH_SHADER_AMBIENT);
        }
        DrawRange(r.firstIndex, r.endIndex, r.firstVertex, r.endVertex);
    };
    if (kind == 1 || !m || !m->environmentTexture) {
        plainPass();
        return;
    }
    if (textured) plainPass();
    SetTextureCached(0, m->environmentTexture);
    SetTextureCached(1, nullptr);
    SetTextureStageStateCached(1, TSS_COLOROP, TOP_DISABLE);
    SetTextureStageStateCached(0, TSS_COLOROP, TOP_MODULATE);
    SetTextureStageStateCached(0, TSS_COLORARG1, TA_TEXTURE);
    SetTextureStageStateCached(0, TSS_COLORARG2, TA_DIFFUSE);
    if (kind == 2) {
        SetRenderStateCached(RS_SPECULARENABLE, 1);
        UseShader(MESH_SHADER_ENVIRONMENT);
        DrawRange(r.firstIndex, r.endIndex, r.firstVertex, r.endVertex);
        SetRenderStateCached(RS_SPECULARENABLE, 0);
    } else {
        UseShader(MESH_SHADER_ENVIRONMENT_TEXTURED);
        DrawRange(r.firstIndex, r.endIndex, r.firstVertex, r.endVertex);
    }
}

// --- meshes ----------------------------------------------------------------------------------

Mesh::Mesh(const char* meshName) : name(meshName ? std::string(meshName).substr(0, 63) : std::string()) {}

Mesh::~Mesh() = default;

void Mesh::AllocateParts(int32_t partCount, int32_t groupsToReserve) {
    parts.clear();
    parts.resize(static_cast<size_t>(std::max(partCount, 0)));
    for (MeshPart& part : parts) part.groups.reserve(static_cast<size_t>(std::max(groupsToReserve, 0)));
}

void Mesh::SetPartMaterial(int32_t part, Material* material, int32_t vertexType) {
    if (part < 0 || part >= static_cast<int32_t>(parts.size())) return;
    MeshPart& p = parts[static_cast<size_t>(part)];
    p.material = material;
    // If the type is to come from the material but there is none, the placeholder stays; Finish
    // then makes no vertex buffer and the part draws nothing.
    p.vertexType = vertexType == kVertexTypeFromMaterial && material ? VertexTypeOfMaterial(*material) : vertexType;
}

MeshPart* Mesh::FindPart(const Material* material) {
    for (MeshPart& part : parts) {
        if (part.material == material) return &part;
    }
    return nullptr;
}

int32_t Mesh::BeginGroup() {
    for (MeshPart& part : parts) {
        part.groupVertices.clear();
        part.groupIndices.clear();
    }
    return groupCount;
}

void Mesh::EndGroup() {
    // Every part commits, even one that got no geometry, so that a group number means the same
    // group in each of them.
    for (MeshPart& part : parts) part.CommitGroup();
    ++groupCount;
}

// Turns the collected geometry into buffers and readies the queues. The CPU copies are dropped on
// the way, so all groups have to be in by now; the counts, the group ranges and, if asked for,
// keptPositions stay readable.
void Mesh::Finish(bool keepPositions) {
    keptPositions.clear();
    // keptPositions holds the eight corners of the bounding box first, then the vertices of part 0
    // alone. The bits of c choose the corner: c = 5 is 4 + 1 and gives hi.x, lo.y, hi.z. When part
    // 0 has no vertices, all eight corners lie at the origin.
    if (keepPositions && !parts.empty()) {
        const std::vector<MeshVertex>& v = parts[0].vertices;
        Vec3f lo{0, 0, 0}, hi{0, 0, 0};
        if (!v.empty()) {
            lo = hi = {v[0].x, v[0].y, v[0].z};
            for (const MeshVertex& p : v) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        }
        for (int c = 0; c < 8; ++c)
            keptPositions.push_back({(c & 4) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 1) ? hi.z : lo.z});
        for (const MeshVertex& p : v) keptPositions.push_back({p.x, p.y, p.z});
    }
    for (MeshPart& part : parts) {
        part.vertexCount = static_cast<int32_t>(part.vertices.size());
        part.indexCount = static_cast<int32_t>(part.indices.size());
        if (part.vertexType != kVertexTypeFromMaterial && part.vertexCount > 0 &&
            CreateVertexBuffer(part.vertexType, USAGE_WRITEONLY, 0, static_cast<uint32_t>(part.vertexCount),
                               &part.vertexBuffer) == 0) {
            uint8_t* out = nullptr;
            if (part.vertexBuffer->Lock(LOCK_NOSYSLOCK, &out, 0, static_cast<uint32_t>(part.vertexCount)) == 0) {
                const uint32_t fvf = FvfOfVertexType(part.vertexType);
                for (const MeshVertex& v : part.vertices) {
                    auto put = [&](const void* data, size_t bytes) {
                        std::memcpy(out, data, bytes);
                        out += bytes;
                    };
                    // The vertex format fixes this order: position, normal, diffuse, specular,
                    // texture coordinates. A field the format lacks is left out, and `out` moves
                    // on by just the bytes written.
                    put(&v.x, 12);
                    if (fvf & FVF_NORMAL) put(&v.nx, 12);
                    if (fvf & FVF_DIFFUSE) put(&v.diffuse, 4);
                    if (fvf & FVF_SPECULAR) put(&v.specular, 4);
                    if ((fvf & 0xF00) != 0) put(&v.u, 8);
                }
                part.vertexBuffer->Unlock();
            }
        }
        if (part.indexCount > 0 &&
            CreateIndexBuffer(false, USAGE_WRITEONLY, static_cast<uint32_t>(part.indexCount), &part.indexBuffer) == 0) {
            uint8_t* out = nullptr;
            if (part.indexBuffer->Lock(0, &out, 0, static_cast<uint32_t>(part.indexCount)) == 0) {
                std::memcpy(out, part.indices.data(), part.indices.size() * 2);
                part.indexBuffer->Unlock();
            }
        }
        // Sized like the mesh's queues, one word more than the groups need (40 groups: 3 words),
        // so DrawGroupRuns can read both arrays with the same byte index.
        part.emptyGroups.assign(static_cast<size_t>(part.groupCount + 31) / 32 + 1, 0);
        for (int32_t g = 0; g < part.groupCount; ++g) {
            if (part.groups[static_cast<size_t>(g)].endIndex == part.groups[static_cast<size_t>(g)].firstIndex)
                SetBit(part.emptyGroups, g);
        }
        part.vertices = {};
        part.indices = {};
        part.groupVertices.clear();
        part.groupIndices.clear();
        part.remainingShadows.assign(static_cast<size_t>(part.groupCount), 0);
        part.ambientPass.assign(static_cast<size_t>(part.groupCount), 0);
    }
    wordCount = (groupCount + 63) / 32;
    plainQueue.assign(static_cast<size_t>(wordCount), 0);
    shadowQueue.assign(static_cast<size_t>(wordCount), 0);
    shadowMasks.assign(static_cast<size_t>(groupCount), 0);
    finished = true;
    // An empty queue has lowest = groupCount and highest = 0, so the min and max in QueueGroup
    // replace both with the first group queued.
    plainLowest = shadowLowest = groupCount;
    plainHighest = shadowHighest = 0;
}

// A group can stand in both queues and is then drawn by both kinds of draw call. Queueing it again
// with another nonzero mask replaces its mask, while anyShadowMask keeps gathering bits. Before
// Finish the bit arrays have no size yet, hence the guard.
void Mesh::QueueGroup(int32_t group, uint32_t shadowMask) {
    if (!finished || group < 0 || group >= groupCount) return;
    if (shadowMask == 0) {
        SetBit(plainQueue, group);
        plainLowest = std::min(plainLowest, group);
        plainHighest = std::max(plainHighest, group);
    } else {
        SetBit(shadowQueue, group);
        shadowMasks[static_cast<size_t>(group)] = shadowMask;
        anyShadowMask |= shadowMask;
        shadowLowest = std::min(shadowLowest, group);
        shadowHighest = std::max(shadowHighest, group);
    }
}

void Mesh::DrawQueuedGroups() {
    if (!finished) return;
    world = g_transforms.world;
    if (plainLowest <= plainHighest) {
        for (MeshPart& part : parts) part.DrawGroupRuns(plainQueue, plainLowest, plainHighest, true);
    }
    std::fill(plainQueue.begin(), plainQueue.end(), 0);
    plainLowest = groupCount;
    plainHighest = 0;
}

// Draws like DrawQueuedGroups, then adds reflections over the same groups. With `keep` the
// alpha-blend switch stays as the caller set it; the destination factor and the fog mode are
// changed and set again either way.
void Mesh::DrawQueuedGroupsWithShine(bool keep) {
    if (!finished) return;
    world = g_transforms.world;
    const int32_t lowest = plainLowest;
    const int32_t highest = plainHighest;
    if (lowest <= highest) {
        for (MeshPart& part : parts) part.DrawGroupRuns(plainQueue, lowest, highest, true);
        const bool shine = std::any_of(parts.begin(), parts.end(), [](const MeshPart& p) {
            return p.material && p.material->environmentMapped;
        });
        if (shine) {
            if (!keep) SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
            SetRenderStateCached(RS_DESTBLEND, BLEND_ONE);
            SetFogMode(3);
            for (int32_t g = lowest; g <= highest; ++g) {
                // The reflection pass reads the queue a second time, which is why it is cleared
                // only at the end.
                if (!TestBit(plainQueue, g)) continue;
                for (MeshPart& part : parts) {
                    if (part.material && part.material->environmentMapped)
                        part.DrawExtraPass(g, part.material->texture ? 3 : 2);
                }
            }
            ResetShadowStageStates();
            if (!keep) SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
            SetRenderStateCached(RS_DESTBLEND, BLEND_INVSRCALPHA);
            SetFogMode(1);
        }
    }
    std::fill(plainQueue.begin(), plainQueue.end(), 0);
    plainLowest = groupCount;
    plainHighest = 0;
}

// Draws each group first with the shadows that fit on its texture stages. The order after that
// matters: the remaining shadows within `limit` multiply the picture, then ambient light is added
// so that they do not darken it, and last the shadows past the limit multiply, darkening the
// ambient light as well.
void Mesh::DrawShadowedGroups(int32_t limit) {
    if (!finished || anyShadowMask == 0) return;
    world = g_transforms.world;
    // A shift by 32 is undefined, so the full mask is a case of its own; a limit of 2 gives 0b11.
    const uint32_t first = limit >= 32 ? 0xFFFFFFFFu : (1u << std::max(limit, 0)) - 1;
    const int32_t active = std::clamp(g_activeShadowCasters, 0, kMaxShadowCasters);
    const uint32_t casters = active >= 32 ? 0xFFFFFFFFu : (1u << active) - 1;
    bool overflow = false;
    bool morePasses = false;
    bool anyAmbient = false;
    bool drawn = false;
    for (int32_t g = shadowLowest; g <= shadowHighest; ++g) {
        if (!TestBit(shadowQueue, g)) continue;
        const uint32_t m = shadowMasks[static_cast<size_t>(g)];
        for (MeshPart& part : parts) {
            if (g >= part.groupCount) continue;
            if (m & casters & ~first) overflow = true;
            // Example: limit 2, four active casters and mask 0b1011 give e = 0b0011 for now and
            // 0b1000 as overflow. When both shadows fit on the stages, e ends at 0 and
            // remainingShadows keeps 0b1000 for the last passes.
            uint32_t e = m & first & casters;
            const int32_t s1 = LowestBit(e);
            const int32_t s2 = s1 == kNoShadow ? kNoShadow : LowestBit(e & ~(1u << s1));
            const int32_t h = std::popcount(e);
            Material* mat = part.material;
            const bool fogSwitch = s1 != kNoShadow && s2 != kNoShadow && mat && mat->modulate2x && g_fog.allowed;
            if (fogSwitch) SetFogMode(2);
            part.DrawGroup(g, true, s1, s2, h);
            drawn = drawn || !part.GroupEmpty(g);
            if (fogSwitch) SetFogMode(1);
            if (part.shadowStagesUsed >= 1 && s1 != kNoShadow) e &= ~(1u << s1);
            if (part.shadowStagesUsed >= 2 && s2 != kNoShadow) e &= ~(1u << s2);
            part.remainingShadows[static_cast<size_t>(g)] = e | (m & ~(first & casters));
            if (e) morePasses = true;
            bool ambient;
            // A textured part puts no specular colour into its first pass, so any shadow calls for
            // the extra one. A plain untextured part adds that colour in SetupStages for one or
            // two shadows, provided two textures can be used at once.
            if (mat && mat->sphereMapped) {
                ambient = false;
            } else if (mat && mat->texture) {
                ambient = h > 0;
            } else {
                ambient = h > 2 || (h > 0 && !CanMultiTexture());
            }
            part.ambientPass[static_cast<size_t>(g)] = ambient;
            anyAmbient = anyAmbient || ambient;
        }
    }
    if (morePasses) DrawShadowMultiplyPasses(first & casters, true);
    if (anyAmbient) {
        ResetShadowStageStates();
        SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
        SetRenderStateCached(RS_SRCBLEND, BLEND_ONE);
        SetRenderStateCached(RS_DESTBLEND, BLEND_ONE);
        // Equal depth limits the pass to the surfaces already drawn; it relies on the same
        // vertices landing on the same depth again.
        SetRenderStateCached(RS_ZFUNC, CMP_EQUAL);
        SetFogMode(3);
        for (int32_t g = shadowLowest; g <= shadowHighest; ++g) {
            if (!TestBit(shadowQueue, g)) continue;
            for (MeshPart& part : parts) {
                if (g < part.groupCount && part.ambientPass[static_cast<size_t>(g)]) part.DrawExtraPass(g, 1);
            }
        }
    }
    if (overflow) {
        ResetShadowStageStates();
        DrawShadowMultiplyPasses(casters & ~first, false);
    }
    if (drawn) RestoreBlending();
    std::fill(shadowQueue.begin(), shadowQueue.end(), 0);
    std::fill(shadowMasks.begin(), shadowMasks.end(), 0);
    anyShadowMask = 0;
    shadowLowest = groupCount;
    shadowHighest = 0;
}

// Takes the shadows of k off remainingShadows, one or two per part and group in each sweep, until
// none is left. For 0b11010 with two textures the first sweep binds shadows 1 and 3 and the second
// binds 4.
void Mesh::DrawShadowMultiplyPasses(uint32_t k, bool doubling) {
    for (bool left = true; left;) {
        left = false;
        for (int32_t g = shadowLowest; g <= shadowHighest; ++g) {
            if (!TestBit(shadowQueue, g)) continue;
            for (MeshPart& part : parts) {
                if (g >= part.groupCount) continue;
                uint32_t& remaining = part.remainingShadows[static_cast<size_t>(g)];
                uint32_t c = k & remaining;
                if (c == 0) continue;
                ApplyMaterial(DefaultMaterial(), FvfOfVertexType(part.vertexType));
                SetTextureCached(0, nullptr);
                SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
                // Zero and source colour make the result shadow times picture: 0.4 under a shadow
                // value of 0.5 becomes 0.2.
                SetRenderStateCached(RS_SRCBLEND, BLEND_ZERO);
                SetRenderStateCached(RS_DESTBLEND, BLEND_SRCCOLOR);
                SetRenderStateCached(RS_ZFUNC, CMP_EQUAL);
                SetFogMode(4);
                const int32_t s1 = LowestBit(c);
                c &= ~(1u << s1);
                BindShadowStage(0, s1);
                SetTextureStageStateCached(0, TSS_COLOROP, TOP_SELECTARG1);
                SetTextureStageStateCached(0, TSS_COLORARG1, TA_TEXTURE);
                // Lending the part the default material makes UseShader pick the variant from its
                // flags, pre-lit and not doubled. The part's own material is put back before
                // anything else reads it.
                Material* saved = part.material;
                if (CanMultiTexture() && c != 0) {
                    const int32_t s2 = LowestBit(c);
                    c &= ~(1u << s2);
                    BindShadowStage(1, s2);
                    SetTextureStageStateCached(1, TSS_COLOROP, TOP_MODULATE);
                    SetTextureStageStateCached(1, TSS_COLORARG1, TA_TEXTURE);
                    SetTextureStageStateCached(1, TSS_COLORARG2, TA_CURRENT);
                    part.material = DefaultMaterial();
                    part.UseShader(MESH_SHADER_MULTIPLY_TWO);
                } else {
                    SetTextureStageStateCached(1, TSS_COLOROP, TOP_DISABLE);
                    part.material = DefaultMaterial();
                    part.UseShader(MESH_SHADER_MULTIPLY_ONE);
                }
                part.material = saved;
                const bool twice = doubling && c == 0 && saved && saved->modulate2x;
                if (twice) {
                    // Both products are now added, which doubles the result: 0.4 and 0.5 give 0.2
                    // + 0.2 = 0.4. This is done with the last shadow of k, making up for the
                    // doubling SetupStages held back.
                    SetRenderStateCached(RS_SRCBLEND, BLEND_DESTCOLOR);
                    SetRenderStateCached(RS_DESTBLEND, BLEND_SRCCOLOR);
                }
                part.DrawGroup(g, false, kNoShadow, kNoShadow, 0);
                if (twice) {
                    SetRenderStateCached(RS_SRCBLEND, BLEND_ZERO);
                    SetRenderStateCached(RS_DESTBLEND, BLEND_SRCCOLOR);
                    SetFogMode(4);
                }
                // Bits outside k survive, so the shadows past the limit are still there for the
                // later call.
                remaining = c | (remaining & ~k);
                if (c) left = true;
            }
        }
    }
}

// Draws one group of every part with the caster shader. The world matrix is the member that the
// queued draws fill in, so it is the one of the latest of them unless set since.
void Mesh::DrawAllParts(const Matrix4x4& projection, int32_t group) {
    Matrix4x4 m;
    world.Multiply(m, projection);
    // A vertex shader multiplies by dot products, one register at a time, so each of the four
    // registers from 80 on has to hold a column of the matrix.
    m.Transpose();
    if (Device* device = ActiveDevice()) device->SetVertexShaderConstant(80, &m.m[0][0], 4);
    for (MeshPart& part : parts) {
        // The caster shader of the part's own vertex layout (pre-lit or lit).
        part.UseShader(MESH_SHADER_CASTER);
        part.DrawGroup(group, false, kNoShadow, kNoShadow, 0);
    }
}

// --- registry --------------------------------------------------------------------------------

Mesh* CreateMesh(const char* name) {
    auto mesh = std::make_unique<Mesh>(name);
    Mesh* made = mesh.get();
    // The key is the mesh's own name, cut to 63 characters, and not the argument. `made` stays
    // valid because the move hands over ownership without moving the mesh.
    g_meshes.emplace(made->name, std::move(mesh)); // after its equals
    return made;
}

// The caller's pointer ends up null whether or not a mesh was found. The search compares
// addresses, since a look-up by name would have to read a mesh that may be gone.
void DestroyMesh(Mesh** mesh) {
    if (!mesh || !*mesh) return;
    // Only the registry's meshes are destroyed. Any other pointer went with
    // every mesh at once (or was never the registry's): it is only forgotten,
    // never read.
    for (auto it = g_meshes.begin(); it != g_meshes.end(); ++it) {
        if (it->second.get() == *mesh) {
            g_meshes.erase(it);
            break;
        }
    }
    *mesh = nullptr;
}

// The generation rises here and not in DestroyMesh, so a holder that noted the number can tell
// that all its meshes went, but not that a single one did.
void FreeAllMeshes() {
    g_meshes.clear();
    ++g_meshGeneration;
}

uint32_t MeshGeneration() { return g_meshGeneration; }

size_t MeshCount() { return g_meshes.size(); }

void DestroyAllMeshes() { FreeAllMeshes(); }

} // namespace qv
