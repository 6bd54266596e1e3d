/*
 * Draws a loaded world from straight above, lit and shadowed by its first light scheme, and marks
 * which pixels are road. The curved surfaces of the selected configuration are cut into triangles,
 * which first fill a shadow map and are then drawn into sample buffers finer than the picture, the
 * highest surface winning. The samples are exposed, averaged down to pixels, and the road is
 * shifted in grey if it stands out too little. The buffers for height, colour and road share one
 * index, and a height of minus infinity marks a sample where nothing was drawn.
 */
#include "tools/datagen/track/track_picture.h"

#include "core/det_math.h"
#include "tools/datagen/shadow_map.h"
#include "tools/datagen/track/road_network.h"
#include "world/curved_surface.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qv::datagen::track {

namespace {

// Pixels are drawn from 2 x 2 samples.
constexpr int32_t kSamples = 2;
constexpr int32_t kShadowSide = 2048;
// Shadows are cast by what stands this far round the picture's view.
constexpr double kShadowReach = 200;
// Margins inside the band and across the picture.
constexpr double kBandFill = 0.92, kWidthFill = 0.94;
// Light: the sky's share and the sun's, then the picture exposed so that its
// brighter tenth is near white.
constexpr float kAmbient = 0.55f, kSun = 0.75f, kShadowed = 0.45f;
constexpr float kBrightTenth = 236;
constexpr RgbColour kNothing{40, 46, 56, 0};
// The road's grey differs from the ground's beside it by this much at least
// (the track list shows the pictures grey), lighter where the road is.
constexpr int32_t kBeside = 4;
// In grey levels of 0 to 255, compared with the difference of the two averages from RoadAndBeside.
constexpr double kRoadContrast = 46;

// Corners are in metres, in world axes; the colour is the material's average, before any light.
struct Triangle {
    std::array<ShadowPoint, 3> p;
    RgbColour colour;
    bool road;
};

// The road; on a track without a lap its paved ground.
bool IsRoad(int16_t material, bool ground) {
    const auto s = static_cast<Surface>(material);
    if (ground && (s == Surface::Pad || s == Surface::Runoff || s == Surface::Apron)) return true;
    return s == Surface::Road || s == Surface::PitLane || s == Surface::Finish || s == Surface::Checkpoint ||
           s == Surface::LooseGravel;
}

// The grey (Rec. 601 luminance) of the road's pixels and of the pixels
// beside it, within kBeside pixels.
void RoadAndBeside(const TrackPicture& picture, int32_t side, double& road, double& beside) {
    // Index 0 collects road pixels, index 1 those beside. A road pixel counts as near at once and
    // skips the search; for the others the search ends at the first road pixel found. For a road
    // one pixel wide at x 10, columns 6 to 14 are counted.
    double sums[2] = {0, 0};
    int64_t counts[2] = {0, 0};
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const size_t i = static_cast<size_t>(y) * side + x;
            bool isRoad = picture.road[i] != 0, near = isRoad;
            for (int32_t dy = -kBeside; dy <= kBeside && !near; ++dy)
                for (int32_t dx = -kBeside; dx <= kBeside && !near; ++dx) {
                    const int32_t u = x + dx, v = y + dy;
                    // The bounds are tested before the lookup, so pixels at the picture's edge
                    // never read outside the mask.
                    near = u >= 0 && v >= 0 && u < side && v < side && picture.road[static_cast<size_t>(v) * side + u];
                }
            if (!near) continue;
            const uint8_t* p = &picture.image.pixels[i * 3];
            sums[isRoad ? 0 : 1] += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            ++counts[isRoad ? 0 : 1];
        }
    }
    road = counts[0] > 0 ? sums[0] / counts[0] : 0;
    // With nothing beside the road both greys are equal, so the caller sees no contrast.
    beside = counts[1] > 0 ? sums[1] / counts[1] : road;
}

