// The OpenGL backend's vertex programs as GLSL 330 texts.
//
// Every vertex program of the backend, generated for a vertex format or
// translated from a shader's instructions (gfx/vertex_shader_code.h), hands
// the fragment program the same outputs: `v_diffuse`, `v_specular` (colours
// 0..1), `v_tc0`, `v_tc1` (the two stages' coordinates) and `v_fog` (1 clear,
// 0 all fog); and each ends in `kGlslPositionExpression`, so two programs
// drawing the same positions meet in depth exactly (gl_Position is invariant).
// Pure text, no GL calls.
#pragma once

#include "gfx/device.h"
#include "gfx/vertex_shader_code.h"

#include <string>

namespace qv {

// Maps the engine's clip position `p` (z 0..1, y up) to GL's, flipped for
// the top-first targets and shifted half a pixel (`u_pixel`: 1 / the
// viewport's size) so pixel centres lie on integer coordinates.
inline constexpr const char* kGlslPositionExpression =
    "    gl_Position = vec4(p.x + u_pixel.x * p.w, u_pixel.y * p.w - p.y, 2.0 * p.z - p.w, p.w);\n";

// The GLSL of a shader: input register n at attribute location n (as the
// declaration lists them; a colour arrives as its bytes blue, green, red,
// alpha), the constants as `uniform vec4 c[96]`.
std::string VertexShaderGlsl(const VertexShaderCode& code, const ShaderDeclaration& declaration);

} // namespace qv
