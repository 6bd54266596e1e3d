/*
 * Fits a height field under the roads and turns it into panels joined by curved surfaces.
 * BuildTerrainGrid lays out the grid lines, sorts samples of the roads into the fine cells, blends
 * the land towards the nearest road edges and only then sinks what still lies too high, so that
 * clearance under the track wins over the blend. AddTerrain reads the finished grid, so it has to
 * follow a successful build. Heights and surfaces are stored with y running fastest, while the
 * panels count their points from the largest y down.
 */
#include "tools/datagen/track/terrain.h"

#include "tools/datagen/fixed_metres.h"
#include "tools/datagen/track/solid_objects.h"
#include "world/curved_surface.h"
#include "world/panel_object.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::datagen::track {

namespace {

// Road surfaces are sampled this far apart along and across; between samples
// a surface strays from them by less than the slack.
constexpr double kSampleStep = 2;
constexpr double kSampleSlack = 0.15;
// Passes of sinking the land under the track.
constexpr int32_t kSinkPasses = 12;
// The most curves a surface has.
constexpr size_t kCurvesPerPiece = 64;

struct Sample {
    double x, y, height;
};

// Lines from `low` to `high` every `step` (both ends on the lines), then
// `reach` beyond either end every `farStep`.
std::vector<double> GridLines(double low, double high, double step, double reach, double farStep,
                              size_t& fineFrom, size_t& fineTo) {
    // Both ends move outwards to whole steps: -105 to 98 at a step of 10 becomes -110 to 100,
    // which is 22 lines. The far lines are rounded up too, so a reach of 1000 at 300 apart goes
    // out to 1200.
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
    std::vector<double> lines;
    const int32_t far = static_cast<int32_t>(std::ceil(reach / farStep));
    for (int32_t k = far; k >= 1; --k) lines.push_back(low - k * farStep);
    // The fine range is given as line numbers with both ends included, so its cells run from
    // fineFrom to fineTo - 1.
    fineFrom = lines.size();
    const int32_t fine = static_cast<int32_t>(std::lround((high - low) / step));
    for (int32_t k = 0; k <= fine; ++k) lines.push_back(low + k * step);
    fineTo = lines.size() - 1;
    for (int32_t k = 1; k <= far; ++k) lines.push_back(high + k * farStep);
    return lines;
}

// Finds the cell holding `v` among lines `from` to `to`, which must be evenly spaced with at least
// one cell between them. Values outside are clamped to the end cells, and a value on the last line
// falls in the last cell.
size_t CellOf(const std::vector<double>& lines, size_t from, size_t to, double v) {
    const double step = lines[from + 1] - lines[from];
    const double k = std::floor((v - lines[from]) / step);
    return from + static_cast<size_t>(std::clamp(k, 0.0, static_cast<double>(to - from - 1)));
}

} // namespace

