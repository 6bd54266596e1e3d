// The base of the world objects whose geometry is built into drawable meshes:
// placed objects (type 4) and curved surfaces (type 9).
//
// It adds what such objects share: up to four levels of detail (LODs), each
// with a distance limit and a link to a draw group of a shared world mesh, and
// one lighting record per light scheme of the world with the pre-lit vertex
// colours the mesh builders take instead of lighting the mesh themselves.
// Drawing and world-mesh generation use the LOD choices below.
//
// Drawing (the scene's): `Draw` culls the object's sphere against the view and either
// queues it for the alpha pass (blended objects) or draws it at once. A LOD
// merged into a world mesh (scene/world_meshes.h) draws as that mesh's group;
// any other draws a mesh of the object's own (`BuildMesh`), kept while the
// distance stays within the mesh's range; beyond the last LOD an empty lit
// mesh stands in, valid from the last limit on, so nothing is rebuilt until
// the object comes back within range.
//
// Lighting record (world file, lighting stage; one per mesh object and light
// scheme):
//   i32 flags (only bit 0 is tested);
//   when bit 0, four LOD blocks, LOD 0 first, each:
//     i32 first count, first count x u32; i32 second count, second count x u32;
//     i32 third count, [i32 third extra, only when the third count is not 0],
//     third count x u32;
//   f32 scheme value.
//
// Main thread only.
#pragma once

#include "gfx/lit_mesh.h"
#include "gfx/revolved_mesh.h"
#include "world/world_object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {


inline constexpr int32_t kMaxMeshLods = 4;
// The LOD distance that stands for "always": 16384 m.
inline constexpr int32_t kFarLodMetres = 16384;

struct MeshLodLink {
    int32_t worldMesh = -1; // index in the world's mesh table; -1 when this LOD is in no world mesh
    int32_t group = 0;      // draw group inside that world mesh
    int32_t distance = 0;   // 16.16: the LOD is used up to this (scaled) distance
    uint16_t rings = 0;     // rings of a mesh built by revolving a profile or lofting a surface
    uint16_t ringFlag = 0;  // 1 on the first LOD of revolved shapes and surfaces
};

// The pre-lit colours of one LOD, as the file holds them. Only LOD 0 keeps the
// second and third arrays: those are what the revolved-mesh builder takes.
struct LodColours {
    std::vector<uint32_t> first;  // kept for every LOD; no builder takes it
    std::vector<uint32_t> second; // given to the builder when it starts
    std::vector<uint32_t> third;  // given to the builder when it finishes, with the extra word
    int32_t thirdExtra = 0;

    // The second array as the builder's colour list (red in the low byte).
    std::vector<RgbColour> BuilderColours() const;
    // The third array as the builder's splits (the triangle in the low half).
    std::vector<RevolvedSplit> BuilderSplits() const;
};

// Lighting flags.
inline constexpr uint32_t kLightingStored = 0x01; // the file held LOD colours
inline constexpr uint32_t kLightingKept = 0x02;   // some first or second colours were present and stay

struct SchemeLighting {
    float schemeValue = 0; // handed to the revolved-mesh builder with the colours
    uint32_t flags = 0;
    std::unique_ptr<std::array<LodColours, kMaxMeshLods>> lods; // when flags has both bits

    // Reads one lighting record, replacing this one. False when a count is
    // negative or does not fit in the rest of the stream, the scheme value is
    // not finite, or the stream ran out; the record is then empty.
    bool Read(DataFile& stream);
    // Writes the record as Read takes it: the kept colours, when there are any.
    void Write(DataFile& stream) const;
    // Drops the colours: flags 0, no LODs.
    void Free();
};

// BuildMesh modes.
inline constexpr int32_t kBuildDrawable = 0; // the pre-lit mesh of one LOD into builtMesh

// What to draw from an object's own mesh at a distance (see ChooseOwnMesh).
struct OwnMeshChoice {
    enum Action : uint8_t {
        KEEP,  // the mesh built before is still valid here
        BUILD, // build LOD `lod`
        EMPTY, // beyond the last LOD: an empty stand-in valid from `minDistance` on
    };
    Action action = KEEP;
    int32_t lod = 0;
    int32_t minDistance = 0;
};

