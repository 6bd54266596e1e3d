/*
 * Bounded copies into fixed fields, number parsing, caseless comparison and time formatting.
 * ParseInt and ParseFloat both pass through SkipBlanksAndSign, and ParseFloat works on a copy made
 * by CopyStringPadded. The caseless functions fold letters with AsciiUpper, which changes only a
 * to z, so other bytes must match exactly. The two time formatters print ordinary digits first and
 * then move them to font glyphs with ShiftCharacters. Nothing is kept between calls.
 */
#include "core/string_helpers.h"

#include "core/data_file.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qv {

namespace {

// The characters "%d" and "%f" skip before a number.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Reads a leading blank run and sign; returns true for a minus.
bool SkipBlanksAndSign(const char*& text) {
    while (IsBlank(*text)) ++text;
    const bool negative = *text == '-';
    // At most one sign is taken, so "+-5" leaves the pointer on the minus and both callers then
    // give 0.
    if (*text == '-' || *text == '+') ++text;
    return negative;
}

// Adds `shift` to every character code of the text, wrapping within a byte.
void ShiftCharacters(char* text, size_t length, int32_t shift) {
    // The uint8_t cast makes the code 0 to 255 before the addition, and the cast back keeps the
    // low byte: '0' (48) shifted by 112 becomes 160.
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(static_cast<uint8_t>(text[i]) + shift);
}

} // namespace

void CopyStringPadded(char* out, const char* text, size_t size) {
    if (size == 0) return;
    const size_t length = strnlen(text, size - 1);
    std::memcpy(out, text, length);
    // length is at most size - 1, so at least one zero is written as the terminator.
    std::memset(out + length, 0, size - length);
}

void WritePaddedString(DataFile& stream, const char* text, size_t count) {
    if (count > 0) WriteDataString(stream, text, count);
}

size_t CopyWithoutQuotes(char* out, size_t outSize, const char* text, size_t count) {
    if (outSize == 0) return 0;
    size_t written = 0;
    // A quote uses up count but takes no room in out, and the last byte stays free for the
    // terminator.
    for (size_t in = 0; in < count && text[in] != 0 && written + 1 < outSize; ++in) {
        if (text[in] != '"') out[written++] = text[in];
    }
    out[written] = 0;
    return written;
}

int32_t ParseInt(const char* text) {
    const bool negative = SkipBlanksAndSign(text);
    // The magnitude is held just past the 32-bit range, enough to clamp it.
    constexpr int64_t kMagnitudeCap = int64_t{1} << 32;
    int64_t magnitude = 0;
    // Once the cap is reached further digits leave it there, so a long run cannot overflow:
    // 99999999999 is held at 4294967296 and later clamped to 2147483647.
    for (; IsDigit(*text); ++text) magnitude = std::min(magnitude * 10 + (*text - '0'), kMagnitudeCap);
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool ParseWholeNumber(std::string_view text, int32_t& value) {
    if (text.empty()) return false;
    int64_t number = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return false;
        number = number * 10 + (c - '0');
        // Checking after each digit keeps number small enough for the next multiplication; on
        // failure value is left untouched.
        if (number > std::numeric_limits<int32_t>::max()) return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

float ParseFloat(const char* text) {
    constexpr size_t kMostCharacters = 15;
    char number[kMostCharacters + 1] = {};
    // The private copy lets commas be replaced, as from_chars accepts only a point.
    CopyStringPadded(number, text, sizeof number);
    for (char& c : number) {
        if (c == ',') c = '.';
    }

    const char* digits = number;
    const bool negative = SkipBlanksAndSign(digits);
    // from_chars would itself accept "inf", "nan" or a second minus, so a digit, or a point and a
    // digit, must come first.
    if (!IsDigit(digits[0]) && !(digits[0] == '.' && IsDigit(digits[1]))) return 0.0f;

    float value = 0.0f;
    const char* end = number + std::strlen(number);
    const auto [parsedEnd, error] = std::from_chars(digits, end, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Only an exponent takes 15 characters out of the float range.
        const char* exponent = std::find_if(digits, parsedEnd, [](char c) { return c == 'e' || c == 'E'; });
        // from_chars leaves value unchanged when out of range, so the exponent's sign picks the
        // result: 1e-60 gives 0 and 1e60 gives FLT_MAX.
        const bool tiny = exponent + 1 < parsedEnd && exponent[1] == '-';
        value = tiny ? 0.0f : FLT_MAX;
    } else if (error != std::errc{}) {
        return 0.0f;
    }
    return negative ? -value : value;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != 0; ++text, ++prefix) {
        if (AsciiUpper(*text) != AsciiUpper(*prefix)) return false;
    }
    return true;
}

bool EqualsNoCase(std::string_view a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    return true;
}

const char* PluralSuffix(int32_t n) {
    return n == 1 ? "" : "s";
}

bool NumberPlateDiffers(const char* a, const char* b) {
    constexpr int kPlateCharacters = 8;
    for (int i = 0; i < kPlateCharacters; ++i) {
        if (a[i] != b[i]) return true;
        // Both bytes are zero here, and whatever follows the shared terminator is ignored.
        if (a[i] == 0) return false;
    }
    return false;
}

void FormatRaceTime(char* out, size_t size, const char* prefix, bool blank, int32_t hundredths,
                    int32_t glyphSet) {
    if (size == 0) return;
    if (hundredths < 0) hundredths = 0;
    // An hour is 360000 hundredths and a minute 6000: 372345 splits into 1, 2, 3 and 45, printed
    // as 1:02:03.45.
    const int32_t hours = hundredths / 360000;
    const int32_t minutes = hundredths % 360000 / 6000;
    const int32_t seconds = hundredths % 6000 / 100;
    const int32_t fraction = hundredths % 100;
    const char* separator = blank ? " " : "";
    const int length = hours != 0 ? std::snprintf(out, size, "%s%s%d:%02d:%02d.%02d", prefix, separator,
                                                  hours, minutes, seconds, fraction)
                                  : std::snprintf(out, size, "%s%s%d:%02d.%02d", prefix, separator, minutes,
                                                  seconds, fraction);
    // snprintf returns the length the full text would need, so it is cut to what out holds; the
    // terminator is not shifted.
    if (glyphSet != 0 && length > 0)
        ShiftCharacters(out, std::min(static_cast<size_t>(length), size - 1), 16 * glyphSet + 80);
}

void FormatClock(ClockTexts& out, ClockTime local, ClockTime utc, bool twelveHourClock) {
    constexpr int32_t kDashboardDigitShift = 112;
    int localLength;
    if (twelveHourClock) {
        // Hours 0 and 12 both show as 12, and 13 as 1.
        const int32_t hour = local.hour % 12 == 0 ? 12 : local.hour % 12;
        localLength = std::snprintf(out.local, sizeof out.local, "%d:%.2d", hour, local.minute);
    } else {
        localLength = std::snprintf(out.local, sizeof out.local, "%.2d:%.2d", local.hour, local.minute);
    }
    const int utcLength = std::snprintf(out.utc, sizeof out.utc, "%.2d:%.2d", utc.hour, utc.minute);
    ShiftCharacters(out.local, std::min<size_t>(localLength, sizeof out.local - 1), kDashboardDigitShift);
    ShiftCharacters(out.utc, std::min<size_t>(utcLength, sizeof out.utc - 1), kDashboardDigitShift);
}

int32_t FindWordNoCase(std::string_view word, std::span<const char* const> list) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (EqualsNoCase(word, list[i])) return static_cast<int32_t>(i);
    }
    return -1;
}

} // namespace qv
