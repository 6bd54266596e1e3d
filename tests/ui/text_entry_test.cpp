// The text entry line: keys and characters in, the encoded text out, with the
// game font's code pages (Latin 1, Cyrillic, Japanese) deciding what a
// character is.
#include "core/function_key_texts.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "gfx/text/font.h"
#include "platform/window.h"
#include "tests/support/game_font.h"
#include "ui/text_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

constexpr int32_t kCtrlBackspace = 127;

class TextEntry : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = test::GeneratedFontPath();
        fontLoaded = !path.empty() && LoadFontFile(path.c_str());
    }
    static void TearDownTestSuite() { UnloadFontFile(); }
    void SetUp() override {
        if (!fontLoaded) GTEST_SKIP() << "this build made no content";
        platform::SetKeyboardCodePage(1252);
        g_keys.ctrlDown = 0;
    }
    void TearDown() override {
        g_keys.ctrlDown = 0;
        platform::SetKeyboardCodePage(1252);
    }
    static void Type(const std::string& text) {
        for (const char c : text) TextEntryKey(static_cast<uint8_t>(c));
    }
    static void Keys(std::initializer_list<int32_t> keys) {
        for (const int32_t k : keys) TextEntryKey(k);
    }
    static void Ctrl(std::initializer_list<int32_t> keys) {
        g_keys.ctrlDown = 1;
        Keys(keys);
        g_keys.ctrlDown = 0;
    }
    static std::string Encoded() { return g_textEntry.encoded.data(); }

    static inline bool fontLoaded = false;
};

TEST_F(TextEntry, EditingKeysMoveAndDeleteByCellAndByWord) {
    struct Case {
        const char* name;
        void (*keys)();
        const char* encoded;
        int32_t caret;
    };
    const Case cases[] = {
        {"left and insert", [] { Type("helo"); Keys({KEY_LEFT}); Type("l"); }, "hello", 4},
        {"home stops at the lock", [] { Keys({KEY_HOME}); Type("x"); }, "/xecho", 2},
        {"backspace stops at the lock", [] { Keys({KEY_HOME, 8, 8, KEY_END, 8}); }, "/ech", 4},
        {"delete at the caret", [] { Keys({KEY_HOME, KEY_DELETE, KEY_RIGHT, KEY_DELETE}); }, "/co", 2},
        {"word left and right", [] { Type(" one two"); Ctrl({KEY_LEFT, KEY_LEFT}); Type("X"); Ctrl({KEY_RIGHT}); Type("Y"); }, "/echo XoneY two", 11},
        {"ctrl+backspace removes a word", [] { Type(" one two"); TextEntryKey(kCtrlBackspace); }, "/echo one ", 10},
        {"ctrl+delete removes a word and its blank", [] { Type(" one two"); Ctrl({KEY_LEFT, KEY_LEFT}); Ctrl({KEY_DELETE}); }, "/echo two", 6},
        {"no leading blank", [] { Keys({KEY_HOME}); Type(" "); }, "/echo", 1},
    };
    for (const Case& c : cases) {
        // Cases but the first start from "/echo" with the slash locked.
        if (c.keys == cases[0].keys)
            ResetTextEntry(96, nullptr, 0, TEXT_MODE_ANY);
        else
            ResetTextEntry(96, "/echo", 1, TEXT_MODE_ANY);
        c.keys();
        EXPECT_EQ(Encoded(), c.encoded) << c.name;
        EXPECT_EQ(g_textEntry.caret, c.caret) << c.name;
    }
}

TEST_F(TextEntry, CodePagesAndColoursBecomeCaretCodes) {
    ResetTextEntry(96, nullptr, 0, TEXT_MODE_ANY);
    Type("ab");
    platform::SetKeyboardCodePage(1251);
    Type("\xCF"); // a Cyrillic letter
    platform::SetKeyboardCodePage(1252);
    Type("c\xE9"); // a letter both pages draw alike needs no code; an accented one does
    EXPECT_EQ(Encoded(), "ab^C\xCF" "c^L\xE9");
    // Ctrl+3 colours what follows; blanks carry no colour code; Ctrl+8 goes back to the default.
    ResetTextEntry(96, nullptr, 0, TEXT_MODE_ANY);
    Type("a");
    Ctrl({'3'});
    Type("b c");
    Ctrl({kVkNumpad0 + 8});
    Type("d");
    EXPECT_EQ(Encoded(), "a^3b c^9d");
    // A caret typed stays a caret.
    Type("^");
    EXPECT_EQ(Encoded(), "a^3b c^9d^^");
}

