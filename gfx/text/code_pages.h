// Which of the font's code pages texts are drawn in.
//
// The first ten pages are the ones a caret letter, the translation and the
// keyboard can choose ("LETBJCGHSK": Latin 1, Central Europe, Turkish, Baltic,
// Japanese, Cyrillic, Greek, Traditional Chinese, Simplified Chinese,
// Korean). The font holds an eleventh, the symbol page, which callers reach
// only by its number: the dashboard digits, arrows and warning-light symbols
// (docs/font.md has its map).
#pragma once

#include "gfx/text/font.h"

#include <cstdint>

namespace qv {

constexpr int32_t kSymbolCodePage = 10;

// Sets the current code page; a page the font does not have selects page 0.
void SelectCodePage(int32_t page);
int32_t CurrentCodePage();

// The page of the font to draw a text of code page `page` with: the page
// itself, or page 0 when the font does not have it. Null when the font has no pages.
const CodePageRecord* FontCodePage(const Font& font, int32_t page);

// Among the selectable pages, the last whose Windows code page number is
// `windowsCodePage`; -1 when none is.
int32_t FindSelectableCodePage(const Font& font, int32_t windowsCodePage);

// Chooses the translation's code page from the language's "tx_codepage" text
// and its word order from "tx_noun_adj". An unknown code page warns and
// chooses page 0. The choice becomes the current page too.
void SelectTranslationCodePage();
// True when the translation puts the noun before its adjective ("na").
bool NounBeforeAdjective();

// The display name of code page 0..9 (a message text); "?" for any other.
const char* CodePageName(int32_t page);

} // namespace qv
