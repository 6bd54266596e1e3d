/*
 * Moves the user's settings between cfg.txt and g_settings, driven by an installed table of key
 * records rather than by code for each setting. Reading sets every default first, then slides a
 * window over the characters of the file. Where the window ends with a key's text, the reader for
 * that key's kind takes over the same stream just behind the blank. A value that is absent or
 * unreadable therefore leaves the default standing. The version, language and derived-value rules
 * run last, on the finished settings. The key table and the listener have to be installed before
 * ReadConfigFile, and the same key readers and writers work on any other table handed to them.
 */
#include "core/settings.h"

#include "core/debug_log.h"
#include "core/det_math.h"
#include "core/exit_codes.h"
#include "core/language_files.h"
#include "core/math_constants.h"
#include "core/program_state.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "platform/files.h"
#include "platform/save_file.h"
#include "platform/secrets.h"
#include "platform/user_language.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

namespace qv {

ConfigSettings g_settings{};
ConfigDerivedValues g_configDerived;

namespace {

// "MP Speedup Opt " before a RaceLink program first changed it; -1: unchanged.
int32_t g_userMpSpeedupOpt = -1;

// A view of the caller's table, not a copy. While it is empty, reading finds no keys and writing
// produces an empty file.
std::span<const ConfigKey> g_configKeys;
SettingsListener* g_settingsListener = nullptr;

// The row of the key whose setting is `field`.
size_t RowOf(const void* field) {
    // Compares addresses, so the field must be the very object the table row points to. Without a
    // match the result is the table's size; for an empty table that is 0, whose seen flag stays
    // false.
    for (size_t i = 0; i < g_configKeys.size(); ++i) {
        if (g_configKeys[i].value == field) return i;
    }
    return std::size(g_configKeys);
}

// --- reading values --------------------------------------------------------

bool IsNumberBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

// The next character that is not a blank, as "%d" and "%f" start.
int SkipBlanks(std::FILE* file) {
    // Line ends count as blanks, so the search for a number runs on into the following lines when
    // a key has no value of its own.
    int c = std::fgetc(file);
    while (IsNumberBlank(c)) c = std::fgetc(file);
    return c;
}

// "%d": an optional sign and decimal digits. A value beyond the 32-bit range
// gives its nearest end.
bool ScanInt(std::FILE* file, int32_t& value) {
    int c = SkipBlanks(file);
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = std::fgetc(file);
    if (!IsDigit(c)) {
        // Handing the character back matters when the value is missing: it may be the first letter
        // of the next key, and ReadConfigKeys must still see it to match that key. A sign already
        // passed is not handed back.
        if (c != EOF) std::ungetc(c, file);
        return false;
    }
    // The magnitude stops growing at 2^32, which lies beyond both ends of the 32-bit range, so the
    // 64-bit product cannot overflow however many digits follow. All digits are still consumed.
    // For example, 99999999999 is held at 4294967296 and then clamped to 2147483647, and with a
    // minus sign to -2147483648.
    constexpr int64_t kLimit = int64_t{1} << 32;
    int64_t magnitude = 0;
    for (; IsDigit(c); c = std::fgetc(file)) magnitude = std::min(magnitude * 10 + (c - '0'), kLimit);
    if (c != EOF) std::ungetc(c, file);
    const int64_t signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int32_t>(std::clamp<int64_t>(signedValue, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
    return true;
}

// "%f" in its decimal form: sign, digits with an optional point, an optional
// exponent. Words like "inf" and "nan" are not numbers here, so a setting is
// always finite.
bool ScanFloat(std::FILE* file, float& value) {
    std::string number;
    int c = SkipBlanks(file);
    if (c == '-' || c == '+') {
        // Only the minus is kept, because std::from_chars does not accept a leading plus.
        if (c == '-') number += '-';
        c = std::fgetc(file);
    }
    bool digits = false;
    for (; IsDigit(c); c = std::fgetc(file)) number += static_cast<char>(c), digits = true;
    if (c == '.') {
        number += '.';
        for (c = std::fgetc(file); IsDigit(c); c = std::fgetc(file))
            number += static_cast<char>(c), digits = true;
    }
    if (digits && (c == 'e' || c == 'E')) {
        // The exponent is gathered apart and joined only if it has digits, so "1e" reads as 1. Its
        // letter is always stored in lower case, which lets the search for "e-" below recognise
        // 1E-400 too.
        std::string exponent = "e";
        c = std::fgetc(file);
        if (c == '-' || c == '+') exponent += static_cast<char>(c), c = std::fgetc(file);
        bool exponentDigits = false;
        for (; IsDigit(c); c = std::fgetc(file)) exponent += static_cast<char>(c), exponentDigits = true;
        if (exponentDigits) number += exponent;
    }
    if (c != EOF) std::ungetc(c, file);
    // A lone sign or point is not a number. The caller's value stays untouched, though those
    // characters are used up.
    if (!digits) return false;

    double parsed = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (error == std::errc::result_out_of_range) {
        // Too large gives the largest float of its sign; too small, zero.
        const bool tiny = number.find("e-") != std::string::npos;
        parsed = tiny ? 0.0 : (number[0] == '-' ? -1.0 : 1.0) * std::numeric_limits<float>::max();
    } else if (error != std::errc()) {
        return false;
    }
    // 1e300 fits a double but not a float, and converting it directly would be undefined. Clamping
    // first gives the largest float instead.
    value = static_cast<float>(
        std::clamp<double>(parsed, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max()));
    return true;
}

// Reads `count` integers as "%d%d..." does: the first that fails ends the read.
void ScanInts(std::FILE* file, int32_t* values, int count) {
    for (int i = 0; i < count && ScanInt(file, values[i]); ++i) {
    }
}

void Terminate(char* buffer, size_t size, size_t length) {
    // Zeroes the buffer from `length` to its end. The line readers call it with length 0 before
    // storing anything, so the text is terminated after every character they add. `length` must
    // not exceed `size`.
    if (size > 0) std::memset(buffer + length, 0, size - length);
}

bool EndsLine(int c) {
    return c == EOF || c == '\0' || c == '\r' || c == '\n';
}

// Protected forms are longer than the passwords they hold.
constexpr size_t kProtectedLineSize = 256;

void ReadPassword(std::FILE* file, const ConfigKey& key) {
    char line[kProtectedLineSize];
    // The line goes through a buffer of its own because the protected form would be cut off in the
    // setting's smaller field, and a cut form could not be turned back.
    ReadTextLine(file, line, sizeof line);
    auto* field = static_cast<char*>(key.value);
    if (!platform::IsProtectedSecret(line)) {
        // Written in the clear by hand: taken as it stands.
        CopyStringPadded(field, line, key.valueSize);
        return;
    }
    std::string plain;
    if (!platform::UnprotectSecret(line, plain)) {
        // The length less one leaves the key's closing blank out of the quoted name. This relies
        // on the key text not being empty.
        LogF("cfg.txt : the password of \"%.*s\" could not be read and is cleared",
             static_cast<int>(std::strlen(key.text) - 1), key.text);
    }
    // Applies the same lower limit of 32 that ReadTextLine puts on clear text. The cast keeps
    // characters of code 128 and above, which would be negative where char is signed.
    std::erase_if(plain, [](char c) { return static_cast<unsigned char>(c) < 32; });
    CopyStringPadded(field, plain.c_str(), key.valueSize);
}

// Expects the stream to stand directly behind the key's blank. Number kinds ignore a failed scan,
// so the setting keeps what it held before, still subject to its limits or mask.
void ReadKeyValue(std::FILE* file, const ConfigKey& key, const int32_t* welcomeZ) {
    switch (key.kind) {
    case CONFIG_VERSION:
    case CONFIG_TEXT:
    case CONFIG_FILE_NAME: {
        auto* field = static_cast<char*>(key.value);
        if (!key.heldByWelcome) {
            if (key.kind == CONFIG_FILE_NAME)
                ReadFileNameLine(file, field, key.valueSize);
            else
                ReadTextLine(file, field, key.valueSize);
            return;
        }
        // The value is read even when it will be dropped, so that its text is not searched for
        // keys. *welcomeZ is looked at when this key is met: it holds either its default or the
        // value from an earlier line, and a "Welcome Z " further down comes too late for this key.
        // Without a welcomeZ pointer a held key is not taken at all.
        char held[128];
        const size_t size = std::min<size_t>(key.valueSize, sizeof held);
        if (key.kind == CONFIG_FILE_NAME)
            ReadFileNameLine(file, held, size);
        else
            ReadTextLine(file, held, size);
        if (held[0] != '\0' && welcomeZ && *welcomeZ == 0) CopyStringPadded(field, held, key.valueSize);
        return;
    }
    case CONFIG_PASSWORD:
        ReadPassword(file, key);
        return;
    case CONFIG_INT:
        ReadClampedInt(file, *static_cast<int32_t*>(key.value), key.low, key.high);
        return;
    case CONFIG_INT_UNCLAMPED:
        ScanInt(file, *static_cast<int32_t*>(key.value));
        return;
    case CONFIG_INT_MASKED:
        ReadMaskedInt(file, *static_cast<int32_t*>(key.value), key.high);
        return;
    case CONFIG_BYTE: {
        auto* field = static_cast<uint8_t*>(key.value);
        // Starts from the current value so that a failed scan changes nothing but the clamping.
        // The key's limits have to lie within 0..255, as the cast back keeps only the low eight
        // bits.
        int32_t value = *field;
        ReadClampedInt(file, value, key.low, key.high);
        *field = static_cast<uint8_t>(value);
        return;
    }
    case CONFIG_FLOAT:
        ReadClampedFloat(file, *static_cast<float*>(key.value), key.floatLow, key.floatHigh);
        return;
    case CONFIG_COLOUR: {
        auto* colour = static_cast<RgbColour*>(key.value);
        // Starting from the present colour lets a short line change only the channels it gives:
        // "12 40" sets red and green and leaves blue.
        int32_t rgb[3] = {colour->red, colour->green, colour->blue};
        ScanInts(file, rgb, 3);
        // Clamping has to come before the narrowing. With limits of 0..255 a 300 becomes 255,
        // while the bare cast would turn it into 44.
        for (int32_t& channel : rgb) channel = std::clamp(channel, key.low, key.high);
        SetRgbColour(*colour, static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                     static_cast<uint8_t>(rgb[2]));
        return;
    }
    case CONFIG_MODE: {
        auto* mode = static_cast<DisplayModeInfo*>(key.value);
        // As with colours, numbers that are missing keep their present values. No limits are
        // applied to a display mode here.
        int32_t values[4] = {mode->sixteenBit, mode->refreshRate, mode->width, mode->height};
        ScanInts(file, values, 4);
        *mode = {values[0], values[1], values[2], values[3]};
        return;
    }
    }
}

// Uses the default fields that belong to the key's kind: `textDefault` for texts, `floatDefault`
// for floats and `defaults` for the rest. Defaults are stored without clamping, so the table must
// give ones that lie within the limits.
void SetDefault(const ConfigKey& key) {
    switch (key.kind) {
    case CONFIG_VERSION:
        CopyStringPadded(static_cast<char*>(key.value), VersionText(), key.valueSize);
        return;
    case CONFIG_TEXT:
    case CONFIG_PASSWORD:
    case CONFIG_FILE_NAME:
        CopyStringPadded(static_cast<char*>(key.value), key.textDefault, key.valueSize);
        return;
    case CONFIG_INT:
    case CONFIG_INT_UNCLAMPED:
    case CONFIG_INT_MASKED:
        *static_cast<int32_t*>(key.value) = key.defaults[0];
        return;
    case CONFIG_BYTE:
        *static_cast<uint8_t*>(key.value) = static_cast<uint8_t>(key.defaults[0]);
        return;
    case CONFIG_FLOAT:
        *static_cast<float*>(key.value) = key.floatDefault;
        return;
    case CONFIG_COLOUR:
        SetRgbColour(*static_cast<RgbColour*>(key.value), static_cast<uint8_t>(key.defaults[0]),
                     static_cast<uint8_t>(key.defaults[1]), static_cast<uint8_t>(key.defaults[2]));
        return;
    case CONFIG_MODE:
        *static_cast<DisplayModeInfo*>(key.value) = {key.defaults[0], key.defaults[1], key.defaults[2],
                                                     key.defaults[3]};
        return;
    }
}

// Writes the value of one key and its line end. False when a password could
// not be protected: it is then written empty, never in the clear.
bool WriteKeyValue(std::FILE* file, const ConfigKey& key) {
    switch (key.kind) {
    case CONFIG_VERSION:
        // Writes the running program's version, not the one read from the file. After a save, the
        // next start of the same program finds equal versions and ApplyVersionRules leaves the
        // RaceLink window setting alone.
        std::fprintf(file, "%s\n", VersionText());
        return true;
    case CONFIG_TEXT:
    case CONFIG_FILE_NAME:
        std::fprintf(file, "%s\n", static_cast<const char*>(key.value));
        return true;
    case CONFIG_PASSWORD: {
        const auto* plain = static_cast<const char*>(key.value);
        std::string protectedText;
        const bool protectedOk = platform::ProtectSecret(plain, protectedText);
        if (!protectedOk) protectedText.clear();
        std::fprintf(file, "%s\n", protectedText.c_str());
        return protectedOk;
    }
    case CONFIG_INT:
    case CONFIG_INT_UNCLAMPED:
    case CONFIG_INT_MASKED:
        std::fprintf(file, "%d\n", *static_cast<const int32_t*>(key.value));
        return true;
    case CONFIG_BYTE:
        std::fprintf(file, "%d\n", *static_cast<const uint8_t*>(key.value));
        return true;
    case CONFIG_FLOAT:
        // The format comes from the table and must consume exactly one double. It holds no line
        // end, which is why that is written separately.
        std::fprintf(file, key.format, static_cast<double>(*static_cast<const float*>(key.value)));
        std::fputc('\n', file);
        return true;
    case CONFIG_COLOUR: {
        const auto* colour = static_cast<const RgbColour*>(key.value);
        std::fprintf(file, "%d %d %d\n", colour->red, colour->green, colour->blue);
        return true;
    }
    case CONFIG_MODE: {
        const auto* mode = static_cast<const DisplayModeInfo*>(key.value);
        std::fprintf(file, "%d %d %d %d\n", mode->sixteenBit, mode->refreshRate, mode->width, mode->height);
        return true;
    }
    }
    return true;
}

// --- the rules after reading -----------------------------------------------

// Which language file a user's language picks when "Language " is empty.
struct LanguageChoice {
    uint16_t primary;
    std::array<uint8_t, 4> subLanguages; // no list: all zero
    const char* name;
};

// Searched in this order; the first row with the best score wins.
constexpr LanguageChoice kLanguageChoices[] = {
    {0x07, {}, "Deutsch"},
    {0x16, {2}, "Portuguese"},
    {0x0C, {}, "French"},
    {0x0B, {}, "Suomi"},
    {0x14, {}, "Norsk"},
    {0x13, {}, "Nederlands"},
    {0x03, {}, "Catalan"},
    {0x1F, {}, "Turkish"},
    {0x0A, {}, "Castellano"},
    {0x10, {}, "Italiano"},
    {0x06, {}, "Dansk"},
    {0x05, {}, "Czech"},
    {0x19, {}, "Russian"},
    {0x25, {}, "Estonian"},
    {0x1A, {2, 3, 6, 7}, "Serbian"},
    {0x08, {}, "Greek"},
    {0x15, {}, "Polski"},
    {0x1A, {1, 4}, "Croatian"},
    {0x0E, {}, "Hungarian"},
    {0x16, {1}, "Brazilian"},
    {0x1D, {}, "Swedish"},
    {0x1B, {}, "Slovak"},
    {0x56, {}, "Galego"},
    {0x24, {}, "Slovenski"},
    {0x23, {}, "Belarussian"},
    {0x26, {}, "Latvian"},
    {0x27, {}, "Lithuanian"},
    {0x04, {1, 3, 5}, "Traditional_Chinese"},
    {0x04, {2, 4}, "Simplified_Chinese"},
    {0x11, {}, "Japanese"},
    {0x12, {}, "Korean"},
    {0x02, {}, "Bulgarian"},
};

// Among the rows of the user's primary language, one that lists the user's
// sub-language scores 2, the others 1. Null when no row fits.
const char* LanguageForUser(platform::LanguageId id) {
    // For primary 0x16 and sub-language 1, "Portuguese" scores 1 and the later "Brazilian" scores
    // 2 and wins. With sub-language 5 both score 1, and "Portuguese" stays because only a higher
    // score replaces the best. Where two rows share a primary language, their order therefore
    // decides the fallback.
    const uint16_t primary = platform::PrimaryLanguage(id);
    const uint16_t sub = platform::SubLanguage(id);
    const char* best = nullptr;
    int bestScore = 0;
    for (const LanguageChoice& row : kLanguageChoices) {
        if (row.primary != primary) continue;
        const bool listsSub =
            std::find(row.subLanguages.begin(), row.subLanguages.end(), sub) != row.subLanguages.end();
        const int score = listsSub ? 2 : 1;
        if (score > bestScore) best = row.name, bestScore = score;
    }
    return best;
}

// A file from another version opens the RaceLink window again; files from the
// versions before the double-byte fonts choose the language of such a system
// again, as those versions could not show it.
void ApplyVersionRules() {
    // A file without a version line counts as another version, because ReadConfigFile empties the
    // text before reading. When there is no file these rules do not run.
    if (std::strcmp(g_settings.version, VersionText()) != 0) g_settings.windowedLink = 1;
    constexpr const char* kVersionsBeforeFonts[] = {"0.5V", "0.5W", "0.5X", "0.5Y"};
    const bool beforeFonts =
        std::any_of(std::begin(kVersionsBeforeFonts), std::end(kVersionsBeforeFonts),
                    [](const char* v) { return std::strcmp(g_settings.version, v) == 0; });
    const uint16_t primary = platform::PrimaryLanguage(platform::UserDefaultLanguageId());
    // These are the primary ids that kLanguageChoices gives to its Chinese, Japanese, Korean and
    // Bulgarian rows. Emptying the setting only has an effect because ChooseLanguage runs
    // afterwards and fills it again.
    const bool doubleByteSystem = primary == 0x04 || primary == 0x11 || primary == 0x12 || primary == 0x02;
    if (beforeFonts && doubleByteSystem) g_languageSetting[0] = '\0';
}

} // namespace

const char* LanguageNameForUser() {
    // Asks the system each time and does not look at g_languageSetting, so the answer can differ
    // from the language in use.
    return LanguageForUser(platform::UserDefaultLanguageId());
}

namespace {

void ChooseLanguage() {
    // "English" is treated like an empty setting, so both are replaced by the language of the
    // user's locale. If that picks none, the setting stays empty.
    if (EqualsNoCase(g_languageSetting, "English")) g_languageSetting[0] = '\0';
    if (g_languageSetting[0] != '\0') return;
    if (const char* name = LanguageForUser(platform::UserDefaultLanguageId())) {
        CopyStringPadded(g_languageSetting, name, sizeof g_languageSetting);
    }
}

// The accepted "mipFilter" settings. Any other number, such as 3, is replaced by 0 after reading.
constexpr int32_t kMipFilterValues[] = {0, 1, 2, 4, 8, 16};

void ApplyRulesAfterReading(bool mpFilterSeen) {
    // The listener comes before the adjustments below, so it sees the filters, helmet skins and
    // language as they were read, and anything it changes in them still passes through these
    // rules.
    if (g_settingsListener) g_settingsListener->SettingsRead();
    // Old files allowed the filter bit that no longer exists; new users get a useful filter.
    g_settings.mpFilter = mpFilterSeen ? g_settings.mpFilter & ~0x20 : 0xD4;
    if (std::find(std::begin(kMipFilterValues), std::end(kMipFilterValues), g_settings.mipFilter) ==
        std::end(kMipFilterValues)) {
        g_settings.mipFilter = 0;
    }
    // Divides by the setting, so the limits and default of "Main LOD " must keep it away from 0.
    g_configDerived.lodScale = 1.0f / g_settings.mainLod;
    // Twice the tangent of half the angle is the width of the view at distance 1. An FOV of 90
    // gives tan(pi / 4) = 1 and so a factor of 2.
    g_configDerived.editorViewWidthFactor =
        static_cast<float>(2.0 * dmath::Tan(kPiDouble * g_settings.editorFov / 360.0));
    // The -1 is replaced in the setting itself. The next save writes the copied value, and from
    // then on "Auto Get Skins " no longer influences it.
    if (g_settings.helmetSkins == -1) g_settings.helmetSkins = g_settings.autoGetSkins;
    ChooseLanguage();
}

} // namespace

void InstallConfigKeys(std::span<const ConfigKey> keys) {
    // The array behind the span must outlive every later read and write. It may not have more than
    // kConfigKeyCount rows, since ReadConfigFile holds its seen flags in an array of that size and
    // indexes it with a row number.
    g_configKeys = keys;
}

void SetSettingsListener(SettingsListener* listener) {
    // The listener is not owned and must stay alive while installed. Null removes it, as each call
    // tests for it first.
    g_settingsListener = listener;
}

std::span<const ConfigKey> ConfigKeyTable() {
    return g_configKeys;
}

void KeyWindow::Push(char c) {
    // The ranges overlap, which memmove allows and memcpy does not. The oldest character falls out
    // at the far end.
    std::memmove(chars.data() + 1, chars.data(), kSize - 1);
    chars[0] = c;
}

size_t MatchKeyAtWindowEnd(const KeyWindow& window, std::span<const ConfigKey> keys) {
    // Every key text has to end in a blank. This test spares the table search for all other
    // characters.
    if (window.chars[0] != ' ') return keys.size();
    for (size_t k = 0; k < keys.size(); ++k) {
        const char* text = keys[k].text;
        const size_t length = std::strlen(text);
        // An empty text would match at every blank, and one longer than the window could not be
        // compared in full.
        if (length == 0 || length > KeyWindow::kSize) continue;
        bool equal = true;
        // The window runs backwards, so the key is compared from its end. For "Fuel Pit " (9
        // characters), chars[0] meets text[8], the blank, and chars[1] meets text[7], the 't'.
        // Only the ending is compared: a key whose text also ends a longer key matches there too,
        // so the longer one must come first in the table.
        for (size_t i = 0; i < length && equal; ++i) equal = window.chars[i] == text[length - 1 - i];
        if (equal) return k;
    }
    return keys.size();
}

int ReadTextLine(std::FILE* file, char* buffer, size_t size) {
    Terminate(buffer, size, 0);
    size_t kept = 0;
    int c = std::fgetc(file);
    for (; !EndsLine(c); c = std::fgetc(file)) {
        // Characters that do not fit are read and dropped, so the tail of an overlong line is not
        // searched for keys. One byte stays free for the terminator, and with a size of 0 nothing
        // is stored.
        if (c >= 32 && kept + 1 < size) buffer[kept++] = static_cast<char>(c);
    }
    return c;
}

int ReadFileNameLine(std::FILE* file, char* buffer, size_t size) {
    Terminate(buffer, size, 0);
    size_t kept = 0;
    // The size is tested before the next character is fetched. With a size of 16, the loop ends
    // after 15 kept characters and the result is 0 even if the line end comes right next; that
    // line end is left in the stream. A size of 0 or 1 reads nothing.
    while (kept + 1 < size) {
        const int c = std::fgetc(file);
        if (EndsLine(c)) return c;
        if (c >= 32 && EscapeLetterFor(static_cast<char>(c)) == 0) buffer[kept++] = static_cast<char>(c);
    }
    return 0;
}

void ReadClampedInt(std::FILE* file, int32_t& value, int32_t low, int32_t high) {
    ScanInt(file, value);
    value = value < low ? low : std::min(value, high);
}

void ReadClampedFloat(std::FILE* file, float& value, float low, float high) {
    ScanFloat(file, value);
    // A NaN would slip through both comparisons, so this clamp relies on ScanFloat delivering
    // finite numbers only.
    value = value < low ? low : std::min(value, high);
}

void ReadMaskedInt(std::FILE* file, int32_t& value, int32_t mask) {
    ScanInt(file, value);
    // Negative input is masked as two's complement: -1 sets every bit of the mask.
    value &= mask;
}

void ReadConfigKeys(std::FILE* file, std::span<const ConfigKey> keys, std::span<bool> seen,
                    const int32_t* welcomeZ) {
    // The window does not see what the value readers consume, so it still holds the last key's
    // text when the search goes on. Keys need not start a line. When one appears twice, each is
    // read in turn and the later readable value normally stands.
    KeyWindow window;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        window.Push(static_cast<char>(c));
        const size_t k = MatchKeyAtWindowEnd(window, keys);
        if (k == keys.size()) continue;
        // The flag tells that the key was present, even if its value could not be read. `seen` may
        // be shorter than the table, or empty when the caller does not need it.
        if (k < seen.size()) seen[k] = true;
        ReadKeyValue(file, keys[k], welcomeZ);
    }
}

// The lines that name no key: a damaged or hand-edited file. Blank lines do not count.
int CountIgnoredLines(std::FILE* file, std::span<const ConfigKey> keys) {
    int ignored = 0;
    std::string line;
    const auto endLine = [&] {
        const bool blank =
            std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
        // Like the reader, accepts a key anywhere in the line, closing blank included. A line such
        // as "Strategy" with nothing after it is therefore counted as ignored.
        const bool namesKey = std::any_of(keys.begin(), keys.end(), [&](const ConfigKey& key) {
            return key.text[0] != '\0' && line.find(key.text) != std::string::npos;
        });
        if (!blank && !namesKey) ++ignored;
        line.clear();
    };
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c == '\n')
            endLine();
        else if (c != '\r')
            line += static_cast<char>(c);
    }
    // Handles a last line without a line end. If the file did end with one, the line is empty here
    // and counts as blank.
    endLine();
    return ignored;
}

