// Northgate (track table row 5): a street circuit through a city.
//
// The lap runs anticlockwise. The main street runs east past the pits on its
// south side into a right-angled left (Bank Corner), jogs east through two
// more junctions onto the boulevard, which climbs north and sweeps left
// (Park Sweep) onto the high street; a chicane on the high street, a left
// down Market Street, the hairpin round Cathedral Square (two rights), a
// left onto the Crescent and a left down West Street, which falls back to
// the main street's level through the last left.
//
//   1 Street Circuit   the lap (reversible)
//
// Streets 11 to 13 m wide between concrete walls, buildings beyond the
// pavements; escape roads run on straight at the ends of the main street
// and West Street, and the hairpin has paved run-off.
#pragma once

#include "tools/datagen/track/design_helpers.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv::datagen::track {

namespace northgate {

// The city's ground: level at 10 m, rising to a hill in the north-east
// that the boulevard climbs.
inline double CityHeight(double x, double y) {
    const double u = std::clamp(1 - std::hypot(x - 780, y - 300) / 600, 0.0, 1.0);
    return 10 + 10 * u * u * (3 - 2 * u);
}

// A deterministic hash in [0, 1) for laying out the city.
inline double Hash01(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x8DA6B343u ^ b * 0xD8163841u ^ 0x5bd1e995u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return static_cast<double>(h & 0xFFFFFF) / 16777216.0;
}

} // namespace northgate

