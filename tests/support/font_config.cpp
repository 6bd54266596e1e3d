/*
 * Swaps the fontconfig setup for one written into a temporary folder. The constructor writes the
 * file, sets the variable and then resets the glyph service; the destructor sets or unsets the
 * variable and resets again.
 */
#include "tests/support/font_config.h"

#include "platform/glyph.h"

#include <cstdlib>

namespace qv::test {

const char* const FontConfig::kDejaVuAlsoJapanese = R"(
  <dir>/usr/share/fonts/truetype/wqy</dir>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <match target="scan">
    <test name="family"><string>DejaVu Sans</string></test>
    <edit name="lang" mode="append"><langset><string>ja</string></langset></edit>
  </match>
  <match target="scan">
    <test name="family"><string>DejaVu Sans Mono</string></test>
    <edit name="lang" mode="append"><langset><string>ja</string></langset></edit>
  </match>
)";

FontConfig::FontConfig(std::string_view elements) {
    folder.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n  <cachedir>" + folder / "cache" +
                                   "</cachedir>\n" + std::string(elements) + "</fontconfig>\n");
    // Copied because the setenv below may invalidate the pointer; the flag keeps an unset variable
    // apart from an empty one.
    if (const char* value = std::getenv("FONTCONFIG_FILE")) {
        previous = value;
        hadPrevious = true;
    }
    setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);
    platform::ResetGlyphService();
}

FontConfig::~FontConfig() {
    if (hadPrevious) {
        setenv("FONTCONFIG_FILE", previous.c_str(), 1);
    } else {
        unsetenv("FONTCONFIG_FILE");
    }
    // Runs after the variable is back, and before the folder member is destroyed.
    platform::ResetGlyphService();
}

} // namespace qv::test
