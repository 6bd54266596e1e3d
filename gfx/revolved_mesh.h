// The revolved-profile mesh builder: turns a profile (segments joining two
// ring points, each with a track material) and a sequence of rings (the
// profile's points placed in 3D) into a lit mesh (gfx/lit_mesh.h). Round
// track objects revolve the profile about the vertical axis and close the
// last ring onto the first; curves sweep it along a path.
//
// Between consecutive rings each segment gets the triangles of its
// material's patterns (its colour grid: one row per ring, one column per
// subdivision across the segment), texture coordinates from the material's
// window, repetition and orientation (or its planar mapping), and vertices
// shared between triangles with one normal per material slot and colour (a
// vertex's variants). docs/world-format.md gives the material bytes read.
//
// Calling order: Start; AddRing for every further ring (none for a closing
// ring); FinishLitMesh or FinishModelNode. A build holds at most 4096 vertices and 4096
// triangles: a ring that could pass either, or the variant pool, is left out
// whole (logged) and the mesh keeps the rings that fitted. Positions are 16.16.
//
// One builder for the program (g_revolvedMeshBuilder); a build runs start to
// finish inside one call of its user, on the main thread.
#pragma once

#include "core/colours.h"
#include "core/fixed_point.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

class LitMesh;
class ModelNode;
struct Material;
struct TrackMaterial;
struct TrackMaterialTable;

inline constexpr int32_t kRevolvedMaxVertices = 4096;
inline constexpr int32_t kRevolvedMaxTriangles = 4096;
inline constexpr int32_t kRevolvedMaxVariants = 10532;
inline constexpr int32_t kRevolvedMaxMidpoints = 1024;

// Stretch modes of a profile entry: the texture window scaled by the
// segment's horizontal length over its reference length.
inline constexpr uint8_t kStretchNone = 0;
inline constexpr uint8_t kStretchWindow = 1;
inline constexpr uint8_t kStretchAnchoredFar = 2; // the window's far end stays

// Colour flags of a palette colour.
inline constexpr uint8_t kRevolvedColourUnlit = 0x01;
inline constexpr uint8_t kRevolvedColourFlatUp = 0x04; // its normal points straight up

// One segment of the profile (8 bytes in the world's records).
struct RevolvedProfileEntry {
    int16_t material = 0;        // index into the world's materials
    uint8_t flags = 0;
    uint8_t stretch = kStretchNone;
    uint16_t repetitionStart = 0; // the texture row the first ring takes
    uint8_t first = 0;            // ring point at the segment's start
    uint8_t second = 0;           // ring point at its end
};

// A triangle to be split in three: at corner `kind` - 1 (kinds 1 to 3),
// across the midpoints of its two edges there.
struct RevolvedSplit {
    uint16_t triangle = 0;
    uint16_t kind = 0;
};

struct RevolvedMeshStart {
    const TrackMaterialTable* materials = nullptr;
    bool fourIndicesPerCell = false; // the world's pattern format: one palette index per triangle template
    bool noDefaultMaterial = false;  // untextured mode draws with no material, not the default one
    // Pre-lit colours taken in order, one per vertex variant, or none.
    const RgbColour* colours = nullptr;
    size_t colourCount = 0;
    const RevolvedProfileEntry* profile = nullptr;
    int32_t profileCount = 0;
    int32_t pointCount = 0;                    // ring points; every entry must name two of them
    const FixedVec3* firstRing = nullptr;      // pointCount points
    const FixedVec3* firstNormals = nullptr;   // two per entry (at its first and second point), or none
    int32_t ringCount = 0;                     // rings after the first
    bool textured = false;
    float callerValue = 0;                     // kept for the caller (the light scheme's value)
    float repetitionScale = 1;                 // multiplies every material's repetition count
    bool materialByTextureName = false;        // materials from their texture names, not the records
};