// The city round the circuit: buildings along the streets beyond their
// pavements, blocks further out, the cathedral's tower in its square.
inline void AddCity(TrackDesign& t) {
    using northgate::CityHeight;
    using northgate::Hash01;
    constexpr double kPavement = 4, kStorey = 3.5, kStreetWindow = 3, kFarWindow = 8;
    RoadCorridors clear(t.roads, kPavement - 0.5, -900, -800, 1300, 900);
    for (const StructureDesign& s : t.structures)
        for (const auto& [x, y] : Footprint(s)) clear.Take(x, y);
    // Cathedral Square and the park stay open.
    for (double x = 30; x <= 100; x += 0.5)
        for (double y = 150; y <= 340; y += 0.5) clear.Take(x, y);
    for (double x = 600; x <= 790; x += 0.5)
        for (double y = 100; y <= 350; y += 0.5) clear.Take(x, y);
    // A box of `length` along the line from (x0, y0) to (x1, y1), `depth`
    // across, `storeys` high; kept when it is clear of the roads and of the
    // buildings placed before it.
    auto building = [&](double x0, double y0, double x1, double y1, double depth, int32_t storeys, bool solid) {
        StructureDesign b;
        b.line = {{x0, y0}, {x1, y1}};
        b.profile = {{-depth / 2, -1}, {-depth / 2, storeys * kStorey}, {depth / 2, storeys * kStorey}, {depth / 2, -1}};
        b.storey = kStorey;
        b.solid = solid;
        // The blocks beyond the streets' own buildings are seen from afar:
        // wider windows, fewer rings to draw.
        b.ringSpacing = solid ? kStreetWindow : kFarWindow;
        const std::vector<std::pair<double, double>> footprint = Footprint(b);
        if (!clear.Clear(footprint)) return false;
        double base = 1e9;
        for (const auto& [x, y] : footprint) base = std::min(base, CityHeight(x, y));
        b.bases = {base, base};
        // The building and a side street round it are taken.
        const double l = std::hypot(x1 - x0, y1 - y0), ux = (x1 - x0) / l, uy = (y1 - y0) / l;
        for (double a = -3; a <= l + 3; a += 0.5)
            for (double c = -depth / 2 - 3; c <= depth / 2 + 3; c += 0.5)
                clear.Take(x0 + ux * a + uy * c, y0 + uy * a - ux * c);
        t.structures.push_back(std::move(b));
        return true;
    };
    // Along both sides of every street of the lap.
    const RoadDesign& lap = t.roads[0];
    uint32_t n = 0;
    for (const int32_t sign : {-1, 1}) {
        for (double s = 0; s < lap.Length();) {
            ++n;
            const double length = 18 + 24 * Hash01(n, 1), depth = 14 + 10 * Hash01(n, 2);
            const int32_t storeys = 3 + static_cast<int32_t>(std::pow(Hash01(n, 3), 2) * 10);
            // None across a corner: the street turns too much under it.
            const double turn = std::fabs(std::remainder(lap.centre.At(s + length).heading - lap.centre.At(s).heading,
                                                         2 * kPi));
            if (turn > 0.15) {
                s += 6;
                continue;
            }
            const std::vector<CrossSectionPoint> a = lap.CrossSection(s), b = lap.CrossSection(s + length);
            const double reachA = sign < 0 ? -a.front().lateral : a.back().lateral;
            const double reachB = sign < 0 ? -b.front().lateral : b.back().lateral;
            const double across = std::max(reachA, reachB) + kPavement + depth / 2;
            double x0, y0, x1, y1;
            CentreLine::Offset(lap.centre.At(s), sign * across, x0, y0);
            CentreLine::Offset(lap.centre.At(s + length), sign * across, x1, y1);
            // Walking along the line, its left side faces the street on the left.
            if (sign < 0) {
                building(x0, y0, x1, y1, depth, storeys, true);
            } else {
                building(x1, y1, x0, y0, depth, storeys, true);
            }
            s += length + 4 + 6 * Hash01(n, 4);
        }
    }
    // The cathedral's tower in Cathedral Square: solid to 60 m, its spire above drawn only.
    {
        const double x = 65, y = 250;
        const double base = CityHeight(x, y);
        StructureDesign tower;
        tower.line = {{x, y - 8}, {x, y + 8}};
        tower.bases = {base, base};
        tower.profile = {{-8, -1}, {-8, 60 - base}, {8, 60 - base}, {8, -1}};
        tower.faces = Surface::PitBuilding;
        tower.storey = 8;
        t.structures.push_back(tower);
        StructureDesign spire;
        spire.line = {{x, y - 5}, {x, y + 5}};
        spire.bases = {60, 60};
        spire.profile = {{-5, 0}, {-5, 36}, {5, 36}, {5, 0}};
        spire.faces = Surface::PitBuilding;
        spire.top = Surface::Roof;
        spire.solid = false;
        t.structures.push_back(spire);
        for (const auto& [px, py] : Footprint(tower)) clear.Take(px, py);
    }
    // The city further out: blocks on a 75 m grid, drawn only beyond the
    // streets' own buildings.
    for (double x = -700; x <= 1150; x += 90) {
        for (double y = -650; y <= 750; y += 90) {
            ++n;
            const double size = 40 + 20 * Hash01(n, 5);
            const int32_t storeys = 3 + static_cast<int32_t>(std::pow(Hash01(n, 6), 2) * 9);
            building(x, y - size / 2, x, y + size / 2, size, storeys, false);
        }
    }
}

