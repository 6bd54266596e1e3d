/*
 * Holds for each render state and texture-stage state the value the device has and the value last
 * asked for, and turns the difference into device calls. The setters only note the wanted value
 * and queue the state; a flush walks the queue, compares and sends. Initialisation reads both
 * values from the device, and a forced pass sends the known states without comparing, for a device
 * that has been reset. Fog and the stage 0 filter work out their values and use the same setters,
 * while the vertex shader skips the queue and is sent at once.
 */
#include "gfx/render_state_cache.h"

#include "core/settings.h"
#include "gfx/device_contract.h"
#include "gfx/material.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"

namespace qv {

RenderStateCache g_stateCache;
FogRecord g_fog;

namespace {

// The value sent is the slot's latest, not the one in the queue entry, so a state set to 1 and
// then back to its old 0 between flushes costs no call. With a null device the slot still counts
// as sent.
void FlushRenderQueue(Device* device) {
    RenderStateCache& c = g_stateCache;
    for (int32_t i = 0; i < c.renderQueueCount; ++i) {
        StateSlot& slot = c.renderStates[c.renderQueue[i].state];
        slot.queueSlot = -1;
        if (slot.requested != slot.device) {
            if (device) device->SetRenderState(c.renderQueue[i].state, slot.requested);
            slot.device = slot.requested;
        }
    }
    c.renderQueueCount = 0;
}

void FlushStageQueue(Device* device, uint32_t stage) {
    RenderStateCache& c = g_stateCache;
    for (int32_t i = 0; i < c.stageQueueCounts[stage]; ++i) {
        StateSlot& slot = c.stageStates[stage][c.stageQueues[stage][i].state];
        slot.queueSlot = -1;
        if (slot.requested != slot.device) {
            if (device) device->SetTextureStageState(stage, c.stageQueues[stage][i].state, slot.requested);
            slot.device = slot.requested;
        }
    }
    c.stageQueueCounts[stage] = 0;
}

} // namespace

uint32_t SetRenderStateCached(uint32_t state, uint32_t value) {
    RenderStateCache& c = g_stateCache;
    if (state >= kRenderStateCount) return value;
    StateSlot& slot = c.renderStates[state];
    // queueSlot is -1 or the state's place in the queue, so a state waits there at most once and a
    // second change overwrites the first. Only a seventeenth different state finds the queue full.
    if (slot.queueSlot < 0) {
        if (c.renderQueueCount == kStateQueueLength) {
            FlushRenderQueue(ActiveDevice());
        }
        slot.queueSlot = c.renderQueueCount++;
        c.renderQueue[slot.queueSlot].state = state;
    }
    slot.requested = value;
    c.renderQueue[slot.queueSlot].value = value;
    return value;
}

void SetTextureStageStateCached(uint32_t stage, uint32_t state, uint32_t value) {
    RenderStateCache& c = g_stateCache;
    if (stage >= kStageCount || state >= kStageStateCount) return;
    StateSlot& slot = c.stageStates[stage][state];
    if (slot.queueSlot < 0) {
        if (c.stageQueueCounts[stage] == kStateQueueLength) {
            FlushStageQueue(ActiveDevice(), stage);
        }
        slot.queueSlot = c.stageQueueCounts[stage]++;
        c.stageQueues[stage][slot.queueSlot].state = state;
    }
    slot.requested = value;
    c.stageQueues[stage][slot.queueSlot].value = value;
}

void FlushRenderStates() {
    // Without a device (or before the cache read it) the queue only empties.
    Device* device = g_stateCache.initialised ? ActiveDevice() : nullptr;
    FlushRenderQueue(device);
    for (uint32_t stage = 0; stage < kStageCount; ++stage)
        if (g_stateCache.stageQueueCounts[stage] > 0) FlushStageQueue(device, stage);
}

// Each slot starts with requested equal to device, so nothing is sent until something changes.
// Changes queued earlier are dropped with the counts. Without a device to read it also returns -1.
int32_t InitRenderStateCache() {
    RenderStateCache& c = g_stateCache;
    if (c.initialised) return -1;
    Device* device = ActiveDevice();
    if (!device) return -1;
    for (uint32_t state = 0; state < kRenderStateCount; ++state) {
        const uint32_t value = IsDefinedRenderState(state) ? device->GetRenderState(state) : 0;
        c.renderStates[state] = {value, value, -1};
    }
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        for (uint32_t state = 0; state < kStageStateCount; ++state) {
            const uint32_t value = IsCachedStageState(state) ? device->GetTextureStageState(stage, state) : 0;
            c.stageStates[stage][state] = {value, value, -1};
        }
        c.stageQueueCounts[stage] = 0;
    }
    c.renderQueueCount = 0;
    c.currentShader = -1;
    c.initialised = true;
    return 0;
}

