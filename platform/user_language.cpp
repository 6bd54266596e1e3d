/*
 * Finds the numeric language id for the user's locale. UserDefaultLanguageId takes the override if
 * one is set, otherwise the first non-empty locale variable, and passes its text to
 * LanguageIdForLocale. That function splits the name into language, territory and modifier, evens
 * out their case and returns the first table row that fits. The override is shared state that
 * stays in force until it is set to an empty optional.
 */
#include "platform/user_language.h"

#include <cstdlib>
#include <string>

namespace qv::platform {

namespace {

struct LocaleLanguage {
    std::string_view language;  // ISO 639 code, lower case
    std::string_view territory; // ISO 3166 code, upper case; empty: the language's main form
    std::string_view modifier;  // script modifier; empty: any
    // The low ten bits hold the primary language and the upper six the sub-language: 0x0C07 is
    // language 0x07 with sub-language 3.
    LanguageId id;
};

// Searched top to bottom: a language's countries first, its main form last.
// clang-format off
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"en", "US", "", 0x0409}, {"en", "GB", "", 0x0809}, {"en", "AU", "", 0x0C09}, {"en", "CA", "", 0x1009},
    {"en", "NZ", "", 0x1409}, {"en", "IE", "", 0x1809}, {"en", "ZA", "", 0x1C09}, {"en", "JM", "", 0x2009},
    {"en", "PH", "", 0x3409}, {"en", "IN", "", 0x4009}, {"en", "MY", "", 0x4409}, {"en", "SG", "", 0x4809},
    {"en", "", "", 0x0409},

    {"de", "CH", "", 0x0807}, {"de", "AT", "", 0x0C07}, {"de", "LU", "", 0x1007}, {"de", "LI", "", 0x1407},
    {"de", "", "", 0x0407},

    {"fr", "BE", "", 0x080C}, {"fr", "CA", "", 0x0C0C}, {"fr", "CH", "", 0x100C}, {"fr", "LU", "", 0x140C},
    {"fr", "MC", "", 0x180C}, {"fr", "", "", 0x040C},

    {"es", "MX", "", 0x080A}, {"es", "GT", "", 0x100A}, {"es", "CR", "", 0x140A}, {"es", "PA", "", 0x180A},
    {"es", "DO", "", 0x1C0A}, {"es", "VE", "", 0x200A}, {"es", "CO", "", 0x240A}, {"es", "PE", "", 0x280A},
    {"es", "AR", "", 0x2C0A}, {"es", "EC", "", 0x300A}, {"es", "CL", "", 0x340A}, {"es", "UY", "", 0x380A},
    {"es", "PY", "", 0x3C0A}, {"es", "BO", "", 0x400A}, {"es", "SV", "", 0x440A}, {"es", "HN", "", 0x480A},
    {"es", "NI", "", 0x4C0A}, {"es", "PR", "", 0x500A}, {"es", "US", "", 0x540A}, {"es", "", "", 0x0C0A},

    {"it", "CH", "", 0x0810}, {"it", "", "", 0x0410},
    {"nl", "BE", "", 0x0813}, {"nl", "", "", 0x0413},
    {"pt", "BR", "", 0x0416}, {"pt", "", "", 0x0816},
    {"sv", "FI", "", 0x081D}, {"sv", "", "", 0x041D},

    // Serbian, Croatian and Bosnian share one primary language; the
    // sub-language tells the country and the script.
    {"sr", "RS", "latin", 0x241A}, {"sr", "RS", "", 0x281A},
    {"sr", "ME", "cyrillic", 0x301A}, {"sr", "ME", "", 0x2C1A},
    {"sr", "BA", "latin", 0x181A}, {"sr", "BA", "", 0x1C1A},
    {"sr", "", "latin", 0x241A}, {"sr", "", "", 0x281A},
    {"hr", "BA", "", 0x101A}, {"hr", "", "", 0x041A},
    {"bs", "", "cyrillic", 0x201A}, {"bs", "", "", 0x141A},

    {"zh", "TW", "", 0x0404}, {"zh", "HK", "", 0x0C04}, {"zh", "SG", "", 0x1004}, {"zh", "MO", "", 0x1404},
    {"zh", "", "", 0x0804},

