// The interface's background picture on the recording device: which file a
// screen's name loads, the one quad an interface frame draws with it, and the
// pictures that are missing, damaged or not to be loaded, which leave the
// frame black.
#include "gfx/background_picture.h"

#include "core/leave_request.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "gfx/graphics_engine.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"
#include "platform/files.h"
#include "platform/image.h"
#include "tests/support/message_area.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class BackgroundPictures : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1;
        ASSERT_TRUE(engine.Create());
        SetScreenCoordinateScale(0, 0, 1, 1);
        std::filesystem::create_directories("data/pic");
        platform::Image image;
        image.width = image.height = 64;
        image.pixels.assign(64 * 64 * 3, 60);
        ASSERT_TRUE(platform::SaveJpegFile("data/pic/bkg_entry.jpg", image, 90));
        ASSERT_TRUE(platform::SaveJpegFile("data/pic/bkg_options.jpg", image, 90));
        std::ofstream("data/pic/bkg_damaged.jpg") << "\xff\xd8 not a picture";
        ClearMessageLines();
    }
    void TearDown() override {
        SetBackgroundPicture(nullptr);
        g_backgroundPicture = {};
        g_leaveRequest = {};
        ResetFrameBackgroundModes();
        ShutdownGraphics();
        g_graphicsOn = savedGraphics;
    }
    // The triangles each draw of one interface frame start.
    std::vector<int32_t> FrameStartDraws() {
        engine.TakeDrawnTriangles();
        ClearFrameStarted();
        StartFrameByMode();
        EndSceneFrame();
        return engine.TakeDrawnTriangles();
    }
    RecordingEngine engine;
    int32_t savedGraphics = 0;
};

TEST_F(BackgroundPictures, AScreensPictureCoversTheInterfaceFrameWithOneQuad) {
    ASSERT_EQ(SetBackgroundPicture("entry"), 1);
    ASSERT_TRUE(g_backgroundPicture.material);
    EXPECT_EQ(g_backgroundPicture.material->texture, FindTexture("bkg_entry.jpg"));
    EXPECT_EQ(g_backgroundPicture.material->texture->mipLevels, 1);
    EXPECT_EQ(FrameStartDraws(), (std::vector<int32_t>{2}));
    const std::vector<ScreenVertex> quad = engine.Drawn2DVertices(4);
    const float edge = 1.0f / 2048;
    EXPECT_FLOAT_EQ(quad[0].x, -1);
    EXPECT_FLOAT_EQ(quad[0].y, -1);
    EXPECT_FLOAT_EQ(quad[2].x, 1);
    EXPECT_FLOAT_EQ(quad[2].y, 1);
    EXPECT_FLOAT_EQ(quad[0].u, edge);
    EXPECT_FLOAT_EQ(quad[0].v, edge);
    EXPECT_FLOAT_EQ(quad[2].u, 1 - edge);
    EXPECT_FLOAT_EQ(quad[2].v, 1 - edge);
    EXPECT_EQ(quad[0].colour, 0xFFFFFFFFu);

    // Half the picture's height, beyond the edges by the margins.
    g_backgroundPicture.extent = 0.5f;
    g_backgroundPicture.marginX = 0.25f;
    FrameStartDraws();
    const std::vector<ScreenVertex> band = engine.Drawn2DVertices(4);
    EXPECT_FLOAT_EQ(band[0].x, -1.25f);
    EXPECT_FLOAT_EQ(band[0].v, 0.25f);
    EXPECT_FLOAT_EQ(band[2].v, 0.75f);
    g_backgroundPicture.extent = 1;
    g_backgroundPicture.marginX = 0;

    // Suppressed, or under the race view (which starts its own frame): none.
    g_backgroundPicture.suppressed = true;
    EXPECT_TRUE(FrameStartDraws().empty());
    g_backgroundPicture.suppressed = false;
    PushFrameBackgroundMode(2);
    EXPECT_TRUE(FrameStartDraws().empty());
    PopFrameBackgroundMode();
    EXPECT_EQ(FrameStartDraws(), (std::vector<int32_t>{2}));

    // The same screen again (in any case) keeps the texture; another replaces
    // it; none frees it.
    TextureObject* entry = g_backgroundPicture.material->texture;
    EXPECT_EQ(SetBackgroundPicture("ENTRY"), 1);
    EXPECT_EQ(g_backgroundPicture.material->texture, entry);
    EXPECT_EQ(SetBackgroundPicture("options"), 1);
    EXPECT_EQ(FindTexture("bkg_entry.jpg"), nullptr);
    EXPECT_EQ(SetBackgroundPicture(nullptr), 0);
    EXPECT_EQ(FindTexture("bkg_options.jpg"), nullptr);
    EXPECT_TRUE(FrameStartDraws().empty());

    // The graphics rebuilt: the wanted picture loads again.
    SetBackgroundPicture("entry");
    ForgetBackgroundPicture();
    ReloadBackgroundPicture();
    ASSERT_TRUE(g_backgroundPicture.material);
    EXPECT_EQ(FrameStartDraws(), (std::vector<int32_t>{2}));
}

TEST_F(BackgroundPictures, PicturesThatCannotBeShownLeaveTheFrameBlack) {
    SetBackgroundPicture("entry");
    const struct {
        const char* name;
        const char* line; // the system line it shows; null: none
    } cases[] = {
        {"garage", nullptr},                          // no file: silently black
        {"damaged", "Invalid : bkg_damaged.jpg"},     // a file, but no picture
        {"../pic/bkg_entry", nullptr},                // a path, not a screen's name
        {"pic\\bkg_entry", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessageLines();
        EXPECT_EQ(SetBackgroundPicture(c.name), 0);
        EXPECT_EQ(g_backgroundPicture.material, nullptr);
        EXPECT_TRUE(FrameStartDraws().empty());
        if (c.line) {
            EXPECT_TRUE(HasLiveLine(c.line)) << testing::PrintToString(LiveLineTexts());
        } else {
            EXPECT_TRUE(LiveLineTexts().empty()) << testing::PrintToString(LiveLineTexts());
        }
    }
    // A damaged picture leaves no empty texture behind to be found next time.
    EXPECT_EQ(FindTexture("bkg_damaged.jpg"), nullptr);
    EXPECT_EQ(SetBackgroundPicture("damaged"), 0);

    // Without graphics nothing loads.
    g_graphicsOn = 0;
    EXPECT_EQ(SetBackgroundPicture("entry"), 0);
    EXPECT_EQ(g_backgroundPicture.material, nullptr);
}

TEST_F(BackgroundPictures, WhileLeavingOnlyTheEntryScreensPictureLoads) {
    g_leaveRequest.state = LEAVE_LEAVING;
    g_leaveRequest.toEntry = 1;
    EXPECT_EQ(SetBackgroundPicture("options"), 0);
    EXPECT_EQ(FindTexture("bkg_options.jpg"), nullptr);
    EXPECT_EQ(SetBackgroundPicture("entry"), 1);
}

} // namespace
} // namespace qv::test
