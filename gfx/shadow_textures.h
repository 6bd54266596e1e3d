// Shadow textures, their casters and targets, and the stage states of the
// shadow passes.
//
// A caster is a shadow texture and the projection that takes world
// positions to its texture coordinates; the scene fills them each frame and
// sets the active count. Rendering the shadow tiles comes with the shadow
// work; until then no shadow texture or target is made, so there is nothing
// to destroy or forget.
#pragma once

#include "gfx/transforms.h"

#include <array>
#include <cstdint>

namespace qv {

struct TextureObject;

inline constexpr int32_t kMaxShadowCasters = 32;

struct ShadowCaster {
    TextureObject* texture = nullptr;
    Matrix4x4 projection; // world to shadow texture coordinates (divided by w)
};
extern std::array<ShadowCaster, kMaxShadowCasters> g_shadowCasters;
extern int32_t g_activeShadowCasters;

// Caster n's texture on stage 0 or 1, c80 + 4 x stage = transposed (world x
// its projection), border addressing with a white border.
void BindShadowStage(uint32_t stage, int32_t caster);
// Back to the stage states a frame starts with (after every shadow pass and
// at every scene begin).
void ResetShadowStageStates();
void DestroyShadowTextures();
void ForgetShadowTargets();

} // namespace qv
