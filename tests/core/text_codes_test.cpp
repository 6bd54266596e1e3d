#include "core/text_codes.h"

#include "core/data_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace qv {
namespace {

// A buffer of exactly the given size on the heap, so that the sanitizer build
// catches any byte written or read past it.
std::unique_ptr<char[]> ExactBuffer(const std::string& content, size_t size) {
    auto buffer = std::make_unique<char[]>(size);
    std::memcpy(buffer.get(), content.data(), std::min(content.size(), size));
    return buffer;
}

TEST(TextCodes, EveryCodeHasItsMeaning) {
    struct Case {
        char next;
        TextCodeKind kind;
        int32_t value;
    };
    const Case cases[] = {
        {'0', TEXTCODE_COLOUR, 0},
        {'7', TEXTCODE_COLOUR, 7},
        {'8', TEXTCODE_DEFAULT_OWN_PAGE, 0},
        {'9', TEXTCODE_DEFAULT_COLOUR, 0},
        {':', TEXTCODE_DEFAULT_PAGE_ZERO, 0},
        {'L', TEXTCODE_CODE_PAGE, 0},
        {'E', TEXTCODE_CODE_PAGE, 1},
        {'J', TEXTCODE_CODE_PAGE, 4},
        {'K', TEXTCODE_CODE_PAGE, 9},
        {'a', TEXTCODE_CHARACTER, '*'},
        {'c', TEXTCODE_CHARACTER, ':'},
        {'d', TEXTCODE_CHARACTER, '\\'},
        {'l', TEXTCODE_CHARACTER, '<'},
        {'q', TEXTCODE_CHARACTER, '?'},
        {'r', TEXTCODE_CHARACTER, '>'},
        {'s', TEXTCODE_CHARACTER, '/'},
        {'t', TEXTCODE_CHARACTER, '"'},
        {'v', TEXTCODE_CHARACTER, '|'},
        {'^', TEXTCODE_CHARACTER, '^'},
        {'e', TEXTCODE_CHARACTER, 'e'}, // code-page letters are upper case only
        {'x', TEXTCODE_CHARACTER, 'x'},
        {'\xE9', TEXTCODE_CHARACTER, 0xE9},
        {'\0', TEXTCODE_CHARACTER, 0}, // a caret at the end stands for nothing
    };
    for (const Case& c : cases) {
        const TextCode code = DecodeTextCode(c.next);
        EXPECT_EQ(code.kind, c.kind) << "^" << c.next;
        EXPECT_EQ(code.value, c.value) << "^" << c.next;
    }
}

TEST(TextCodes, ColourDigitsAndCodePageLetters) {
    EXPECT_EQ(ColourOfCode(1).red, 255);
    EXPECT_EQ(ColourOfCode(1).green, 0);
    const TextColour cyan = ColourOfCode(6);
    EXPECT_EQ(cyan.red, 0);
    EXPECT_EQ(cyan.green, 255);
    EXPECT_EQ(cyan.blue, 255);

    for (int32_t page = 0; page < kCodePageCount; ++page)
        EXPECT_EQ(CodePageOfLetter(CodePageLetter(page)), page);
    EXPECT_EQ(CodePageLetter(-1), 0);
    EXPECT_EQ(CodePageLetter(kCodePageCount), 0);
    EXPECT_EQ(CodePageOfLetter('\0'), -1);
    EXPECT_EQ(CodePageOfLetter('l'), -1);
}

TEST(TextCodes, FileNameEscapesDecodeToTheirCharacters) {
    for (const char c : std::string("\\/:*?\"<>|")) {
        const char letter = EscapeLetterFor(c);
        ASSERT_NE(letter, 0) << c;
        const TextCode code = DecodeTextCode(letter);
        EXPECT_EQ(code.kind, TEXTCODE_CHARACTER) << c;
        EXPECT_EQ(code.value, c) << c;
    }
    for (const char c : std::string("aZ.^ _-\xE9")) EXPECT_EQ(EscapeLetterFor(c), 0) << c;
    EXPECT_EQ(EscapeLetterFor('\0'), 0);

    char name[] = "a\\b/c:d*e?f\"g<h>i|j.set";
    RemoveFileNameCharacters(name);
    EXPECT_STREQ(name, "abcdefghij.set");
}

TEST(TextCodes, CodePagePrefix) {
    struct Case {
        const char* text;
        size_t size;
        int32_t page;
        const char* expected;
    };
    const Case cases[] = {
        {"M\xFCller Cup", 12, 1, "^EM\xFCller Cu"}, // keeps size - 3 characters
        {"M\xFCller Cup", 12, 0, "M\xFCller Cup"},  // page 0 never needs it
        {"Back\\slash", 16, 4, "^JBack\\slash"},
        {"Plain text", 16, 4, "Plain text"},
        {"\xE9", 3, 9, "^K"},    // room for the code alone
        {"\xE9", 2, 9, "\xE9"},  // no room for the code and a terminator
        {"\xE9", 8, 10, "\xE9"}, // no such page
    };
    for (const Case& c : cases) {
        auto buffer = ExactBuffer(std::string(c.text) + '\0', c.size);
        AddCodePagePrefix(buffer.get(), c.size, c.page);
        EXPECT_EQ(std::string(buffer.get(), strnlen(buffer.get(), c.size)), c.expected) << c.text;
        EXPECT_EQ(buffer[c.size - 1], '\0') << c.text;
    }

    // Insertion alone does not ask whether the text needs it; an unterminated
    // buffer is not read past its end.
    auto unterminated = ExactBuffer("abcdef", 6);
    InsertCodePagePrefix(unterminated.get(), 6, 0);
    EXPECT_STREQ(unterminated.get(), "^Labc");
}

class PlayerNames : public testing::Test {
protected:
    ~PlayerNames() override { SetTranslationCodePage(0); }
};

TEST_F(PlayerNames, CodesInsideNamesAreMadeSafe) {
    struct Case {
        int32_t translationPage;
        const char* name;
        const char* display;
    };
    const Case cases[] = {
        {0, "Fast^", "Fast"},            // a caret at the end is dropped
        {0, "^1Red^8Guy", "^1Red^:Guy"}, // a reset returns to page 0
        {0, "ab^^", "ab^^"},             // a literal caret is not a caret at the end
        {0, "ab^^8", "ab^^8"},           // nor is the 8 after it a reset
        {0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVW"},
        {0, "ABCDEFGHIJKLMNOPQRSTUV^1",
         "ABCDEFGHIJKLMNOPQRSTUV"}, // the 23rd character is a caret cut from its code
        {0, "Jos\xE9", "Jos\xE9"},
        {1, "Jos\xE9", "^LJos\xE9"},
        {1, "a\\b", "^La\\b"},
        {1, "Plain", "Plain"},
        {9, "\xE9XCDEFGHIJKLMNOPQRSTUVW", "^L\xE9XCDEFGHIJKLMNOPQRSTUVW"},
    };
    for (const Case& c : cases) {
        SetTranslationCodePage(c.translationPage);
        EXPECT_STREQ(PlayerNameForDisplay(c.name), c.display) << c.name;
        EXPECT_EQ(PlayerNameWithReset(c.name), std::string(c.display) + "^8") << c.name;
    }
}

TEST_F(PlayerNames, NameFieldWithoutTerminatorIsReadToTwentyThreeCharacters) {
    auto field = ExactBuffer(std::string(24, 'N'), 24);
    EXPECT_EQ(PlayerNameForDisplay(field.get()), std::string(23, 'N'));
}

TEST_F(PlayerNames, TwoResultsLiveTogetherAndAThirdReusesTheFirst) {
    const char* first = PlayerNameForDisplay("One");
    const char* second = PlayerNameForDisplay("Two");
    EXPECT_STREQ(first, "One");
    EXPECT_STREQ(second, "Two");
    const char* third = PlayerNameWithReset("Three");
    EXPECT_EQ(third, first);
    EXPECT_STREQ(second, "Two");
}

TEST_F(PlayerNames, TranslationPageOutsideTheFontsPagesIsPageZero) {
    SetTranslationCodePage(10);
    EXPECT_EQ(TranslationCodePage(), 0);
    SetTranslationCodePage(-3);
    EXPECT_EQ(TranslationCodePage(), 0);
    EXPECT_STREQ(PlayerNameForDisplay("Jos\xE9"), "Jos\xE9");
}

// The stripped field of `count` bytes as a string, checked not to spill over.
std::string Stripped(const std::string& text, size_t count, size_t position = 0,
                     size_t* positionOut = nullptr) {
    std::string out(count + 4, '#');
    const size_t mapped = StripColourCodes(out.data(), text.c_str(), count, position);
    if (positionOut) *positionOut = mapped;
    EXPECT_EQ(out.substr(count), "####") << text;
    return out.substr(0, count);
}

TEST(StripColourCodes, Fields) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        size_t count;
        std::string field;
    };
    const Case cases[] = {
        {"^1Red^8 ^^", 12, "Red^L ^^\0\0\0\0"s},
        {"^:back^9 to^7 zero", 14, "^Lback to zero"s}, // fills the field: no terminator
        {"^Ecyr ^dx ^z", 12, "^Ecyr ^dx ^z"s},         // other codes keep their caret and character
        {"end^", 6, "end^\0\0"s},
        {"abcd^8", 5, "abcd\0"s}, // a code that no longer fits is left out
        {"abc^^def", 4, "abc\0"s},
        {"abc^8def", 6, "abc^Ld"s},
        {"", 3, "\0\0\0"s},
        {"abc", 0, ""s},
    };
    for (const Case& c : cases) EXPECT_EQ(Stripped(c.text, c.count), c.field) << c.text;
}

