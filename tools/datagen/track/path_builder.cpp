#include "tools/datagen/track/path_builder.h"

#include "tools/datagen/fixed_metres.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace qv::datagen::track {

namespace {

// Car half width and a little: how far inside the road limits the racing line stays.
constexpr double kLineMargin = 1.4;
// Outer limits stay this far short of a wall.
constexpr double kWallMargin = 0.5;
// How far apart consecutive legs of a route may end and start.
constexpr double kLegJoinTolerance = 0.01;

double LegLength(const RoadDesign& road, const RouteLeg& leg) {
    double to = leg.to;
    if (road.closed && to <= leg.from) to += road.Length();
    return to - leg.from;
}

// Lateral offsets across a node that must stay near its tangent.
using LateralSpan = std::pair<double, double>;

// The longest node spacing at station s: at either end of the span, the
// road bends away from a node's tangent by kCornerNodeDrift within one segment.
double NodeSpacing(const RoadDesign& road, double s, LateralSpan span, double longest) {
    const CentrePoint c = road.centre.At(s);
    double spacing = longest;
    for (double lateral : {span.first, span.second}) {
        // Curvature at `lateral` to the right of the centre line (positive turns left).
        const double bend = std::fabs(c.curvature / std::max(0.05, 1 + c.curvature * lateral));
        if (bend > 1e-9) spacing = std::min(spacing, std::sqrt(2 * kCornerNodeDrift / bend));
    }
    return std::max(spacing, 1.0);
}

// Stations along a leg, `from` first and `to` left for the next leg: fixed
// stations kept, the gaps between them split evenly into short enough steps.
std::vector<double> LegStations(const RoadDesign& road, const RouteLeg& leg, std::vector<double> fixed,
                                const std::function<LateralSpan(double)>& spanAt, double longest) {
    const double length = LegLength(road, leg);
    std::vector<double> along = {0, length};
    for (double s : fixed) {
        double u = s - leg.from;
        if (road.closed) u = std::fmod(std::fmod(u, road.Length()) + road.Length(), road.Length());
        if (u > 0.5 && u < length - 0.5) along.push_back(u);
    }
    std::sort(along.begin(), along.end());
    std::vector<double> stations;
    for (size_t i = 0; i + 1 < along.size(); ++i) {
        const double a = along[i], b = along[i + 1];
        double shortest = longest;
        for (double u = a; u <= b; u += 1.0) {
            const double s = road.centre.Wrap(leg.from + u);
            shortest = std::min(shortest, NodeSpacing(road, s, spanAt(s), longest));
        }
        const int32_t steps = std::max(1, static_cast<int32_t>(std::ceil((b - a) / shortest - 1e-9)));
        for (int32_t k = 0; k < steps; ++k)
            stations.push_back(road.centre.Wrap(leg.from + a + (b - a) * k / steps));
    }
    return stations;
}

FloatVec3 UnitDirection(double dx, double dy, double dz) {
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return {static_cast<float>(dx / length), static_cast<float>(dy / length),
            static_cast<float>(dz / length)};
}

PathNode LoopNode(const RoadDesign& road, double s) {
    const CentrePoint c = road.centre.At(s);
    PathNode node;
    node.position = {ToFixed(c.x), ToFixed(c.y), ToFixed(road.elevation.At(s))};
    node.direction = UnitDirection(dmath::Cos(c.heading), dmath::Sin(c.heading), road.elevation.Slope(s));
    const double left = road.PavedReach(s, -1), right = road.PavedReach(s, 1);
    node.leftRoadLimit = static_cast<float>(-left);
    node.rightRoadLimit = static_cast<float>(right);
    node.leftOuterLimit = static_cast<float>(-std::max(left, road.GroundReach(s, -1) - kWallMargin));
    node.rightOuterLimit = static_cast<float>(std::max(right, road.GroundReach(s, 1) - kWallMargin));
    node.camera = -1;
    return node;
}

// The lateral span of a band of the right side at station s.
void BandSpan(const RoadDesign& road, size_t band, double s, double& from, double& to) {
    from = road.right.halfWidth.At(s);
    for (size_t b = 0; b < band; ++b) from += road.right.bands[b].width.At(s);
    to = from + road.right.bands[band].width.At(s);
}

double PitLaneLateral(const RoadDesign& road, const PitDesign& pit, double s) {
    double from, to;
    BandSpan(road, pit.laneBand, s, from, to);
    return (from + to) / 2;
}

void PitPoint(const RoadDesign& road, const PitDesign& pit, double s, double& x, double& y, double& z) {
    const double lateral = PitLaneLateral(road, pit, s);
    CentreLine::Offset(road.centre.At(s), lateral, x, y);
    z = road.HeightAt(s, lateral);
}

PathNode PitNode(const RoadDesign& road, const PitDesign& pit, double s) {
    double x, y, z, x0, y0, z0, x1, y1, z1;
    PitPoint(road, pit, s, x, y, z);
    PitPoint(road, pit, s - 0.5, x0, y0, z0);
    PitPoint(road, pit, s + 0.5, x1, y1, z1);
    PathNode node;
    node.flags = kPathNodePitLane;
    node.position = {ToFixed(x), ToFixed(y), ToFixed(z)};
    node.direction = UnitDirection(x1 - x0, y1 - y0, z1 - z0);
    double laneFrom, laneTo, boxFrom, boxTo;
    BandSpan(road, pit.laneBand, s, laneFrom, laneTo);
    BandSpan(road, pit.boxBand, s, boxFrom, boxTo);
    const double middle = (laneFrom + laneTo) / 2, half = (laneTo - laneFrom) / 2;
    const double boxes = pit.boxBand == pit.laneBand + 1 ? boxTo - boxFrom : 0;
    node.leftRoadLimit = static_cast<float>(-half);
    node.rightRoadLimit = static_cast<float>(half + boxes);
    // Out to the wall on either side of the lane.
    double wallLeft = laneFrom, wallRight = laneTo;
    for (size_t b = pit.laneBand; b-- > 0;) {
        const Band& band = road.right.bands[b];
        if (RoadDesign::IsBlock(band) && band.height.At(s) > 0.02) break;
        wallLeft -= band.width.At(s);
    }
    for (size_t b = pit.laneBand + 1; b < road.right.bands.size(); ++b) {
        const Band& band = road.right.bands[b];
        if (RoadDesign::IsBlock(band) && band.height.At(s) > 0.02) break;
        wallRight += band.width.At(s);
    }
    wallLeft = std::max(wallLeft, road.right.halfWidth.At(s) - road.left.halfWidth.At(s));
    node.leftOuterLimit = static_cast<float>(std::min(-half, wallLeft - middle + kWallMargin));
    node.rightOuterLimit = static_cast<float>(std::max(half + boxes, wallRight - middle - kWallMargin));
    node.camera = -1;
    return node;
}

double Distance(const PathNode& a, const PathNode& b) {
    const double dx = (b.position.x - a.position.x) / 65536.0, dy = (b.position.y - a.position.y) / 65536.0;
    return std::sqrt(dx * dx + dy * dy);
}

bool UsesStrip(const StripDesign& strip, size_t config) {
    return std::find(strip.configs.begin(), strip.configs.end(), static_cast<int32_t>(config + 1)) !=
           strip.configs.end();
}

} // namespace

