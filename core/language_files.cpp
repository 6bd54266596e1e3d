/*
 * Loads translations over the message table and writes the English template for them. A load
 * resets the texts, reads the file into one buffer, cuts that buffer into keys and texts in place
 * and points each accepted message at its piece, so the buffer must live as long as the texts use
 * it. Format signatures decide whether a translation may replace its English text. The code-page
 * source has to be installed before a load for an unavailable code page to be refused. Listing a
 * language parses its file in a separate buffer and leaves the loaded texts alone.
 */
#include "core/language_files.h"

#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/messages.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "platform/files.h"
#include "platform/save_file.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace qv {

char g_languageSetting[kLanguageNameSize] = {};

namespace {

// Sisters by row: Portuguese (1) and Brazilian (19), Serbian (14) and Croatian (17).
constexpr std::array<LanguageRow, 32> kLanguageTable = {{
    {"Deutsch", 0},
    {"Portuguese", 19},
    {"French", 0},
    {"Suomi", 0},
    {"Norsk", 0},
    {"Nederlands", 0},
    {"Catalan", 0},
    {"Turkish", 0},
    {"Castellano", 0},
    {"Italiano", 0},
    {"Dansk", 0},
    {"Czech", 0},
    {"Russian", 0},
    {"Estonian", 0},
    {"Serbian", 17},
    {"Greek", 0},
    {"Polski", 0},
    {"Croatian", 14},
    {"Hungarian", 0},
    {"Brazilian", 1},
    {"Swedish", 0},
    {"Slovak", 0},
    {"Galego", 0},
    {"Slovenski", 0},
    {"Belarussian", 0},
    {"Latvian", 0},
    {"Lithuanian", 0},
    {"Traditional_Chinese", 0},
    {"Simplified_Chinese", 0},
    {"Japanese", 0},
    {"Korean", 0},
    {"Bulgarian", 0},
}};

// The whole language file plus a terminator; translated text variables point into it.
std::vector<char> g_languageText;
char g_sisterLanguageName[kLanguageNameSize] = {};
CodePageSource g_codePageSource;

bool IsEnglish(const char* name) {
    return strcasecmp(name, "English") == 0;
}

std::string LanguageFilePath(const char* name) {
    return MakeDataPath("data\\language", name, ".txt");
}

std::span<const LanguageCodePage> CodePages() {
    if (!g_codePageSource) return {};
    return g_codePageSource();
}

// Index of the last code page with this number, or -1.
int32_t FindCodePage(int32_t number) {
    const std::span<const LanguageCodePage> pages = CodePages();
    // The test reads i before lowering it, so the unsigned index ends at 0 without wrapping.
    for (size_t i = pages.size(); i-- > 0;) {
        if (pages[i].number == number) return static_cast<int32_t>(i);
    }
    return -1;
}

// A number that no page lists counts as available; with repeated numbers, one flagged entry is
// enough.
bool CodePageUnavailable(int32_t number) {
    for (const LanguageCodePage& page : CodePages()) {
        if (page.number == number && page.notAvailable) return true;
    }
    return false;
}

// Walks the lines of a language file held in `text` (terminated at `size`),
// terminating each in place and cutting it to kLanguageLineLength. Calls
// visit(key, text) for lines long enough to hold a key and a separator.
template <typename Visit> void ForEachLanguageLine(char* text, size_t size, Visit visit) {
    const auto isBreak = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    size_t position = 0;
    while (position < size) {
        while (position < size && isBreak(text[position])) ++position;
        if (position >= size) break;
        char* line = text + position;
        while (position < size && text[position] != '\r' && text[position] != '\n') ++position;
        // A last line without a line break ends at position == size, so this writes to text[size].
        // The buffer must therefore hold one byte beyond the size passed in.
        text[position++] = '\0';
        if (std::strlen(line) > kLanguageLineLength) line[kLanguageLineLength] = '\0';
        // Characters 0 to 10 are the key, 11 is the separator and the text starts at 12. A line of
        // exactly 12 characters passes with an empty text; one cut to 127 leaves 115 characters of
        // text.
        if (std::strlen(line) <= 11) continue;
        line[11] = '\0';
        visit(line, line + 12);
    }
}

const MessageRecord* FindRecord(const char* key) {
    for (const MessageRecord& record : MessageTable()) {
        if (std::strcmp(record.key, key) == 0) return &record;
    }
    return nullptr;
}

// Appends the terminator that the line walk relies on, which is why callers pass size() - 1. An
// empty path counts as a failed read.
bool ReadLanguageFile(const std::string& path, std::vector<char>& text) {
    std::vector<uint8_t> bytes;
    if (path.empty() || !platform::ReadWholeFile(path, bytes)) return false;
    text.assign(bytes.begin(), bytes.end());
    text.push_back('\0');
    return true;
}

// The excess is passed to every format; printf ignores arguments that a format does not use.
void WarnTranslation(const char* format, const char* key, int32_t excess = 0) {
    char line[kFormattedLineLength + 1];
    std::snprintf(line, sizeof line, format, key, excess);
    AddSystemLine(line, kColourLightOrange);
}

void ApplyTranslation(const MessageRecord& record, char* text) {
    // A translation may drop the leading blank of its English text; the blank
    // stays, written over the separator before the text.
    if (record.defaultText[0] == ' ' && text[0] != ' ') *--text = ' ';
    const size_t length = std::strlen(text);
    // maxLength counts the terminator: with a limit of 20, a text of 20 characters is refused as 1
    // too long. A refused text leaves the message at the English set by the reset.
    if (length >= record.maxLength) {
        WarnTranslation(msg::TranslationTooLong, record.key,
                        static_cast<int32_t>(length - record.maxLength + 1));
    } else if (FormatSignature(text) != FormatSignature(record.defaultText)) {
        WarnTranslation(msg::TranslationFormatDiffers, record.key);
    } else {
        *record.text = text;
    }
}

} // namespace

