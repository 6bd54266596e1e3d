#include "tools/datagen/track/scenery.h"

#include "core/math_constants.h"
#include "tools/datagen/fixed_metres.h"
#include "tools/datagen/model_builder.h"
#include "tools/datagen/track/design_helpers.h"
#include "world/cloth_object.h"
#include "world/crowd_object.h"
#include "world/figure_models.h"
#include "world/human_figure_object.h"
#include "world/object_shape.h"
#include "world/static_shape_object.h"
#include "world/tree_object.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace qv::datagen::track {

namespace {

// Trees keep this far from any road's ground (their crowns reach over it a little).
constexpr double kClearOfRoads = 3;
// The land round the roads a wood or line may use.
constexpr double kSceneryReach = 600;
// A standing figure's hip point (its body's origin) above its feet.
constexpr double kHipHeight = 0.92;
// Crowd rows are cut into pieces this long, so they follow a bend.
constexpr double kCrowdPiece = 16;
// Banked rows: each row back stands this much further out and higher up.
constexpr double kRowDepth = 1.1;
constexpr double kRowRise = 0.45;

// A well-mixed 32-bit hash: the same tree gets the same numbers on every run.
uint32_t Mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// A value in [-1, 1] from a hash and a channel.
double Spread(uint32_t hash, uint32_t channel) {
    return static_cast<double>(Mix(hash + channel * 0x9e3779b9U) & 0xFFFF) / 32767.5 - 1;
}

// The ground beside the roads: the foot of each barrier every few metres,
// for the height of a tree that stands away from any road.
struct GroundSample {
    double x, y, height;
};

std::vector<GroundSample> BarrierFeet(const std::vector<RoadDesign>& roads) {
    std::vector<GroundSample> feet;
    for (const RoadDesign& road : roads) {
        for (double s = 0; s < road.Length(); s += 8) {
            const CentrePoint c = road.centre.At(s);
            const std::vector<CrossSectionPoint> section = road.CrossSection(s);
            for (const int32_t sign : {-1, 1}) {
                const CrossSectionPoint& foot = section[RoadDesign::BarrierFoot(sign, section.size())];
                double x, y;
                CentreLine::Offset(c, foot.lateral, x, y);
                feet.push_back({x, y, foot.height});
            }
        }
    }
    return feet;
}

double NearestGround(const std::vector<GroundSample>& feet, double x, double y) {
    double best = std::numeric_limits<double>::max(), height = 0;
    for (const GroundSample& f : feet) {
        const double d = (f.x - x) * (f.x - x) + (f.y - y) * (f.y - y);
        if (d < best) best = d, height = f.height;
    }
    return height;
}

std::unique_ptr<TreeObject> MakeTree(const TreeLook& look, double x, double y, double ground, uint32_t hash) {
    auto tree = std::make_unique<TreeObject>(FixedVec3{ToFixed(x), ToFixed(y), 0});
    const double size = 1 + 0.2 * Spread(hash, 1);
    tree->seed = static_cast<int32_t>(Mix(hash) % 64);
    tree->leafTexture = (look.leafTexture + static_cast<int32_t>(Mix(hash + 7) % 2)) % kLeafTextureCount;
    tree->trunkLength = static_cast<float>(look.trunkLength * size);
    tree->trunkRadius = static_cast<float>(look.trunkRadius * size);
    tree->lengthFactor = static_cast<float>(look.lengthFactor);
    tree->branchCount = std::clamp(look.branches + static_cast<int32_t>(Mix(hash + 3) % 9) - 4, 2, kMaxTreeBranches);
    tree->leafLength = tree->leafWidth = static_cast<float>(look.leafSize * size);
    tree->baseHeight = static_cast<float>(ground);
    const double shade = 1 + 0.12 * Spread(hash, 2);
    auto tint = [shade](uint8_t c) { return static_cast<uint8_t>(std::clamp(std::lround(c * shade), 0L, 255L)); };
    tree->trunkColour = {look.trunk[0], look.trunk[1], look.trunk[2], 0};
    tree->foliageColour = {tint(look.foliage[0]), tint(look.foliage[1]), tint(look.foliage[2]), 0};
    return tree;
}

// A flag's pole and how its sheet hangs from it (metres).
constexpr double kPoleHeight = 6.2;
constexpr double kFlagTop = 6.0;
constexpr float kFlagWidth = 2.4f;
constexpr float kFlagHeight = 1.5f;
// A wind turbine's hub height and blade length.
constexpr double kHubHeight = 40;
constexpr double kBladeLength = 18;

// One plain part of a model being built, in a colour.
int32_t PlainPart(ModelBuilder& builder, const char* name, RgbColour colour) {
    const int32_t plain = builder.AddTexture("");
    return builder.AddPart(name, colour, builder.AddPlainMapping("MATTE", builder.AddSurface("MATTE", plain, kSurfaceOwnTexture)));
}

ObjectShape ModelShape(ObjectModel model) {
    ObjectShape shape;
    shape.kind = SHAPE_OBJECT_MODEL;
    shape.scale = 1;
    shape.model = std::make_unique<ObjectModel>(std::move(model));
    return shape;
}

ObjectModel FlagPole(std::string& error) {
    ObjectModel model;
    ModelBuilder builder(model, "flag_pole");
    const int32_t steel = PlainPart(builder, "steel", {200, 202, 206, 0});
    builder.Add(Tube({0, 0, -0.5}, {0, 0, kPoleHeight}, 0.06, 6, steel), 0, Side::Single);
    model.lodDistances[0] = 400 * kFixedOne;
    error = builder.Finish();
    return model;
}

// The tower and its nacelle; the first sub-model is the rotor, its hub at
// the sub-model's origin and its blades turning about its y axis.
ObjectModel WindTurbine(std::string& error) {
    ObjectModel model;
    ModelBuilder builder(model, "wind_turbine");
    const int32_t white = PlainPart(builder, "tower", {226, 228, 230, 0});
    builder.Add(Tube({0, 0, -1}, {0, 0, kHubHeight}, 1.3, 10, white), 0, Side::Single);
    builder.Add(RoundedBox({0, 1.2, kHubHeight + 0.4}, {1.2, 2.8, 1.2}, 0.3, white), 0, Side::Single);
    model.lodDistances[0] = 5000 * kFixedOne;
    error = builder.Finish();
    if (!error.empty()) return model;

    ObjectModel rotor;
    ModelBuilder rotorBuilder(rotor, "rotor");
    const int32_t blade = PlainPart(rotorBuilder, "blade", {236, 236, 238, 0});
    rotorBuilder.Add(RoundedBox({0, 0, 0}, {0.8, 0.9, 0.8}, 0.3, blade), 0, Side::Single);
    for (int32_t k = 0; k < 3; ++k) {
        const double a = kPiDouble / 2 + k * 2 * kPiDouble / 3;
        rotorBuilder.Add(Tube({0, 0, 0}, {kBladeLength * std::cos(a), 0, kBladeLength * std::sin(a)}, 0.5, 6, blade), 0,
                         Side::Single);
    }
    rotor.lodDistances[0] = 5000 * kFixedOne;
    rotor.position = {0, ToFixed(-1.9), ToFixed(kHubHeight + 0.4)};
    error = rotorBuilder.Finish();
    model.subModels.push_back(std::move(rotor));
    return model;
}

// A point `beyond` metres past a road's outermost edge on a side, at
// station `s` (wrapped onto the road), and the ground of that side's barrier foot.
struct BesideRoad {
    double x = 0, y = 0, ground = 0;
};
BesideRoad PlaceBeside(const RoadDesign& road, double s, int32_t side, double beyond) {
    const double at = std::fmod(s + road.Length(), road.Length());
    const CentrePoint c = road.centre.At(at);
    const std::vector<CrossSectionPoint> section = road.CrossSection(at);
    const CrossSectionPoint& edge = side < 0 ? section.front() : section.back();
    BesideRoad place;
    CentreLine::Offset(c, edge.lateral + side * beyond, place.x, place.y);
    place.ground = section[RoadDesign::BarrierFoot(side, section.size())].height;
    return place;
}

// A static shape (drawn, never touched) standing on the ground at (x, y).
std::unique_ptr<StaticShapeObject> Standing(int32_t shape, double x, double y, double ground) {
    auto object = std::make_unique<StaticShapeObject>(FixedVec3{ToFixed(x), ToFixed(y), 0});
    object->shape = shape;
    object->height = static_cast<float>(ground);
    return object;
}

// A row of spectators from a to b, the figures' feet at the heights given,
// facing the left of the way from a to b.
std::unique_ptr<CrowdObject> CrowdRow(double ax, double ay, double aFeet, double bx, double by, double bFeet,
                                      int32_t poseKind, uint32_t hash) {
    auto row = std::make_unique<CrowdObject>(FixedVec3{ToFixed((ax + bx) / 2), ToFixed((ay + by) / 2), 0});
    row->poseKind = poseKind;
    row->heading = static_cast<float>(std::atan2(by - ay, bx - ax));
    row->length = static_cast<float>(std::hypot(bx - ax, by - ay));
    row->startHeight = static_cast<float>(aFeet + kHipHeight);
    row->endHeight = static_cast<float>(bFeet + kHipHeight);
    // Some rows cheer harder than others.
    row->startPose = static_cast<float>(0.5 + 0.4 * Spread(hash, 8));
    row->endPose = static_cast<float>(0.5 + 0.4 * Spread(hash, 9));
    return row;
}

// Rows along the crowd lines, and one on every step of every grandstand.
void AddCrowds(const TrackDesign& design, const RoadCorridors& corridors, WorldFileContents& world) {
    uint32_t number = 0x10000;
    for (const CrowdLineDesign& line : design.scenery.crowdLines) {
        const RoadDesign& road = design.roads[line.road];
        for (double s = line.from; s < line.to; s += kCrowdPiece) {
            const double end = std::min(s + kCrowdPiece, line.to);
            for (int32_t r = 0; r < line.rows; ++r) {
                const double beyond = line.beyond + r * kRowDepth;
                BesideRoad a = PlaceBeside(road, s, line.side, beyond);
                BesideRoad b = PlaceBeside(road, end, line.side, beyond);
                if (!corridors.Clear({{a.x, a.y}, {b.x, b.y}})) continue;
                // The road on the row's left: on the left side the row runs against the road.
                if (line.side < 0) std::swap(a, b);
                world.objects.push_back(
                    CrowdRow(a.x, a.y, a.ground + r * kRowRise, b.x, b.y, b.ground + r * kRowRise, kCrowdWatching,
                             Mix(++number)));
            }
        }
    }
    for (const StructureDesign& stand : design.structures) {
        if (stand.top != Surface::Seats) continue;
        // The steps: the profile's level stretches above the ground, front to back.
        for (size_t k = 0; k + 1 < stand.profile.size(); ++k) {
            const auto [x0, h0] = stand.profile[k];
            const auto [x1, h1] = stand.profile[k + 1];
            if (h0 != h1 || h0 <= 0 || x1 <= x0) continue;
            const double lateral = (x0 + x1) / 2;
            for (size_t i = 0; i + 1 < stand.line.size(); ++i) {
                const auto [ax, ay] = stand.line[i];
                const auto [bx, by] = stand.line[i + 1];
                const double l = std::hypot(bx - ax, by - ay), rx = (by - ay) / l, ry = -(bx - ax) / l;
                const int32_t pieces = std::max(1, static_cast<int32_t>(std::ceil(l / kCrowdPiece)));
                for (int32_t p = 0; p < pieces; ++p) {
                    const double f0 = static_cast<double>(p) / pieces, f1 = static_cast<double>(p + 1) / pieces;
                    const double base0 = stand.BaseAt(i) + (stand.BaseAt(i + 1) - stand.BaseAt(i)) * f0;
                    const double base1 = stand.BaseAt(i) + (stand.BaseAt(i + 1) - stand.BaseAt(i)) * f1;
                    world.objects.push_back(CrowdRow(ax + (bx - ax) * f0 + rx * lateral, ay + (by - ay) * f0 + ry * lateral,
                                                     base0 + h0, ax + (bx - ax) * f1 + rx * lateral,
                                                     ay + (by - ay) * f1 + ry * lateral, base1 + h0, kCrowdCheering,
                                                     Mix(++number)));
                }
            }
        }
    }
}

// A marshal standing beyond the barrier `side` of a road at station `s`,
// facing the road; none where the ground is not clear.
void AddMarshal(const RoadDesign& road, double s, int32_t side, const RoadCorridors& corridors,
                WorldFileContents& world) {
    constexpr double kBeyond = 5;
    const CentrePoint c = road.centre.At(std::fmod(s + road.Length(), road.Length()));
    const BesideRoad at = PlaceBeside(road, s, side, kBeyond);
    if (!corridors.Clear({{at.x, at.y}, {at.x - 1, at.y}, {at.x + 1, at.y}, {at.x, at.y - 1}, {at.x, at.y + 1}}))
        return;
    auto marshal = std::make_unique<HumanFigureObject>(FixedVec3{ToFixed(at.x), ToFixed(at.y), 0});
    // The body's +y turned towards the centre line.
    marshal->heading = static_cast<float>(std::atan2(-(c.x - at.x), c.y - at.y));
    marshal->height = static_cast<float>(at.ground + kHipHeight);
    world.objects.push_back(std::move(marshal));
}

// Marshals at the corners (where a bend of a road tightens past a radius of
// 150 m, on its outside) and just ahead of each grid's front row on its left.
void AddMarshals(const TrackDesign& design, const RoadCorridors& corridors, WorldFileContents& world) {
    constexpr double kCornerCurvature = 1.0 / 150;
    constexpr double kStep = 5, kLeastApart = 150;
    for (const RoadDesign& road : design.roads) {
        double last = -kLeastApart;
        bool inBend = true; // a road that starts in a bend gets no marshal there
        for (double s = 0; s < road.Length(); s += kStep) {
            const double curvature = road.centre.At(s).curvature;
            const bool bend = std::fabs(curvature) > kCornerCurvature;
            const bool entry = bend && !inBend;
            inBend = bend;
            if (!entry || s - last < kLeastApart) continue;
            AddMarshal(road, s, curvature > 0 ? 1 : -1, corridors, world); // a left bend's outside is on the right
            last = s;
        }
    }
    for (const GridDesign& grid : design.grids)
        AddMarshal(design.roads[grid.road], grid.station + (grid.reversed ? -21 : 21), grid.reversed ? 1 : -1,
                   corridors, world);
}

bool AddFlagsAndTurbines(const TrackDesign& design, const RoadCorridors& corridors,
                         const std::vector<GroundSample>& feet, WorldFileContents& world, std::string& error) {
    const SceneryDesign& scenery = design.scenery;
    if (!scenery.flagLines.empty()) {
        ObjectModel model = FlagPole(error);
        if (!error.empty()) return false;
        world.shapes.push_back(ModelShape(std::move(model)));
        const int32_t pole = static_cast<int32_t>(world.shapes.size() - 1);
        int32_t count = 0;
        for (const FlagLineDesign& line : scenery.flagLines) {
            const RoadDesign& road = design.roads[line.road];
            for (double s = line.from; s < line.to; s += line.spacing) {
                const BesideRoad at = PlaceBeside(road, s, line.side, line.beyond);
                if (!corridors.Clear(at.x, at.y)) continue;
                world.objects.push_back(Standing(pole, at.x, at.y, at.ground));
                auto flag = std::make_unique<ClothObject>(FixedVec3{ToFixed(at.x), ToFixed(at.y), 0});
                flag->top = static_cast<float>(at.ground + kFlagTop);
                flag->width = kFlagWidth;
                flag->height = kFlagHeight;
                flag->material = static_cast<uint16_t>(count++ % 2 == 0 ? Surface::FlagChequers : Surface::FlagColours);
                world.objects.push_back(std::move(flag));
            }
        }
    }
    if (!scenery.turbines.empty()) {
        ObjectModel model = WindTurbine(error);
        if (!error.empty()) return false;
        world.shapes.push_back(ModelShape(std::move(model)));
        const int32_t turbine = static_cast<int32_t>(world.shapes.size() - 1);
        for (const TurbineDesign& t : scenery.turbines) {
            if (!corridors.Clear(t.x, t.y)) {
                error = "a wind turbine stands on a road";
                return false;
            }
            world.objects.push_back(Standing(turbine, t.x, t.y, NearestGround(feet, t.x, t.y)));
        }
    }
    return true;
}

} // namespace

