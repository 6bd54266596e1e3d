#include "gfx/shadow_textures.h"

namespace qv {

void ResetShadowStageStates() {}
void DestroyShadowTextures() {}
void ForgetShadowTargets() {}

} // namespace qv
