// Cobalt Park (track table row 2): a speedway with an infield road course.
//
// The oval runs anticlockwise: the front straight eastwards along the south
// side with the grid and the pit lane on its infield side, two banked turns
// at either end joined by a short flat chute, the back straight westwards.
// The racing surface is 16 m wide, the arcs are banked at 0.2 m a metre
// (11.3 degrees), ramped along the spirals; the straights and chutes are
// flat. A concrete wall stands at the outer road edge all round with a
// catch fence on it; inside lies a flat paved apron.
//
// The infield road course is a loop of its own with its own pit on its
// south side: east side northwards, north side westwards with two notches,
// west side southwards. Everything in the infield is level.
//
//   1 Oval           the oval
//   2 Infield        the infield loop
//   3 Infield Short  the infield loop cut short by the cross road
//   4 Grand Prix     the oval with the infield's north side: links leave
//                    the back straight and come back to it further west
//   5 Road Course    the front straight and the infield loop without its
//                    south side, by links straight on from the infield's
//                    east and west sides
//   6 Oval Chicanes  the oval with two chicanes off the back straight
//
// Every configuration is reversible. Junctions lie on the straights, where
// the oval is flat; tyre walls close each configuration's unused roads.
#pragma once

#include "tools/datagen/track/design_helpers.h"

#include <array>
#include <tuple>
#include <utility>

