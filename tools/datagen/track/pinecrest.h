// Pinecrest (track table row 1): a network of forest roads on a hillside.
//
// Every route runs anticlockwise and drives the valley straight eastwards
// past the finish, the grid and the pit lane on its south side, 5 m up.
// The east road climbs north from the valley; cross roads part from it to
// the left at four heights and join the west road, which falls back to
// the valley; above the last of them the east road crests the ridge and
// the ridge road runs west 48 m up. Between the second cross road and the
// fourth the east road is the steep road (12 %), and so is the west
// road where it comes down.
//
//   1 Classic      the whole lap, over the ridge
//   2 Sprint       the low cross road, 8 m up
//   3 Long Route   the Classic with the summit loop north of the ridge road
//   4 Valley Loop  the valley cross road, 16 m up (11 m of climb)
//   5 Ridge Loop   the steep road up to the ridge cross road, 45 m up
//   6 Forest Loop  the forest cross road, half way up the steep road
//
// Every configuration is reversible; all share the valley straight, its
// grid (32 places each way) and the pit. Junctions lie where the roads are
// level; guardrails stand close to the road, the corners are cambered.
#pragma once

#include "tools/datagen/track/design_helpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qv::datagen::track {

inline TrackDesign PinecrestDesign() {
    TrackDesign t;
    t.name = "Pinecrest";
    t.code = "PI";
    // No crest tighter than those where the steep road reaches a junction (444 m).
    t.gradeLimits = GradeLimits{0.12, 440, 120, 0, 50};

    constexpr double kValley = 5, kRidge = 48, kSummit = 53;
    constexpr double kEast = 700, kWest = 0, kTop = 1220, kSummitTop = 1840;
    constexpr double kHalfWidth = 4.5, kVerge = 1.5, kRail = 0.8;
    // The cross roads: where they leave the east road (y) and their height.
    struct Cross {
        double y, height;
        int32_t config;
    };
    constexpr std::array<Cross, 4> kCross = {{{300, 8, 2}, {570, 16, 4}, {770, 29, 6}, {1000, 45, 5}}};
    // A junction is level from where its cross road leaves the lap, 40 m
    // before its corner, to 25 m past it.
    constexpr double kLevelBefore = 40, kLevelAfter = 25;
    // Over a crest of radius R a car leaves the ground above sqrt(g R), and
    // the fast cars reach 60-80 m/s on the long east and west roads: their
    // crests are as round as this (83 m/s), or as round as a climb at the
    // steepest grade allows where it reaches a junction's level stretch.
    constexpr double kCrestRadius = 700;

    // --- The lap ----------------------------------------------------------------------
    RoadDesign loop;
    loop.name = "lap";
    loop.closed = true;
    loop.vertices = {
        {kEast, 0, 60, 30},    // 0 onto the east road
        {kEast, kTop, 50, 25}, // 1 over the ridge onto the ridge road
        {kWest, kTop, 50, 25}, // 2 onto the west road
        {kWest, 0, 60, 30},    // 3 onto the valley straight
    };
    const CentreLine line(loop.vertices, true, t.error);
    if (!t.error.empty()) return t;
    const double length = line.Length();
    auto corner = [&](size_t i) { return line.Corner(i); };
    auto east = [&](double y) { return StationAt(line, kEast, y); };
    auto west = [&](double y) { return StationAt(line, kWest, y); };
    // The station of the lap where a branch starts or ends.
    auto onLap = [&](const CentreLine& branch, double s) { return StationAt(line, branch, s); };

    // --- The cross roads, from the east road across to the west road ------------------
    std::vector<RoadDesign> crosses;
    std::vector<double> crossFrom, crossTo;
    for (const Cross& c : kCross) {
        RoadDesign road;
        road.name = "cross road " + std::to_string(static_cast<int32_t>(c.height)) + " m";
        road.closed = false;
        road.vertices = {
            {kEast, c.y - 40, 0, 0}, {kEast, c.y, 25, 10}, {kWest, c.y, 25, 10}, {kWest, c.y - 40, 0, 0}};
        const CentreLine crossLine(road.vertices, false, t.error);
        if (!t.error.empty()) return t;
        const double crossLength = crossLine.Length();
        BranchSides(road, crossLength, kHalfWidth, Surface::Runoff, Surface::Grass, kVerge,
                    Surface::Guardrail, kRail, -1);
        road.elevation = Profile::Graded({{0, c.height, 0}, {crossLength, c.height, 0}}, 0, t.error);
        crossFrom.push_back(onLap(crossLine, 0));
        crossTo.push_back(onLap(crossLine, crossLength));
        crosses.push_back(std::move(road));
    }

    // --- The summit loop, north of the ridge road ---------------------------------------
    RoadDesign summit;
    summit.name = "summit loop";
    summit.closed = false;
    summit.vertices = {{580, kTop, 0, 0},         {540, kTop, 25, 10}, {540, kSummitTop, 45, 20},
                       {160, kSummitTop, 45, 20}, {160, kTop, 25, 10}, {120, kTop, 0, 0}};
    const CentreLine summitLine(summit.vertices, false, t.error);
    if (!t.error.empty()) return t;
    const double summitLength = summitLine.Length();
    BranchSides(summit, summitLength, kHalfWidth, Surface::Runoff, Surface::Grass, kVerge, Surface::Guardrail,
                kRail, 1);
    summit.elevation = Profile::Graded({{0, kRidge, 0},
                                        {80, kRidge, 400},
                                        {220, kSummit, kCrestRadius},
                                        {summitLength - 220, kSummit, kCrestRadius},
                                        {summitLength - 80, kRidge, 400},
                                        {summitLength, kRidge, 0}},
                                       0, t.error);
    if (!t.error.empty()) return t;
    summit.bank = CornerBank(summitLine, {2, 3}, 0.05);
    const double summitFrom = onLap(summitLine, 0), summitTo = onLap(summitLine, summitLength);
    for (double s : crossFrom)
        if (s < 0) t.error = "a cross road does not start on the lap";
    for (double s : crossTo)
        if (s < 0) t.error = "a cross road does not end on the lap";
    if (summitFrom < 0 || summitTo < 0) t.error = "the summit loop does not start or end on the lap";
    if (!t.error.empty()) return t;

    // --- Heights: level along the valley, the junctions and the ridge road;
    // the east road climbs from junction to junction, the west road mirrors
    // it. Grade points by their y on either road (both run north-south).
    struct Grade {
        double y, height, radius;
    };
    // The crest where a climb from the sag `from` reaches `height` and a
    // level stretch starting at `level`: its curve ends there, so its point
    // lies half the curve before, and the climb to it is no steeper than the
    // track allows.
    auto crestBefore = [&](const Grade& from, double height, double level) {
        const double rise = height - from.height, span = level - from.y;
        const double shortest = rise / t.gradeLimits->steepest; // from the sag's point to the crest's
        const double radius = std::min(kCrestRadius, 2 * shortest * (span - shortest) / rise);
        // (level - y) = radius × grade / 2 with grade = rise / (y - from.y)
        return Grade{from.y + (span + std::sqrt(span * span - 2 * radius * rise)) / 2, height, radius};
    };
    std::vector<Grade> climb = {{100, kValley, 250}};
    for (const Cross& c : kCross) {
        climb.push_back(crestBefore(climb.back(), c.height, c.y - kLevelBefore));
        climb.push_back({c.y + kLevelAfter, c.height, 250});
    }
    climb.push_back({1100, 49, kCrestRadius});
    climb.push_back({1150, kRidge, 300});
    std::vector<Profile::GradePoint> grades;
    for (const Grade& g : climb) grades.push_back({east(g.y), g.height, g.radius});
    for (auto g = climb.rbegin(); g != climb.rend(); ++g) grades.push_back({west(g->y), g->height, g->radius});
    loop.elevation = Profile::Graded(grades, length, t.error);
    if (!t.error.empty()) return t;
    loop.bank = CornerBank(line, {0, 1, 2, 3}, 0.05, length);

    // Junction zones on the lap: the cross roads leave on the left of the
    // east road and join on the left of the west road; the summit loop
    // leaves and joins on the right of the ridge road.
    std::vector<Patch> leftZones, rightZones;
    for (size_t i = 0; i < kCross.size(); ++i) {
        leftZones.push_back({crossFrom[i] - 10, crossFrom[i] + 45, 0, 8});
        leftZones.push_back({crossTo[i] - 45, crossTo[i] + 10, 0, 8});
    }
    const Patch summitOut{summitFrom - 10, summitFrom + 45, 0, 8},
        summitIn{summitTo - 45, summitTo + 10, 0, 8};
    rightZones = {summitOut, summitIn};

    // --- The valley straight's pit, on its right (south) side ----------------------------
    constexpr int32_t kBoxes = 32;
    const double laneOpen = 10, entry = 45, hatchFull = 60, wallStart = 66, limitFrom = 62, boxesFrom = 70;
    const double boxSpacing = 8, limitTo = corner(0).start - 6, exit = corner(0).start + 20;
    const double wallEnd = limitTo + 4, boxesTo = boxesFrom + kBoxes * boxSpacing;
    const double finish = 300;

    loop.left.halfWidth = kHalfWidth;
    // Left: kerbs inside the corners, then a grass verge and the guardrail;
    // open run-off where the cross roads leave and join.
    loop.left.bands = {
        {Surface::Kerb, Patched(0, CornerKerbs(line, true, {0, 1, 2, 3}), length)},
        {Surface::Runoff, Patched(0, Opened(leftZones, 8), length)},
        {Surface::Grass, Patched(kVerge, leftZones, length)},
    };
    loop.left.barrier = {Surface::Guardrail, Patched(kRail, leftZones, length)};
    // Right: the pit along the valley straight; elsewhere a verge and the
    // guardrail, open where the summit loop leaves and joins the ridge road.
    loop.right = PitSide({laneOpen, entry, hatchFull, wallStart, wallEnd, exit, boxesFrom, boxesTo},
                         kHalfWidth, Surface::Runoff, 8, rightZones, rightZones, Surface::Grass, kVerge,
                         Surface::Guardrail, kRail, length);

    t.roads = {std::move(loop)};
    for (RoadDesign& road : crosses) t.roads.push_back(std::move(road));
    t.roads.push_back(std::move(summit));
    if (!t.Finish()) return t;
    const RoadDesign& lap = t.roads[0];
    const size_t summitRoad = t.roads.size() - 1;
    const RoadDesign& summitLoop = t.roads[summitRoad];

    // Timing: the finish on the valley straight; each configuration's
    // checkpoints on the east road and the west road at its own place (the
    // long route's third on the summit loop).
    t.strips = {{0, finish, 1, Surface::Finish, 1, {1, 2, 3, 4, 5, 6}}};
    const std::array<std::pair<double, int32_t>, 4> crossChecks = {{{150, 2}, {420, 4}, {670, 6}, {880, 5}}};
    for (const auto& [y, config] : crossChecks) {
        t.strips.push_back({0, east(y), 1, Surface::Checkpoint, 2, {config}});
        t.strips.push_back({0, west(y), 1, Surface::Checkpoint, 3, {config}});
    }
    t.strips.push_back({0, east(1130), 1, Surface::Checkpoint, 2, {1, 3}});
    t.strips.push_back({0, west(1130), 1, Surface::Checkpoint, 3, {1}});
    t.strips.push_back({summitRoad, summitLength / 2, 1, Surface::Checkpoint, 3, {3}});
    t.strips.push_back({0, west(450), 1, Surface::Checkpoint, 4, {3}});

    // Grids of 32 behind the finish both ways round.
    const ConfigList all = {1, 2, 3, 4, 5, 6};
    t.grids = {
        {0, finish - 8, 0, false, 2, 16, 5, 12, 6, all},
        {0, finish + 8, 0, true, 2, 16, 5, 12, 6, all},
    };
    t.pits = {PitDesign{
        0, 4, 5, entry, exit, limitFrom, limitTo, 80, boxesFrom + boxSpacing / 2, boxSpacing, kBoxes, {}, 1}};

    // Closures of the roads a configuration leaves out, clear of the junctions.
    auto allBut = [&](int32_t config) {
        ConfigList others;
        for (int32_t c : all)
            if (c != config) others.push_back(c);
        return others;
    };
    for (size_t i = 0; i < kCross.size(); ++i) {
        const RoadDesign& road = t.roads[1 + i];
        const int32_t config = kCross[i].config;
        t.walls.push_back(WallAcross(road, 60, allBut(config)));
        t.walls.push_back(WallAcross(road, road.Length() - 60, allBut(config)));
        t.walls.push_back(WallAcross(lap, east(kCross[i].y + 70), {config}));
        t.walls.push_back(WallAcross(lap, west(kCross[i].y + 70), {config}));
    }
    t.walls.push_back(WallAcross(summitLoop, 60, allBut(3)));
    t.walls.push_back(WallAcross(summitLoop, summitLength - 60, allBut(3)));
    t.walls.push_back(WallAcross(lap, (summitFrom + summitTo) / 2, {3}));

    // In the track table's order.
    t.configs.resize(6);
    t.configs[0] = {{{0, 0, 0}}, true, true};
    t.configs[2] = {{{0, 0, summitFrom}, {summitRoad, 0, summitLength}, {0, summitTo, 0}}, true, true};
    for (size_t i = 0; i < kCross.size(); ++i) {
        t.configs[static_cast<size_t>(kCross[i].config - 1)] = {
            {{0, 0, crossFrom[i]}, {1 + i, 0, t.roads[1 + i].Length()}, {0, crossTo[i], 0}}, true, true};
    }

    // A pine forest all round, lining the roads closely.
    t.scenery.trees = {3, 4.5, 0.28, 0.7, 32, 3.0, {90, 65, 45}, {40, 100, 50}};
    t.scenery.treeLines = TreeLinesBeside(t, 0, 11, 3);
    t.scenery.woods = {WoodAround(t, 160, 900)};
    t.scenery.flagLines = FlagsByTheGrid(t, 4, 25);
    t.scenery.crowdLines = CrowdsByTheGrid(t, 7, 2);
    t.terrain = OpenLand(t, Surface::Grass, 0.08);
    return t;
}

} // namespace qv::datagen::track