bool BuildConfigPath(const TrackDesign& design, size_t config, int32_t lightSchemeCount, DrivePath& path,
                     int32_t& finishNode, std::string& error) {
    path = DrivePath{};
    path.images.resize(static_cast<size_t>(lightSchemeCount));
    finishNode = -1;
    const ConfigDesign& configDesign = design.configs[config];
    if (configDesign.route.empty()) return true;
    const std::string where = "configuration " + std::to_string(config + 1) + ": ";

    std::vector<PathNode> nodes;
    for (size_t l = 0; l < configDesign.route.size(); ++l) {
        const RouteLeg& leg = configDesign.route[l];
        const RoadDesign& road = design.roads[leg.road];
        const RouteLeg& next = configDesign.route[(l + 1) % configDesign.route.size()];
        const CentrePoint end = road.centre.At(leg.to);
        const CentrePoint start = design.roads[next.road].centre.At(next.from);
        if (std::hypot(end.x - start.x, end.y - start.y) > kLegJoinTolerance) {
            error = where + "leg " + std::to_string(l + 1) + " does not end where the next starts";
            return false;
        }
        std::vector<double> fixed;
        std::vector<std::pair<double, size_t>> stripStations;
        for (size_t i = 0; i < design.strips.size(); ++i) {
            const StripDesign& strip = design.strips[i];
            if (strip.road == leg.road && UsesStrip(strip, config)) fixed.push_back(strip.station);
        }
        const std::vector<double> stations = LegStations(
            road, leg, fixed,
            [&](double s) {
                return LateralSpan{-road.PavedReach(s, -1), road.PavedReach(s, 1)};
            },
            kLongestNodeSpacing);
        for (double s : stations) {
            for (const StripDesign& strip : design.strips) {
                if (strip.road == leg.road && strip.timingLine == 1 && UsesStrip(strip, config) &&
                    std::fabs(road.centre.Wrap(strip.station) - s) < 1e-6) {
                    finishNode = static_cast<int32_t>(nodes.size());
                }
            }
            nodes.push_back(LoopNode(road, s));
        }
    }
    const int32_t loopCount = static_cast<int32_t>(nodes.size());
    for (int32_t i = 0; i < loopCount; ++i) {
        const double gap = Distance(nodes[i], nodes[(i + 1) % loopCount]);
        if (gap > kLongestNodeSpacing + 0.5 || gap < 0.2) {
            error = where + "loop nodes " + std::to_string(i) + " and the next are " + std::to_string(gap) +
                    " m apart";
            return false;
        }
    }

    if (configDesign.usesPit && design.pit) {
        const PitDesign& pit = *design.pit;
        const RoadDesign& road = design.roads[pit.road];
        const RouteLeg lane{pit.road, pit.entry, pit.exit};
        std::vector<double> stations = LegStations(
            road, lane, {},
            [&](double s) {
                const double lateral = PitLaneLateral(road, pit, s);
                return LateralSpan{lateral, lateral};
            },
            kPitNodeSpacing);
        stations.push_back(road.centre.Wrap(pit.exit));
        for (double s : stations) nodes.push_back(PitNode(road, pit, s));
    }

    for (PathNode& node : nodes) node.SetDefaultRubberPoints();
    path.flags = PATH_CLOSED_LOOP | PATH_TIMING | (configDesign.reversible ? uint32_t{PATH_REVERSIBLE} : 0u);
    if (!path.SetNodes(std::move(nodes))) {
        error = where + "the path's nodes were refused";
        return false;
    }
    return true;
}

