// Pieces shared by the track designs: patched profiles, kerbs and banking
// tied to the corners, tyre walls inside barriers, closures across roads and
// the sides of branches.
#pragma once

#include "tools/datagen/track/road_network.h"

#include <algorithm>
#include <cmath>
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

} // namespace qv::datagen::track
