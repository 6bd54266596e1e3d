// The least mesh object for tests: its LODs set by hand, and a stand-in
// mesh of each LOD it is asked to build, with the range a builder gives it.
#pragma once

#include "gfx/lit_mesh.h"
#include "world/mesh_object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::test {

class TestMesh : public MeshWorldObject {
public:
    TestMesh() : MeshWorldObject(FixedVec3{}) {}
    bool Read(DataFile&, int32_t) override { return true; }
    void GetPlacement(FixedVec3&, float&) const override {}
    void SetPlacement(const FixedVec3&, float) override {}
    int32_t TypeId() const override { return WOT_PLACED; }
    void UpdateBounds() override { ++boundsUpdates; }
    // A stand-in mesh with the range a builder gives it.
    void BuildMesh(int32_t lod, int32_t /*mode*/) override {
        builds.push_back(lod);
        builtMesh = std::make_unique<LitMesh>();
        builtMesh->maxDistance = lodLinks[lod].distance + lodLinks[lod].distance / 20;
        builtMesh->minDistance = lod > 0 ? lodLinks[lod - 1].distance - lodLinks[lod - 1].distance / 20 : 0;
    }
    int32_t boundsUpdates = 0;
    std::vector<int32_t> builds;
};

} // namespace qv::test
