// Pieces shared by the track designs: patched profiles, kerbs and banking
// tied to the corners, tyre walls inside barriers and closures across roads.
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
