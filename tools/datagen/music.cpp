// The music of data\ogg: one original piece, "Open Road" (64 s at 120 beats
// a minute, A minor over A minor - F - C - G), and the radio file that plays
// it in the menus' channel and the race channel.
//
// Written in stereo at 44100 Hz through the Vorbis encoder with a fixed serial
// number, so two runs give the same bytes; read back with the program's decoder
// and radio reader.
#include "tools/datagen/content_set.h"
#include "tools/datagen/synthesis.h"

#include "platform/encoder/ogg_vorbis_encoder.h"
#include "platform/files.h"
#include "platform/ogg_vorbis.h"
#include "platform/save_file.h"
#include "sound/music_stream.h"
#include "sound/radio.h"

#include <array>
#include <cstring>
#include <string>

namespace qv::datagen {

namespace {

using namespace synthesis;

constexpr const char* kPieceName = "Open Road";
constexpr double kBeat = 0.5;
constexpr int kBars = 32;
constexpr double kLength = kBars * 4 * kBeat;
constexpr double kPeak = 0.85;

// Chord roots and tones (Hz, octave 4) of the four bars of the progression.
struct Chord {
    double root;
    std::array<double, 3> tones;
};
constexpr std::array<Chord, 4> kProgression = {{
    {110.00, {440.00, 523.25, 659.26}}, // A minor
    {87.31, {349.23, 440.00, 523.25}},  // F
    {130.81, {523.25, 659.26, 783.99}}, // C
    {98.00, {392.00, 493.88, 587.33}},  // G
}};
// A minor pentatonic, octave 5.
constexpr std::array<double, 5> kScale = {880.00, 1046.50, 1174.66, 1318.51, 1567.98};

struct Stereo {
    Signal left, right;
    explicit Stereo(size_t n) : left(n), right(n) {}
};

size_t At(double seconds) { return static_cast<size_t>(seconds * kRate); }

// A note with harmonics, an attack, an exponential decay and a release,
// panned (-1 left .. 1 right).
void Note(Stereo& out, double start, double length, double frequency, double amplitude, double decay,
          double attack, double pan, std::initializer_list<double> harmonics) {
    const size_t first = At(start);
    // Cuts the note at the end of the piece: the last eighth starts at 63.75 s, is 0.5 s long and
    // keeps 0.25 s. The start must lie within the piece, since the subtraction is unsigned.
    const size_t n = std::min(At(length), out.left.size() - first);
    const double attackSamples = std::max(1.0, attack * kRate), release = 0.02 * kRate;
    // Equal power: the squares of the two gains add up to the square of the amplitude at every
    // pan, so a centred note gets about 0.707 of it on each side.
    const double gainLeft = amplitude * std::sqrt(0.5 * (1 - pan));
    const double gainRight = amplitude * std::sqrt(0.5 * (1 + pan));
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The decay is multiplied by a ramp up over the attack and a ramp down over the last 20
        // ms. The ramp down is counted from n, so a note cut at the end of the piece still fades
        // out.
        const double envelope = dmath::Exp(-t * decay) * std::min(1.0, static_cast<double>(i) / attackSamples) *
                                std::min(1.0, static_cast<double>(n - i) / release);
        double v = 0;
        int k = 1;
        // The entries weigh the multiples of the base frequency in turn: {1.0, 0.5, 0.2} on 110 Hz
        // sounds 110, 220 and 330 Hz.
        for (double h : harmonics) v += h * SinCycles(frequency * k++ * t);
        out.left[first + i] += gainLeft * envelope * v;
        out.right[first + i] += gainRight * envelope * v;
    }
}

void Kick(Stereo& out, double start) {
    const size_t first = At(start);
    const size_t n = std::min(At(0.3), out.left.size() - first);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The pitch drops from 120 Hz towards 45 Hz, passing about 49 Hz at 0.1 s. With a changing
        // frequency the phase has to be summed sample by sample; multiplying the current frequency
        // by t would give the wrong pitch.
        phase += (45 + 75 * dmath::Exp(-t * 30)) / kRate;
        const double v = 0.9 * dmath::Exp(-t * 12) * SinCycles(phase);
        out.left[first + i] += v;
        out.right[first + i] += v;
    }
}

void NoiseHit(Stereo& out, Noise& noise, double start, double length, const Biquad& filter, double amplitude,
              double decay, double pan) {
    const size_t first = At(start);
    const size_t n = std::min(At(length), out.left.size() - first);
    // Takes n values from the generator shared with the melody, so changing a hit's length or
    // leaving one out alters the random choices after it.
    const Signal burst = Filter(noise.Take(n), filter, false);
    for (size_t i = 0; i < n; ++i) {
        const double v = amplitude * dmath::Exp(-static_cast<double>(i) / kRate * decay) * burst[i];
        out.left[first + i] += v * std::sqrt(0.5 * (1 - pan));
        out.right[first + i] += v * std::sqrt(0.5 * (1 + pan));
    }
}

