/*
 * Checks how a text panel cuts a text into lines and turns those lines into controls. Most tests
 * send a string through Read, which puts it in a temporary file for the panel to read, and compare
 * the result of Lines with the expected list. Two limits shape the expectations: 127 characters to
 * a line and 20 lines to a panel, with the width as a further limit in one test. The font, the
 * translation code page, the message area and the aspect factor are globals, so the fixture sets
 * them up and puts them back.
 */
#include "ui/text_panel.h"

#include "core/message_lines.h"
#include "core/text_codes.h"
#include "gfx/text/font.h"
#include "gfx/text/text_walk.h"
#include "tests/support/game_font.h"
#include "ui/control_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr float kCharacterWidth = 0.03f;
// At 0.03 a character, even 127 characters come nowhere near this, so only the character limit
// breaks lines.
constexpr float kNoWidthLimit = 1000.0f;

class TextPanels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = test::GeneratedFontPath();
        fontLoaded = !path.empty() && LoadFontFile(path.c_str());
    }
    static void TearDownTestSuite() { UnloadFontFile(); }

    void SetUp() override {
        // Saved ahead of the skip, since TearDown also runs for a skipped test and would otherwise
        // write back the member's initial 1.
        savedAspect = g_textAspectFactor;
        if (!fontLoaded) GTEST_SKIP() << "this build made no content";
        g_messageArea = {};
        g_textAspectFactor = 1; // the widths below are the panel's own, unstretched
    }
    void TearDown() override {
        // Some tests choose code page 4 or 5, which would otherwise carry over into the next one.
        SetTranslationCodePage(0);
        g_messageArea = {};
        g_textAspectFactor = savedAspect;
    }
    float savedAspect = 1;

    // The panel after reading `text`.
    static TextPanel Read(const std::string& text, int32_t kind = TEXTPANEL_PLAIN,
                          float maxWidth = kNoWidthLimit, const char* firstLine = nullptr) {
        // A tmpfile is opened in binary mode, so "\r\n" reaches the panel as written, and it is
        // deleted when closed.
        std::FILE* file = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), file);
        // Needed between writing and reading the same stream, and it puts the reading back at the
        // start.
        std::rewind(file);
        TextPanel panel;
        panel.Init(kind);
        panel.ReadText(file, firstLine, kCharacterWidth, maxWidth);
        std::fclose(file);
        return panel;
    }

    // Blank lines between others appear as empty strings; LineCount ends at the last line with
    // text, so trailing ones don't.
    static std::vector<std::string> Lines(const TextPanel& panel) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < panel.LineCount(); ++i) lines.emplace_back(panel.lines[i].data());
        return lines;
    }

    // Measures at 0.85 of the character width, here 0.0255. The wrapping test relies on this being
    // the size the panel itself measures with.
    static float Width(const std::string& text) {
        return MeasureText(text.c_str(), 0.85f * kCharacterWidth, 0);
    }

    static inline bool fontLoaded = false;
};

using LineList = std::vector<std::string>;

// A first line starting with '@' is dropped together with the blank line after it, and a line
// starting with a backslash ends the reading. The blank line between First and Third stays. An '@'
// further along, or at the start of a later line, is ordinary text.
TEST_F(TextPanels, TitleBlankLinesAndTheNextTopic) {
    EXPECT_EQ(Lines(Read("@Title\r\n\r\nFirst\r\n\r\nThird\r\n\\next topic\r\nhidden")),
              (LineList{"First", "", "Third"}));
    EXPECT_EQ(Lines(Read("One\nTwo", TEXTPANEL_PLAIN, kNoWidthLimit, "Given")),
              (LineList{"Given", "One", "Two"}));
    EXPECT_EQ(Lines(Read("no title @ here\n@ nor here")), (LineList{"no title @ here", "@ nor here"}));
}

