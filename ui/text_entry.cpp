/*
 * Keeps one editable line of text as an array of cells, each a character with its code page,
 * colour and optional trail byte, and derives from it the coded string with page and colour codes.
 * TextEntryKey turns a key into a caret move, a removal, a recall, a copy or a paste, and hands
 * other characters to TextEntryInsert, which puts back the old cells if the coded form grows too
 * long. ResetTextEntry sets the length limit, mode and locked start that the editing functions go
 * by. The decoding, cutting and name matching functions at the end work on coded strings and leave
 * the line's cells alone.
 */
#include "ui/text_entry.h"

#include "core/function_key_texts.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/font.h"
#include "gfx/text/keyboard_code_page.h"
#include "platform/window.h"
#include "sound/interface_sounds.h"
#include "sound/sound_device.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace qv {

// The cells are the source; encoded, caretEncoded and freeCount are worked out from them by
// EncodeTextEntry and are stale after a change until it runs.
TextEntryLine g_textEntry;

namespace {

// Ctrl with Backspace arrives as character 127, so TextEntryKey must catch it before its default
// case.
constexpr int32_t kCtrlBackspace = 127;
constexpr size_t kMaxPaste = 95;
// A slash command other than /me travels in a shorter field.
constexpr int32_t kCommandLineLimit = 63;
// Compared with maxLength, which counts the terminator: at 65 an ordinary line may hold 64 coded
// bytes, but a command only 63. At 64 and below the ordinary limit is already 63 or less.
constexpr int32_t kCommandLimitFrom = 65;

TextEntryLine& line = g_textEntry;
std::array<char, kTextEntryCells> g_nameMatch{};

const CodePageRecord* Page(int32_t page) {
    const Font* font = GameFont();
    return font ? FontCodePage(*font, page) : nullptr;
}

// Without a font or a record for the page no byte counts as a lead, so every byte is then a
// character of its own.
bool IsLead(int32_t page, uint8_t byte) {
    const CodePageRecord* record = Page(page);
    return record && byte >= kCodePageFirstByte && record->Entry(byte).IsLead();
}

// Whether a character looks the same in both pages (no code-page code needed between them).
bool SameGlyph(uint8_t character, int32_t a, int32_t b) {
    if (a == b) return true;
    const CodePageRecord* pa = Page(a);
    const CodePageRecord* pb = Page(b);
    // With a record missing the glyphs can't be compared, so the pages count as different and a
    // page code is written. Two page numbers that share one record count as the same.
    if (!pa || !pb || pa == pb) return pa == pb && pa;
    const CodePageEntry& ea = pa->Entry(character);
    const CodePageEntry& eb = pb->Entry(character);
    // A lead byte never matches across pages, because the character it starts depends on the page
    // its pair is read in.
    return ea.glyph == eb.glyph && ea.accent == eb.accent && ea.flags == eb.flags && !ea.IsLead();
}

void Sound(int32_t sample) {
    PlayInterfaceSound(sample);
}

void Refuse() {
    Sound(SMP_INVALID_KEY);
}

// The text starts with a slash but not with "/me ".
bool IsCommandLine() {
    const TextCell* c = line.cells.data();
    if (c[0].character != '/') return false;
    // "/me" still counts as a command until the blank after it is typed, so the shorter limit
    // holds up to then.
    const bool me = std::tolower(c[1].character) == 'm' && std::tolower(c[2].character) == 'e' && c[3].character == ' ';
    return !me;
}

// Clips count to the text and pulls a caret behind `from` back with it: with the caret at 5,
// removing 4 cells from 3 gives max(3, 1) = 3. It doesn't encode; TextEntryKey and TrimTextEntry
// do that afterwards.
void RemoveCells(int32_t from, int32_t count) {
    const int32_t length = TextEntryLength();
    if (count <= 0 || from < 0 || from >= length) return;
    count = std::min(count, length - from);
    std::copy(line.cells.begin() + from + count, line.cells.begin() + length, line.cells.begin() + from);
    // Cells past the text must stay empty: the first one marks its end, and TextEntryInsert shifts
    // text over it without writing a new end.
    std::fill(line.cells.begin() + length - count, line.cells.begin() + length, TextCell{});
    if (line.caret > from) line.caret = std::max(from, line.caret - count);
}

void ReplaceWithRecalled(const char* text, int32_t codePage) {
    // DecodeCodedText empties just one cell after its text, so the rest of a longer old line has
    // to be cleared first.
    line.cells.fill({});
    DecodeCodedText(line.cells.data(), static_cast<size_t>(line.maxLength > 0 ? line.maxLength - 1 : 0), text,
                    codePage);
    line.caret = TextEntryLength();
    line.pendingLead = 0;
}

// Works only in a line that takes any text and has no locked start. A negative recallSequence
// means no recalled line is shown, so there is nothing newer to go to.
void Recall(bool older) {
    if (line.mode != TEXT_MODE_ANY || line.firstEditable != 0) return;
    if (!older && line.recallSequence < 0) return;
    char buffer[kMessageLineSize];
    int32_t codePage = 0;
    const int32_t sequence = older ? RecallOlderLine(buffer, line.recallSequence, sizeof buffer, codePage)
                                   : RecallNewerLine(buffer, line.recallSequence, sizeof buffer, codePage);
    // With nothing older left the line stays as it is. Running out of newer lines instead empties
    // it and leaves the recall.
    if (older && sequence < 0) return;
    line.recallSequence = sequence;
    ReplaceWithRecalled(sequence < 0 ? "" : buffer, codePage);
}

bool IsBlank(int32_t cell) {
    return line.cells[static_cast<size_t>(cell)].character == ' ';
}

// By word it skips blanks first, then the word: in "ab cd" followed by two blanks, a caret at 7
// goes back to 5 and then to 3, the start of "cd". The locked start stops both loops.
void MoveLeft(bool word) {
    if (line.caret <= line.firstEditable) return;
    if (!word) {
        --line.caret;
        return;
    }
    // To the start of the previous word.
    int32_t c = line.caret;
    while (c > line.firstEditable && IsBlank(c - 1)) --c;
    while (c > line.firstEditable && !IsBlank(c - 1)) --c;
    line.caret = c;
}

// The mirror of MoveLeft: in "ab cd" a caret at 2 passes the blank and stops at 5, after the "d".
void MoveRight(bool word) {
    const int32_t length = TextEntryLength();
    if (line.caret >= length) return;
    if (!word) {
        ++line.caret;
        return;
    }
    // To the end of the next word.
    int32_t c = line.caret;
    while (c < length && IsBlank(c)) ++c;
    while (c < length && !IsBlank(c)) ++c;
    line.caret = c;
}

// Scans as MoveLeft does by word. At the locked start the count is 0 and RemoveCells does nothing.
void DeleteWordBefore() {
    int32_t from = line.caret;
    while (from > line.firstEditable && IsBlank(from - 1)) --from;
    while (from > line.firstEditable && !IsBlank(from - 1)) --from;
    RemoveCells(from, line.caret - from);
}

// In "ab cd" with the caret at 0 this removes "ab" and the blank and leaves "cd". With the caret
// on a blank only that blank goes.
void DeleteWordAfter() {
    const int32_t length = TextEntryLength();
    int32_t to = line.caret;
    while (to < length && !IsBlank(to)) ++to;
    if (to < length) ++to; // and the blank
    RemoveCells(line.caret, to - line.caret);
}

// The plain text: characters and trail bytes.
size_t PlainText(char* out, size_t size) {
    size_t n = 0;
    for (int32_t i = 0; i < TextEntryLength() && n + 1 < size; ++i) {
        const TextCell& c = line.cells[static_cast<size_t>(i)];
        // A double-byte character goes in whole or not at all, with a byte kept for the
        // terminator.
        if (c.trail != 0 && n + 2 >= size) break;
        out[n++] = static_cast<char>(c.character);
        if (c.trail != 0) out[n++] = static_cast<char>(c.trail);
    }
    out[n] = '\0';
    return n;
}

void Copy() {
    char plain[kTextEntryCells];
    PlainText(plain, sizeof plain);
    // The clipboard text has neither colours nor pages, so the cells are kept beside it for Paste.
    // ResetTextEntry leaves them alone, so a copy can be pasted into a later line.
    line.copyCells = line.cells;
    std::memcpy(line.copyText.data(), plain, sizeof plain);
    platform::SetClipboardText(plain); // a failure is ignored
}

void Paste() {
    std::string text = platform::ClipboardText();
    // Line ends become blanks; at most 95 characters arrive.
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (text.size() > kMaxPaste) text.resize(kMaxPaste);
    // The clipboard still holds the line's own last copy, so its cells go in with their colours
    // and pages.
    if (!text.empty() && std::strcmp(text.c_str(), line.copyText.data()) == 0) {
        TextEntryInsertCells(line.copyCells.data(), line.copyCells.size());
        return;
    }
    // Other text goes in as if typed, in the keyboard's page and the typing colour; a lead byte
    // waits in pendingLead for the byte after it.
    for (const char c : text) TextEntryTypeChar(static_cast<uint8_t>(c));
}

bool IsColourDigitKey(int32_t key) {
    return (key >= '0' && key <= '8') || (key >= kVkNumpad0 && key <= kVkNumpad0 + 8);
}

} // namespace