std::span<const LanguageRow> LanguageTable() {
    return kLanguageTable;
}

const char* SisterLanguageName() {
    return g_sisterLanguageName;
}

void SetCodePageSource(CodePageSource source) {
    g_codePageSource = std::move(source);
}

void FreeLanguageText() {
    // Swapping with a temporary releases the memory; clear() would keep the capacity.
    std::vector<char>().swap(g_languageText);
}

bool WriteEnglishFile() {
    platform::SaveFile file;
    if (!file.Open(kEnglishFile, "wt")) {
        AddSystemLine(msg::CouldNotCreateEnglishFile, kColourError);
        return false;
    }
    std::FILE* stream = file.Stream();
    std::fprintf(stream, "English.txt - Generated by Quivra\n\n");
    const std::span<const MessageRecord> table = MessageTable();
    for (size_t i = 0; i < table.size(); ++i) {
        // Compares with later entries only, so each pair is reported once; a key used three times
        // gives three warnings.
        for (size_t later = i + 1; later < table.size(); ++later) {
            if (std::strcmp(table[i].key, table[later].key) == 0) {
                AddSystemLinePair(msg::DuplicateKey, table[i].key, kColourLightOrange);
            }
        }
        const char* text = table[i].defaultText;
        // The separator already puts a blank before the text. ApplyTranslation puts the leading
        // blank back on loading.
        if (text[0] == ' ') ++text;
        std::fprintf(stream, "%s %s\n", table[i].key, text);
    }
    if (!file.Commit()) {
        AddSystemLine(msg::CouldNotCreateEnglishFile, kColourError);
        return false;
    }
    return true;
}

