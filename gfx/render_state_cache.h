// The render-state cache: every render state, texture-stage state and the
// current vertex shader go through it, so the device only hears of changes.
//
// A change is queued (16 render states, and 16 per stage; a full queue is
// flushed first) and sent by `FlushRenderStates` only when it differs from
// what the device holds. The engine flushes before every draw and at the end
// of a scene. Initialised with the device, forced to the device after a reset
// and shut down with it. Fog (one colour, a linear range and a mode that
// picks the colour a pass needs) and the per-frame texture filter of stage 0
// are applied through it. Main thread only.
#pragma once

#include "gfx/device.h"

#include <cstdint>

namespace qv {

struct StateSlot {
    uint32_t device = 0;
    uint32_t requested = 0;
    int32_t queueSlot = -1;
};

struct StatePair {
    uint32_t state = 0;
    uint32_t value = 0;
};

inline constexpr int32_t kStateQueueLength = 16;

struct RenderStateCache {
    StateSlot renderStates[kRenderStateCount];
    StatePair renderQueue[kStateQueueLength];
    int32_t renderQueueCount = 0;
    StateSlot stageStates[kStageCount][kStageStateCount];
    StatePair stageQueues[kStageCount][kStateQueueLength];
    int32_t stageQueueCounts[kStageCount] = {};
    bool initialised = false;
    bool justRestored = false;
    int64_t currentShader = -1; // -1 unknown
};

extern RenderStateCache g_stateCache;

// Queues a change; returns the value.
uint32_t SetRenderStateCached(uint32_t state, uint32_t value);
void SetTextureStageStateCached(uint32_t stage, uint32_t state, uint32_t value);
inline uint32_t SetRenderStateCachedFloat(uint32_t state, float value) {
    uint32_t bits;
    __builtin_memcpy(&bits, &value, 4);
    return SetRenderStateCached(state, bits);
}
void FlushRenderStates();
// -1 when already initialised.
int32_t InitRenderStateCache();
void ForceRenderStates();
// -1 when not initialised.
int32_t ShutdownRenderStateCache();
void SetVertexShaderCached(ShaderValue value);
void ResetVertexShaderCache();

// --- fog ---
struct FogRecord {
    uint8_t allowed = 0;
    uint32_t colour = 0;
    int32_t mode = 0;
};
extern FogRecord g_fog;

void SetFogEnabled(uint8_t allowed);
void SetFogMode(int32_t mode);
void SetFogRange(uint32_t colour, float start, float end);

// Stage 0's filters from "Mip Filter " (every frame, after the scene began).
void ApplyTextureFilterSetting();

} // namespace qv