// `error` must be empty on entry, because the sampling loop stops as soon as it holds any text.
// After a failure the grid is only partly filled.
bool BuildTerrainGrid(const TrackDesign& design, TerrainGrid& grid, std::string& error) {
    const TerrainDesign& land = design.terrain;
    grid = TerrainGrid{};
    grid.solid = land.solid;
    grid.xs = GridLines(land.minX, land.maxX, land.spacing, land.farReach, land.farSpacing, grid.fineX0,
                        grid.fineX1);
    grid.ys = GridLines(land.minY, land.maxY, land.spacing, land.farReach, land.farSpacing, grid.fineY0,
                        grid.fineY1);
    const size_t nx = grid.xs.size(), ny = grid.ys.size();
    // AddTerrain stores point numbers in single bytes, which bounds the lines along y. The lines
    // along x each get their own panel and have no such limit here.
    if (ny > UINT8_MAX) {
        error = "the land's grid has more points across than a panel holds";
        return false;
    }
    const size_t fineColumns = grid.fineY1 - grid.fineY0;
    auto fineCell = [&](double x, double y) {
        return (CellOf(grid.xs, grid.fineX0, grid.fineX1, x) - grid.fineX0) * fineColumns +
               (CellOf(grid.ys, grid.fineY0, grid.fineY1, y) - grid.fineY0);
    };
    const size_t fineCells = (grid.fineX1 - grid.fineX0) * fineColumns;

    // The track's ground, sampled, by fine cell; and each road's outer edges
    // with the height of the barrier's foot there.
    std::vector<std::vector<Sample>> ground(fineCells), edges(fineCells);
    // Strict comparisons: a sample exactly on the border counts as outside. This has to be tested
    // before fineCell, whose clamping would quietly file a stray sample under a border cell.
    auto inside = [&](double x, double y) {
        return x > grid.xs[grid.fineX0] && x < grid.xs[grid.fineX1] && y > grid.ys[grid.fineY0] &&
               y < grid.ys[grid.fineY1];
    };
    for (const RoadDesign& road : design.roads) {
        const int32_t steps = static_cast<int32_t>(std::ceil(road.Length() / kSampleStep));
        const std::vector<CrossSectionStrip> strips = road.Strips();
        for (int32_t k = 0; k <= steps; ++k) {
            // The last station is pulled back to the road's end: a road of 101 m takes 51 steps
            // and finishes at 101, not 102.
            const double s = std::min(road.Length(), k * kSampleStep);
            const CentrePoint c = road.centre.At(s);
            const std::vector<CrossSectionPoint> section = road.CrossSection(s);
            auto add = [&](std::vector<std::vector<Sample>>& to, double lateral, double height) {
                double x, y;
                CentreLine::Offset(c, lateral, x, y);
                if (!inside(x, y)) {
                    error = road.name + " at " + std::to_string(s) + " m lies outside the land's fine grid";
                    return;
                }
                to[fineCell(x, y)].push_back({x, y, height});
            };
            for (const CrossSectionStrip& strip : strips) {
                const CrossSectionPoint& a = section[strip.first];
                const CrossSectionPoint& b = section[strip.second];
                // Vertical strips cover no ground, and skipping strips without width also keeps
                // `across` at 1 or more for the division below.
                if (strip.vertical || b.lateral - a.lateral < 1e-6) continue;
                const int32_t across = static_cast<int32_t>(std::ceil((b.lateral - a.lateral) / kSampleStep));
                for (int32_t j = 0; j <= across; ++j) {
                    const double f = static_cast<double>(j) / across;
                    add(ground, a.lateral + (b.lateral - a.lateral) * f, a.height + (b.height - a.height) * f);
                }
            }
            for (const int32_t sign : {-1, 1}) {
                // The edge's position comes from the outermost point of the section but its height
                // from the barrier's foot, so the land meets the back of the section at foot
                // level.
                const CrossSectionPoint& back = sign < 0 ? section.front() : section.back();
                add(edges, back.lateral, section[RoadDesign::BarrierFoot(sign, section.size())].height);
            }
            // The lambda can only record a failure, so it is acted on here, once the station is
            // done.
            if (!error.empty()) return false;
        }
    }

    // The land as the place has it, brought to the barriers' feet near the roads.
    grid.heights.assign(nx * ny, 0.0);
    // How many cells to search each way: meetWithin 25 at spacing 10 gives 4.
    const int32_t reach = static_cast<int32_t>(std::ceil(land.meetWithin / land.spacing)) + 1;
    for (size_t i = 0; i < nx; ++i) {
        for (size_t j = 0; j < ny; ++j) {
            const double x = grid.xs[i], y = grid.ys[j];
            double h = land.height(x, y);
            if (i >= grid.fineX0 && i <= grid.fineX1 && j >= grid.fineY0 && j <= grid.fineY1) {
                const Sample* nearest = nullptr;
                // Starting from meetWithin means only closer edges count, and any edge found gives
                // a blend factor below 1.
                double best = land.meetWithin;
                const int32_t ci = static_cast<int32_t>(i - grid.fineX0), cj = static_cast<int32_t>(j - grid.fineY0);
                // Grid point ci lies between cells ci - 1 and ci, so running from -reach to reach
                // - 1 covers the same distance on both sides.
                for (int32_t di = -reach; di < reach; ++di) {
                    for (int32_t dj = -reach; dj < reach; ++dj) {
                        const int32_t a = ci + di, b = cj + dj;
                        if (a < 0 || b < 0 || a >= static_cast<int32_t>(grid.fineX1 - grid.fineX0) ||
                            b >= static_cast<int32_t>(fineColumns))
                            continue;
                        for (const Sample& e : edges[static_cast<size_t>(a) * fineColumns + static_cast<size_t>(b)]) {
                            const double d = std::hypot(e.x - x, e.y - y);
                            if (d < best) best = d, nearest = &e;
                        }
                    }
                }
                if (nearest) {
                    // A smooth step, flat at both ends, so the land leaves the foot and rejoins
                    // its own height without a crease. At a quarter of the distance w is about
                    // 0.16: a foot at 10 and land at 20 give 11.56.
                    const double u = best / land.meetWithin, w = u * u * (3 - 2 * u);
                    h = nearest->height + (h - nearest->height) * w;
                }
            }
            grid.heights[i * ny + j] = h;
        }
    }
    // Under the track the land sinks: where a cell lies too high under a
    // sample of the track its corners drop, each by its share of the
    // sample's height (the least that brings the land there down), until the
    // land lies far enough under every sample.
    for (int32_t pass = 0; pass < kSinkPasses; ++pass) {
        bool sank = false;
        for (size_t ci = 0; ci + grid.fineX0 < grid.fineX1; ++ci) {
            for (size_t cj = 0; cj < fineColumns; ++cj) {
                const size_t i = grid.fineX0 + ci, j = grid.fineY0 + cj;
                // These point into grid.heights, and neighbouring cells share corners, so a drop
                // here lowers the land next door as well.
                std::array<double*, 4> corner = {&grid.heights[i * ny + j], &grid.heights[i * ny + j + 1],
                                                 &grid.heights[(i + 1) * ny + j], &grid.heights[(i + 1) * ny + j + 1]};
                for (const Sample& p : ground[ci * fineColumns + cj]) {
                    const double u = (p.x - grid.xs[i]) / (grid.xs[i + 1] - grid.xs[i]);
                    const double v = (p.y - grid.ys[j]) / (grid.ys[j + 1] - grid.ys[j]);
                    // Bilinear weights of the four corners, in the order of `corner`; they add up
                    // to 1.
                    const std::array<double, 4> w = {(1 - u) * (1 - v), (1 - u) * v, u * (1 - v), u * v};
                    double at = 0, squares = 0;
                    for (size_t k = 0; k < 4; ++k) at += w[k] * *corner[k], squares += w[k] * w[k];
                    // Positive when the land here is higher than the required depth below the
                    // sample, with the slack added to cover the track between samples.
                    const double excess = at - (p.height - kGroundBelowTrack - kSampleSlack);
                    if (excess <= 0) continue;
                    // The last pass drops the whole cell, so nothing is left over.
                    for (size_t k = 0; k < 4; ++k)
                        *corner[k] -= pass + 1 == kSinkPasses ? excess : excess * w[k] / squares + 1e-4;
                    sank = true;
                }
            }
        }
        // Corners only ever go down, so a sample once cleared stays cleared, and a pass that moves
        // nothing ends the work.
        if (!sank) break;
    }
    // One surface per cell, chosen at the cell's centre; the stride is ny - 1 here, not ny as for
    // heights.
    grid.surfaces.resize((nx - 1) * (ny - 1));
    for (size_t i = 0; i + 1 < nx; ++i) {
        for (size_t j = 0; j + 1 < ny; ++j) {
            grid.surfaces[i * (ny - 1) + j] =
                land.surface((grid.xs[i] + grid.xs[i + 1]) / 2, (grid.ys[j] + grid.ys[j + 1]) / 2);
        }
    }
    return true;
}

