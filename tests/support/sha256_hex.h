// A text's SHA-256 as the 64 lower-case hex digits a signed update list names it by.
#pragma once

#include "platform/crypto.h"

#include <cstdint>
#include <span>
#include <string>

namespace qv::test {

inline std::string Sha256Hex(const std::string& text) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte :
         platform::Sha256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 15];
    }
    return hex;
}

} // namespace qv::test