namespace qv::datagen::track {

inline TrackDesign CobaltParkDesign() {
    TrackDesign t;
    t.name = "Cobalt Park";
    t.code = "CO";
    t.gradeLimits = GradeLimits{0.12, 250, 120, 0, 50};

    constexpr double kHeight = 3;
    // The oval: its corners, the infield's sides and the links' places (x, y in metres).
    constexpr double kEast = 1000, kNorth = 450, kTurnRadius = 120, kTurnSpiral = 40;
    constexpr double kX1 = 190, kX2 = 810, kY1 = 90, kY2 = 355, kCrossY = 180;
    constexpr double kGpEast = 740, kGpWest = 330;
    constexpr std::array<double, 2> kNotches = {670, 530}; // each 70 m wide, 75 m deep
    constexpr double kNotchWidth = 70, kNotchBottom = 240;
    constexpr std::array<double, 2> kChicanes = {650, 430}; // each 60 m wide, 50 m deep
    constexpr double kChicaneWidth = 60, kChicaneDepth = 55;
    constexpr double kOvalHalf = 8, kApron = 8, kWall = 1.2, kBank = 0.2;
    constexpr double kInfieldHalf = 6, kVerge = 3, kRail = 0.8;

    auto flat = [&](double length, bool loop) {
        return Profile::Graded({{0, kHeight, 0}, {length / 2, kHeight, 0}}, loop ? length : 0, t.error);
    };

    // --- The oval ---------------------------------------------------------------------
    RoadDesign oval;
    oval.name = "oval";
    oval.closed = true;
    oval.vertices = {{kEast, 0, kTurnRadius, kTurnSpiral},
                     {kEast, kNorth, kTurnRadius, kTurnSpiral},
                     {0, kNorth, kTurnRadius, kTurnSpiral},
                     {0, 0, kTurnRadius, kTurnSpiral}};
    const CentreLine ovalLine(oval.vertices, true, t.error);
    if (!t.error.empty()) return t;
    const double ovalLength = ovalLine.Length();
    auto back = [&](double x) { return StationAt(ovalLine, x, kNorth); };

    // --- The infield -----------------------------------------------------------------
    // The road course's road leaves the front straight, runs up the east
    // side, west along the north side with its notches and down the west
    // side back onto the front straight; the south side, with the infield's
    // pit, leaves the west side and joins the east side.
    constexpr double r = 30, rt = 10, rn = 25, nt = 8;
    RoadDesign course;
    course.name = "road course";
    course.closed = false;
    course.vertices = {{kX2 - 40, 0, 0, 0}, {kX2, 0, r, rt}, {kX2, kY2, r, rt}};
    for (double x : kNotches) {
        course.vertices.insert(course.vertices.end(), {{x, kY2, rn, nt},
                                                       {x, kNotchBottom, rn, nt},
                                                       {x - kNotchWidth, kNotchBottom, rn, nt},
                                                       {x - kNotchWidth, kY2, rn, nt}});
    }
    course.vertices.insert(course.vertices.end(), {{kX1, kY2, r, rt}, {kX1, 0, r, rt}, {kX1 + 40, 0, 0, 0}});
    const CentreLine courseLine(course.vertices, false, t.error);
    if (!t.error.empty()) return t;
    const double courseLength = courseLine.Length();
    auto eastSide = [&](double y) { return StationAt(courseLine, kX2, y); };
    auto westSide = [&](double y) { return StationAt(courseLine, kX1, y); };

    // --- The branches -------------------------------------------------------------------
    // An open road through the given corners.
    auto branch = [&](const char* name, std::vector<AlignmentVertex> vertices, int32_t turn,
                      double& length) {
        RoadDesign road;
        road.name = name;
        road.closed = false;
        road.vertices = std::move(vertices);
        const CentreLine line(road.vertices, false, t.error);
        length = t.error.empty() ? line.Length() : 0;
        if (!t.error.empty()) return road;
        BranchSides(road, length, kInfieldHalf, Surface::Runoff, Surface::Grass, kVerge, Surface::Guardrail,
                    kRail, turn);
        road.elevation = flat(length, false);
        return road;
    };
    double lengthSouth, lengthCross, lengthDown, lengthUp;
    RoadDesign southRoad = branch("south side",
                                  {{kX1, kY1 + 40, 0, 0}, {kX1, kY1, r, rt}, {kX2, kY1, r, rt}, {kX2, kY1 + 40, 0, 0}},
                                  -1, lengthSouth);
    // The short cut across the infield, westwards.
    RoadDesign cross = branch("cross road",
                              {{kX2, kCrossY - 40, 0, 0}, {kX2, kCrossY, r, rt}, {kX1, kCrossY, r, rt},
                               {kX1, kCrossY - 40, 0, 0}},
                              -1, lengthCross);
    // The Grand Prix's links from the back straight down to the north side and back up.
    RoadDesign gpDown = branch("grand prix down",
                               {{kGpEast + 40, kNorth, 0, 0}, {kGpEast, kNorth, r, rt}, {kGpEast, kY2, r, rt},
                                {kGpEast - 40, kY2, 0, 0}},
                               -1, lengthDown);
    RoadDesign gpUp = branch("grand prix up",
                             {{kGpWest + 40, kY2, 0, 0}, {kGpWest, kY2, r, rt}, {kGpWest, kNorth, r, rt},
                              {kGpWest - 40, kNorth, 0, 0}},
                             1, lengthUp);
    std::vector<RoadDesign> chicanes;
    std::array<double, 2> chicaneLength{};
    for (size_t i = 0; i < kChicanes.size(); ++i) {
        const double c = kChicanes[i];
        constexpr double cr = 20, ct = 6;
        chicanes.push_back(branch(i == 0 ? "east chicane" : "west chicane",
                                  {{c + 40, kNorth, 0, 0},
                                   {c, kNorth, cr, ct},
                                   {c, kNorth - kChicaneDepth, cr, ct},
                                   {c - kChicaneWidth, kNorth - kChicaneDepth, cr, ct},
                                   {c - kChicaneWidth, kNorth, cr, ct},
                                   {c - kChicaneWidth - 40, kNorth, 0, 0}},
                                  -1, chicaneLength[i]));
    }
    if (!t.error.empty()) return t;

    // Where the roads leave and join (a branch starts where its first corner does).
    // The stations of the roads `from` and `to` where a branch starts and ends.
    auto meets = [&](const std::vector<AlignmentVertex>& vertices, const CentreLine& from, const CentreLine& to) {
        const CentreLine line(vertices, false, t.error);
        const CentrePoint start = line.At(0), end = line.At(line.Length());
        return std::make_pair(StationAt(from, start.x, start.y), StationAt(to, end.x, end.y));
    };
    const auto [courseFrom, courseTo] = meets(course.vertices, ovalLine, ovalLine);
    const auto [southFrom, southTo] = meets(southRoad.vertices, courseLine, courseLine);
    const auto [crossFrom, crossTo] = meets(cross.vertices, courseLine, courseLine);
    const auto [downFrom, downTo] = meets(gpDown.vertices, ovalLine, courseLine);
    const auto [upFrom, upTo] = meets(gpUp.vertices, courseLine, ovalLine);
    std::array<double, 2> chicaneFrom{}, chicaneTo{};
    for (size_t i = 0; i < kChicanes.size(); ++i) {
        std::tie(chicaneFrom[i], chicaneTo[i]) = meets(chicanes[i].vertices, ovalLine, ovalLine);
    }
    for (double s : {courseFrom, courseTo, southFrom, southTo, crossFrom, crossTo, downFrom, downTo, upFrom, upTo,
                     chicaneFrom[0], chicaneFrom[1], chicaneTo[0], chicaneTo[1]}) {
        if (s < 0) t.error = "a branch does not meet its road";
    }
    if (!t.error.empty()) return t;

    // --- The oval's cross-section ----------------------------------------------------------
    oval.elevation = flat(ovalLength, true);
    oval.bank = CornerBank(ovalLine, {0, 1, 2, 3}, kBank, ovalLength);
    // Right: the outer wall at the road edge, beyond a painted edge strip
    // outside the road limits.
    oval.right.halfWidth = kOvalHalf;
    oval.right.bands = {{Surface::Apron, 0.25}};
    oval.right.barrier = {Surface::Wall, kWall};
    // Left: the flat apron, the pit along the front straight, open run-off
    // where the roads leave and join.
    std::vector<Patch> ovalZones = {{courseFrom - 10, courseFrom + 45, 0, 8}, {courseTo - 45, courseTo + 10, 0, 8},
                                    {downFrom - 10, downFrom + 45, 0, 8},     {upTo - 45, upTo + 10, 0, 8}};
    for (size_t i = 0; i < kChicanes.size(); ++i) {
        ovalZones.push_back({chicaneFrom[i] - 10, chicaneFrom[i] + 45, 0, 8});
        ovalZones.push_back({chicaneTo[i] - 45, chicaneTo[i] + 10, 0, 8});
    }
    constexpr int32_t kBoxes = 32;
    constexpr double kBoxSpacing = 8;
    constexpr uint8_t kPitLimit = 90; // km/h
    // A pit stretch from `s0`: the lane opens 15 m before it, moves out
    // across a verge `verge` wide in its taper, and the boxes follow the pit wall.
    // A lane that tapers out runs on at full width, with the hatching
    // growing beside it, for its first node to lie 25 m into it (a car turns
    // in from the racing line where the lane is open); it starts back once
    // it has passed the boxes, the pit wall standing on along the taper.
    auto pitFrom = [&](double s0, double verge, double boxSpacing) {
        const double taper = PitLaneTaper(verge, kPitLimit);
        const double entry = s0 + 20, hatchFull = taper > 0 ? entry + 30 : entry + 15;
        const double wallStart = std::max(s0 + 41, hatchFull + taper + 4);
        const double boxesFrom = wallStart + 8, boxesTo = boxesFrom + kBoxes * boxSpacing;
        const double exit = taper > 0 ? boxesTo + 8 + taper : boxesTo + 50;
        return PitStretch{s0 - 15, entry, hatchFull, wallStart, boxesTo + 18, exit, boxesFrom, boxesTo, taper};
    };
    // The oval's lane lies beyond the apron: it opens just past the road
    // course's junction and its boxes lie closer, so that its tapers and the
    // boxes end clear of the other junction.
    constexpr double kOvalBoxSpacing = 7;
    const PitStretch ovalPit = pitFrom(courseTo + 50, kApron, kOvalBoxSpacing);
    oval.left = PitSide(ovalPit, kOvalHalf, Surface::Runoff, 8, ovalZones, ovalZones, Surface::Apron, kApron,
                        Surface::Wall, 0, ovalLength);
    for (Band& band : oval.left.bands) band.Falling(Profile(0.0));

    // --- The road course's and the south side's cross-sections -------------------------------
    course.elevation = flat(courseLength, false);
    std::vector<size_t> courseCorners;
    for (size_t i = 1; i + 1 < course.vertices.size(); ++i) courseCorners.push_back(i);
    const Patch startZone{-10, 45, 0, 8}, endZone{courseLength - 45, courseLength + 10, 0, 8};
    const std::vector<Patch> leftZones = {{southFrom - 10, southFrom + 45, 0, 8}, {southTo - 45, southTo + 10, 0, 8},
                                          {crossFrom - 10, crossFrom + 45, 0, 8}, {crossTo - 45, crossTo + 10, 0, 8},
                                          startZone, endZone};
    const std::vector<Patch> rightZones = {{downTo - 45, downTo + 10, 0, 8}, {upFrom - 10, upFrom + 45, 0, 8}};
    std::vector<Patch> rightBare = rightZones;
    rightBare.insert(rightBare.end(), {startZone, endZone});
    course.left.halfWidth = kInfieldHalf;
    course.left.bands = {
        {Surface::Kerb, Patched(0, CornerKerbs(courseLine, true, courseCorners))},
        {Surface::Runoff, Patched(0, Opened(leftZones, 8))},
        {Surface::Grass, Patched(kVerge, leftZones)},
    };
    course.left.barrier = {Surface::Guardrail, Patched(kRail, leftZones)};
    course.right.halfWidth = kInfieldHalf;
    course.right.bands = {
        {Surface::Kerb, Patched(0, CornerKerbs(courseLine, false, courseCorners))},
        {Surface::Runoff, Patched(0, Opened(rightZones, 8))},
        {Surface::Grass, Patched(kVerge, rightBare)},
    };
    course.right.barrier = {Surface::Guardrail, Patched(kRail, rightBare)};
    // The infield's pit on the left of the south side, along its straight.
    const CentreLine southLine(southRoad.vertices, false, t.error);
    const PitStretch southPit = pitFrom(southLine.Corner(1).end + 45, kVerge, kBoxSpacing);
    const std::vector<Patch> southZones = {{9, 45, 0, 8}, {lengthSouth - 45, lengthSouth - 9, 0, 8}};
    southRoad.left = PitSide(southPit, kInfieldHalf, Surface::Runoff, 8, southZones, southZones, Surface::Grass,
                             kVerge, Surface::Guardrail, kRail, lengthSouth);

    t.roads = {std::move(oval), std::move(course), std::move(southRoad), std::move(cross), std::move(gpDown),
               std::move(gpUp)};
    for (RoadDesign& road : chicanes) t.roads.push_back(std::move(road));
    if (!t.Finish()) return t;
    enum : size_t { kOval, kCourse, kSouth, kCross, kDown, kUp, kChicane1, kChicane2 };
    const RoadDesign& ovalRoad = t.roads[kOval];
    const RoadDesign& courseRoad = t.roads[kCourse];

    // Timing: the oval's finish on the front straight, checkpoints in the
    // chutes; the infield's finish on the south side, checkpoints on the
    // north and west sides (the short course's on the cross road).
    const double ovalFinish = ovalPit.boxesFrom + 120, infieldFinish = southPit.boxesFrom + 130;
    const double eastChute = StationAt(ovalLine, kEast, kNorth / 2), westChute = StationAt(ovalLine, 0, kNorth / 2);
    t.strips = {
        {kOval, ovalFinish, 1, Surface::Finish, 1, {1, 4, 5, 6}},
        {kOval, eastChute, 1, Surface::Checkpoint, 2, {1, 4, 6}},
        {kOval, westChute, 1, Surface::Checkpoint, 3, {1, 4, 6}},
        {kSouth, infieldFinish, 1, Surface::Finish, 1, {2, 3}},
        {kCourse, eastSide(kY2 - 70), 1, Surface::Checkpoint, 2, {2, 5}},
        {kCourse, westSide(kY2 - 50), 1, Surface::Checkpoint, 3, {2, 5}},
        {kCross, lengthCross / 3, 1, Surface::Checkpoint, 2, {3}},
        {kCross, lengthCross * 2 / 3, 1, Surface::Checkpoint, 3, {3}},
    };

    // Grids of 33 (three abreast) behind the finish both ways round.
    t.grids = {
        {kOval, ovalFinish - 8, 0, false, 3, 11, 4.5, 12, 4, {1, 4, 5, 6}},
        {kOval, ovalFinish + 8, 0, true, 3, 11, 4.5, 12, 4, {1, 4, 5, 6}},
        {kSouth, infieldFinish - 8, 0, false, 3, 11, 3.5, 12, 4, {2, 3}},
        {kSouth, infieldFinish + 8, 0, true, 3, 11, 3.5, 12, 4, {2, 3}},
    };
    // The oval's speed limit holds along its lane's tapers too, from where
    // the lane has parted from the track's road.
    t.pits = {PitDesign{kOval, 4, 5, ovalPit.entry + 25, ovalPit.exit, ovalPit.hatchFull + 5, ovalPit.exit - 12, kPitLimit,
                        ovalPit.boxesFrom + kOvalBoxSpacing / 2, kOvalBoxSpacing, kBoxes, {1, 4, 5, 6}, -1, true},
              PitDesign{kSouth, 4, 5, southPit.entry, southPit.exit, southPit.boxesFrom - 8, southPit.boxesTo + 8,
                        kPitLimit,
                        southPit.boxesFrom + kBoxSpacing / 2, kBoxSpacing, kBoxes, {2, 3}, -1}};

    // Closures of the roads a configuration leaves out, clear of every other route.
    const ConfigList all = {1, 2, 3, 4, 5, 6};
    auto allBut = [&](int32_t config) {
        ConfigList others;
        for (int32_t c : all)
            if (c != config) others.push_back(c);
        return others;
    };
    // The road course's ends between the front straight and the south side.
    t.walls.push_back(WallAcross(courseRoad, eastSide(kY1 / 2), allBut(5)));
    t.walls.push_back(WallAcross(courseRoad, westSide(kY1 / 2), allBut(5)));
    t.walls.push_back(WallAcross(t.roads[kSouth], 60, {5}));
    t.walls.push_back(WallAcross(t.roads[kSouth], lengthSouth - 60, {5}));
    t.walls.push_back(WallAcross(t.roads[kCross], 60, allBut(3)));
    t.walls.push_back(WallAcross(t.roads[kCross], lengthCross - 60, allBut(3)));
    t.walls.push_back(WallAcross(t.roads[kDown], lengthDown / 2, allBut(4)));
    t.walls.push_back(WallAcross(t.roads[kUp], lengthUp / 2, allBut(4)));
    for (size_t i = 0; i < kChicanes.size(); ++i) {
        t.walls.push_back(WallAcross(t.roads[kChicane1 + i], chicaneLength[i] / 2, allBut(6)));
        t.walls.push_back(WallAcross(ovalRoad, back(kChicanes[i] - kChicaneWidth / 2), {6}));
    }
    // The road course leaves the oval beyond its ends.
    t.walls.push_back(WallAcross(ovalRoad, courseFrom + 110, {5}));
    t.walls.push_back(WallAcross(ovalRoad, courseTo - 110, {5}));
    // The short course and the Grand Prix leave the east and west sides above the cross road.
    t.walls.push_back(WallAcross(courseRoad, eastSide(kCrossY + 65), {3, 4}));
    t.walls.push_back(WallAcross(courseRoad, westSide(kCrossY + 65), {3, 4}));
    // The Grand Prix leaves the back straight between its links.
    t.walls.push_back(
        WallAcross(ovalRoad, back((kChicanes[0] - kChicaneWidth - 40 + kChicanes[1] + 40) / 2), {4}));
    // The catch fence on the outer wall: a point every 3 m round the turns,
    // the straights and chutes in one piece each.
    for (size_t i = 0; i < ovalRoad.vertices.size(); ++i) {
        const CornerStations& corner = ovalLine.Corner(i);
        const CornerStations& next = ovalLine.Corner((i + 1) % ovalRoad.vertices.size());
        t.walls.push_back(
            WallInsideBarrier(ovalRoad, corner.start, corner.end, 1, -0.2, 3.0, Surface::CatchFence));
        WallDesign straight =
            WallInsideBarrier(ovalRoad, corner.end, next.start, 1, -0.2, 3.0, Surface::CatchFence);
        straight.points = {straight.points.front(), straight.points.back()};
        straight.bases = {straight.bases.front(), straight.bases.back()};
        t.walls.push_back(std::move(straight));
    }

    // In the track table's order.
    t.configs.resize(6);
    t.configs[0] = {{{kOval, 0, 0}}, true, true};
    t.configs[1] = {{{kSouth, 0, lengthSouth}, {kCourse, southTo, southFrom}}, true, true};
    t.configs[2] = {{{kSouth, 0, lengthSouth}, {kCourse, southTo, crossFrom}, {kCross, 0, lengthCross},
                     {kCourse, crossTo, southFrom}},
                    true,
                    true};
    t.configs[3] = {{{kOval, 0, downFrom}, {kDown, 0, lengthDown}, {kCourse, downTo, upFrom}, {kUp, 0, lengthUp},
                     {kOval, upTo, 0}},
                    true,
                    true};
    t.configs[4] = {{{kOval, courseTo, courseFrom}, {kCourse, 0, courseLength}}, true, true};
    t.configs[5] = {{{kOval, 0, chicaneFrom[0]}, {kChicane1, 0, chicaneLength[0]}, {kOval, chicaneTo[0], chicaneFrom[1]},
                     {kChicane2, 0, chicaneLength[1]}, {kOval, chicaneTo[1], 0}},
                    true,
                    true};

    // Park trees in lines round the oval and the infield course.
    t.scenery.trees = {0, 3.0, 0.32, 0.8, 24, 3.6, {115, 85, 60}, {80, 145, 60}};
    t.scenery.treeLines = TreeLinesBeside(t, kOval, 20, 8);
    for (const TreeLineDesign& line : TreeLinesBeside(t, kCourse, 24, 5)) t.scenery.treeLines.push_back(line);
    t.scenery.flagLines = FlagsByTheGrid(t, 4, 25);
    t.scenery.crowdLines = CrowdsByTheGrid(t, 7, 2);
    t.terrain = OpenLand(t, Surface::Grass, 0.0);
    return t;
}

} // namespace qv::datagen::track