    {"ja", "", "", 0x0411}, {"ko", "", "", 0x0412}, {"ca", "", "", 0x0403}, {"gl", "", "", 0x0456},
    {"fi", "", "", 0x040B}, {"da", "", "", 0x0406}, {"nb", "", "", 0x0414}, {"no", "", "", 0x0414},
    {"nn", "", "", 0x0814}, {"tr", "", "", 0x041F}, {"cs", "", "", 0x0405}, {"sk", "", "", 0x041B},
    {"pl", "", "", 0x0415}, {"hu", "", "", 0x040E}, {"ru", "", "", 0x0419}, {"be", "", "", 0x0423},
    {"uk", "", "", 0x0422}, {"et", "", "", 0x0425}, {"lv", "", "", 0x0426}, {"lt", "", "", 0x0427},
    {"el", "", "", 0x0408}, {"bg", "", "", 0x0402}, {"ro", "", "", 0x0418}, {"sl", "", "", 0x0424},
    {"mk", "", "", 0x042F}, {"sq", "", "", 0x041C}, {"is", "", "", 0x040F}, {"eu", "", "", 0x042D},
    {"af", "", "", 0x0436}, {"he", "", "", 0x040D}, {"ar", "", "", 0x0401}, {"fa", "", "", 0x0429},
    {"hi", "", "", 0x0439}, {"th", "", "", 0x041E}, {"vi", "", "", 0x042A}, {"id", "", "", 0x0421},
    {"ms", "", "", 0x043E},
};
// clang-format on

std::optional<LanguageId> g_override;

// Changes only ASCII letters and leaves other bytes alone, so the result does not depend on the C
// library's current locale, as toupper and tolower would.
std::string AsciiCase(std::string_view text, bool upper) {
    std::string result(text);
    for (char& c : result) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

} // namespace

LanguageId LanguageIdForLocale(std::string_view localeName) {
    std::string_view modifier;
    // The modifier comes last in a name such as de_AT.UTF-8@euro, so it is cut off before the
    // codeset; cutting at the dot first would lose it.
    if (const size_t at = localeName.find('@'); at != std::string_view::npos) {
        modifier = localeName.substr(at + 1);
        localeName = localeName.substr(0, at);
    }
    localeName = localeName.substr(0, localeName.find('.')); // the codeset does not matter

    // Tested after the codeset is gone, so C.UTF-8 counts as C too. The comparison is
    // case-sensitive.
    if (localeName.empty() || localeName == "C" || localeName == "POSIX") return kLanguageEnglishUs;

    std::string_view territory;
    // Both the POSIX form de_AT and the hyphenated form de-AT are split here. Without a separator
    // the territory stays empty, and only rows without a territory can match.
    if (const size_t separator = localeName.find_first_of("_-"); separator != std::string_view::npos) {
        territory = localeName.substr(separator + 1);
        localeName = localeName.substr(0, separator);
    }
    const std::string language = AsciiCase(localeName, false);
    const std::string country = AsciiCase(territory, true);
    const std::string script = AsciiCase(modifier, false);

    // The first fit wins, so table order matters: a row with an empty field accepts anything there
    // and must follow the more specific rows. de_AT@euro skips the CH row and returns 0x0C07 from
    // the AT row, whose empty modifier ignores euro. de_DE fits no country row and ends at 0x0407.
    // sr@latin passes over the rows with a territory and gets 0x241A.
    for (const LocaleLanguage& row : kLocaleLanguages) {
        if (row.language != language) continue;
        if (!row.territory.empty() && row.territory != country) continue;
        if (!row.modifier.empty() && row.modifier != script) continue;
        return row.id;
    }
    return kLanguageUnknown;
}

LanguageId UserDefaultLanguageId() {
    if (g_override) return *g_override;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable with any text decides, even when its language is not in the table:
        // the result is then kLanguageUnknown and later variables are not tried. An empty variable
        // counts as unset.
        if (value && *value) return LanguageIdForLocale(value);
    }
    return kLanguageEnglishUs;
}

void SetUserLanguageOverride(std::optional<LanguageId> id) {
    g_override = id;
}

} // namespace qv::platform
