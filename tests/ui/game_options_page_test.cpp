// The Game page: the list buttons switch between the AI drivers and the
// function-key texts, an AI driver's gender and plate change its record,
// and closing the page writes drv.nam (read back the same) or, when it
// cannot be written, names it in an error and leaves the old file. On the
// right the languages (squeezed to fit when there are many) and, for a
// double-byte code page, the font's face and weight.
#include "core/function_key_texts.h"
#include "core/keys.h"
#include "core/language_files.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/double_byte_fonts.h"
#include "gfx/text/font.h"
#include "race/ai_names.h"
#include "tests/support/font_config.h"
#include "tests/support/game_folder.h"
#include "tests/support/game_font.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/game_options_page.h"
#include "ui/interface_colours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
    // The page again, as the options menu opens it: it finds the languages then.
    void Reopen() {
        test::CloseSubScreens(parent, [this] { Frame(); });
        OpenSubScreen(&parent, CreateGameOptionsPage(&parent));
        Frame();
    }
    static std::vector<const InterfaceControl*> Shown(uint8_t kind) {
        std::vector<const InterfaceControl*> shown;
        for (int32_t i = 0; i < g_controlList.count; ++i)
            if (g_controlList.controls[static_cast<size_t>(i)].kind == kind)
                shown.push_back(&g_controlList.controls[static_cast<size_t>(i)]);
        return shown;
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

TEST_F(GamePage, SeventySixLanguagesFitAtHalfHeightAndAClickChoosesOne) {
    fs::create_directories("data/language");
    std::ofstream("data/language/English.txt") << "tx_codepage 1252\n";
    std::ofstream("data/language/help.txt") << "\\agreement\nText\n"; // the help texts are no language
    for (int32_t i = 1; i < 76; ++i)
        std::ofstream("data/language/Lang" + std::to_string(100 + i) + ".txt") << "tx_codepage 1252\n";
    Reopen();
    const std::vector<const InterfaceControl*> flags = Shown(CTL_ICON);
    ASSERT_EQ(flags.size(), 76u);
    for (const InterfaceControl* flag : flags) {
        EXPECT_NEAR(flag->y1 - flag->y0, 0.025f, 1e-5f);
        EXPECT_GE(flag->y0, -0.95f - 1e-5f);
        EXPECT_LE(flag->y1, 0.95f + 1e-5f);
        EXPECT_NEAR(flag->x1, 0.95f, 1e-5f);
    }
    EXPECT_EQ(Find("help"), nullptr);
    // A single-byte code page: no font panel.
    EXPECT_FALSE(test::ListShows("Font :"));
    EXPECT_FALSE(test::ListShows("Font weight :"));

    Click("Lang175");
    EXPECT_STREQ(g_languageSetting, "Lang175");
    EXPECT_EQ(Find("Lang175")->style, &g_interfaceColours.textSelected);
    EXPECT_EQ(Find("English")->style, &g_interfaceColours.textUnselected);
    Click("English");
    EXPECT_STREQ(g_languageSetting, "");
}

// A double-byte code page in use: its face and weight beside the list.
class GamePageFonts : public GamePage {
protected:
    void SetUp() override {
        fontPath = test::GeneratedFontPath();
        if (fontPath.empty()) GTEST_SKIP() << "this build made no content";
        savedCodePage = CurrentCodePage();
        GamePage::SetUp();
        g_settings.fontNames = {};
        g_settings.fontWeights = {600, 600, 600, 600};
        fonts = std::make_unique<test::FontConfig>(test::FontConfig::kDejaVuAlsoJapanese);
        ASSERT_TRUE(LoadFontFile(fontPath.c_str()));
        SelectCodePage(kDoubleBytePages[0].codePage);
        fs::create_directories("data/language");
        std::ofstream("data/language/English.txt") << "tx_codepage 1252\n";
        Reopen();
    }
    void TearDown() override {
        if (fontPath.empty()) return;
        GamePage::TearDown();
        FreeFontFaceList();
        UnloadFontFile();
        fonts.reset();
        SelectCodePage(savedCodePage);
    }
    std::string fontPath;
    std::unique_ptr<test::FontConfig> fonts;
    int32_t savedCodePage = 0;
};

TEST_F(GamePageFonts, TheWeightStaysWithinItsBoundsAndTheFaceListChoosesTheFace) {
    ASSERT_TRUE(test::ListShows("Font :"));
    EXPECT_TRUE(test::ListShows("WenQuanYi Micro Hei")); // the face in use, the way to the faces
    EXPECT_TRUE(test::ListShows("600"));
    for (int32_t i = 0; i < 4; ++i) Click("\x9B");
    EXPECT_EQ(g_settings.fontWeights[0], 900);
    EXPECT_TRUE(test::ListShows("900"));
    for (int32_t i = 0; i < 9; ++i) Click("\x8B");
    EXPECT_EQ(g_settings.fontWeights[0], 100);
    EXPECT_FALSE(GameFont()->codePages[kDoubleBytePages[0].codePage].fontMissing); // made again each step

    // The faces of the page replace the languages; the panel leads back to them.
    Click("WenQuanYi Micro Hei");
    EXPECT_TRUE(test::ListShows("Language :"));
    EXPECT_TRUE(test::ListShows("DejaVu Sans Mono"));
    EXPECT_EQ(Shown(CTL_ICON).size(), 0u);
    EXPECT_EQ(Find("WenQuanYi Micro Hei")->style, &g_interfaceColours.textSelected);
    Click("DejaVu Sans");
    EXPECT_STREQ(g_settings.fontNames[0].data(), "DejaVu Sans");
    EXPECT_EQ(Find("DejaVu Sans")->style, &g_interfaceColours.textSelected);
    EXPECT_FALSE(GameFont()->codePages[kDoubleBytePages[0].codePage].fontMissing);
    Click("English");
    EXPECT_FALSE(test::ListShows("DejaVu Sans Mono"));
    EXPECT_EQ(Shown(CTL_ICON).size(), 1u);
}

} // namespace
} // namespace qv
