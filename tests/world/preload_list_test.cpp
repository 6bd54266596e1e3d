// The textures a world preloads at the end of its mesh generation: the used
// materials' pictures, its shapes' model textures (sub-models too) without
// the sky and environment, one leaf picture per leaf kind its trees use, each
// name once whatever its letter case, at most 384.
#include "core/message_lines.h"
#include "gfx/object_model.h"
#include "world/tree_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

ModelTextureRef PreloadModelTexture(const char* name) {
    ModelTextureRef texture;
    SetName(texture.name, name);
    return texture;
}

TEST(PreloadList, NamesEachTextureOnceAndLeavesOutTheSkyAndUnusedMaterials) {
    World world;
    world.materials.materials.resize(3);
    SetName(world.materials.materials[0].texture, "grass");
    world.materials.materials[0].flags = kMaterialUsed;
    SetName(world.materials.materials[1].texture, "gravel"); // not used by the configuration
    SetName(world.materials.materials[2].texture, "GRASS");
    world.materials.materials[2].flags = kMaterialUsed;

    world.shapes.emplace_back().model = std::make_unique<ObjectModel>();
    ObjectModel& model = *world.shapes.back().model;
    model.textures = {PreloadModelTexture("s_sky"), PreloadModelTexture("stand"), PreloadModelTexture("S_ENV")};
    model.subModels.emplace_back().textures = {PreloadModelTexture("roof"), PreloadModelTexture("Stand")};
    world.shapes.emplace_back(); // a shape without a model

    for (const int32_t leaf : {2, 0, 2, 7}) {
        auto tree = std::make_unique<TreeObject>(FixedVec3{});
        tree->leafTexture = leaf; // 7 names no leaf kind
        world.objects.push_back(std::move(tree));
    }
    world.BuildPreloadList();
    EXPECT_EQ(world.preloadTextures,
              (std::vector<std::string>{"grass", "stand", "roof", "LEAF0ATEST", "LEAF2ATEST"}));
}

TEST(PreloadList, StopsAt384NamesWithAMessage) {
    ClearMessageLines();
    World world;
    world.AddPreloadTexture("");
    EXPECT_TRUE(world.preloadTextures.empty());
    for (int32_t i = 0; i < kMaxPreloadTextures; ++i) world.AddPreloadTexture("T" + std::to_string(i));
    EXPECT_EQ(g_messageArea.lineCount, 0);
    world.AddPreloadTexture("t5"); // already listed: no message
    EXPECT_EQ(g_messageArea.lineCount, 0);
    world.AddPreloadTexture("one more");
    EXPECT_EQ(world.preloadTextures.size(), static_cast<size_t>(kMaxPreloadTextures));
    ASSERT_EQ(g_messageArea.lineCount, 1);
    EXPECT_STREQ(g_messageArea.live[0].text, "Too many textures");
    ClearMessageLines();
}

} // namespace
} // namespace qv
