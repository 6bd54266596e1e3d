// The vertex shaders of the mesh passes and their table.
//
// A shader is chosen by a type (0-16: which lighting and which texture
// coordinates a pass needs, `MeshShaderNumber` in gfx/mesh.h) and a variant
// (bit 0 pre-lit vertices, bit 1 doubled colour). The engine writes each one
// as a version 1.1 assembly text from fixed fragments (gfx/vertex_shader_code.h
// reads that language), reading the constant registers of gfx/transforms.h,
// and creates it on first use. A text that does not assemble, or a shader the
// device does not create, shows one box and leaves the vertex type's FVF code
// in the slot: that pass draws with fixed-function processing until the next
// device reset empties the table. The head of every text depends on whether fog
// is allowed ("Haze Effect "), so a change of it reaches the shaders only
// through a reset. Main thread only.
#pragma once

#include "gfx/device.h"

#include <cstdint>
#include <string>

namespace qv {

inline constexpr int32_t kVertexShaderTypeCount = 17;

// The text of a shader type and variant, with or without the fog output.
std::string VertexShaderText(int32_t type, int32_t variant, bool fogAllowed);
// The vertex type the shader's declaration describes (gfx/vertex_buffers.h).
int32_t VertexTypeOfShader(int32_t type, int32_t variant);
// Stream 0: position v0 (3 floats, 4 for screen positions), normal v3,
// diffuse v5, specular v6, texture sets v8 and v9.
ShaderDeclaration BuildShaderDeclaration(uint32_t fvf);
// The created shader, or the vertex type's FVF code after a failure (shown
// in a box "Could not compile vertex shader" or "Could not create vertex shader").
ShaderValue AssembleVertexShader(const std::string& text, const ShaderDeclaration& declaration,
                                 int32_t vertexType);

// The slot of (type, variant), built on first use; 0 without a device.
ShaderValue VertexShaderFor(int32_t type, int32_t variant);
// Builds the shader on first use and makes it current.
void SelectVertexShader(int32_t type, bool preLit, bool modulate2x);
// Deletes every created shader and empties the table (before a device reset).
void DeleteAllVertexShaders();

} // namespace qv
