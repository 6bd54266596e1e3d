// The device contract: which states and values the engine may send, what a
// fresh device holds, and the vertex sizes of formats and declarations.
//
// Both backends implement exactly what these tables allow, and the recording
// device refuses the rest; docs/graphics-device.md lists the same in words.
// A state the engine never sets admits only the value a fresh device holds,
// which the state cache sends back after a reset. Adding a value means adding
// it here, to the document and to every backend together.
#pragma once

#include "gfx/device.h"

#include <cstdint>

namespace qv {

// The render-state numbers the device defines (7-10, 14-16, 19, 20, 22-30, ...).
bool IsDefinedRenderState(uint32_t state);
// The stage-state numbers the state cache keeps (1-6, 11, 13-28).
bool IsCachedStageState(uint32_t state);

// What a fresh device (and a reset one) holds.
uint32_t DefaultRenderStateValue(uint32_t state);
uint32_t DefaultStageStateValue(uint32_t stage, uint32_t state);

bool IsAllowedRenderStateValue(uint32_t state, uint32_t value);
bool IsAllowedStageStateValue(uint32_t stage, uint32_t state, uint32_t value);
// Source and destination blend of a blended draw.
bool IsAllowedBlendPair(uint32_t source, uint32_t destination);
bool IsAllowedTextureFormat(Format format);

// Bytes of one vertex of an FVF code (0 for a code the engine never uses).
uint32_t StrideOfFvf(uint32_t fvf);
uint32_t StrideOfDeclaration(const ShaderDeclaration& declaration);

// Bytes per pixel of an uncompressed format; 0 for the block formats.
uint32_t BytesPerPixel(Format format);
bool IsBlockFormat(Format format);
// Bytes of one level of `width` x `height` and the pitch of its rows (a row
// of 4 x 4 blocks for the block formats).
uint32_t LevelBytes(Format format, uint32_t width, uint32_t height);
uint32_t LevelPitch(Format format, uint32_t width);

inline uint32_t FloatBits(float value) {
    uint32_t bits;
    __builtin_memcpy(&bits, &value, 4);
    return bits;
}
inline float BitsFloat(uint32_t bits) {
    float value;
    __builtin_memcpy(&value, &bits, 4);
    return value;
}

} // namespace qv
