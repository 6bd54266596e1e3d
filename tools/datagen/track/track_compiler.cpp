#include "tools/datagen/track/track_compiler.h"

#include "tools/datagen/fixed_metres.h"
#include "tools/datagen/track/path_builder.h"
#include "tools/datagen/track/scenery.h"
#include "tools/datagen/track/solid_objects.h"
#include "tools/datagen/track/start_light_gantry.h"
#include "tools/datagen/track/surface_pictures.h"
#include "tools/datagen/track/terrain.h"
#include "vehicle/revolved_shape.h"
#include "world/area_object.h"
#include "world/camera_object.h"
#include "world/curved_surface.h"
#include "world/panel_object.h"
#include "world/placed_object.h"
#include "world/start_grid_object.h"
#include "world/track_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace qv::datagen::track {

namespace {

// Panels closer than this are one.
constexpr double kStationMerge = 0.05;
// A free curve follows its arc closely while a piece turns less than this.
constexpr double kLargestPieceTurn = 0.08;
// Points of a cross-section must stay this far short of the centre of a turn.
constexpr double kTurnCentreMargin = 2;
// A strip narrower or a wall lower than this at both panels is left out.
constexpr double kDegenerate = 0.001;
// How far a piece's straight edges may stray from the designed widths and
// heights, how much its width may change, and the shortest piece.
constexpr double kProfileTolerance = 0.005;
constexpr double kLargestWidthChange = 0.08;
constexpr double kShortestPiece = 0.25;
// How far a pit's speed limit keeps off the track's road limits.
constexpr double kLimitOffRoad = 0.25;
constexpr float kRoadRingSpacing = 2;

// --- Materials, shapes and light schemes ----------------------------------------

// A grid cell of one colour: the two triangle templates that cover the quad
// (corners 0, 2, 3 and 3, 1, 0) take palette colour `index`, the other two none.
constexpr uint32_t OneColourCell(uint32_t index) {
    return index | uint32_t{kNoPaletteIndex} << 8 | index << 16 | uint32_t{kNoPaletteIndex} << 24;
}

RgbColour Lighter(const SurfaceLook& look, int32_t by) {
    auto up = [by](uint8_t c) { return static_cast<uint8_t>(std::min(255, c + by)); };
    return {up(look.red), up(look.green), up(look.blue), 0};
}

// The colours a surface's triangles take, ring by ring (rows) and across
// (columns): road surfaces and grass in two close shades a ring each, kerbs
// red and white, the finish line chequered, everything else one colour.
void SetColourGrid(TrackMaterial& m, Surface surface, const SurfaceLook& look) {
    const RgbColour base{look.red, look.green, look.blue, 0};
    std::vector<std::vector<uint32_t>> rows{{0}};
    std::vector<int32_t> breakpoints; // across, in 1/65536 of a section: equal columns when empty
    switch (surface) {
    case Surface::Road:
    case Surface::PitLane:
    case Surface::Runoff:
    case Surface::Pad:
    case Surface::Apron:
    case Surface::PavedRunoff:
    case Surface::GarageApron:
    case Surface::Pavement:
    case Surface::Roof:
        m.palette = {base, Lighter(look, 6)};
        rows = {{0}, {1}};
        break;
    case Surface::Grass:
    case Surface::Scrub:
    case Surface::Field:
    case Surface::Shore:
    case Surface::Water:
        m.palette = {base, Lighter(look, 14)};
        rows = {{0}, {1}};
        break;
    case Surface::Facade:
        // A storey a section: a window across its middle every other ring.
        m.palette = {base, {58, 70, 88, 0}};
        rows = {{0, 1, 0}, {0, 0, 0}};
        breakpoints = {20000, 54000, 65536};
        break;
    case Surface::PitBuilding:
        // Garage doors up the lower three quarters of a face, every other ring.
        m.palette = {base, {96, 100, 108, 0}};
        rows = {{1, 0}, {0, 0}};
        breakpoints = {49152, 65536};
        break;
    case Surface::Seats:
        m.palette = {base, {226, 226, 230, 0}};
        rows = {{0}, {1}};
        break;
    case Surface::Kerb:
        m.palette = {base, {236, 236, 236, 0}};
        rows = {{0}, {1}};
        break;
    case Surface::Finish:
        m.palette = {{236, 236, 236, 0}, {24, 24, 24, 0}};
        rows = {{0, 1, 0, 1, 0, 1, 0, 1}, {1, 0, 1, 0, 1, 0, 1, 0}};
        break;
    default:
        m.palette = {base};
        break;
    }
    m.paletteCount = static_cast<uint8_t>(m.palette.size());
    m.rows = static_cast<uint8_t>(rows.size());
    m.columns = static_cast<uint8_t>(rows[0].size());
    m.breakpoints.clear();
    for (uint32_t c = 1; c <= m.columns; ++c) m.breakpoints.push_back(static_cast<int32_t>(c * 65536 / m.columns));
    if (!breakpoints.empty()) m.breakpoints = breakpoints;
    m.grid.clear();
    for (const auto& row : rows) {
        for (const uint32_t index : row) m.grid.push_back(OneColourCell(index));
    }
}

TrackMaterialTable Materials() {
    TrackMaterialTable table;
    for (size_t i = 0; i < kSurfaceLooks.size(); ++i) {
        const SurfaceLook& look = kSurfaceLooks[i];
        TrackMaterial& m = table.materials.emplace_back();
        std::strncpy(m.name.data(), look.name, m.name.size() - 1);
        // The grid carries the colour; the base colour only scales it.
        m.colour = {255, 255, 255, 0};
        const std::string texture = SurfaceTextureName(static_cast<Surface>(i));
        std::strncpy(m.texture.data(), texture.c_str(), m.texture.size() - 1);
        SetColourGrid(m, static_cast<Surface>(i), look);
        m.surfaceKind = look.kind;
        m.value = static_cast<int32_t>(look.bumpKind | uint32_t{look.bumpAmplitude} << 8 |
                                       uint32_t{look.bumpShift} << 16);
        // The whole texture, upright; a flag its half of the flags' picture.
        m.values = {64, 64, 0, 0};
        if (IsFlag(static_cast<Surface>(i))) {
            m.values = {32, 64, static_cast<uint8_t>(static_cast<Surface>(i) == Surface::FlagColours ? 32 : 0), 0};
        }
    }
    return table;
}

// A flat yellow disc on the ground that marks a pit box.
ObjectShape PitBoxShape() {
    ObjectShape shape;
    shape.kind = SHAPE_REVOLVED;
    shape.pitBox = 1;
    shape.revolved = std::make_unique<RevolvedShape>();
    RevolvedShape& disc = *shape.revolved;
    const char name[] = "pit_box";
    std::memcpy(disc.shapeName.data(), name, sizeof name - 1);
    disc.count = 2;
    disc.pairs = std::make_unique<FloatPair[]>(2);
    disc.pairs[0] = {0.0f, 0.01f};
    disc.pairs[1] = {1.2f, 0.01f};
    disc.sectionCount = 1;
    disc.sectionArray = std::make_unique<RevolvedSection[]>(1);
    disc.sectionArray[0] = {Material(Surface::PitBoxMark), 0, 0, 0, 0, 1};
    return shape;
}

// A revolved shape of one profile whose sections all take one material.
ObjectShape RevolvedLayoutShape(const char* name, std::initializer_list<FloatPair> profile, Surface surface,
                                float density) {
    ObjectShape shape;
    shape.kind = SHAPE_REVOLVED;
    shape.movable = kShapeMovable;
    shape.layoutOffer = 1;
    shape.scale = 1;
    shape.density = density;
    shape.stiffness = 20000;
    shape.friction = 0.7f;
    shape.damping = 200;
    shape.revolved = std::make_unique<RevolvedShape>();
    RevolvedShape& revolved = *shape.revolved;
    std::memcpy(revolved.shapeName.data(), name, std::min(std::strlen(name), revolved.shapeName.size()));
    revolved.count = static_cast<int32_t>(profile.size());
    revolved.pairs = std::make_unique<FloatPair[]>(profile.size());
    std::copy(profile.begin(), profile.end(), revolved.pairs.get());
    revolved.sectionCount = revolved.count - 1;
    revolved.sectionArray = std::make_unique<RevolvedSection[]>(static_cast<size_t>(revolved.sectionCount));
    for (int32_t i = 0; i < revolved.sectionCount; ++i) {
        revolved.sectionArray[i] = {Material(surface),          1, 0, 0, static_cast<uint8_t>(i),
                                    static_cast<uint8_t>(i + 1)};
    }
    return shape;
}

// The shapes every track offers to layouts, one or more in each of the
// editor's categories (by name): a traffic cone (0.7 m, about 2 kg) and a
// stack of four tyres (0.8 m, about 40 kg), both movable; a chalk mark
// painted on the ground; a steel barrel (0.9 m, heavier than the tyres),
// movable. The cone and the tyres keep their places: saved layouts name
// shapes by index.
void AddLayoutShapes(WorldFileContents& world) {
    world.shapes.push_back(
        RevolvedLayoutShape("cone", {{0.0f, 0.7f}, {0.2f, 0.0f}, {0.0f, 0.0f}}, Surface::Kerb, 4));
    world.shapes.push_back(RevolvedLayoutShape(
        "tyres", {{0.0f, 0.8f}, {0.3f, 0.8f}, {0.3f, 0.0f}, {0.0f, 0.0f}}, Surface::TyreWall, 17));
    ObjectShape chalk = RevolvedLayoutShape("chalk", {{0.0f, 0.01f}, {0.4f, 0.01f}}, Surface::Hatching, 1);
    chalk.movable = kShapeStatic;
    world.shapes.push_back(std::move(chalk));
    world.shapes.push_back(RevolvedLayoutShape(
        "barrel", {{0.0f, 0.9f}, {0.3f, 0.9f}, {0.3f, 0.0f}, {0.0f, 0.0f}}, Surface::Guardrail, 25));
}

struct SkyLook {
    float sunElevationDegrees;
    RgbColour light;
    RgbColour ambient;
};

// Sun and sky by time of day, dawn to night.
constexpr std::array<SkyLook, kTimeOfDayCount> kSkyLooks = {{
    {2, {255, 170, 120, 0}, {70, 70, 96, 0}},
    {8, {255, 190, 140, 0}, {84, 82, 100, 0}},
    {30, {255, 240, 220, 0}, {100, 100, 112, 0}},
    {58, {255, 252, 244, 0}, {108, 108, 116, 0}},
    {38, {255, 244, 226, 0}, {104, 102, 110, 0}},
    {10, {255, 176, 110, 0}, {92, 80, 88, 0}},
    {1, {200, 150, 140, 0}, {60, 60, 84, 0}},
    {-20, {60, 70, 110, 0}, {28, 30, 44, 0}},
}};

LightScheme MakeLightScheme(uint8_t timeOfDay, uint8_t weather) {
    static const char* const kTimes[kTimeOfDayCount] = {"dawn", "rise", "morn", "day",
                                                        "aft",  "set",  "dusk", "ngt"};
    static const char* const kWeathers[kWeatherCount] = {"clr", "cld", "ovc"};
    const SkyLook& look = kSkyLooks[timeOfDay];
    LightScheme scheme;
    scheme.timeOfDay = timeOfDay;
    scheme.weather = weather;
    const std::string sky = std::string("sky_") + kTimes[timeOfDay] + "_" + kWeathers[weather];
    std::strncpy(scheme.skyName.data(), sky.c_str(), scheme.skyName.size() - 1);
    const float cover = weather == WEATHER_CLEAR ? 1.0f : weather == WEATHER_CLOUDY ? 0.8f : 0.55f;
    scheme.lightColour = look.light;
    scheme.ambientColour = look.ambient;
    scheme.lightBrightness = cover;
    scheme.ambientBrightness = weather == WEATHER_OVERCAST ? 1.25f : 1.0f;
    // Whole degrees, as the loader keeps them; the sun stands over the harbour side.
    scheme.sunHeading = static_cast<float>(200 * kPi / 180);
    scheme.sunElevation = static_cast<float>(look.sunElevationDegrees * kPi / 180);
    scheme.shadeValue = 1;
    scheme.fogDistance = weather == WEATHER_OVERCAST ? 1400.0f
                         : weather == WEATHER_CLOUDY ? 2600.0f
                                                     : 4000.0f;
    scheme.fogColour = {static_cast<uint8_t>(look.ambient.red + 80),
                        static_cast<uint8_t>(look.ambient.green + 80),
                        static_cast<uint8_t>(look.ambient.blue + 80), 0};
    return scheme;
}

// --- Roads ------------------------------------------------------------------------

// Appends `from` and the stations that split [from, to] until the piece's
// straight edges keep to the designed widths and heights (bands widen along
// smooth steps, which a chord cuts) and the cross-section's width changes
// little along it (a curve across a surface whose width changes fast strays
// from the line it is meant to keep).
void SplitWhereWidthsBend(const RoadDesign& road, double from, double to, std::vector<double>& stations) {
    const double middle = (from + to) / 2;
    if (to - from > 2 * kShortestPiece) {
        const std::vector<CrossSectionPoint> a = road.CrossSection(from), b = road.CrossSection(to);
        const double widthA = a.back().lateral - a.front().lateral,
                     widthB = b.back().lateral - b.front().lateral;
        bool straight = std::fabs(widthB - widthA) <= kLargestWidthChange * std::min(widthA, widthB);
        // At the quarters too: a smooth step over the whole piece passes
        // through the middle of its chord and bows away from it either side.
        for (const double f : {0.25, 0.5, 0.75}) {
            const std::vector<CrossSectionPoint> m = road.CrossSection(from + (to - from) * f);
            for (size_t i = 0; straight && i < a.size(); ++i) {
                straight = std::fabs(m[i].lateral - (a[i].lateral + (b[i].lateral - a[i].lateral) * f)) <=
                               kProfileTolerance &&
                           std::fabs(m[i].height - (a[i].height + (b[i].height - a[i].height) * f)) <=
                               kProfileTolerance;
            }
        }
        if (!straight) {
            SplitWhereWidthsBend(road, from, middle, stations);
            SplitWhereWidthsBend(road, middle, to, stations);
            return;
        }
    }
    stations.push_back(from);
}

struct StationMark {
    double station;
    bool strip; // a strip's end: kept when panels are merged
};

// The panel stations of a road: every control point, corner and strip end,
// with the gaps cut into pieces short enough that the pieces' straight
// outer edges stay within the road's tolerance of the true curve and that
// each piece turns little.
bool PanelStations(const RoadDesign& road, const std::vector<const StripDesign*>& strips,
                   std::vector<double>& stations, std::string& error) {
    const double length = road.Length();
    std::vector<StationMark> marks = {{0, false}};
    if (!road.closed) marks.push_back({length, false});
    auto mark = [&](double s, bool strip) {
        if (road.closed) {
            marks.push_back({road.centre.Wrap(s), strip});
        } else if (s > 0 && s < length) {
            marks.push_back({s, strip});
        }
    };
    for (const Profile* profile : road.Profiles()) {
        for (const auto& point : profile->Points()) mark(point.first, false);
    }
    for (size_t i = 0; i < road.vertices.size(); ++i) {
        if (!road.closed && (i == 0 || i + 1 == road.vertices.size())) continue;
        const CornerStations& c = road.centre.Corner(i);
        for (double s : {c.start, c.arcStart, c.arcEnd, c.end}) mark(s, false);
    }
    for (double s : road.panelStations) mark(s, false);
    for (const auto& change : road.surfaceChanges) mark(change.first, false);
    for (const StripDesign* strip : strips) {
        mark(strip->station - strip->length / 2, true);
        mark(strip->station + strip->length / 2, true);
    }
    std::sort(marks.begin(), marks.end(), [](const StationMark& a, const StationMark& b) {
        return a.station < b.station || (a.station == b.station && a.strip > b.strip);
    });
    // A strip is one piece: no other mark falls inside one.
    auto insideStrip = [&](double s) {
        for (const StripDesign* strip : strips) {
            double d = s - strip->station;
            if (road.closed) d = std::remainder(d, length);
            if (std::fabs(d) < strip->length / 2 - kStationMerge) return true;
        }
        return false;
    };
    std::vector<StationMark> kept;
    for (const StationMark& m : marks) {
        if (!m.strip && insideStrip(m.station)) continue;
        if (!kept.empty() && m.station - kept.back().station < kStationMerge) {
            if (m.strip && !kept.back().strip) kept.back() = m;
            continue;
        }
        kept.push_back(m);
    }
    if (road.closed && kept.size() > 1 && length - kept.back().station < kStationMerge) kept.pop_back();

    stations.clear();
    for (size_t i = 0; i < kept.size(); ++i) {
        const double a = kept[i].station;
        const double b = i + 1 < kept.size() ? kept[i + 1].station : (road.closed ? length : a);
        if (b <= a) {
            stations.push_back(a);
            continue;
        }
        double limit = road.longestPiece;
        for (int32_t k = 0; k <= 8; ++k) {
            const double s = a + (b - a) * k / 8;
            const double bend = std::fabs(road.centre.At(s).curvature);
            if (bend < 1e-9) continue;
            const std::vector<CrossSectionPoint> section = road.CrossSection(s);
            const double radius = 1 / bend;
            const double sign = road.centre.At(s).curvature > 0 ? -1 : 1; // the inside of the turn
            double inner = 0, outer = 0;
            for (const CrossSectionPoint& p : section) {
                inner = std::max(inner, p.lateral * sign);
                outer = std::max(outer, -p.lateral * sign);
            }
            if (inner > radius - kTurnCentreMargin) {
                error = road.name + ": the cross-section at " + std::to_string(s) +
                        " m reaches past the centre of its turn";
                return false;
            }
            // An edge at radius r sags l^2 r / (8 R^2) from its chord.
            const double edge = std::sqrt(8 * road.edgeTolerance * radius * radius / (radius + outer));
            limit = std::min({limit, edge, kLargestPieceTurn * radius});
        }
        const int32_t pieces = std::max(1, static_cast<int32_t>(std::ceil((b - a) / limit - 1e-9)));
        for (int32_t k = 0; k < pieces; ++k) {
            SplitWhereWidthsBend(road, a + (b - a) * k / pieces, a + (b - a) * (k + 1) / pieces, stations);
        }
    }
    return true;
}

std::unique_ptr<PanelObject> MakeRoadPanel(const RoadDesign& road, double s) {
    const CentrePoint c = road.centre.At(s);
    auto panel = std::make_unique<PanelObject>(FixedVec3{ToFixed(c.x), ToFixed(c.y), 0});
    // Walked forwards, the panel's offsets grow to the right of the road.
    panel->heading = Heading(c.heading - kPi / 2);
    panel->material = static_cast<uint16_t>(Material(road.RoadSurface(s)));
    const std::vector<CrossSectionPoint> section = road.CrossSection(s);
    for (size_t i = 0; i < section.size(); ++i) {
        const CrossSectionPoint& p = section[i];
        PanelPoint point;
        point.offset = ToFixed(p.lateral);
        point.height = ToFixed(p.height);
        // Along a curve at this offset the ground moves (1 + k l) forwards
        // and l' across per metre of the centre line.
        const double forwards = 1 + c.curvature * p.lateral;
        point.gradient = static_cast<float>(p.heightSlope / std::hypot(forwards, p.lateralSlope));
        // A positive side angle turns a curve towards smaller offsets.
        point.sideAngle = static_cast<float>(-dmath::Atan2(p.lateralSlope, forwards));
        if (i == 0) point.tag = kPanelTagLow;
        if (i + 1 == section.size()) point.tag = kPanelTagHigh;
        panel->points.push_back(point);
    }
    return panel;
}

// A surface between two panels of the same cross-section layout: the strips
// that have some width (or height) at either panel, each with the material
// asked of it. `only` keeps the strips listed (a timing strip's road halves).
std::unique_ptr<CurvedSurfaceObject> MakeRoadPiece(const RoadDesign& road, double s1, double s2,
                                                   int32_t panel1, int32_t panel2,
                                                   const std::vector<size_t>* only,
                                                   std::optional<Surface> material) {
    const std::vector<CrossSectionPoint> a = road.CrossSection(s1), b = road.CrossSection(s2);
    const std::vector<CrossSectionStrip> strips = road.Strips();
    const size_t n = a.size();
    auto size = [](const CrossSectionPoint& p, const CrossSectionPoint& q, bool vertical) {
        return vertical ? std::fabs(q.height - p.height) : q.lateral - p.lateral;
    };
    std::vector<size_t> used;
    for (size_t i = 0; i < strips.size(); ++i) {
        const CrossSectionStrip& strip = strips[i];
        if (only && std::find(only->begin(), only->end(), i) == only->end()) continue;
        if (size(a[strip.first], a[strip.second], strip.vertical) < kDegenerate &&
            size(b[strip.first], b[strip.second], strip.vertical) < kDegenerate) {
            continue;
        }
        used.push_back(i);
    }
    // The barriers' feet are always curves: they fix the surface's width.
    std::vector<size_t> points = {RoadDesign::BarrierFoot(-1, n), RoadDesign::BarrierFoot(1, n)};
    for (size_t i : used) {
        points.push_back(strips[i].first);
        points.push_back(strips[i].second);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());

    auto surface = std::make_unique<CurvedSurfaceObject>();
    surface->surfaceFlags = kSurfaceSolid;
    surface->direction1 = kPanelForwards;
    surface->direction2 = 0; // panel 2 walked backwards: both ends' offsets grow to the right
    surface->panelIndex1 = static_cast<uint16_t>(panel1);
    surface->panelIndex2 = static_cast<uint16_t>(panel2);
    surface->ringSpacing = kRoadRingSpacing;
    std::map<size_t, uint8_t> curveOf;
    for (size_t p : points) {
        SurfaceCurve curve;
        // Barrier tops and feet run straight between the panels: the edges.
        curve.kind = (p <= RoadDesign::BarrierFoot(-1, n) || p >= RoadDesign::BarrierFoot(1, n)) ? CURVE_EDGE
                                                                                                 : CURVE_FREE;
        curve.point1 = static_cast<uint8_t>(p);
        curve.point2 = static_cast<uint8_t>(n - 1 - p);
        curveOf[p] = static_cast<uint8_t>(surface->curves.size());
        surface->curves.push_back(curve);
    }
    const Surface own = road.RoadSurface((s1 + s2) / 2);
    for (size_t i : used) {
        RevolvedSection section;
        section.material = Material(material ? *material : i < 2 ? own : strips[i].surface);
        section.solid = 1;
        section.firstPoint = curveOf[strips[i].first];
        section.secondPoint = curveOf[strips[i].second];
        surface->sections.push_back(section);
    }
    return surface;
}

// The wall across an open road's end, facing along the road (into it at the
// start, back into it at the end).
WallDesign EndWall(const RoadDesign& road, double s, bool start) {
    const std::vector<CrossSectionPoint> section = road.CrossSection(s);
    const CentrePoint c = road.centre.At(s);
    WallDesign wall;
    wall.surface = road.right.barrier.surface;
    wall.height = std::max(road.left.barrier.height.At(s), road.right.barrier.height.At(s));
    // From the foot of one barrier to the other's.
    for (size_t i :
         {RoadDesign::BarrierFoot(-1, section.size()), RoadDesign::BarrierFoot(1, section.size())}) {
        double x, y;
        CentreLine::Offset(c, section[i].lateral, x, y);
        wall.points.push_back({x, y});
        wall.bases.push_back(section[i].height);
    }
    // Walking from the left end to the right, the road lies ahead on the left.
    wall.facesLeft = start;
    wall.facesRight = !start;
    return wall;
}

bool AddRoad(const TrackDesign& design, size_t roadIndex, CompiledTrack& track, std::string& error) {
    const RoadDesign& road = design.roads[roadIndex];
    WorldFileContents& world = track.world;
    std::vector<const StripDesign*> strips;
    for (const StripDesign& strip : design.strips) {
        if (strip.road == roadIndex) strips.push_back(&strip);
    }
    CompiledRoad& compiled = track.roads[roadIndex];
    if (!PanelStations(road, strips, compiled.stations, error)) return false;
    const size_t panelCount = compiled.stations.size();
    const size_t pieceCount = road.closed ? panelCount : panelCount - 1;
    const size_t pointCount = road.CrossSection(0).size();
    if (pointCount > UINT8_MAX) {
        error = road.name + ": too many cross-section points";
        return false;
    }
    const std::vector<size_t> roadHalves = {0, 1}; // the first two strips (road.Strips())

    auto addPanel = [&](size_t i) {
        compiled.panels.push_back(static_cast<int32_t>(world.objects.size()));
        world.objects.push_back(MakeRoadPanel(road, compiled.stations[i]));
    };
    // Panels come before the surfaces that use them; a timing strip comes
    // before the road piece under it, so equal hits report the strip.
    addPanel(0);
    size_t laid = 0;
    for (size_t i = 0; i < pieceCount; ++i) {
        const size_t next = (i + 1) % panelCount;
        if (next != 0) addPanel(next);
        const double s1 = compiled.stations[i];
        const double s2 = next != 0 ? compiled.stations[next] : road.Length();
        for (const StripDesign* strip : strips) {
            const double middle = road.centre.Wrap(strip->station);
            if (middle <= s1 || middle >= s2) continue;
            if (std::fabs(s2 - s1 - strip->length) > kStationMerge) {
                error =
                    road.name + ": the strip at " + std::to_string(strip->station) + " m is not one piece";
                return false;
            }
            auto surface = MakeRoadPiece(road, s1, s2, compiled.panels[i], compiled.panels[next], &roadHalves,
                                         strip->surface);
            ++laid;
            surface->timingLine = strip->timingLine;
            surface->configMask = ConfigMask(strip->configs);
            surface->timingMask = strip->timingLine ? surface->configMask : kAllConfigurations;
            world.objects.push_back(std::move(surface));
        }
        compiled.surfaces.push_back(static_cast<int32_t>(world.objects.size()));
        auto piece =
            MakeRoadPiece(road, s1, s2, compiled.panels[i], compiled.panels[next], nullptr, std::nullopt);
        if (piece->curves.size() > static_cast<size_t>(kMaxSurfaceCurves)) {
            error = road.name + ": a piece needs more than 64 curves";
            return false;
        }
        world.objects.push_back(std::move(piece));
    }
    if (laid != strips.size()) {
        error = road.name + ": a strip does not lie in one piece";
        return false;
    }
    if (road.wallAtStart) AddWall(EndWall(road, 0, true), world);
    if (road.wallAtEnd) AddWall(EndWall(road, road.Length(), false), world);
    return true;
}

// --- Start, pit and area objects ------------------------------------------------------


void AddGrid(const TrackDesign& design, const GridDesign& grid, WorldFileContents& world) {
    const RoadDesign& road = design.roads[grid.road];
    const CentrePoint c = road.centre.At(grid.station);
    double x, y;
    CentreLine::Offset(c, grid.lateral, x, y);
    auto object = std::make_unique<StartGridObject>(FixedVec3{ToFixed(x), ToFixed(y), 0});
    // A grid's forward is (-sin h, cos h).
    object->heading = Heading(c.heading + (grid.reversed ? kPi / 2 : -kPi / 2));
    object->columns = grid.columns;
    object->rows = grid.rows;
    object->width = static_cast<float>(grid.width);
    object->rowSpacing = static_cast<float>(grid.rowSpacing);
    object->stagger = static_cast<float>(grid.stagger);
    object->configMask = DirectionMask(grid.configs, grid.reversed);
    world.objects.push_back(std::move(object));
}

// A lane's shift where a car drives it at the pit limit: the sideways
// acceleration it asks, at most.
constexpr double kLaneShiftAcceleration = 3.5; // m/s^2
// The speed limit over a lane that bends comes in pieces over which its
// inner edge keeps this close to a straight line.
constexpr double kLimitEdgeDrift = 0.3;
constexpr int32_t kMostLimitAreas = 8;

// The middle of a pit's lane at station s.
void LaneMiddle(const RoadDesign& road, const PitDesign& pit, double s, double& x, double& y) {
    double from, to;
    road.BandSpan(pit.side, pit.laneBand, s, from, to);
    CentreLine::Offset(road.centre.At(s), pit.side * (from + to) / 2, x, y);
}

// A car at the pit limit follows the lane from its entry to its exit: the
// lane bends no more than kLaneShiftAcceleration allows at that speed.
bool CheckLaneShift(const RoadDesign& road, const PitDesign& pit, std::string& error) {
    const double speed = pit.speedLimit / 3.6;
    double length = pit.exit - pit.entry;
    if (road.closed && length < 0) length += road.Length();
    for (double u = 2; u < length - 2; u += 1) {
        double x[3], y[3];
        for (int32_t k = 0; k < 3; ++k) LaneMiddle(road, pit, road.centre.Wrap(pit.entry + u + (k - 1) * 2), x[k], y[k]);
        const double ax = x[1] - x[0], ay = y[1] - y[0], bx = x[2] - x[1], by = y[2] - y[1];
        const double chord = std::hypot(x[2] - x[0], y[2] - y[0]);
        const double bend = 2 * std::fabs(ax * by - ay * bx) / (std::hypot(ax, ay) * std::hypot(bx, by) * chord);
        if (speed * speed * bend > kLaneShiftAcceleration) {
            error = "the pit lane bends too sharply for the pit limit " + std::to_string(u) + " m after its entry";
            return false;
        }
    }
    return true;
}

// The speed limit from the entry's limit line to the exit's over the lane,
// the boxes and the garage apron: a rectangle over each piece along which
// the lane's inner edge runs straight.
bool AddLaneLimit(const RoadDesign& road, const PitDesign& pit, uint32_t configMask, WorldFileContents& world,
                  std::string& error) {
    const size_t outerBand = pit.garageBand >= 0 ? static_cast<size_t>(pit.garageBand) : pit.boxBand;
    double length = pit.limitTo - pit.limitFrom;
    if (road.closed && length < 0) length += road.Length();
    const int32_t steps = std::max(1, static_cast<int32_t>(std::ceil(length / 2)));
    struct Edge {
        double ix, iy, ox, oy; // the lane's inner edge and the outermost band's outer edge
    };
    std::vector<Edge> edges;
    for (int32_t k = 0; k <= steps; ++k) {
        const double s = road.centre.Wrap(pit.limitFrom + length * k / steps);
        const CentrePoint c = road.centre.At(s);
        double laneFrom, laneTo, outerFrom, outerTo;
        road.BandSpan(pit.side, pit.laneBand, s, laneFrom, laneTo);
        road.BandSpan(pit.side, outerBand, s, outerFrom, outerTo);
        Edge e;
        CentreLine::Offset(c, pit.side * laneFrom, e.ix, e.iy);
        CentreLine::Offset(c, pit.side * outerTo, e.ox, e.oy);
        edges.push_back(e);
    }
    // How far the inner edge between two samples strays from the line joining them.
    auto drift = [&](size_t a, size_t b) {
        const double dx = edges[b].ix - edges[a].ix, dy = edges[b].iy - edges[a].iy, l = std::hypot(dx, dy);
        double most = 0;
        for (size_t k = a + 1; k < b; ++k)
            most = std::max(most, std::fabs((edges[k].ix - edges[a].ix) * dy - (edges[k].iy - edges[a].iy) * dx) / l);
        return most;
    };
    int32_t areas = 0;
    for (size_t a = 0; a + 1 < edges.size();) {
        size_t b = a + 1;
        while (b + 1 < edges.size() && drift(a, b + 1) <= kLimitEdgeDrift) ++b;
        if (++areas > kMostLimitAreas) {
            error = "the pit lane's speed limit needs more than " + std::to_string(kMostLimitAreas) + " rectangles";
            return false;
        }
        // Along the inner edge's chord, across to the right of it.
        const double fx = edges[b].ix - edges[a].ix, fy = edges[b].iy - edges[a].iy, l = std::hypot(fx, fy);
        const double ux = fx / l, uy = fy / l, rx = uy, ry = -ux;
        double low = 1e9, high = -1e9;
        for (size_t k = a; k <= b; ++k) {
            for (const auto& [px, py] : {std::pair{edges[k].ix, edges[k].iy}, std::pair{edges[k].ox, edges[k].oy}}) {
                const double across = (px - edges[a].ix) * rx + (py - edges[a].iy) * ry;
                low = std::min(low, across);
                high = std::max(high, across);
            }
        }
        const double cx = edges[a].ix + ux * l / 2 + rx * (low + high) / 2;
        const double cy = edges[a].iy + uy * l / 2 + ry * (low + high) / 2;
        auto area = std::make_unique<AreaObject>(FixedVec3{ToFixed(cx), ToFixed(cy), 0});
        area->speedLimit = pit.speedLimit;
        area->heading = Heading(dmath::Atan2(uy, ux) - kPi / 2); // its length runs along (-sin h, cos h)
        area->halfWidth = static_cast<float>((high - low) / 2);
        area->halfLength = static_cast<float>(l / 2);
        area->configMask = configMask;
        world.objects.push_back(std::move(area));
        a = b;
    }
    return true;
}

// A pit's speed-limit area, boxes and pit places, for the configurations
// that use it; the box shape is the world's shape `shape`.
bool AddPit(const TrackDesign& design, const PitDesign& pit, int16_t shape, WorldFileContents& world,
            std::string& error) {
    const RoadDesign& road = design.roads[pit.road];
    ConfigList forwards, backwards;
    for (size_t c = 0; c < design.configs.size(); ++c) {
        if (design.PitOf(c) != &pit) continue;
        forwards.push_back(static_cast<int32_t>(c + 1));
        if (design.configs[c].reversible) backwards.push_back(static_cast<int32_t>(c + 1));
    }
    const uint32_t bothWays = DirectionMask(forwards, false) | DirectionMask(backwards, true);
    auto bandSpan = [&](size_t band, double s, double& from, double& to) {
        road.BandSpan(pit.side, band, s, from, to);
    };
    double x, y;
    if (pit.followLane) {
        if (!CheckLaneShift(road, pit, error) || !AddLaneLimit(road, pit, bothWays, world, error)) return false;
    } else {
        // The speed limit holds over the lane and the boxes where the lane runs
        // straight beside the track.
        for (double s = pit.limitFrom; s < pit.limitTo; s += 1) {
            if (std::fabs(road.centre.At(s).curvature) > 1e-9) {
                error = "the pit lane's speed limit must lie on a straight";
                return false;
            }
        }
        // Across, from the lane's inner edge (where it lies nearest the track
        // when the limit holds along the lane's tapers) to the boxes' outer edge.
        const double middle = (pit.limitFrom + pit.limitTo) / 2;
        double laneFrom, laneTo, boxFrom, boxTo;
        bandSpan(pit.laneBand, middle, laneFrom, laneTo);
        bandSpan(pit.boxBand, middle, boxFrom, boxTo);
        if (pit.limitOverTapers) {
            // Nearest the track, but off the track's road (its limits reach over the hatching).
            double paved = 0;
            for (double s = pit.limitFrom; s <= pit.limitTo; s += 1) {
                double from, to;
                bandSpan(pit.laneBand, s, from, to);
                laneFrom = std::min(laneFrom, from);
                paved = std::max(paved, road.PavedReach(s, pit.side));
            }
            laneFrom = std::max(laneFrom, paved + kLimitOffRoad);
        }
        const CentrePoint c = road.centre.At(middle);
        CentreLine::Offset(c, pit.side * (laneFrom + boxTo) / 2, x, y);
        auto area = std::make_unique<AreaObject>(FixedVec3{ToFixed(x), ToFixed(y), 0});
        area->speedLimit = pit.speedLimit;
        area->heading = Heading(c.heading - kPi / 2); // its length runs along (-sin h, cos h)
        area->halfWidth = static_cast<float>((boxTo - laneFrom) / 2);
        area->halfLength = static_cast<float>((pit.limitTo - pit.limitFrom) / 2);
        area->configMask = bothWays;
        world.objects.push_back(std::move(area));
    }
    auto inLimit = [&](double s) {
        double from = pit.limitFrom, to = pit.limitTo;
        if (road.closed && to < from) to += road.Length();
        if (road.closed && s < from) s += road.Length();
        return s >= from + 5 && s <= to - 5;
    };

    // The boxes, and a pit place at each for either direction (or at the garages).
    const bool garages = pit.garageBand >= 0;
    for (int32_t i = 0; i < pit.boxCount; ++i) {
        const double s = road.centre.Wrap(pit.firstBox + i * pit.boxSpacing);
        if (!inLimit(s)) {
            error = "pit box " + std::to_string(i + 1) + " lies outside the speed limit";
            return false;
        }
        double boxFrom, boxTo;
        bandSpan(pit.boxBand, s, boxFrom, boxTo);
        const CentrePoint at = road.centre.At(s);
        const double lateral = pit.side * (boxFrom + boxTo) / 2;
        CentreLine::Offset(at, lateral, x, y);
        const double ground = road.HeightAt(s, lateral);
        auto box = std::make_unique<PlacedObject>(FixedVec3{ToFixed(x), ToFixed(y), 0});
        box->placedFlags = 0;
        box->shape = shape;
        box->heading = Heading(at.heading - kPi / 2);
        box->height = static_cast<float>(ground);
        box->configMask = bothWays;
        world.objects.push_back(std::move(box));
        for (bool reversed : {false, true}) {
            const ConfigList& configs = reversed ? backwards : forwards;
            if (configs.empty() || garages) continue;
            auto place = std::make_unique<PlacedObject>(FixedVec3{ToFixed(x), ToFixed(y), 0});
            place->placedFlags = kPlacedStartPosition | kPlacedSelection1;
            place->markerNumber = static_cast<uint8_t>(i + 1);
            // Cars face along the lane the way it is driven.
            place->heading = Heading(at.heading + (reversed ? kPi / 2 : -kPi / 2));
            place->height = static_cast<float>(ground);
            place->configMask = DirectionMask(configs, reversed);
            world.objects.push_back(std::move(place));
        }
    }
    if (!garages) return true;
    // A pit place at each garage's door, facing into the garage, for either direction.
    for (int32_t i = 0; i < pit.boxCount; ++i) {
        const double s = road.centre.Wrap(pit.firstGarage + i * pit.garageSpacing);
        if (!inLimit(s)) {
            error = "garage " + std::to_string(i + 1) + " lies outside the speed limit";
            return false;
        }
        double apronFrom, apronTo;
        bandSpan(static_cast<size_t>(pit.garageBand), s, apronFrom, apronTo);
        const CentrePoint at = road.centre.At(s);
        const double lateral = pit.side * (apronTo - pit.garageDepth);
        CentreLine::Offset(at, lateral, x, y);
        for (bool reversed : {false, true}) {
            const ConfigList& configs = reversed ? backwards : forwards;
            if (configs.empty()) continue;
            auto place = std::make_unique<PlacedObject>(FixedVec3{ToFixed(x), ToFixed(y), 0});
            place->placedFlags = kPlacedStartPosition | kPlacedSelection1;
            place->markerNumber = static_cast<uint8_t>(i + 1);
            place->heading = Heading(at.heading + (pit.side > 0 ? kPi : 0));
            place->height = static_cast<float>(road.HeightAt(s, lateral));
            place->configMask = DirectionMask(configs, reversed);
            world.objects.push_back(std::move(place));
        }
    }
    return true;
}

// Trackside cameras along a configuration's path: one every
// kNodesPerCamera nodes, on a mast `beside` metres beyond the right-hand
// run-off, each filming the nodes nearest it (the path names it at each of
// them).
constexpr int32_t kNodesPerCamera = 12;
constexpr float kCameraMast = 7;  // metres above the node
constexpr float kCameraZoom = 2;  // a car 30 m off fills the view at zoom 1

void AddTrackCameras(size_t config, double beside, DrivePath& path, WorldFileContents& world) {
    const int32_t n = path.loopNodeCount;
    for (int32_t first = 0; first < n; first += kNodesPerCamera) {
        const int32_t last = std::min(n, first + kNodesPerCamera);
        const PathNode& at = path.nodes[static_cast<size_t>((first + last) / 2)];
        const double lateral = at.rightOuterLimit + beside;
        // The right vector is (dy, -dx).
        const int32_t x = at.position.x + ToFixed(at.direction.y * lateral);
        const int32_t y = at.position.y - ToFixed(at.direction.x * lateral);
        auto camera = std::make_unique<CameraObject>(FixedVec3{x, y, 0});
        camera->height = static_cast<float>(at.position.z) / 65536.0f + kCameraMast;
        camera->zoom = kCameraZoom;
        camera->configMask = ConfigMask({static_cast<int32_t>(config + 1)});
        const int32_t index = static_cast<int32_t>(world.objects.size());
        world.objects.push_back(std::move(camera));
        for (int32_t i = first; i < last; ++i) path.nodes[static_cast<size_t>(i)].camera = index;
    }
}

// The grades, crests and sags of every road against the track's limits.
bool CheckGrades(const TrackDesign& design, std::string& error) {
    const GradeLimits& limits = *design.gradeLimits;
    int32_t jumps = 0;
    for (const RoadDesign& road : design.roads) {
        const Profile& e = road.elevation;
        if (!e.IsGraded()) {
            error = road.name + ": the road is not graded";
            return false;
        }
        const Profile::GradeReport report = e.Grades();
        if (report.steepest > limits.steepest + 1e-9 || report.sag < limits.sag - 1e-9) {
            error = road.name + ": a grade or sag beyond the limits";
            return false;
        }
        if (report.crest >= limits.crest - 1e-9) continue;
        // The one jump: a crest on a straight with a straight landing after it.
        for (const auto& point : e.Points()) {
            const double bend = e.Bend(point.first + 1e-6);
            if (bend >= 0 || -1 / bend >= limits.crest - 1e-9) continue;
            double end = point.first;
            while (e.Bend(end + 1e-6) == bend && end < point.first + road.Length()) end += 0.25;
            bool straight = -1 / bend >= limits.jumpCrest - 1e-9 && limits.jumpCrest > 0;
            for (double s = point.first; straight && s <= end + limits.jumpLanding; s += 1) {
                straight = std::fabs(road.centre.At(s).curvature) < 1e-9;
            }
            if (!straight || ++jumps > 1) {
                error = road.name + ": a crest at " + std::to_string(point.first) + " m beyond the limits";
                return false;
            }
        }
    }
    return true;
}

// Every point of every panel lies on ground between the lowest and highest heights.
bool CheckGroundHeights(const TrackDesign& design, const CompiledTrack& track, std::string& error) {
    for (size_t r = 0; r < design.roads.size(); ++r) {
        for (double s : track.roads[r].stations) {
            const std::vector<CrossSectionPoint> section = design.roads[r].CrossSection(s);
            // (the first and last points are the barriers' tops)
            for (size_t i = 1; i + 1 < section.size(); ++i) {
                const CrossSectionPoint& p = section[i];
                if (p.height < kLowestGround - 1e-6 || p.height > kHighestGround + 1e-6) {
                    error = design.roads[r].name + ": the ground at " + std::to_string(s) + " m lies at " +
                            std::to_string(p.height) + " m";
                    return false;
                }
            }
        }
    }
    return true;
}

// No barrier stands on another road's carriageway: where a branch leaves or
// joins a road, that road's barrier on the branch's side is down until the
// branch has left it behind.
bool CheckBarriersOffOtherRoads(const TrackDesign& design, std::string& error) {
    // Every road's centre line, a point every 4 m, in squares of 32 m.
    constexpr double kSquare = 32;
    auto key = [](double x, double y) {
        return std::make_pair(static_cast<int32_t>(std::floor(x / kSquare)),
                              static_cast<int32_t>(std::floor(y / kSquare)));
    };
    std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<size_t, double>>> near;
    for (size_t r = 0; r < design.roads.size(); ++r) {
        for (double s = 0; s <= design.roads[r].Length(); s += 4) {
            const CentrePoint c = design.roads[r].centre.At(s);
            near[key(c.x, c.y)].push_back({r, s});
        }
    }
    for (size_t r = 0; r < design.roads.size(); ++r) {
        const RoadDesign& road = design.roads[r];
        for (double s = 0; s <= road.Length(); s += 1) {
            const std::vector<CrossSectionPoint> section = road.CrossSection(s);
            for (const int32_t sign : {-1, 1}) {
                if (road.Side(sign).barrier.height.At(s) < 0.1) continue;
                double x, y;
                CentreLine::Offset(road.centre.At(s), section[RoadDesign::BarrierFoot(sign, section.size())].lateral,
                                   x, y);
                // The nearest sample of each other road round the foot.
                std::map<size_t, std::pair<double, double>> nearest; // road: distance, station
                const auto [kx, ky] = key(x, y);
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    for (int32_t dy = -1; dy <= 1; ++dy) {
                        const auto found = near.find({kx + dx, ky + dy});
                        if (found == near.end()) continue;
                        for (const auto& [other, station] : found->second) {
                            if (other == r) continue;
                            const CentrePoint c = design.roads[other].centre.At(station);
                            const double d = std::hypot(c.x - x, c.y - y);
                            const auto it = nearest.find(other);
                            if (it == nearest.end() || d < it->second.first) nearest[other] = {d, station};
                        }
                    }
                }
                for (const auto& [other, found] : nearest) {
                    const RoadDesign& o = design.roads[other];
                    const StationOffset foot = o.centre.FootNear(x, y, found.second);
                    if (!o.closed && (foot.station <= 0 || foot.station >= o.Length())) continue; // beyond its end
                    if (foot.lateral > -o.left.halfWidth.At(foot.station) &&
                        foot.lateral < o.right.halfWidth.At(foot.station)) {
                        error = road.name + ": the barrier on the " + (sign < 0 ? "left" : "right") + " at " +
                                std::to_string(static_cast<int32_t>(s)) + " m stands on " + o.name + " at " +
                                std::to_string(static_cast<int32_t>(foot.station)) + " m";
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

} // namespace

uint32_t DirectionMask(const ConfigList& configs, bool reversed) {
    uint32_t mask = kNoConfigurationBits;
    for (int32_t c : configs) mask |= ConfigurationMaskBit(c, reversed);
    return mask;
}

uint32_t ConfigMask(const ConfigList& configs) {
    if (configs.empty()) return kAllConfigurations;
    return DirectionMask(configs, false) | DirectionMask(configs, true);
}

bool CompileTrack(const TrackDesign& design, int32_t tableRow, CompiledTrack& track, std::string& error) {
    const TrackTableEntry& entry = TrackTable()[static_cast<size_t>(tableRow)];
    if (design.configs.size() != entry.configCount) {
        error = "the design has another number of configurations than the track table";
        return false;
    }
    if (design.gradeLimits && !CheckGrades(design, error)) return false;
    track = CompiledTrack{};
    WorldFileContents& world = track.world;
    world.longNames = true;
    world.materials = Materials();
    for (int32_t i = 0; i < entry.weatherCount; ++i) {
        world.lightSchemes.push_back(MakeLightScheme(entry.weatherTime[static_cast<size_t>(i)],
                                                     entry.weatherSky[static_cast<size_t>(i)]));
    }

    track.roads.resize(design.roads.size());
    for (size_t r = 0; r < design.roads.size(); ++r) {
        if (!AddRoad(design, r, track, error)) return false;
    }
    if (!CheckGroundHeights(design, track, error)) return false;
    if (!CheckBarriersOffOtherRoads(design, error)) return false;
    for (const WallDesign& wall : design.walls) AddWall(wall, world);
    for (const StructureDesign& structure : design.structures) AddStructure(structure, world);
    for (const GridDesign& grid : design.grids) AddGrid(design, grid, world);
    if (!design.pits.empty()) {
        world.shapes.push_back(PitBoxShape());
        const int16_t shape = static_cast<int16_t>(world.shapes.size() - 1);
        for (const PitDesign& pit : design.pits) {
            if (!AddPit(design, pit, shape, world, error)) return false;
        }
    }
    if (!AddStartLightGantries(design, world, error)) return false;
    AddLayoutShapes(world);

    for (size_t c = 0; c < design.configs.size(); ++c) {
        TrackConfig& config = world.configs.emplace_back();
        std::strncpy(config.name.data(), *entry.configNames[c], config.name.size() - 1);
        int32_t finish = -1;
        if (!BuildConfigPath(design, c, entry.weatherCount, config.path, finish, error)) return false;
        if ((entry.hasPathPreview[c] != 0) != config.path.HasNodes() ||
            (entry.reversible[c] != 0) != config.path.IsReversible()) {
            error = "configuration " + std::to_string(c + 1) + " does not match the track table";
            return false;
        }
        track.finishNodes.push_back(finish);
        if (design.trackCameras && config.path.HasNodes()) AddTrackCameras(c, design.cameraBeside, config.path, world);
    }
    // The land last: a probe that meets it and a road takes the road, and it
    // never comes before a timing strip.
    if (design.terrain.Present()) {
        TerrainGrid grid;
        if (!BuildTerrainGrid(design, grid, error)) return false;
        AddTerrain(grid, world);
    }
    if (!AddScenery(design, world, error)) return false;
    if (world.objects.size() > static_cast<size_t>(kMaxWorldObjects)) {
        error = "too many objects";
        return false;
    }
    return true;
}

} // namespace qv::datagen::track
