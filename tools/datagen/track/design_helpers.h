// Pieces shared by the track designs: patched profiles, kerbs and banking
// tied to the corners, tyre walls inside barriers, closures across roads and
// the sides of branches.
#pragma once

#include "tools/datagen/track/road_network.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qv::datagen::track {

// A stretch where a value differs from the road's usual one.
struct Patch {
    double from;
    double to;
    double value;
    double ramp; // metres to reach it and to leave it
};

// A profile that is `base` except over the patches; patches that touch are
// merged (the larger value holds). On a loop of length `period` they may run
// past its start.
inline Profile Patched(double base, std::vector<Patch> patches, double period = 0) {
    std::sort(patches.begin(), patches.end(), [](const Patch& a, const Patch& b) { return a.from < b.from; });
    std::vector<Patch> merged;
    for (const Patch& p : patches) {
        if (!merged.empty() && p.from - p.ramp <= merged.back().to + merged.back().ramp) {
            Patch& last = merged.back();
            last.to = std::max(last.to, p.to);
            last.value = std::max(last.value, p.value);
            continue;
        }
        merged.push_back(p);
    }
    std::vector<std::pair<double, double>> points;
    for (const Patch& p : merged) {
        for (auto point : Step(base, p.from, p.to, p.value, p.ramp)) {
            if (period > 0) point.first = std::fmod(std::fmod(point.first, period) + period, period);
            points.push_back(point);
        }
    }
    std::sort(points.begin(), points.end());
    if (points.empty()) points.push_back({0, base});
    return Profile(std::move(points));
}

// The same stretches with another value.
inline std::vector<Patch> Opened(std::vector<Patch> patches, double value) {
    for (Patch& p : patches) p.value = value;
    return patches;
}

// A wall along a road `inset` metres inside the barrier of one side (sign -1
// the left), from one station to another (on a loop past its end if `to` is
// smaller), facing the road, standing on the ground under each of its points.
inline WallDesign WallInsideBarrier(const RoadDesign& road, double from, double to, int32_t sign,
                                    double inset, double height, Surface surface) {
    WallDesign wall;
    wall.surface = surface;
    wall.height = height;
    if (road.closed && to < from) to += road.Length();
    const int32_t steps = std::max(1, static_cast<int32_t>(std::ceil((to - from) / 3)));
    for (int32_t i = 0; i <= steps; ++i) {
        const double s = from + (to - from) * i / steps;
        const std::vector<CrossSectionPoint> section = road.CrossSection(s);
        const double lateral = section[RoadDesign::BarrierFoot(sign, section.size())].lateral - sign * inset;
        double x, y;
        CentreLine::Offset(road.centre.At(s), lateral, x, y);
        wall.points.push_back({x, y});
        wall.bases.push_back(road.HeightAt(s, lateral));
    }
    wall.base = wall.bases.front();
    // Walking along the road, a wall on its right faces left.
    wall.facesLeft = sign > 0;
    wall.facesRight = sign < 0;
    return wall;
}

// A tyre wall straight across a road at a station, from one barrier's foot
// to the other's, standing on the ground (a cambered road's too), facing
// both ways: it closes the road to configurations that do not use it.
inline WallDesign WallAcross(const RoadDesign& road, double s, const ConfigList& configs) {
    const std::vector<CrossSectionPoint> section = road.CrossSection(s);
    WallDesign wall;
    wall.surface = Surface::TyreWall;
    wall.height = 1.0;
    for (size_t i :
         {RoadDesign::BarrierFoot(-1, section.size()), RoadDesign::BarrierFoot(1, section.size())}) {
        double x, y;
        CentreLine::Offset(road.centre.At(s), section[i].lateral, x, y);
        wall.points.push_back({x, y});
        wall.bases.push_back(section[i].height);
    }
    wall.base = wall.bases.front();
    wall.configs = configs;
    return wall;
}