void ResetTextEntry(int32_t maxLength, const char* initialText, int32_t lockedLength, TextEntryMode mode) {
    const TextCell empty{};
    line.cells.fill(empty);
    line.encoded.fill('\0');
    // At least 1 leaves room for the terminator, and the upper bound keeps the text and its empty
    // end cell inside the array.
    line.maxLength = std::clamp(maxLength, 1, kTextEntryCells);
    line.mode = mode;
    line.pendingLead = 0;
    line.typingColour = kDefaultTypingColour;
    line.recallSequence = -1;
    line.caret = 0;
    line.firstEditable = 0;
    if (initialText && *initialText) {
        DecodeCodedText(line.cells.data(), static_cast<size_t>(line.maxLength - 1), initialText, 0);
        line.caret = TextEntryLength();
        // A negative lockedLength locks the whole initial text. The length counts cells, so codes
        // in initialText don't add to it.
        line.firstEditable = lockedLength < 0 ? line.caret : std::min(lockedLength, line.caret);
    }
    line.freeCount = line.maxLength - 1;
    EncodeTextEntry();
}

// A double-byte character is one cell and counts once, so this is neither the plain nor the coded
// length in bytes.
int32_t TextEntryLength() {
    int32_t n = 0;
    while (n < kTextEntryCells && line.cells[static_cast<size_t>(n)].character != 0) ++n;
    return n;
}

