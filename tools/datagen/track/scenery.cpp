#include "tools/datagen/track/scenery.h"

#include "tools/datagen/fixed_metres.h"
#include "tools/datagen/track/design_helpers.h"
#include "world/tree_object.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace qv::datagen::track {

namespace {

// Trees keep this far from any road's ground (their crowns reach over it a little).
constexpr double kClearOfRoads = 3;
// The land round the roads a wood or line may use.
constexpr double kSceneryReach = 600;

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

} // namespace

void AddScenery(const TrackDesign& design, WorldFileContents& world) {
    const SceneryDesign& scenery = design.scenery;
    if (scenery.treeLines.empty() && scenery.woods.empty()) return;
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const RoadDesign& road : design.roads) {
        for (double s = 0; s <= road.Length(); s += 10) {
            const CentrePoint c = road.centre.At(s);
            minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
        }
    }
    RoadCorridors corridors(design.roads, kClearOfRoads, minX - kSceneryReach, minY - kSceneryReach,
                                  maxX + kSceneryReach, maxY + kSceneryReach);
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
            const double at = std::fmod(s + 0.25 * line.spacing * Spread(hash, 4) + road.Length(), road.Length());
            const CentrePoint c = road.centre.At(at);
            const std::vector<CrossSectionPoint> section = road.CrossSection(at);
            const CrossSectionPoint& edge = line.side < 0 ? section.front() : section.back();
            const double beyond = line.beyond + 1.5 * (1 + Spread(hash, 5));
            double x, y;
            CentreLine::Offset(c, edge.lateral + line.side * beyond, x, y);
            if (!clear(x, y)) continue;
            const double ground = section[RoadDesign::BarrierFoot(line.side, section.size())].height;
            world.objects.push_back(MakeTree(scenery.trees, x, y, ground, hash));
        }
    }
    const std::vector<GroundSample> feet = scenery.woods.empty() ? std::vector<GroundSample>{} : BarrierFeet(design.roads);
    for (const WoodDesign& wood : scenery.woods) {
        for (int32_t i = 0; i < wood.trees; ++i) {
            const uint32_t hash = Mix(++number);
            const double x = wood.minX + (wood.maxX - wood.minX) * (Spread(hash, 6) + 1) / 2;
            const double y = wood.minY + (wood.maxY - wood.minY) * (Spread(hash, 7) + 1) / 2;
            if (!clear(x, y)) continue;
            world.objects.push_back(MakeTree(scenery.trees, x, y, NearestGround(feet, x, y), hash));
        }
    }
}

} // namespace qv::datagen::track