// The sides of a branch that leaves a road and rejoins one: `halfWidth` of
// road, a verge and a barrier beside it, except near its two ends. There
// the side it turns to (`turn`, -1 the left) opens into `open` ground
// 8 m wide and the other side, which lies over the road it leaves or joins,
// keeps nothing beyond its edge; the barriers step down on both sides.
inline void BranchSides(RoadDesign& road, double roadLength, double halfWidth, Surface open, Surface verge,
                        double vergeWidth, Surface barrier, double barrierHeight, int32_t turn) {
    const Patch startZone{-10, 45, 0, 8}, endZone{roadLength - 45, roadLength + 10, 0, 8};
    for (int32_t sign : {-1, 1}) {
        RoadSide& side = sign < 0 ? road.left : road.right;
        side.halfWidth = halfWidth;
        const double opened = sign == turn ? 8 : 0;
        side.bands = {
            {open,
             Patched(0, {{startZone.from, startZone.to, opened, 8}, {endZone.from, endZone.to, opened, 8}})},
            {verge, Patched(vergeWidth, {startZone, endZone})},
        };
        side.barrier = {barrier,
                        Patched(barrierHeight, {{-10, 50, 0, 8}, {roadLength - 50, roadLength + 10, 0, 8}})};
    }
}

// The station where a line passes a point of it (on a straight, or
// anywhere on the line), or -1.
inline double StationAt(const CentreLine& line, double x, double y) {
    const std::vector<StationOffset> feet = line.Project(x, y, 0.01);
    return feet.empty() ? -1.0 : feet.front().station;
}

// The station of `line` where station s of another line (a branch) lies, or -1.
inline double StationAt(const CentreLine& line, const CentreLine& branch, double s) {
    const CentrePoint p = branch.At(s);
    return StationAt(line, p.x, p.y);
}

// Where a pit lane runs beside a straight: the lane opens from the road at
// `laneOpen`, is full width from `entry` to `exit`, the hatching between
// track and lane is full from `hatchFull`, the pit wall stands from
// `wallStart` to `wallEnd` and the boxes' band runs from `boxesFrom` to
// `boxesTo`. A verge wider than a lane takes in one step moves the lane
// out over `taper` metres from `hatchFull` and back over as many before
// `exit` - 6 (PitLaneTaper).
struct PitStretch {
    double laneOpen, entry, hatchFull, wallStart, wallEnd, exit, boxesFrom, boxesTo;
    double taper = 0;
};

// How far a pit lane may move sideways in one step: a lane 6 m wide leaves
// a car 2 m wide a straight way past it.
inline constexpr double kPitLaneStepWithoutTaper = 3;
// The lateral acceleration a lane's taper asks of a car at the pit speed
// limit: well within a road car's grip, the rest left for its brakes.
inline constexpr double kPitLaneTaperAcceleration = 0.7 * 9.81;

// The length of the smooth step that moves a pit lane `shift` metres
// sideways, taken at the pit speed limit `limitKmh`; 0 for a shift the
// lane's width takes without one. A smooth step of s over L turns its line
// by at most 6 s / L² a metre.
inline double PitLaneTaper(double shift, double limitKmh) {
    if (shift <= kPitLaneStepWithoutTaper) return 0;
    const double v = limitKmh / 3.6;
    return std::sqrt(6 * shift * v * v / kPitLaneTaperAcceleration);
}

