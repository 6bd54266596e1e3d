// Helmets: the skin a driver wears (the built-in one, a skin of the skin
// folders, a downloaded copy, or the built-in one while a download is
// queued), and the kit's helmet built into its mesh and nodes on the
// recording device.
#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "scene/helmet_model.h"
#include "tests/support/game_folder.h"
#include "tests/support/recording_engine.h"
#include "vehicle/car_visual.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qv {
namespace {

// The queue under test is a free function with nowhere to keep state, so the call count and the
// answer it should give live in globals. Each case of the table sets both again before choosing a
// skin.
int g_helmetQueueCalls = 0;
bool g_helmetQueueAccepts = false;

// Takes the place of the download queue. It counts the call and, when told to refuse, hands its
// reason back through the out parameter; the refused case expects that text with the skin's file
// name behind it. On acceptance the parameter is left untouched.
bool CountingHelmetQueue(std::string_view, std::string_view, bool, bool, const char** failure) {
    ++g_helmetQueueCalls;
    if (!g_helmetQueueAccepts) *failure = "Refused :";
    return g_helmetQueueAccepts;
}

// Asks for the line before "none yet" (-1). A negative result means there is no line and gives an
// empty string, so two calls can be compared even when nothing was ever shown.
std::string NewestMessageLine() {
    char buffer[kMessageLineSize] = {};
    int32_t codePage = 0;
    return RecallOlderLine(buffer, -1, sizeof buffer, codePage) < 0 ? std::string() : std::string(buffer);
}

// The old settings are saved by member initialisers, which run when the fixture is constructed and
// so before SetUp changes anything. A setting that a new case touches needs a saved copy here and
// a line in TearDown, or its value leaks into later tests.
class HelmetSkinChoice : public testing::Test {
protected:
    void SetUp() override {
        ClearMessageLines();
        g_settings.localSkinsDds = 0;
        g_settings.dedicatedHost = 0;
        g_helmetQueueCalls = 0;
    }
    void TearDown() override {
        // A fresh object also drops the pointer to the counting queue, so no later test calls it.
        g_helmetDownloads = HelmetDownloads();
        g_settings.localSkinsDds = savedLocalDds;
        g_settings.helmetSkins = savedHelmetSkins;
        g_settings.dedicatedHost = savedDedicated;
    }
    test::GameFolder folder;
    int32_t savedLocalDds = g_settings.localSkinsDds;
    int32_t savedHelmetSkins = g_settings.helmetSkins;
    int32_t savedDedicated = g_settings.dedicatedHost;
};

TEST_F(HelmetSkinChoice, TheSkinWornFollowsTheFilesTheDownloadsAndTheQueue) {
    folder.Write("data/skins/HEL_ONDISK.jpg", "x");
    folder.Write("data/skins_x/HEL_LOADED.dds", "x");
    folder.Write("data/skins_y/HEL_LARGE.dds", "x");
    // As a skin time this makes each file written above count as out of date, while a time of 1
    // makes the same files new enough.
    constexpr uint32_t kNewerThanAnyFile = UINT32_MAX - 1;
    struct Case {
        const char* label;
        const char* skin;
        uint32_t skinTime;
        int32_t helmetSkins;
        bool available, hostForbids, dedicated, queue, accepts;
        const char* worn;
        int queueCalls;
        const char* line; // in the newest message line; null: none added
    };
    const Case cases[] = {
        {"the built-in skin is never looked for", "DEFAULT", kNewerThanAnyFile, 1, true, false, false, true,
         true, "DEFAULT", 0, nullptr},
        {"a skin of the skin folders", "ONDISK", kNewerThanAnyFile, 1, true, false, false, true, true,
         "ONDISK", 0, nullptr},
        {"a downloaded copy new enough", "LOADED", 1, 1, true, false, false, true, true, "LOADED", 0,
         nullptr},
        {"an old copy is downloaded again", "LOADED", kNewerThanAnyFile, 1, true, false, false, true, true,
         "DEFAULT", 1, nullptr},
        {"downloads off keep the old copy", "LOADED", kNewerThanAnyFile, 0, true, false, false, true, true,
         "LOADED", 0, nullptr},
        {"the host forbids downloads", "LOADED", kNewerThanAnyFile, 1, true, true, false, true, true,
         "LOADED", 0, nullptr},
        {"a dedicated host downloads nothing", "LOADED", kNewerThanAnyFile, 1, true, false, true, true, true,
         "LOADED", 0, nullptr},
        {"no downloads on offer", "LOADED", kNewerThanAnyFile, 1, false, false, false, true, true, "LOADED",
         0, nullptr},
        {"the second download folder", "LARGE", 1, 2, true, false, false, true, true, "LARGE", 0, nullptr},
        {"a refused queue says so", "NOWHERE", 0, 1, true, false, false, true, false, "DEFAULT", 1,
         "Refused : HEL_NOWHERE"},
        {"no queue yet refuses", "NOWHERE", 0, 1, true, false, false, false, false, "DEFAULT", 0,
         "Can't download skin - queue is full : HEL_NOWHERE"},
        {"a name that names no file", "../ONDISK", 0, 1, true, false, false, true, true, "DEFAULT", 0,
         nullptr},
    };
    // The choice depends on global settings and on the download state, so every input is set again
    // for each case and none carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearMessageLines();
        g_helmetQueueCalls = 0;
        g_helmetQueueAccepts = c.accepts;
        g_settings.helmetSkins = c.helmetSkins;
        g_settings.dedicatedHost = c.dedicated ? 1 : 0;
        g_helmetDownloads = HelmetDownloads();
        g_helmetDownloads.available = c.available;
        g_helmetDownloads.hostForbids = c.hostForbids;
        // Without this the queue stays as a new HelmetDownloads has it. That is the case where the
        // "queue is full" line is expected although the counter stays at 0.
        if (c.queue) g_helmetDownloads.queue = CountingHelmetQueue;
        // Taken after the clear and compared with the line read after the choice, so a silent case
        // passes whether or not an older line can still be recalled.
        const std::string before = NewestMessageLine();
        EXPECT_EQ(ChooseHelmetSkin(c.skin, c.skinTime), c.worn);
        EXPECT_EQ(g_helmetQueueCalls, c.queueCalls);
        const std::string after = NewestMessageLine();
        if (c.line == nullptr)
            EXPECT_EQ(after, before);
        else
            EXPECT_NE(after.find(c.line), std::string::npos) << after;
    }
    // No file was written for the built-in skin, so it does not count as existing, even though
    // ChooseHelmetSkin returns it.
    EXPECT_FALSE(HelmetSkinExists("DEFAULT"));
    EXPECT_TRUE(HelmetSkinExists("ONDISK"));
}

