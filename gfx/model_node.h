// Model nodes: the drawable form of an object model. A node tree holds one
// node per model and sub-model (a mirrored sub-model gives a second, mirrored
// child), each with shared vertices carrying smoothed normals and texture
// coordinates, triangles, and draw groups of one surface's material each.
//
// Building needs no device: without graphics the groups have no material, and
// the trees still carry what the simulation reads (kinds, positions, LOD
// distances, triangle counts, the aerodynamic markers).
//
// Main thread only; the builder uses one set of work arrays.
#pragma once

#include "gfx/draw_object.h"
#include "gfx/object_model.h"
#include "gfx/vertex_lighting.h"

#include <cstdint>
#include <vector>

namespace qv {

class LitMesh;
class Mesh;
class MeshPart;
struct Material;

// Most a single build makes; further triangles are left out.
inline constexpr int32_t kMaxNodeTriangles = 16382;
inline constexpr int32_t kMaxNodeVertices = 16378;

// Vertex flags: the point's darkening bits and the side the vertex lies on.
inline constexpr uint8_t kVertexMirroredSide = 0x01;

struct ModelVertex {
    uint8_t bone = 0;    // 0 without a skeleton
    uint8_t mapping = 0; // the mapping of the vertex's part
    uint8_t flags = 0;   // point flags bits 6-7, side bit 0
    FixedVec3 position;  // 16.16
    FixedVec3 normal;    // 16.16, unit length 65536 or zero
    float u = 0;
    float v = 0;
    const ModelPart* part = nullptr; // its colour lights the vertex
};

struct MeshVertex;
// A mesh vertex at the node vertex's place with its normal, in metres.
MeshVertex PlacedVertex(const ModelVertex& v);

struct ModelNodeTriangle {
    uint16_t corners[3] = {}; // indices into the node's vertices
    const ModelPart* part = nullptr;
};

// Group flags.
inline constexpr uint8_t kGroupMaterialByte = 0x01; // the surface's material byte is set
inline constexpr uint8_t kGroupAlpha = 0x20;        // blended texture
inline constexpr uint8_t kGroupPlainColour = 0x80;

// A run of the node's vertices and triangles drawn with one material. The
// triangles of a group name only its own vertices.
struct MaterialGroup {
    uint8_t flags = 0;
    Material* material = nullptr; // null without graphics
    int32_t surface = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstTriangle = 0;
    int32_t triangleCount = 0;
    void Clear() { *this = MaterialGroup(); }
};

// A posed node's vertices as they were last sent, in view space and lit, with
// what they were made of: a figure that stands still is sent again as it was
// while its bones, the light and its colours stay the same.
struct PosedVertexCache {
    struct Vertex {
        float x = 0, y = 0, z = 0;
        uint32_t lit = 0;
    };
    const ModelVertex* source = nullptr; // the node's vertices they came from
    FixedTransform parent;
    std::vector<FixedTransform> bones; // composed with the parent
    LightEnvironment light;
    std::vector<RgbColour> colours; // each vertex's part colour
    std::vector<Vertex> vertices;
};

class ModelNode : public DrawObject {
public:
    ModelNode() { ModelNode::Init(); }
    ~ModelNode() override { ModelNode::Free(); }

    void Init() override;
    int32_t Kind() const override { return 1; }
    int32_t PointCount() const override { return static_cast<int32_t>(vertices.size()); }
    int32_t TriangleCount() const override { return static_cast<int32_t>(triangles.size()); }
    void Free() override;
    // Over the vertices, then the children.
    void ComputeRadius() override;
    // Forgets the mesh (the registry frees it on a device change).
    void ReleaseMesh() override { mesh = nullptr; }
    // A new mesh "SUB<n>" of one part per distinct material, holding every group.
    void BuildMesh() override;
    Mesh* GetMesh();
    // The groups admitted by `which` (0 solid, 1 blended, 2 all) grow the
    // mesh parts of their materials; groups whose material has no part are skipped.
    void AddToMesh(Mesh& target, int32_t which) const;
    // Every vertex (position and normal, white) and triangle into the mesh
    // part of the plain environment-mapped material: the body's reflection.
    // Nothing when the mesh has no such part.
    void AddReflectionToMesh(Mesh& target) const;
    // Every vertex (position and normal, white) and triangle into `part` of
    // `target`, as a group of its own (shadow casters take this form).
    void AddWholeToPart(Mesh& target, MeshPart& part) const;

