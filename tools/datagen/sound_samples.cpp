// The 23 sound samples of data\sound: five interface sounds and two race
// notices (short, under a second) and sixteen mono loops the car sounds are
// made of (road roar, skids, surfaces, scrapes, wind, horns). Loops are built
// from tones of whole cycles and noise filtered twice round, so their last
// value runs into the first like any neighbouring pair.
#include "tools/datagen/content_set.h"
#include "tools/datagen/synthesis.h"

#include "platform/files.h"
#include "sound/sound_device.h"
#include "sound/wave_file.h"

#include <array>
#include <string>

namespace qv::datagen {

namespace {

using namespace synthesis;

size_t Samples(double seconds) { return static_cast<size_t>(seconds * kRate); }

// A note with a few harmonics: a 4 ms attack, an exponential decay and a
// 10 ms release that ends on silence.
void AddNote(Signal& s, double start, double length, double frequency, double amplitude, double decay,
             std::initializer_list<double> harmonics = {1.0, 0.3, 0.12}) {
    const size_t first = Samples(start);
    // Cutting n to the buffer before the envelope is built puts the release at the buffer's end,
    // so a note that is too long still fades out. The start must lie within the buffer, since this
    // subtraction is unsigned.
    const size_t n = std::min(Samples(length), s.size() - first);
    const double attack = 0.004 * kRate, release = 0.010 * kRate;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The decay is per second: 9 leaves exp(-4.05), about 0.017, after 0.45 s.
        double envelope = dmath::Exp(-t * decay);
        envelope *= std::min(1.0, static_cast<double>(i) / attack);
        envelope *= std::min(1.0, static_cast<double>(n - i) / release);
        double v = 0;
        int k = 1;
        // An entry's place in the list is its harmonic number, so a harmonic to be left out needs
        // a 0 to hold its place.
        for (double h : harmonics) v += h * SinCycles(frequency * k++ * t);
        s[first + i] += amplitude * envelope * v;
    }
}

// Amplitude modulation of whole cycles over a loop: 1 - depth/2 (1 - cos).
void Modulate(Signal& s, double frequency, double depth) {
    // Without whole cycles the level would jump where the loop restarts: 6 a second over 0.8 s
    // would be 4.8 cycles. The quarter cycle added below turns the sine into a cosine, so the gain
    // starts at 1 and dips to 1 - depth.
    const double f = OnGrid(frequency, s.size());
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= 1 - depth * 0.5 * (1 - SinCycles(f * static_cast<double>(i) / kRate + 0.25));
}

// A 2200 Hz tone and a band of noise share one fast decay, down to about 0.0006 after 25 ms. The
// click is not a loop, so its noise is not filtered twice round.
Signal Click(Noise& noise) {
    Signal s(Samples(0.025));
    const Signal burst = Filter(noise.Take(s.size()), Biquad::BandPass(3500, 1.5), false);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[i] = dmath::Exp(-t * 300) * (0.6 * SinCycles(2200 * t) + burst[i]);
    }
    FadeOut(s, 0.2);
    return s;
}

// Both notes last to the end of the buffer, so the second sounds over the tail of the first.
Signal Chime(double first, double second, double gap, double length) {
    Signal s(Samples(length));
    AddNote(s, 0, length, first, 1.0, 9, {1.0, 0.25, 0.1, 0.05});
    AddNote(s, gap, length - gap, second, 0.9, 8, {1.0, 0.25, 0.1, 0.05});
    return s;
}

// Odd harmonics at roughly 1/3, 1/5, 1/7 and 1/9 approach a square wave: 110, 330, 550, 770 and
// 990 Hz.
Signal Buzz() {
    Signal s(Samples(0.25));
    AddNote(s, 0, 0.25, 110, 1.0, 2, {1.0, 0, 0.33, 0, 0.2, 0, 0.14, 0, 0.11});
    return s;
}

Signal FallingTwoTone() {
    Signal s(Samples(0.5));
    AddNote(s, 0, 0.2, 880, 1.0, 3, {1.0, 0.4, 0.2});
    // Starts where the first note's release has finished, so the two follow each other without
    // overlapping.
    AddNote(s, 0.2, 0.3, 587.33, 1.0, 3, {1.0, 0.4, 0.2});
    return s;
}

// Each note rings on to the end, so the notes build up into a chord. With a step of 0.12 and a
// length of 0.9 the fourth starts at 0.36 s and lasts 0.54 s; the length must reach past the last
// start.
Signal Arpeggio(std::initializer_list<double> notes, double step, double length) {
    Signal s(Samples(length));
    double at = 0;
    for (double f : notes) {
        AddNote(s, at, length - at, f, 0.8, 4, {1.0, 0.35, 0.15, 0.05});
        at += step;
    }
    return s;
}

// Filtered noise of a loop: the filter goes round twice, so the loop has no seam.
Signal LoopNoise(Noise& noise, size_t n, const Biquad& filter) { return Filter(noise.Take(n), filter, true); }

// Two separate stretches of noise, a low rumble and a weaker band around 800 Hz, swell three times
// in the one-second loop.
Signal Road(Noise& noise) {
    const size_t n = Samples(1.0);
    Signal s = LoopNoise(noise, n, Biquad::LowPass(300, 0.7));
    Mix(s, LoopNoise(noise, n, Biquad::BandPass(800, 1.2)), 0.3);
    Modulate(s, 3, 0.2);
    return s;
}

