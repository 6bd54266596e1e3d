/*
 * Turns the one- or two-byte codes of a named code page into 16-bit Unicode values through one
 * iconv handle, opened by the constructor and closed by the destructor. Both Character overloads
 * only pack their bytes for Convert. Convert is const yet changes the handle's conversion state,
 * so two threads must not share one object.
 */
#include "tools/datagen/code_page_maps.h"

#include <iconv.h>

#include <array>

namespace qv::datagen {

CodePageMap::CodePageMap(const char* iconvName) {
    // Naming the byte order keeps iconv from writing a byte order mark, which Convert would count
    // as a second character.
    iconv_t converter = iconv_open("UTF-32LE", iconvName);
    // iconv_open reports failure as -1, not null; leaving the member null makes Convert return 0.
    if (converter != reinterpret_cast<iconv_t>(-1)) toUnicode_ = converter;
}

CodePageMap::~CodePageMap() {
    if (toUnicode_) iconv_close(static_cast<iconv_t>(toUnicode_));
}

char32_t CodePageMap::Character(uint8_t byte) const {
    const char bytes[1] = {static_cast<char>(byte)};
    return Convert(bytes, 1);
}

char32_t CodePageMap::Character(uint8_t lead, uint8_t trail) const {
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    return Convert(bytes, 2);
}

char32_t CodePageMap::Convert(const char* bytes, size_t size) const {
    if (!toUnicode_) return 0;
    auto converter = static_cast<iconv_t>(toUnicode_);
    // Back to the initial state, so an incomplete sequence from an earlier call cannot affect this
    // one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::array<char, 16> out{};
    char* in = const_cast<char*>(bytes);
    size_t inLeft = size;
    char* outPointer = out.data();
    size_t outLeft = out.size();
    // The bytes must make exactly one character, all of them used.
    if (iconv(converter, &in, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
        out.size() - outLeft != 4) {
        return 0;
    }
    // Assembled low byte first: AC 20 00 00 gives 0x20AC.
    const char32_t character = static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 |
                               static_cast<uint8_t>(out[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(out[3])) << 24;
    return character > 0xFFFF ? 0 : character;
}

} // namespace qv::datagen
