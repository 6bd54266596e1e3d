#include "gfx/shadow_textures.h"

#include "gfx/device.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/textures.h"

namespace qv {

std::array<ShadowCaster, kMaxShadowCasters> g_shadowCasters;
int32_t g_activeShadowCasters = 0;

void BindShadowStage(uint32_t stage, int32_t caster) {
    if (caster < 0 || caster >= kMaxShadowCasters) return;
    const ShadowCaster& c = g_shadowCasters[static_cast<size_t>(caster)];
    SetTextureCached(stage, c.texture);
    Matrix4x4 m;
    g_transforms.world.Multiply(m, c.projection);
    m.Transpose();
    if (Device* device = ActiveDevice()) device->SetVertexShaderConstant(80 + 4 * stage, &m.m[0][0], 4);
    SetTextureStageStateCached(stage, TSS_ADDRESSU, TADDRESS_BORDER);
    SetTextureStageStateCached(stage, TSS_ADDRESSV, TADDRESS_BORDER);
    SetTextureStageStateCached(stage, TSS_BORDERCOLOR, 0xFFFFFFFF);
}

void ResetShadowStageStates() {
    for (uint32_t stage = 0; stage < 2; ++stage) {
        SetTextureStageStateCached(stage, TSS_ADDRESSU, TADDRESS_WRAP);
        SetTextureStageStateCached(stage, TSS_ADDRESSV, TADDRESS_WRAP);
    }
    SetTextureCached(1, nullptr);
    SetTextureStageStateCached(0, TSS_COLOROP, TOP_MODULATE);
    SetTextureStageStateCached(0, TSS_COLORARG1, TA_TEXTURE);
    SetTextureStageStateCached(0, TSS_COLORARG2, TA_DIFFUSE);
    SetTextureStageStateCached(1, TSS_COLOROP, TOP_DISABLE);
    SetTextureStageStateCached(1, TSS_ALPHAOP, TOP_DISABLE);
    SetRenderStateCached(RS_ALPHATESTENABLE, 0);
    SetRenderStateCached(RS_SPECULARENABLE, 0);
}

void DestroyShadowTextures() {}
void ForgetShadowTargets() {}

} // namespace qv
