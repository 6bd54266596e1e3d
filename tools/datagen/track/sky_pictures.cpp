/*
 * Paints square RGB sky pictures procedurally and saves two sizes for each distinct sky name. The
 * writer walks the light schemes and calls the painter once per size. For each pixel the painter
 * blends zenith into horizon by distance from the centre, then lays over it clouds from layered
 * lattice noise. Nothing here is random or kept between calls, so equal inputs give equal
 * pictures.
 */
#include "tools/datagen/track/sky_pictures.h"

#include "platform/files.h"
#include "platform/save_file.h"
#include "tools/datagen/content_set.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace qv::datagen::track {

namespace {

constexpr uint32_t kSkySide = 256;
constexpr uint32_t kReflectionSide = 64;

struct Colour {
    double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Zenith and horizon of a clear sky by time of day, dawn to night.
struct SkyColours {
    Colour zenith, horizon;
};
// Indexed by a scheme's time of day, so the order of the rows matters.
constexpr std::array<SkyColours, kTimeOfDayCount> kClearSkies = {{
    {{40, 50, 96}, {236, 150, 120}},
    {{60, 90, 150}, {250, 180, 130}},
    {{70, 120, 200}, {190, 212, 236}},
    {{52, 110, 206}, {184, 210, 240}},
    {{60, 116, 200}, {196, 214, 236}},
    {{56, 72, 140}, {250, 150, 90}},
    {{30, 34, 76}, {160, 100, 110}},
    {{6, 8, 20}, {24, 28, 48}},
}};

// A smooth value in 0..1 from a lattice of hashed values (the same on every machine).
double LatticeValue(int32_t x, int32_t y, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so negative coordinates hash well too.
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return (h & 0xFFFF) / 65535.0;
}
double Noise(double x, double y, uint32_t seed) {
    const auto x0 = static_cast<int32_t>(std::floor(x)), y0 = static_cast<int32_t>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // These weights have zero slope at 0 and 1, so neighbouring cells join without a visible
    // crease.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = LatticeValue(x0, y0, seed) + (LatticeValue(x0 + 1, y0, seed) - LatticeValue(x0, y0, seed)) * sx;
    const double bottom =
        LatticeValue(x0, y0 + 1, seed) + (LatticeValue(x0 + 1, y0 + 1, seed) - LatticeValue(x0, y0 + 1, seed)) * sx;
    return top + (bottom - top) * sy;
}
double Clouds(double x, double y, uint32_t seed) {
    double sum = 0, weight = 0.5, scale = 4;
    for (int octave = 0; octave < 4; ++octave) {
        sum += weight * Noise(x * scale, y * scale, seed + static_cast<uint32_t>(octave));
        weight /= 2;
        scale *= 2;
    }
    // The four weights, 0.5 + 0.25 + 0.125 + 0.0625, add up to 0.9375; dividing by it brings the
    // sum back to 0..1.
    return sum / 0.9375;
}

} // namespace

std::vector<uint8_t> PaintSkyPicture(uint32_t side, uint8_t timeOfDay, uint8_t weather) {
    // A time of day past the table's end takes the last row.
    const SkyColours& clear = kClearSkies[std::min<size_t>(timeOfDay, kClearSkies.size() - 1)];
    const double cover = weather == WEATHER_CLEAR ? 0.15 : weather == WEATHER_CLOUDY ? 0.5 : 0.95;
    // Clouds are lit by the horizon's mean: 24, 28, 48 gives about 0.13, so a night cloud's red is
    // about 49.
    const double brightness = (clear.horizon.r + clear.horizon.g + clear.horizon.b) / 3 / 255;
    const Colour cloud{220 * brightness + 20, 220 * brightness + 20, 225 * brightness + 24};
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            // Pixel centres are mapped to -0.5..0.5 whatever the side, so both sizes show the same
            // clouds.
            const double u = (x + 0.5) / side - 0.5, v = (y + 0.5) / side - 0.5;
            // 0 at the zenith, 1 at the horizon (and beyond it in the corners).
            const double d = std::min(1.0, std::hypot(u, v) * 2);
            Colour c = Mix(clear.zenith, clear.horizon, std::pow(d, 1.6));
            // Clouds thin out towards the horizon's haze.
            const double density = std::clamp((Clouds(u + 0.5, v + 0.5, weather * 7u + 3u) - (1 - cover)) * 3, 0.0, 1.0);
            c = Mix(c, Mix(cloud, clear.horizon, d * 0.6), density * (1 - 0.5 * d));
            uint8_t* out = &rgb[(static_cast<size_t>(y) * side + x) * 3];
            out[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0, 255.0)));
            out[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0, 255.0)));
            out[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0, 255.0)));
        }
    }
    return rgb;
}

void WriteSkyPictures(ContentSet& content, const std::vector<LightScheme>& schemes) {
    if (!platform::CreateFolders("data/pic")) return content.Fail("cannot make data/pic");
    std::vector<std::string> written;
    for (const LightScheme& scheme : schemes) {
        // The name may fill its whole array with no terminator, so the length is bounded.
        const std::string sky(scheme.skyName.data(), strnlen(scheme.skyName.data(), scheme.skyName.size()));
        // The first scheme with a name decides its picture; later ones are skipped even if their
        // time or weather differs.
        if (sky.empty() || std::find(written.begin(), written.end(), sky) != written.end()) continue;
        written.push_back(sky);
        for (const auto& [name, side] : {std::pair{sky, kSkySide}, std::pair{sky + "_E", kReflectionSide}}) {
            // The small picture is painted afresh, not scaled down.
            const std::vector<uint8_t> rgb = PaintSkyPicture(side, scheme.timeOfDay, scheme.weather);
            if (!platform::SaveWholeFile("data\\pic\\" + name + ".raw", rgb.data(), rgb.size()))
                return content.Fail("cannot write the sky picture " + name);
        }
    }
}

} // namespace qv::datagen::track