// The side of a loop with a pit lane: `open` ground `openWidth` wide over
// the junction zones, the hatching, a verge (none beside the parting lane
// nor over the `bare` stretches), the pit wall, the lane (band 4) and the
// boxes' band (band 5); the barrier stands 3 m high behind the boxes (and
// at least 1 m along a lane that tapers) and steps down over the bare stretches.
inline RoadSide PitSide(const PitStretch& p, double halfWidth, Surface open, double openWidth,
                        const std::vector<Patch>& zones, const std::vector<Patch>& bare, Surface verge,
                        double vergeWidth, Surface barrier, double barrierHeight, double length) {
    // The lane moves out across the verge as it grows and back as it shrinks.
    const double outTo = p.taper > 0 ? p.hatchFull + p.taper : p.wallStart - 4;
    const double backFrom = p.taper > 0 ? p.exit - 6 - p.taper : p.wallEnd + 4;
    std::vector<std::pair<double, double>> vergePoints = {
        {p.laneOpen + 10, 0}, {p.hatchFull, 0}, {outTo, vergeWidth},         {backFrom, vergeWidth},
        {p.exit - 6, 0},      {p.exit + 40, 0}, {p.exit + 60, vergeWidth}};
    std::vector<std::pair<double, double>> barrierPoints = {{p.boxesFrom - 8, barrierHeight},
                                                            {p.boxesFrom - 2, 3.0},
                                                            {p.boxesTo, 3.0},
                                                            {p.boxesTo + 6, barrierHeight}};
    // A lane that tapers out has a wall along its outer side from where it
    // is full width to where it starts to close.
    if (p.taper > 0) {
        const double wall = std::max(barrierHeight, 1.0);
        barrierPoints = {{p.entry - 10, barrierHeight}, {p.entry, wall},       {p.boxesFrom - 8, wall},
                         {p.boxesFrom - 2, 3.0},        {p.boxesTo, 3.0},      {p.boxesTo + 6, wall},
                         {p.exit, wall},                {p.exit + 10, barrierHeight}};
    }
    for (const Patch& zone : bare) {
        vergePoints.insert(vergePoints.end(), {{zone.from - zone.ramp, vergeWidth},
                                               {zone.from, 0},
                                               {zone.to, 0},
                                               {zone.to + zone.ramp, vergeWidth}});
        barrierPoints.insert(barrierPoints.end(), {{zone.from - zone.ramp, barrierHeight},
                                                   {zone.from, 0},
                                                   {zone.to, 0},
                                                   {zone.to + zone.ramp, barrierHeight}});
    }
    vergePoints.insert(vergePoints.end(), {{length - 30, vergeWidth}, {length - 5, 0}});
    RoadSide side;
    side.halfWidth = halfWidth;
    side.bands = {
        {open, Patched(0, Opened(zones, openWidth), length)},
        {Surface::Hatching,
         Profile({{p.entry, 0}, {p.hatchFull, 1.5}, {p.wallEnd + 4, 1.5}, {p.exit - 6, 0}})},
        {verge, Profile(std::move(vergePoints))},
        {Surface::Wall,
         Profile({{p.wallStart, 0}, {p.wallStart + 2, 0.6}, {p.wallEnd - 2, 0.6}, {p.wallEnd, 0}}),
         Profile({{p.wallStart, 0}, {p.wallStart + 2, 1.0}, {p.wallEnd - 2, 1.0}, {p.wallEnd, 0}}),
         Surface::Wall},
        {Surface::PitLane, Profile({{p.laneOpen, 0}, {p.entry, 6}, {p.exit, 6}, {p.exit + 40, 0}})},
        {Surface::PitLane,
         Profile({{p.boxesFrom - 8, 0}, {p.boxesFrom - 2, 6}, {p.boxesTo, 6}, {p.boxesTo + 6, 0}})},
    };
    side.barrier = {barrier, Profile(std::move(barrierPoints))};
    return side;
}

// Kerbs on the inside of the corners of a line and on the outside of their
// exits; `left` picks the side whose kerbs are returned.
inline std::vector<Patch> CornerKerbs(const CentreLine& line, bool left, const std::vector<size_t>& corners,
                                      double width = 1.2) {
    std::vector<Patch> patches;
    for (size_t i : corners) {
        const CornerStations& c = line.Corner(i);
        const bool turnsLeft = line.At((c.arcStart + c.arcEnd) / 2).curvature > 0;
        if (turnsLeft == left) {
            patches.push_back({(c.start + c.arcStart) / 2, (c.arcEnd + c.end) / 2, width, 6});
        } else {
            patches.push_back({c.arcEnd, c.end + 4, width, 5});
        }
    }
    return patches;
}

// Banking tied to corners: `bank` (rise per metre towards the outside of
// the turn) over each listed corner's arc, ramped up and down along its
// spirals, none elsewhere. On a loop of length `period`.
inline Profile CornerBank(const CentreLine& line, const std::vector<size_t>& corners, double bank,
                          double period = 0) {
    std::vector<std::pair<double, double>> points;
    for (size_t i : corners) {
        const CornerStations& c = line.Corner(i);
        // Turning left the outside is on the right: the ground rises to the right.
        const double value = line.At((c.arcStart + c.arcEnd) / 2).curvature > 0 ? bank : -bank;
        for (auto point : std::vector<std::pair<double, double>>{
                 {c.start, 0}, {c.arcStart, value}, {c.arcEnd, value}, {c.end, 0}}) {
            if (period > 0) point.first = std::fmod(std::fmod(point.first, period) + period, period);
            points.push_back(point);
        }
    }
    std::sort(points.begin(), points.end());
    if (points.empty()) points.push_back({0, 0});
    return Profile(std::move(points));
}