    // Through the main 3D batch, lit on the CPU, in view space: culled by the
    // bounding sphere, children first with `children`; in an orthographic
    // view it draws as DrawTransformed.
    void Draw(bool children, const FixedTransform& parent, int32_t variant) override;
    // Every vertex moved by its bone (composed with `parent`).
    void DrawPosed(const FixedTransform& parent, const FixedTransform* bones, int32_t boneCount) override;
    // As DrawPosed, the vertices taken from `cache` while they would come out
    // the same, else made again into it.
    void DrawPosedCached(const FixedTransform& parent, const FixedTransform* bones, int32_t boneCount,
                         PosedVertexCache& cache);
    // As Draw, vertices moved by their bones when given, plain-colour groups
    // with the default material when `plainOverride`, and every vertex 1000 m deeper.
    void DrawTransformed(bool children, const FixedTransform& parent, const FixedTransform* bones, int32_t boneCount,
                         bool plainOverride) override;

    std::vector<ModelVertex> vertices;
    std::vector<ModelNodeTriangle> triangles;
    std::vector<MaterialGroup> groups;
    // Part entries of the node's own, for vertices of no model (the colours
    // of revolved shapes); the vertices point into it.
    std::vector<ModelPart> ownParts;
    Mesh* mesh = nullptr; // built on first use

private:
    void DrawGroups(const FixedTransform* bones, int32_t boneCount, bool plainOverride, float depthOffset);
    // Each vertex moved by its bone of `posed.bones` (else by `parent`) and lit.
    void PoseVertices(const FixedTransform& parent, PosedVertexCache& posed) const;
    void SendPosedVertices(const PosedVertexCache& posed) const;
};

// Triangles of one batch of node drawing.
inline constexpr int32_t kNodeBatchTriangles = 5120;

// Child modes of BuildModelNode.
inline constexpr int32_t kNodeNoChildren = 0;
inline constexpr int32_t kNodeChildren = 1;
inline constexpr int32_t kNodeChildrenWithSkins = 2;

// Builds `node` from `model` at level `lod` with the part-table group
// `partGroup` and the triangles of the variants in `variantMask`; with child
// mode 1 or 2 one child per sub-model (and a mirrored one before it for a
// sub-model with the mirrored-copy flag), whose level and part group are
// clamped to what it holds. x is scaled by `xScale`, y and z by `yzScale`.
// The node's earlier contents and children are destroyed first. The model
// is not changed (mirrored sub-models are built from copies); the vertices
// and triangles point into its part table, so it outlives the node.
void BuildModelNode(const ObjectModel& model, ModelNode& node, int32_t lod, int32_t childMode, int32_t partGroup,
                    float xScale, float yzScale, uint32_t variantMask);

// Fills `mesh` (emptied first) with the model's geometry at level `lod`
// (unit scale, every variant) placed by `transform`, its normals turned by
// `normalRotation`, lit once (gfx/lit_mesh.h): one group per draw group,
// then every sub-model (a mirrored copy before a flagged one) placed by its
// own position and rotation, its groups merged into the group of the same
// material. Nothing for a level the model lacks.
void BuildLitMesh(const ObjectModel& model, LitMesh& mesh, const FixedTransform& transform,
                  const FixedMat3& normalRotation, int32_t lod, int32_t partGroup);

} // namespace qv
