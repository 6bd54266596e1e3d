// The world pass: blended objects wait for the alpha pass and draw first-list
// first, then far to near; a full sort says so once.
#include "scene/world_drawing.h"

#include "core/message_lines.h"
#include "gfx/depth_sort.h"
#include "scene/alpha_queue.h"
#include "scene/camera.h"
#include "tests/support/camera_view.h"
#include "world/mesh_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qv {
namespace {

std::vector<int32_t> g_drawn; // the objects' numbers in the order they drew

// A mesh object that notes when it draws (builds its mesh) and draws nothing.
class NotingMesh : public MeshWorldObject {
public:
    NotingMesh(int32_t number, int32_t depthMetres, uint8_t alpha) : MeshWorldObject(FixedVec3{}), number(number) {
        boundCentre = {0, 0, depthMetres * kFixedOne};
        boundRadius = kFixedOne;
        lodCount = 1;
        lodLinks[0].distance = 1000 * kFixedOne;
        alphaMode = alpha;
    }
    bool Read(DataFile&, int32_t) override { return true; }
    int32_t TypeId() const override { return WOT_PLACED; }
    void UpdateBounds() override {}
    void BuildMesh(int32_t, int32_t) override { g_drawn.push_back(number); }
    int32_t number;
};

TEST(WorldPass, BlendedObjectsDrawAfterTheRestFirstListThenFarToNear) {
    test::CameraAlongZ view;
    g_drawn.clear();
    World world;
    const struct {
        int32_t depth;
        uint8_t alpha;
    } objects[] = {{10, 1}, {30, 1}, {5, 0}, {20, 1}, {50, 2}, {40, 2}};
    for (size_t i = 0; i < std::size(objects); ++i) {
        world.objects.push_back(
            std::make_unique<NotingMesh>(static_cast<int32_t>(i), objects[i].depth, objects[i].alpha));
    }
    DrawWorldPass(world, nullptr, 0);
    // The opaque one at once; the first list in queue order; then far to near.
    EXPECT_EQ(g_drawn, (std::vector<int32_t>{2, 4, 5, 1, 3, 0}));
    EXPECT_EQ(g_depthSort.used, 0);

    // A visibility map draws only the objects whose byte has the band's bit.
    g_drawn.clear();
    for (auto& object : world.objects) static_cast<MeshWorldObject&>(*object).FreeMesh();
    const uint8_t visibility[] = {0x02, 0x01, 0x02, 0x00, 0x03, 0x00};
    DrawWorldPass(world, visibility, 0x02);
    EXPECT_EQ(g_drawn, (std::vector<int32_t>{2, 4, 0}));
    world.Clear();
}

TEST(WorldPass, AFullSortIsReportedOnceUntilItHasRoomAgain) {
    test::CameraAlongZ view;
    World world;
    NotingMesh object(0, 10, 1);
    ClearMessageLines();
    auto frame = [&](int32_t queued) {
        for (int32_t i = 0; i < queued; ++i) QueueSortedAlpha(&object, kFixedOne);
        DrawAlphaPass(world);
    };
    frame(kDepthNodeCount + 5); // the sort takes 640 and refuses the rest
    EXPECT_EQ(g_messageArea.lineCount, 1);
    frame(kDepthNodeCount);
    EXPECT_EQ(g_messageArea.lineCount, 1);
    frame(3);
    frame(kDepthNodeCount);
    EXPECT_EQ(g_messageArea.lineCount, 2);
    // Not in an orthographic view.
    ClearMessageLines();
    frame(3);
    g_camera.orthographicSize = kFixedOne;
    frame(kDepthNodeCount);
    EXPECT_EQ(g_messageArea.lineCount, 0);
}

} // namespace
} // namespace qv
