// The code page of the keyboard: typed characters arrive as bytes of it.
//
// It is the Windows ANSI code page of the user's language (932 Japanese, 950
// Chinese (Taiwan), 936 Chinese (PRC), 949 Korean, 1251 Cyrillic, ...; 1252
// for any other). The font's page of that number is the one typed text is in.
#pragma once

#include <cstdint>

namespace qv {

// The code page of a language id (platform/user_language.h numbering).
int32_t CodePageOfLanguage(uint16_t languageId);
// Takes the user's language's code page for the keyboard; returns it.
int32_t DetectKeyboardCodePage();
// The font's code page (0..9) of the keyboard's: the last selectable page of
// its number, else 0.
int32_t KeyboardFontCodePage();
// Makes font code page `page` the keyboard's for the rest of the run (a page
// beyond the font's selectable ones takes the last of them).
void SelectKeyboardFontCodePage(int32_t page);

} // namespace qv
