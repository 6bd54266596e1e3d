// The builders of settings-file keys, one per kind of value: each subsystem
// lists its cfg.txt keys with them in its settings_keys.def
//     QV_CONFIG_KEY(Name, Int("Show FPS ", s.showFps, 0, 2, 1))
// and app/config_keys.cpp puts every key in the file's order.
#pragma once

#include "core/colours.h"
#include "core/settings.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::config_key {

// Like the other builders, this stores the field's address and not its value, so the field must
// outlive the key. The kind is what tells a reader of the key which type lies behind that address.
constexpr ConfigKey Version(const char* text, char (&field)[8]) {
    return {.text = text, .kind = CONFIG_VERSION, .value = field, .valueSize = sizeof field};
}

// The reference parameter makes a field of another type a compile error. The example at the top
// gives low 0, high 2, first default 1 and a valueSize of 4.
constexpr ConfigKey Int(const char* text, int32_t& field, int32_t low, int32_t high, int32_t byDefault) {
    return {.text = text,
            .kind = CONFIG_INT,
            .value = &field,
            .valueSize = sizeof field,
            .low = low,
            .high = high,
            .defaults = {byDefault}};
}

// Low and high are left at the defaults of ConfigKey, so they mean nothing for this kind.
constexpr ConfigKey Unclamped(const char* text, int32_t& field, int32_t byDefault) {
    return {.text = text,
            .kind = CONFIG_INT_UNCLAMPED,
            .value = &field,
            .valueSize = sizeof field,
            .defaults = {byDefault}};
}

// The mask travels in `high`, so code that reads a key must look at the kind before it takes
// `high` as an upper limit.
constexpr ConfigKey Masked(const char* text, int32_t& field, int32_t mask, int32_t byDefault) {
    return {.text = text,
            .kind = CONFIG_INT_MASKED,
            .value = &field,
            .valueSize = sizeof field,
            .high = mask,
            .defaults = {byDefault}};
}

// The limits are 32 bits wide but the field is one byte, so keep them within 0..255.
constexpr ConfigKey Byte(const char* text, uint8_t& field, int32_t low, int32_t high, int32_t byDefault) {
    return {.text = text,
            .kind = CONFIG_BYTE,
            .value = &field,
            .valueSize = sizeof field,
            .low = low,
            .high = high,
            .defaults = {byDefault}};
}

// Floats have limits and a default of their own in the key; the integer ones stay unset.
constexpr ConfigKey Float(const char* text, float& field, const char* format, float low, float high,
                          float byDefault) {
    return {.text = text,
            .kind = CONFIG_FLOAT,
            .value = &field,
            .valueSize = sizeof field,
            .floatLow = low,
            .floatHigh = high,
            .format = format,
            .floatDefault = byDefault};
}

// The array has decayed to a pointer here, so the size comes separately. It is narrowed to 16
// bits: a field of 65536 bytes would be recorded as 0.
constexpr ConfigKey TextOfKind(ConfigValueKind kind, const char* text, char* field, size_t size,
                               const char* byDefault) {
    return {.text = text,
            .kind = kind,
            .value = field,
            .valueSize = static_cast<uint16_t>(size),
            .textDefault = byDefault};
}

// N is deduced from the array, so the recorded size cannot disagree with the field, and a plain
// char pointer does not compile.
template <size_t N> constexpr ConfigKey Text(const char* text, char (&field)[N], const char* byDefault = "") {
    return TextOfKind(CONFIG_TEXT, text, field, N, byDefault);
}

// A std::array does not bind to the built-in array reference above; this overload produces the
// same key for it.
template <size_t N>
constexpr ConfigKey Text(const char* text, std::array<char, N>& field, const char* byDefault = "") {
    return TextOfKind(CONFIG_TEXT, text, field.data(), N, byDefault);
}

template <size_t N> constexpr ConfigKey Password(const char* text, char (&field)[N]) {
    return TextOfKind(CONFIG_PASSWORD, text, field, N, "");
}

template <size_t N> constexpr ConfigKey FileName(const char* text, char (&field)[N]) {
    return TextOfKind(CONFIG_FILE_NAME, text, field, N, "");
}

// A name that only a file with "Welcome Z " 0 may set.
constexpr ConfigKey HeldByWelcome(ConfigKey key) {
    // The key is a by-value copy, so this can wrap the result of any other builder.
    key.heldByWelcome = true;
    return key;
}

// One range serves all three parts. valueSize is 4 because it covers the flags byte too, which
// gets no default here.
constexpr ConfigKey Colour(const char* text, RgbColour& field, int32_t red, int32_t green, int32_t blue) {
    return {.text = text,
            .kind = CONFIG_COLOUR,
            .value = &field,
            .valueSize = sizeof field,
            .low = 0,
            .high = 255,
            .defaults = {red, green, blue}};
}

// The defaults are stored with width and height last. All four are plain integers, so arguments in
// the wrong order still compile.
constexpr ConfigKey Mode(const char* text, DisplayModeInfo& field, int32_t sixteenBit, int32_t refreshRate,
                         int32_t width, int32_t height) {
    return {.text = text,
            .kind = CONFIG_MODE,
            .value = &field,
            .valueSize = sizeof field,
            .defaults = {sixteenBit, refreshRate, width, height}};
}

} // namespace qv::config_key
