// The characters of the Windows code pages the font maps, read through iconv.
#pragma once

#include <cstdint>
#include <string>

namespace qv::datagen {

class CodePageMap {
public:
    explicit CodePageMap(const char* iconvName);
    CodePageMap(const CodePageMap&) = delete;
    CodePageMap& operator=(const CodePageMap&) = delete;
    ~CodePageMap();

    bool Valid() const { return toUnicode_ != nullptr; }
    // The Unicode character of one byte, or of a lead and a trail byte; 0 when
    // the bytes are not a character of the page (or one beyond 16 bits).
    char32_t Character(uint8_t byte) const;
    char32_t Character(uint8_t lead, uint8_t trail) const;

private:
    char32_t Convert(const char* bytes, size_t size) const;

    void* toUnicode_ = nullptr;
};

} // namespace qv::datagen