// Returns the coded length, or maxLength if the text doesn't fit; a fitting length is at most
// maxLength - 1, so the two can't be confused. When it doesn't fit, encoded holds the part that
// did.
int32_t EncodeTextEntry() {
    const int32_t limit = line.maxLength - 1;
    std::array<char, kTextEntryCells> out{};
    int32_t n = 0;
    int32_t page = 0;
    int32_t colour = kDefaultTypingColour;
    bool tooLong = false;
    line.caretEncoded = -1;
    const int32_t length = TextEntryLength();
    for (int32_t i = 0; i < length; ++i) {
        const TextCell& c = line.cells[static_cast<size_t>(i)];
        // The longest case is 6 bytes: a page code, a colour code and a two-byte character or
        // escape.
        char bytes[8];
        int32_t k = 0;
        int32_t nextPage = page, nextColour = colour;
        // A character that looks the same in the current page is written without a code, and the
        // current page then stays in force.
        if (c.codePage != page && !SameGlyph(c.character, c.codePage, page)) {
            bytes[k++] = kTextCodeCaret;
            bytes[k++] = CodePageLetter(c.codePage);
            nextPage = c.codePage;
        }
        // A blank shows no colour, so its colour is skipped and a code waits for the next visible
        // character that needs one.
        if (c.character != ' ' && c.colour != colour) {
            bytes[k++] = kTextCodeCaret;
            bytes[k++] = static_cast<char>(c.colour >= kDefaultTypingColour ? '9' : '0' + c.colour);
            nextColour = c.colour;
        }
        // The caret belongs on the character, after its codes. If A needs a colour code and B
        // shares the colour, the text takes 2 + 1 + 1 = 4 bytes, and caretEncoded is 2 with the
        // caret on A and 3 on B.
        const int32_t characterAt = k;
        const char escape = line.mode == TEXT_MODE_FILE_NAME ? EscapeLetterFor(static_cast<char>(c.character)) : 0;
        if (c.character == kTextCodeCaret) {
            bytes[k++] = kTextCodeCaret;
            bytes[k++] = kTextCodeCaret;
        } else if (escape) {
            bytes[k++] = kTextCodeCaret;
            bytes[k++] = escape;
        } else {
            bytes[k++] = static_cast<char>(c.character);
            if (c.trail) bytes[k++] = static_cast<char>(c.trail);
        }
        // Codes and character are tested as one piece before anything is written, so the cut never
        // falls inside a code or a pair.
        if (n + k > limit) {
            tooLong = true;
            break;
        }
        if (i == line.caret) line.caretEncoded = n + characterAt;
        std::memcpy(out.data() + n, bytes, static_cast<size_t>(k));
        n += k;
        page = nextPage;
        colour = nextColour;
    }
    // The caret stands after the last character, or beyond the part that fitted.
    if (line.caretEncoded < 0) line.caretEncoded = n;
    line.encoded = out;
    line.freeCount = std::max(0, limit - n);
    return tooLong ? line.maxLength : n;
}

