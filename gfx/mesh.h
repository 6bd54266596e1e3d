// Meshes: static drawables of one part per material (a vertex and a 16-bit
// index buffer each), their geometry divided into numbered draw groups that
// all parts share. A mesh is built (parts, then groups of vertices and
// triangles), finished into device buffers and then drawn each frame by
// queueing its visible groups, each with the mask of the shadows that fall
// on it: runs of consecutive plain groups go out as single draws, shadowed
// groups get the shadow passes and environment-mapped parts the shine pass
// (gfx/mesh.cpp holds both).
//
// Main thread only.
#pragma once

#include "gfx/device.h"
#include "gfx/transforms.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct IndexBufferObject;
struct Material;
struct VertexBufferObject;

struct MeshVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
    uint32_t diffuse = 0xFFFFFFFF;
    uint32_t specular = 0; // pre-lit: the light shadows must not darken
};

// One group's ranges in the part's buffers; end is one past the last.
struct MeshGroupRange {
    int32_t firstIndex = 0;
    int32_t firstVertex = 0;
    int32_t endIndex = 0;
    int32_t endVertex = 0;
};

inline constexpr int32_t kVertexTypeFromMaterial = 14;
inline constexpr int32_t kNoShadow = 32;
inline constexpr int32_t kMaxPartVertices = 65536;

// The shader numbers of the mesh passes.
enum MeshShader : int32_t {
    MESH_SHADER_LIT = 0,
    MESH_SHADER_ONE_SHADOW_PRELIT = 1,
    MESH_SHADER_TWO_SHADOWS_AMBIENT = 2,
    MESH_SHADER_TWO_SHADOWS = 3,
    MESH_SHADER_MULTIPLY_TWO = 4,
    MESH_SHADER_AMBIENT = 5,
    MESH_SHADER_TEXTURED_SHADOW = 6,
    MESH_SHADER_TEXTURED_AMBIENT = 7,
    MESH_SHADER_SPHERE = 8,
    MESH_SHADER_LIGHT_MAP = 9,
    MESH_SHADER_LIGHT_MAP_SHADOW = 10,
    MESH_SHADER_ENVIRONMENT = 11,
    MESH_SHADER_LIGHT_MAP_TEXTURED = 12,
    MESH_SHADER_ENVIRONMENT_TEXTURED = 13,
    MESH_SHADER_CASTER = 14, // into a shadow tile, in the caster's colour
    MESH_SHADER_MULTIPLY_ONE = 15,
    MESH_SHADER_ONE_STAGE = 16,
};

class MeshPart {
public:
    MeshPart() = default;
    MeshPart(MeshPart&&) noexcept;
    MeshPart& operator=(MeshPart&&) noexcept;
    ~MeshPart();

    void Reserve(int32_t triangles, int32_t vertices);
    // The vertex's index within the current group.
    int32_t AddVertex(const MeshVertex& vertex);
    // Indices within the current group.
    void AddTriangle(int32_t a, int32_t b, int32_t c);
    void GetGroupCounts(int32_t& triangles, int32_t& vertices) const;

    // The shader and stages of one pass (shadows kNoShadow for none).
    void SetupStages(int32_t shadow1, int32_t shadow2, int32_t shadowCount);
    void DrawGroup(int32_t group, bool setup, int32_t shadow1, int32_t shadow2, int32_t shadowCount);
    // The groups set in `queue` from `lowest` to `highest`, in runs of consecutive numbers.
    void DrawGroupRuns(const std::vector<uint32_t>& queue, int32_t lowest, int32_t highest, bool setup);
    // 1 ambient, 2 untextured shine, 3 textured shine.
    void DrawExtraPass(int32_t group, int32_t kind);

    bool GroupEmpty(int32_t group) const { return (emptyGroups[static_cast<size_t>(group) / 32] >> (group % 32)) & 1; }

