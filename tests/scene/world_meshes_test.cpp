// The world objects' meshes on the generated tracks, with graphics on (the
// recording device): every mesh object builds every LOD without a message
// line, generation gives the same meshes whatever the slice and preloads
// what the first frames draw, and the light scheme lights the camera.
#include "core/message_lines.h"
#include "core/program_state.h"
#include "gfx/render_engine.h"
#include "core/trig_tables.h"
#include "gfx/lit_mesh.h"
#include "gfx/mesh.h"
#include "gfx/recording_device.h"
#include "gfx/textures.h"
#include "scene/world_drawing.h"
#include "scene/camera.h"
#include "tests/support/bits_hash.h"
#include "tests/support/recording_engine.h"
#include "world/mesh_object.h"
#include "world/track_table.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

// Loads generated tracks into a World through its stepwise loader and checks what comes out: the
// meshes, the textures the first frames need, and the camera's light. The fixture puts the content
// in place, Load drives Open and LoadStep to the end, and MeshesHash boils the loaded world down
// to one number, so that two loads can be compared. Tests change process-wide state such as the
// slice length, the camera and the no-draw flag, and put back what they saved.
const std::filesystem::path kGeneratedData = std::filesystem::path(QV_BUILD_DIR) / "game/data";
constexpr int32_t kHarbourRingRow = 0;
constexpr int32_t kOpenfieldRow = 3;

class GeneratedWorldMeshes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_regular_file(kGeneratedData / "wld/Harbour Ring.wld")) {
            GTEST_SKIP() << "only the main build makes the content";
        }
        ASSERT_TRUE(engine.Create());
        // The destination is relative, so it depends on the current directory at this moment. The
        // copy has no overwrite option, so a file already there makes it throw. A folder missing
        // from the generated content is passed over.
        for (const char* sub : {"wld", "smx", "knw", "pic"}) {
            if (!std::filesystem::is_directory(kGeneratedData / sub)) continue;
            std::filesystem::create_directories(std::filesystem::path("data") / sub);
            std::filesystem::copy(kGeneratedData / sub, std::filesystem::path("data") / sub,
                                  std::filesystem::copy_options::recursive);
        }
        BuildTrigTables();
        savedSlice = g_worldLoadSliceMs;
    }
    void TearDown() override { g_worldLoadSliceMs = savedSlice; }

    // Loads a configuration with its meshes; the progress texts it showed
    // (each once, in order), or the failure as the only text.
    std::vector<std::string> Load(const TrackTableEntry& track, int32_t configuration, bool reversed) {
        // Cleared on each load, so a later line count covers only this load and what the test did
        // after it.
        ClearMessageLines();
        const std::string code(track.code);
        // A failure also comes back as a text, so the list is never empty; success shows in the
        // last text being FINISHED.
        if (!world.Open(track.name, code.c_str(), true, 0, configuration, reversed, 0)) return {"not opened"};
        std::vector<std::string> texts;
        WorldLoadResult result = LOAD_CONTINUES;
        while (result == LOAD_CONTINUES) {
            result = world.LoadStep();
            // Texts are sampled only after a step, and only during mesh generation or at the
            // finish. A stage that starts and ends inside one step therefore leaves no text, which
            // is why a long slice gives a shorter list.
            if (world.IsGeneratingMeshes() || result == LOAD_FINISHED) {
                if (texts.empty() || texts.back() != world.ProgressText()) texts.emplace_back(world.ProgressText());
            }
        }
        if (result != LOAD_FINISHED) return {"refused"};
        return texts;
    }

    // Every own mesh of the loaded world bit by bit, every link into the
    // world meshes and the meshes' parts and groups.
    uint64_t MeshesHash() const {
        test::BitsHash hash;
        for (int32_t m = 0; m < world.worldMeshCount; ++m) {
            const Mesh* merged = world.WorldMeshOf(m);
            // Presence is hashed too, so a missing merged mesh changes the result instead of being
            // skipped silently.
            hash.Add(merged ? 1u : 0u);
            if (!merged) continue;
            for (const MeshPart& part : merged->parts) {
                hash.Add(part.vertexCount);
                hash.Add(part.indexCount);
                for (const MeshGroupRange& range : part.groups) {
                    hash.Add(range.firstIndex);
                    hash.Add(range.endIndex);
                }
            }
        }
        for (const auto& object : world.objects) {
            if (!object->IsMeshObject()) continue;
            // Links are hashed even for an object without a mesh of its own, as they are then its
            // only trace in the hash.
            for (const MeshLodLink& link : static_cast<const MeshWorldObject&>(*object).lodLinks) {
                hash.Add(link.worldMesh);
                hash.Add(link.group);
            }
            const LitMesh* mesh = static_cast<const MeshWorldObject&>(*object).builtMesh.get();
            hash.Add(mesh ? 1u : 0u);
            if (!mesh) continue;
            for (const LitMeshVertex& v : mesh->vertices) {
                hash.Add(v.position);
                hash.Add(v.colourWithSun);
                hash.Add(v.u);
                hash.Add(v.v);
            }
            for (const LitMeshTriangle& t : mesh->triangles) {
                for (const uint32_t corner : t.corners) hash.Add(corner);
            }
            hash.Add(mesh->minDistance);
            hash.Add(mesh->maxDistance);
        }
        return hash.value;
    }

    // Declared before the world and so destroyed after it: the engine still exists while the world
    // lets go of its meshes.
    test::RecordingEngine engine;
    World world;
    uint32_t savedSlice = 0;
};

