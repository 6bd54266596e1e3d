// The code page of the keyboard: typed characters arrive as bytes of it.
//
// It is the Windows ANSI code page of the user's language (932 Japanese, 950
// Chinese (Taiwan), 936 Chinese (PRC), 949 Korean, 1251 Cyrillic, ...; 1252
// for any other). There is no input method yet, so no composition either.
#pragma once

#include <cstdint>

namespace qv {

// The code page of a language id (platform/user_language.h numbering).
int32_t CodePageOfLanguage(uint16_t languageId);
// Takes the user's language's code page for the keyboard; returns it.
int32_t DetectKeyboardCodePage();

} // namespace qv
