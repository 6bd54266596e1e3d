// A mesh object drawn: culled against the view, its LOD chosen by distance,
// blended ones queued for the alpha pass, its own mesh kept while the
// distance stays in the mesh's range.
#include "gfx/depth_sort.h"
#include "scene/camera.h"
#include "scene/scene_drawing.h"
#include "tests/support/camera_view.h"
#include "tests/support/test_mesh.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

using test::TestMesh;

TEST(MeshWorldObjectTest, DrawCullsChoosesAndQueues) {
    test::CameraAlongZ view;
    const World world;
    constexpr int32_t kMetre = kFixedOne;
    const struct {
        const char* what;
        int32_t depthMetres;
        uint8_t distanceLods;
        uint8_t alphaMode;
        uint8_t moved;
        std::vector<int32_t> builds;
        bool emptyStandIn;
        int32_t queued;
        uint32_t maskAfter;
    } cases[] = {
        {"in view, near: LOD 0", 50, 1, 0, 0, {0}, false, 0, 0},
        {"in view, LOD 1's range", 150, 1, 0, 0, {1}, false, 0, 0},
        {"behind the eye: neither drawn nor queued", -50, 1, 0, 0, {}, false, 0, 0},
        {"without distance LODs the first at any distance", 350, 0, 0, 0, {0}, false, 0, 0},
        {"beyond the last LOD: an empty stand-in", 350, 1, 0, 0, {}, true, 0, 0},
        {"blended: queued, not drawn yet", 50, 1, 1, 0, {}, false, 1, 0},
        {"blended first: queued, not drawn yet", 50, 1, 2, 0, {}, false, 1, 0},
        {"moved: drawn from its body, mask untouched", 50, 1, 0, 1, {}, false, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestMesh mesh;
        mesh.boundCentre = {0, 0, c.depthMetres * kMetre};
        mesh.boundRadius = kMetre;
        mesh.lodCount = 2;
        mesh.hasDistanceLods = c.distanceLods;
        mesh.lodLinks[0].distance = 100 * kMetre;
        mesh.lodLinks[1].distance = 200 * kMetre;
        mesh.alphaMode = c.alphaMode;
        mesh.moved = c.moved;
        mesh.shadowMask = 7;
        mesh.Draw(world);
        EXPECT_EQ(mesh.builds, c.builds);
        EXPECT_EQ(mesh.shadowMask, c.maskAfter);
        EXPECT_EQ(g_depthSort.used, c.queued);
        if (c.emptyStandIn) {
            ASSERT_TRUE(mesh.builtMesh);
            EXPECT_TRUE(mesh.builtMesh->groups.empty());
            EXPECT_EQ(mesh.builtMesh->minDistance, 200 * kMetre);
            EXPECT_EQ(mesh.builtMesh->maxDistance, -1);
        }
        ResetDepthSort();
    }
}

TEST(MeshWorldObjectTest, OwnMeshKeptWhileInRangeAndReplacedOutside) {
    test::CameraAlongZ view;
    const World world;
    TestMesh mesh;
    mesh.boundRadius = kFixedOne;
    mesh.lodCount = 2;
    mesh.hasDistanceLods = 1;
    mesh.lodLinks[0].distance = 100 * kFixedOne;
    mesh.lodLinks[1].distance = 200 * kFixedOne;
    // Near the limit the LOD 0 mesh (valid to 105 m) stays; beyond it LOD 1
    // is built, and it stays back down to 95 m.
    for (const int32_t metres : {50, 103, 104, 110, 97, 90}) {
        mesh.boundCentre = {0, 0, (metres + 1) * kFixedOne};
        mesh.Draw(world);
    }
    EXPECT_EQ(mesh.builds, (std::vector<int32_t>{0, 1, 0}));
    // The scene's LOD factor scales the distance: at half, 150 m counts as 75.
    g_lodDistanceScale = 0.5f;
    mesh.boundCentre = {0, 0, 151 * kFixedOne};
    mesh.Draw(world);
    g_lodDistanceScale = 1;
    EXPECT_EQ(mesh.builds, (std::vector<int32_t>{0, 1, 0}));
}

} // namespace
} // namespace qv