void AddTerrain(const TerrainGrid& grid, WorldFileContents& world) {
    const size_t nx = grid.xs.size(), ny = grid.ys.size();
    // The panels run across the grid along y, walked towards -y (to the
    // right of +x), so the points come from the largest y down.
    std::vector<int32_t> panels;
    for (size_t i = 0; i < nx; ++i) {
        auto panel = std::make_unique<PanelObject>(FixedVec3{ToFixed(grid.xs[i]), 0, 0});
        panel->heading = Heading(-kPi / 2);
        panel->material = static_cast<uint16_t>(Material(Surface::Grass));
        for (size_t k = 0; k < ny; ++k) {
            const size_t j = ny - 1 - k;
            PanelPoint point;
            // Offsets are negated y, so they rise with k while y falls.
            point.offset = ToFixed(-grid.ys[j]);
            point.height = ToFixed(grid.Height(i, j));
            if (k == 0) point.tag = kPanelTagLow;
            if (k + 1 == ny) point.tag = kPanelTagHigh;
            panel->points.push_back(point);
        }
        // Surfaces refer to panels by their place in world.objects, in 16 bits, so nothing may
        // later be inserted ahead of them.
        panels.push_back(static_cast<int32_t>(world.objects.size()));
        world.objects.push_back(std::move(panel));
    }
    // Pieces of the strips between neighbouring panels: solid over the fine
    // box, drawn only beyond it, at most 64 curves each.
    std::vector<std::pair<size_t, size_t>> chunks; // point numbers (from the largest y)
    auto split = [&](size_t from, size_t to) {
        while (from < to) {
            // 63 sections need 64 curves. The next chunk starts on the point where this one ends,
            // leaving no gap.
            const size_t end = std::min(to, from + kCurvesPerPiece - 1);
            chunks.push_back({from, end});
            from = end;
        }
    };
    const size_t fineFrom = ny - 1 - grid.fineY1, fineTo = ny - 1 - grid.fineY0;
    split(0, fineFrom);
    split(fineFrom, fineTo);
    split(fineTo, ny - 1);
    for (size_t i = 0; i + 1 < nx; ++i) {
        for (const auto& [from, to] : chunks) {
            const size_t cellJ = ny - 2 - from; // the cell row of the chunk's first section
            // Testing one cell is enough, because the chunks are split at the borders of the fine
            // box and never straddle them.
            const bool solid = grid.Solid(i, cellJ);
            auto surface = std::make_unique<CurvedSurfaceObject>();
            surface->surfaceFlags = solid ? kSurfaceSolid : 0;
            surface->direction1 = kPanelForwards;
            surface->direction2 = 0;
            surface->panelIndex1 = static_cast<uint16_t>(panels[i]);
            surface->panelIndex2 = static_cast<uint16_t>(panels[i + 1]);
            surface->ringSpacing = static_cast<float>(grid.xs[i + 1] - grid.xs[i]);
            for (size_t k = from; k <= to; ++k) {
                SurfaceCurve curve;
                curve.kind = CURVE_EDGE;
                curve.point1 = static_cast<uint8_t>(k);
                // The second panel is taken without kPanelForwards and its points are numbered
                // from the other end to match; change both together.
                curve.point2 = static_cast<uint8_t>(ny - 1 - k);
                surface->curves.push_back(curve);
            }
            for (size_t k = from; k < to; ++k) {
                // The section from point k to k + 1 covers the cell whose lower y line is ny - 2 -
                // k. Its curve numbers count from the start of this piece, hence k - from.
                const size_t j = ny - 2 - k;
                surface->sections.push_back({Material(grid.surfaces[i * (ny - 1) + j]),
                                             static_cast<uint8_t>(solid ? 1 : 0), 0, 0,
                                             static_cast<uint8_t>(k - from), static_cast<uint8_t>(k - from + 1)});
            }
            world.objects.push_back(std::move(surface));
        }
    }
}

} // namespace qv::datagen::track