TEST_F(TextEntry, LinesAreLimitedInEncodedBytes) {
    struct Case {
        const char* start;
        int32_t length;
    };
    // A chat line of 96 takes 95 bytes; a command other than /me only 63.
    const Case cases[] = {{"", 95}, {"/me ", 95}, {"/echo ", 63}, {"/ME ", 95}};
    for (const Case& c : cases) {
        ResetTextEntry(96, nullptr, 0, TEXT_MODE_ANY);
        Type(c.start);
        Type(std::string(120, 'x'));
        EXPECT_EQ(static_cast<int32_t>(Encoded().size()), c.length) << c.start;
    }
    // A code that would pass the limit is refused with its character, and the line stays as it was.
    ResetTextEntry(8, nullptr, 0, TEXT_MODE_ANY);
    Type("abcde");
    Ctrl({'2'});
    Type("f");
    EXPECT_EQ(Encoded(), "abcde");
    Type("g");
    EXPECT_EQ(Encoded(), "abcde"); // ^2g does not fit either
    Ctrl({'8'});
    Type("gh");
    EXPECT_EQ(Encoded(), "abcdegh");
}

TEST_F(TextEntry, FileNamesEscapeTheirCharactersAndStartWithoutADot) {
    ResetTextEntry(32, nullptr, 0, TEXT_MODE_FILE_NAME);
    Type(".a*b/c.d");
    EXPECT_EQ(Encoded(), "a^ab^sc.d");
    ResetTextEntry(32, "  .name.  ", 0, TEXT_MODE_FILE_NAME);
    TrimTextEntry();
    EXPECT_EQ(Encoded(), "name.");
    EXPECT_EQ(g_textEntry.caret, 5);
}

TEST_F(TextEntry, DoubleByteCharactersAreTypedAsTwoBytes) {
    platform::SetKeyboardCodePage(932);
    ResetTextEntry(96, nullptr, 0, TEXT_MODE_ANY);
    Type("\x88\x9F"); // a kanji: its lead byte, then its trail byte
    EXPECT_EQ(TextEntryLength(), 1);
    EXPECT_EQ(g_textEntry.cells[0].trail, 0x9F);
    EXPECT_EQ(Encoded(), "^J\x88\x9F");
    Type("a");
    EXPECT_EQ(Encoded(), "^J\x88\x9F" "a"); // 'a' is the same glyph in both pages
    // Single-byte mode refuses the lead byte, and its trail is typed as a character of its own.
    ResetTextEntry(96, nullptr, 0, TEXT_MODE_SINGLE_BYTE);
    Type("\x88");
    EXPECT_EQ(TextEntryLength(), 0);
    EXPECT_EQ(g_textEntry.pendingLead, 0);
    // A stored text is inserted with its code page.
    ResetTextEntry(96, nullptr, 0, TEXT_MODE_ANY);
    SetFunctionKeyText(3, "^J\x88\x9F!", ORIGIN_FUNCTION_KEY);
    g_keys.pendingFunctionKeyText = 4;
    EXPECT_EQ(InsertPendingStoredText(), 1);
    EXPECT_EQ(Encoded(), "^J\x88\x9F!");
    SetFunctionKeyText(3, "", ORIGIN_FUNCTION_KEY);
}

TEST_F(TextEntry, CopyAndPasteKeepColoursInsideAndTakePlainTextFromOutside) {
    ResetTextEntry(96, nullptr, 0, TEXT_MODE_ANY);
    Ctrl({'1'});
    Type("red");
    Keys({KEY_COPY});
    EXPECT_EQ(platform::ClipboardText(), "red");
    ResetTextEntry(96, "/echo ", 0, TEXT_MODE_ANY);
    Keys({KEY_PASTE});
    EXPECT_EQ(Encoded(), "/echo ^1red");
    // Another program's text arrives in the keyboard's code page, without colours.
    platform::SetClipboardText("blue\n");
    ResetTextEntry(96, nullptr, 0, TEXT_MODE_ANY);
    Keys({KEY_PASTE});
    EXPECT_EQ(Encoded(), "blue ");
}

TEST_F(TextEntry, UpAndDownRecallEarlierLines) {
    g_messageArea = MessageArea{};
    AddSystemLine("first", kColourInfo);
    AddSystemLine("second", kColourInfo);
    ResetTextEntry(96, nullptr, 0, TEXT_MODE_ANY);
    Keys({KEY_UP});
    EXPECT_EQ(Encoded(), "second");
    Keys({KEY_UP});
    EXPECT_EQ(Encoded(), "first");
    Keys({KEY_DOWN});
    EXPECT_EQ(Encoded(), "second");
    Keys({KEY_DOWN});
    EXPECT_EQ(Encoded(), "");
    // Not with a locked start.
    ResetTextEntry(96, "/", -1, TEXT_MODE_ANY);
    Keys({KEY_UP});
    EXPECT_EQ(Encoded(), "/");
    g_messageArea = MessageArea{};
}

TEST_F(TextEntry, CodedTextsAreCutWithoutSplittingACharacter) {
    char out[6];
    CopyCodedText(out, "abcd^3e", sizeof out);
    EXPECT_STREQ(out, "abcd");
    CopyCodedText(out, "ab^J\x88\x9F", sizeof out);
    EXPECT_STREQ(out, "ab^J");
    CopyCodedText(out, "abcdefgh", sizeof out);
    EXPECT_STREQ(out, "abcde");
    PrepareNameMatch("^1Bob");
    EXPECT_TRUE(IsNameMatch("bob"));
    EXPECT_FALSE(IsNameMatch("bobby"));
}

} // namespace
} // namespace qv
