// The user's language, as the numeric language id the settings and the
// language choice work with.
//
// A language id holds a primary language in its low 10 bits (0x09 English,
// 0x07 German, 0x04 Chinese, ...) and a sub-language, mostly the country, in
// its high 6 bits: 0x0409 is English (United States), 0x0809 English (United
// Kingdom), 0x0804 Chinese (PRC), 0x0404 Chinese (Taiwan). These numbers are
// the ones the settings' language table is written in.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::platform {

using LanguageId = uint16_t;

constexpr LanguageId MakeLanguageId(uint16_t primary, uint16_t sub) {
    return static_cast<LanguageId>((sub << 10) | (primary & 0x3FF));
}
constexpr uint16_t PrimaryLanguage(LanguageId id) {
    return id & 0x3FF;
}
constexpr uint16_t SubLanguage(LanguageId id) {
    return id >> 10;
}

constexpr uint16_t kPrimaryLanguageEnglish = 0x09;
constexpr LanguageId kLanguageEnglishUs = 0x0409;
// A language the table below does not know: no primary language (so it is not
// taken for English) with the "custom, unspecified" sub-language.
constexpr LanguageId kLanguageUnknown = 0x1000;

// The user's language from the locale environment: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty. "C", "POSIX" and no setting
// at all give English (United States).
LanguageId UserDefaultLanguageId();

// The language id of a locale name of the form language[_TERRITORY][.codeset][@modifier]
// ("de_AT.UTF-8", "sr_RS@latin", "pt"). A known language in a country the table
// does not list gives the language's main form (es_BO is Spanish, Spain).
LanguageId LanguageIdForLocale(std::string_view localeName);

// Makes UserDefaultLanguageId return `id` (tests); nullopt reads the environment again.
void SetUserLanguageOverride(std::optional<LanguageId> id);

} // namespace qv::platform