TEST_F(GeneratedWorldMeshes, EveryMeshObjectBuildsEachLodWithoutAMessageLine) {
    for (const int32_t row : {kHarbourRingRow, kOpenfieldRow}) {
        const TrackTableEntry& track = TrackTable()[row];
        SCOPED_TRACE(track.name);
        for (int32_t c = 1; c <= track.configCount; ++c) {
            for (const bool reversed : {false, true}) {
                // Configurations count from 1 but the reversible flags from 0, so configuration 2
                // reads reversible[1].
                if (reversed && !track.reversible[c - 1]) continue;
                SCOPED_TRACE(testing::Message() << "configuration " << c << (reversed ? " reversed" : ""));
                const std::vector<std::string> texts = Load(track, c, reversed);
                ASSERT_FALSE(texts.empty());
                EXPECT_EQ(texts.back(), "FINISHED");
                EXPECT_EQ(g_messageArea.lineCount, 0) << g_messageArea.live[0].text;
            }
        }
        // Every object of every configuration, at every LOD.
        int64_t triangles = 0;
        int32_t objects = 0;
        // Runs on the objects as the last load above left them; the world is not loaded again
        // here.
        for (const auto& object : world.objects) {
            if (!object->IsMeshObject() || object->boundRadius <= 0) continue;
            auto& mesh = static_cast<MeshWorldObject&>(*object);
            ++objects;
            for (int32_t lod = 0; lod < mesh.UsedLods(); ++lod) {
                // Freed first, so that the checks below see the mesh built for this LOD and not
                // the one from the pass before.
                mesh.FreeMesh();
                mesh.BuildMesh(lod, kBuildDrawable);
                ASSERT_TRUE(mesh.builtMesh) << "object type " << object->TypeId() << " LOD " << lod;
                EXPECT_FALSE(mesh.builtMesh->triangles.empty()) << "object type " << object->TypeId() << " LOD " << lod;
                triangles += static_cast<int64_t>(mesh.builtMesh->triangles.size());
            }
        }
        // Without these two checks the loop would pass even if it had found no object to build.
        EXPECT_GT(objects, 0);
        EXPECT_GT(triangles, 0);
        EXPECT_EQ(g_messageArea.lineCount, 0) << g_messageArea.live[0].text;
    }
}

TEST_F(GeneratedWorldMeshes, GenerationGivesTheSameMeshesAtAnySliceSizeAndPreloadsTheirTextures) {
    const TrackTableEntry& track = TrackTable()[kHarbourRingRow];
    // 100 seconds a slice, long enough for all generation to fit in one, as the slice count of 1
    // below confirms.
    g_worldLoadSliceMs = 100000;
    const std::vector<std::string> whole = Load(track, 1, false);
    // Hash and counts must be taken now, because the second Load reuses the same world.
    const uint64_t wholeHash = MeshesHash();
    const int32_t wholeSlices = world.generationSlices;
    const int32_t meshes = world.generatedMeshes;

    g_worldLoadSliceMs = 0; // one object a slice
    const std::vector<std::string> sliced = Load(track, 1, false);
    EXPECT_EQ(MeshesHash(), wholeHash);
    EXPECT_EQ(world.generatedMeshes, meshes);
    // A few merged meshes hold the track's hundreds of objects.
    EXPECT_GT(world.worldMeshCount, 0);
    EXPECT_LT(world.worldMeshCount, 40);
    EXPECT_EQ(wholeSlices, 1);
    // With one object a slice there must be more slices than merged meshes, which shows that the
    // work really was split.
    EXPECT_GT(world.generationSlices, world.worldMeshCount);
    EXPECT_EQ(whole, (std::vector<std::string>{"Rebuilding", "FINISHED"}));
    EXPECT_EQ(sliced, (std::vector<std::string>{"Rebuilding", "Generating", "Preloading", "FINISHED"}));

    // The race's first frames load no texture.
    const size_t textures = TextureCount();
    // The follow view behind pole position, as the race's first frames see it.
    FixedVec3 pole;
    float heading = 0;
    world.GetStartPlace(pole, heading, 0);
    // Metres to 16.16 fixed point, rounded: 3 m becomes 196608.
    const auto metres = [](float m) { return static_cast<int32_t>(std::lround(m * 65536.0f)); };
    // Heading 0 looks along +y, and a growing heading turns towards -x.
    const float ahead[2] = {-std::sin(heading), std::cos(heading)};
    const Camera saved = g_camera;
    InitMainCamera();
    // Six metres behind the start place and three above it. At heading 0 that is an offset of (0,
    // -6, +3) metres.
    g_camera.position = {pole.x - metres(6 * ahead[0]), pole.y - metres(6 * ahead[1]), pole.z + metres(3)};
    // Runs from the start place back to the eye, against the line of sight. The matrix is built
    // only once position and direction are both set.
    FixedVec3 direction{g_camera.position.x - pole.x, g_camera.position.y - pole.y, g_camera.position.z - pole.z};
    NormaliseFixedVec(direction);
    g_camera.direction = direction;
    BuildCameraMatrix();
    // Counted so that the test can prove the frames drew something; an unchanged texture count
    // would mean nothing if they had not.
    const uint64_t draws = engine.Device().DrawCallCount();
    for (int frame = 0; frame < 2; ++frame) {
        BeginSceneFrame();
        DrawWorldPass(world, nullptr, 0);
        EndSceneFrame();
    }
    g_camera = saved;
    EXPECT_GT(engine.Device().DrawCallCount(), draws);
    EXPECT_EQ(TextureCount(), textures);
}

