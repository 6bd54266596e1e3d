/*
 * Holds the code page that texts are currently drawn in and the translation's word order. Page
 * numbers index the game font's codePages, and one out of range falls back to page 0.
 * SelectTranslationCodePage reads both the language's messages and the game font, so the two have
 * to be in place before it runs; without a font it warns and takes page 0.
 */
#include "gfx/text/code_pages.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "gfx/messages.h"

#include <array>

namespace qv {

namespace {

int32_t g_currentCodePage = 0;
bool g_nounBeforeAdjective = false;

// Indexed by page number, so the order is fixed. It holds the addresses of the message pointers,
// so CodePageName returns the text they point to at the time of the call.
const std::array<const char**, kCodePageCount> kCodePageNames = {
    &msg::CodePageLatin,  &msg::CodePageCentralEurope,      &msg::CodePageTurkish,
    &msg::CodePageBaltic, &msg::CodePageJapanese,           &msg::CodePageCyrillic,
    &msg::CodePageGreek,  &msg::CodePageTraditionalChinese, &msg::CodePageSimplifiedChinese,
    &msg::CodePageKorean,
};

} // namespace

void SelectCodePage(int32_t page) {
    const Font* font = GameFont();
    const int32_t pages = font ? static_cast<int32_t>(font->codePages.size()) : 0;
    g_currentCodePage = page >= 0 && page < pages ? page : 0;
}

int32_t CurrentCodePage() {
    return g_currentCodePage;
}

const CodePageRecord* FontCodePage(const Font& font, int32_t page) {
    if (font.codePages.empty()) return nullptr;
    const bool known = page >= 0 && page < static_cast<int32_t>(font.codePages.size());
    return &font.codePages[known ? page : 0];
}

int32_t FindSelectableCodePage(const Font& font, int32_t windowsCodePage) {
    int32_t found = -1;
    for (int32_t page = 0; page < font.selectableCodePages; ++page) {
        if (font.codePages[page].windowsCodePage == windowsCodePage) found = page;
    }
    return found;
}

void SelectTranslationCodePage() {
    const Font* font = GameFont();
    const int32_t page = font ? FindSelectableCodePage(*font, ParseInt(msg::LanguageCodePage)) : -1;
    if (page < 0) AddSystemLine(msg::UnknownTranslationCodePage, kColourError);
    SetTranslationCodePage(page < 0 ? 0 : page);
    SelectCodePage(TranslationCodePage());
    // Exactly two letters in either case: "NA" counts, "nab" does not. Index 2 is read only after
    // two letters have matched.
    g_nounBeforeAdjective =
        StartsWithNoCase(msg::NounAdjectiveOrder, "na") && msg::NounAdjectiveOrder[2] == 0;
}

bool NounBeforeAdjective() {
    return g_nounBeforeAdjective;
}

const char* CodePageName(int32_t page) {
    return page >= 0 && page < kCodePageCount ? *kCodePageNames[page] : "?";
}

} // namespace qv