// The distance range in which an object's own built mesh stays valid; a
// maximum of -1 has no end.
struct MeshDistanceRange {
    int32_t minDistance = 0;
    int32_t maxDistance = -1;

    bool Holds(int32_t distance) const {
        return distance >= minDistance && (maxDistance == -1 || distance <= maxDistance);
    }
};

class MeshWorldObject : public WorldObject {
public:
    using WorldObject::WorldObject;
    ~MeshWorldObject() override;

    bool IsMeshObject() const override { return true; }
    // Culls the bounding sphere against the current camera's view; blended
    // objects are queued for the alpha pass, others drawn at once, with the
    // shadows of their mask. A moved object draws nothing here (the world
    // draws it from its body). The shadow mask is cleared after every call.
    // Drawing is the scene's (scene/world_object_drawing.cpp).
    void Draw(const World& world);
    // Builds the object's mesh of one LOD into builtMesh (kBuildDrawable),
    // with the range in which it stays valid; other modes belong to the type.
    virtual void BuildMesh(int32_t lod, int32_t mode) = 0;
    // Never merged into a world mesh.
    virtual bool KeptSeparate() const { return false; }

    // Draws the LOD chosen for a distance (16.16, before the LOD factor): a
    // merged LOD as its world mesh group (queued, or at once with `drawNow`),
    // any other from the object's own mesh, building it when the one built
    // before does not hold the distance. With a shadow mask the group is
    // queued with the shadows, an own mesh goes to the shadow receivers
    // (gfx/shadow_receivers.h); the world pass draws both after its objects.
    // The alpha pass calls it for queued objects (the scene's too).
    void DrawAtDistance(const World& world, int32_t distance, bool drawNow, int32_t shadows, uint32_t cullMask);
    void FreeMesh();

    // One cleared lighting record per light scheme (the loader before its
    // lighting stage; layouts for the objects they add).
    void AllocateSchemeLighting(int32_t schemeCount);
    // The kept colours of `lod` in light scheme `scheme`, or null (no records,
    // a scheme out of range or one without kept colours): the builders then
    // light the mesh themselves.
    const LodColours* GetLodColours(int32_t lod, int32_t scheme) const;
    // The scheme value handed to the builders; 0 without records.
    float GetSchemeValue(int32_t scheme) const;
    void FreeSchemeLighting(int32_t scheme);
    // Drops the built mesh and the colours of every scheme, then recomputes
    // the bounds when asked.
    void ReleaseGraphics(bool recomputeBounds);

    // The distance that chooses the LOD: 0 without distance LODs, else the
    // distance scaled by the scene's LOD factor and rounded.
    int32_t LodDistance(int32_t distance, float lodFactor) const;
    // The LOD drawn from the shared world meshes at a scaled distance: the
    // first link whose limit the distance does not exceed; -1 when the
    // distance is beyond the last LOD or that LOD was not merged.
    int32_t WorldMeshLod(int32_t distance) const;
    // What to draw from the object's own mesh at a scaled distance, given the
    // range of the mesh built before (null when there is none). A mesh is kept
    // while the distance stays in its range, which is wider than its LOD's, so
    // an object near a limit does not rebuild every frame.
    OwnMeshChoice ChooseOwnMesh(int32_t distance, const MeshDistanceRange* built) const;

    int32_t UsedLods() const { return lodCount < kMaxMeshLods ? lodCount : kMaxMeshLods; }

    uint8_t moved = 0;        // the object's body woke: drawn from the body, not from here
    uint8_t waitingReset = 0; // the knocked object's body waits to be put back
    uint8_t alphaMode = 0;    // 0 opaque; 1 blended, depth-sorted; 2 blended, drawn first in queue order
    std::vector<SchemeLighting> schemeLighting; // one per light scheme, or empty
    uint8_t lodCount = 0;                       // links in use, 1 to 4
    uint8_t hasDistanceLods = 0;                // 0: the first LOD is always used
    std::array<MeshLodLink, kMaxMeshLods> lodLinks{};
    std::unique_ptr<LitMesh> builtMesh; // the object's own mesh of one LOD, or null
    // The car shadows falling on the object this frame: bit n for caster n.
    // Set by the scene's shadow pass through the cars' receiver lists.
    mutable uint32_t shadowMask = 0;
};

} // namespace qv