std::vector<Triangle> Triangles(const World& world) {
    std::vector<Triangle> triangles;
    const uint32_t mask = world.ConfigMaskBit();
    const TrackConfig* config = world.SelectedConfig();
    // Without a lap there may be no road to mark, so paved ground counts as road in IsRoad.
    const bool ground = !config || !config->path.HasNodes();
    for (int32_t i = 0; i < world.ObjectCount(); ++i) {
        const auto* surface = dynamic_cast<const CurvedSurfaceObject*>(world.Object(i));
        if (!surface || !surface->InConfiguration(mask)) continue;
        // About one ring for every 4 m of length: 50 m asks for 12, 3 m still for 1, and 300 m is
        // held at 64.
        const int32_t rings =
            std::clamp(static_cast<int32_t>(surface->averageLength / (4 * kFixedOne)), 1, 64);
        std::vector<FixedVec3> before;
        // Each ring is joined to the one before it, so the first ring only fills before and gives
        // no triangles.
        surface->ForEachRing(rings, [&](const std::vector<FixedVec3>& ring, int32_t) {
            if (!before.empty()) {
                for (const RevolvedSection& section : surface->sections) {
                    const TrackMaterial* material = world.materials.Find(section.material);
                    if (!material) continue;
                    auto at = [](const FixedVec3& p) {
                        return ShadowPoint{p.x * kFixedToMetres, p.y * kFixedToMetres, p.z * kFixedToMetres};
                    };
                    const ShadowPoint a = at(before[section.firstPoint]), b = at(before[section.secondPoint]);
                    const ShadowPoint c = at(ring[section.secondPoint]), d = at(ring[section.firstPoint]);
                    const bool road = IsRoad(section.material, ground);
                    // The four corners go round the piece as a, b, c, d. Both triangles share the
                    // diagonal a to c, which leaves no gap between them.
                    triangles.push_back({{a, b, c}, material->averageColour, road});
                    triangles.push_back({{a, c, d}, material->averageColour, road});
                }
            }
            before = ring;
        });
    }
    return triangles;
}

// What the picture frames: the lap and its road limits, or without a lap the solid ground.
void Frame(const World& world, double& minX, double& maxX, double& minY, double& maxY) {
    // Starts inside out, so the first point found replaces all four limits.
    minX = minY = 1e9;
    maxX = maxY = -1e9;
    const TrackConfig* config = world.SelectedConfig();
    if (config && config->path.HasNodes()) {
        for (int32_t i = 0; i < config->path.loopNodeCount; ++i) {
            const PathNode& node = config->path.nodes[static_cast<size_t>(i)];
            // The left limit is negative, hence the sign. The wider side is used in all four
            // directions, as the road's heading is not looked at: limits of -8 and 12 widen the
            // frame by 12 m each way.
            const double reach = std::max(-node.leftOuterLimit, node.rightOuterLimit);
            const double x = node.position.x * kFixedToMetres, y = node.position.y * kFixedToMetres;
            minX = std::min(minX, x - reach), maxX = std::max(maxX, x + reach);
            minY = std::min(minY, y - reach), maxY = std::max(maxY, y + reach);
        }
        return;
    }
    for (int32_t i = 0; i < world.ObjectCount(); ++i) {
        const WorldObject& o = *world.Object(i);
        if (!o.IsSolid()) continue;
        minX = std::min(minX, o.boxMinX * double{kFixedToMetres}), maxX = std::max(maxX, o.boxMaxX * double{kFixedToMetres});
        minY = std::min(minY, o.boxMinY * double{kFixedToMetres}), maxY = std::max(maxY, o.boxMaxY * double{kFixedToMetres});
    }
}

// The same weights as in RoadAndBeside; they add up to 1.
float Luminance(float r, float g, float b) {
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

} // namespace