// Returns 1 when the character is in the line or held as a lead byte, and 0 when it was turned
// away. The cell count is tested first, but the deciding limit is the coded length, known only
// after encoding.
int32_t TextEntryInsert(int32_t character, int32_t trail, int32_t codePage, int32_t colour) {
    const int32_t length = TextEntryLength();
    if (length >= line.maxLength - 1) {
        Refuse();
        return 0;
    }
    if (!IsTypableChar(character)) return 0;
    if (line.mode == TEXT_MODE_FILE_NAME && character == '.' && line.caret == 0) return 0;
    if (line.pendingLead != 0) {
        // This character is the trail of the waiting lead byte.
        trail = character;
        character = line.pendingLead;
        line.pendingLead = 0;
    } else if (IsLead(codePage, static_cast<uint8_t>(character))) {
        if (line.mode == TEXT_MODE_SINGLE_BYTE) {
            Refuse();
            return 0;
        }
        // The first half of a pair typed byte by byte: nothing enters the line until the next call
        // brings the trail.
        if (trail == 0) {
            line.pendingLead = static_cast<uint8_t>(character);
            return 1;
        }
    } else {
        trail = 0;
    }
    // One character can cost several bytes: inside a run of another colour it may need its own
    // code and one to restore the run, 2 + 1 + 2 = 5. Hence the trial insertion with a way back.
    const auto saved = line.cells;
    const int32_t savedCaret = line.caret;
    // The ranges overlap and move right, so the copy has to run from the end.
    std::copy_backward(line.cells.begin() + line.caret, line.cells.begin() + length, line.cells.begin() + length + 1);
    line.cells[static_cast<size_t>(line.caret)] = {static_cast<uint8_t>(character), static_cast<uint8_t>(codePage),
                                                   static_cast<uint8_t>(colour), static_cast<uint8_t>(trail)};
    ++line.caret;
    const int32_t encoded = EncodeTextEntry();
    int32_t limit = line.maxLength - 1;
    if (line.maxLength >= kCommandLimitFrom && IsCommandLine()) limit = kCommandLineLimit;
    if (encoded != line.maxLength && encoded <= limit) return 1;
    line.cells = saved;
    line.caret = savedCaret;
    // The failed attempt has overwritten encoded, caretEncoded and freeCount, so they are made
    // again from the restored cells.
    EncodeTextEntry();
    Refuse();
    return 0;
}

void TextEntryTypeChar(int32_t character) {
    TextEntryInsert(character, 0, KeyboardFontCodePage(), line.typingColour);
}

// Stops at the first cell that is refused; those before it stay in the line.
int32_t TextEntryInsertCells(const TextCell* cells, size_t count) {
    for (size_t i = 0; i < count && cells[i].character != 0; ++i)
        if (!TextEntryInsert(cells[i].character, cells[i].trail, cells[i].codePage, cells[i].colour)) return 0;
    return 1;
}

