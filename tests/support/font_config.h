// A fontconfig configuration of the test's own in place of the system's while
// the object lives (FONTCONFIG_FILE), for the glyph service (platform/glyph.h):
// the service reads it at its next use and the system's again afterwards.
#pragma once

#include "tests/support/temp_folder.h"

#include <string>
#include <string_view>

namespace qv::test {

class FontConfig {
public:
    // `elements`: what the configuration holds besides its cache folder.
    explicit FontConfig(std::string_view elements);
    ~FontConfig();
    FontConfig(const FontConfig&) = delete;
    FontConfig& operator=(const FontConfig&) = delete;

    // Only the faces the project installs (WenQuanYi Micro Hei and its Mono,
    // DejaVu), DejaVu Sans and DejaVu Sans Mono taken for Japanese faces as
    // well: four faces for Japanese, of all three ranks.
    static const char* const kDejaVuAlsoJapanese;

private:
    TempFolder folder;
    std::string previous;
    bool hadPrevious = false;
};

} // namespace qv::test
