// Harbour Ring (track table row 0): a road circuit on the waterfront.
//
// The lap runs anticlockwise. The main straight follows the quay eastwards
// with the pit lane between the track and the water; a tight left (Quay
// Corner) turns up the east side, the esses climb to the old town and a
// long left sweeps onto the back straight, which falls back to quay level
// past the link road and ends in the Chapel hairpin; the west side winds
// back down through two rights and two lefts onto the main straight.
//
//   1 Full Circuit   the whole lap (reversible)
//   2 Short Circuit  the link road cuts from the back straight to the west
//                    side, leaving out the hairpin (reversible)
//   3 Car Park       the tarmac car park in the infield, without a path
#pragma once

#include "tools/datagen/track/design_helpers.h"

namespace qv::datagen::track {

inline TrackDesign HarbourRingDesign() {
    TrackDesign t;
    t.name = "Harbour Ring";
    t.code = "HA";
    t.trackCameras = true;

    // --- The circuit --------------------------------------------------------------
    RoadDesign loop;
    loop.name = "circuit";
    loop.closed = true;
    loop.vertices = {
        {960, 0, 30, 25},    // 0 Quay Corner
        {960, 230, 150, 40}, // 1 the kink
        {1040, 380, 50, 25}, // 2 Town Gate (the esses)
        {900, 620, 130, 45}, // 3 Ridge Sweep onto the back straight
        {90, 640, 22, 18},   // 4 Chapel hairpin
        {330, 430, 70, 30},  // 5 Mill (right)
        {330, 200, 40, 25},  // 6 Ropewalk (right)
        {120, 150, 45, 25},  // 7 Warehouse (left)
        {40, 0, 55, 30},     // 8 Harbour Bend onto the main straight
    };
    const CentreLine line(loop.vertices, true, t.error);
    if (!t.error.empty()) return t;
    const double length = line.Length();
    auto corner = [&](size_t i) { return line.Corner(i); };

    // --- The link road of the short circuit, from the back straight to the west side ---
    RoadDesign link;
    link.name = "link road";
    link.closed = false;
    // The first two vertices lie on the back straight, the last two on the west straight.
    auto onBackStraight = [&](double x) {
        const AlignmentVertex& a = loop.vertices[3];
        const AlignmentVertex& b = loop.vertices[4];
        return AlignmentVertex{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x), 28, 20};
    };
    link.vertices = {
        onBackStraight(640), onBackStraight(520), {520, 330, 28, 20}, {330, 330, 28, 20}, {330, 250, 28, 20}};
    const CentreLine linkLine(link.vertices, false, t.error);
    if (!t.error.empty()) return t;
    const double linkLength = linkLine.Length();
    const CentrePoint linkStart = linkLine.At(0), linkEnd = linkLine.At(linkLength);
    const std::vector<StationOffset> branches = line.Project(linkStart.x, linkStart.y, 0.01);
    const std::vector<StationOffset> merges = line.Project(linkEnd.x, linkEnd.y, 0.01);
    if (branches.size() != 1 || merges.size() != 1) {
        t.error = "the link road does not start and end on the circuit";
        return t;
    }
    const double branch = branches[0].station, merge = merges[0].station;

    // --- Stations of the pit lane along the main straight (which starts at 0) ---
    const double laneOpen = 20, entry = 70, hatchFull = 110, wallStart = 124, boxesFrom = 140;
    const double boxesTo = 730, wallEnd = corner(0).end + 30, exit = corner(1).start - 45;
    const double finish = 560;

    // Elevation: quay level on the main straight and the west side, up to
    // the old town through the esses, down again along the back straight.
    loop.elevation = Profile({{corner(0).end + 20, 2.0},
                              {corner(3).start, 7.5},
                              {corner(3).end + 20, 7.5},
                              {corner(3).end + 190, 2.0},
                              {corner(6).end + 10, 2.0},
                              {(corner(6).end + corner(7).start) / 2, 3.2},
                              {corner(7).start - 5, 2.0}});
    // Banking in the long corners, rising to the outside.
    loop.bank = Patched(0,
                        {{corner(3).arcStart, corner(3).arcEnd, 0.04, 40},
                         {corner(4).arcStart, corner(4).arcEnd, 0.03, 15},
                         {corner(8).arcStart, corner(8).arcEnd, 0.03, 25}},
                        length);

