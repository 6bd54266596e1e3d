/*
 * Computes packed vertex colours in 16.16 fixed point from the shared light environment, which
 * must be filled first. A normal's dot product with up sets the ambient level, its dot with the
 * sun adds direct light when positive, and the sum is scaled by the surface colour and clamped to
 * bytes. The wheel function adds a highlight to this, while the tyre function returns highlights
 * alone.
 */
#include "gfx/vertex_lighting.h"

#include <algorithm>

namespace qv {

LightEnvironment g_lightEnvironment;
ColourPacker g_packColour = PackColour;
ColourPacker g_packScreenPixel = PackRgb;

namespace {

constexpr int64_t kOne = 65536;

int64_t Fx(int64_t a, int64_t b) {
    return (a * b) >> 16;
}

int64_t Dot(const FixedNormal& a, const FixedNormal& b) {
    // Summed in 64 bits before one shift, since 1.0 x 1.0 is already 2^32.
    return (int64_t{a.x} * b.x + int64_t{a.y} * b.y + int64_t{a.z} * b.z) >> 16;
}

uint32_t Channel(int64_t value) {
    return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, 255));
}

const uint8_t* Channels(const RgbColour& colour) {
    // Indexing from red needs red, green and blue to be adjacent bytes in that order.
    return &colour.red;
}

// Ambient per channel for the hemisphere factor h (0 facing down, 1.0 up).
void Ambient(int64_t h, int64_t out[3]) {
    const LightEnvironment& e = g_lightEnvironment;
    for (int c = 0; c < 3; ++c) out[c] = e.ambientBase[c] + Fx(e.ambientScale[c], h);
}

uint32_t Halved(uint32_t packed) {
    // Shifts all channels at once; the mask clears the bit each colour takes from its neighbour,
    // and the signed shift keeps alpha at 0xFF: 0xFF804020 becomes 0xFF402010.
    return static_cast<uint32_t>(static_cast<int32_t>(packed) >> 1) & 0xFF7F7F7Fu;
}

uint32_t LitBySun(int64_t h, int64_t s, const RgbColour& colour) {
    const LightEnvironment& e = g_lightEnvironment;
    int64_t a[3];
    Ambient(h, a);
    uint32_t out[3];
    for (int c = 0; c < 3; ++c) {
        const int64_t k = Channels(colour)[c];
        int64_t value = a[c] * k;
        if (s > 0) value += Fx(s, int64_t{e.sunColour[c]} * k);
        out[c] = Channel(value >> 8);
    }
    const uint32_t packed = g_packColour(out[0], out[1], out[2]);
    return e.modulate2x ? Halved(packed) : packed;
}

} // namespace

uint32_t LightColourByNormal(const FixedNormal& n, const RgbColour& colour) {
    const LightEnvironment& e = g_lightEnvironment;
    // Maps -1..1 to 0..1: a sideways normal, with dot 0, gives 32768 and so half the ambient
    // scale.
    const int64_t h = (Dot(n, e.upView) + kOne) / 2;
    return LitBySun(h, Dot(n, e.sunView), colour);
}

uint32_t LightColourByWorldUp(const FixedNormal& n, const RgbColour& colour) {
    const LightEnvironment& e = g_lightEnvironment;
    // Flag bit 0 marks a colour that skips lighting.
    if (colour.flags & 1) {
        const uint32_t packed = g_packColour(colour.red, colour.green, colour.blue);
        return e.modulate2x ? Halved(packed) : packed;
    }
    const int64_t h = n.z <= -kOne ? 0 : (n.z + kOne) / 2;
    return LitBySun(h, Dot(n, e.sunWorld), colour);
}

uint32_t LightModelVertex(const FixedNormal& n, const RgbColour& colour, int32_t extraShift) {
    const LightEnvironment& e = g_lightEnvironment;
    if (colour.flags & 1) return PackColour(colour.red, colour.green, colour.blue);
    int64_t l[3];
    Ambient((Dot(n, e.upView) + kOne) / 2, l);
    const int64_t s = Dot(n, e.sunView);
    // Light times colour is brought back by 8 bits; modulate2x halves it once more, and extraShift
    // once per step.
    const int32_t shift = (extraShift + 8 + (e.modulate2x ? 1 : 0)) & 31;
    uint32_t out[3];
    for (int c = 0; c < 3; ++c) {
        if (s > 0) l[c] += Fx(s, e.sunColour[c]);
        out[c] = Channel((l[c] * Channels(colour)[c]) >> shift);
    }
    return 0xFF000000u | out[0] << 16 | out[1] << 8 | out[2];
}

uint32_t LightWheelVertex(const FixedNormal& n, const RgbColour& colour) {
    const LightEnvironment& e = g_lightEnvironment;
    int64_t l[3];
    Ambient((Dot(n, e.upView) + kOne) / 2, l);
    const int64_t s = Dot(n, e.sunView);
    const int64_t k = Dot(n, e.highlight);
    const int64_t k2 = k > 0 ? Fx(k, k) : 0;
    uint32_t out[3];
    for (int c = 0; c < 3; ++c) {
        if (s > 0) l[c] += Fx(s, e.sunColour[c]);
        int64_t value = l[c] * Channels(colour)[c];
        // Added after the colour multiply, so the highlight does not depend on the surface colour.
        if (k > 0) value += Fx(k2, int64_t{32} * e.sunColour[c]);
        // Three quarters of a plain shift by 8: 25600 gives 75, not 100.
        out[c] = Channel(3 * value >> 10);
    }
    return 0xFF000000u | out[0] << 16 | out[1] << 8 | out[2];
}

uint32_t LightTyreHighlight(const FixedNormal& n) {
    const LightEnvironment& e = g_lightEnvironment;
    int64_t value[3] = {};
    const int64_t k = Dot(n, e.highlight);
    if (k > 0x8000) {
        // The fourth power narrows the spot. At k = 1.0 with sunColour 256, the final shift by 8
        // leaves 64; at 0.5 or less nothing is added.
        const int64_t q = Fx(Fx(k, k), Fx(k, k)) << 6;
        for (int c = 0; c < 3; ++c) value[c] += Fx(q, e.sunColour[c]);
    }
    const int64_t j = Dot(n, e.secondHighlight);
    if (j > 0x8000) {
        const int64_t q2 = Fx(Fx(j, j), Fx(j, j)) << 7;
        for (int c = 0; c < 3; ++c) value[c] += Fx(q2, e.secondHighlightColour[c]);
    }
    const int32_t shift = e.modulate2x ? 9 : 8;
    return 0xFF000000u | Channel(value[0] >> shift) << 16 | Channel(value[1] >> shift) << 8 |
           Channel(value[2] >> shift);
}

} // namespace qv