// A skid: the tyre's squeal (a few tones) over rubber noise.
Signal Skid(Noise& noise, double seconds, double band, double q, std::initializer_list<double> tones,
            double wobble) {
    const size_t n = Samples(seconds);
    Signal s = LoopNoise(noise, n, Biquad::BandPass(band, q));
    double amplitude = 0.5;
    for (double f : tones) {
        // The frequency is moved to whole cycles in n so that the loop closes, whatever the phase
        // drawn from the noise. Four tones get 0.5, 0.3, 0.18 and 0.108.
        AddTone(s, OnGrid(f, n), amplitude, noise.Next());
        amplitude *= 0.6;
    }
    Modulate(s, wobble, 0.3);
    return s;
}

// A low rumble with weaker hiss above it; the modulation takes the level down to half, about
// `rate` times a second.
Signal Surface(Noise& noise, double seconds, double low, double high, double rate) {
    const size_t n = Samples(seconds);
    Signal s = LoopNoise(noise, n, Biquad::LowPass(low, 0.8));
    Mix(s, LoopNoise(noise, n, Biquad::HighPass(high, 0.7)), 0.35);
    Modulate(s, rate, 0.5);
    return s;
}

// The list of tones may be empty, which leaves just the band of noise.
Signal Scrape(Noise& noise, double band, double q, std::initializer_list<double> tones) {
    const size_t n = Samples(0.8);
    Signal s = LoopNoise(noise, n, Biquad::BandPass(band, q));
    for (double f : tones) AddTone(s, OnGrid(f, n), 0.25, noise.Next());
    Modulate(s, 6, 0.4);
    return s;
}

// The narrow band at 1200 Hz gives a whistle over the low roar. Two seconds hold two swells at one
// a second.
Signal Wind(Noise& noise) {
    const size_t n = Samples(2.0);
    Signal s = LoopNoise(noise, n, Biquad::LowPass(250, 0.7));
    Mix(s, LoopNoise(noise, n, Biquad::BandPass(1200, 8)), 0.8);
    Modulate(s, 1, 0.5);
    return s;
}

// A two-tone horn: both notes with the rich harmonics of a diaphragm horn.
Signal Horn(Noise& noise, double low, double high, double seconds) {
    const size_t n = Samples(seconds);
    Signal s(n);
    for (double f : {low, high}) {
        double amplitude = 1.0;
        for (int k = 1; k <= 7; ++k) {
            // Harmonics are fitted to the loop one by one, and the seventh is down to 0.62^6,
            // about 0.057 of the first.
            AddTone(s, OnGrid(f * k, n), amplitude, noise.Next());
            amplitude *= 0.62;
        }
    }
    return s;
}

void GenerateSoundSamples(ContentSet& content) {
    if (!platform::CreateFolders("data/sound")) {
        content.Fail("cannot create data/sound");
        return;
    }
    // The fixed seed makes runs repeatable. One generator serves the whole list in order, so
    // adding, removing or moving an entry that draws noise changes the noisy ones after it.
    Noise noise(0x50A4D001u);
    // Entry n is saved under kSoundSampleNames[n] and counts as a car sound from kFirstCarSample
    // on, so the order must match both.
    const std::array<std::pair<Signal, double>, kSoundSampleCount> sounds = {{
        {Click(noise), 20000},
        {Chime(1318.51, 1760.0, 0.09, 0.45), 22000},
        {Chime(1046.50, 1567.98, 0.07, 0.35), 22000},
        {Buzz(), 18000},
        {FallingTwoTone(), 24000},
        {Arpeggio({523.25, 659.26, 783.99, 1046.50}, 0.12, 0.9), 26000},
        {Arpeggio({392.0, 493.88, 587.33}, 0.12, 0.6), 24000},
        {Road(noise), 16000},
        {Skid(noise, 0.5, 1800, 3, {1400}, 4), 16000},
        {Skid(noise, 0.6, 1200, 2, {900, 1350}, 5), 18000},
        {Skid(noise, 0.8, 1000, 2, {700, 1400, 2100}, 6), 20000},
        {Skid(noise, 1.0, 800, 1.5, {600, 1200, 1800, 2400}, 7), 22000},
        {Surface(noise, 1.0, 500, 3000, 8), 16000},
        {Surface(noise, 1.0, 400, 2000, 11), 17000},
        {Surface(noise, 1.2, 300, 4000, 5), 16000},
        {Scrape(noise, 2500, 5, {3100, 4300}), 18000},
        {Scrape(noise, 700, 2, {}), 16000},
        {Wind(noise), 16000},
        {Horn(noise, 400, 500, 0.5), 24000},
        {Horn(noise, 340, 425, 0.6), 24000},
        {Horn(noise, 500, 630, 0.5), 24000},
        {Horn(noise, 280, 350, 0.7), 24000},
        {Horn(noise, 600, 750, 0.5), 24000},
    }};
    for (int32_t n = 0; n < kSoundSampleCount; ++n) {
        const std::vector<float> values = ToSamples(sounds[n].first, sounds[n].second);
        // The conversion drops fractions and needs values that already fit 16 bits.
        const std::vector<int16_t> pcm(values.begin(), values.end());
        const std::string path = std::string("data\\sound\\") + kSoundSampleNames[n] + ".wav";
        if (!SaveWaveFile(nullptr, path.c_str(), pcm.data(), static_cast<int32_t>(pcm.size()), 1)) {
            content.Fail("cannot write " + path);
            return;
        }
        SoundSample check;
        const bool carSound = n >= kFirstCarSample;
        // A file is loaded again as soon as it is written and must match sample for sample. The
        // first mismatch ends the step and leaves the files written so far in place.
        if (!check.Load(path.c_str(), carSound, carSound) || check.data != pcm) {
            content.Fail(path + " does not read back");
            return;
        }
    }
}

} // namespace

QV_DATAGEN_STEP(400, "sound samples", GenerateSoundSamples);

} // namespace qv::datagen
