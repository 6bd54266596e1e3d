// Track material textures and the materials a world uses, on the recording
// device with pictures in a game folder.
#include "gfx/track_materials.h"

#include "core/message_lines.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/model_materials.h"
#include "gfx/textures.h"
#include "scene/world_scene.h"
#include "tests/support/recording_engine.h"
#include "vehicle/revolved_shape.h"
#include "world/cloth_object.h"
#include "world/curved_surface.h"
#include "world/panel_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv {
namespace {

// Writes a plane of equal 0x80 bytes. The path is relative to the working directory, so the test
// creates its engine, with the game folder, before calling this.
void WritePlane(const std::string& name, size_t bytes) {
    std::filesystem::create_directories("data/pic");
    std::ofstream("data/pic/" + name, std::ios::binary) << std::string(bytes, '\x80');
}

TrackMaterial Named(const char* texture, uint8_t surfaceKind) {
    TrackMaterial m;
    // Copies at most one character less than the array holds, leaving its last byte as the new
    // record had it.
    std::strncpy(m.texture.data(), texture, m.texture.size() - 1);
    m.surfaceKind = surfaceKind;
    m.colour = {200, 100, 50, 0};
    m.averageColour = {128, 128, 128, 0};
    return m;
}

TEST(TrackMaterials, TexturesBySuffixSpecialNameAndSurfaceKind) {
    test::RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    constexpr size_t kColourBytes = 4 * 4 * 3, kAlphaBytes = 4 * 4;
    for (const char* colour : {"road.raw", "glass.raw", "flag.raw", "logo.raw", "fence.raw"})
        WritePlane(colour, kColourBytes);
    for (const char* alpha : {"glassALPHA.raw", "flagALP15.raw", "logoALP24.raw", "fenceATEST.raw"})
        WritePlane(alpha, kAlphaBytes);
    Material sky, environment;
    // These globals point at locals of this test, so they are set back to null further down,
    // before the locals go away.
    g_modelMaterials.skyMaterial = &sky;
    g_modelMaterials.environmentMaterial = &environment;
    ClearMessageLines();
    // A missing picture is reported once and then remembered. Forgetting earlier reports keeps the
    // line counts below independent of tests that ran before.
    ForgetMissingTrackTextures();

    const struct {
        const char* texture;
        uint8_t surfaceKind;
        uint8_t alphaFlags;
        int32_t lodBiasClass; // -1: no texture of its own
        const Material* material;
    } cases[] = {
        {"road", 0, 0, 3, nullptr},
        {"glassALPHA", 6, kMaterialAlphaBlended, 1, nullptr},
        {"flagALP15", 1, kMaterialAlphaBlended, 2, nullptr},
        {"logoALP24", 12, kMaterialAlphaBlended, 3, nullptr},
        {"fenceATEST", 9, kMaterialAlphaTested, 1, nullptr},
        {"ALPHA", 0, 0, -1, nullptr}, // five letters: no suffix, and no picture
        {"s_sky", 0, kMaterialSkyOrEnvironment, -1, &sky},
        {"s_env", 0, kMaterialSkyOrEnvironment, -1, &environment},
    };
    // The suffix decides the alpha flags and the surface kind decides the class: kinds 6 and 9
    // give class 1, kind 1 gives 2, and kinds 0 and 12 give 3. The special sky and environment
    // names take the world's own materials and report no missing picture.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texture);
        TrackMaterial m = Named(c.texture, c.surfaceKind);
        m.LoadTexture();
        EXPECT_EQ(m.alphaFlags, c.alphaFlags);
        ASSERT_NE(m.material, nullptr);
        if (c.material) {
            EXPECT_EQ(m.material, c.material);
        }
        if (c.lodBiasClass >= 0) {
            ASSERT_NE(m.material->texture, nullptr);
            EXPECT_NE(m.material->texture, PlaceholderTexture());
            EXPECT_EQ(m.material->texture->lodBiasClass, c.lodBiasClass);
        }
        // Lit colour: the base colour times the average colour.
        EXPECT_EQ(m.litColour.red, 100);
        // The product is divided by 256: 200 x 128 / 256 = 100, and in the same way 100 gives 50
        // and 50 gives 25.
        EXPECT_EQ(m.litColour.green, 50);
        EXPECT_EQ(m.litColour.blue, 25);
    }
    // Only the five-letter name had no picture.
    EXPECT_EQ(g_messageArea.lineCount, 1);