bool LoadLanguageFile(const char* name, bool report) {
    // Texts of the language loaded before point into its buffer: they go back
    // to English with it, so none is left pointing at freed memory.
    ResetMessageTexts();
    if (IsEnglish(name)) return true;

    const std::string path = LanguageFilePath(name);
    std::vector<char> text;
    if (!ReadLanguageFile(path, text)) {
        if (report) ReportLoadFailed(path.empty() ? name : path.c_str());
        g_languageSetting[0] = '\0';
        return false;
    }

    g_sisterLanguageName[0] = '\0';
    for (const LanguageRow& row : kLanguageTable) {
        // Since 0 means no sister, row 0 can never be named as one. Loading "brazilian" finds row
        // 19 regardless of case and stores the name of row 1, "Portuguese".
        if (row.sister != 0 && strcasecmp(row.name, name) == 0) {
            CopyStringPadded(g_sisterLanguageName, kLanguageTable[row.sister].name,
                             sizeof g_sisterLanguageName);
        }
    }

    // The buffer moves to its final place before the walk, because the message texts will point
    // into it. This also drops the previous language's text, which is no longer referenced after
    // the reset above.
    g_languageText = std::move(text);
    ForEachLanguageLine(g_languageText.data(), g_languageText.size() - 1, [](char* key, char* translation) {
        if (const MessageRecord* record = FindRecord(key)) ApplyTranslation(*record, translation);
    });

    // Checked after the walk, so that a code page given by the file counts. Some messages may
    // point at the translation by then, hence the second reset on refusal.
    if (CodePageUnavailable(ParseInt(msg::LanguageCodePage))) {
        if (report) AddSystemLinePair(name, msg::NotAvailableOnComputer, kColourInfo);
        ResetMessageTexts();
        g_languageSetting[0] = '\0';
        return false;
    }
    return true;
}

void ReadLanguageInfo(const char* name, char* out, size_t outSize) {
    if (IsEnglish(name)) return;
    const std::string path = LanguageFilePath(name);
    std::vector<char> text;
    if (!ReadLanguageFile(path, text)) {
        ReportLoadFailed(path.empty() ? name : path.c_str());
        return;
    }

    int32_t codePage = 0;
    char ownName[kLanguageNameSize] = {};
    bool decided = false;
    ForEachLanguageLine(text.data(), text.size() - 1, [&](const char* key, const char* value) {
        // The walk cannot be stopped early, so lines after the decision are skipped here.
        if (decided) return;
        if (std::strcmp(key, "tx_codepage") == 0) {
            codePage = ParseInt(value);
        } else if (std::strcmp(key, "tx_langname") == 0) {
            CopyStringPadded(ownName, value, sizeof ownName);
        } else {
            return;
        }
        // The two keys may come in either order; nothing is written until both are known.
        if (ownName[0] == '\0' || codePage == 0) return;
        decided = true;
        const int32_t page = FindCodePage(codePage);
        if (page >= 0 && CodePages()[page].notAvailable) {
            // The file name stands in because the language's own name could not be shown.
            CopyStringPadded(out, name, outSize);
        } else if (page >= 1 && page < kCodePageCount) {
            std::snprintf(out, outSize, "%c%c%s", kTextCodeCaret, CodePageLetter(page), ownName);
        } else {
            // Page 0 and numbers not found get the plain name, without a code in front.
            CopyStringPadded(out, ownName, outSize);
        }
    });
}

void SetLanguage(const char* name) {
    ResetMessageTexts();
    if (IsEnglish(name)) {
        g_languageSetting[0] = '\0';
    } else if (LoadLanguageFile(name, true)) {
        CopyStringPadded(g_languageSetting, name, sizeof g_languageSetting);
    }
}

// Reduces each conversion to what it takes from the argument list: "%-5.2f of %d" gives "%f%d",
// "%*d" keeps its star, and "%ld" differs from "%d".
std::string FormatSignature(const char* text) {
    std::string signature;
    for (const char* c = text; *c; ++c) {
        if (*c != '%') continue;
        ++c;
        if (*c == '%') continue;
        // One conversion: flags, width, precision, length and the conversion
        // character. Widths and precisions given as digits may differ between
        // texts; '*' takes an argument, so it must match.
        while (*c && std::strchr("-+ #0'", *c)) ++c;
        std::string conversion;
        const auto skipCount = [&] {
            if (*c == '*') {
                conversion += '*';
                ++c;
            }
            while (*c >= '0' && *c <= '9') ++c;
        };
        skipCount();
        if (*c == '.') {
            ++c;
            skipCount();
        }
        while (*c && std::strchr("hlLqjzt", *c)) conversion += *c++;
        // Anything else (a positional '$', %n, the end of the text) is kept
        // whole, so only the identical text matches it.
        conversion += *c ? *c : '\0';
        signature += '%';
        signature += conversion;
        // A '%' at the very end leaves c on the terminator, and the loop's ++c would step past it.
        if (!*c) break;
    }
    return signature;
}

} // namespace qv