TEST_F(TextPanels, ThirtyLinesFillTwenty) {
    std::string text;
    for (int32_t i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
    const TextPanel panel = Read(text);
    EXPECT_EQ(panel.LineCount(), 20);
    EXPECT_STREQ(panel.lines[19].data(), "line 20");
}

TEST_F(TextPanels, LongWordsAreCutAt127Characters) {
    const std::string word(200, 'w');
    // 200 characters make one line of 127 and one of 73.
    EXPECT_EQ(Lines(Read(word)), (LineList{word.substr(0, 127), word.substr(127)}));
    // A break outside the last quarter does not count.
    const std::string early = std::string(90, 'a') + " " + std::string(109, 'b');
    // A quarter of 127 is 31, so a break counts from index 96 on; this blank is at index 90, and
    // the line is cut at 127 regardless.
    EXPECT_EQ(Lines(Read(early)), (LineList{early.substr(0, 127), early.substr(127)}));
}

TEST_F(TextPanels, LinesBreakAfterABlankOrHyphenInTheirLastQuarter) {
    for (char breakCharacter : {' ', '-', ')'}) {
        const std::string text = std::string(110, 'a') + breakCharacter + std::string(40, 'b');
        EXPECT_EQ(Lines(Read(text)), (LineList{text.substr(0, 111), std::string(40, 'b')})) << breakCharacter;
    }
}

TEST_F(TextPanels, NarrowPanelsWrapWhereTheTextReachesTheWidth) {
    const float maxWidth = 0.5f;
    const std::string text = "Every text of the system is drawn with its own vector font, and each glyph "
                             "is a small drawing; measured-lines wrap (before the width) at blanks";
    const TextPanel panel = Read(text, TEXTPANEL_PLAIN, maxWidth);
    const LineList lines = Lines(panel);
    // Makes sure the width really wrapped the text; otherwise the checks below would prove little.
    ASSERT_GT(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        joined += lines[i];
        // A line grows until its width first reaches the limit.
        EXPECT_LT(Width(lines[i].substr(0, lines[i].size() - 1)), maxWidth) << lines[i];
    }
    EXPECT_EQ(joined, text); // nothing lost or doubled
    // The first line stops at the first break within the last quarter once it is wide enough.
    size_t fits = 8;
    while (Width(text.substr(0, fits)) < maxWidth) ++fits;
    const size_t quarter = fits / 4;
    const size_t blank = text.rfind(' ', fits - 1);
    // With fits at 20 the quarter is 5: a last blank at index 15 or later ends the line just after
    // it, an earlier one gives a cut at 20. Only blanks are searched for, which suffices because
    // the text's first hyphen comes much later.
    EXPECT_EQ(lines[0], blank >= fits - quarter ? text.substr(0, blank + 1) : text.substr(0, fits));
}

TEST_F(TextPanels, TheTwentiethLineEndsTheReading) {
    // 2713 characters would need 22 lines; the twenty kept ones hold 2540, and the remaining 173
    // are dropped.
    const TextPanel panel = Read(std::string(19 * 127 + 300, 'x'));
    EXPECT_EQ(panel.LineCount(), 20);
    EXPECT_EQ(std::string(panel.lines[19].data()).size(), 127u);
}

TEST_F(TextPanels, DoubleByteCharactersAreNotSplit) {
    SetTranslationCodePage(4); // Japanese
    const std::string lead = "\x82\xA0";
    // The lead byte would be the 127th character and its trail byte would fall on the next line,
    // so the first line stops at 126 and the pair moves down whole.
    const std::string text = std::string(126, 'a') + lead + "b";
    EXPECT_EQ(Lines(Read(text, TEXTPANEL_TRANSLATED)), (LineList{std::string(126, 'a'), lead + "b"}));
    // A lead byte that is the trail of the character before it stays.
    const std::string pairs = std::string(125, 'a') + "\x82\x82" + "b";
    // Byte 127 has a lead byte's value but is the second half of a pair, so the line is filled to
    // 127. Telling the two apart takes a walk from the start of the line, not a look at the last
    // byte.
    EXPECT_EQ(Lines(Read(pairs, TEXTPANEL_TRANSLATED)), (LineList{pairs.substr(0, 127), "b"}));
    EXPECT_TRUE(g_messageArea.live[0].text[0] == '\0');

    const std::string tabbed = "\t" + std::string(140, 'a');
    // The tab is kept in the line and counts towards the 127, but it raises a message. The check
    // before it shows that the double-byte texts raised none.
    EXPECT_EQ(Lines(Read(tabbed, TEXTPANEL_TRANSLATED)),
              (LineList{tabbed.substr(0, 127), tabbed.substr(127)}));
    EXPECT_STREQ(g_messageArea.live[0].text, "Invalid character");
}

TEST_F(TextPanels, LimitLinesAndLineCount) {
    TextPanel panel;
    panel.Init(TEXTPANEL_PLAIN);
    EXPECT_EQ(panel.LineCount(), 0);
    for (int32_t i : {0, 2, 5}) panel.lines[i][0] = 'x';
    EXPECT_EQ(panel.LineCount(), 6);
    EXPECT_EQ(panel.LimitLines(3), 2);
    EXPECT_EQ(panel.LineCount(), 3);
    EXPECT_EQ(panel.lines[5][0], '\0');
}

TEST_F(TextPanels, DrawAddsATextControlPerLineInItsPlace) {
    SetTranslationCodePage(5);
    ResetControlList();
    TextPanel panel;
    // The controls keep a pointer to this local, so the list is emptied at the end before it goes
    // away.
    RgbColour style = kColourInfo;
    for (int32_t kind : {TEXTPANEL_TRANSLATED, TEXTPANEL_PLAIN}) {
        panel.Init(kind);
        std::snprintf(panel.lines[0].data(), kTextPanelLineSize, "first");
        std::snprintf(panel.lines[2].data(), kTextPanelLineSize, "third");
        // Draw returns 3 because the blank middle line keeps its place, yet only two controls are
        // added. Two panels therefore make four controls: 0 and 1 from the translated one, 2 and 3
        // from the plain one.
        EXPECT_EQ(panel.Draw(-0.5f, 0.5f, 0.1f, 0.05f, &style), 3);
    }
    ASSERT_EQ(g_controlList.count, 4);
    const InterfaceControl& third = g_controlList.controls[1];
    EXPECT_STREQ(third.text.Text(), "third");
    EXPECT_EQ(third.kind, CTL_TEXT_NO_BOX);
    EXPECT_EQ(third.extra.As<int32_t>(), 1);
    EXPECT_FLOAT_EQ(third.y0, 0.2f);
    EXPECT_FLOAT_EQ(third.y1, 0.25f);
    EXPECT_FLOAT_EQ(third.x1, 0.5f);
    EXPECT_EQ(third.style, &style);
    EXPECT_EQ(g_controlList.controls[0].codePage, 5);
    EXPECT_EQ(g_controlList.controls[2].codePage, 0);
    ResetControlList();
}

} // namespace
} // namespace qv