    // An empty name draws plain white; a missing picture is reported once and drawn untextured.
    TrackMaterial plain = Named("", 0);
    plain.LoadTexture();
    EXPECT_EQ(plain.colour.red, 255);
    // The base colour was replaced by 255 before the lit colour was worked out: 255 x 128 / 256 =
    // 127.5, cut to 127.
    EXPECT_EQ(plain.litColour.red, 127);
    ClearMessageLines();
    // The two names differ only in case and count as one missing picture, so the second load adds
    // no line.
    TrackMaterial missing = Named("nothere", 0), again = Named("NotHere", 0);
    missing.LoadTexture();
    again.LoadTexture();
    for (const TrackMaterial* m : {&missing, &again}) {
        ASSERT_NE(m->material, nullptr);
        // Untextured can take three forms: no texture object, the shared placeholder, or an object
        // without a device texture.
        EXPECT_TRUE(!m->material->texture || m->material->texture == PlaceholderTexture() ||
                    !m->material->texture->texture);
    }
    EXPECT_EQ(g_messageArea.lineCount, 1);
    // Without the world's sky, the default material.
    g_modelMaterials.skyMaterial = g_modelMaterials.environmentMaterial = nullptr;
    TrackMaterial noSky = Named("S_SKY", 0);
    noSky.LoadTexture();
    EXPECT_EQ(noSky.material, DefaultMaterial());
}

TEST(TrackMaterials, MarkUsedFlagsWhatTheObjectsUse) {
    World world;
    world.materials.materials.resize(6);
    // No object uses material 0, so its used flag is stale and MarkUsed has to clear it. The other
    // flag must survive, which shows that only the one bit is rewritten.
    world.materials.materials[0].flags = kMaterialUsed | kMaterialHasColours;
    auto panel = std::make_unique<PanelObject>();
    panel->material = 1;
    auto surface = std::make_unique<CurvedSurfaceObject>();
    // The leading 2 is the only mention of material 2 in this world, so that flag can come from
    // nowhere but the surface's section.
    surface->sections.push_back({2, 1, 0, 0, 0, 1});
    auto cloth = std::make_unique<ClothObject>(FixedVec3{});
    cloth->material = 3;
    // The move hands the object to the world and leaves the local pointer null, so its fields are
    // set before this.
    world.objects.push_back(std::move(panel));
    world.objects.push_back(std::move(surface));
    world.objects.push_back(std::move(cloth));
    ObjectShape& shape = world.shapes.emplace_back();
    shape.kind = SHAPE_REVOLVED;
    shape.revolved = std::make_unique<RevolvedShape>();
    // The count is kept apart from the array and must match its length, here one section.
    shape.revolved->sectionCount = 1;
    shape.revolved->sectionArray = std::make_unique<RevolvedSection[]>(1);
    shape.revolved->sectionArray[0].material = 4;

    world.materials.MarkUsed(world);
    // Materials 1 to 4 are used by the panel, the surface, the cloth and the revolved shape in
    // turn. Material 5 is used by nothing and stays unflagged.
    const std::vector<bool> used = {false, true, true, true, true, false};
    for (size_t i = 0; i < used.size(); ++i) {
        EXPECT_EQ((world.materials.materials[i].flags & kMaterialUsed) != 0, used[i]) << i;
    }
    EXPECT_TRUE(world.materials.materials[0].flags & kMaterialHasColours);
    world.Clear();
}

} // namespace
} // namespace qv