class RevolvedMeshBuilder {
public:
    // Stores the arguments and builds the first ring. False, with nothing
    // started, when the profile names a point outside the ring or a material
    // outside the table, or the first ring alone passes the limits.
    bool Start(const RevolvedMeshStart& start);
    // The next ring (pointCount points and, when given, two normals per
    // entry), or with `ring` null the closing ring onto the first one.
    void AddRing(const FixedVec3* ring, const FixedVec3* normals);
    // The built triangles, split as asked (splits naming no built triangle
    // or a kind outside 1-3 are skipped), as a lit mesh of one group per
    // material slot. Nothing built leaves the mesh empty.
    void FinishLitMesh(LitMesh& mesh, const RevolvedSplit* splits, int32_t splitCount, int32_t extraVertices);
    // The built triangles as a model node (emptied first): one group per
    // material slot, a vertex per variant with the normal of its slot's first
    // variant at that place, lit by the variant's colour (the node's own parts).
    void FinishModelNode(ModelNode& node);

    // Per profile entry, the length its stretched texture window is made
    // for (metres); the callers fill it before Start. A missing or zero
    // length stretches nothing.
    std::vector<float> referenceLengths;

    int32_t VertexCount() const { return static_cast<int32_t>(vertices.size()); }
    int32_t TriangleCount() const { return static_cast<int32_t>(triangles.size()); }
    int32_t VariantCount() const { return static_cast<int32_t>(variants.size()); }
    int32_t RingsAdded() const { return ringsAdded; }

private:
    struct Slot {
        uint8_t firstFlag = 0;  // sphere-mapped
        uint8_t secondFlag = 0;
        Material* material = nullptr;
    };
    struct EntryState {
        int32_t slot = 0;
        int32_t patternRow = 0;  // the pattern row of the next span between rings
        int32_t textureRow = 0;  // the texture row of the next ring
        int32_t previous = 0;    // first vertex of the previous ring's row (the span's start)
        int32_t current = 0;     // first vertex of this ring's row the span ends on
        int32_t next = 0;        // first vertex of the row the next span starts from
        int32_t firstRing = 0;   // first vertex of the first ring's row
    };
    struct Vertex {
        FixedVec3 position;
        FixedVec3 normal;
        int32_t firstVariant = -1;
        float u = 0, v = 0;
    };
    struct Variant {
        int32_t slot = 0;
        RgbColour colour;
        FixedVec3 normal;
        int32_t next = -1;
    };
    struct Triangle {
        FixedVec3 normal;
        int32_t corners[3] = {};
        int32_t variants[3] = {};
        int32_t slot = 0;
        RgbColour colour;
    };

    const TrackMaterial& MaterialOf(int32_t entry) const;
    int32_t Columns(const TrackMaterial& m) const;
    int32_t Repetitions(const TrackMaterial& m) const;
    bool RepeatsPerRing(const TrackMaterial& m) const;
    bool DrawsPatterns(const TrackMaterial& m) const;
    int32_t RowVertices(int32_t entry) const;
    bool DoublesRow(int32_t entry, int32_t row, bool lastRing) const;
    int32_t RingVertexNeed(bool closing) const;
    void Begin();
    void AddRingVertices(const FixedVec3* ring, const FixedVec3* normals);
    void AddClosingRingVertices();
    void AddRow(int32_t entry, const FixedVec3& a, const FixedVec3& b, const FixedVec3& na, const FixedVec3& nb,
                float uS, float uW, float v);
    int32_t AddVertex(const FixedVec3& position, const FixedVec3& normal, float u, float v, uint8_t transform);
    int32_t AddPlanarVertex(const FixedVec3& position, const FixedVec3& normal, const TrackMaterial& m);
    void AdvanceRing();
    void AddTriangle(int32_t a, int32_t b, int32_t c, const RgbColour& colour, int32_t entry);
    int32_t GetVertexVariant(int32_t vertex, int32_t slot, const RgbColour& colour, const FixedVec3& faceNormal);

    RevolvedMeshStart args;
    std::vector<RevolvedProfileEntry> profile;
    std::vector<EntryState> entries;
    std::vector<Slot> slots;
    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles;
    std::vector<Variant> variants;
    int32_t trianglesPerRing = 0; // the most one ring can add
    int32_t ringsAdded = 0;
};

extern RevolvedMeshBuilder g_revolvedMeshBuilder;

} // namespace qv