    int32_t shadowStagesUsed = 0;
    Material* material = nullptr;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    VertexBufferObject* vertexBuffer = nullptr;
    IndexBufferObject* indexBuffer = nullptr;
    std::vector<uint32_t> remainingShadows; // per group: shadows still to apply
    std::vector<uint8_t> ambientPass;       // per group
    int32_t vertexType = kVertexTypeFromMaterial;
    int32_t groupCount = 0;
    std::vector<uint32_t> emptyGroups; // one bit per group without indices
    std::vector<MeshGroupRange> groups;
    // Build arrays, emptied by the finish.
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<MeshVertex> groupVertices;
    std::vector<uint16_t> groupIndices;
    // The shader number and variant of the last set-up.
    int32_t lastShader = -1;
    int32_t lastVariant = 0;

private:
    void CommitGroup();
    void BindBuffers() const;
    void DrawRange(int32_t firstIndex, int32_t endIndex, int32_t firstVertex, int32_t endVertex) const;
    void UseShader(int32_t number);
    friend class Mesh;
};

class Mesh {
public:
    explicit Mesh(const char* name);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    void AllocateParts(int32_t partCount, int32_t groupsToReserve);
    // Type 14 takes the material's vertex type.
    void SetPartMaterial(int32_t part, Material* material, int32_t vertexType);
    MeshPart* FindPart(const Material* material);
    // The new group's number.
    int32_t BeginGroup();
    void EndGroup();
    // Into device buffers; with `keepPositions` the bounding-box corners and
    // part 0's vertex positions are kept for the shadow casters.
    void Finish(bool keepPositions);

    // Mask 0 queues the group plain, else shadowed by those casters. Groups
    // outside the mesh are ignored.
    void QueueGroup(int32_t group, uint32_t shadowMask);
    void DrawQueuedGroups();
    void DrawQueuedGroupsWithShine(bool keepBlending);
    void DrawShadowedGroups(int32_t shadowsInFirstPass);
    void DrawShadowMultiplyPasses(uint32_t mask, bool doubling);
    // One group of every part through the caster shader, without material set-up
    // (into a shadow tile).
    void DrawAllParts(const Matrix4x4& projection, int32_t group);

    std::string name;
    int32_t plainLowest = 0, plainHighest = 0;
    int32_t shadowLowest = 0, shadowHighest = 0;
    Matrix4x4 world;
    bool finished = false;
    std::vector<MeshPart> parts;
    int32_t groupCount = 0;
    int32_t wordCount = 0;
    uint32_t anyShadowMask = 0;
    std::vector<uint32_t> plainQueue;
    std::vector<uint32_t> shadowQueue;
    std::vector<uint32_t> shadowMasks;
    std::vector<Vec3f> keptPositions; // eight box corners, then part 0's positions
};

// Stands in for the shader table (gfx/vertex_shaders.h) when set: the vertex
// shader of a pass by number and variant (bit 0 pre-lit, bit 1 modulate-2x);
// 0 draws with the part's own vertex format.
extern ShaderValue (*g_meshShaderTable)(int32_t number, int32_t variant);

// Created in the registry (ordered by name, case-blind; equal names after their equals).
Mesh* CreateMesh(const char* name);
// Destroys the mesh and clears the pointer; a mesh not in the registry (one
// that went with every mesh) is only forgotten.
void DestroyMesh(Mesh** mesh);
void FreeAllMeshes();
size_t MeshCount();
// Changes whenever every mesh goes at once (a device change): a mesh kept
// from an earlier generation is gone.
uint32_t MeshGeneration();
// Before a device reset and at shutdown: every mesh goes.
void DestroyAllMeshes();

// The tables that turn a queue byte into runs (at pre-initialisation).
void BuildBitRunTables();
struct BitRunTables {
    std::array<uint8_t, 256> lowestBit{}; // 0 for 0
    std::array<uint8_t, 256> runEnd{};    // just past the run of ones starting at the lowest bit
    std::array<uint8_t, 256> onesFromBit0{};
};
extern BitRunTables g_bitRuns;

} // namespace qv
