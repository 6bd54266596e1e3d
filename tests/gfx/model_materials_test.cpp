// Model materials and the skin budget on the recording device.
#include "gfx/model_materials.h"

#include "core/message_lines.h"
#include "gfx/material.h"
#include "gfx/object_model.h"
#include "gfx/render_engine.h"
#include "gfx/skin_use.h"
#include "gfx/textures.h"
#include "platform/dds.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qv {
namespace {

using test::RecordingEngine;

// The material state is global, so it is cleared both before and after each test. TearDown runs
// before the engine member is destroyed, so the materials are forgotten while the device still
// exists.
class ModelMaterials : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        ForgetModelMaterials();
        g_modelMaterials = ModelMaterialState();
        // WriteSkin saves into this folder, so it has to exist before a test writes its first
        // picture.
        std::filesystem::create_directories(engine.Folder().Path() / "data/skins_dds");
    }
    void TearDown() override {
        ForgetModelMaterials();
        g_modelMaterials = ModelMaterialState();
    }
    // data/skins_dds/<name>.dds: an 8 x 8 DXT1 picture.
    void WriteSkin(const std::string& name) {
        // DXT1 packs each 4 x 4 block into 8 bytes, so 8 x 8 pixels are four blocks, or 32 bytes.
        const platform::DdsImage image{platform::DdsFormat::DXT1, 8, 8, {std::vector<uint8_t>(32, 0x55)}};
        ASSERT_TRUE(platform::SaveDdsFile((engine.Folder().Path() / "data/skins_dds" / (name + ".dds")).string(), image));
    }
    std::string SkinName(int i) {
        char name[16];
        std::snprintf(name, sizeof name, "CAR_S%02d", i);
        return name;
    }
    // Asks for one skin as a model would. The skin state is 1 only during the request and goes
    // back to 0 afterwards, so later calls in the test don't inherit it.
    Material* Skin(int i) {
        g_modelMaterials.skinState = 1;
        const ModelMaterial m = ResolveModelMaterial(SkinName(i).c_str(), kMaterialNodeSkin, false, -1, nullptr);
        g_modelMaterials.skinState = 0;
        return m.material;
    }
    // Reads the whole log anew on each call, so it holds what has been written so far. Without a
    // log file the result is an empty string, in which a search finds nothing.
    std::string DebugLog() {
        std::ifstream in(engine.Folder().Path() / "deb.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    RecordingEngine engine;
};

TEST_F(ModelMaterials, SkinBudgetPurgesTheOldestNotInUse) {
    g_modelMaterials.players = 4; // budget 16
    // Sixteen skins fill the budget exactly; the last two are there to go over it one at a time.
    for (int i = 0; i < 18; ++i) WriteSkin(SkinName(i));
    for (int i = 0; i < 16; ++i) {
        Material* m = Skin(i);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->texture, nullptr);
        EXPECT_EQ(m->texture->name, SkinName(i));
    }
    // Reaching the budget is allowed: a purge starts only with the skin that would exceed it.
    EXPECT_EQ(DebugLog().find("Must purge"), std::string::npos);
    // The 17th purges exactly the oldest.
    Skin(16);
    EXPECT_NE(DebugLog().find("Must purge 1 skin\n"), std::string::npos);
    EXPECT_NE(DebugLog().find("Deleted 1 material for CAR_S00"), std::string::npos);
    EXPECT_EQ(FindTexture("CAR_S00"), nullptr);
    // One came in and one went out, so the count is back at the budget.
    EXPECT_EQ(SkinCount(), 16);
    // The oldest now is drawn this frame: in use, so the next oldest goes.
    MarkSkinDrawn(FindTexture("CAR_S01"));
    // Emptied here so that the line count below shows that a purge puts nothing in the message
    // area.
    ClearMessageLines();
    Skin(17);
    EXPECT_NE(FindTexture("CAR_S01"), nullptr);
    EXPECT_EQ(FindTexture("CAR_S02"), nullptr);
    EXPECT_EQ(g_messageArea.lineCount, 0);
    // Asked for again, a skin becomes the newest and is not the next to go.
    AdvanceSkinFrame();
    Skin(3);
    SkinUseList list;
    int32_t count = 0;
    // The list runs from oldest to newest. CAR_S00 and CAR_S02 are gone, so it holds 01, 04 to 17
    // and then 03, sixteen in all.
    ASSERT_TRUE(BuildSkinUseList(list, count));
    EXPECT_EQ(count, 16);
    EXPECT_STREQ(list[0].name.data(), "CAR_S01");
    EXPECT_NE(list[0].inUse, kSkinStillInUse);
    EXPECT_STREQ(list[static_cast<size_t>(count - 1)].name.data(), "CAR_S03");
    EXPECT_TRUE(engine.Device().Faults().empty());
}

