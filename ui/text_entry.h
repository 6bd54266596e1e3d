// The one line all typing goes into: the text entry dialog resets it when it
// opens and hands its encoded text on when confirmed; the keys and
// characters of the dialog's screen and the input method's finished
// compositions arrive here.
//
// Every character keeps its font code page and its colour, so a line may mix
// Latin, Cyrillic, Japanese and other scripts and coloured names; the encoded
// text carries them as caret codes (a digit a colour, a letter of
// "LETBJCGHSK" a code page). A double-byte character is typed as its lead
// byte and then its trail byte.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

// Which characters may be typed: 32..126 and 128..255.
constexpr bool IsTypableChar(int32_t code) {
    return (code >= 32 && code <= 126) || (code >= 128 && code <= 255);
}

inline constexpr int32_t kTextEntryCells = 96;
inline constexpr uint8_t kDefaultTypingColour = 8; // no colour code

struct TextCell {
    uint8_t character = 0; // a double-byte character's lead byte; 0 ends the text
    uint8_t codePage = 0;  // 0..9
    uint8_t colour = kDefaultTypingColour; // 0..7, 8 the default
    uint8_t trail = 0;     // the trail byte of a double-byte character, else 0
};

enum TextEntryMode : uint8_t {
    TEXT_MODE_ANY = 0,         // colour codes and double-byte characters allowed
    TEXT_MODE_FILE_NAME = 1,   // characters file names cannot hold are escaped; no leading dot
    TEXT_MODE_SINGLE_BYTE = 2, // no double-byte characters
};

struct TextEntryLine {
    std::array<TextCell, kTextEntryCells> cells{};
    int32_t caret = 0;         // cell index
    int32_t firstEditable = 0; // cells before it are locked
    int32_t maxLength = 0;     // bytes of the encoded text with its terminator, at most 96
    int32_t freeCount = 0;     // maxLength - 1 - encoded length; 0 while no entry is open
    int32_t caretEncoded = 0;  // the caret's byte index in the encoded text
    std::array<char, kTextEntryCells> encoded{};
    uint8_t mode = TEXT_MODE_ANY;
    uint8_t pendingLead = 0; // a lead byte waiting for its trail
    uint8_t typingColour = kDefaultTypingColour;
    int32_t recallSequence = -1; // the message line last recalled, -1 none
    // The last copy: its cells and plain text, so pasting it back keeps pages and colours.
    std::array<TextCell, kTextEntryCells> copyCells{};
    std::array<char, kTextEntryCells> copyText{};
};
extern TextEntryLine g_textEntry;

// Empties the line for an entry of at most `maxLength` bytes (at most 96).
// An initial coded text is decoded into it with the caret at its end;
// `lockedLength` cells of it cannot be edited (-1: all of it).
void ResetTextEntry(int32_t maxLength, const char* initialText, int32_t lockedLength, TextEntryMode mode);
// One key or character of the dialog's screen (see the key codes of core/keys.h).
void TextEntryKey(int32_t key);
// A character of the keyboard's code page in the typing colour.
void TextEntryTypeChar(int32_t character);
// Inserts at the caret; 1 when it went in, 0 when refused (the line then is
// exactly as before; a line too full sounds the invalid key).
int32_t TextEntryInsert(int32_t character, int32_t trail, int32_t codePage, int32_t colour);
// Cells (ended by character 0) or keyboard-page text, until one is refused; 1 when all went in.
int32_t TextEntryInsertCells(const TextCell* cells, size_t count);
int32_t TextEntryInsertString(const char* text);
int32_t TextEntryLength();
void TextEntryBackspace();
void TextEntryDelete();
// Blanks (and in file-name mode dots) removed at the start of the editable
// part, blanks at the end; the caret goes to the end.
void TrimTextEntry();
// A function-key text chosen while the entry was open, inserted: 1 when all
// of it went in (the dialog then confirms).
int32_t InsertPendingStoredText();
// Rebuilds the encoded text; returns its length (maxLength when the cells do not fit).
int32_t EncodeTextEntry();

// A coded text as cells (at most `capacity`) or as plain bytes (characters
// and trail bytes, at most size - 1 and a terminator), starting in
// `startPage`; returns the number of characters.
int32_t DecodeCodedText(TextCell* cells, size_t capacity, const char* text, int32_t startPage);
int32_t DecodeCodedTextPlain(char* out, size_t size, const char* text, int32_t startPage);

// The length at most `limit` at which a coded text can be cut without
// splitting a caret code or a double-byte character.
size_t CodedTextCut(const char* text, size_t limit);
// Copies a coded text into a buffer of `size` bytes, cut by CodedTextCut
// (a null text copies as empty); always terminated.
void CopyCodedText(char* out, const char* text, size_t size);

// Names compared in their plain form without regard to case: the first is stored.
void PrepareNameMatch(const char* name);
bool IsNameMatch(const char* name);

} // namespace qv
