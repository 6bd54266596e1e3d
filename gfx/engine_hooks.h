// The render engine's calls into parts of the graphics engine that are not
// built yet: the vertex-shader table, meshes and their bit-run tables, the
// shadow stages and shadow textures.
//
// Each does what it does while its owner holds nothing: no shader was ever
// created, no mesh or shadow texture exists and no shadow stage was bound,
// so there is nothing to delete, destroy or reset.
#pragma once

namespace qv {

// Vertex shaders: deletes every created shader and empties the table.
void DeleteAllVertexShaders();
// Meshes: the bit-run tables that draw queued mesh groups; all meshes.
void BuildBitRunTables();
void DestroyAllMeshes();
// Shadows: the stage states of the shadow passes; the shadow textures,
// targets and tiles.
void ResetShadowStageStates();
void DestroyShadowTextures();
void ForgetShadowTargets();

} // namespace qv
