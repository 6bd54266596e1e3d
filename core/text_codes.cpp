/*
 * Interprets and rewrites text in which a caret and the character after it form a code for a
 * colour, a code page or an escaped character. DecodeTextCode is the common classifier behind
 * StripColourCodes, which keeps page codes, and PlainText, which drops them. The page set by
 * SetTranslationCodePage is shared state that decides whether display names get a page prefix.
 * Display names are built in static buffers that later calls reuse.
 */
#include "core/text_codes.h"

#include "core/data_file.h"
#include "core/string_helpers.h"

#include <array>
#include <cstring>
#include <string>

namespace qv {

namespace {

struct FileNameEscape {
    char character;
    char letter;
};

// Read in both directions, by letter in DecodeTextCode and by character in EscapeLetterFor, so
// each column must stay free of duplicates.
constexpr std::array<FileNameEscape, 9> kFileNameEscapes = {{
    {'\\', 'd'},
    {'/', 's'},
    {':', 'c'},
    {'*', 'a'},
    {'?', 'q'},
    {'"', 't'},
    {'<', 'l'},
    {'>', 'r'},
    {'|', 'v'},
}};

// Longest player name that is read; records hold it in 24 bytes.
constexpr size_t kPlayerNameCharacters = 23;
// A prefix of 2, a name of 23, a reset of 2 and the terminator need 28 bytes.
constexpr size_t kDisplayNameSize = 32;

int32_t g_translationCodePage = 0;

bool HoldsBackslashOrHighByte(const char* text) {
    for (; *text != 0; ++text) {
        if (*text == '\\' || static_cast<uint8_t>(*text) > 127) return true;
    }
    return false;
}

} // namespace

TextCode DecodeTextCode(char next) {
    if (next >= '0' && next <= '7') return {TEXTCODE_COLOUR, next - '0'};
    if (next == '8') return {TEXTCODE_DEFAULT_OWN_PAGE, 0};
    if (next == '9') return {TEXTCODE_DEFAULT_COLOUR, 0};
    if (next == ':') return {TEXTCODE_DEFAULT_PAGE_ZERO, 0};
    // Page letters are tried before the escapes, so a letter found in both tables would mean the
    // page.
    if (const int32_t page = CodePageOfLetter(next); page >= 0) return {TEXTCODE_CODE_PAGE, page};
    for (const FileNameEscape& escape : kFileNameEscapes) {
        if (escape.letter == next) return {TEXTCODE_CHARACTER, static_cast<uint8_t>(escape.character)};
    }
    return {TEXTCODE_CHARACTER, static_cast<uint8_t>(next)};
}

char CodePageLetter(int32_t page) {
    return page >= 0 && page < kCodePageCount ? kCodePageLetters[page] : 0;
}

int32_t CodePageOfLetter(char letter) {
    for (int32_t page = 0; page < kCodePageCount; ++page) {
        if (kCodePageLetters[page] == letter) return page;
    }
    return -1;
}

void SetTranslationCodePage(int32_t page) {
    g_translationCodePage = page >= 0 && page < kCodePageCount ? page : 0;
}

int32_t TranslationCodePage() {
    return g_translationCodePage;
}

char EscapeLetterFor(char character) {
    for (const FileNameEscape& escape : kFileNameEscapes) {
        if (escape.character == character) return escape.letter;
    }
    return 0;
}

void RemoveFileNameCharacters(char* text) {
    char* kept = text;
    // The write pointer never passes the read pointer, so the text can be compacted in place:
    // "a/b:c" becomes "abc".
    for (; *text != 0; ++text) {
        if (EscapeLetterFor(*text) == 0) *kept++ = *text;
    }
    *kept = 0;
}

bool NeedsCodePagePrefix(const char* text, int32_t page) {
    return page != 0 && HoldsBackslashOrHighByte(text);
}

void AddCodePagePrefix(char* buffer, size_t size, int32_t page) {
    if (NeedsCodePagePrefix(buffer, page)) InsertCodePagePrefix(buffer, size, page);
}

void InsertCodePagePrefix(char* buffer, size_t size, int32_t page) {
    const char letter = CodePageLetter(page);
    if (letter == 0 || size < 3) return;
    // Two bytes go to the prefix and one to the terminator, so a longer text loses its tail: a
    // size of 8 keeps 5 characters.
    const size_t kept = strnlen(buffer, size - 3);
    std::memmove(buffer + 2, buffer, kept);
    buffer[2 + kept] = 0;
    buffer[size - 1] = 0;
    buffer[0] = kTextCodeCaret;
    buffer[1] = letter;
}

namespace {

char* PrepareDisplayName(const char* name) {
    // Room for "^L", the name with its codes and the "^8" of PlayerNameWithReset.
    static char results[2][kDisplayNameSize];
    // The two buffers alternate, so a result stays valid through one more call and is overwritten
    // by the second.
    static int nextResult = 0;
    char* result = results[nextResult];
    nextResult ^= 1;

    // Codes are copied whole, so a caret is never split from its code character.
    const size_t length = strnlen(name, kPlayerNameCharacters);
    size_t in = 0;
    size_t written = 0;
    while (in < length) {
        if (name[in] != kTextCodeCaret) {
            result[written++] = name[in++];
        } else if (in + 1 < length) {
            const char next = name[in + 1];
            result[written++] = kTextCodeCaret;
            result[written++] = next == '8' ? ':' : next;
            in += 2;
        } else {
            break; // a caret at the end would take over the code that follows the name
        }
    }
    result[written] = 0;

    // The translation page decides whether a prefix is needed, but the prefix itself names page 0.
    if (NeedsCodePagePrefix(result, TranslationCodePage())) InsertCodePagePrefix(result, kDisplayNameSize, 0);
    return result;
}

} // namespace

const char* PlayerNameForDisplay(const char* name) {
    return PrepareDisplayName(name);
}

const char* PlayerNameWithReset(const char* name) {
    char* result = PrepareDisplayName(name);
    std::strcat(result, "^8"); // at most 25 characters precede it
    return result;
}

// Fills exactly count bytes, padding with zeros, so a full field has no terminator. The return
// value is where the input index position lands in the output: for "^1Bob", position 3 gives 1. A
// position that is never stopped at, such as 1 inside that colour code or one past the text read,
// gives 0.
size_t StripColourCodes(char* out, const char* text, size_t count, size_t position) {
    size_t in = 0;
    size_t written = 0;
    bool reached = false;
    size_t positionOut = 0;
    auto noteInput = [&] {
        if (!reached && in == position) {
            reached = true;
            positionOut = written;
        }
    };

    noteInput();
    while (written < count) {
        const char c = text[in];
        if (c == 0) break;
        if (c != kTextCodeCaret) {
            out[written++] = c;
            ++in;
        } else {
            const char next = text[in + 1];
            const TextCodeKind kind = DecodeTextCode(next).kind;
            // Both resets lose their colour part but survive as a switch to page 0. A doubled
            // caret is copied as a pair, because taking one caret at a time would misread "^^1" as
            // holding a colour code.
            const bool resetsPage = kind == TEXTCODE_DEFAULT_OWN_PAGE || kind == TEXTCODE_DEFAULT_PAGE_ZERO;
            if (kind == TEXTCODE_COLOUR || kind == TEXTCODE_DEFAULT_COLOUR) {
                in += 2;
            } else if (resetsPage || next == kTextCodeCaret) {
                if (count - written < 2) break; // the code does not fit: the rest of the field stays zero
                out[written++] = kTextCodeCaret;
                out[written++] = resetsPage ? CodePageLetter(0) : kTextCodeCaret;
                in += 2;
            } else {
                // Any other code keeps its caret; the character after it follows as plain text.
                out[written++] = kTextCodeCaret;
                ++in;
            }
        }
        noteInput();
    }
    std::memset(out + written, 0, count - written);
    return positionOut;
}

void WriteStrippedString(DataFile& stream, const char* text, size_t count) {
    std::string field(count, '\0');
    StripColourCodes(field.data(), text, count, 0);
    WriteDataBytes(stream, field.data(), count);
}

std::string PlainText(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != kTextCodeCaret) {
            plain += text[i];
            continue;
        }
        // Steps onto the code character; a lone caret at the end is dropped.
        if (++i == text.size()) break;
        const TextCode code = DecodeTextCode(text[i]);
        // Colours, resets and page switches add nothing, so "^1Bob^8" gives "Bob".
        if (code.kind == TEXTCODE_CHARACTER) plain += static_cast<char>(code.value);
    }
    return plain;
}

bool IsNameMatch(const char* a, const char* b) {
    constexpr size_t kCompared = 32;
    // The extra zero byte terminates a stripped name that fills all 32; differences beyond that
    // are not seen. "^1Bob" matches "bob".
    char plainA[kCompared + 1] = {}, plainB[kCompared + 1] = {};
    StripColourCodes(plainA, a, kCompared, 0);
    StripColourCodes(plainB, b, kCompared, 0);
    return EqualsNoCase(plainA, plainB);
}

void MakePeerTextPrintable(char* text, size_t size) {
    for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
        // As unsigned, bytes from 128 up are not taken for control characters and stay unchanged,
        // as do carets.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == 127) text[i] = '?';
    }
}

} // namespace qv