// The content kit's helmet and its skins; empty when this build made no content.
std::filesystem::path HelmetKitData() {
    // The configured build folder is tried first, then "build" under the sources. The helmet file
    // itself is looked for, so a data folder without it is passed over.
    for (const char* build : {QV_BUILD_DIR, QV_SOURCE_DIR "/build"}) {
        const std::filesystem::path path = std::filesystem::path(build) / "game/data";
        if (std::filesystem::is_regular_file(path / "hmn/helmet.sre")) return path;
    }
    return {};
}

// TearDown runs before the members are destroyed, so the helmet is freed while the recording
// engine that it was built on still exists.
class HelmetModelBuild : public testing::Test {
protected:
    void TearDown() override {
        FreeHelmetModel();
        g_settings.dedicatedHost = savedDedicated;
    }
    test::RecordingEngine engine;
    int32_t savedDedicated = g_settings.dedicatedHost;
};

TEST_F(HelmetModelBuild, TheKitsHelmetBuildsAMeshOfItsLevelsAndWearsEachDriversSkin) {
    const std::filesystem::path kit = HelmetKitData();
    if (kit.empty()) GTEST_SKIP() << "this build made no content";
    ASSERT_TRUE(engine.Create());
    const std::filesystem::path data = engine.Folder().Path() / "data";
    std::filesystem::create_directories(data / "hmn");
    std::filesystem::create_directories(data / "skins_dds");
    // The test works on copies in the engine's own folder, because it deletes the helmet file near
    // its end and must not touch the kit.
    std::filesystem::copy_file(kit / "hmn/helmet.sre", data / "hmn/helmet.sre");
    for (const char* skin : {"HEL_DEFAULT.dds", "HEL_ORBIT.dds"})
        std::filesystem::copy_file(kit / "skins_dds" / skin, data / "skins_dds" / skin);

    ASSERT_TRUE(LoadHelmetModel());
    ASSERT_NE(g_helmet.mesh, nullptr);
    const int32_t levels = g_helmet.model->lodCount;
    EXPECT_GE(levels, 3);
    EXPECT_EQ(g_helmet.mesh->groupCount, levels); // a draw range per level
    // Slots below the level count hold a node and the rest are null: with 3 levels, slots 0, 1 and
    // 2 are filled.
    for (int32_t lod = 0; lod < kHelmetNodeSlots; ++lod)
        EXPECT_EQ(g_helmet.nodes[static_cast<size_t>(lod)] != nullptr, lod < levels) << lod;
    // The shell takes the skin; the visor mirrors the world.
    ASSERT_EQ(g_helmet.skinMaterialCount, 1);
    TextureObject* builtIn = g_helmet.skinMaterials[0]->texture;
    ASSERT_NE(builtIn, nullptr);
    EXPECT_GE(g_helmet.environmentCount, 1);
    // Kept as a string of its own, since the rebuild further down replaces the mesh that this name
    // is read from.
    const std::string firstMesh = g_helmet.mesh->name;
    EXPECT_EQ(firstMesh.rfind("HEL", 0), 0u);

    HelmetTexture orbit;
    orbit.Load("ORBIT", 0);
    ASSERT_NE(orbit.Texture(), nullptr);
    EXPECT_NE(orbit.Texture(), builtIn);
    EXPECT_STREQ(orbit.name.data(), "HEL_ORBIT");
    {
        // The shared skin material shows a driver's skin only while that driver's helmet is drawn.
        const HelmetSkinShown worn(orbit.Texture());
        EXPECT_EQ(g_helmet.skinMaterials[0]->texture, orbit.Texture());
    }
    EXPECT_EQ(g_helmet.skinMaterials[0]->texture, builtIn);

    HelmetTexture missing;
    missing.Load("NOSUCH", 0); // no file and no download: the built-in skin
    EXPECT_STREQ(missing.name.data(), "HEL_DEFAULT");
    EXPECT_EQ(missing.Texture(), builtIn);

    g_settings.dedicatedHost = 1;
    HelmetTexture onHost;
    // The skin's file is present, so the null materials come from the dedicated host setting and
    // not from a failed search.
    onHost.Load("ORBIT", 0);
    EXPECT_EQ(onHost.environmentMaterial, nullptr);
    EXPECT_EQ(onHost.plainMaterial, nullptr);
    // Restored here and not just in TearDown, because the rebuild below has to run under the same
    // setting as the first load.
    g_settings.dedicatedHost = savedDedicated;

    // After a graphics reload the helmet is built again, in a new mesh.
    RebuildHelmet();
    ASSERT_NE(g_helmet.mesh, nullptr);
    EXPECT_NE(g_helmet.mesh->name, firstMesh);
    EXPECT_EQ(g_helmet.mesh->groupCount, levels);

    // Without the file there is no helmet, and no helmet skins are made.
    std::filesystem::remove(data / "hmn/helmet.sre");
    // A failed load must also clear the mesh left by the earlier build, not merely return false.
    EXPECT_FALSE(LoadHelmetModel());
    EXPECT_EQ(g_helmet.mesh, nullptr);
    HelmetTexture none;
    // This skin's file is still in place; the texture is null because there is no helmet to wear
    // it.
    none.Load("ORBIT", 0);
    EXPECT_EQ(none.Texture(), nullptr);
}

} // namespace
} // namespace qv
