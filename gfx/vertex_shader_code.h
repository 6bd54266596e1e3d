// The vertex shader assembly the engine writes, read into instructions.
//
// The mesh passes' shaders are texts in the version 1.1 vertex shader
// assembly (gfx/vertex_shaders.h writes them). `AssembleShaderText` reads the
// subset of that language the engine uses: the "vs.1.1" header, then one
// instruction a line (blank lines allowed) out of mov, add, sub, mul, mad,
// dp3, max, min, rsq and m4x4; destinations r0-r11, oPos, oD0-oD1, oT0-oT7
// and oFog with an optional write mask; sources v0-v15, c0-c95 and r0-r11,
// optionally negated, with an optional swizzle (fewer than four components
// repeat the last one). Anything else is refused with the reason. A device
// backend turns the instructions into its own program; the meaning is the
// language's: inputs a declaration leaves out read (0, 0, 0, 1), a 3-float
// position reads w = 1, colour outputs are clamped to 0..1, rsq takes the
// absolute value of its source's last component, outputs never written read
// (0, 0, 0, 1). Pure code, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class ShaderFile : uint8_t {
    INPUT,    // v0-v15
    CONSTANT, // c0-c95
    TEMP,     // r0-r11
    POSITION, // oPos
    COLOUR,   // oD0, oD1
    TEXTURE,  // oT0-oT7
    FOG,      // oFog (its x is the fog factor)
};

inline constexpr uint8_t kShaderInputCount = 16;
inline constexpr uint8_t kShaderConstantCount = 96;
inline constexpr uint8_t kShaderTempCount = 12;
inline constexpr uint8_t kShaderColourCount = 2;
inline constexpr uint8_t kShaderTextureCount = 8;

enum class ShaderOp : uint8_t { MOV, ADD, SUB, MUL, MAD, DP3, MAX, MIN, RSQ, M4X4 };

struct ShaderSource {
    ShaderFile file = ShaderFile::TEMP;
    uint8_t index = 0;
    std::array<uint8_t, 4> swizzle{0, 1, 2, 3}; // component read for x, y, z, w
    bool negate = false;
};

struct ShaderDestination {
    ShaderFile file = ShaderFile::TEMP;
    uint8_t index = 0;
    uint8_t mask = 0xF; // bit 0 x ... bit 3 w
};

struct ShaderInstruction {
    ShaderOp op = ShaderOp::MOV;
    ShaderDestination destination;
    std::array<ShaderSource, 3> sources{};
    uint8_t sourceCount = 0; // m4x4: the second source is the first of four constants
};

struct VertexShaderCode {
    std::vector<ShaderInstruction> instructions;
};

// The sources an operation takes.
uint8_t SourceCountOf(ShaderOp op);

// False with `error` ("line 3: unknown instruction 'dp4'") when the text is
// outside the subset; `out` then holds the lines read so far.
bool AssembleShaderText(std::string_view text, VertexShaderCode& out, std::string& error);

} // namespace qv