// Sends the requested values, queued ones included, so a change still waiting at a reset is not
// lost. Queue places are cleared along with the counts; otherwise a later set would trust a stale
// place and the change would not be flushed.
void ForceRenderStates() {
    RenderStateCache& c = g_stateCache;
    Device* device = ActiveDevice();
    c.justRestored = true;
    for (uint32_t state = 0; state < kRenderStateCount; ++state) {
        StateSlot& slot = c.renderStates[state];
        slot.queueSlot = -1;
        if (!IsDefinedRenderState(state)) continue;
        if (device) device->SetRenderState(state, slot.requested);
        slot.device = slot.requested;
    }
    c.renderQueueCount = 0;
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        for (uint32_t state = 0; state < kStageStateCount; ++state) {
            StateSlot& slot = c.stageStates[stage][state];
            slot.queueSlot = -1;
            if (!IsCachedStageState(state)) continue;
            if (device) device->SetTextureStageState(stage, state, slot.requested);
            slot.device = slot.requested;
        }
        c.stageQueueCounts[stage] = 0;
    }
}

int32_t ShutdownRenderStateCache() {
    if (!g_stateCache.initialised) return -1;
    // The flush comes before the flag is cleared, because without the flag it would empty the
    // queues and send nothing.
    FlushRenderStates();
    g_stateCache.initialised = false;
    return 0;
}

void SetVertexShaderCached(ShaderValue value) {
    if (g_stateCache.currentShader == static_cast<int64_t>(value)) return;
    g_stateCache.currentShader = value;
    if (Device* device = ActiveDevice()) device->SetVertexShader(value);
}

void ResetVertexShaderCache() {
    g_stateCache.currentShader = -1;
    ForgetCurrentMaterial();
}

// --- fog -----------------------------------------------------------------------------------------
void SetFogEnabled(uint8_t allowed) {
    g_fog.allowed = allowed;
    SetFogMode(g_fog.mode);
}

// The mode is stored even while fog is not allowed, so SetFogEnabled can bring it back later by
// passing it in again.
void SetFogMode(int32_t mode) {
    g_fog.mode = mode;
    if (g_fog.allowed == 0 || mode == 0) {
        SetRenderStateCached(RS_FOGENABLE, 0);
        return;
    }
    SetRenderStateCached(RS_FOGENABLE, 1);
    switch (mode) {
    case 1:
        SetRenderStateCached(RS_FOGCOLOR, g_fog.colour & 0xFFFFFF);
        break;
    case 2:
        // Halves the three channels in one shift; the mask drops the bit that falls from one
        // channel into the next, so 0xFF8040 gives 0x7F4020.
        SetRenderStateCached(RS_FOGCOLOR, (g_fog.colour >> 1) & 0x7F7F7F);
        break;
    case 3:
        SetRenderStateCached(RS_FOGCOLOR, 0x000000);
        break;
    case 4:
        SetRenderStateCached(RS_FOGCOLOR, 0xFFFFFF);
        break;
    case 5:
        SetRenderStateCached(RS_FOGCOLOR, 0x808080);
        break;
    default:
        break;
    }
}

void SetFogRange(uint32_t colour, float start, float end) {
    g_fog.colour = colour;
    const float range = end - start;
    // The first two numbers turn a distance d into (end - d) / range: start 100 and end 300 give
    // -0.005 and 1.5, which makes 0.5 at 200. start and end must differ.
    const float c90[4] = {-1.0f / range, end / range, 0.5f, 0.0f};
    if (Device* device = ActiveDevice()) device->SetVertexShaderConstant(90, c90, 1);
    SetRenderStateCached(RS_FOGVERTEXMODE, FOG_LINEAR);
    SetRenderStateCachedFloat(RS_FOGSTART, start);
    SetRenderStateCachedFloat(RS_FOGEND, end);
    SetFogMode(g_fog.mode);
}

// --- texture filter ------------------------------------------------------------------------------
void ApplyTextureFilterSetting() {
    ForgetAppliedLodBiasClasses();
    uint32_t filter = TEXF_LINEAR, mip = TEXF_POINT, anisotropy = 1;
    // The first call after ForceRenderStates uses the plain filter whatever the setting says. The
    // flag is spent here, so the next call follows the setting.
    if (g_stateCache.justRestored) {
        g_stateCache.justRestored = false;
    } else if (g_settings.mipFilter == 1) {
        mip = TEXF_LINEAR;
    } else if (g_settings.mipFilter >= 2) {
        filter = TEXF_ANISOTROPIC;
        mip = TEXF_LINEAR;
        anisotropy = static_cast<uint32_t>(g_settings.mipFilter);
    }
    SetTextureStageStateCached(0, TSS_MAGFILTER, filter);
    SetTextureStageStateCached(0, TSS_MINFILTER, filter);
    SetTextureStageStateCached(0, TSS_MIPFILTER, mip);
    SetTextureStageStateCached(0, TSS_MAXANISOTROPY, anisotropy);
    FlushRenderStates();
}

} // namespace qv