inline TrackDesign NorthgateDesign() {
    TrackDesign t;
    t.name = "Northgate";
    t.code = "NO";
    t.trackCameras = true;
    t.cameraBeside = 2;
    t.startLightGantry = true;
    t.nodesByElement = true;
    t.gradeLimits = GradeLimits{0.07, 1500, 600, 0, 50};

    constexpr double kMainHalf = 6.5, kHalf = 5.75, kStrip = 1.0, kWall = 1.1;
    // --- The lap -------------------------------------------------------------------
    RoadDesign loop;
    loop.name = "lap";
    loop.closed = true;
    loop.vertices = {
        {650, -300, 25, 10},  // 0 Bank Corner (left)
        {650, -170, 30, 10},  // 1 Exchange (right)
        {800, -170, 30, 10},  // 2 onto the boulevard (left)
        {800, 360, 220, 60},  // 3 Park Sweep (left)
        {470, 360, 30, 10},   // 4 the chicane: left
        {440, 342, 30, 10},   // 5 right
        {400, 342, 30, 10},   // 6 right
        {370, 360, 30, 10},   // 7 left
        {100, 360, 25, 10},   // 8 Market Street (left)
        {100, 150, 14, 6},    // 9 Cathedral Square: the hairpin's first right
        {30, 150, 14, 6},     // 10 and its second
        {30, 270, 25, 10},    // 11 the Crescent (left)
        {-220, 270, 25, 10},  // 12 West Street (left)
        {-220, -300, 25, 10}, // 13 the last corner, onto the main street (left)
    };
    const CentreLine line(loop.vertices, true, t.error);
    if (!t.error.empty()) return t;
    const double length = line.Length();
    auto corner = [&](size_t i) { return line.Corner(i); };
    std::vector<size_t> corners;
    for (size_t i = 0; i < loop.vertices.size(); ++i) corners.push_back(i);

    // Heights follow the city's ground: level along the main street, the
    // boulevard climbing the hill to the park, the high street falling back.
    std::vector<Profile::GradePoint> grades;
    for (double s : {10.0, corner(0).start, corner(2).end + 40, (corner(2).end + corner(3).start) / 2, corner(3).start,
                     corner(3).end, (corner(3).end + corner(4).start) / 2, corner(8).start}) {
        const CentrePoint c = line.At(s);
        grades.push_back({s, std::round(northgate::CityHeight(c.x, c.y) * 4) / 4, 1500});
    }
    grades.push_back({corner(8).end + 40, 10, 1500});
    grades[0].height = grades[1].height = 10; // the main street is level
    loop.elevation = Profile::Graded(grades, length, t.error);
    if (!t.error.empty()) return t;
    loop.bank = 0.0;

    // The pit on the main street's south (right) side; the main street runs
    // from the lap's start to Bank Corner.
    const double mainTo = corner(0).start;
    const GaragePit pit = GaragePit::ThirtyTwoBoxes();
    if (pit.exit + 60 > mainTo) {
        t.error = "the pit does not fit the main street";
        return t;
    }

    // Escape roads run on straight at Bank Corner and the last corner (both
    // lefts: on the right); round the hairpin (two rights) paved run-off on the left.
    const Patch escapeBank{corner(0).start - 20, corner(0).end, 12, 8};
    const Patch escapeWest{corner(13).start - 20, corner(13).end, 12, 8};
    const Patch hairpin{corner(9).start - 10, corner(10).end + 10, 8, 6};
    const std::vector<Patch> main = {{-20, mainTo + 20, kMainHalf, 20}};

    loop.left.halfWidth = Patched(kHalf, main, length);
    loop.left.bands = {
        {Surface::Kerb, Patched(0, CornerKerbs(line, true, corners), length)},
        {Surface::PavedRunoff, Profile(kStrip)},
        {Surface::PavedRunoff, Patched(0, {hairpin}, length)},
    };
    loop.left.barrier = {Surface::Wall, kWall};
    loop.right.halfWidth = loop.left.halfWidth;
    // The strip before the walls lies outside the road limits, so that the
    // racing line keeps clear of a wall at an apex; along the pit it is run-off
    // inside them, the lane's ends lying within the road limits.
    const std::vector<Patch> pitStretch = {{-10, pit.exit + 50, kStrip, 10}};
    const std::vector<Patch> noStrip = {{-10, pit.exit + 50, 0, 10}};
    loop.right.bands = {
        {Surface::Kerb, Patched(0, CornerKerbs(line, false, corners), length)},
        {Surface::Runoff, Patched(0, pitStretch, length)},
        {Surface::PavedRunoff, Patched(kStrip, noStrip, length)},
        {Surface::PavedRunoff, Patched(0, {escapeBank, escapeWest}, length)},
    };
    loop.right.barrier = {Surface::Wall, kWall};
    const size_t laneBand = AppendGaragePit(loop.right, pit, kWall);
    // The barrier steps down where the escape roads leave.
    {
        std::vector<std::pair<double, double>> points = loop.right.barrier.height.Points();
        for (const Patch& p : {escapeBank, escapeWest}) {
            points.insert(points.end(), {{p.from - p.ramp, kWall}, {p.from, 0}, {p.to, 0}, {p.to + p.ramp, kWall}});
        }
        std::sort(points.begin(), points.end());
        loop.right.barrier.height = Profile(std::move(points));
    }

    if (!loop.Finish(t.error)) return t;
    const auto lapRoad = std::make_shared<const RoadDesign>(loop);
    RoadDesign escapeEast =
        EscapeRoad("Bank Corner escape road", lapRoad, corner(0).start - 30, 85, kHalf, kWall, t.walls, t.error);
    RoadDesign escapeSouth =
        EscapeRoad("West Street escape road", lapRoad, corner(13).start - 30, 85, kHalf, kWall, t.walls, t.error);
    if (!t.error.empty()) return t;
    t.roads = {std::move(loop), std::move(escapeEast), std::move(escapeSouth)};
    if (!t.Finish()) return t;
    const RoadDesign& lap = t.roads[0];

    // A tyre wall in front of the hairpin's outer wall; catch fences on the
    // walls of the main street and the boulevard.
    t.walls.push_back(WallInsideBarrier(lap, corner(9).start - 6, corner(10).end + 6, -1, 0.6, 1.0, Surface::TyreWall));
    for (const int32_t sign : {-1, 1}) {
        WallDesign boulevard =
            WallInsideBarrier(lap, corner(2).end + 20, corner(3).start - 10, sign, -0.2, 3.0, Surface::CatchFence);
        boulevard.points = {boulevard.points.front(), boulevard.points.back()};
        boulevard.bases = {boulevard.bases.front(), boulevard.bases.back()};
        t.walls.push_back(std::move(boulevard));
    }
    WallDesign mainFence = WallInsideBarrier(lap, 20, mainTo - 40, -1, -0.2, 3.0, Surface::CatchFence);
    mainFence.points = {mainFence.points.front(), mainFence.points.back()};
    mainFence.bases = {mainFence.bases.front(), mainFence.bases.back()};
    t.walls.push_back(std::move(mainFence));

    // Timing: the finish on the main street, checkpoints on the boulevard and West Street.
    const double finish = pit.boxesTo + 20;
    t.strips = {
        {0, finish, 1, Surface::Finish, 1, {1}},
        {0, (corner(2).end + corner(3).start) / 2, 1, Surface::Checkpoint, 2, {1}},
        {0, (corner(12).end + corner(13).start) / 2 - 80, 1, Surface::Checkpoint, 3, {1}},
    };
    t.grids = {
        {0, finish - 8, 0, false, 2, 16, 5, 12, 6, {1}},
        {0, finish + 8, 0, true, 2, 16, 5, 12, 6, {1}},
    };
    t.pits = {PitDesign{0, laneBand, laneBand + 1, pit.entry, pit.exit, pit.wallStart + 4, pit.wallEnd - 4, 60,
                        pit.boxesFrom + 5, 10, 32, {}, 1, false, static_cast<int32_t>(laneBand + 2), pit.garagesFrom + 10,
                        10, 3, true}};
    t.structures.push_back(PitBuilding(lap, pit, 1, 16, 9, 9));

    t.configs = {{{{0, 0, 0}}, true, true}};

    AddCity(t);
    t.terrain.height = northgate::CityHeight;
    t.terrain.surface = [](double x, double y) {
        // The cathedral's square and the park inside Park Sweep are lawns.
        if (x > 40 && x < 90 && y > 160 && y < 330) return Surface::Grass;
        if (x > 600 && x < 785 && y > 100 && y < 345) return Surface::Grass;
        return Surface::Pavement;
    };
    t.terrain.minX = -400;
    t.terrain.maxX = 900;
    t.terrain.minY = -450;
    t.terrain.maxY = 500;
    t.terrain.spacing = 20;
    // Trees on the lawns (the park inside Park Sweep, Cathedral Square);
    // flags and spectators on the park's lawn round most of Park Sweep.
    t.scenery.trees = {1, 3.0, 0.28, 0.8, 24, 3.2, {100, 80, 62}, {66, 128, 54}};
    t.scenery.woods = {{605, 105, 780, 340, 45, true}, {42, 162, 88, 328, 12, true}};
    const double parkFrom = corner(3).start, parkTo = corner(3).start + 0.8 * (corner(3).end - corner(3).start);
    t.scenery.flagLines = {{0, parkFrom, parkTo, -1, 12, 25}};
    t.scenery.crowdLines = {{0, parkFrom, parkTo, -1, 16, 3}};
    return t;
}

} // namespace qv::datagen::track