// A pit with garages beside a straight (stations along its road): the lane
// parts from the road edge between `laneOpen` and `entry` (where its path
// starts) and moves out behind a hatched strip over `taper` metres; the pit
// wall stands in the hatching from `wallStart` to `wallEnd`; the boxes'
// working lane runs beside the lane from `boxesFrom` to `boxesTo`, and the
// garage apron beyond it from `garagesFrom` to `garagesTo`, in front of the
// pit building; the lane moves back and its path ends at `exit`, merging
// with the road over the next 40 m.
struct GaragePit {
    double laneOpen, entry, wallStart, wallEnd, boxesFrom, boxesTo, garagesFrom, garagesTo, exit;
    double taper = 50;
    double hatching = 2.5, wall = 0.6, lane = 6, boxes = 5, apron = 9;

    // A pit of 32 boxes 10 m apart from near the lap's start, behind a pit
    // wall, with a garage before each box.
    static GaragePit ThirtyTwoBoxes() {
        GaragePit pit{};
        pit.taper = 50;
        pit.laneOpen = 30;
        pit.entry = 60;
        pit.wallStart = pit.entry + pit.taper + 5;
        pit.boxesFrom = pit.wallStart + 30;
        pit.boxesTo = pit.boxesFrom + 32 * 10;
        pit.garagesFrom = pit.boxesFrom - 5;
        pit.garagesTo = pit.boxesTo + 5;
        pit.wallEnd = pit.boxesTo + 40;
        pit.exit = pit.wallEnd + pit.taper + 10;
        return pit;
    }
};

// Appends the pit's bands to a side (hatching, pit wall, lane, boxes, garage
// apron) and gives the lane's band number; the side's barrier follows their
// outer edge and steps down in front of the pit building.
inline size_t AppendGaragePit(RoadSide& side, const GaragePit& p, double barrierHeight) {
    const size_t first = side.bands.size();
    side.bands.push_back(
        {Surface::Hatching, Profile({{p.entry, 0}, {p.entry + p.taper, p.hatching}, {p.wallStart, p.hatching},
                                     {p.wallStart + 4, p.hatching - p.wall}, {p.wallEnd - 4, p.hatching - p.wall},
                                     {p.wallEnd, p.hatching}, {p.exit - p.taper, p.hatching}, {p.exit, 0}})});
    side.bands.push_back({Surface::Wall,
                          Profile({{p.wallStart, 0}, {p.wallStart + 4, p.wall}, {p.wallEnd - 4, p.wall}, {p.wallEnd, 0}}),
                          Profile({{p.wallStart, 0}, {p.wallStart + 4, 1.0}, {p.wallEnd - 4, 1.0}, {p.wallEnd, 0}}),
                          Surface::Wall});
    side.bands.push_back(
        {Surface::PitLane, Profile({{p.laneOpen, 0}, {p.entry, p.lane}, {p.exit, p.lane}, {p.exit + 40, 0}})});
    side.bands.push_back({Surface::PitLane, Profile({{p.boxesFrom - 8, 0}, {p.boxesFrom, p.boxes},
                                                     {p.boxesTo, p.boxes}, {p.boxesTo + 8, 0}})});
    side.bands.push_back({Surface::GarageApron, Profile({{p.garagesFrom - 6, 0}, {p.garagesFrom, p.apron},
                                                         {p.garagesTo, p.apron}, {p.garagesTo + 6, 0}})});
    // The barrier keeps its own control points away from the pit building.
    std::vector<std::pair<double, double>> points;
    for (const auto& point : side.barrier.height.Points()) {
        if (point.first < p.garagesFrom - 6 || point.first > p.garagesTo + 6) points.push_back(point);
    }
    points.insert(points.end(), {{p.garagesFrom - 6, barrierHeight}, {p.garagesFrom, 0}, {p.garagesTo, 0},
                                 {p.garagesTo + 6, barrierHeight}});
    std::sort(points.begin(), points.end());
    side.barrier.height = Profile(std::move(points));
    return first + 2;
}

