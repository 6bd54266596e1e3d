// Lakeside (track table row 6): a grand prix circuit on a lake shore.
//
// Every route runs anticlockwise and drives the main straight eastwards
// along the lake, 4 m up, past the pits on its lake side and the grandstand
// opposite. The Grand Prix turns north at the first corner and climbs the
// east road into the hills through two fast kinks, turns west along the top
// (off-camber at the north-east corner, then fast esses), doubles back
// through the hairpin and comes down the west road to the last corner. Cross
// roads part from the east road to the left and join the west road, each
// at its own height; the old shore road leaves the main straight before the
// first corner, follows the lake east and north and rejoins the east road.
//
//   1 Club           the lowest cross road
//   2 National       the cross road above the kinks' foot
//   3 Grand Prix     the whole lap
//   4 International  the high cross road
//   5 Historic       the old shore road, then the National's cross road
//   6 Sprint         the second cross road
//   7 Endurance      the Grand Prix with the old shore road in place of the
//                    first corner and the east road's foot
//
// Every configuration is reversible; all share the main straight, its grid
// (32 places each way), the start lights and the pit.
#pragma once

#include "tools/datagen/track/design_helpers.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace qv::datagen::track {

namespace lakeside {

constexpr double kLake = 1.5;   // the water's level
constexpr double kStraight = 4; // the main straight's

// The lake lies south of the main straight and east of the old shore road.
inline double ShoreDistance(double x, double y) {
    // Positive on land: metres north of the south shore, west of the east shore.
    const double south = y + 855;
    const double east = 905 - x;
    return y < -300 ? std::min(south, east) : std::min(south, east + (y + 300) * 0.6);
}

// The land: level by the lake, rising into the hills to the north (and on
// beyond the track as the horizon's hills).
inline double LandHeight(double x, double y) {
    const double shore = ShoreDistance(x, y);
    if (shore < 0) return kLake;
    const double u = std::clamp((y + 560) / 1350, 0.0, 1.0);
    double h = kStraight + 32 * u * u * (3 - 2 * u);
    if (y > 790) h += (y - 790) * 0.025; // the hills beyond the track
    // Down to the water over the last 25 m of the shore.
    if (shore < 25) h = kLake + (h - kLake) * shore / 25;
    return h;
}

inline Surface LandSurface(double x, double y) {
    const double shore = ShoreDistance(x, y);
    if (shore < 0) return Surface::Water;
    if (shore < 12) return Surface::Shore;
    return std::hypot(x - 30, y + 20) < 900 ? Surface::Grass : Surface::Field;
}

} // namespace lakeside