void LayRacingLine(DrivePath& path, DrivePath& reversed) {
    const int32_t n = path.loopNodeCount;
    std::vector<double> x(n), y(n), rx(n), ry(n), low(n), high(n), lateral(n, 0.0);
    for (int32_t i = 0; i < n; ++i) {
        const PathNode& node = path.nodes[i];
        x[i] = node.position.x / 65536.0;
        y[i] = node.position.y / 65536.0;
        const double h = std::hypot(node.direction.x, node.direction.y);
        rx[i] = node.direction.y / h;
        ry[i] = -node.direction.x / h;
        low[i] = std::min(0.0, node.leftRoadLimit + kLineMargin);
        high[i] = std::max(0.0, node.rightRoadLimit - kLineMargin);
    }
    auto px = [&](int32_t i) { return x[i] + lateral[i] * rx[i]; };
    auto py = [&](int32_t i) { return y[i] + lateral[i] * ry[i]; };
    // Pull every point towards the chord of its neighbours until the line
    // settles: a line of least bending within the road.
    for (int32_t pass = 0; pass < 3000; ++pass) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t a = (i + n - 1) % n, b = (i + 1) % n;
            const double da = std::hypot(px(i) - px(a), py(i) - py(a));
            const double db = std::hypot(px(b) - px(i), py(b) - py(i));
            const double f = da / (da + db);
            const double mx = px(a) + (px(b) - px(a)) * f, my = py(a) + (py(b) - py(a)) * f;
            const double target = (mx - x[i]) * rx[i] + (my - y[i]) * ry[i];
            lateral[i] = std::clamp(lateral[i] + 0.5 * (target - lateral[i]), low[i], high[i]);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a = (i + n - 1) % n, b = (i + 1) % n;
        const double ax = px(i) - px(a), ay = py(i) - py(a), bx = px(b) - px(i), by = py(b) - py(i);
        const double turn = std::fabs(dmath::Atan2(ax * by - ay * bx, ax * bx + ay * by));
        const double bend = turn / ((std::hypot(ax, ay) + std::hypot(bx, by)) / 2);
        const float shade = static_cast<float>(std::clamp(bend * 15, 0.15, 0.85));
        PathNode& node = path.nodes[i];
        for (int32_t k = 0; k < kRubberPointCount; ++k) {
            node.rubber[k].lateral = static_cast<float>(lateral[i] + (k - 1));
            node.rubber[k].shade = shade;
        }
    }
    // Driven the other way the nodes come in reverse and right becomes left.
    reversed = path;
    reversed.Reverse(0);
    for (PathNode& node : reversed.nodes) {
        const auto rubber = node.rubber;
        for (int32_t k = 0; k < kRubberPointCount; ++k) {
            node.rubber[k].lateral = -rubber[kRubberPointCount - 1 - k].lateral;
            node.rubber[k].shade = rubber[kRubberPointCount - 1 - k].shade;
        }
    }
}

} // namespace qv::datagen::track