TEST_F(GeneratedWorldMeshes, LightSchemesLightTheCamera) {
    const TrackTableEntry& track = TrackTable()[kHarbourRingRow];
    for (int32_t scheme = 0; scheme < track.weatherCount; ++scheme) {
        SCOPED_TRACE(scheme);
        ClearMessageLines();
        ASSERT_TRUE(world.Open(track.name, track.code, true, 0, 1, false, scheme));
        // Stops on failure as well as on the finish, since either ends LOAD_CONTINUES.
        while (world.LoadStep() == LOAD_CONTINUES) {
        }
        const LightScheme& s = world.lightSchemes[static_cast<size_t>(scheme)];
        // Towards the sun: the heading turns from +y towards -x, the elevation lifts it.
        const double h = s.sunHeading, p = s.sunElevation;
        // Unit vector in 16.16, allowed to be off by 2/65536. With heading and elevation 0 it is
        // (0, 65536, 0); an elevation of 30 degrees gives z = 32768.
        EXPECT_NEAR(g_camera.sunDirection.x, -std::cos(p) * std::sin(h) * 65536, 2);
        EXPECT_NEAR(g_camera.sunDirection.y, std::cos(p) * std::cos(h) * 65536, 2);
        EXPECT_NEAR(g_camera.sunDirection.z, std::sin(p) * 65536, 2);
        // The ground is the first material's colour lying flat in that light.
        const RgbColour& g = world.materials.materials[0].colour;
        // The colour channels are read as consecutive bytes starting at red, so the loop below can
        // index them.
        const uint8_t* channels = &g.red;
        const uint8_t* ground = &g_camera.groundColour.red;
        const uint8_t* sun = &s.lightColour.red;
        const uint8_t* ambient = &s.ambientColour.red;
        for (int c = 0; c < 3; ++c) {
            const double sunLevel = sun[c] * s.lightBrightness, ambientLevel = ambient[c] * s.ambientBrightness;
            // Sunlight is scaled by the sine of the elevation, while ambient light is not and
            // counts 255/200 of its level. For a channel of 128, sunlight 200 from straight
            // overhead gives 200 * 128 / 256 = 100, and ambient 100 adds 127.5 * 128 / 256 =
            // 63.75, together 163.75. A sun below the horizon makes its term negative, hence the
            // clamp at 0.
            const double lit = (sunLevel * channels[c] * std::sin(p) + ambientLevel * 255 / 200 * channels[c]) / 256;
            EXPECT_NEAR(ground[c], std::min(255.0, std::max(0.0, lit)), 2) << "channel " << c;
        }
    }
}

TEST_F(GeneratedWorldMeshes, RebuildingEveryGraphicsResourceMakesTheSameWorldAgain) {
    const TrackTableEntry& track = TrackTable()[kHarbourRingRow];
    ASSERT_FALSE(Load(track, 1, false).empty());
    ASSERT_TRUE(world.IsLoaded());
    const uint64_t before = MeshesHash();
    const int32_t meshes = world.generatedMeshes;
    const int32_t savedNoDraw = g_noDrawThisFrame;
    // Zeroed first, so that the 1 expected below can only come from the rebuild.
    g_noDrawThisFrame = 0;

    RebuildAllGraphics();
    EXPECT_EQ(g_noDrawThisFrame, 1); // the frame of the rebuild is not drawn
    g_noDrawThisFrame = savedNoDraw;
    // The meshes are built again in the load's slices, the same as before.
    EXPECT_TRUE(world.IsGeneratingMeshes());
    // The rebuild only starts generation again; the hash can be compared once the steps have run
    // to the end.
    while (world.LoadStep() == LOAD_CONTINUES) {
    }
    EXPECT_TRUE(world.IsLoaded());
    EXPECT_EQ(MeshesHash(), before);
    EXPECT_EQ(world.generatedMeshes, meshes); // every one built anew, none kept from before
    for (const TrackMaterial& material : world.materials.materials) {
        // Materials with an empty texture name are left out, as the check is only for those that
        // name a texture.
        if (material.texture[0] != 0) {
            EXPECT_NE(material.material, nullptr) << material.texture.data();
        }
    }
}

} // namespace
} // namespace qv
