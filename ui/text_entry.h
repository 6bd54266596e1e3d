// Text entry: which characters a typed line takes.
#pragma once

#include <cstdint>

namespace qv {

// 32..126 and 128..255.
constexpr bool IsTypableChar(int32_t code) {
    return (code >= 32 && code <= 126) || (code >= 128 && code <= 255);
}

} // namespace qv
