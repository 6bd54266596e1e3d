// Meshes: named vertex and index buffers with their parts and draw groups.
//
// Meshes come with the mesh work; until then none exists, so there is
// nothing to destroy and the bit-run tables that draw queued groups have
// nothing to serve.
#pragma once

namespace qv {

// The tables that turn a queued-group mask into runs (at pre-initialisation).
void BuildBitRunTables();
void DestroyAllMeshes();

} // namespace qv