TEST_F(ModelMaterials, SpecialNamesFindOnlyAndRefusedNames) {
    Material sky;
    g_modelMaterials.skyMaterial = &sky;
    // The sky's name matches in either case and returns the very pointer set above, for nodes and
    // for lit meshes alike.
    for (const char* name : {"s_sky", "S_SKY", "s_Sky"})
        EXPECT_EQ(ResolveModelMaterial(name, kMaterialNode, false, -1, nullptr).material, &sky) << name;
    uint8_t special = 0;
    EXPECT_EQ(ResolveModelMaterial("S_Sky", kMaterialLitMesh, false, -1, &special).material, &sky);
    EXPECT_EQ(special, 1);
    EXPECT_EQ(ResolveModelMaterial("", kMaterialNode, false, -1, nullptr).material, DefaultMaterial());
    // No plate material was set up, and the result is null rather than the default material, so
    // callers have to allow for it.
    EXPECT_EQ(ResolveModelMaterial("s_plate", kMaterialNode, false, 2, nullptr).material, nullptr);

    // Find-only: a miss is the default material and the missing flag.
    g_modelMaterials.findOnly = true;
    // Taken before both the find-only miss and the refused names; the comparison at the end shows
    // that neither added a texture.
    const size_t textures = TextureCount();
    EXPECT_EQ(ResolveModelMaterial("ROCKS", kMaterialNode, false, -1, nullptr).material, DefaultMaterial());
    EXPECT_TRUE(g_modelMaterials.missingTexture);
    g_modelMaterials.findOnly = false;

    // Names that are not plain file names load nothing: a missing texture, reported once.
    ClearMessageLines();
    // The third name repeats the first. Each of the three sets the missing flag, but only the two
    // different names add a message line.
    for (const char* name : {"../x", "a\\b", "../x"}) {
        // Cleared in each round so that every name, the repeated one included, has to set the flag
        // itself.
        g_modelMaterials.missingTexture = false;
        EXPECT_EQ(ResolveModelMaterial(name, kMaterialNode, false, -1, nullptr).material, DefaultMaterial()) << name;
        EXPECT_TRUE(g_modelMaterials.missingTexture);
    }
    EXPECT_EQ(g_messageArea.lineCount, 2);
    EXPECT_EQ(TextureCount(), textures);
}