// The pit building behind the garage apron of a pit on the `sign` side of a
// straight road: `depth` metres deep and `height` high, its face to the
// apron; the ground under it at `base`.
inline StructureDesign PitBuilding(const RoadDesign& road, const GaragePit& p, int32_t sign, double depth,
                                   double height, double base) {
    StructureDesign building;
    double from, to;
    road.BandSpan(sign, road.Side(sign).bands.size() - 1, (p.garagesFrom + p.garagesTo) / 2, from, to);
    const double lateral = sign * (to + depth / 2);
    for (double s : {p.garagesFrom, p.garagesTo}) {
        double x, y;
        CentreLine::Offset(road.centre.At(s), lateral, x, y);
        building.line.push_back({x, y});
        building.bases.push_back(base);
    }
    // Walking along the road, a building on its right has its face (left) to the road.
    if (sign < 0) {
        std::reverse(building.line.begin(), building.line.end());
    }
    const double half = depth / 2;
    building.profile = {{-half, -1}, {-half, height}, {half, height}, {half, -1}};
    building.faces = Surface::PitBuilding;
    building.top = Surface::Roof;
    building.storey = height / 2;
    return building;
}

// Where a road leaving `parent` (at the parent's station `s0`) has left it:
// the station past which the point `lateral` off its centre line (`pointAt`
// gives the centre at a station, up to `to`) stays a metre clear of the
// parent's carriageway and paved bands, `least` at the least. A barrier of
// the leaving road rises only from there, so none stands where the parent's
// road limits, and so its racing line, reach.
template <class PointAt>
double ClearOfPavedReach(const RoadDesign& parent, double s0, PointAt pointAt, double lateral, double least,
                         double to) {
    double clear = least;
    for (double t = 0; t < to; t += 1) {
        double x, y;
        CentreLine::Offset(pointAt(t), lateral, x, y);
        const StationOffset foot = parent.centre.FootNear(x, y, s0 + t);
        if (foot.lateral > -parent.PavedReach(foot.station, -1) - 1 &&
            foot.lateral < parent.PavedReach(foot.station, 1) + 1) {
            clear = std::max(clear, t + 2);
        }
    }
    return clear;
}

// A dead-end escape road straight on from a finished road `from` at station
// `s0`, before a corner: `length` metres of paved run-off `halfWidth` either
// side of its middle between walls, which stand from 50 m on (before that
// it lies beside the road it leaves, whose ground it takes), each from where
// it is a metre clear of that road's paved reach, and a tyre wall across
// its end; level beyond.
inline RoadDesign EscapeRoad(const std::string& name, const std::shared_ptr<const RoadDesign>& from, double s0,
                             double length, double halfWidth, double wallHeight, std::vector<WallDesign>& walls,
                             std::string& error) {
    RoadDesign road;
    road.name = name;
    road.closed = false;
    road.surface = Surface::PavedRunoff;
    const CentrePoint c = from->centre.At(s0);
    road.vertices = {{c.x, c.y, 0, 0},
                     {c.x + length * dmath::Cos(c.heading), c.y + length * dmath::Sin(c.heading), 0, 0}};
    // It lies on the road it leaves until that road's edge has turned away
    // from its own, then runs on level.
    constexpr double kTie = 70;
    const double height = from->CentreHeight(s0 + kTie);
    road.elevation = Profile::Graded({{0, height, 0}, {length, height, 0}}, 0, error);
    road.ties = {JunctionTie{from, 0, kTie, 10, 0, {}}};
    auto straightOn = [&](double t) {
        return CentrePoint{c.x + t * dmath::Cos(c.heading), c.y + t * dmath::Sin(c.heading), c.heading, 0};
    };
    for (int32_t sign : {-1, 1}) {
        // Each wall rises from 50 m on, or from where it has left the
        // carriageway and paved bands of the road turning away.
        const double clear = ClearOfPavedReach(*from, s0, straightOn, sign * halfWidth, 50, length - 10);
        RoadSide& side = sign < 0 ? road.left : road.right;
        side.halfWidth = halfWidth;
        side.barrier = {Surface::Wall, Profile({{clear, 0}, {clear + 8, wallHeight}})};
    }
    if (!road.Finish(error)) return road;
    WallDesign end = WallAcross(road, length - 1, {});
    walls.push_back(end);
    return road;
}

