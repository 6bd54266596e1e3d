/*
 * Turns the user's language into an ANSI code page number and hands it to the platform layer,
 * which holds it as the keyboard's page. The later calls translate between that number and an
 * index into the font's own page table. Nothing is kept here, so detection comes first, and the
 * font has to be loaded before a page can be looked up or selected.
 */
#include "gfx/text/keyboard_code_page.h"

#include "gfx/text/code_pages.h"
#include "gfx/text/font.h"
#include "platform/user_language.h"
#include "platform/window.h"

#include <algorithm>

namespace qv {

// Only Chinese depends on the sub language: id 0x0804 has sub 2 and gives 936, while 0x0404 has
// sub 1 and gives 950.
int32_t CodePageOfLanguage(uint16_t languageId) {
    const uint16_t sub = platform::SubLanguage(languageId);
    switch (platform::PrimaryLanguage(languageId)) {
    case 0x11:
        return 932; // Japanese
    case 0x04:
        return sub == 2 || sub == 4 ? 936 : 950; // Chinese: PRC and Singapore simplified
    case 0x12:
        return 949; // Korean
    case 0x02:      // Bulgarian
    case 0x19:      // Russian
    case 0x22:      // Ukrainian
    case 0x23:      // Belarusian
    case 0x2f:
        return 1251; // Macedonian
    case 0x08:
        return 1253; // Greek
    case 0x1f:
        return 1254; // Turkish
    case 0x05:       // Czech
    case 0x0e:       // Hungarian
    case 0x15:       // Polish
    case 0x18:       // Romanian
    case 0x1a:       // Croatian
    case 0x1b:       // Slovak
    case 0x24:
        return 1250; // Slovenian
    case 0x25:       // Estonian
    case 0x26:       // Latvian
    case 0x27:
        return 1257; // Lithuanian
    case 0x0d:
        return 1255; // Hebrew
    case 0x01:
        return 1256; // Arabic
    case 0x1e:
        return 874; // Thai
    case 0x2a:
        return 1258; // Vietnamese
    default:
        return 1252;
    }
}

int32_t DetectKeyboardCodePage() {
    const int32_t page = CodePageOfLanguage(platform::UserDefaultLanguageId());
    platform::SetKeyboardCodePage(page);
    return page;
}

int32_t KeyboardFontCodePage() {
    const Font* font = GameFont();
    // Page 0 stands both for a missing font and for a number the font lacks; callers cannot tell
    // them apart.
    if (!font) return 0;
    const int32_t page = FindSelectableCodePage(*font, platform::KeyboardCodePage());
    return page < 0 ? 0 : page;
}

void SelectKeyboardFontCodePage(int32_t page) {
    const Font* font = GameFont();
    if (!font || font->selectableCodePages <= 0 || page < 0) return;
    // With five selectable pages, a request for page 7 takes page 4.
    page = std::min(page, font->selectableCodePages - 1);
    platform::SetKeyboardCodePage(font->codePages[static_cast<size_t>(page)].windowsCodePage);
}

} // namespace qv
