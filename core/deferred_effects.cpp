/*
 * Holds effects back as byte records and replays them later in the order they were added.
 * DeferEffect copies into the queue chosen by DeferEffectsTo, or returns false when there is none,
 * so the caller knows nothing was stored.
 */
#include "core/deferred_effects.h"

#include <cstddef>
#include <cstring>

namespace qv {
namespace {

EffectQueue* g_effectQueue = nullptr;

struct EffectHeader {
    EffectReplay replay;
    uint32_t size;
};

} // namespace

void EffectQueue::Add(EffectReplay replay, const void* bytes, uint32_t size) {
    const EffectHeader header{replay, size};
    const size_t at = bytes_.size();
    bytes_.resize(at + sizeof header + size);
    std::memcpy(bytes_.data() + at, &header, sizeof header);
    if (size > 0) std::memcpy(bytes_.data() + at + sizeof header, bytes, size);
}

void EffectQueue::Run() {
    EffectQueue* const deferring = g_effectQueue;
    // With no queue set, an effect deferred during replay is refused instead of growing bytes_
    // under the loop.
    g_effectQueue = nullptr;
    for (size_t at = 0; at < bytes_.size();) {
        EffectHeader header;
        // Records are packed without padding, so a header may be misaligned and is copied out.
        std::memcpy(&header, bytes_.data() + at, sizeof header);
        at += sizeof header;
        header.replay(bytes_.data() + at, header.size);
        at += header.size;
    }
    bytes_.clear();
    g_effectQueue = deferring;
}

void DeferEffectsTo(EffectQueue* queue) {
    g_effectQueue = queue;
}

bool EffectsDeferred() {
    return g_effectQueue != nullptr;
}

bool DeferEffect(EffectReplay replay, const void* bytes, uint32_t size) {
    if (g_effectQueue == nullptr) return false;
    g_effectQueue->Add(replay, bytes, size);
    return true;
}

} // namespace qv