// Tree lines along both sides of a road over its whole length.
inline std::vector<TreeLineDesign> TreeLinesBeside(const TrackDesign& t, size_t road, double spacing, double beyond) {
    const double length = t.roads[road].Length();
    return {{road, 0, length, -1, beyond, spacing}, {road, 0, length, 1, beyond, spacing}};
}

// Flags on both sides of the first grid's road, from 100 m behind its front
// row to 100 m ahead (where no structure or other road stands).
inline std::vector<FlagLineDesign> FlagsByTheGrid(const TrackDesign& t, double beyond, double spacing) {
    const GridDesign& grid = t.grids.front();
    return {{grid.road, grid.station - 100, grid.station + 100, -1, beyond, spacing},
            {grid.road, grid.station - 100, grid.station + 100, 1, beyond, spacing}};
}

// Spectators on both sides of the first grid's road, banked `rows` deep.
inline std::vector<CrowdLineDesign> CrowdsByTheGrid(const TrackDesign& t, double beyond, int32_t rows) {
    const GridDesign& grid = t.grids.front();
    return {{grid.road, grid.station - 90, grid.station + 60, -1, beyond, rows},
            {grid.road, grid.station - 90, grid.station + 60, 1, beyond, rows}};
}

// Open land round a track that has no land of its own, from the barriers to
// the horizon: at the height of the nearest barrier's foot, rising by
// `hillRise` a metre beyond the box round the roads (distant hills), water
// (flat, below the lowest foot) where `water` says; drawn only, since no car
// reaches it.
inline TerrainDesign OpenLand(const TrackDesign& t, Surface ground, double hillRise,
                              std::function<bool(double x, double y)> water = {}) {
    struct Foot {
        double x, y, height;
    };
    std::vector<Foot> feet;
    double lowest = 1e9;
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const RoadDesign& road : t.roads) {
        for (double s = 0; s < road.Length(); s += 20) {
            const CentrePoint c = road.centre.At(s);
            const std::vector<CrossSectionPoint> section = road.CrossSection(s);
            for (const int32_t sign : {-1, 1}) {
                const CrossSectionPoint& foot = section[RoadDesign::BarrierFoot(sign, section.size())];
                double x, y;
                CentreLine::Offset(c, foot.lateral, x, y);
                feet.push_back({x, y, foot.height});
                lowest = std::min(lowest, foot.height);
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    }
    TerrainDesign land;
    constexpr double kMargin = 100;
    land.minX = minX - kMargin, land.maxX = maxX + kMargin, land.minY = minY - kMargin, land.maxY = maxY + kMargin;
    // At most about 180 fine lines across, so a panel holds the grid.
    land.spacing = std::max(20.0, std::ceil(std::max(land.maxX - land.minX, land.maxY - land.minY) / 180 / 5) * 5);
    land.solid = false;
    land.height = [feet = std::move(feet), lowest, hillRise, water, x0 = land.minX, x1 = land.maxX, y0 = land.minY,
                   y1 = land.maxY](double x, double y) {
        if (water && water(x, y)) return lowest - 1.5;
        double best = 1e18, height = 0;
        for (const Foot& f : feet) {
            const double d = (f.x - x) * (f.x - x) + (f.y - y) * (f.y - y);
            if (d < best) best = d, height = f.height;
        }
        const double outside = std::hypot(std::max({x0 - x, 0.0, x - x1}), std::max({y0 - y, 0.0, y - y1}));
        return height + hillRise * outside;
    };
    land.surface = [ground, water](double x, double y) { return water && water(x, y) ? Surface::Water : ground; };
    return land;
}

// A wood over the box round the design's roads, `margin` metres wider.
inline WoodDesign WoodAround(const TrackDesign& t, double margin, int32_t trees) {
    WoodDesign wood{1e9, 1e9, -1e9, -1e9, trees};
    for (const RoadDesign& road : t.roads) {
        for (double s = 0; s <= road.Length(); s += 10) {
            const CentrePoint c = road.centre.At(s);
            wood.minX = std::min(wood.minX, c.x - margin), wood.maxX = std::max(wood.maxX, c.x + margin);
            wood.minY = std::min(wood.minY, c.y - margin), wood.maxY = std::max(wood.maxY, c.y + margin);
        }
    }
    return wood;
}

// Where the roads' ground lies, widened by a margin, on a raster of metre
// cells: scenery is placed only where it is clear.
class RoadCorridors {
public:
    RoadCorridors(const std::vector<RoadDesign>& roads, double margin, double minX, double minY, double maxX,
                  double maxY)
        : minX_(minX), minY_(minY), columns_(static_cast<int32_t>(maxX - minX) + 1),
          rows_(static_cast<int32_t>(maxY - minY) + 1),
          taken_(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), false) {
        for (const RoadDesign& road : roads) {
            for (double s = 0; s <= road.Length(); s += 0.5) {
                const CentrePoint c = road.centre.At(s);
                const std::vector<CrossSectionPoint> section = road.CrossSection(s);
                for (double lateral = section.front().lateral - margin; lateral <= section.back().lateral + margin;
                     lateral += 0.5) {
                    double x, y;
                    CentreLine::Offset(c, lateral, x, y);
                    Take(x, y);
                }
            }
        }
    }
    bool Clear(double x, double y) const {
        const int32_t i = static_cast<int32_t>(std::floor(x - minX_)), j = static_cast<int32_t>(std::floor(y - minY_));
        if (i < 0 || j < 0 || i >= columns_ || j >= rows_) return true;
        return !taken_[static_cast<size_t>(j) * columns_ + i];
    }
    bool Clear(const std::vector<std::pair<double, double>>& points) const {
        return std::all_of(points.begin(), points.end(), [&](const auto& p) { return Clear(p.first, p.second); });
    }
    void Take(double x, double y) {
        const int32_t i = static_cast<int32_t>(std::floor(x - minX_)), j = static_cast<int32_t>(std::floor(y - minY_));
        if (i < 0 || j < 0 || i >= columns_ || j >= rows_) return;
        taken_[static_cast<size_t>(j) * columns_ + i] = true;
    }

private:
    double minX_, minY_;
    int32_t columns_, rows_;
    std::vector<bool> taken_;
};

