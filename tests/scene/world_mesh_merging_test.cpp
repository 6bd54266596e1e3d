// World-mesh merging on the recording device: how material groups fit a
// mesh, and generation over a world of stand-in objects of chosen sizes (the
// limits, the objects that keep meshes of their own, "Simple Track ", the
// LOD passes and their log lines), then the merged groups drawn in runs.
#include "core/message_lines.h"
#include "gfx/card_settings.h"
#include "gfx/lit_mesh.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/recording_device.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"
#include "scene/world_meshes.h"
#include "tests/support/camera_view.h"
#include "tests/support/recording_engine.h"
#include "world/mesh_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

// A material group of a stand-in mesh: a material and its triangle count.
using SizedGroup = std::pair<Material*, int32_t>;

// A lit mesh of those groups, each group's triangles on its three vertices.
std::unique_ptr<LitMesh> SizedLitMesh(const std::vector<SizedGroup>& groups) {
    auto mesh = std::make_unique<LitMesh>();
    for (const auto& [material, triangles] : groups) {
        const auto first = static_cast<uint32_t>(mesh->vertices.size());
        for (int32_t v = 0; v < 3; ++v) {
            LitMeshVertex vertex;
            vertex.position = {v * kFixedOne, (v == 2) * kFixedOne, 10 * kFixedOne};
            vertex.colourWithSun = 0xFF808080;
            mesh->vertices.push_back(vertex);
        }
        for (int32_t t = 0; t < triangles; ++t) mesh->triangles.emplace_back().Set(first, first + 1, first + 2);
        mesh->groups.push_back({0, material, 3, triangles});
    }
    return mesh;
}

// A mesh object whose every LOD is such a lit mesh.
class SizedMeshObject : public MeshWorldObject {
public:
    SizedMeshObject(int32_t type, std::vector<SizedGroup> sized) : MeshWorldObject(FixedVec3{}), type(type), sized(std::move(sized)) {
        boundCentre = {0, 0, 10 * kFixedOne};
        boundRadius = kFixedOne;
        lodCount = 1;
    }
    bool Read(DataFile&, int32_t) override { return true; }
    int32_t TypeId() const override { return type; }
    void UpdateBounds() override {}
    bool IsSolid() const override { return solid; }
    bool KeptSeparate() const override { return separate; }
    void BuildMesh(int32_t lod, int32_t /*mode*/) override {
        builtLods.push_back(lod);
        builtMesh = SizedLitMesh(sized);
    }

    int32_t type;
    std::vector<SizedGroup> sized;
    bool solid = false;
    bool separate = false;
    std::vector<int32_t> builtLods;
};

class WorldMeshMerging : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        savedSimpleTrack = g_cardSettings.simpleTrack;
        savedSlice = g_worldLoadSliceMs;
        ClearMessageLines();
        for (int32_t i = 0; i < 40; ++i) materials.push_back(MakeMaterial(i, false));
        alphaMaterial = MakeMaterial(40, true);
    }
    void TearDown() override {
        world.Clear();
        g_cardSettings.simpleTrack = savedSimpleTrack;
        g_worldLoadSliceMs = savedSlice;
        ClearMessageLines();
    }

    // A pre-lit material of a texture of its own (alpha-tested when asked).
    static Material* MakeMaterial(int32_t n, bool alpha) {
        char name[16];
        std::snprintf(name, sizeof name, "MERGE%d", n);
        TextureObject* texture = nullptr;
        CreateNamedTexture(name, 4, 4, FMT_X8R8G8B8, &texture, false, 0, 1, NextTextureId());
        if (texture && alpha) texture->alphaRef = 128;
        return CreateMaterial(texture, 0, 0, 1, 0, nullptr);
    }

    SizedMeshObject& Add(int32_t type, std::vector<SizedGroup> groups) {
        auto object = std::make_unique<SizedMeshObject>(type, std::move(groups));
        SizedMeshObject& added = *object;
        added.index = static_cast<int32_t>(world.objects.size());
        world.objects.push_back(std::move(object));
        return added;
    }

    // Generation from the light scheme to its end, in the shortest slices;
    // the progress texts seen after each, each once.
    std::vector<std::string> Generate() {
        if (world.shapes.empty()) world.shapes.emplace_back(); // placed objects are merged only with shapes
        g_worldLoadSliceMs = 0;
        world.StartMeshRebuild(0);
        std::vector<std::string> texts{world.ProgressText()};
        for (int32_t slice = 0; slice < 1000 && world.meshGenerationState != kMeshStateIdle; ++slice) {
            world.StepMeshGeneration();
            if (texts.back() != world.ProgressText()) texts.emplace_back(world.ProgressText());
        }
        return texts;
    }

    test::RecordingEngine engine;
    World world;
    std::vector<Material*> materials;
    Material* alphaMaterial = nullptr;
    int32_t savedSimpleTrack = 0;
    uint32_t savedSlice = 0;
};