TEST(StripColourCodes, MapsAnInputPositionToTheOutput) {
    const std::string text = "^1Red^8 x"; // becomes "Red^L x"
    struct Case {
        size_t position;
        size_t count;
        size_t mapped;
    };
    const Case cases[] = {
        {0, 16, 0},  {1, 16, 0}, // inside a removed code: never reached
        {2, 16, 0},              // 'R' after the removed code
        {4, 16, 2},  {5, 16, 3}, // the caret of ^8
        {7, 16, 5},  {9, 16, 7}, // the end of the text, not the end of the field
        {10, 16, 0},             // past the end
        {8, 6, 6},               // reached as the field fills
        {9, 6, 0},               // cut off by the field
    };
    for (const Case& c : cases) {
        size_t mapped = 99;
        Stripped(text, c.count, c.position, &mapped);
        EXPECT_EQ(mapped, c.mapped) << "position " << c.position << " count " << c.count;
    }
}

TEST(StripColourCodes, DataFileFieldLeavesOutACodeThatDoesNotFit) {
    test::TempFolder folder;
    const std::string path = folder / "names.bin";
    DataFile stream;
    ASSERT_TRUE(CreateDataFile(stream, nullptr, path.c_str(), "QVTEST", 1));
    WriteStrippedString(stream, (std::string(31, 'n') + "^8").c_str(), 32);
    WriteStrippedString(stream, "^3Lee^8", 8);
    ASSERT_TRUE(CloseDataFile(stream));

    const std::string body = folder.Read("names.bin").substr(8);
    EXPECT_EQ(body, std::string(31, 'n') + '\0' + std::string("Lee^L\0\0\0", 8));
}

// What a terminal and a log show: the words alone, as the user typed them.
TEST(PlainText, LeavesOutEveryColourAndCodePageCode) {
    const struct {
        std::string text;
        std::string plain;
    } cases[] = {
        {"Ann^8 connected (Zo^Le^8)", "Ann connected (Zoe)"},
        {"^1Red ^7white ^9back ^:zero", "Red white back zero"},
        {"^Jkana^8 ^Ecyr", "kana cyr"},
        {"a caret ^^ and a ^dpath^s", "a caret ^ and a \\path/"},
        {"^zother ^", "zother "}, // a caret before any other character, and at the end
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainText(c.text), c.plain) << c.text;
}

} // namespace
} // namespace qv