// Each byte is inserted as typed, so codes in the text are not decoded; DecodeCodedText with
// TextEntryInsertCells does that.
int32_t TextEntryInsertString(const char* text) {
    for (const char* p = text; p && *p; ++p)
        if (!TextEntryInsert(static_cast<uint8_t>(*p), 0, KeyboardFontCodePage(), line.typingColour)) return 0;
    return 1;
}

void TextEntryBackspace() {
    if (line.caret <= line.firstEditable) return;
    RemoveCells(line.caret - 1, 1);
}

void TextEntryDelete() {
    if (line.caret < line.firstEditable) return;
    RemoveCells(line.caret, 1);
}

void TrimTextEntry() {
    // Dots are trimmed only at the start, and only in file names; at the end just blanks go. As a
    // file name, " .a b. " becomes "a b.".
    const auto trimmed = [](uint8_t c) { return c == ' ' || (line.mode == TEXT_MODE_FILE_NAME && c == '.'); };
    int32_t n = 0;
    while (line.firstEditable + n < TextEntryLength() &&
           trimmed(line.cells[static_cast<size_t>(line.firstEditable + n)].character))
        ++n;
    RemoveCells(line.firstEditable, n);
    int32_t length = TextEntryLength();
    while (length > line.firstEditable && line.cells[static_cast<size_t>(length - 1)].character == ' ') {
        line.cells[static_cast<size_t>(--length)] = {};
    }
    line.caret = length;
    EncodeTextEntry();
}

void TextEntryKey(int32_t key) {
    const bool ctrl = g_keys.ctrlDown != 0;
    // Tested before the switch, so the digit sets the colour of later characters and isn't typed.
    // 9 is not among these keys.
    if (ctrl && IsColourDigitKey(key)) {
        line.typingColour = static_cast<uint8_t>(key >= kVkNumpad0 ? key - kVkNumpad0 : key - '0');
        return;
    }
    switch (key) {
    case KEY_UP:
        Recall(true);
        break;
    case KEY_DOWN:
        Recall(false);
        break;
    case KEY_LEFT:
        MoveLeft(ctrl);
        break;
    case KEY_RIGHT:
        MoveRight(ctrl);
        break;
    case KEY_HOME:
        line.caret = line.firstEditable;
        break;
    case KEY_END:
        line.caret = TextEntryLength();
        break;
    case kVkBackspace:
        TextEntryBackspace();
        break;
    case kCtrlBackspace:
        DeleteWordBefore();
        break;
    case KEY_DELETE:
        if (ctrl)
            DeleteWordAfter();
        else
            TextEntryDelete();
        break;
    case KEY_COPY:
        Copy();
        break;
    case KEY_PASTE:
        Paste();
        break;
    default:
        if (key >= KEY_UP) return; // other keys have no character
        // Returns without encoding, as nothing changed; typing below returns too because
        // TextEntryInsert encodes for itself.
        if (key == ' ' && line.caret == line.firstEditable) return; // no leading blanks
        TextEntryTypeChar(key);
        return;
    }
    // The cases above may change the cells or only the caret, and caretEncoded must follow either.
    EncodeTextEntry();
}

int32_t InsertPendingStoredText() {
    const int32_t pending = g_keys.pendingFunctionKeyText;
    if (pending <= 0) return 0;
    // Cleared before the insertion, so a text that doesn't fit isn't tried again. The number
    // counts from one: 3 stands for the text at index 2.
    g_keys.pendingFunctionKeyText = 0;
    std::array<TextCell, kTextEntryCells> cells{};
    DecodeCodedText(cells.data(), cells.size() - 1, FunctionKeyTextAt(pending - 1), 0);
    return TextEntryInsertCells(cells.data(), cells.size());
}