    // Left side: kerbs, aprons where the link road joins, grass and gravel
    // run-off, a concrete wall (none across the junctions).
    const std::vector<size_t> corners = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    loop.left.halfWidth = 6;
    loop.right.halfWidth = 6;
    const Patch branchZone{branch - 25, branch + 70, 0, 8};
    const Patch mergeZone{merge - 80, merge + 20, 0, 8};
    loop.left.bands = {
        {Surface::Kerb, Patched(0, CornerKerbs(line, true, corners), length)},
        {Surface::Runoff,
         Patched(0, {{branchZone.from, branchZone.to, 14, 8}, {mergeZone.from, mergeZone.to, 14, 8}},
                 length)},
        {Surface::Grass, Patched(5, {branchZone, mergeZone}, length)},
        {Surface::Gravel, Patched(0,
                                  {{corner(5).arcStart, corner(5).end + 20, 10, 15},
                                   {corner(6).arcStart, corner(6).end, 8, 12}},
                                  length)},
    };
    loop.left.barrier = {Surface::Wall, Patched(1.2, {branchZone, mergeZone}, length)};

    // Right side: kerbs, the painted gore and grass between track and pit
    // lane, the pit wall, the lane and the boxes, the garages' wall.
    std::vector<Patch> rightKerbs;
    for (const Patch& p : CornerKerbs(line, false, corners)) {
        // No kerb where the pit lane leaves or rejoins the track.
        if (p.to + p.ramp > length - 5 || (p.from < exit + 70 && p.to > wallEnd)) continue;
        rightKerbs.push_back(p);
    }
    loop.right.bands = {
        {Surface::Kerb, Patched(0, rightKerbs, length)},
        {Surface::Hatching, Profile({{entry, 0}, {hatchFull, 2}, {wallEnd + 10, 2}, {exit - 10, 0}})},
        {Surface::Grass, Profile({{0, 3},
                                  {laneOpen, 0},
                                  {hatchFull, 0},
                                  {wallStart - 4, 2.5},
                                  {wallEnd + 10, 2.5},
                                  {exit - 20, 0},
                                  {exit + 70, 0},
                                  {exit + 110, 3}})},
        {Surface::Gravel, Patched(0, {{corner(4).arcStart, corner(4).end + 10, 12, 10}}, length)},
        {Surface::Wall, Profile({{wallStart, 0}, {wallStart + 2, 0.6}, {wallEnd - 2, 0.6}, {wallEnd, 0}}),
         Profile({{wallStart, 0}, {wallStart + 2, 1.0}, {wallEnd - 2, 1.0}, {wallEnd, 0}}), Surface::Wall},
        {Surface::PitLane, Profile({{laneOpen, 0}, {entry, 7}, {exit, 7}, {exit + 60, 0}})},
        {Surface::PitLane, Profile({{boxesFrom - 10, 0}, {boxesFrom, 6}, {boxesTo, 6}, {boxesTo + 10, 0}})},
    };
    loop.right.barrier = {
        Surface::Wall,
        Profile({{boxesFrom - 10, 1.2}, {boxesFrom, 3.0}, {boxesTo, 3.0}, {boxesTo + 10, 1.2}})};
    loop.panelStations = {branch, merge};

    // The link road: a quiet street between the two junctions, open
    // tarmac where it meets the circuit.
    link.left.halfWidth = 5;
    link.right.halfWidth = 5;
    const Patch startZone{-10, 45, 0, 10}, endZone{linkLength - 45, linkLength + 10, 0, 10};
    for (RoadSide* side : {&link.left, &link.right}) {
        side->bands = {
            {Surface::Kerb, Patched(0, CornerKerbs(linkLine, side == &link.left, {1, 2, 3}, 1.0))},
            {Surface::Runoff,
             Patched(0, {{startZone.from, startZone.to, 10, 10}, {endZone.from, endZone.to, 10, 10}})},
            {Surface::Grass, Patched(2.5, {startZone, endZone})},
        };
        side->barrier = {Surface::Wall,
                         Patched(1.2, {{-10, 60, 0, 10}, {linkLength - 60, linkLength + 10, 0, 10}})};
    }
    link.elevation = 2.0;

