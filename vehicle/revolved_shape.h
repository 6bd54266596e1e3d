// Revolved shapes: bodies of revolution (tyre stacks, cones, barrels, posts)
// described by a profile of (radius, height) points in metres and the sections
// that join pairs of them. World object shapes of kind 1 hold one; curved
// surfaces use the same section record for the strips between their curves.
//
// Record in a world file: 16-byte name, i32 ring count, i32 ignored, the
// profile (a float pair table: i32 count, then radius and height per point),
// i32 section count, then the sections (ReadSection).
//
// The collision mesh of a movable object's body is a hexagonal version of the
// shape (vehicle/revolved_collision_mesh.cpp). Its faces look outwards when
// the solid sections run clockwise round the profile drawn with the radius to
// the right and the height up: outwards across a top, down a side, inwards
// along a bottom.
//
// The drawable is the profile revolved through the LOD's ring count by the
// revolved-mesh builder (gfx/revolved_mesh.h): a lit mesh placed in the world,
// or a model node at the origin for a moving body.
#pragma once

#include "core/fixed_point.h"
#include "core/float_pair_table.h"
#include "gfx/revolved_mesh.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qv {

struct DataFile;
class LitMesh;
struct LodColours;
struct MeshLodLink;
class ModelNode;
class RigidBody;
struct TrackMaterialTable;

// What building a revolved drawable takes from the world.
struct RevolvedMeshSource {
    const TrackMaterialTable* materials = nullptr;
    bool fourIndicesPerCell = true;  // the world's colour-grid format
    const LodColours* colours = nullptr; // pre-lit colours of the LOD, or none
    float schemeValue = 0;               // the light scheme's value, handed on
};

inline constexpr int32_t kMaxProfilePoints = 64; // point numbers are 0..63
inline constexpr int32_t kDefaultRingCount = 5;
// The collision mesh turns the profile through six sectors, and holds at most
// this many points and triangles.
inline constexpr int32_t kCollisionSectors = 6;
inline constexpr int32_t kMaxCollisionPoints = 24;
inline constexpr int32_t kMaxCollisionTriangles = 42;

struct RevolvedSection {
    int16_t material = 0;   // world material index
    uint8_t solid = 0;      // non-zero: part of the collision geometry
    uint8_t builderB = 0;   // handed to the mesh builder
    int16_t builderC = 0;   // handed to the mesh builder
    uint8_t firstPoint = 0; // profile point (curved surfaces: curve number)
    uint8_t secondPoint = 0;
};
static_assert(sizeof(RevolvedSection) == 8);

// A section as the revolved-mesh builder takes it: solid as its flags,
// builder b as its stretch mode, builder c as its repetition start.
inline RevolvedProfileEntry ProfileEntryOf(const RevolvedSection& s) {
    return {s.material, s.solid, s.builderB, static_cast<uint16_t>(s.builderC), s.firstPoint, s.secondPoint};
}

class RevolvedShape : public FloatPairTable {
public:
    RevolvedShape() { Clear(); }

    // No profile points, no sections, 5 rings, an empty name.
    void Clear();
    // Reads the record. False when it is damaged (more than 64 profile points,
    // a point that is not a finite length within the world, a section count
    // that does not fit the bytes left, a section naming a point the profile
    // lacks) or the stream ran out; the shape is then cleared.
    bool Read(DataFile& stream, int32_t version);
    // One section record: i16 material, u8 solid, u8 builder b, i16 builder
    // c, u8 first point, u8 second point; when the two point bytes are equal,
    // two i32 follow whose low bytes replace them.
    static void ReadSection(DataFile& stream, RevolvedSection& section);
    void Write(DataFile& stream) const;
    // A section as ReadSection takes it; equal point numbers go in the long form.
    static void WriteSection(DataFile& stream, const RevolvedSection& section);

    std::string_view Name() const;

    // Replaces the body's contact points and triangles with the shape's solid
    // sections turned through six sectors, scaled: a profile point on the
    // axis gives one point, any other six. Returns the status text; on a
    // failure (a solid section with both points on the axis, no triangles,
    // more than 42 triangles or 24 points) the body is left as it was.
    const char* BuildCollisionMesh(RigidBody& body, float scale) const;

    // Per section a 16.16 unit normal at the angle of sine s and cosine c,
    // turned by `matrix`, written twice (for its first and second point).
    void ComputeSectionNormals(FixedVec3* out, const FixedMat3& matrix, float s, float c) const;
    // The lit mesh of one LOD placed by `transform`: the link's ring count
    // round the axis, textured on the first LOD (ring flag) and plain beyond.
    // False, with the mesh empty, when the builder refused the profile.
    bool BuildMesh(const FixedTransform& transform, const MeshLodLink& link, const RevolvedMeshSource& source,
                   LitMesh& out) const;
    // The drawable at the origin scaled by `scale`, as a model node.
    bool BuildScaledMesh(ModelNode& receiver, const MeshLodLink& link, float scale,
                         const RevolvedMeshSource& source) const;

    int32_t sectionCount = 0;
    std::unique_ptr<RevolvedSection[]> sectionArray;
    std::array<char, 16> shapeName{}; // not necessarily zero-terminated
    int32_t ringCount = kDefaultRingCount;
};

} // namespace qv
