/*
 * Gives each hook an empty body, so calling one changes nothing.
 */
#include "gfx/engine_hooks.h"

namespace qv {

void DeleteAllVertexShaders() {}
void BuildBitRunTables() {}
void DestroyAllMeshes() {}
void ResetShadowStageStates() {}
void DestroyShadowTextures() {}
void ForgetShadowTargets() {}

} // namespace qv
