// Content kit step 425: the pictures behind the interface screens,
// data\pic\bkg_<screen>.jpg, 1024 x 1024. Each screen has its own: a car's or
// a track's selection picture (step 420) or a painted sky, enlarged and
// drawn three quarters as wide as true (a 4:3 screen shows the square
// stretched), then darkened so light interface text reads over it: a mean
// grey of about 60 and no pixel brighter than 150. Each picture is read back
// through the JPEG reader and checked.
#include "platform/files.h"
#include "platform/image.h"
#include "tools/datagen/content_set.h"
#include "tools/datagen/track/sky_pictures.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace qv::datagen {

namespace {

constexpr int32_t kSide = 1024;
constexpr int32_t kQuality = 88;
// The darkening: the mean grey aimed at, the brightest pixel allowed, and the
// limits every picture must keep (its mean, and any 64 x 64 block's mean).
constexpr double kMeanGrey = 60, kBrightest = 150;
constexpr double kLeastMean = 35, kMostMean = 90, kBrightestBlock = 160;
constexpr int32_t kBlock = 64;
// The selection pictures are drawn narrower than true already: cars three
// quarters, tracks two thirds.
constexpr double kCarWidth = 1.0, kTrackWidth = 0.75 / (2.0 / 3.0), kTrueWidth = 0.75;

enum class Source { CAR, TRACK, SKY };
struct Backdrop {
    const char* screen;
    Source source;
    const char* code;   // the car's or track's selection picture, x_<code>.jpg
    double zoom = 1;    // how much closer than the selection picture
    bool mirrored = false;
};
// Cars of different bodies at different sizes and facing either way, tracks
// of different ground.
constexpr Backdrop kBackdrops[] = {
    {"entry", Source::CAR, "FGR", 1.0, false},   {"setup", Source::CAR, "ORO", 1.6, true},
    {"garage", Source::CAR, "TA2", 1.3, false},  {"multi", Source::CAR, "OGT", 1.9, true},
    {"replay", Source::CAR, "DUR", 1.15, true},  {"track", Source::TRACK, "HA"},
    {"training", Source::TRACK, "PI", 1.2},      {"lesson", Source::CAR, "MHA", 1.4, false},
    {"options", Source::TRACK, "ME", 1.4},       {"credits", Source::SKY, nullptr},
};

double Grey(const uint8_t* p) {
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// A kSide picture sampled (bilinear, edges repeated) from the source at the
// place `where` gives for each pixel's (u, v), both 0..1 across and down.
template <typename Where>
platform::Image Resample(const platform::Image& source, Where where) {
    platform::Image out{kSide, kSide, std::vector<uint8_t>(static_cast<size_t>(kSide) * kSide * 3)};
    auto at = [&](int32_t x, int32_t y, int32_t c) {
        x = std::clamp(x, 0, source.width - 1);
        y = std::clamp(y, 0, source.height - 1);
        return static_cast<double>(source.pixels[(static_cast<size_t>(y) * source.width + x) * 3 + c]);
    };
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const auto [u, v] = where((x + 0.5) / kSide, (y + 0.5) / kSide);
            const double sx = u * source.width - 0.5, sy = v * source.height - 0.5;
            const auto x0 = static_cast<int32_t>(std::floor(sx)), y0 = static_cast<int32_t>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            for (int32_t c = 0; c < 3; ++c) {
                const double top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
                const double bottom = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
                out.pixels[(static_cast<size_t>(y) * kSide + x) * 3 + c] =
                    static_cast<uint8_t>(std::lround(std::clamp(top * (1 - fy) + bottom * fy, 0.0, 255.0)));
            }
        }
    }
    return out;
}

// The source enlarged `zoom` times about its middle, its width scaled by
// `widthScale`, mirrored when asked.
platform::Image Enlarge(const platform::Image& source, double widthScale, double zoom, bool mirrored) {
    return Resample(source, [=](double u, double v) {
        const double across = (u - 0.5) / (widthScale * zoom);
        return std::pair{0.5 + (mirrored ? -across : across), 0.5 + (v - 0.5) / zoom};
    });
}