bool AddScenery(const TrackDesign& design, WorldFileContents& world, std::string& error) {
    const SceneryDesign& scenery = design.scenery;
    const bool stands = std::any_of(design.structures.begin(), design.structures.end(),
                                    [](const StructureDesign& s) { return s.top == Surface::Seats; });
    if (scenery.treeLines.empty() && scenery.woods.empty() && scenery.flagLines.empty() &&
        scenery.turbines.empty() && scenery.crowdLines.empty() && !stands)
        return true;
    const WoodDesign reach = WoodAround(design, kSceneryReach, 0);
    RoadCorridors corridors(design.roads, kClearOfRoads, reach.minX, reach.minY, reach.maxX, reach.maxY);
    // Nor in a building or a grandstand.
    for (const StructureDesign& structure : design.structures) {
        double low = 1e9, high = -1e9;
        for (const auto& p : structure.profile) low = std::min(low, p.first), high = std::max(high, p.first);
        for (size_t i = 0; i + 1 < structure.line.size(); ++i) {
            const auto [ax, ay] = structure.line[i];
            const auto [bx, by] = structure.line[i + 1];
            const double l = std::hypot(bx - ax, by - ay), rx = (by - ay) / l, ry = -(bx - ax) / l;
            for (double d = 0; d <= l; d += 0.5) {
                for (double lateral = low - kClearOfRoads; lateral <= high + kClearOfRoads; lateral += 0.5)
                    corridors.Take(ax + (bx - ax) * d / l + rx * lateral, ay + (by - ay) * d / l + ry * lateral);
            }
        }
    }
    // A tree stands where its trunk and the ground round it are clear of every road.
    auto clear = [&](double x, double y) {
        return corridors.Clear({{x, y}, {x - 2, y}, {x + 2, y}, {x, y - 2}, {x, y + 2}});
    };
    uint32_t number = 0;
    for (const TreeLineDesign& line : scenery.treeLines) {
        const RoadDesign& road = design.roads[line.road];
        for (double s = line.from; s < line.to; s += line.spacing) {
            const uint32_t hash = Mix(++number);
            const BesideRoad at = PlaceBeside(road, s + 0.25 * line.spacing * Spread(hash, 4), line.side,
                                              line.beyond + 1.5 * (1 + Spread(hash, 5)));
            if (!clear(at.x, at.y)) continue;
            world.objects.push_back(MakeTree(scenery.trees, at.x, at.y, at.ground, hash));
        }
    }
    const std::vector<GroundSample> feet = BarrierFeet(design.roads);
    for (const WoodDesign& wood : scenery.woods) {
        for (int32_t i = 0; i < wood.trees; ++i) {
            const uint32_t hash = Mix(++number);
            const double x = wood.minX + (wood.maxX - wood.minX) * (Spread(hash, 6) + 1) / 2;
            const double y = wood.minY + (wood.maxY - wood.minY) * (Spread(hash, 7) + 1) / 2;
            if (!clear(x, y)) continue;
            const double ground =
                wood.onLand && design.terrain.Present() ? design.terrain.height(x, y) : NearestGround(feet, x, y);
            world.objects.push_back(MakeTree(scenery.trees, x, y, ground, hash));
        }
    }
    if (AddFlagsAndTurbines(design, corridors, feet, world, error)) {
        AddCrowds(design, corridors, world);
        AddMarshals(design, corridors, world);
        return true;
    }
    error = "scenery: " + error;
    return false;
}

} // namespace qv::datagen::track
