// Keyframe animations: a list of keys, each holding one rigid transform per
// body part of the model the animation belongs to (the driver's body, animated
// track objects). They come from KXANIM files or embedded in the driver body
// file; choosing keys and blending them into a pose is the body-pose code's.
//
// Body form (also the embedded one): header word (i32), rate (f32), key count
// K (u16), transforms per key N (u16), then K keys of a time (f32) and N
// transforms (nine 16.16 matrix values row by row, three 16.16 position values).
#pragma once

#include "core/fixed_point.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

struct DataFile;
struct Screen;

inline constexpr char kKeyframeAnimMagic[] = "KXANIM";
inline constexpr int32_t kKeyframeAnimVersion = 251;
inline constexpr int32_t kOldestKeyframeAnimVersion = 249;
inline constexpr size_t kAnimTransformBytes = 48;
// Every key holds a transform for each part of the model, stored or not, so a
// few bytes of keys can ask for a great deal of memory: the transforms one
// file may make are bounded (48 MB, far beyond any real animation).
inline constexpr size_t kMaxAnimTransformsPerFile = size_t{1} << 20;

struct AnimKey {
    float time = 0;
    std::vector<FixedTransform> transforms; // one per body part of the model
};

struct KeyframeAnim {
    int32_t header = 0; // kept as read
    float rate = 1.0f;
    uint16_t spare = 0;
    std::vector<AnimKey> keys;

    // No keys, rate 1.
    void Reset() { *this = KeyframeAnim(); }
    void Clear() { Reset(); }

    // One key at time 0 holding `parts` (a model's parts as they stand), rate 1.
    void FromSnapshot(const std::vector<FixedTransform>& parts);

    // Reads an animation body for a model of `partCount` parts; parts beyond the
    // stored transforms get the identity, stored transforms beyond the parts are
    // passed over. False, with the stream marked failed and the animation
    // unchanged, when the keys do not fit in the rest of the stream, would make
    // more transforms than `transformBudget` has left (taken from it when read),
    // or a rate or time is not a finite number.
    bool Read(DataFile& stream, int32_t partCount, int32_t version, size_t& transformBudget);
    // Writes the body; every key must hold the same number of transforms.
    void Write(DataFile& stream) const;
    // Reads a KXANIM file. False when it cannot be opened (silently) or is damaged;
    // a version before kOldestKeyframeAnimVersion is shown over `screen` as a
    // file that could not be opened.
    bool LoadFile(const char* path, Screen* screen, int32_t partCount);
};

} // namespace qv
