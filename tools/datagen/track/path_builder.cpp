#include "tools/datagen/track/path_builder.h"

#include "tools/datagen/fixed_metres.h"
#include "world/path_follower.h"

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

double PitLaneLateral(const RoadDesign& road, const PitDesign& pit, double s) {
    double from, to;
    road.BandSpan(pit.side, pit.laneBand, s, from, to);
    return pit.side * (from + to) / 2;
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
    // Distances outwards from the centre line on the pit's side: the lane's
    // inner side is towards the track, its outer side towards the boxes.
    const RoadSide& side = road.Side(pit.side);
    double laneFrom, laneTo, boxFrom, boxTo;
    road.BandSpan(pit.side, pit.laneBand, s, laneFrom, laneTo);
    road.BandSpan(pit.side, pit.boxBand, s, boxFrom, boxTo);
    const double middle = (laneFrom + laneTo) / 2, half = (laneTo - laneFrom) / 2;
    const double boxes = pit.boxBand == pit.laneBand + 1 ? boxTo - boxFrom : 0;
    // Out to the wall on either side of the lane.
    double wallIn = laneFrom, wallOut = laneTo;
    for (size_t b = pit.laneBand; b-- > 0;) {
        const Band& band = side.bands[b];
        if (RoadDesign::IsBlock(band) && band.height.At(s) > 0.02) break;
        wallIn -= band.width.At(s);
    }
    for (size_t b = pit.laneBand + 1; b < side.bands.size(); ++b) {
        const Band& band = side.bands[b];
        if (RoadDesign::IsBlock(band) && band.height.At(s) > 0.02) break;
        wallOut += band.width.At(s);
    }
    wallIn = std::max(wallIn, side.halfWidth.At(s) - road.Side(-pit.side).halfWidth.At(s));
    const double inner = std::min(-half, wallIn - middle + kWallMargin);
    const double outer = std::max(half + boxes, wallOut - middle - kWallMargin);
    // Driven along the road, the boxes lie on the pit's side of the lane.
    node.leftRoadLimit = static_cast<float>(pit.side > 0 ? -half : -(half + boxes));
    node.rightRoadLimit = static_cast<float>(pit.side > 0 ? half + boxes : half);
    node.leftOuterLimit = static_cast<float>(pit.side > 0 ? inner : -outer);
    node.rightOuterLimit = static_cast<float>(pit.side > 0 ? outer : -inner);
    node.camera = -1;
    return node;
}

// The straight between two neighbouring pit nodes (stations a and b) stays
// on the lane's paved ground: what a car following the nodes drives over.
bool PitChordOnLane(const RoadDesign& road, const PitDesign& pit, double a, double b) {
    double xa, ya, za, xb, yb, zb;
    PitPoint(road, pit, a, xa, ya, za);
    PitPoint(road, pit, b, xb, yb, zb);
    double span = b - a;
    if (road.closed && span < 0) span += road.Length();
    for (double f : {0.25, 0.5, 0.75}) {
        const double x = xa + (xb - xa) * f, y = ya + (yb - ya) * f;
        // The foot on the stretch between the two stations, not on another part of the road.
        const double near = road.centre.Wrap(a + span * f);
        const std::vector<StationOffset> feet = road.centre.Project(x, y, 100);
        const StationOffset* foot = nullptr;
        double nearest = span + 1;
        for (const StationOffset& candidate : feet) {
            double off = std::fabs(candidate.station - near);
            if (road.closed) off = std::min(off, road.Length() - off);
            if (off < nearest) {
                nearest = off;
                foot = &candidate;
            }
        }
        if (foot == nullptr) return false;
        double from, to;
        road.BandSpan(pit.side, pit.laneBand, foot->station, from, to);
        const double out = pit.side * foot->lateral;
        if (out < from || out > to) return false;
    }
    return true;
}

double Distance(const PathNode& a, const PathNode& b) {
    const double dx = (b.position.x - a.position.x) / 65536.0, dy = (b.position.y - a.position.y) / 65536.0;
    return std::sqrt(dx * dx + dy * dy);
}

// The loader narrows the loop's outer limits until neighbours differ by at
// most a metre; road limits are pulled in to what it leaves, so they stay
// inside the outer limits at every node.
void KeepRoadLimitsInside(std::vector<PathNode>& loop) {
    std::vector<PathNode> smoothed = loop;
    DrivePath::SmoothOuterLimits(smoothed, 1.0f);
    for (size_t i = 0; i < loop.size(); ++i) {
        loop[i].leftRoadLimit = std::max(loop[i].leftRoadLimit, smoothed[i].leftOuterLimit + 0.01f);
        loop[i].rightRoadLimit = std::min(loop[i].rightRoadLimit, smoothed[i].rightOuterLimit - 0.01f);
    }
}