    // The car park in the infield.
    RoadDesign park;
    park.name = "car park";
    park.closed = false;
    park.vertices = {{640, 190, 0, 0}, {880, 190, 0, 0}};
    park.surface = Surface::Pad;
    park.elevation = 2.0;
    park.left.halfWidth = 100;
    park.right.halfWidth = 100;
    park.left.barrier = {Surface::Fence, 2.0};
    park.right.barrier = {Surface::Fence, 2.0};
    park.wallAtStart = park.wallAtEnd = true;

    t.roads = {std::move(loop), std::move(link), std::move(park)};
    if (!t.Finish()) return t;
    const RoadDesign& circuit = t.roads[0];
    const RoadDesign& street = t.roads[1];

    // Timing: the finish on the main straight for both circuits, the first
    // checkpoint in the esses, the second on the part each circuit has alone.
    t.strips = {
        {0, finish, 1, Surface::Finish, 1, {1, 2}},
        {0, (corner(2).end + corner(3).start) / 2, 1, Surface::Checkpoint, 2, {1, 2}},
        {0, corner(5).start - 60, 1, Surface::Checkpoint, 3, {1}},
        {1, linkLength / 2, 1, Surface::Checkpoint, 3, {2}},
    };
    // Grids behind the finish both ways round; the car park's in rows.
    t.grids = {
        {0, finish - 8, 0, false, 2, 16, 5, 12, 6, {1, 2}},
        {0, finish + 8, 0, true, 2, 16, 5, 12, 6, {1, 2}},
        {2, 120, 0, false, 4, 8, 36, 12, 0, {3}},
    };
    t.pits = {PitDesign{0, 5, 6, entry, exit, hatchFull, corner(0).start - 10, 80, 170, 16, 32, {}, 1}};

    // Tyre walls where the run-off is short, and the closures that keep
    // each circuit to its own roads.
    t.walls = {
        WallInsideBarrier(circuit, corner(4).arcStart, corner(4).end + 10, 1, 1.0, 1.0, Surface::TyreWall),
        WallInsideBarrier(circuit, corner(5).arcStart, corner(5).end + 20, -1, 1.0, 1.0, Surface::TyreWall),
        WallAcross(circuit, branch + 100, {2}),
        WallAcross(circuit, merge - 110, {2}),
        WallAcross(street, 80, {1}),
        WallAcross(street, linkLength - 80, {1}),
    };

    t.configs = {
        {{{0, 0, 0}}, true, true},
        {{{0, 0, branch}, {1, 0, linkLength}, {0, merge, 0}}, true, true},
        {{}, false, false},
    };

    // Park trees round the infield and along the outside; none on the quay.
    t.scenery.trees = {1, 3.2, 0.3, 0.78, 24, 3.4, {105, 80, 60}, {70, 135, 55}};
    t.scenery.treeLines = {{0, 0, length, -1, 5, 15}, {0, corner(0).end, corner(8).start, 1, 5, 15},
                           {1, 0, linkLength, -1, 4, 18}, {1, 0, linkLength, 1, 4, 18}};
    // Flags along the infield side of the start straight; a wind turbine in
    // the infield by the car park, ahead of the grid.
    t.scenery.flagLines = {{0, finish - 160, finish + 100, -1, 4, 13}};
    t.scenery.turbines = {{910, 150}};
    // Spectators on the banks of the start straight, behind the flags and across the road.
    t.scenery.crowdLines = {{0, finish - 150, finish + 80, -1, 7, 2}, {0, finish - 150, finish + 80, 1, 6, 3}};
    // Park land round the circuit; the harbour's water south of the quay.
    double quay = 1e9;
    for (const RoadDesign& road : t.roads) {
        for (double s = 0; s < road.Length(); s += 10) quay = std::min(quay, road.centre.At(s).y);
    }
    t.terrain = OpenLand(t, Surface::Grass, 0.0, [quay](double, double y) { return y < quay - 40; });
    return t;
}

} // namespace qv::datagen::track
