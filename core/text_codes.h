// The inline codes of texts: a caret followed by one character.
//
// Every text of the system, player names typed by other users included, may
// carry them: ^0..^7 pick a colour; ^8, ^9 and ^: return to the default colour
// (^8 also to the code page the text is drawn in, ^: to code page 0); ^ and a
// letter of "LETBJCGHSK" switch the 8-bit code page of what follows, so one
// line can mix scripts; ^a ^c ^d ^l ^q ^r ^s ^t ^v stand for the characters
// that may not appear in file names; ^^ is a caret, and a caret before any
// other character is dropped. Drawing is the font's job; the meaning of every
// code is fixed here, with the helpers that keep codes intact when names are
// embedded in other texts or texts are logged and stored.
//
// Main thread only (PlayerNameForDisplay hands out shared buffers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct DataFile;

constexpr char kTextCodeCaret = '^';

// Code page n is selected by a caret and the n-th letter. Page 0 is the plain
// 8-bit page; which real code page each index stands for is the font's choice.
constexpr int32_t kCodePageCount = 10;
constexpr char kCodePageLetters[] = "LETBJCGHSK";

enum TextCodeKind : int32_t {
    TEXTCODE_COLOUR,            // value: the colour digit 0..7
    TEXTCODE_DEFAULT_OWN_PAGE,  // ^8: default colour and the text's own code page
    TEXTCODE_DEFAULT_COLOUR,    // ^9: default colour, code page unchanged
    TEXTCODE_DEFAULT_PAGE_ZERO, // ^: default colour and code page 0
    TEXTCODE_CODE_PAGE,         // value: the code page 0..9
    TEXTCODE_CHARACTER,         // value: the character (0..255) the code stands for
};

struct TextCode {
    TextCodeKind kind;
    int32_t value;
};

// The meaning of a caret followed by `next`. A caret at the end of a text
// (next is 0) gives the character 0: it stands for nothing.
TextCode DecodeTextCode(char next);

struct TextColour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// The colour of ^0..^7: bit 0 of the digit turns red on, bit 1 green, bit 2 blue.
constexpr TextColour ColourOfCode(int32_t digit) {
    return {static_cast<uint8_t>(digit & 1 ? 255 : 0), static_cast<uint8_t>(digit & 2 ? 255 : 0),
            static_cast<uint8_t>(digit & 4 ? 255 : 0)};
}

// The letter of a code page; 0 outside 0..9.
char CodePageLetter(int32_t page);
// The code page a letter selects; -1 for any other character.
int32_t CodePageOfLetter(char letter);

// The code page the current translation's texts are written in (0..9). The
// font's choice of the translation's page sets it when a language is loaded;
// a value outside 0..9 sets page 0.
void SetTranslationCodePage(int32_t page);
int32_t TranslationCodePage();

// The escape letter of a character that may not appear in file names
// (\ d, / s, : c, * a, ? q, " t, < l, > r, | v), or 0.
char EscapeLetterFor(char character);
// Removes in place every character that has an escape letter.
void RemoveFileNameCharacters(char* text);

// Texts in a page other than 0 need a code-page code in front of a backslash
// or a byte above 127 to show them as typed: true when the page is not 0 and
// the text holds one.
bool NeedsCodePagePrefix(const char* text, int32_t page);
// When NeedsCodePagePrefix, InsertCodePagePrefix.
void AddCodePagePrefix(char* buffer, size_t size, int32_t page);
// Moves the text two places to the right inside the buffer of `size` bytes
// (keeping at most size - 3 characters; the result is always terminated) and
// writes the caret and the page's letter in front. Does nothing when the
// buffer cannot hold the code and a terminator or the page is not 0..9.
void InsertCodePagePrefix(char* buffer, size_t size, int32_t page);

// A player name (at most 23 characters are read) prepared for drawing inside a
// translated text: ^8 becomes ^: so that a reset inside the name returns to
// code page 0, not to the translation's page; a caret left without its code
// character at the end is dropped so that it cannot take over the code after
// the name; "^L" goes in front when the translation's page is not 0 and the
// name holds a backslash or a byte above 127. The result is one of two
// buffers used in turn: two results can be used together, a third call
// overwrites the first.
const char* PlayerNameForDisplay(const char* name);
// PlayerNameForDisplay with "^8" appended: the text after the name returns to
// the default colour and page.
const char* PlayerNameWithReset(const char* name);

// Writes exactly `count` bytes: the text with ^0..^7 and ^9 removed, ^8 and ^:
// written as "^L" (the code-page effect stays, the colour goes), ^^ kept, any
// other caret copied with the character after it; zero bytes after the end of
// the text. A two-character code that no longer fits is left out and the rest
// of the field is zero; a text that fills the field has no terminator. Returns
// the output index at which the input reached index `position`, 0 when it
// never did (text entry places its cursor with it).
size_t StripColourCodes(char* out, const char* text, size_t count, size_t position);
// Two names are the same driver's or user's: colour codes dropped, case
// ignored (at most 31 characters of each are compared).
bool IsNameMatch(const char* a, const char* b);
// Text from a peer up to its terminator (at most `size` bytes): every byte
// below 32 and 127 becomes '?', so no control byte reaches a line, the log or
// a terminal.
void MakePeerTextPrintable(char* text, size_t size);
// The same field of exactly `count` bytes written to a data file.
void WriteStrippedString(DataFile& stream, const char* text, size_t count);

// The text as a terminal or a log shows it: every colour and code-page code
// removed, a character code written as its character (^^ a caret, ^d a
// backslash, ^x an x), a caret at the end dropped.
std::string PlainText(std::string_view text);

} // namespace qv
