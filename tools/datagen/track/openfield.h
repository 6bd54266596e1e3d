// Openfield (track table row 3): an open area for layouts, without a racing
// path. Every configuration holds the whole ground; each starts its cars on
// its own part of it.
//
//   1 Autocross        the big tarmac apron in the middle, for cones
//   2 Skid Pad         the tarmac ring north of the apron
//   3 Drag Strip       the two-lane strip south of it: a quarter mile from
//                      the start line, then the shut-down area
//   4 Eight Lane Drag  the wide strip beyond it
#pragma once

#include "tools/datagen/track/design_helpers.h"
#include "tools/datagen/track/road_network.h"

namespace qv::datagen::track {

// A quarter mile: the drag strips' finish stands this far past their start line.
inline constexpr double kQuarterMile = 402.336;

// A straight strip for drag races along +x at `y`, from `fromX` to `toX`,
// `halfWidth` either side of its middle, between concrete walls; white lines
// mark its start (`startLine` metres from its beginning) and its finish.
inline RoadDesign DragStrip(const char* name, double y, double fromX, double toX, double halfWidth,
                            double startLine, std::vector<StripDesign>& markings, size_t roadIndex) {
    RoadDesign strip;
    strip.name = name;
    strip.closed = false;
    strip.vertices = {{fromX, y, 0, 0}, {toX, y, 0, 0}};
    strip.elevation = 0.5;
    for (RoadSide* side : {&strip.left, &strip.right}) {
        side->halfWidth = halfWidth;
        side->bands = {{Surface::Runoff, 2.0}, {Surface::Grass, 5.0}};
        side->barrier = {Surface::Wall, 1.0};
    }
    strip.wallAtStart = strip.wallAtEnd = true;
    markings.push_back({roadIndex, startLine, 0.6, Surface::Finish, 0, {}});
    markings.push_back({roadIndex, startLine + kQuarterMile, 0.6, Surface::Finish, 0, {}});
    return strip;
}

// The Autocross configuration's sample course on the apron: from the start
// box in the south-west, a slalom east to checkpoint 1, north past a route
// checker to checkpoint 2, then west to the finish, round a restricted
// infield. Headings are the way through each line (0 north, 90 west).
inline SampleLayoutDesign AutocrossSample() {
    using Item = SampleLayoutItem;
    SampleLayoutDesign layout;
    layout.name = "autocross";
    layout.configuration = 1;
    layout.items = {
        {Item::START, -100, -60, -90, 0},   {Item::CHECKPOINT1, 80, -60, -90, 9},
        {Item::CHECKPOINT2, 100, 40, 0, 9}, {Item::FINISH, -100, 60, 90, 9},
        {Item::ROUTE, 0, -60, 0, 6},        {Item::ROUTE, 100, -10, 1, 6},
        {Item::RESTRICTED, 0, 0, 0, 15},
    };
    for (double x = -80; x <= 40; x += 10)
        layout.items.push_back({Item::CONE, x, x == 0 ? -66.0 : -60.0, 0, 0});
    for (const auto& [x, y] : {std::pair{80.0, -69.0},
                               {80.0, -51.0},
                               {91.0, 40.0},
                               {109.0, 40.0},
                               {-100.0, 51.0},
                               {-100.0, 69.0},
                               {-105.0, -60.0},
                               {100.0, -60.0},
                               {100.0, 60.0}}) {
        layout.items.push_back({Item::CONE, x, y, 0, 0});
    }
    return layout;
}

// The drag strip ends `dragStripEnd` metres along x; the car measurements
// lengthen it into a straight of 10 km.
inline TrackDesign OpenfieldDesign(double dragStripEnd) {
    TrackDesign t;
    t.name = "Openfield";
    t.code = "OP";

    // The apron: 300 m by 200 m of tarmac in a fenced field of grass.
    RoadDesign apron;
    apron.name = "apron";
    apron.closed = false;
    apron.vertices = {{-150, 0, 0, 0}, {150, 0, 0, 0}};
    apron.surface = Surface::Pad;
    apron.elevation = 0.5;
    for (RoadSide* side : {&apron.left, &apron.right}) {
        side->halfWidth = 100;
        side->bands = {{Surface::Grass, 12.0}};
        side->barrier = {Surface::Fence, 2.0};
    }
    apron.wallAtStart = apron.wallAtEnd = true;

    // The skid pad: a tarmac ring from 15 m to 55 m round its middle, driven
    // round anticlockwise, so its inside lies on the left.
    constexpr double kPadX = 0, kPadY = 230, kPadRadius = 40;
    RoadDesign pad;
    pad.name = "skid pad";
    pad.closed = true;
    pad.vertices = {{kPadX + kPadRadius, kPadY - kPadRadius, kPadRadius, 0},
                    {kPadX + kPadRadius, kPadY + kPadRadius, kPadRadius, 0},
                    {kPadX - kPadRadius, kPadY + kPadRadius, kPadRadius, 0},
                    {kPadX - kPadRadius, kPadY - kPadRadius, kPadRadius, 0}};
    pad.surface = Surface::Pad;
    pad.elevation = 0.5;
    pad.left.halfWidth = 25;
    pad.left.bands = {{Surface::Grass, 8.0}};
    pad.left.barrier = {Surface::TyreWall, 0.0};
    pad.right.halfWidth = 15;
    pad.right.bands = {{Surface::Grass, 10.0}};
    pad.right.barrier = {Surface::TyreWall, 1.0};

    t.roads = {std::move(apron), std::move(pad),
               DragStrip("drag strip", -170, -350, dragStripEnd, 8, 120, t.strips, 2),
               DragStrip("eight lane drag strip", -260, -350, 650, 20, 120, t.strips, 3)};
    if (!t.Finish()) return t;

    // Cars start on their configuration's ground, facing along it (+x): on
    // the apron in rows of four, on the pad along the ring, on the strips
    // abreast at the start line.
    t.grids = {
        {0, 150, 0, false, 4, 8, 36, 12, 0, {1}},
        {1, 0, -5, false, 4, 2, 24, 10, 0, {2}},
        {2, 119, 0, false, 2, 8, 8, 12, 0, {3}},
        {3, 119, 0, false, 8, 2, 35, 12, 0, {4}},
    };
    t.configs = {{{}, false, false}, {{}, false, false}, {{}, false, false}, {{}, false, false}};
    t.sampleLayout = AutocrossSample();

    // A tree line round the apron and the pad.
    t.scenery.trees = {0, 3.0, 0.3, 0.8, 24, 3.4, {110, 82, 58}, {75, 140, 58}};
    for (size_t road : {0, 1}) {
        const double length = t.roads[road].Length();
        for (int32_t side : {-1, 1}) t.scenery.treeLines.push_back({road, 0, length, side, road == 0 ? 12.0 : 8.0, 18});
    }
    t.scenery.crowdLines = CrowdsByTheGrid(t, 6, 2);
    t.terrain = OpenLand(t, Surface::Field, 0.0);
    return t;
}

inline TrackDesign OpenfieldDesign() {
    return OpenfieldDesign(650);
}

} // namespace qv::datagen::track
