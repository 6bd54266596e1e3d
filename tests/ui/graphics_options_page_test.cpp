// The options menu's Graphics page on the recording device, clicked as a
// person clicks it: the antialiasing row only with sample counts to offer
// (and no gap without), the filter buttons by the device's anisotropy, the
// depth buffer's restart message once per click on another depth, and a
// texture choice the card cannot take set back without a rebuild.
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "gfx/card_settings.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"
#include "tests/support/recording_engine.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/graphics_options_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

class GraphicsPage : public testing::Test {
protected:
    void SetUp() override {
        savedSettings = g_settings;
        savedCard = g_cardSettings;
        savedGraphics = g_graphicsOn;
        savedCompression = g_textureLoads.deviceCompression;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
    }
    void TearDown() override {
        if (parent.subScreen != nullptr) {
            CloseScreen(parent.subScreen);
            Frame();
        }
        SetCurrentScreen(nullptr);
        g_settings = savedSettings;
        g_cardSettings = savedCard;
        g_graphicsOn = savedGraphics;
        g_textureLoads.deviceCompression = savedCompression;
    }
    // The engine on a device with these sample counts and this anisotropy.
    void Start(std::vector<uint32_t> samples, uint32_t anisotropy) {
        engine = std::make_unique<test::RecordingEngine>([&](RecordingDevice& device) {
            device.adapters[0].multisampleTypes = samples;
            device.adapters[0].caps.maxAnisotropy = anisotropy;
        });
        ASSERT_TRUE(engine->Create());
        g_renderEngine.caps.maxAnisotropy = anisotropy;
        test::OpenParentScreen(parent, nullptr);
        OpenSubScreen(&parent, CreateGraphicsOptionsPage(&parent));
        Frame();
    }
    void Frame() {
        ResetControlList();
        g_noDrawThisFrame = 0;
        parent.frame(&parent);
    }
    const InterfaceControl* Find(const std::string& text) const { return test::FindShown(text); }
    // The control showing `text` on the row of `label`.
    const InterfaceControl* OnRow(const std::string& label, const std::string& text) const {
        const InterfaceControl* l = Find(label);
        if (l == nullptr) return nullptr;
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            if (c.y0 == l->y0 && test::ShownText(c) == text) return &c;
        }
        return nullptr;
    }
    // A click on a control, and whether it opened a message over the page (closed again).
    bool ClickOpensMessage(const InterfaceControl* c) {
        EXPECT_NE(c, nullptr);
        if (c == nullptr) return false;
        test::ClickOn(*c);
        Screen* page = parent.subScreen;
        Frame();
        const bool opened = page->subScreen != nullptr;
        if (opened) {
            CloseScreen(page->subScreen);
            Frame();
            Frame();
        }
        return opened;
    }

    std::unique_ptr<test::RecordingEngine> engine;
    Screen parent;
    ConfigSettings savedSettings{};
    CardSettings savedCard{};
    int32_t savedGraphics = 0;
    bool savedCompression = true;
};

TEST_F(GraphicsPage, TheDeviceDecidesTheAntialiasingAndFilterButtons) {
    struct Table {
        std::vector<uint32_t> samples;
        uint32_t anisotropy;
        std::vector<std::string> shown, hidden;
    };
    float antialiasingRow = 0;
    for (const Table& t : {Table{{2, 4}, 16, {"2x", "4x", "8x", "16x"}, {"3x"}}, Table{{}, 2, {"1x", "2x"}, {"4x"}},
                           Table{{}, 7, {"4x"}, {"8x"}}}) {
        SCOPED_TRACE(t.anisotropy);
        Start(t.samples, t.anisotropy);
        EXPECT_EQ(Find("Full-scene antialiasing :") != nullptr, !t.samples.empty());
        for (const std::string& text : t.shown) EXPECT_NE(Find(text), nullptr) << text;
        for (const std::string& text : t.hidden) EXPECT_EQ(Find(text), nullptr) << text;
        const InterfaceControl* filter = Find("Texture filtering / AF :");
        ASSERT_NE(filter, nullptr);
        if (!t.samples.empty()) {
            antialiasingRow = Find("Full-scene antialiasing :")->y0;
            EXPECT_GT(filter->y0, antialiasingRow);
            // A sample count chosen is the setting the main loop makes the display with.
            test::ClickOn(*Find("4x"));
            EXPECT_EQ(g_settings.antialiasing, 4);
        } else {
            // No row and no gap: the filter row stands where the antialiasing row would.
            EXPECT_FLOAT_EQ(filter->y0, antialiasingRow);
        }
        CloseScreen(parent.subScreen);
        Frame();
        SetCurrentScreen(nullptr);
        engine.reset();
    }
}

TEST_F(GraphicsPage, AnotherDepthBufferSaysARestartIsNeededOncePerClick) {
    Start({2}, 16);
    const int32_t inUse = DepthClassInUse();
    ASSERT_GE(inUse, 1);
    const char* const depths[] = {"15", "16", "24", "32"};
    // The depth in use: stored, nothing said. Another: the message each time.
    const std::string depthRow = "Z-buffer depth (" + std::string(depths[inUse]) + ") :";
    EXPECT_FALSE(ClickOpensMessage(OnRow(depthRow, depths[inUse])));
    EXPECT_EQ(g_cardSettings.zbdSelect, inUse);
    const int32_t other = inUse == 1 ? 2 : 1;
    EXPECT_TRUE(ClickOpensMessage(OnRow(depthRow, depths[other])));
    EXPECT_TRUE(ClickOpensMessage(OnRow(depthRow, depths[other])));
    EXPECT_EQ(g_cardSettings.zbdSelect, other);
    // 15-bit depth is never offered; the device has no 32-bit one either.
    EXPECT_EQ(OnRow(depthRow, "15")->callback, nullptr);
    EXPECT_EQ(OnRow(depthRow, "32")->callback, nullptr);
}

TEST_F(GraphicsPage, FullSizeTexturesOnACardWithoutThemAreSetBackWithoutARebuild) {
    Start({}, 1);
    g_settings.halfTexRes = 1;
    g_textureLoads.deviceCompression = false;
    Frame();
    const std::string row = "Textures (excluding skins) :";
    EXPECT_TRUE(ClickOpensMessage(OnRow(row, "high res")));
    EXPECT_EQ(g_settings.halfTexRes, 1);
    EXPECT_EQ(g_noDrawThisFrame, 0) << "nothing was rebuilt";

    // A card that can: every resource is made again at once, and that frame is not drawn.
    g_textureLoads.deviceCompression = true;
    test::ClickOn(*OnRow(row, "high res"));
    EXPECT_EQ(g_settings.halfTexRes, 0);
    EXPECT_EQ(g_noDrawThisFrame, 1);
}

} // namespace
} // namespace qv
