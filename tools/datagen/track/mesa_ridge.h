// Mesa Ridge (track table row 4): rallycross on a desert ridge.
//
// The lap runs anticlockwise. The tarmac start straight runs east past the
// grid and the pit lane on its south side; a left turn onto loose gravel
// starts the climb north to the ridge, a hairpin at the top turns back
// south, and the ridge road runs west 12 m above the start to a left onto
// the descent, which begins with a jump and falls back to the start straight.
//
//   1 Rallycross        the whole lap
//   2 Rallycross Short  the cut-off at the foot of the hill, from the climb
//                       across to the descent
//   3 Gravel Loop       the lap with the loop north of the ridge in place of
//                       the ridge's middle
//
// Every configuration is reversible; all share the start straight, its grid
// (20 places each way) and the pit. Junctions lie where the roads are level.
#pragma once

#include "tools/datagen/track/design_helpers.h"

namespace qv::datagen::track {

inline TrackDesign MesaRidgeDesign() {
    TrackDesign t;
    t.name = "Mesa Ridge";
    t.code = "ME";
    t.gradeLimits = GradeLimits{0.12, 250, 120, 40, 50};

    constexpr double kStart = 2, kRidge = 14, kTop = 15.5;

    // --- The lap ----------------------------------------------------------------------
    RoadDesign loop;
    loop.name = "rallycross";
    loop.closed = true;
    loop.vertices = {
        {270, 0, 30, 12},   // 0 onto the climb
        {270, 320, 16, 8},  // 1 the hairpin, first half
        {226, 320, 16, 8},  // 2 the hairpin, second half
        {226, 260, 20, 10}, // 3 onto the ridge (right)
        {-40, 260, 25, 10}, // 4 onto the descent
        {-40, 0, 25, 10},   // 5 onto the start straight
    };
    const CentreLine line(loop.vertices, true, t.error);
    if (!t.error.empty()) return t;
    const double length = line.Length();
    auto corner = [&](size_t i) { return line.Corner(i); };
    // The station where the line passes a point of one of its straights.
    auto stationAt = [&](double x, double y) { return StationAt(line, x, y); };

    // --- The cut-off of the short configuration, at the foot of the hill ----------------
    RoadDesign cut;
    cut.name = "cut-off";
    cut.closed = false;
    cut.surface = Surface::LooseGravel;
    cut.vertices = {{270, 40, 0, 0}, {270, 80, 20, 10}, {-40, 80, 20, 10}, {-40, 40, 0, 0}};
    const CentreLine cutLine(cut.vertices, false, t.error);
    if (!t.error.empty()) return t;
    const double cutLength = cutLine.Length();

    // --- The loop north of the ridge -------------------------------------------------
    RoadDesign north;
    north.name = "north loop";
    north.closed = false;
    north.surface = Surface::LooseGravel;
    north.vertices = {{200, 260, 0, 0},  {160, 260, 20, 10}, {160, 430, 25, 10},
                      {40, 430, 25, 10}, {40, 260, 20, 10},  {0, 260, 0, 0}};
    const CentreLine northLine(north.vertices, false, t.error);
    if (!t.error.empty()) return t;
    const double northLength = northLine.Length();

    auto startOn = [&](const CentreLine& branch) { return StationAt(line, branch, 0); };
    auto endOn = [&](const CentreLine& branch) { return StationAt(line, branch, branch.Length()); };
    const double cutFrom = startOn(cutLine), cutTo = endOn(cutLine);
    const double northFrom = startOn(northLine), northTo = endOn(northLine);
    if (cutFrom < 0 || cutTo < 0 || northFrom < 0 || northTo < 0) {
        t.error = "a branch does not start or end on the lap";
        return t;
    }

    // --- Heights: level on the start straight and at the foot of the hill,
    // a climb to the hairpin, level along the ridge, a jump onto the descent.
    const double climbFrom = stationAt(270, 125), climbTo = stationAt(270, 300);
    const double jump = corner(4).end + 6, descentTo = stationAt(-40, 120);
    loop.elevation = Profile::Graded(
        {{climbFrom, kStart, 150}, {climbTo, kRidge, 300}, {jump, kRidge, 40}, {descentTo, kStart, 150}},
        length, t.error);
    if (!t.error.empty()) return t;
    loop.bank = 0;

    // Tarmac from the last corner to the first, loose gravel elsewhere.
    const double tarmacTo = corner(0).end + 40, tarmacFrom = corner(5).start - 20;
    loop.surface = Surface::Road;
    loop.surfaceChanges = {{tarmacTo, Surface::LooseGravel}, {tarmacFrom, Surface::Road}};

    // Junction zones: open loose gravel where the branches leave and join.
    const Patch cutOut{cutFrom - 10, cutFrom + 45, 0, 8}, cutIn{cutTo - 45, cutTo + 10, 0, 8};
    const Patch northOut{northFrom - 10, northFrom + 45, 0, 8}, northIn{northTo - 45, northTo + 10, 0, 8};

    // --- The start straight's pit, on its right (south) side -----------------------------
    const double laneOpen = 10, entry = 45, hatchFull = 60, wallStart = 66, limitFrom = 62, boxesFrom = 70;
    const double boxSpacing = 7, limitTo = corner(0).start - 6, exit = corner(0).start + 20;
    const double wallEnd = limitTo + 4, boxesTo = boxesFrom + 20 * boxSpacing;
    const double finish = 130;

    loop.left.halfWidth = 5.5;
    // Left: a strip of scrub and tyre walls; open at the cut-off's junctions (on the left of the climb
    // and the descent).
    loop.left.bands = {
        {Surface::LooseGravel, Patched(0, Opened({cutOut, cutIn}, 10), length)},
        {Surface::Scrub, Patched(1.5, {cutOut, cutIn}, length)},
    };
    loop.left.barrier = {Surface::TyreWall, Patched(1.0, {cutOut, cutIn}, length)};
    // Right: the pit along the start straight; elsewhere scrub and concrete
    // blocks, open where the north loop leaves and joins the ridge.
    loop.right = PitSide({laneOpen, entry, hatchFull, wallStart, wallEnd, exit, boxesFrom, boxesTo}, 5.5,
                         Surface::LooseGravel, 10, {northOut, northIn},
                         {{northOut.from, northIn.to, 0, northOut.ramp}}, Surface::Scrub, 1.5, Surface::Wall,
                         1.0, length);

    // The branches: level where they meet the lap, open loose gravel there
    // on the side they turn to; the other side lies on the lap's own road
    // and keeps nothing beyond its edge until the roads have parted.
    BranchSides(cut, cutLength, 5.5, Surface::LooseGravel, Surface::Scrub, 1.5, Surface::TyreWall, 1.0, -1);
    cut.elevation = Profile::Graded({{0, kStart, 0}, {cutLength, kStart, 0}}, 0, t.error);
    BranchSides(north, northLength, 5.5, Surface::LooseGravel, Surface::Scrub, 1.5, Surface::Wall, 1.0, 1);
    north.elevation = Profile::Graded({{0, kRidge, 0},
                                       {70, kRidge, 300},
                                       {140, kTop, 300},
                                       {northLength - 140, kTop, 300},
                                       {northLength - 70, kRidge, 300},
                                       {northLength, kRidge, 0}},
                                      0, t.error);
    if (!t.error.empty()) return t;

    t.roads = {std::move(loop), std::move(cut), std::move(north)};
    if (!t.Finish()) return t;
    const RoadDesign& lap = t.roads[0];
    const RoadDesign& cutRoad = t.roads[1];
    const RoadDesign& northRoad = t.roads[2];

    // Timing: the finish on the start straight; two checkpoints a third and
    // two thirds round each configuration.
    const double climbCheck = stationAt(270, 200), ridgeCheck = stationAt(75, 260);
    t.strips = {
        {0, finish, 1, Surface::Finish, 1, {1, 2, 3}},
        {0, climbCheck, 1, Surface::Checkpoint, 2, {1}},
        {0, ridgeCheck, 1, Surface::Checkpoint, 3, {1}},
        {1, cutLength * 0.3, 1, Surface::Checkpoint, 2, {2}},
        {1, cutLength * 0.75, 1, Surface::Checkpoint, 3, {2}},
        {0, stationAt(270, 250), 1, Surface::Checkpoint, 2, {3}},
        {2, northLength * 0.6, 1, Surface::Checkpoint, 3, {3}},
    };
    // Grids of 20 behind the finish both ways round.
    t.grids = {
        {0, finish - 8, 0, false, 2, 10, 5, 8, 4, {1, 2, 3}},
        {0, finish + 8, 0, true, 2, 10, 5, 8, 4, {1, 2, 3}},
    };
    t.pits = {PitDesign{
        0, 4, 5, entry, exit, limitFrom, limitTo, 60, boxesFrom + boxSpacing / 2, boxSpacing, 20, {}, 1}};

    // Closures of the roads a configuration leaves out, clear of the junctions.
    t.walls = {
        WallAcross(cutRoad, 60, {1, 3}),
        WallAcross(cutRoad, cutLength - 60, {1, 3}),
        WallAcross(northRoad, 60, {1, 2}),
        WallAcross(northRoad, northLength - 60, {1, 2}),
        WallAcross(lap, cutFrom + 70, {2}),
        WallAcross(lap, cutTo - 70, {2}),
        WallAcross(lap, (northFrom + northTo) / 2, {3}),
    };

    t.configs = {
        {{{0, 0, 0}}, true, true},
        {{{0, 0, cutFrom}, {1, 0, cutLength}, {0, cutTo, 0}}, true, true},
        {{{0, 0, northFrom}, {2, 0, northLength}, {0, northTo, 0}}, true, true},
    };

    // Sparse, low desert trees in dusty olive.
    t.scenery.trees = {2, 2.2, 0.22, 0.75, 16, 2.6, {120, 95, 70}, {115, 125, 70}};
    t.scenery.treeLines = TreeLinesBeside(t, 0, 45, 10);
    t.scenery.flagLines = FlagsByTheGrid(t, 4, 25);
    t.scenery.crowdLines = CrowdsByTheGrid(t, 7, 2);
    t.terrain = OpenLand(t, Surface::Scrub, 0.15);
    return t;
}

} // namespace qv::datagen::track
