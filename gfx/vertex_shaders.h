// The vertex shaders generated for the mesh passes and their table.
//
// The generator and the table come with the shader work; until then no
// shader is ever created, so the table is always empty.
#pragma once

namespace qv {

// Deletes every created shader and empties the table (before a device reset).
void DeleteAllVertexShaders();

} // namespace qv