// The corners and edge points of a structure's footprint along its line.
inline std::vector<std::pair<double, double>> Footprint(const StructureDesign& s) {
    std::vector<std::pair<double, double>> points;
    double low = 1e9, high = -1e9;
    for (const auto& p : s.profile) low = std::min(low, p.first), high = std::max(high, p.first);
    for (size_t i = 0; i + 1 < s.line.size(); ++i) {
        const auto [ax, ay] = s.line[i];
        const auto [bx, by] = s.line[i + 1];
        const double l = std::hypot(bx - ax, by - ay), rx = (by - ay) / l, ry = -(bx - ax) / l;
        const int32_t steps = std::max(1, static_cast<int32_t>(std::ceil(l / 10)));
        for (int32_t k = 0; k <= steps; ++k) {
            const double f = static_cast<double>(k) / steps;
            for (double lateral : {low, high})
                points.push_back({ax + (bx - ax) * f + rx * lateral, ay + (by - ay) * f + ry * lateral});
        }
    }
    return points;
}

// A stepped grandstand along a line, its low front on the line's left (so
// walking along the line the track lies on the left): `depth` metres deep,
// `steps` steps from `front` metres up to `back` at the rear; concrete faces,
// seats on the steps.
inline StructureDesign Grandstand(std::vector<std::pair<double, double>> line, double depth, int32_t steps,
                                  double front, double back) {
    StructureDesign stand;
    stand.line = std::move(line);
    stand.faces = Surface::PitBuilding;
    stand.top = Surface::Seats;
    const double half = depth / 2, tread = depth / steps, rise = (back - front) / (steps - 1);
    stand.profile = {{-half, -1}, {-half, front}};
    for (int32_t k = 1; k < steps; ++k) {
        const double x = -half + k * tread;
        stand.profile.push_back({x, front + (k - 1) * rise});
        stand.profile.push_back({x, front + k * rise});
    }
    stand.profile.push_back({half, back});
    stand.profile.push_back({half, -1});
    return stand;
}

} // namespace qv::datagen::track
