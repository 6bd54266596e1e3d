// What a body's step does to the program around the race (store packets and
// frames, message lines, interface sounds, the hot-lap check), kept in order
// while the step runs ahead of its turn and done at its turn.
//
// The physics list starts the steps of several bodies before the ones ahead
// of them in the list have ended (vehicle/physics_object_list.h): each such
// step's first part sends its effects to the body's queue, and the queue runs
// where the step would have run had the bodies stepped one after the other.
// The functions that make such effects ask DeferEffect first. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// Does an effect again from the bytes it was kept with.
using EffectReplay = void (*)(const uint8_t* bytes, uint32_t size);

class EffectQueue {
public:
    void Add(EffectReplay replay, const void* bytes, uint32_t size);
    // Does the kept effects in order (effects happening at once meanwhile)
    // and empties the queue.
    void Run();
    bool Empty() const { return bytes_.empty(); }
    // Room for this many bytes of effects, so that adding them allocates nothing.
    void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }

private:
    std::vector<uint8_t> bytes_; // per effect: the replay, the size, the bytes
};

// Effects from now on go to `queue`; null: they happen at once.
void DeferEffectsTo(EffectQueue* queue);
// True when a queue takes effects: the effect is kept there, and the caller
// does nothing now.
bool DeferEffect(EffectReplay replay, const void* bytes, uint32_t size);
// Whether a queue takes effects now.
bool EffectsDeferred();

} // namespace qv