// A loop that passes near another stretch of itself (within its road limits
// and two metres) would let a follower place a point of one stretch on the
// other: the first segment that takes each point across every node must lie
// within 15 m of it along the lap.
bool LoopKeepsClearOfItself(const DrivePath& path, std::string& error) {
    const int32_t n = path.loopNodeCount;
    std::vector<double> along(static_cast<size_t>(n) + 1, 0.0);
    for (int32_t i = 0; i < n; ++i)
        along[i + 1] = along[i] + Distance(path.nodes[i], path.nodes[(i + 1) % n]);
    // How far along the lap one node lies from another either way round.
    auto gap = [&](int32_t a, int32_t b) {
        const double d = std::fabs(along[a] - along[b]);
        return std::min(d, along[n] - d);
    };
    for (int32_t i = 0; i < n; ++i) {
        const PathNode& node = path.nodes[i];
        const double h = std::hypot(node.direction.x, node.direction.y);
        for (double lateral : {static_cast<double>(node.leftRoadLimit) - 1.9, 0.0,
                               static_cast<double>(node.rightRoadLimit) + 1.9}) {
            const FixedVec3 p{node.position.x + ToFixed(lateral * node.direction.y / h),
                              node.position.y - ToFixed(lateral * node.direction.x / h), node.position.z};
            for (int32_t j = 0; j < n; ++j) {
                if (!PathFollower::IsOnSegment(path, j, p)) continue;
                if (gap(i, j) > 15 && gap(i, (j + 1) % n) > 15) {
                    error = "the loop passes near itself: node " + std::to_string(i) + " lies on segment " +
                            std::to_string(j);
                    return false;
                }
                break;
            }
        }
    }
    return true;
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
            // Probes across the road look from 4 m below the node to 2 m above it.
            const double left = road.PavedReach(s, -1), right = road.PavedReach(s, 1);
            for (double lateral = -left; lateral <= right + 1e-9; lateral += (left + right) / 16) {
                const double rise = road.HeightAt(s, lateral) - road.elevation.At(s);
                if (rise > kGroundAboveNode || rise < -kGroundBelowNode) {
                    error = where + road.name + " at " + std::to_string(s) + " m: the ground " +
                            std::to_string(lateral) + " m across lies " + std::to_string(rise) +
                            " m from the centre line's height";
                    return false;
                }
            }
            for (const StripDesign& strip : design.strips) {
                if (strip.road == leg.road && strip.timingLine == 1 && UsesStrip(strip, config) &&
                    std::fabs(road.centre.Wrap(strip.station) - s) < 1e-6) {
                    finishNode = static_cast<int32_t>(nodes.size());
                }
            }
            nodes.push_back(LoopNode(road, s));
        }
    }
    KeepRoadLimitsInside(nodes);
    const int32_t loopCount = static_cast<int32_t>(nodes.size());
    for (int32_t i = 0; i < loopCount; ++i) {
        const double gap = Distance(nodes[i], nodes[(i + 1) % loopCount]);
        if (gap > kLongestNodeSpacing + 0.5 || gap < 0.2) {
            error = where + "loop nodes " + std::to_string(i) + " and the next are " + std::to_string(gap) +
                    " m apart";
            return false;
        }
    }

    if (const PitDesign* found = design.PitOf(config)) {
        const PitDesign& pit = *found;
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
        for (size_t i = 0; i + 1 < stations.size(); ++i) {
            if (!PitChordOnLane(road, pit, stations[i], stations[i + 1])) {
                error = where + "the pit lane leaves its paved ground between pit nodes " + std::to_string(i) +
                        " and " + std::to_string(i + 1);
                return false;
            }
        }
        for (double s : stations) nodes.push_back(PitNode(road, pit, s));
    }

    for (PathNode& node : nodes) node.SetDefaultRubberPoints();
    path.flags = PATH_CLOSED_LOOP | PATH_TIMING | (configDesign.reversible ? uint32_t{PATH_REVERSIBLE} : 0u);
    if (!path.SetNodes(std::move(nodes))) {
        error = where + "the path's nodes were refused";
        return false;
    }
    if (!LoopKeepsClearOfItself(path, error)) {
        error = where + error;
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
