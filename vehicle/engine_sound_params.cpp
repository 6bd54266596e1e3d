#include "vehicle/engine_sound_params.h"

#include <cmath>

namespace qv {

namespace {

constexpr std::array<float, kEngineSoundValueCount> kDefaultSoundValues = {
    40, 0.5f, 0.2f, 0.05f, 2, 0.1f, 0.1f, 0, 150000, 1,   0.8f, 0.6f, 0.8f, 6000, 1,
    0.8f, 0.6f, 0.6f, 0.3f, 0.6f, 1, 0.6f, 0.9f, 0.9f, 0.9f, 0.9f, 0.02f, 0.08f, 1,
};

constexpr std::array<EngineSoundValueRange, kEngineSoundValueCount> kSoundValueRanges = {{
    {20, 50},         // exhaust pipe tone
    {0, 1},           // tone variation
    {0.15f, 0.5f},    // silencers
    {0, 0.05f},       // unevenness
    {1, 3},           // exhaust pulse tone
    {0.1f, 1},        // off power tone
    {0.1f, 1},        // off power volume
    {0, 1},           // idle volume boost
    {50000, 150000},  // turbo recorded speed
    {0.1f, 2},        // turbo volume
    {0.5f, 0.9f},     // turbo muffler
    {0.1f, 2},        // dump valve volume
    {0.5f, 0.9f},     // dump valve muffler
    {500, 10000},     // gear whine recorded speed
    {0.1f, 2},        // gear whine volume
    {0.5f, 0.9f},     // gear whine muffler
    {0.1f, 2},        // air intake volume
    {0.5f, 0.9f},     // air intake muffler
    {0.1f, 2},        // gear shift volume
    {0.5f, 0.9f},     // gear shift muffler
    {0.1f, 2},        // starter volume
    {0.5f, 0.9f},     // starter muffler
    {0.5f, 6},        // exhaust volume
    {0.8f, 0.95f},    // cockpit muffling
    {0.5f, 1},        // wind volume
    {0.5f, 1},        // skid volume
    {0, 1},           // header mix
    {0, 1},           // collector mix
    {0, 1},           // tail mix
}};

// The synthesis numbers the pipes of one bank 0..11.
constexpr float kHighestPipe = 11;

} // namespace

void EngineSoundParams::SetDefaults() {
    soundValues = kDefaultSoundValues;
    soundBytes[SOUNDBYTE_HEADER_PITCH] = 6;
    soundBytes[SOUNDBYTE_COLLECTOR_PITCH] = 12;
    soundBytes[SOUNDBYTE_TAIL_PITCH] = 0;
}

const std::array<EngineSoundValueRange, kEngineSoundValueCount>& EngineSoundValueRanges() {
    return kSoundValueRanges;
}

bool IsUsableEngineSoundValue(int32_t index, float value) {
    if (!std::isfinite(value)) return false;
    switch (index) {
    case SOUNDVAL_TURBO_RECORDED_SPEED:
    case SOUNDVAL_GEAR_WHINE_RECORDED_SPEED:
        return value != 0;
    case SOUNDVAL_UNEVENNESS:
        return kHighestPipe * value + 1 > 0;
    default:
        return true;
    }
}

} // namespace qv
