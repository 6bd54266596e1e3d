// Lit meshes: static geometry whose vertex colours are lit once on the CPU
// when it is built (track objects, revolved shapes, model previews) and which
// draws itself through the main 3D batch, one material per group. Groups
// flagged sphere-mapped take their texture coordinates from the view every
// frame (a reflection look-up); every other vertex is drawn as built.
//
// Positions are 16.16 world metres; colours are packed by the colour packing
// function. The lighting helpers read the light environment the camera and
// the scene fill (gfx/vertex_lighting.h): the world-space sun direction and
// colour, the ambient base and the sky colour (the ambient scale).
//
// Main thread only.
#pragma once

#include "core/colours.h"
#include "core/fixed_point.h"
#include "gfx/vertex_lighting.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

struct Material;
class MeshPart;
struct ShadowReceiver;

struct LitMeshVertex {
    FixedVec3 position; // 16.16 world
    float nx = 0, ny = 0, nz = 0;
    uint32_t colourWithSun = 0;
    uint32_t colourWithoutSun = 0; // kept beside the drawn colour, never drawn
    float u = 0, v = 0;
};

// Three indices into the whole vertex array.
struct LitMeshTriangle {
    uint32_t corners[3] = {};
    void Set(uint32_t a, uint32_t b, uint32_t c) {
        corners[0] = a;
        corners[1] = b;
        corners[2] = c;
    }
};

// Group flags.
inline constexpr uint8_t kLitGroupSphereMapped = 0x01;
inline constexpr uint8_t kLitGroupSecondFlag = 0x02; // the material's second flag, from the builder

// A group's vertices and triangles follow those of the group before it; its
// triangles name vertices of its own.
struct LitMeshGroup {
    uint8_t flags = 0;
    Material* material = nullptr;
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
};

// Where a group lies in the arrays: its vertices from `firstVertex` on and
// its triangles [firstTriangle, endTriangle) (within the triangle array).
struct LitGroupSpan {
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    size_t firstTriangle = 0;
    size_t endTriangle = 0;
};

// Sphere-mapped by its flag or its material: its look follows the view, so
// only the batch draws it.
bool LitGroupSphereMapped(const LitMeshGroup& group);

inline constexpr uint8_t kLitMeshNoBlendedMaterial = 255;

// The material a lit group draws with in a mesh part (gfx/mesh.h): its own
// when it is pre-lit and plain, else the pre-lit form of its texture (the
// batch draws every material with its vertex colours alike).
Material* PreLitFormOf(Material* material);

class LitMesh {
public:
    LitMesh();
    ~LitMesh();
    LitMesh(LitMesh&&) noexcept;
    LitMesh& operator=(LitMesh&&) noexcept;

    // The kind of built drawable: 2, a lit mesh.
    static constexpr int32_t Kind() { return 2; }
    // The valid distance range back to 0 to none.
    void Reset() {
        minDistance = 0;
        maxDistance = -1;
    }
    // Frees the arrays (and the shadow receiver made of them) and resets.
    void Free();
    // Every group through the main 3D batch (a group too large for one batch
    // goes out in several); nothing for an empty mesh.
    void Draw();
    // Only the sphere-mapped groups: the rest went to the shadow receivers
    // (gfx/shadow_receivers.h).
    void DrawSphereMapped();

    // Calls visit(group, span) for every group in order.
    template <typename Visit> void ForEachGroup(Visit&& visit) const {
        LitGroupSpan span;
        for (const LitMeshGroup& group : groups) {
            span.vertexCount = static_cast<uint32_t>(group.vertexCount > 0 ? group.vertexCount : 0);
            span.endTriangle =
                span.firstTriangle + static_cast<size_t>(group.triangleCount > 0 ? group.triangleCount : 0);
            if (span.endTriangle > triangles.size()) span.endTriangle = triangles.size();
            visit(group, span);
            span.firstVertex += span.vertexCount;
            span.firstTriangle = span.endTriangle;
        }
    }
    // Triangle t's corners counted from its group's first vertex; false when
    // one lies outside the group (the triangle is left out).
    bool GroupCorners(const LitGroupSpan& span, size_t t, uint32_t local[3]) const;
    // Adds one group's vertices (in metres, the colour with sun as diffuse,
    // without as specular) and triangles, wound as the batch draws them, to
    // the current group of a mesh part.
    void AppendGroupToPart(const LitGroupSpan& span, MeshPart& part) const;

    int32_t minDistance = 0;  // 16.16 metres: drawn from here ...
    int32_t maxDistance = -1; // ... up to here; -1 no limit
    std::vector<LitMeshVertex> vertices;
    std::vector<LitMeshTriangle> triangles;
    std::vector<LitMeshGroup> groups;
    uint8_t blendedMaterialByte = kLitMeshNoBlendedMaterial; // of the first blended group's material
    uint8_t environmentByte = 0;                             // set when an environment material was used
    // Its geometry as a mesh that takes shadows, once a shadow fell on it.
    std::unique_ptr<ShadowReceiver> receiver;

private:
    void DrawGroups(bool sphereMappedOnly);
};

// Both colours = the base colour, unlit.
void LightVertexUnlit(LitMeshVertex& vertex, const RgbColour& base);
// Both colours = the base lit by the ambient (per channel, 0..255 and more).
void LightVertexAmbient(LitMeshVertex& vertex, const RgbColour& base, const int32_t ambient[3],
                        int32_t extraShift);
// With sun: lit by ambient + sun; without: by the ambient alone.
void LightVertexSunAmbient(LitMeshVertex& vertex, const RgbColour& base, const int32_t ambient[3],
                           const int32_t sun[3], int32_t extraShift);
// Lit by the sky hemisphere and the sun for a 16.16 world normal; a base
// flagged unlit keeps its colour.
void LightVertexByNormal(LitMeshVertex& vertex, const RgbColour& base, const FixedNormal& normal,
                         int32_t extraShift);

} // namespace qv
