// Small text helpers that every part of the system uses: fixed-field copies
// and writes, number parsers that do not depend on the locale, and the
// race-time and clock formatters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

struct DataFile;

// Copies at most size - 1 characters and fills the rest of the `size` bytes
// with zeros, so the result is always terminated.
void CopyStringPadded(char* out, const char* text, size_t size);
// A field of `count` bytes: at most count - 1 characters of the text, then zeros.
void WritePaddedString(DataFile& stream, const char* text, size_t count);
// Copies the first `count` characters of the text (fewer when it ends sooner)
// leaving out every double quote, at most outSize - 1 of them, and terminates
// the result. Returns the number of characters written.
size_t CopyWithoutQuotes(char* out, size_t outSize, const char* text, size_t count);

// The decimal integer at the start of the text after leading blanks, with an
// optional sign; 0 when there is none. Values beyond the 32-bit range give
// the nearest end of it.
int32_t ParseInt(const char* text);
// The whole text as a decimal number of digits alone: no blank, sign or
// anything after them. False for any other text or a value past 32 bits.
bool ParseWholeNumber(std::string_view text, int32_t& value);
// The decimal float in the first 15 characters of the text, a comma taken as
// the decimal point (so 1,5 and 1.5 both give 1.5): leading blanks, a sign,
// digits with an optional point, an optional exponent. 0 when there is none.
// Never infinite or NaN: words like "inf" are not numbers, and a value beyond
// the float range gives the largest finite float of its sign.
float ParseFloat(const char* text);
// True when the text begins with the prefix, letters compared without case.
bool StartsWithNoCase(const char* text, const char* prefix);
// The same word in ASCII letters of either case.
bool EqualsNoCase(std::string_view a, const char* b);
// "" for 1, "s" for any other count.
const char* PluralSuffix(int32_t n);
// Compares two 8-character number-plate fields (as player records hold them)
// up to a terminator present in both; true when they differ.
bool NumberPlateDiffers(const char* a, const char* b);

// A time given in hundredths as "1:02:03.45" or, under an hour, "2:03.45",
// after the prefix and, with `blank`, one blank. A negative time counts as 0.
// A glyph set other than 0 adds 16 x set + 80 to every character code of the
// result, moving it into the font's digit glyphs. Writes at most size - 1
// characters and a terminator.
void FormatRaceTime(char* out, size_t size, const char* prefix, bool blank, int32_t hundredths,
                    int32_t glyphSet);

struct ClockTime {
    int32_t hour; // 0..23
    int32_t minute;
};

// The dashboard clock: the local time of day and UTC, in the dashboard digit glyphs.
struct ClockTexts {
    char local[8];
    char utc[8];
};

// Local time as "07:05", or with the 12-hour clock as "7:05" (0 shown as 12);
// UTC always as "07:05". Every character is moved by 112 into the dashboard
// digit glyphs.
void FormatClock(ClockTexts& out, ClockTime local, ClockTime utc, bool twelveHourClock);

// The index of the word in the list, case ignored; -1 when it is not there.
int32_t FindWordNoCase(std::string_view word, std::span<const char* const> list);

} // namespace qv