inline TrackDesign LakesideDesign() {
    using lakeside::LandHeight;
    TrackDesign t;
    t.name = "Lakeside";
    t.code = "LA";
    t.trackCameras = true;
    t.startLightGantry = true;
    t.nodesByElement = true;
    t.gradeLimits = GradeLimits{0.10, 1500, 800, 0, 50};

    constexpr double kWest = -420, kEast = 480, kSouth = -750, kTop = 850;
    constexpr double kHalf = 6.5, kMainHalf = 7.5, kCrossHalf = 6, kShoreHalf = 4.75;
    constexpr double kRail = 0.9;

    // --- The Grand Prix lap --------------------------------------------------------
    RoadDesign gp;
    gp.name = "grand prix";
    gp.closed = true;
    // Short pieces: the probes solve a wide piece's place in single precision.
    gp.longestPiece = 6;
    gp.vertices = {
        {kEast, kSouth, 50, 25},    // 0 the first corner
        {kEast, -200, 700, 60},     // 1 the first kink (left)
        {420, 300, 700, 60},        // 2 the second kink (right)
        {420, kTop, 60, 30},        // 3 the north-east corner, off-camber
        {150, kTop, 150, 40},       // 4 the esses: left
        {0, 800, 150, 40},          // 5 right
        {-150, kTop, 150, 40},      // 6 left
        {-520, kTop, 18, 12},       // 7 the hairpin, first half
        {-520, 795, 18, 12},        // 8 the hairpin, second half
        {kWest, 795, 25, 12},       // 9 onto the west road (right)
        {kWest, kSouth, 60, 30},    // 10 the last corner
    };
    const CentreLine line(gp.vertices, true, t.error);
    if (!t.error.empty()) return t;
    const double length = line.Length();
    auto corner = [&](size_t i) { return line.Corner(i); };

    // --- The branches' lines ---------------------------------------------------------
    // A cross road starts on the east road 40 m before its first corner,
    // crosses west at `y` and ends on the west road 40 m past its last.
    struct Cross {
        const char* name;
        double y;
        int32_t config;
        std::vector<AlignmentVertex> middle; // corners between its two ends
    };
    const std::array<Cross, 4> kCrosses = {{
        {"club road", -600, 1, {}},
        {"sprint road", -320, 6, {{100, -320, 150, 15}, {-60, -280, 150, 15}}},
        {"national road", -60, 2, {{150, -60, 250, 15}, {-40, -100, 250, 15}}},
        {"international road", 450, 4, {{120, 450, 300, 30}, {-100, 490, 300, 30}}},
    }};
    auto onGp = [&](double x, double y) { return StationAt(line, x, y); };
    // The east road at height y (on its straights): x there.
    auto eastX = [&](double y) { return y < -200 ? kEast : y > 300 ? 420.0 : kEast - (y + 200) * 60 / 500; };
    std::vector<RoadDesign> branches;
    std::vector<double> branchFrom, branchTo;
    for (const Cross& c : kCrosses) {
        RoadDesign road;
        road.name = c.name;
        road.closed = false;
        const double x0 = eastX(c.y - 40), x1 = eastX(c.y);
        road.vertices = {{x0, c.y - 40, 0, 0}, {x1, c.y, 25, 10}};
        road.vertices.insert(road.vertices.end(), c.middle.begin(), c.middle.end());
        road.vertices.insert(road.vertices.end(), {{kWest, c.y, 25, 10}, {kWest, c.y - 40, 0, 0}});
        const CentreLine crossLine(road.vertices, false, t.error);
        if (!t.error.empty()) return t;
        branchFrom.push_back(StationAt(line, crossLine, 0));
        branchTo.push_back(StationAt(line, crossLine, crossLine.Length()));
        branches.push_back(std::move(road));
    }
    // The old shore road: off the main straight to the right, east along the
    // lake, north along its east shore and back west onto the east road.
    RoadDesign shore;
    shore.name = "old shore road";
    shore.closed = false;
    // (clear of the gravel outside the first corner)
    shore.vertices = {{300, kSouth, 0, 0},   {345, kSouth, 70, 15}, {420, -825, 70, 15}, {850, -825, 90, 30},
                      {850, -420, 90, 30}, {kEast, -420, 30, 10}, {kEast, -380, 0, 0}};
    {
        const CentreLine shoreLine(shore.vertices, false, t.error);
        if (!t.error.empty()) return t;
        branchFrom.push_back(StationAt(line, shoreLine, 0));
        branchTo.push_back(StationAt(line, shoreLine, shoreLine.Length()));
    }
    for (double s : branchFrom)
        if (s < 0) t.error = "a branch does not start on the grand prix lap";
    for (double s : branchTo)
        if (s < 0) t.error = "a branch does not end on the grand prix lap";
    if (!t.error.empty()) return t;
    enum : size_t { kClub, kSprint, kNational, kInternational, kShore };

    // --- The Grand Prix's heights and cross-sections ------------------------------------
    // Heights follow the land: grade points where the lap's corners are and
    // between them, level along the main straight.
    std::vector<Profile::GradePoint> grades = {{20, lakeside::kStraight, 0}};
    for (double s = corner(0).start; s < corner(10).start - 150; s += 250) {
        const CentrePoint p = line.At(s);
        grades.push_back({s, std::round(LandHeight(p.x, p.y) * 4) / 4, 4000});
    }
    grades.push_back({corner(10).start - 20, lakeside::kStraight, 3000});
    gp.elevation = Profile::Graded(grades, length, t.error);
    if (!t.error.empty()) return t;
    // Cambered corners; the north-east corner falls away from its apex.
    gp.bank = [&] {
        Profile bank = CornerBank(line, {0, 4, 5, 6, 9, 10}, 0.05, length);
        std::vector<std::pair<double, double>> points = bank.Points();
        const CornerStations& ne = corner(3);
        for (auto p : std::vector<std::pair<double, double>>{
                 {ne.start, 0}, {ne.arcStart, -0.025}, {ne.arcEnd, -0.025}, {ne.end, 0}})
            points.push_back(p);
        std::sort(points.begin(), points.end());
        return Profile(std::move(points));
    }();

    // The pit on the main straight's lake (right) side.
    const GaragePit pit = GaragePit::ThirtyTwoBoxes();
    if (pit.exit + 60 > branchFrom[kShore] - 10) {
        t.error = "the pit does not fit the main straight";
        return t;
    }

    // Junction zones: the cross roads leave on the left of the east road and
    // join on the left of the west road; the shore road leaves on the right
    // of the main straight and joins on the right of the east road.
    std::vector<Patch> leftZones, rightZones;
    for (size_t i = 0; i < kCrosses.size(); ++i) {
        leftZones.push_back({branchFrom[i] - 10, branchFrom[i] + 45, 0, 8});
        leftZones.push_back({branchTo[i] - 45, branchTo[i] + 10, 0, 8});
    }
    // (the shore road parts at 45 degrees: slowly)
    rightZones.push_back({branchFrom[kShore] - 10, branchFrom[kShore] + 75, 0, 8});
    rightZones.push_back({branchTo[kShore] - 45, branchTo[kShore] + 10, 0, 8});
    // Outside the fast corners gravel, 15 m deep a metre past the kerb;
    // outside the slow ones paved run-off, 6 m (a band's ramp asks for short
    // pieces the wider it is). A left's outside is on the right.
    // With the verge beyond it the guardrail stands 19 m past the road
    // limits: the world answers probes only 20 m beyond them where the lap
    // reaches its farthest (the first corner, the north-east corner, the esses).
    constexpr double kGravel = 15;
    std::vector<Patch> gravel[2], runoff[2];
    auto outside = [&](size_t i, bool fast, double depth) {
        const CornerStations& c = corner(i);
        const bool left = line.At((c.arcStart + c.arcEnd) / 2).curvature > 0;
        (fast ? gravel : runoff)[left ? 1 : 0].push_back({c.start, c.end + 20, depth, 10});
    };
    for (size_t i : {0, 3, 4, 5, 6, 10}) outside(i, true, kGravel);
    for (size_t i : {7, 8, 9}) outside(i, false, 6);
    // Kerbs at every corner; the hairpin's two halves share one inside kerb
    // (over the short straight between them too) and only the second has an
    // exit kerb: every ramp of a band's width asks for short pieces, and the
    // hairpin's all lie in one map square.
    auto kerbs = [&](bool left) {
        std::vector<Patch> patches = CornerKerbs(line, left, {0, 1, 2, 3, 4, 5, 6, 9, 10});
        const CornerStations &first = corner(7), &second = corner(8);
        if (left) {
            patches.push_back({second.arcEnd, second.end + 4, 1.2, 5});
        } else {
            patches.push_back({(first.start + first.arcStart) / 2, (second.arcEnd + second.end) / 2, 1.2, 6});
        }
        return patches;
    };

    const std::vector<Patch> main = {{-20, corner(0).start + 20, kMainHalf, 20}};
    // Along the pit lane no verge lies between the track and the lane.
    const Patch pitLane{pit.laneOpen - 10, pit.exit + 45, 0, 8};
    for (const int32_t sign : {-1, 1}) {
        RoadSide& side = sign < 0 ? gp.left : gp.right;
        const size_t k = sign < 0 ? 0 : 1;
        const std::vector<Patch>& zones = sign < 0 ? leftZones : rightZones;
        std::vector<Patch> verge = zones;
        if (sign > 0) verge.push_back(pitLane);
        side.halfWidth = Patched(kHalf, main, length);
        side.bands = {
            {Surface::Kerb, Patched(0, kerbs(sign < 0), length)},
            {Surface::Runoff, Patched(0, Opened(zones, 8), length)},
            {Surface::Grass, Patched(1.0, verge, length)},
            {Surface::Gravel, Patched(0, gravel[k], length)},
            {Surface::PavedRunoff, Patched(0, runoff[k], length)},
            {Surface::Grass, Patched(3.0, verge, length)},
        };
        side.barrier = {Surface::Guardrail, Patched(kRail, zones, length)};
    }
    const size_t laneBand = AppendGaragePit(gp.right, pit, kRail);
    if (!gp.Finish(t.error)) return t;
    const auto parent = std::make_shared<const RoadDesign>(gp);

    // --- The branches' heights and sides -------------------------------------------------
    // A road's heights: the land's under its corners and between them.
    auto followLand = [&](RoadDesign& road) {
        const CentreLine l(road.vertices, false, t.error);
        const double len = l.Length();
        std::vector<Profile::GradePoint> points;
        for (double s = 0; s <= len - 1; s += std::max(120.0, len / 8)) {
            const CentrePoint p = l.At(s);
            points.push_back({s, std::round(LandHeight(p.x, p.y) * 4) / 4, 4000});
        }
        const CentrePoint end = l.At(len);
        points.push_back({len, std::round(LandHeight(end.x, end.y) * 4) / 4, 0});
        points.front().radius = 0;
        road.elevation = Profile::Graded(points, 0, t.error);
        // It lies on the lap where it leaves and where it joins.
        road.ties = {{parent, 0, 35, 25, 0, {}}, {parent, len - 35, len, 25, 0, {}}};
        return len;
    };
    std::vector<double> branchLength;
    for (size_t i = 0; i < kCrosses.size(); ++i) {
        RoadDesign& road = branches[i];
        const double len = followLand(road);
        BranchSides(road, len, kCrossHalf, Surface::Runoff, Surface::Grass, 2.0, Surface::Guardrail, kRail, -1);
        branchLength.push_back(len);
    }
    {
        const double len = followLand(shore);
        constexpr double kShoreVerge = 2.5;
        BranchSides(shore, len, kShoreHalf, Surface::Runoff, Surface::Grass, kShoreVerge, Surface::Guardrail, kRail, 1);
        // It parts slowly, through the lap's opened run-off, where the lap's
        // racing line swings out for the first corner: its left guardrail
        // rises only once clear of that.
        const CentreLine shoreLine(shore.vertices, false, t.error);
        const double clear = ClearOfPavedReach(
            *parent, branchFrom[kShore], [&](double s) { return shoreLine.At(s); }, -kShoreHalf, 50, len / 2);
        shore.left.bands[1].width = Patched(kShoreVerge, {{-10, clear, 0, 8}, {len - 45, len + 10, 0, 8}});
        shore.left.barrier.height = Patched(kRail, {{-10, clear, 0, 8}, {len - 50, len + 10, 0, 8}});
        branchLength.push_back(len);
        branches.push_back(std::move(shore));
    }
    if (!t.error.empty()) return t;

    t.roads = {std::move(gp)};
    for (RoadDesign& road : branches) t.roads.push_back(std::move(road));
    if (!t.Finish()) return t;
    const RoadDesign& lap = t.roads[0];
    auto road = [&](size_t branch) -> const RoadDesign& { return t.roads[1 + branch]; };

    // --- Timing, grids and the pit ------------------------------------------------------
    const double finish = pit.boxesTo + 20;
    const ConfigList all = {1, 2, 3, 4, 5, 6, 7};
    t.strips = {{0, finish, 1, Surface::Finish, 1, all}};
    for (size_t i = 0; i < kCrosses.size(); ++i) {
        const double len = branchLength[i];
        t.strips.push_back({1 + i, len / 3, 1, Surface::Checkpoint, 2, {kCrosses[i].config}});
        t.strips.push_back({1 + i, len * 2 / 3, 1, Surface::Checkpoint, 3, {kCrosses[i].config}});
    }
    // The Grand Prix and the Endurance on the east road and the west road above
    // the International's junctions; the Historic on the shore road and the
    // National's road between the National's own lines.
    t.strips.push_back({0, onGp(420, 700), 1, Surface::Checkpoint, 2, {3, 7}});
    t.strips.push_back({0, onGp(kWest, 650), 1, Surface::Checkpoint, 3, {3, 7}});
    t.strips.push_back({1 + kShore, branchLength[kShore] / 2, 1, Surface::Checkpoint, 2, {5}});
    t.strips.push_back({1 + kNational, branchLength[kNational] / 2, 1, Surface::Checkpoint, 3, {5}});

    t.grids = {
        {0, finish - 8, 0, false, 2, 16, 5.5, 12, 6, all},
        {0, finish + 8, 0, true, 2, 16, 5.5, 12, 6, all},
    };
    t.pits = {PitDesign{0, laneBand, laneBand + 1, pit.entry, pit.exit, pit.wallStart + 4, pit.wallEnd - 4, 80,
                        pit.boxesFrom + 5, 10, 32, {}, 1, false, static_cast<int32_t>(laneBand + 2), pit.garagesFrom + 10,
                        10, 3, true}};

    // --- Closures of the roads a configuration leaves out ---------------------------------
    auto allBut = [&](std::initializer_list<int32_t> used) {
        ConfigList others;
        for (int32_t c : all)
            if (std::find(used.begin(), used.end(), c) == used.end()) others.push_back(c);
        return others;
    };
    for (size_t i = 0; i < kCrosses.size(); ++i) {
        const RoadDesign& r = road(i);
        const int32_t config = kCrosses[i].config;
        const ConfigList skip = config == 2 ? allBut({2, 5}) : allBut({config});
        t.walls.push_back(WallAcross(r, 70, skip));
        t.walls.push_back(WallAcross(r, r.Length() - 70, skip));
    }
    t.walls.push_back(WallAcross(road(kShore), 80, allBut({5, 7})));
    t.walls.push_back(WallAcross(road(kShore), branchLength[kShore] - 80, allBut({5, 7})));
    // The lap beyond each route's cross road, on the east road and the west road.
    auto closeLap = [&](double from, double to, const ConfigList& configs) {
        t.walls.push_back(WallAcross(lap, from + 75, configs));
        t.walls.push_back(WallAcross(lap, to - 75, configs));
    };
    closeLap(branchFrom[kClub], branchTo[kClub], {1});
    closeLap(branchFrom[kSprint], branchTo[kSprint], {6});
    closeLap(branchFrom[kNational], branchTo[kNational], {2, 5});
    closeLap(branchFrom[kInternational], branchTo[kInternational], {4});
    // The shore road's configurations leave out the first corner and the east road's foot.
    t.walls.push_back(WallAcross(lap, branchFrom[kShore] + 90, {5, 7}));
    t.walls.push_back(WallAcross(lap, branchTo[kShore] - 75, {5, 7}));

    // --- Buildings: the pit building by the lake, grandstands opposite the
    // pits, outside the first corner and round the hairpin ---------------------------------
    t.structures.push_back(PitBuilding(lap, pit, 1, 16, 10, lakeside::kStraight));
    const std::array<std::vector<std::pair<double, double>>, 3> stands = {{
        {{110, -724}, {-210, -724}},
        {{540, -770}, {548, -720}, {548, -660}},
        {{-565, 880}, {-565, 770}},
    }};
    for (const auto& stand : stands) {
        StructureDesign s = Grandstand(stand, 20, 8, 1.5, 10);
        for (const auto& [x, y] : stand) s.bases.push_back(LandHeight(x, y));
        t.structures.push_back(std::move(s));
    }

    // --- Configurations, in the track table's order -----------------------------------------
    auto viaCross = [&](size_t i) {
        return ConfigDesign{{{0, 0, branchFrom[i]}, {1 + i, 0, branchLength[i]}, {0, branchTo[i], 0}}, true, true};
    };
    t.configs.resize(7);
    t.configs[0] = viaCross(kClub);
    t.configs[1] = viaCross(kNational);
    t.configs[2] = {{{0, 0, 0}}, true, true};
    t.configs[3] = viaCross(kInternational);
    t.configs[4] = {{{0, 0, branchFrom[kShore]},
                     {1 + kShore, 0, branchLength[kShore]},
                     {0, branchTo[kShore], branchFrom[kNational]},
                     {1 + kNational, 0, branchLength[kNational]},
                     {0, branchTo[kNational], 0}},
                    true,
                    true};
    t.configs[5] = viaCross(kSprint);
    t.configs[6] = {{{0, 0, branchFrom[kShore]}, {1 + kShore, 0, branchLength[kShore]}, {0, branchTo[kShore], 0}},
                    true,
                    true};

    // --- The land ------------------------------------------------------------------------
    t.terrain.height = LandHeight;
    t.terrain.surface = lakeside::LandSurface;
    t.terrain.minX = -640;
    t.terrain.maxX = 960;
    t.terrain.minY = -900;
    t.terrain.maxY = 940;
    t.terrain.spacing = 20;
    // Lakeside park trees along the lap, flags and spectators by the grid (and on the stands).
    t.scenery.trees = {1, 3.4, 0.32, 0.78, 24, 3.6, {105, 82, 60}, {72, 138, 58}};
    t.scenery.treeLines = TreeLinesBeside(t, 0, 22, 9);
    t.scenery.flagLines = FlagsByTheGrid(t, 4, 25);
    t.scenery.crowdLines = CrowdsByTheGrid(t, 7, 2);
    return t;
}

} // namespace qv::datagen::track