// A sky picture (zenith in the middle, horizon at the rim) as seen looking
// out to the horizon: high sky at the top, the horizon's haze at the bottom.
platform::Image LookAtHorizon(const platform::Image& sky) {
    return Resample(sky, [](double u, double v) {
        const double angle = std::numbers::pi * (1.15 + 0.7 * u * kTrueWidth);
        const double radius = 0.5 * (0.2 + 0.78 * v);
        return std::pair{0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle)};
    });
}

// Scales the picture towards kMeanGrey, each pixel at most kBrightest grey.
void Darken(platform::Image& image) {
    const size_t count = image.pixels.size() / 3;
    std::vector<double> grey(count);
    double mean = 0;
    for (size_t i = 0; i < count; ++i) mean += grey[i] = Grey(&image.pixels[i * 3]);
    mean /= static_cast<double>(count);
    // Capping the bright pixels lowers the mean: a few rounds find the gain.
    double gain = kMeanGrey / std::max(mean, 1.0);
    for (int32_t round = 0; round < 6; ++round) {
        double reached = 0;
        for (double g : grey) reached += std::min(g * gain, kBrightest);
        reached /= static_cast<double>(count);
        gain *= kMeanGrey / std::max(reached, 1.0);
    }
    for (size_t i = 0; i < count; ++i) {
        const double scale = grey[i] * gain > kBrightest ? kBrightest / grey[i] : gain;
        for (int32_t c = 0; c < 3; ++c) {
            uint8_t& v = image.pixels[i * 3 + c];
            v = static_cast<uint8_t>(std::lround(std::clamp(v * scale, 0.0, 255.0)));
        }
    }
}

// Empty when the picture keeps the limits; else what it breaks.
std::string CheckDarkness(const platform::Image& image) {
    double total = 0;
    double brightestBlock = 0;
    for (int32_t by = 0; by < image.height; by += kBlock) {
        for (int32_t bx = 0; bx < image.width; bx += kBlock) {
            double sum = 0;
            for (int32_t y = by; y < by + kBlock; ++y)
                for (int32_t x = bx; x < bx + kBlock; ++x)
                    sum += Grey(&image.pixels[(static_cast<size_t>(y) * image.width + x) * 3]);
            total += sum;
            brightestBlock = std::max(brightestBlock, sum / (kBlock * kBlock));
        }
    }
    const double mean = total / (static_cast<double>(image.width) * image.height);
    if (mean < kLeastMean || mean > kMostMean) return "mean grey " + std::to_string(mean);
    if (brightestBlock > kBrightestBlock) return "a block of grey " + std::to_string(brightestBlock);
    return {};
}

std::string DrawBackdrop(const Backdrop& backdrop) {
    platform::Image picture;
    if (backdrop.source == Source::SKY) {
        const platform::Image sky{kSide, kSide, track::PaintSkyPicture(kSide, TIME_DUSK, WEATHER_CLOUDY)};
        picture = LookAtHorizon(sky);
    } else {
        const std::string source = std::string("data\\pic\\x_") + backdrop.code + ".jpg";
        platform::Image selection;
        if (!platform::LoadJpegFile(source, selection)) return "cannot read " + source;
        const double width = backdrop.source == Source::CAR ? kCarWidth : kTrackWidth;
        picture = Enlarge(selection, width, backdrop.zoom, backdrop.mirrored);
    }
    Darken(picture);
    const std::string path = std::string("data\\pic\\bkg_") + backdrop.screen + ".jpg";
    platform::Image read;
    if (!platform::SaveJpegFile(path, picture, kQuality) || !platform::LoadJpegFile(path, read) ||
        read.width != kSide || read.height != kSide)
        return "cannot write " + path;
    if (const std::string broken = CheckDarkness(read); !broken.empty()) return path + " is too light: " + broken;
    return {};
}

void GenerateBackgroundPictures(ContentSet& content) {
    if (!platform::CreateFolders("data\\pic")) return content.Fail("cannot make data\\pic");
    for (const Backdrop& backdrop : kBackdrops) {
        if (const std::string failure = DrawBackdrop(backdrop); !failure.empty())
            return content.Fail(std::string(backdrop.screen) + ": " + failure);
    }
}

} // namespace

QV_DATAGEN_STEP(425, "background pictures", GenerateBackgroundPictures);

} // namespace qv::datagen
