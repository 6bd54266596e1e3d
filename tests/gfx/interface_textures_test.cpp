// The interface textures on the recording device: the mirror and clocks
// targets, the special surfaces models name, and the rebuild a display
// change asks for before the next frame.
#include "gfx/interface_textures.h"

#include "app/main_loop.h"
#include "core/main_window.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "gfx/graphics_engine.h"
#include "gfx/material.h"
#include "gfx/model_materials.h"
#include "gfx/render_engine.h"
#include "gfx/shadow_textures.h"
#include "gfx/text/font.h"
#include "gfx/textures.h"
#include "tests/support/game_font.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv::test {
namespace {

int32_t LinesStartingWith(RecordingDevice& device, const std::string& start) {
    const std::vector<std::string> log = device.Log();
    return static_cast<int32_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

class InterfaceTextures : public testing::Test {
protected:
    void SetUp() override {
        // Kept first: a skipped test still runs TearDown, which puts them back.
        savedGraphics = g_graphicsOn;
        savedTwice = g_modelMaterials.modulate2x;
        const std::string font = GeneratedFontPath();
        if (font.empty()) GTEST_SKIP() << "this build made no content";
        ASSERT_TRUE(engine.Create());
        ASSERT_TRUE(LoadFontFile(font.c_str()));
        g_modelMaterials.modulate2x = true;
        ASSERT_EQ(LoadInterfaceTextures(), 1);
        g_mainWindow.inputRestartRequest = 0; // the controllers are not these tests'
    }
    void TearDown() override {
        g_graphicsOn = savedGraphics;
        g_modelMaterials.modulate2x = savedTwice;
        RebuildPendingTextures();
        ShutdownGraphics();
        UnloadFontFile();
    }
    RecordingEngine engine;
    int32_t savedGraphics = 0;
    bool savedTwice = false;
};

TEST_F(InterfaceTextures, MirrorAndClocksAreTargetsModelsNameAndEveryPassClears) {
    const InterfaceMaterials& m = g_interfaceMaterials;
    ASSERT_TRUE(m.mirror && m.mirror->texture && m.clocks && m.clocks->texture);
    const TextureObject& mirror = *m.mirror->texture;
    const TextureObject& clocks = *m.clocks->texture;
    EXPECT_EQ(mirror.name, "MIRROR~T");
    EXPECT_EQ(mirror.width, 512u);
    EXPECT_EQ(mirror.format, ShadowTargetFormat());
    EXPECT_EQ(clocks.name, "CLOCKS~T");
    EXPECT_EQ(clocks.width, 256u);
    EXPECT_EQ(clocks.format, FMT_R5G6B5);
    EXPECT_TRUE(mirror.flags & TEXTURE_RENDER_TARGET);
    EXPECT_TRUE(clocks.flags & TEXTURE_RENDER_TARGET);
    // The mirror never doubles; the clocks light as the engine does.
    EXPECT_EQ(m.mirror->modulate2x, 0);
    EXPECT_EQ(m.clocks->modulate2x, 1);

    const struct {
        const char* name;
        Material* expected;
    } names[] = {
        {"s_mirr", m.mirror},        {"S_MIRR", m.mirror},  {"s_clock", m.clocks}, {"S_Clock_White", m.clocks},
        {"s_clock_sport", m.clocks}, {"s_clock_", nullptr}, {"s_plate", nullptr},  {"mirror", nullptr},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(GetSpecialMaterial(n.name, true), n.expected);
        if (n.expected) {
            EXPECT_EQ(ResolveModelMaterial(n.name, kMaterialNode, false, 0, nullptr).material, n.expected);
        }
    }

    // Before every frame both are cleared to opaque black, drawn into without depth.
    engine.Device().ClearLog();
    PrepareSpecialTargets();
    EXPECT_EQ(LinesStartingWith(engine.Device(), "Clear 1 0xff000000"), 2);
    EXPECT_EQ(LinesStartingWith(engine.Device(), "SetRenderTarget "), 4); // each target, then the back buffer
    EXPECT_EQ(LinesStartingWith(engine.Device(), "SetRenderTarget s0 "), 0);
}

TEST_F(InterfaceTextures, DisplayChangesRebuildThemOnceBeforeTheNextFrame) {
    g_graphicsOn = 1;
    const uint32_t fontPage = FindTexture("FontPage0")->texture.id;
    Screen* top = nullptr;
    engine.Device().ClearLog();
    RunMainLoopPass(top);
    EXPECT_EQ(LinesStartingWith(engine.Device(), "CreateTexture 16x16 "), 0); // nothing asked for

    // Each switch: one reset, then one rebuild before the next frame (the
    // plain colours made anew, the font pages kept).
    const std::vector<void (*)()> switches = {[] { GoFullScreen(0); }, [] { GoToWindow(); }};
    for (auto change : switches) {
        engine.Device().ClearLog();
        change();
        g_mainWindow.inputRestartRequest = 0;
        EXPECT_EQ(LinesStartingWith(engine.Device(), "Reset "), 1);
        EXPECT_TRUE(TextureRebuildPending());
        RunMainLoopPass(top);
        RunMainLoopPass(top);
        EXPECT_FALSE(TextureRebuildPending());
        EXPECT_EQ(LinesStartingWith(engine.Device(), "CreateTexture 16x16 "), 3);
        EXPECT_EQ(LinesStartingWith(engine.Device(), "Reset "), 1);
    }
    EXPECT_EQ(FindTexture("FontPage0")->texture.id, fontPage);
    ASSERT_TRUE(g_interfaceMaterials.mirror);
    EXPECT_EQ(g_interfaceMaterials.mirror->texture, FindTexture("MIRROR~T"));
    g_quitFlag = 0;
}

TEST_F(InterfaceTextures, ALostDeviceBringsTheTargetsBackClearedBeforeTheNextFrame) {
    g_graphicsOn = 1;
    const TextureObject* mirror = g_interfaceMaterials.mirror->texture;
    const uint32_t before = mirror->texture.id;
    engine.Device().ScriptLost(1);
    engine.Device().ClearLog();
    Screen* top = nullptr;
    for (int pass = 0; pass < 3; ++pass) RunMainLoopPass(top);
    EXPECT_NE(mirror->texture.id, before); // made anew, empty
    EXPECT_FALSE(mirror->flags & TEXTURE_LOST);
    const std::vector<std::string> log = engine.Device().Log();
    const auto reset = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Reset ", 0) == 0; });
    ASSERT_NE(reset, log.end());
    EXPECT_GE(std::count_if(reset, log.end(), [](const std::string& l) { return l.rfind("Clear 1 0xff000000", 0) == 0; }),
              2);
    g_quitFlag = 0;
}

TEST_F(InterfaceTextures, ARebuildReleasesTheShadowTextures) {
    // Shadows latched off by an error get another chance on the new display.
    g_shadowError = 3;
    RequestTextureRebuild();
    ASSERT_EQ(RebuildPendingTextures(), 1);
    EXPECT_EQ(g_shadowError, 0);
    EXPECT_FALSE(TextureRebuildPending());
}

} // namespace
} // namespace qv::test