void SetConfigDefaults(std::span<const ConfigKey> keys) {
    for (const ConfigKey& key : keys) SetDefault(key);
}

bool WriteConfigKeys(std::FILE* file, std::span<const ConfigKey> keys) {
    bool allProtected = true;
    for (const ConfigKey& key : keys) {
        std::fputs(key.text, file);
        // A failed password does not stop the loop, so the keys after it are still written and the
        // table stays complete in the file.
        if (!WriteKeyValue(file, key)) {
            allProtected = false;
            LogF("cfg.txt : the password of \"%.*s\" could not be protected and is not saved",
                 static_cast<int>(std::strlen(key.text) - 1), key.text);
        }
    }
    return allProtected;
}

void ResetStrategyDefaults() {
    // The four strategy values are the table's only bytes.
    for (const ConfigKey& key : g_configKeys) {
        if (key.kind == CONFIG_BYTE) SetDefault(key);
    }
}

void KeepUserMpSpeedupOpt() {
    // Must be called before the setting is changed. Later calls do nothing until WriteConfigFile
    // puts the value back. Because -1 means nothing is kept, this works for values of 0 and above.
    if (g_userMpSpeedupOpt < 0) g_userMpSpeedupOpt = g_settings.mpSpeedupOpt;
}

void ReadConfigFile() {
    // Defaults come first because the readers leave a setting alone when its key is missing or its
    // number unreadable.
    SetConfigDefaults(g_configKeys);
    if (g_settingsListener) g_settingsListener->DefaultsSet();
    g_fullScreenModeIndex = -1;
    g_displayModeSlotIndex.fill(-1);

    std::array<bool, kConfigKeyCount> seen{};
    if (std::FILE* file = platform::OpenFile(kConfigFileName, "rt")) {
        // Removes the default, which is the running version, so that a file lacking the key is not
        // mistaken for one written by this program.
        g_settings.version[0] = '\0';
        ReadConfigKeys(file, g_configKeys, seen, &g_settings.welcomeZ);
        // CountIgnoredLines reads from the current position, and the first pass has left the
        // stream at its end.
        std::rewind(file);
        // The next save writes the file without them: say so once.
        if (const int ignored = CountIgnoredLines(file, g_configKeys); ignored > 0)
            LogF("%s : %d lines could not be read and are ignored", kConfigFileName, ignored);
        std::fclose(file);
        ApplyVersionRules();
    }
    // Runs with or without a file. When none was opened the flag is false, so the filter takes its
    // preset for new users.
    ApplyRulesAfterReading(seen[RowOf(&g_settings.mpFilter)]);
}

bool WriteConfigFile(bool reportFailure) {
    if (g_userMpSpeedupOpt >= 0) {
        // The running setting changes back as well, not just the saved text. Resetting the kept
        // value to -1 lets a later KeepUserMpSpeedupOpt record afresh.
        g_settings.mpSpeedupOpt = g_userMpSpeedupOpt;
        g_userMpSpeedupOpt = -1;
    }
    // Outputs started by a RaceLink program (mode 3) are not started again by the next run.
    if (g_settings.motionFeedMode == 3) g_settings.motionFeedMode = 0;
    if (g_settings.dashFeedMode == 3) g_settings.dashFeedMode = 0;

    platform::SaveFile save;
    if (save.Open(kConfigFileName, "wt", true)) {
        WriteConfigKeys(save.Stream(), g_configKeys);
        // The return value of WriteConfigKeys is not used: a password that could not be protected
        // has been logged, and the file is still committed with that value empty. A failed open or
        // commit leads on to the report below.
        if (save.Commit()) return true;
    }
    if (reportFailure) ReportFailedSave(kConfigFileName);
    return false;
}

} // namespace qv
