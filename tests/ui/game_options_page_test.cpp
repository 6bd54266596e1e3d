// The Game page: the list buttons switch between the AI drivers and the
// function-key texts, an AI driver's gender and plate change its record,
// and closing the page writes drv.nam (read back the same) or, when it
// cannot be written, names it in an error and leaves the old file.
#include "core/function_key_texts.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "race/ai_names.h"
#include "tests/support/game_folder.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/game_options_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace qv {
namespace {

namespace fs = std::filesystem;

class GamePage : public testing::Test {
protected:
    void SetUp() override {
        savedSettings = g_settings;
        savedNames = g_aiNames;
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1;
        SetDefaultAiNames(g_aiNames);
        test::OpenParentScreen(parent, nullptr);
        OpenSubScreen(&parent, CreateGameOptionsPage(&parent));
        Frame();
    }
    void TearDown() override {
        test::CloseSubScreens(parent, [this] { Frame(); });
        SetCurrentScreen(nullptr);
        g_settings = savedSettings;
        g_aiNames = savedNames;
        g_graphicsOn = savedGraphics;
    }
    void Frame() {
        ResetControlList();
        g_noDrawThisFrame = 0;
        parent.frame(&parent);
    }
    const InterfaceControl* Find(const std::string& text) const { return test::FindShown(text); }
    void Click(const std::string& text) {
        const InterfaceControl* c = Find(text);
        ASSERT_NE(c, nullptr) << text;
        test::ClickOn(*c);
        Frame();
    }
    void ClosePage() {
        CloseScreen(parent.subScreen);
        Frame();
    }

    test::GameFolder folder;
    Screen parent;
    ConfigSettings savedSettings{};
    AiNameTable savedNames{};
    int32_t savedGraphics = 0;
};

TEST_F(GamePage, ListButtonsShowTheDriversOrTheFunctionKeyTexts) {
    EXPECT_NE(Find("AI driver 20 :"), nullptr);
    Click("F1 to F8");
    EXPECT_NE(Find("F8 :"), nullptr);
    EXPECT_EQ(Find("F9 :"), nullptr);
    EXPECT_EQ(Find("AI driver 1 :"), nullptr);
    Click("CTRL +");
    EXPECT_NE(Find("CTRL + F12"), nullptr);
    Click("ALT +");
    EXPECT_NE(Find("ALT + F12"), nullptr);
    Click("AI names");
    EXPECT_NE(Find("AI driver 1 :"), nullptr);
}

TEST_F(GamePage, ClosingWritesTheDriversAndReadsBackTheSame) {
    g_aiNames[0].model = 0;
    Click("man"); // the first driver's
    EXPECT_EQ(g_aiNames[0].model, 1);
    std::snprintf(g_aiNames[3].name, kAiNameSize, "%s", "Rosa Vell");
    ClosePage();
    ASSERT_TRUE(fs::exists("data/misc/drv.nam"));
    const AiNameTable written = g_aiNames;
    SetDefaultAiNames(g_aiNames);
    LoadAiNames();
    EXPECT_EQ(g_aiNames[0].model, 1);
    EXPECT_STREQ(g_aiNames[3].name, "Rosa Vell");
    EXPECT_EQ(std::memcmp(g_aiNames[5].plate, written[5].plate, kAiPlateSize), 0);
}

TEST_F(GamePage, AFileThatCannotBeWrittenIsNamedAndLeftAsItWas) {
    fs::create_directories("data/misc/drv.nam/in the way"); // no file can be written there
    ClearMessageLines();
    ClosePage();
    // The page is gone: an error line tells, never a claim it was saved.
    bool named = false;
    char line[128] = {};
    int32_t codePage = 0;
    for (int32_t n = RecallOlderLine(line, -1, sizeof line, codePage), last = -2; n >= 0 && n != last;
         last = n, n = RecallOlderLine(line, n, sizeof line, codePage))
        named = named || std::string(line) == "Could not create file : data/misc/drv.nam";
    EXPECT_TRUE(named);
    EXPECT_TRUE(fs::is_directory("data/misc/drv.nam"));
}

} // namespace
} // namespace qv