Stereo Compose() {
    Stereo out(At(kLength));
    // A fixed seed, with draws made in the same order, gives the same notes on each run.
    Noise noise(0x0A0D5EEDu);
    for (int bar = 0; bar < kBars; ++bar) {
        const Chord& chord = kProgression[bar % 4];
        const double barStart = bar * 4 * kBeat;
        // Counted from 0, the drums play in bars 4 to 29 and the melody in bars 8 to 27.
        const bool drums = bar >= 4 && bar < kBars - 2;
        const bool melody = bar >= 8 && bar < kBars - 4;
        // Pad: the chord held over the bar, slightly apart on each side.
        for (size_t k = 0; k < chord.tones.size(); ++k)
            Note(out, barStart, 4 * kBeat, chord.tones[k] * 0.5, 0.10, 0.3, 0.4, k == 1 ? 0.0 : (k == 0 ? -0.5 : 0.5),
                 {1.0, 0.2, 0.05});
        for (int beat = 0; beat < 4; ++beat) {
            const double t = barStart + beat * kBeat;
            Note(out, t, kBeat, chord.root, 0.35, 4, 0.005, 0.0, {1.0, 0.5, 0.2});
            if (drums) {
                if (beat % 2 == 0) Kick(out, t);
                else NoiseHit(out, noise, t, 0.2, Biquad::BandPass(1800, 0.8), 0.5, 18, 0.1);
            }
            for (int half = 0; half < 2; ++half) {
                const double e = t + half * kBeat / 2;
                // Steps through the three tones an octave up, in the order 0, 1, 2, 0, 1, 2, 0, 1
                // over the bar's eight eighths, starting anew with each bar.
                const double tone = chord.tones[(beat * 2 + half) % 3] * 2;
                Note(out, e, kBeat, tone, 0.09, 8, 0.003, half ? 0.6 : -0.6, {1.0, 0.3, 0.1});
                if (drums) NoiseHit(out, noise, e, 0.06, Biquad::HighPass(7000, 0.7), 0.18, 60, 0.3);
            }
            // The first draw decides whether the beat has a note, the second which one: 0.3 gives
            // 1.3 x 2.5 = 3.25, so index 3, 1318.51 Hz. The remainder keeps a draw of exactly 1 in
            // range. Outside the melody bars nothing is drawn here.
            if (melody && noise.Next() > -0.5) {
                const auto index = static_cast<size_t>((noise.Next() + 1) * 2.5) % kScale.size();
                Note(out, t, kBeat * 1.5, kScale[index], 0.16, 3, 0.01, -0.2, {1.0, 0.45, 0.2, 0.1});
            }
        }
    }
    // The last two bars fade out.
    const size_t fadeFrom = At((kBars - 2) * 4 * kBeat);
    // The gain falls in a straight line from 1 at 60 s through 0.5 at 62 s.
    for (size_t i = fadeFrom; i < out.left.size(); ++i) {
        const double x = static_cast<double>(i - fadeFrom) / static_cast<double>(out.left.size() - fadeFrom);
        out.left[i] *= 1 - x;
        out.right[i] *= 1 - x;
    }
    return out;
}

void WritePiece(ContentSet& content) {
    const Stereo piece = Compose();
    double largest = 0;
    for (size_t i = 0; i < piece.left.size(); ++i)
        largest = std::max({largest, std::fabs(piece.left[i]), std::fabs(piece.right[i])});
    // One scale for both sides keeps the balance between them; a largest sample of 1.7 gives 0.5,
    // which brings it to 0.85.
    const double scale = kPeak / largest;
    std::vector<float> frames(piece.left.size() * 2);
    for (size_t i = 0; i < piece.left.size(); ++i) {
        frames[i * 2] = static_cast<float>(piece.left[i] * scale);
        frames[i * 2 + 1] = static_cast<float>(piece.right[i] * scale);
    }
    platform::OggVorbisEncoding encoding;
    encoding.comments = {std::string("TITLE=") + kPieceName};
    std::vector<uint8_t> bytes;
    const std::string path = MusicFilePath("data\\ogg", kPieceName);
    if (!platform::EncodeOggVorbis(encoding, frames.data(), static_cast<int64_t>(piece.left.size()), bytes) ||
        !platform::SaveWholeFile(path, bytes.data(), bytes.size())) {
        content.Fail("cannot write " + path);
        return;
    }
    // Opens the encoded bytes still in memory, not the saved file, and checks the channels and the
    // rate.
    platform::OggVorbisDecoder check;
    size_t consumed = 0;
    if (check.Open(bytes.data(), bytes.size(), consumed) != platform::OGGV_OK || check.Channels() != 2 ||
        check.Rate() != 44100)
        content.Fail(path + " does not read back");
}

void WriteRadio(ContentSet& content) {
    Radio radio;
    radio.channelCount = 2;
    std::strcpy(radio.channels[0].name, "Menu");
    std::strcpy(radio.channels[1].name, "Race");
    radio.trackCount = 1;
    std::strcpy(radio.tracks[0].name, kPieceName);
    radio.tracks[0].weights = {2, 3, 0, 0, 0, 0, 0, 0};
    // The calls below are not handed this Radio, so it goes through the global g_radio, where the
    // check after reading also looks. The global is emptied at the end, on failure too, so nothing
    // of it stays behind.
    g_radio = radio;
    const char* path = "data\\ogg\\radio.rad";
    if (!WriteRadioFileAt(nullptr, path) || !ReadRadioFileAt(path) || g_radio.trackCount != 1 ||
        std::strcmp(g_radio.tracks[0].name, kPieceName) != 0)
        content.Fail("cannot write data\\ogg\\radio.rad");
    g_radio = Radio{};
}

void GenerateMusic(ContentSet& content) {
    if (!platform::CreateFolders("data/ogg")) {
        content.Fail("cannot create data/ogg");
        return;
    }
    WritePiece(content);
    // The radio names the piece, so it is written only when no failure has been recorded.
    if (!content.Failed()) WriteRadio(content);
}

} // namespace

QV_DATAGEN_STEP(410, "music", GenerateMusic);

} // namespace qv::datagen