TEST_F(ModelMaterials, AModelsUsedSurfacesGetMaterialsAndSkinMarks) {
    // Four surfaces: 0 the skin (named after the car), 1 alpha-tested, 2 of a
    // mapping no triangle uses, 3 the mirrored side of the used mapping; a sub-model has a used one.
    WriteSkin("CAR_DEFAULT");
    ObjectModel model;
    model.parts.groupCount = 1;
    model.parts.entriesPerGroup = 2;
    model.parts.entries.resize(2);
    model.parts.entries[1].mapping = 1;
    // Triangle 0 keeps part 0 and so mapping 0, which leads to surfaces 0 and 3. Triangle 1 would
    // lead through part 1 and mapping 1 to surface 2.
    model.triangles.resize(2);
    model.triangles[1].part = 1;
    model.triangles[1].lod = -1; // no level: its mapping counts for nothing
    model.textures.resize(2);
    model.textures[0].flags = kTexturePlainColour;
    SetName(model.textures[0].name, "CAR_DEFAULT");
    SetName(model.textures[1].name, "gridATEST");
    model.surfaces.resize(4);
    model.surfaces[1].texture = 1;
    model.surfaces[3].texture = 1;
    model.surfaces[2].flags = 0x20;
    model.mappings.resize(2);
    model.mappings[0].plainSurface = 0;
    model.mappings[0].mirroredSurface = 3;
    model.mappings[1].plainSurface = model.mappings[1].mirroredSurface = 2;
    // Copied while the model has no sub-models, so the tree ends one level down.
    ObjectModel sub = model;
    model.subModels = {sub};

    g_modelMaterials.skinState = 1;
    LoadModelTextures(model, false, true, 0, kAllVariants);
    g_modelMaterials.skinState = 0;
    for (const ObjectModel* m : {&model, &model.subModels[0]}) {
        const std::vector<ModelSurface>& s = m->surfaces;
        ASSERT_NE(s[0].material, nullptr);
        EXPECT_EQ(s[0].material->texture, FindTexture("CAR_DEFAULT"));
        EXPECT_EQ(s[0].material->environmentMapped, 1);
        EXPECT_EQ(s[0].flags, kSurfacePlainColour | kSurfaceMayTakeSkin);
        EXPECT_NE(s[3].material, nullptr);
        EXPECT_EQ(s[3].flags, kSurfaceOwnTexture); // alpha-tested: its own texture, no skin
        EXPECT_EQ(s[2].material, nullptr);         // not used
        // It names a texture, but no mapping points to it, so it gets no material.
        EXPECT_EQ(s[1].material, nullptr);
    }
    // Both surfaces ask for the same skin in the same way and share one material instead of
    // getting one each.
    EXPECT_EQ(model.subModels[0].surfaces[0].material, model.surfaces[0].material);

    // Lit meshes take no skins and mark none.
    LoadModelTextures(model, true, true, 0, kAllVariants);
    EXPECT_EQ(model.surfaces[0].flags, kSurfacePlainColour);
    EXPECT_EQ(model.surfaces[0].material->preLit, 1);
}

TEST_F(ModelMaterials, EnvironmentListKeepsIndicesAndHoldsTwentyFour) {
    std::vector<TextureObject*> textures;
    for (int i = 0; i < 25; ++i) {
        TextureObject* t = nullptr;
        ASSERT_EQ(CreateNamedTexture(("ENV" + std::to_string(i)).c_str(), 8, 8, FMT_A8R8G8B8, &t, false, 0, 1, 0), 0);
        textures.push_back(t);
    }
    std::vector<Material*> materials;
    for (TextureObject* t : textures) materials.push_back(CreateMaterial(t, 0, 1, 0, 0, nullptr));
    for (int i = 0; i < 24; ++i) EXPECT_EQ(AddEnvironmentMaterial(materials[static_cast<size_t>(i)]), i);
    // The list is already full here, so a material it holds must be looked up before the room is
    // checked; otherwise this would give -1.
    EXPECT_EQ(AddEnvironmentMaterial(materials[5]), 5);
    EXPECT_EQ(AddEnvironmentMaterial(materials[24]), -1);
    EXPECT_EQ(EnvironmentMaterialCount(), 24);
}

// Uses no fixture, so no engine is created. The null material comes with noGraphics set, which
// tells this case from a missing texture, where the default material is returned.
TEST(ModelMaterialsWithoutGraphics, ResolveGivesTheNoGraphicsResult) {
    const ModelMaterial m = ResolveModelMaterial("anything", kMaterialNodeSkin, true, -1, nullptr);
    EXPECT_TRUE(m.noGraphics);
    EXPECT_EQ(m.material, nullptr);
    EXPECT_EQ(GetEnvironmentTexture(), nullptr);
}

} // namespace
} // namespace qv