TEST_F(WorldMeshMerging, MaterialGroupsFitUpToTheirLimitsOrLeaveTheListAsItWas) {
    Material* a = materials[0];
    Material* b = materials[1];
    std::vector<SizedGroup> thirtyTwo;
    for (int32_t i = 0; i < 32; ++i) thirtyTwo.push_back({materials[static_cast<size_t>(i)], 1});
    const struct {
        const char* what;
        std::vector<SizedGroup> before;
        std::vector<SizedGroup> added;
        bool fits;
        std::vector<SizedGroup> after;
    } cases[] = {
        {"a material already there grows", {{a, 100}}, {{a, 50}}, true, {{a, 150}}},
        {"up to 5120 triangles a group", {{a, 5000}}, {{a, 120}}, true, {{a, 5120}}},
        {"past 5120: the list as it was, the new group gone too", {{a, 5000}}, {{b, 10}, {a, 121}}, false, {{a, 5000}}},
        {"one group above 5120 fits no empty mesh", {}, {{a, 5121}}, false, {}},
        {"a 33rd material does not fit", thirtyTwo, {{materials[32], 1}}, false, thirtyTwo},
        {"the 32 materials take more triangles", thirtyTwo, {{materials[31], 1}}, true, {}},
        {"alpha groups lead the list", {{a, 1}}, {{b, 1}, {alphaMaterial, 2}}, true, {{alphaMaterial, 2}, {a, 1}, {b, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<WorldMeshGroup> groups;
        for (const auto& [material, triangles] : c.before) groups.push_back({material, triangles, false});
        EXPECT_EQ(MergeMaterialGroups(groups, *SizedLitMesh(c.added)), c.fits);
        if (c.after.empty() && c.fits) continue;
        std::vector<SizedGroup> after;
        for (const WorldMeshGroup& g : groups) after.emplace_back(g.material, g.triangles);
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(WorldMeshMerging, ObjectsFillMeshesByLodPassAndTheMisfitsKeepTheirOwn) {
    Material* a = materials[0];
    std::vector<SizedGroup> tooManyMaterials;
    for (int32_t i = 0; i < 33; ++i) tooManyMaterials.push_back({materials[static_cast<size_t>(i)], 1});
    SizedMeshObject& small1 = Add(WOT_PLACED, {{a, 10}});
    SizedMeshObject& small2 = Add(WOT_PLACED, {{a, 10}, {materials[1], 5}});
    SizedMeshObject& twoLods = Add(WOT_PLACED, {{a, 10}});
    twoLods.lodCount = 2;
    SizedMeshObject& manyMaterials = Add(WOT_PLACED, tooManyMaterials);
    SizedMeshObject& huge = Add(WOT_PLACED, {{a, 5121}});
    SizedMeshObject& separate = Add(WOT_PLACED, {{a, 10}});
    separate.separate = true;
    SizedMeshObject& large1 = Add(WOT_PLACED, {{a, 3000}});
    SizedMeshObject& large2 = Add(WOT_PLACED, {{a, 3000}});
    SizedMeshObject& surface = Add(WOT_CURVED_SURFACE, {{a, 10}});
    SizedMeshObject& noRadius = Add(WOT_PLACED, {{a, 10}});
    noRadius.boundRadius = 0;

    EXPECT_EQ(Generate(), (std::vector<std::string>{"Rebuilding", "Generating", "Preloading", "FINISHED"}));
    // Pass 0: the small ones until the 33 materials end the mesh; large2 ends
    // the next; the surface follows the placed objects. Pass 1: the one object
    // with a second LOD.
    ASSERT_EQ(world.worldMeshCount, 4);
    const auto link = [](const SizedMeshObject& o, int32_t lod) {
        return std::pair{o.lodLinks[static_cast<size_t>(lod)].worldMesh, o.lodLinks[static_cast<size_t>(lod)].group};
    };
    EXPECT_EQ(link(small1, 0), std::pair(0, 0));
    EXPECT_EQ(link(small2, 0), std::pair(0, 1));
    EXPECT_EQ(link(twoLods, 0), std::pair(0, 2));
    EXPECT_EQ(link(large1, 0), std::pair(1, 0));
    EXPECT_EQ(link(large2, 0), std::pair(2, 0));
    EXPECT_EQ(link(surface, 0), std::pair(2, 1));
    EXPECT_EQ(link(twoLods, 1), std::pair(3, 0));
    Mesh* first = world.WorldMeshOf(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "World0");
    EXPECT_EQ(first->parts.size(), 2u);
    EXPECT_EQ(first->groupCount, 3);
    // Merged objects keep no mesh of their own; the misfits and the separate one build LOD 0 of theirs.
    for (const SizedMeshObject* merged : {&small1, &small2, &twoLods, &large1, &large2, &surface})
        EXPECT_EQ(merged->builtMesh, nullptr);
    for (const SizedMeshObject* own : {&manyMaterials, &huge, &separate}) {
        ASSERT_NE(own->builtMesh, nullptr);
        EXPECT_EQ(own->lodLinks[0].worldMesh, -1);
    }
    EXPECT_TRUE(separate.builtLods == std::vector<int32_t>{0});
    EXPECT_TRUE(noRadius.builtLods.empty());
    EXPECT_EQ(g_messageArea.lineCount, 0);
    const std::string lines = engine.Folder().Read("deb.log");
    size_t nextLods = 0;
    for (size_t at = lines.find("Next LOD"); at != std::string::npos; at = lines.find("Next LOD", at + 1)) ++nextLods;
    EXPECT_EQ(nextLods, 3u);
    EXPECT_NE(lines.find("Meshes : 4"), std::string::npos) << lines;

    // The merged groups of one mesh queued together go out as one draw per part.
    test::CameraAlongZ view;
    engine.TakeDrawnTriangles();
    BeginSceneFrame();
    for (SizedMeshObject* drawn : {&small1, &small2, &twoLods}) drawn->Draw(world);
    DrawWorldMeshes(world, 0);
    EndSceneFrame();
    EXPECT_EQ(engine.TakeDrawnTriangles(), (std::vector<int32_t>{30, 5}));

    // Freed, the links go and the objects fall back on their own meshes.
    world.FreeWorldMeshes();
    EXPECT_EQ(world.worldMeshCount, 0);
    EXPECT_EQ(small1.lodLinks[0].worldMesh, -1);
    EXPECT_EQ(world.WorldMeshOf(0), nullptr);
}

TEST_F(WorldMeshMerging, SimpleTrackSettingsAndAnEmptyWorld) {
    Material* a = materials[0];
    SizedMeshObject& placed = Add(WOT_PLACED, {{a, 10}});
    SizedMeshObject& solid = Add(WOT_CURVED_SURFACE, {{a, 10}});
    solid.solid = true;
    SizedMeshObject& loose = Add(WOT_CURVED_SURFACE, {{a, 10}});

    // 1: only the surfaces that pass their simple test, no placed object.
    g_cardSettings.simpleTrack = 1;
    Generate();
    EXPECT_EQ(world.worldMeshCount, 1);
    EXPECT_EQ(solid.lodLinks[0].worldMesh, 0);
    EXPECT_EQ(placed.lodLinks[0].worldMesh, -1);
    EXPECT_EQ(loose.lodLinks[0].worldMesh, -1);
    EXPECT_NE(placed.builtMesh, nullptr);

    // 2: no world mesh, every object its own.
    g_cardSettings.simpleTrack = 2;
    EXPECT_EQ(Generate(), (std::vector<std::string>{"Rebuilding", "Preloading", "FINISHED"}));
    EXPECT_EQ(world.worldMeshCount, 0);
    for (const SizedMeshObject* own : {&placed, &solid, &loose}) EXPECT_NE(own->builtMesh, nullptr);

    // A world without objects of its own goes from freeing straight to preloading.
    g_cardSettings.simpleTrack = 0;
    world.Clear();
    EXPECT_EQ(Generate(), (std::vector<std::string>{"Rebuilding", "FINISHED"}));
    EXPECT_EQ(world.worldMeshCount, 0);
}

TEST_F(WorldMeshMerging, PastTheLastMeshTheRestKeepTheirOwn) {
    std::vector<SizedMeshObject*> full;
    for (int32_t i = 0; i <= kMaxWorldMeshes; ++i) full.push_back(&Add(WOT_PLACED, {{materials[0], 5120}}));
    Generate();
    EXPECT_EQ(world.worldMeshCount, kMaxWorldMeshes);
    ASSERT_EQ(g_messageArea.lineCount, 1);
    EXPECT_STREQ(g_messageArea.live[0].text, "MAX MESHES");
    EXPECT_EQ(full.back()->lodLinks[0].worldMesh, -1);
    EXPECT_NE(full.back()->builtMesh, nullptr);
}

} // namespace
} // namespace qv
