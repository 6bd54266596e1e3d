// The content kit's sound synthesis: a fixed noise source, filters, tones on
// a loop's frequency grid and the rounding to 16-bit values, shared by the
// engine waves and the sound samples.
//
// Deterministic: a fixed integer noise source, the deterministic maths module
// and plain double arithmetic, so the same recipe gives the same samples.
#pragma once

#include "core/det_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qv::datagen::synthesis {

using Signal = std::vector<double>;

constexpr double kRate = 44100;
constexpr double kTwoPi = 6.283185307179586;

// A fixed integer noise source (xorshift), the same on every machine.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}

    // Uniform in [-1, 1).
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1;
    }
    Signal Take(size_t n) {
        Signal s(n);
        for (double& x : s) x = Next();
        return s;
    }

private:
    uint32_t state_;
};

// sin(2π × cycles), reduced to one cycle first so long tones stay exact.
inline double SinCycles(double cycles) {
    return dmath::Sin(kTwoPi * (cycles - std::floor(cycles)));
}

// A blow-down or suction pulse: x e^(1 - x), rising to 1 at x = 1 and dying away.
inline double Pulse(double x) {
    return x > 0 ? x * dmath::Exp(1 - x) : 0;
}

// Second-order filter sections (the usual audio-cookbook forms).
struct Biquad {
    double b0, b1, b2, a1, a2;

    static Biquad BandPass(double frequency, double q) { // 0 dB at the centre
        const Shape s = ShapeFor(frequency, q);
        return Normalised(s, s.alpha, 0, -s.alpha);
    }
    static Biquad LowPass(double frequency, double q) {
        const Shape s = ShapeFor(frequency, q);
        return Normalised(s, (1 - s.cosine) / 2, 1 - s.cosine, (1 - s.cosine) / 2);
    }
    static Biquad HighPass(double frequency, double q) {
        const Shape s = ShapeFor(frequency, q);
        return Normalised(s, (1 + s.cosine) / 2, -(1 + s.cosine), (1 + s.cosine) / 2);
    }

private:
    struct Shape {
        double cosine;
        double alpha;
    };
    static Shape ShapeFor(double frequency, double q) {
        const double w = kTwoPi * frequency / kRate;
        return {dmath::Cos(w), dmath::Sin(w) / (2 * q)};
    }
    static Biquad Normalised(const Shape& s, double b0, double b1, double b2) {
        const double a0 = 1 + s.alpha;
        return {b0 / a0, b1 / a0, b2 / a0, -2 * s.cosine / a0, (1 - s.alpha) / a0};
    }
};

// Filters a signal; a looping one goes round twice so that the lap kept
// starts where it ends and the loop has no seam.
inline Signal Filter(const Signal& in, const Biquad& f, bool looping) {
    Signal out(in.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int lap = looping ? 0 : 1; lap < 2; ++lap) {
        for (size_t i = 0; i < in.size(); ++i) {
            const double y = f.b0 * in[i] + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
            x2 = x1;
            x1 = in[i];
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
    }
    return out;
}

inline void Mix(Signal& into, const Signal& from, double gain) {
    for (size_t i = 0; i < into.size(); ++i) into[i] += from[i] * gain;
}

// The nearest frequency that makes whole cycles in a loop of n samples.
inline double OnGrid(double frequency, size_t n) {
    const double bin = kRate / static_cast<double>(n);
    return std::max(1.0, std::round(frequency / bin)) * bin;
}

// Adds a tone of whole cycles to a loop; tones above 20 kHz are left out.
inline void AddTone(Signal& loop, double frequency, double amplitude, double phase) {
    if (frequency > 20000) return;
    for (size_t i = 0; i < loop.size(); ++i) {
        loop[i] += amplitude * SinCycles(frequency * static_cast<double>(i) / kRate + phase);
    }
}

// Fades the last `share` of a one-shot to silence.
inline void FadeOut(Signal& s, double share) {
    const size_t n = static_cast<size_t>(static_cast<double>(s.size()) * share);
    for (size_t k = 0; k < n; ++k) {
        const double x = static_cast<double>(k + 1) / static_cast<double>(n);
        s[s.size() - n + k] *= 0.5 * (1 + dmath::Cos(kTwoPi * 0.5 * x));
    }
}

// Scales to the given peak and rounds to 16-bit sample values.
inline std::vector<float> ToSamples(const Signal& s, double peak) {
    double largest = 0;
    for (double x : s) largest = std::max(largest, std::fabs(x));
    const double scale = largest > 0 ? peak / largest : 0;
    std::vector<float> samples(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const double v = std::clamp(static_cast<double>(std::lrint(s[i] * scale)), -32768.0, 32767.0);
        samples[i] = static_cast<float>(v);
    }
    return samples;
}

} // namespace qv::datagen::synthesis