void DrawTrackPicture(const World& world, int32_t side, TrackPicture& picture) {
    double minX, maxX, minY, maxY;
    Frame(world, minX, maxX, minY, maxY);
    const int32_t n = side * kSamples;
    const double band = (kTrackBandTo - kTrackBandFrom) * n * kBandFill;
    // The tighter of the two fits decides for both axes. If the band allows 0.4 samples a metre
    // and the width only 0.3, 0.3 is used, and the whole frame stays in view.
    const double scaleY = std::min(band / (maxY - minY), n * kWidthFill / ((maxX - minX) * kTrackPlanWidthScale));
    const double scaleX = scaleY * kTrackPlanWidthScale;
    const double centreX = (minX + maxX) / 2, centreY = (minY + maxY) / 2;
    picture.centreX = centreX, picture.centreY = centreY;
    // Handed out in pixels per metre, while the scales used for drawing here count samples.
    picture.scaleX = scaleX / kSamples, picture.scaleY = scaleY / kSamples;
    const auto screenX = [&](double x) { return static_cast<float>((x - centreX) * scaleX + n / 2.0); };
    // World y grows upwards in the picture but rows are counted downwards, hence the minus sign.
    const auto screenY = [&](double y) { return static_cast<float>(n / 2.0 - (y - centreY) * scaleY); };
    // The view in metres, for the shadows.
    const double viewHalfX = n / 2.0 / scaleX + kShadowReach, viewHalfY = n / 2.0 / scaleY + kShadowReach;

    const LightScheme& scheme = world.lightSchemes.front();
    // The vector points towards the sun: the cosine of the elevation is its level part, the sine
    // its height. Heading 0 points along +y.
    const float pitch = dmath::Cos(scheme.sunElevation);
    ShadowPoint sun{-pitch * dmath::Sin(scheme.sunHeading), pitch * dmath::Cos(scheme.sunHeading),
                    dmath::Sin(scheme.sunElevation)};
    if (sun.z < 0.2f) sun = {sun.x, sun.y, 0.2f}; // a night scheme lights the plan from above anyway
    // Raising z changes the length, so the vector is brought back to 1, which the facing below
    // relies on. Level part 0.8 with z raised to 0.2 has length 0.825 and ends with z about 0.24.
    const float sunLength = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    sun = {sun.x / sunLength, sun.y / sunLength, sun.z / sunLength};

    const std::vector<Triangle> triangles = Triangles(world);
    auto nearView = [&](const Triangle& t) {
        for (const ShadowPoint& p : t.p)
            if (std::fabs(p.x - centreX) < viewHalfX && std::fabs(p.y - centreY) < viewHalfY) return true;
        return false;
    };
    // Both passes use the same triangles, and all corners go to Cover before the first Add. The
    // cell size is read after both.
    ShadowMap shadow(sun, kShadowSide);
    for (const Triangle& t : triangles)
        if (nearView(t))
            for (const ShadowPoint& p : t.p) shadow.Cover(p);
    for (const Triangle& t : triangles)
        if (nearView(t)) shadow.Add(t.p);
    // Keeps a surface from shading itself through the map's coarseness, so it grows with the
    // cells: cells of 0.5 m give 1.65 m.
    const float shadowBias = 0.15f + 3 * shadow.CellSize();

    std::vector<float> top(static_cast<size_t>(n) * n, -std::numeric_limits<float>::infinity());
    std::vector<std::array<float, 3>> colour(static_cast<size_t>(n) * n,
                                            {float{kNothing.red}, float{kNothing.green}, float{kNothing.blue}});
    std::vector<uint8_t> road(static_cast<size_t>(n) * n, 0);
    for (const Triangle& t : triangles) {
        float sx[3], sy[3];
        for (int c = 0; c < 3; ++c) {
            sx[c] = screenX(t.p[c].x);
            sy[c] = screenY(t.p[c].y);
        }
        // Twice the signed area, its sign set by the winding. The weights below are divided by it,
        // so triangles of either winding are drawn, and a value near zero has to be skipped.
        const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (std::fabs(area) < 1e-6f) continue; // seen edge on (walls)
        // The box is cut to the picture; a triangle wholly outside ends with its first column or
        // row past its last and is dropped.
        const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        const int32_t x1 = std::min(n - 1, static_cast<int32_t>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        const int32_t y1 = std::min(n - 1, static_cast<int32_t>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        if (x0 > x1 || y0 > y1) continue;
        // Lit as a flat piece facing up.
        const ShadowPoint u{t.p[1].x - t.p[0].x, t.p[1].y - t.p[0].y, t.p[1].z - t.p[0].z};
        const ShadowPoint v{t.p[2].x - t.p[0].x, t.p[2].y - t.p[0].y, t.p[2].z - t.p[0].z};
        ShadowPoint normal{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        if (length < 1e-9f) continue;
        // The corners may run either way round, so the normal is turned upwards before it is
        // compared with the sun.
        if (normal.z < 0) normal = {-normal.x, -normal.y, -normal.z};
        const float facing = std::max(0.0f, (normal.x * sun.x + normal.y * sun.y + normal.z * sun.z) / length);
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                const float fx = x + 0.5f, fy = y + 0.5f;
                // Weights of the corners at the sample's centre; a negative one means the sample
                // is outside. Samples exactly on an edge count as inside, so neighbouring
                // triangles leave no seam.
                const float w0 = ((sx[1] - fx) * (sy[2] - fy) - (sx[2] - fx) * (sy[1] - fy)) / area;
                const float w1 = ((sx[2] - fx) * (sy[0] - fy) - (sx[0] - fx) * (sy[2] - fy)) / area;
                const float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const ShadowPoint at{w0 * t.p[0].x + w1 * t.p[1].x + w2 * t.p[2].x,
                                     w0 * t.p[0].y + w1 * t.p[1].y + w2 * t.p[2].y,
                                     w0 * t.p[0].z + w1 * t.p[1].z + w2 * t.p[2].z};
                const size_t index = static_cast<size_t>(y) * n + x;
                // The highest surface wins whatever the drawing order, so a bridge hides the road
                // below it. At equal heights the first one drawn stays.
                if (at.z <= top[index]) continue;
                top[index] = at.z;
                // Shade weakens the sun's part only. With facing 0.8 the light is 0.55 + 0.75 *
                // 0.8 = 1.15 in the sun and 0.55 + 0.75 * 0.36 = 0.82 in shade.
                const float sunlit = shadow.Shaded(at, shadowBias) ? facing * kShadowed : facing;
                const float light = kAmbient + kSun * sunlit;
                colour[index] = {t.colour.red * light * scheme.lightColour.red / 255.0f,
                                 t.colour.green * light * scheme.lightColour.green / 255.0f,
                                 t.colour.blue * light * scheme.lightColour.blue / 255.0f};
                road[index] = t.road ? 1 : 0;
            }
        }
    }

    // Exposed so that the brighter tenth of what is drawn comes near white.
    std::vector<float> levels;
    // Empty samples are left out, or a picture with much background would be exposed too brightly.
    for (size_t i = 0; i < colour.size(); ++i) {
        if (top[i] > -std::numeric_limits<float>::infinity())
            levels.push_back(Luminance(colour[i][0], colour[i][1], colour[i][2]));
    }
    float exposure = 1;
    if (!levels.empty()) {
        // Of 1000 levels this is index 900, and nth_element puts there the value a full sort
        // would. A level of 118 gives an exposure of 2, one of 295 gives 0.8; the floor of 1
        // avoids dividing by zero on black.
        const size_t tenth = levels.size() * 9 / 10;
        std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(tenth), levels.end());
        exposure = kBrightTenth / std::max(levels[tenth], 1.0f);
    }

    picture.image.width = picture.image.height = side;
    picture.image.pixels.assign(static_cast<size_t>(side) * side * 3, 0);
    picture.road.assign(static_cast<size_t>(side) * side, 0);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            std::array<float, 3> sum{};
            int32_t roads = 0;
            for (int32_t sy = 0; sy < kSamples; ++sy) {
                for (int32_t sx = 0; sx < kSamples; ++sx) {
                    const size_t index = static_cast<size_t>(y * kSamples + sy) * n + (x * kSamples + sx);
                    const bool drawn = top[index] > -std::numeric_limits<float>::infinity();
                    // The background is not exposed, so it has the same colour in every picture.
                    for (int c = 0; c < 3; ++c) sum[c] += colour[index][c] * (drawn ? exposure : 1.0f);
                    roads += road[index];
                }
            }
            uint8_t* p = &picture.image.pixels[(static_cast<size_t>(y) * side + x) * 3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::clamp(std::lround(sum[c] / (kSamples * kSamples)), 0L, 255L));
            // More than half of the samples must be road: 3 of 4 mark the pixel, 2 of 4 do not.
            picture.road[static_cast<size_t>(y) * side + x] = roads * 2 > kSamples * kSamples ? 1 : 0;
        }
    }
    // Where the road's grey comes too near the ground's beside it, the road is
    // lightened or darkened (it keeps its hue) until it stands out.
    double roadGrey = 0, beside = 0;
    RoadAndBeside(picture, side, roadGrey, beside);
    if (std::fabs(roadGrey - beside) < kRoadContrast) {
        // The road keeps to its side of the ground's grey unless the target leaves 5 to 250. Road
        // 120 beside 100 goes up by 26 to 146; road 215 beside 210 would need 256, so it goes down
        // by 51 to 164.
        const bool lighter = roadGrey >= beside ? beside + kRoadContrast <= 250 : beside - kRoadContrast < 5;
        const double shift = lighter ? beside + kRoadContrast - roadGrey : beside - kRoadContrast - roadGrey;
        for (size_t i = 0; i < picture.road.size(); ++i) {
            if (!picture.road[i]) continue;
            // Adding the same shift to all three channels moves the grey by that shift, as the
            // luminance weights add up to 1, except where a channel is held at 0 or 255.
            for (int c = 0; c < 3; ++c) {
                uint8_t& p = picture.image.pixels[i * 3 + c];
                p = static_cast<uint8_t>(std::clamp(std::lround(p + shift), 0L, 255L));
            }
        }
    }
}

} // namespace qv::datagen::track