// Codes change the page or colour of the cells that follow and make no cell themselves. Returns
// the number of cells; null text gives none. The end cell is written only if there is room, so
// callers that need one pass a capacity one below their array's size.
int32_t DecodeCodedText(TextCell* cells, size_t capacity, const char* text, int32_t startPage) {
    int32_t page = startPage;
    uint8_t colour = kDefaultTypingColour;
    size_t n = 0;
    for (const char* p = text; p && *p && n < capacity; ++p) {
        auto byte = static_cast<uint8_t>(*p);
        if (byte == kTextCodeCaret) {
            if (p[1] == '\0') break; // a caret at the end stands for nothing
            const TextCode code = DecodeTextCode(*++p);
            switch (code.kind) {
            case TEXTCODE_COLOUR:
                colour = static_cast<uint8_t>(code.value);
                continue;
            case TEXTCODE_DEFAULT_OWN_PAGE:
                page = startPage;
                colour = kDefaultTypingColour;
                continue;
            case TEXTCODE_DEFAULT_COLOUR:
                colour = kDefaultTypingColour;
                continue;
            case TEXTCODE_DEFAULT_PAGE_ZERO:
                page = 0;
                colour = kDefaultTypingColour;
                continue;
            case TEXTCODE_CODE_PAGE:
                page = code.value;
                continue;
            case TEXTCODE_CHARACTER:
                // An escaped character leaves the switch and is stored like a plain one, while the
                // other codes go on to the next byte.
                byte = static_cast<uint8_t>(code.value);
                break;
            }
        }
        if (byte < 32) continue;
        uint8_t trail = 0;
        // The trail is taken as it is, so one with the value of the code caret doesn't start a
        // code. A lead byte at the very end is stored without a trail.
        if (IsLead(page, byte) && p[1] != '\0') trail = static_cast<uint8_t>(*++p);
        cells[n++] = {byte, static_cast<uint8_t>(page), colour, trail};
    }
    if (n < capacity) cells[n] = {};
    return static_cast<int32_t>(n);
}

int32_t DecodeCodedTextPlain(char* out, size_t size, const char* text, int32_t startPage) {
    // All 256 cells may be filled with no end cell, so the loop below goes by count.
    std::array<TextCell, 256> cells{};
    const int32_t count = DecodeCodedText(cells.data(), cells.size(), text, startPage);
    size_t n = 0;
    for (int32_t i = 0; i < count && n + 1 < size; ++i) {
        const TextCell& c = cells[static_cast<size_t>(i)];
        if (c.trail && n + 2 >= size) break;
        out[n++] = static_cast<char>(c.character);
        if (c.trail) out[n++] = static_cast<char>(c.trail);
    }
    if (size > 0) out[n] = '\0';
    // Counts the decoded characters, even if fewer fitted into out.
    return count;
}

// Gives the length of the longest start of the text within limit that splits neither a code nor a
// double-byte character. For "ab", a two-byte code and "c" with limit 3, the code would end at 4,
// so the result is 2. The page is followed because it decides which bytes are leads.
size_t CodedTextCut(const char* text, size_t limit) {
    int32_t page = 0;
    size_t i = 0;
    while (text[i] != '\0') {
        size_t n = 1;
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte == kTextCodeCaret && text[i + 1] != '\0') {
            const TextCode code = DecodeTextCode(text[i + 1]);
            if (code.kind == TEXTCODE_CODE_PAGE) page = code.value;
            // Reading starts in page 0 here, so both kinds of reset lead back to it.
            if (code.kind == TEXTCODE_DEFAULT_OWN_PAGE || code.kind == TEXTCODE_DEFAULT_PAGE_ZERO) page = 0;
            n = 2;
        } else if (text[i + 1] != '\0' && IsLead(page, byte)) {
            n = 2;
        }
        if (i + n > limit) break;
        i += n;
    }
    return i;
}

void CopyCodedText(char* out, const char* text, size_t size) {
    if (size == 0) return;
    // One byte is kept for the terminator; null text gives an empty string.
    const size_t n = text ? CodedTextCut(text, size - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

// Sets the name that later IsNameMatch calls compare with, until the next call here.
void PrepareNameMatch(const char* name) {
    DecodeCodedTextPlain(g_nameMatch.data(), g_nameMatch.size(), name, 0);
}

// Both names are compared decoded, so differences in colour codes or letter case don't matter.
bool IsNameMatch(const char* name) {
    std::array<char, kTextEntryCells> plain{};
    DecodeCodedTextPlain(plain.data(), plain.size(), name, 0);
    return strcasecmp(plain.data(), g_nameMatch.data()) == 0;
}

} // namespace qv
