// Shadow textures, their tiles and targets, and the stage states of the
// shadow passes.
//
// They come with the shadow work; until then no shadow texture or target
// exists and no shadow stage is ever bound, so there is nothing to destroy,
// forget or reset.
#pragma once

namespace qv {

// Back to the stage states a frame starts with (at every scene begin).
void ResetShadowStageStates();
void DestroyShadowTextures();
void ForgetShadowTargets();

} // namespace qv
