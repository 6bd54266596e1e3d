// Language files: translations of the message table.
//
// data\language\<name>.txt holds one line per message: its 11-character key,
// one separator character and the translated text. English.txt, written from
// the table at every start, is the template for translators. A translation is
// taken only when it fits its message and asks for the same printf arguments
// as the English text, so no language file can make a format read what its
// caller did not pass.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace qv {

inline constexpr const char* kEnglishFile = "data\\language\\English.txt";
inline constexpr size_t kLanguageNameSize = 32;
// Lines are read up to this many characters; 12 of them are the key and the separator.
inline constexpr size_t kLanguageLineLength = 127;

// The "Language " setting of cfg.txt: the loaded language's name, empty for
// English. The settings file reads and writes it; loading a language sets and
// clears it.
extern char g_languageSetting[kLanguageNameSize];

struct LanguageRow {
    const char* name;
    int32_t sister; // row index of the sister language, 0 for none
};
// The 32 known languages, in the order the language list sorts them after English.
std::span<const LanguageRow> LanguageTable();

// The sister of the loaded language (Portuguese and Brazilian, Serbian and
// Croatian), whose help and lesson files stand in for missing ones; or empty.
const char* SisterLanguageName();

// A code page of the font as languages see it: its Windows code page number
// and whether this computer can show its characters.
struct LanguageCodePage {
    uint16_t number = 0;
    bool notAvailable = false;
};
// The font's code pages, indexed like the code-page letters. The font
// installs the source; without one no code page is known (and every number
// is accepted).
using CodePageSource = std::function<std::span<const LanguageCodePage>()>;
void SetCodePageSource(CodePageSource source);

// Frees the loaded language text. Only for callers that reset the text
// variables right after (ResetMessageTexts).
void FreeLanguageText();

// Writes data\language\English.txt from the table, warning about duplicate keys.
bool WriteEnglishFile();
// Resets the texts to English and loads data\language\<name>.txt over them.
// A missing file (reported when `report` is set) or a language whose code
// page this computer cannot show clears the "Language " setting and leaves
// English. "English" loads nothing and succeeds.
bool LoadLanguageFile(const char* name, bool report);
// The name under which language file <name> is listed: its own name, with the
// code-page code of its script in front, or the file name when this computer
// cannot show it. `out` stays untouched for English and for a file that does
// not name both its code page and its own name.
void ReadLanguageInfo(const char* name, char* out, size_t outSize);
// Resets to English and loads the language (English: nothing to load); the
// "Language " setting follows.
void SetLanguage(const char* name);

// The printf arguments a text asks for, as a comparable signature ("%%" asks
// for none). Two texts may stand for each other as formats only when their
// signatures are equal.
std::string FormatSignature(const char* text);

} // namespace qv
