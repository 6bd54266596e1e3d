// The tracks the content kit generates, loaded from the main build's game
// folder: every configuration loads through every stage without a message
// line; the ground the world answers probes with is the written surface and
// the designed road; the racing paths time a lap of the designed length and
// hold their pit lane; and a top-down picture of every configuration is drawn
// for people to look at (build/test-images/track_<code><n>.png).
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "gfx/track_materials.h"
#include "race/ai/ai_knowledge.h"
#include "tests/support/game_folder.h"
#include "tests/support/png.h"
#include "tests/support/test_cars.h"
#include "tests/support/test_surfaces.h"
#include "tools/datagen/lap_estimate.h"
#include "tools/datagen/track/cobalt_park.h"
#include "tools/datagen/track/harbour_ring.h"
#include "tools/datagen/track/lakeside.h"
#include "tools/datagen/track/mesa_ridge.h"
#include "tools/datagen/track/northgate.h"
#include "tools/datagen/track/openfield.h"
#include "tools/datagen/track/path_builder.h"
#include "tools/datagen/track/pinecrest.h"
#include "tools/datagen/track/track_picture.h"
#include "vehicle/car_ai_figures.h"
#include "world/area_object.h"
#include "world/curved_surface.h"
#include "world/panel_object.h"
#include "world/path_follower.h"
#include "world/placed_object.h"
#include "world/probe_record.h"
#include "world/track_table.h"
#include "gfx/object_model.h"
#include "world/object_shape.h"
#include "world/static_shape_object.h"
#include "world/tree_object.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

using datagen::track::CentreLine;
using datagen::track::CentrePoint;
using datagen::track::RoadDesign;
using datagen::track::TrackDesign;

const std::filesystem::path kGeneratedData = std::filesystem::path(QV_BUILD_DIR) / "game/data";

// What each generated track promises: its grid and pit (places, boxes and
// the pit's speed limit in km/h) and how much of each lap is paved.
struct GeneratedTrack {
    int32_t row; // in the track table
    TrackDesign (*design)();
    int32_t gridPlaces;
    int32_t pitSpeedLimit;
    float pavedFrom, pavedTo; // the paved fraction of every configuration with a path
    float tarmacAtLeast;      // of configurations 1 and 2
    double climbAtLeast;      // from the lowest node of the climbing configuration to its highest
    int32_t climbConfig;      // (the configuration that climbs most)
    int32_t lowConfig;        // a configuration that climbs at most
    double lowClimbAtMost;    // this much (none: 0)
};
const GeneratedTrack kGeneratedTracks[] = {
    {0, datagen::track::HarbourRingDesign, 32, 80, 1, 1, 1, 5, 1, 0, 0},
    {1, datagen::track::PinecrestDesign, 32, 80, 1, 1, 1, 30, 1, 4, 12},
    {2, datagen::track::CobaltParkDesign, 32, 90, 1, 1, 1, 0, 1, 0, 0},
    {3, datagen::track::OpenfieldDesign, 8, 0, 1, 1, 1, 0, 1, 0, 0},
    {4, datagen::track::MesaRidgeDesign, 20, 60, 0, 0.6f, 0.25f, 10, 1, 0, 0},
    {5, datagen::track::NorthgateDesign, 32, 60, 1, 1, 1, 6, 1, 0, 0},
    {6, datagen::track::LakesideDesign, 32, 80, 1, 1, 1, 25, 3, 0, 0},
};

using test::FixedNearest;
using test::Metres;

// --- The written surfaces, evaluated from the record fields alone -------------------
//
// A surface joins its curves' points on two panels. Across, each curve lies
// at a fraction of the width measured from the shorter edge line: a Hermite
// cubic in t whose end slopes follow the side angles (straight for edges);
// its height is a Hermite cubic whose slopes are the run times the
// gradients (straight for edges). A section is a straight strip between two
// curves at any t.

struct Vec2 {
    double x = 0, y = 0;
};
Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
Vec2 operator*(Vec2 a, double k) {
    return {a.x * k, a.y * k};
}
double Length(Vec2 a) {
    return std::hypot(a.x, a.y);
}

struct Cubic {
    double a = 0, b = 0, c = 0, d = 0;
    static Cubic Hermite(double p0, double p1, double m0, double m1) {
        return {2 * p0 - 2 * p1 + m0 + m1, 3 * p1 - 3 * p0 - 2 * m0 - m1, m0, p0};
    }
    static Cubic Linear(double p0, double p1) { return {0, 0, p1 - p0, p0}; }
    double At(double t) const { return ((a * t + b) * t + c) * t + d; }
};

struct EvaluatedCurve {
    Cubic across; // fraction of the width
    Cubic height; // metres
    int kind = 0;
    double offset1 = 0, offset2 = 0; // offsets at the two panels, across the surface
};

struct EvaluatedSection {
    size_t first = 0, second = 0;
    int16_t material = 0;
    bool solid = false;
};

class WrittenSurface {
public:
    WrittenSurface(const CurvedSurfaceObject& surface, const PanelObject& panel1, const PanelObject& panel2) {
        configMask = surface.configMask;
        const double a1 = panel1.heading + (surface.direction1 == 1 ? 0 : datagen::track::kPi);
        const double a2 = panel2.heading + (surface.direction2 == 1 ? 0 : datagen::track::kPi);
        const Vec2 side1{std::cos(a1), std::sin(a1)}, side2{-std::cos(a2), -std::sin(a2)};
        const Vec2 at1{Metres(panel1.x), Metres(panel1.y)}, at2{Metres(panel2.x), Metres(panel2.y)};
        struct End {
            double offset, height, gradient, sideAngle;
            bool tagged;
        };
        auto end = [](const PanelObject& panel, uint16_t direction, uint8_t i) {
            const size_t n = panel.points.size();
            const bool forwards = direction == 1;
            const PanelPoint& p = panel.points[forwards ? i : n - 1 - i];
            return End{forwards ? Metres(p.offset) : -Metres(p.offset), Metres(p.height),
                       forwards ? p.gradient : -p.gradient, p.sideAngle, p.tag != 0};
        };
        double min1 = 1e9, max1 = -1e9, min2 = 1e9, max2 = -1e9;
        std::vector<std::pair<End, End>> ends;
        for (const SurfaceCurve& c : surface.curves) {
            ends.push_back(
                {end(panel1, surface.direction1, c.point1), end(panel2, surface.direction2, c.point2)});
            ends.back().second.offset = -ends.back().second.offset;
            min1 = std::min(min1, ends.back().first.offset);
            max1 = std::max(max1, ends.back().first.offset);
            min2 = std::min(min2, ends.back().second.offset);
            max2 = std::max(max2, ends.back().second.offset);
        }
        bool lowEdge = false, highEdge = false;
        for (size_t i = 0; i < ends.size(); ++i) {
            if (surface.curves[i].kind != CURVE_EDGE) continue;
            lowEdge |= ends[i].first.offset == min1 && ends[i].second.offset == min2;
            highEdge |= ends[i].first.offset == max1 && ends[i].second.offset == max2;
        }
        if (!highEdge) max1 += 1, max2 += 1;
        if (!lowEdge) min1 -= 1, min2 -= 1;
        const Vec2 low1 = at1 + side1 * min1, low2 = at2 + side2 * min2;
        const Vec2 high1 = at1 + side1 * max1, high2 = at2 + side2 * max2;
        const bool lowIsBase = Length(low2 - low1) < Length(high2 - high1);
        start = lowIsBase ? low1 : high1;
        end_ = lowIsBase ? low2 : high2;
        const double r1 = lowIsBase ? min1 : max1, r2 = lowIsBase ? min2 : max2;
        const double width1 = max1 - min1, width2 = max2 - min2;
        scaled1 = side1 * width1;
        scaled2 = side2 * width2;
        for (size_t i = 0; i < ends.size(); ++i) {
            const SurfaceCurve& c = surface.curves[i];
            const End& e1 = ends[i].first;
            const End& e2 = ends[i].second;
            EvaluatedCurve curve;
            curve.kind = (e1.tagged && e2.tagged) ? int{CURVE_EDGE} : int{c.kind};
            curve.offset1 = e1.offset;
            curve.offset2 = e2.offset;
            const double s1 = (e1.offset - r1) / width1, s2 = (e2.offset - r2) / width2;
            const double limit = 0.46 * datagen::track::kPi;
            const double angle1 = std::clamp(static_cast<double>(e1.sideAngle + c.sideAngle1), -limit, limit);
            const double angle2 = std::clamp(static_cast<double>(e2.sideAngle + c.sideAngle2), -limit, limit);
            if (curve.kind == CURVE_FREE) {
                const Vec2 chord1 = (end_ + scaled2 * s1) - (start + scaled1 * s1);
                const Vec2 chord2 = (end_ + scaled2 * s2) - (start + scaled1 * s2);
                const double along1 =
                    chord1.x * std::cos(a1) + chord1.y * std::sin(a1) + std::tan(angle1) * Length(chord1);
                const double along2 =
                    chord2.x * std::cos(a2) + chord2.y * std::sin(a2) - std::tan(angle2) * Length(chord2);
                curve.across = Cubic::Hermite(s1, s2, -along1 / width1, along2 / width2);
            } else {
                curve.across = Cubic::Linear(s1, s2);
            }
            if (curve.kind == CURVE_EDGE) {
                curve.height = Cubic::Linear(e1.height, e2.height);
            } else {
                const double run = Length((end_ + scaled2 * s2) - (start + scaled1 * s1));
                curve.height = Cubic::Hermite(e1.height, e2.height, run * (e1.gradient + c.gradient1),
                                              run * (c.gradient2 - e2.gradient));
            }
            curves.push_back(curve);
        }
        for (const RevolvedSection& s : surface.sections) {
            sections.push_back({s.firstPoint, s.secondPoint, s.material, s.solid != 0});
        }
    }

    // The point of curve i at t.
    Vec2 Point(size_t i, double t) const { return Base(t) + Side(t) * curves[i].across.At(t); }
    double Height(size_t i, double t) const { return curves[i].height.At(t); }

    // Where the vertical through (x, y) meets the surface: t and the fraction
    // across, or nothing beyond its end lines.
    bool Locate(Vec2 p, double& t, double& across) const {
        const Vec2 q = p - start, d = end_ - start, s0 = scaled1, ds = scaled2 - scaled1;
        const double a = d.x * ds.y - d.y * ds.x;
        const double b = q.y * ds.x - q.x * ds.y + d.x * s0.y - d.y * s0.x;
        const double c = q.y * s0.x - q.x * s0.y;
        if (std::fabs(a) < 1e-9) {
            if (std::fabs(b) < 1e-12) return false;
            t = -c / b;
        } else {
            const double disc = b * b - 4 * a * c;
            if (disc < 0) return false;
            t = -(b + std::sqrt(disc)) / (2 * a);
        }
        if (t < 0 || t > 1) return false;
        const Vec2 side = Side(t), from = q - d * t;
        across = std::fabs(side.x) > std::fabs(side.y) ? from.x / side.x : from.y / side.y;
        return true;
    }

    // The upward-facing section under (x, y) and its height there.
    std::optional<std::pair<double, int16_t>> GroundAt(Vec2 p) const {
        double t, across;
        if (!Locate(p, t, across)) return std::nullopt;
        std::optional<std::pair<double, int16_t>> best;
        for (const EvaluatedSection& s : sections) {
            if (!s.solid) continue;
            const double l1 = curves[s.first].across.At(t), l2 = curves[s.second].across.At(t);
            if (!(l2 > l1) || across < l1 || across > l2) continue;
            const double h1 = Height(s.first, t), h2 = Height(s.second, t);
            const double h = h1 + (h2 - h1) * (across - l1) / (l2 - l1);
            if (!best || h > best->first) best = std::make_pair(h, s.material);
        }
        return best;
    }

    uint32_t configMask = 0;
    std::vector<EvaluatedCurve> curves;
    std::vector<EvaluatedSection> sections;

private:
    Vec2 Base(double t) const { return start + (end_ - start) * t; }
    Vec2 Side(double t) const { return scaled1 + (scaled2 - scaled1) * t; }

    Vec2 start, end_, scaled1, scaled2;
};

// --- Loading ------------------------------------------------------------------------

class GeneratedTracks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_regular_file(kGeneratedData / "wld/Harbour Ring.wld")) {
            GTEST_SKIP() << "only the main build makes the content";
        }
        folder = std::make_unique<test::GameFolder>();
        for (const char* sub : {"wld", "smx", "knw"}) {
            std::filesystem::create_directories(std::filesystem::path("data") / sub);
            std::filesystem::copy(kGeneratedData / sub, std::filesystem::path("data") / sub,
                                  std::filesystem::copy_options::recursive);
        }
        BuildTrigTables();
    }

    // Loads a configuration through every stage; the failure, or empty.
    static std::string Load(World& world, const TrackTableEntry& track, int32_t configuration,
                            bool reversed) {
        ClearMessageLines();
        const std::string code(track.code);
        if (!world.Open(track.name, code.c_str(), false, 0, configuration, reversed, 0)) return "not opened";
        WorldLoadResult result = LOAD_CONTINUES;
        while (result == LOAD_CONTINUES) result = world.LoadStep();
        if (result != LOAD_FINISHED) return "refused";
        if (g_messageArea.lineCount > 0) return g_messageArea.live[0].text;
        return {};
    }

    // The surfaces of the loaded world present in its configuration.
    static std::vector<WrittenSurface> Surfaces(const World& world) {
        std::vector<WrittenSurface> surfaces;
        for (int32_t i = 0; i < world.ObjectCount(); ++i) {
            const auto* surface = dynamic_cast<const CurvedSurfaceObject*>(world.Object(i));
            if (!surface || !(surface->configMask & world.ConfigMaskBit())) continue;
            surfaces.emplace_back(*surface,
                                  static_cast<const PanelObject&>(*world.Object(surface->panelIndex1)),
                                  static_cast<const PanelObject&>(*world.Object(surface->panelIndex2)));
        }
        return surfaces;
    }

    std::unique_ptr<test::GameFolder> folder;
};

// The world answers probes only inside its map squares (round the selected
// configuration's path).
bool InMapSquares(const World& world, double x, double y) {
    return x > Metres(world.gridOriginX) + 1 && x < Metres(world.gridFarX) - 1 && y > Metres(world.gridOriginY) + 1 &&
           y < Metres(world.gridFarY) - 1;
}

// A vertical probe from `from` down to `to`; the hit's height is exact to
// the probe's length over 65536.
ProbeRecord ProbeDown(double x, double y, double from, double to) {
    ProbeRecord record;
    ProbeWorldObjects({FixedNearest(x), FixedNearest(y), FixedNearest(to)}, {0, 0, FixedNearest(to - from)},
                      record);
    return record;
}

// A probe from `from` to `to`: the hit nearest `from`.
ProbeRecord ProbeBetween(Vec2 from, double fromZ, Vec2 to, double toZ) {
    ProbeRecord record;
    const FixedVec3 end{FixedNearest(to.x), FixedNearest(to.y), FixedNearest(toZ)};
    ProbeWorldObjects(
        end, {FixedNearest(to.x - from.x), FixedNearest(to.y - from.y), FixedNearest(toZ - fromZ)}, record);
    return record;
}

// The ground across a loop node at `lateral` metres to its right, probed
// from 2 m above the node to 4 m below it (as rubber points and the AI's
// line probes look), or nothing.
std::optional<double> GroundAcross(const PathNode& node, double lateral) {
    const double h = std::hypot(node.direction.x, node.direction.y);
    const double x = Metres(node.position.x) + lateral * node.direction.y / h;
    const double y = Metres(node.position.y) - lateral * node.direction.x / h;
    const double z = Metres(node.position.z);
    const ProbeRecord hit =
        ProbeDown(x, y, z + datagen::track::kGroundAboveNode, z - datagen::track::kGroundBelowNode);
    if (!hit.fraction) return std::nullopt;
    return Metres(hit.hitPoint.z);
}

// Over the road limits of every loop node the ground lies within the probes'
// window; the outer limits the loader smoothed hold the road limits; graded
// tracks climb no steeper than 12 % from node to node.
void CheckGroundAcrossNodes(const DrivePath& path, bool graded) {
    int32_t outside = 0, narrow = 0, steep = 0;
    for (int32_t i = 0; i < path.loopNodeCount; ++i) {
        const PathNode& node = path.nodes[i];
        for (int32_t k = 0; k <= 8; ++k) {
            const double lateral = node.leftRoadLimit + (node.rightRoadLimit - node.leftRoadLimit) * k / 8;
            if (!GroundAcross(node, lateral) && outside++ < 5) {
                ADD_FAILURE() << "node " << i << " at (" << Metres(node.position.x) << ", "
                              << Metres(node.position.y) << ", " << Metres(node.position.z) << "): no ground "
                              << lateral << " m across within the window";
            }
        }
        if ((node.leftOuterLimit > node.leftRoadLimit || node.rightOuterLimit < node.rightRoadLimit) &&
            narrow++ < 5) {
            ADD_FAILURE() << "node " << i << ": outer limits " << node.leftOuterLimit << ", "
                          << node.rightOuterLimit << " inside the road limits " << node.leftRoadLimit << ", "
                          << node.rightRoadLimit;
        }
        const PathNode& next = path.nodes[(i + 1) % path.loopNodeCount];
        const double run =
            std::hypot(Metres(next.position.x - node.position.x), Metres(next.position.y - node.position.y));
        const double grade = std::fabs(Metres(next.position.z - node.position.z)) / run;
        if (graded && grade > 0.1205 && steep++ < 5) {
            ADD_FAILURE() << "node " << i << ": a grade of " << grade;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(narrow, 0);
    EXPECT_EQ(steep, 0);
}

// A closure (a wall across a road for some configurations) stops a probe
// along that road 0.3 m above the ground exactly in those configurations.
void CheckClosures(const TrackDesign& design, int32_t configuration, bool reversed) {
    for (const datagen::track::WallDesign& wall : design.walls) {
        if (wall.configs.empty() || wall.points.size() != 2) continue;
        const Vec2 a{wall.points[0].first, wall.points[0].second},
            b{wall.points[1].first, wall.points[1].second};
        const Vec2 middle = (a + b) * 0.5, along = (b - a) * (1 / Length(b - a));
        const Vec2 across{along.y, -along.x};
        const double z = (wall.BaseAt(0) + wall.BaseAt(1)) / 2 + 0.3;
        // Only where the world answers probes in this configuration.
        if (!ProbeDown(middle.x, middle.y, z + 2, z - 3).fraction) continue;
        const bool closed =
            std::find(wall.configs.begin(), wall.configs.end(), configuration) != wall.configs.end();
        // (a probe finds an object only when it ends inside the object's box)
        const ProbeRecord hit = ProbeBetween(middle + across * 1.0, z, middle, z);
        const bool stopped = hit.fraction && ProbeSurfaceKind(hit) == 10;
        EXPECT_EQ(stopped, closed) << "closure at (" << middle.x << ", " << middle.y << ")"
                                   << (reversed ? " reversed" : "");
    }
}

// The lap's elevation profile: height (white) and the ground's cross-fall
// over 6 m at the centre (orange, 0 in the middle) at every loop node, a
// pixel per metre along the lap.
void DrawProfile(const DrivePath& path, const std::string& code) {
    const int32_t n = path.loopNodeCount;
    double lowest = 1e9, highest = -1e9;
    for (int32_t i = 0; i < n; ++i) {
        lowest = std::min(lowest, Metres(path.nodes[i].position.z));
        highest = std::max(highest, Metres(path.nodes[i].position.z));
    }
    lowest = std::floor(lowest) - 1;
    highest = std::max(lowest + 10, std::ceil(highest) + 1);
    double lap = 0;
    for (int32_t i = 0; i < n; ++i) {
        const PathNode& a = path.nodes[i];
        const PathNode& b = path.nodes[(i + 1) % n];
        lap += std::hypot(Metres(b.position.x - a.position.x), Metres(b.position.y - a.position.y));
    }
    const int32_t width = static_cast<int32_t>(lap) + 20, height = 400, bankTop = 260;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    auto plot = [&](int32_t px, int32_t py, uint8_t r, uint8_t g, uint8_t b) {
        if (px < 0 || py < 0 || px >= width || py >= height) return;
        uint8_t* p = &pixels[(static_cast<size_t>(py) * width + px) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    for (int32_t px = 0; px < width; ++px) {
        for (int32_t py = 0; py < height; ++py) plot(px, py, 24, 32, 48);
        plot(px, bankTop + 70, 80, 80, 90); // no cross-fall
        for (int32_t metres = 0; metres <= highest - lowest; metres += 5) {
            plot(px, 240 - static_cast<int32_t>(metres * 220 / (highest - lowest)), 50, 60, 80);
        }
    }
    double along = 0;
    for (int32_t i = 0; i < n; ++i) {
        const PathNode& node = path.nodes[i];
        const PathNode& next = path.nodes[(i + 1) % n];
        const double step =
            std::hypot(Metres(next.position.x - node.position.x), Metres(next.position.y - node.position.y));
        const auto left = GroundAcross(node, -3), right = GroundAcross(node, 3);
        for (double d = 0; d < step; d += 0.5) {
            const double f = d / step;
            const double z = Metres(node.position.z) * (1 - f) + Metres(next.position.z) * f;
            const int32_t px = 10 + static_cast<int32_t>(along + d);
            plot(px, 240 - static_cast<int32_t>((z - lowest) * 220 / (highest - lowest)), 240, 240, 240);
            if (left && right) {
                const double fall = (*right - *left) / 6; // rise per metre to the right
                plot(px, bankTop + 70 - static_cast<int32_t>(fall * 250), 255, 160, 40);
            }
        }
        along += step;
    }
    EXPECT_TRUE(test::WritePng(test::TestImagePath("track_" + code + "_profile"), width, height, 4, pixels));
}

std::string Where(const TrackTableEntry& track, int32_t configuration, bool reversed) {
    return std::string(track.name) + " " + std::to_string(configuration) + (reversed ? "R" : "");
}

TEST_F(GeneratedTracks, EveryConfigurationLoadsWithoutAMessageLine) {
    for (const GeneratedTrack& generated : kGeneratedTracks) {
        const TrackTableEntry& track = TrackTable()[generated.row];
        for (int32_t c = 1; c <= track.configCount; ++c) {
            for (bool reversed : {false, true}) {
                if (reversed && !track.reversible[c - 1]) continue;
                SCOPED_TRACE(Where(track, c, reversed));
                World world;
                EXPECT_EQ(Load(world, track, c, reversed), "");
                EXPECT_TRUE(world.IsLoaded());
                EXPECT_EQ(world.SelectedConfig()->path.HasNodes(), track.hasPathPreview[c - 1] != 0);
                EXPECT_GE(world.GetStartPlaceCount(), generated.gridPlaces);
                // Every car of the grid starts on paved ground of its configuration.
                for (int32_t n = 0; n < world.GetStartPlaceCount(); ++n) {
                    FixedVec3 at;
                    float heading;
                    world.GetStartPlace(at, heading, n);
                    const int32_t kind = ProbeSurfaceKind(ProbeDown(Metres(at.x), Metres(at.y), 30, -10));
                    EXPECT_TRUE(kind == 0 || kind == 1 || kind == 7)
                        << "start place " << n << ": kind " << kind;
                }
            }
        }
    }
}

// Trees, flags and wind turbines stand beyond the barriers, on no road, and
// block nothing: every track but the city and the lake circuit has trees,
// Pinecrest a forest; the circuits have flags by their grid, Harbour Ring
// along its start straight, and Harbour Ring a turbine whose first part is
// its rotor.
TEST_F(GeneratedTracks, SceneryStandsBeyondTheRoadsAndBlocksNothing) {
    const struct {
        int32_t row;
        int32_t atLeast;
        int32_t flags;
        int32_t turbines;
    } cases[] = {{0, 60, 15, 1}, {1, 400, 4, 0}, {2, 60, 4, 0}, {3, 40, 0, 0}, {4, 20, 4, 0}, {5, 30, 4, 0}, {6, 40, 4, 0}};
    // People stand beside every track: crowds on the banks and marshals, off
    // the roads. The city's pavements beyond its barriers are no road.
    const auto onRoad = [&](const World& world, int32_t x, int32_t y) {
        const ProbeRecord hit = ProbeDown(Metres(x), Metres(y), 80, -20);
        const std::vector<TrackMaterial>& materials = world.materials.materials;
        const auto pavement = static_cast<size_t>(datagen::track::Surface::Pavement);
        if (pavement < materials.size() && hit.surface == &materials[pavement]) return false;
        const int32_t kind = ProbeSurfaceKind(hit);
        return kind == 0 || kind == 1 || kind == 2 || kind == 7;
    };
    for (const auto& c : cases) {
        const TrackTableEntry& track = TrackTable()[c.row];
        SCOPED_TRACE(track.name);
        World world;
        ASSERT_EQ(Load(world, track, 1, false), "");
        int32_t trees = 0, flags = 0, turbines = 0, crowds = 0, marshals = 0;
        for (const auto& object : world.objects) {
            if (object->TypeId() == WOT_CROWD) {
                ++crowds;
                EXPECT_FALSE(onRoad(world, object->x, object->y)) << "a crowd on a road";
            }
            if (object->TypeId() == WOT_HUMAN_FIGURE) {
                ++marshals;
                EXPECT_FALSE(onRoad(world, object->x, object->y)) << "a marshal on a road";
            }
            if (object->TypeId() == WOT_CLOTH) ++flags;
            if (object->TypeId() == WOT_STATIC_SHAPE) {
                const ObjectShape* shape = world.Shape(static_cast<const StaticShapeObject&>(*object).shape);
                ASSERT_TRUE(shape && shape->model);
                turbines += shape->model->subModels.empty() ? 0 : 1;
                EXPECT_EQ(object->radiusByte, 0);
            }
            if (object->TypeId() == WOT_CLOTH || object->TypeId() == WOT_STATIC_SHAPE)
                EXPECT_FALSE(onRoad(world, object->x, object->y)) << "a pole on a road";
            if (object->TypeId() != WOT_TREE) continue;
            ++trees;
            EXPECT_EQ(object->radiusByte, 0) << "tree " << trees << " is an obstacle";
            EXPECT_FALSE(onRoad(world, object->x, object->y)) << "tree " << trees << " stands on a road";
        }
        EXPECT_GE(trees, c.atLeast);
        EXPECT_GE(flags, c.flags);
        EXPECT_EQ(turbines, c.turbines);
        EXPECT_GE(crowds, 4);
        EXPECT_GE(marshals, 2);
    }
}

// --- The paths ------------------------------------------------------------------------

TEST_F(GeneratedTracks, RacingPathsTimeTheDesignedLapAndHoldTheirPitLane) {
    for (const GeneratedTrack& generated : kGeneratedTracks) {
        const TrackTableEntry& track = TrackTable()[generated.row];
        const TrackDesign design = generated.design();
        ASSERT_EQ(design.error, "");
        for (int32_t c = 1; c <= track.configCount; ++c) {
            if (!track.hasPathPreview[c - 1]) continue;
            const auto& configDesign = design.configs[c - 1];
            for (bool reversed : {false, true}) {
                if (reversed && !track.reversible[c - 1]) continue;
                SCOPED_TRACE(Where(track, c, reversed));
                World world;
                ASSERT_EQ(Load(world, track, c, reversed), "");
                const DrivePath& path = world.SelectedConfig()->path;
                ASSERT_GE(path.finishNode, 0);
                // Line 1 is the finish, lines 2 and up the checkpoints.
                const int32_t lines = world.GetCheckpointCount();
                EXPECT_TRUE(lines == 3 || lines == 4) << lines;
                for (int32_t k = 0; k + 1 < lines; ++k) EXPECT_GE(path.checkpointNodes[k], 0) << k;
                const double lap = path.nodes[path.finishNode].distance;
                const double designed = design.RouteLength(static_cast<size_t>(c - 1));
                EXPECT_NEAR(lap, designed, designed * 0.01);

                // The racing line of the path info file: off the centre line
                // in the corners, inside the road limits everywhere.
                int32_t offCentre = 0;
                for (int32_t i = 0; i < path.loopNodeCount; ++i) {
                    const PathNode& node = path.nodes[i];
                    if (std::fabs(node.rubber[1].lateral) > 0.5f) ++offCentre;
                    EXPECT_GE(node.rubber[1].lateral, node.leftRoadLimit) << i;
                    EXPECT_LE(node.rubber[1].lateral, node.rightRoadLimit) << i;
                }
                EXPECT_GT(offCentre, path.loopNodeCount / 4);

                // A point on the centre line or either road limit, every 1.5 m
                // round the lap, is placed on a segment within 15 m of it
                // along the lap (the segment's own length aside): never on
                // another stretch of the loop.
                const FollowerWorld context = world.FollowerContext();
                PathFollower follower;
                follower.Reset(&context);
                int32_t lost = 0, misplaced = 0;
                std::optional<double> offset;
                double along = 0;
                for (const datagen::track::RouteLeg& leg : configDesign.route) {
                    const RoadDesign& road = design.roads[leg.road];
                    double to = leg.to;
                    if (road.closed && to <= leg.from) to += road.Length();
                    // (a leg's first point lies on a node's line: it starts a little on)
                    for (double s = leg.from + 0.75; s < to; s += 1.5, along += 1.5) {
                        const CentrePoint p = road.centre.At(s);
                        // The road limits of the segment the centre lies on (the
                        // reversed path's right is the road's left).
                        double limits[2] = {0, 0};
                        follower.Reset(&context);
                        const int32_t centreNode = follower.Locate(
                            &context,
                            {FixedNearest(p.x), FixedNearest(p.y), FixedNearest(road.elevation.At(s))},
                            false);
                        if (centreNode >= 0) {
                            const PathNode& a = path.nodes[centreNode];
                            const PathNode& b = path.nodes[(centreNode + 1) % path.loopNodeCount];
                            const double left = std::max(a.leftRoadLimit, b.leftRoadLimit);
                            const double right = std::min(a.rightRoadLimit, b.rightRoadLimit);
                            limits[0] = reversed ? -right : left;
                            limits[1] = reversed ? -left : right;
                        }
                        for (double lateral : {limits[0], 0.0, limits[1]}) {
                            double x, y;
                            CentreLine::Offset(p, lateral, x, y);
                            const FixedVec3 at{FixedNearest(x), FixedNearest(y),
                                               FixedNearest(road.HeightAt(s, lateral))};
                            follower.Reset(&context);
                            const int32_t node = follower.Locate(&context, at, false);
                            if (node < 0) {
                                if (lost++ < 5) {
                                    ADD_FAILURE()
                                        << road.name << " at " << s << " m, " << lateral << " m: lost";
                                }
                                continue;
                            }
                            const double expected = reversed ? -along : along;
                            if (!offset) offset = path.nodes[node].distance - expected;
                            double gap =
                                std::fmod(std::fabs(path.nodes[node].distance - expected - *offset), lap);
                            gap = std::min(gap, lap - gap);
                            if (gap > 15 + datagen::track::kLongestNodeSpacing && misplaced++ < 5) {
                                ADD_FAILURE() << road.name << " at " << s << " m, " << lateral
                                              << " m: placed on node " << node << ", " << gap << " m away";
                            }
                        }
                    }
                }
                EXPECT_EQ(lost, 0);
                EXPECT_EQ(misplaced, 0);

                CheckGroundAcrossNodes(path, generated.row != 0);
                double lowest = 1e9, highest = -1e9;
                for (int32_t i = 0; i < path.loopNodeCount; ++i) {
                    lowest = std::min(lowest, Metres(path.nodes[i].position.z));
                    highest = std::max(highest, Metres(path.nodes[i].position.z));
                }
                if (c == generated.climbConfig) {
                    EXPECT_GE(highest - lowest, generated.climbAtLeast);
                }
                if (c == generated.lowConfig) {
                    EXPECT_LE(highest - lowest, generated.lowClimbAtMost);
                }
                CheckClosures(design, c, reversed);
                if (!reversed) DrawProfile(path, std::string(track.code) + std::to_string(c));

                // Every box has its pit place, inside the speed limit, which
                // holds along the lane beside the boxes: at the pit node
                // nearest each place.
                EXPECT_EQ(world.pitBoxCount, generated.gridPlaces);
                EXPECT_EQ(world.pitPlaceCount, generated.gridPlaces);
                for (int32_t n = 0; n < world.pitPlaceCount; ++n) {
                    FixedVec3 place;
                    float heading = 0;
                    world.GetPitPlace(place, heading, n);
                    const PathNode* nearest = nullptr;
                    double best = 1e30;
                    for (int32_t i = path.loopNodeCount; i < path.NodeCount(); ++i) {
                        const FixedVec3& at = path.nodes[i].position;
                        const double d = std::hypot(Metres(at.x - place.x), Metres(at.y - place.y));
                        if (d < best) {
                            best = d;
                            nearest = &path.nodes[i];
                        }
                    }
                    ASSERT_NE(nearest, nullptr);
                    EXPECT_NE(world.FindSpeedLimitArea(nearest->position.x, nearest->position.y), nullptr)
                        << "the lane beside pit place " << n;
                }
                // No loop node's road reaches into the speed limit.
                int32_t limitedRoad = 0;
                for (int32_t i = 0; i < path.loopNodeCount; ++i) {
                    const PathNode& node = path.nodes[i];
                    const double h = std::hypot(node.direction.x, node.direction.y);
                    for (float lateral : {node.leftRoadLimit, 0.0f, node.rightRoadLimit}) {
                        const int32_t x = node.position.x + FixedNearest(lateral * node.direction.y / h);
                        const int32_t y = node.position.y - FixedNearest(lateral * node.direction.x / h);
                        if (world.FindSpeedLimitArea(x, y) && limitedRoad++ < 3) {
                            ADD_FAILURE() << "loop node " << i << ": " << lateral
                                          << " m across lies in the pit's limit";
                        }
                    }
                }
                EXPECT_EQ(limitedRoad, 0);
                EXPECT_EQ(world.GetLowestSpeedLimit(), generated.pitSpeedLimit);
                // A car on any pit place is located on the loop beside the lane.
                for (int32_t n = 0; n < world.pitPlaceCount; ++n) {
                    FixedVec3 place;
                    float heading = 0;
                    world.GetPitPlace(place, heading, n);
                    follower.Reset(&context);
                    EXPECT_GE(follower.Locate(&context, place, false), 0) << "pit place " << n;
                }

                // Paved ground as designed: all of it on road circuits, under
                // 60 % on the rallycross with tarmac on at least a quarter of
                // its two rallycross laps.
                EXPECT_GE(path.pavedFraction, generated.pavedFrom - 1e-4f);
                EXPECT_LE(path.pavedFraction, generated.pavedTo + 1e-4f);
                if (c <= 2) {
                    EXPECT_GE(path.pavedFraction, generated.tarmacAtLeast - 1e-4f);
                }
                EXPECT_EQ(world.IsMostlyUnpaved(), generated.pavedTo < 0.7f);

                // The pit lane's ends lie on the driven loop, with open paved
                // ground a car wide between them and the six loop nodes before
                // the entry and after the exit.
                ASSERT_GT(path.PitNodeCount(), 6);
                for (bool entry : {true, false}) {
                    const int32_t end = entry ? path.loopNodeCount : path.NodeCount() - 1;
                    follower.Reset(&context);
                    const int32_t located = follower.Locate(&context, path.nodes[end].position, false);
                    ASSERT_GE(located, 0) << (entry ? "entry " : "exit ") << end;
                    const PathNode& pit = path.nodes[end];
                    for (int32_t k = 1; k <= 6; ++k) {
                        const int32_t n = path.loopNodeCount;
                        const PathNode& node =
                            path.nodes[((entry ? located - k + 1 : located + k) % n + n) % n];
                        const Vec2 from{Metres(node.position.x), Metres(node.position.y)};
                        const Vec2 to{Metres(pit.position.x), Metres(pit.position.y)};
                        const Vec2 along = to - from;
                        const Vec2 across = Vec2{along.y, -along.x} * (1 / Length(along));
                        for (double f = 0; f <= 1; f += 0.5 / Length(along)) {
                            for (double side : {-0.9, 0.0, 0.9}) {
                                const Vec2 p = from + along * f + across * side;
                                const int32_t kind = ProbeSurfaceKind(ProbeDown(p.x, p.y, 30, -10));
                                EXPECT_TRUE(kind == 0 || kind == 1 || kind == 7)
                                    << (entry ? "entry" : "exit") << " k " << k << " at (" << p.x << ", "
                                    << p.y << "): kind " << kind;
                            }
                        }
                    }
                }
            }
        }
    }
}

// The speedway's oval: the arcs banked 10 to 12 degrees, the straights and
// chutes flat; round the turns the road limits hold the 16 m racing surface
// (the apron inside and the edge strip outside lie beyond them).
TEST_F(GeneratedTracks, CobaltParksOvalIsBankedOnItsArcsAndFlatOnItsStraights) {
    const TrackTableEntry& track = TrackTable()[2];
    World world;
    ASSERT_EQ(Load(world, track, 1, false), "");
    const DrivePath& path = world.SelectedConfig()->path;
    int32_t banked = 0, flat = 0;
    double steepest = 0;
    for (int32_t i = 0; i < path.loopNodeCount; ++i) {
        const PathNode& node = path.nodes[i];
        const auto left = GroundAcross(node, -3), right = GroundAcross(node, 3);
        ASSERT_TRUE(left && right) << i;
        const double fall = (*right - *left) / 6; // rise per metre to the right: the outside
        steepest = std::max(steepest, fall);
        if (fall >= 0.176 && fall <= 0.2131) ++banked;
        if (std::fabs(fall) < 0.002) ++flat;
        // Round the turns the limits end at the apron and the edge strip
        // (on the straights run-off opens where the infield roads meet).
        if (fall > 0.05) {
            EXPECT_GE(node.leftRoadLimit, -8.01f) << i;
            EXPECT_LE(node.rightRoadLimit, 8.01f) << i;
        }
    }
    EXPECT_LE(steepest, 0.2131);
    EXPECT_GT(banked, path.loopNodeCount / 4);
    EXPECT_GT(flat, path.loopNodeCount / 3);
}

// --- The ground ------------------------------------------------------------------------

// The road a point belongs to: the nearest station of each road within its
// cross-section; a point that two roads claim is left out.
struct DesignPoint {
    size_t road;
    double station, lateral;
};

TEST_F(GeneratedTracks, ProbesFindTheWrittenSurfacesAndTheDesignedRoad) {
    for (const GeneratedTrack& generated : kGeneratedTracks) {
        const TrackTableEntry& track = TrackTable()[generated.row];
        const TrackDesign design = generated.design();
        ASSERT_EQ(design.error, "");
        SCOPED_TRACE(track.name);
        // Each road is probed in the configuration that drives most of it (the
        // first of those that drive as much): the world answers probes only
        // around the selected configuration's path.
        std::vector<int32_t> probeConfig(design.roads.size(), 1);
        for (size_t r = 0; r < design.roads.size(); ++r) {
            double most = 0;
            for (size_t c = 0; c < design.configs.size(); ++c) {
                double driven = 0;
                for (const auto& leg : design.configs[c].route) {
                    if (leg.road != r) continue;
                    const RoadDesign& road = design.roads[r];
                    driven += (road.closed && leg.to <= leg.from ? leg.to + road.Length() : leg.to) - leg.from;
                }
                if (driven > most + 1e-6) most = driven, probeConfig[r] = static_cast<int32_t>(c + 1);
            }
        }
        std::vector<int32_t> configs = probeConfig;
        std::sort(configs.begin(), configs.end());
        configs.erase(std::unique(configs.begin(), configs.end()), configs.end());
        int32_t probed = 0, cubicMisses = 0, designMisses = 0, kindMisses = 0, walls = 0, wallMisses = 0;
        int32_t overlaps = 0, overlapMisses = 0;
        for (const int32_t config : configs) {
            SCOPED_TRACE(config);
            World world;
            ASSERT_EQ(Load(world, track, config, false), "");
            const std::vector<WrittenSurface> surfaces = Surfaces(world);

            // Where two roads' grounds meet (junctions) neither design alone
            // tells the ground. Roads are looked for only near their centre
            // lines (squares of 64 m holding a point of the line every 8 m,
            // and their neighbours), the pit boxes only in their squares.
            auto square = [](double x, double y) {
                return std::make_pair(static_cast<int32_t>(std::floor(x / 64)),
                                      static_cast<int32_t>(std::floor(y / 64)));
            };
            std::map<std::pair<int32_t, int32_t>, uint32_t> roadsNear;
            for (size_t r = 0; r < design.roads.size(); ++r) {
                for (double s = 0; s <= design.roads[r].Length() + 8; s += 8) {
                    const CentrePoint p = design.roads[r].centre.At(s);
                    const auto [sx, sy] = square(p.x, p.y);
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        for (int32_t dy = -1; dy <= 1; ++dy) roadsNear[{sx + dx, sy + dy}] |= 1u << r;
                    }
                }
            }
            std::map<std::pair<int32_t, int32_t>, std::vector<Vec2>> boxes;
            for (int32_t i = 0; i < world.ObjectCount(); ++i) {
                if (const auto* placed = dynamic_cast<const PlacedObject*>(world.Object(i))) {
                    const Vec2 at{Metres(placed->x), Metres(placed->y)};
                    const auto [sx, sy] = square(at.x, at.y);
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        for (int32_t dy = -1; dy <= 1; ++dy) boxes[{sx + dx, sy + dy}].push_back(at);
                    }
                }
            }
            // Each written surface in the squares its corners span.
            std::map<std::pair<int32_t, int32_t>, std::vector<size_t>> surfacesNear;
            for (size_t k = 0; k < surfaces.size(); ++k) {
                double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
                for (size_t i = 0; i < surfaces[k].curves.size(); ++i) {
                    for (double t : {0.0, 0.5, 1.0}) {
                        const Vec2 p = surfaces[k].Point(i, t);
                        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
                    }
                }
                const auto [x0, y0] = square(minX - 2, minY - 2);
                const auto [x1, y1] = square(maxX + 2, maxY + 2);
                for (int32_t sx = x0; sx <= x1; ++sx) {
                    for (int32_t sy = y0; sy <= y1; ++sy) surfacesNear[{sx, sy}].push_back(k);
                }
            }
            auto claimedByAnother = [&](size_t self, double x, double y) {
                const auto near = roadsNear.find(square(x, y));
                for (size_t r = 0; r < design.roads.size(); ++r) {
                    if (r == self || near == roadsNear.end() || !(near->second & (1u << r))) continue;
                    const RoadDesign& other = design.roads[r];
                    for (const auto& foot : other.centre.Project(x, y, 400)) {
                        const auto section = other.CrossSection(foot.station);
                        if (foot.lateral > section.front().lateral - 1 &&
                            foot.lateral < section.back().lateral + 1) {
                            return true;
                        }
                    }
                }
                return false;
            };
            // The height of another road's carriageway at a point on it, if any.
            auto otherCarriageway = [&](size_t self, double x, double y) -> std::optional<double> {
                const auto near = roadsNear.find(square(x, y));
                for (size_t r = 0; r < design.roads.size(); ++r) {
                    if (r == self || near == roadsNear.end() || !(near->second & (1u << r))) continue;
                    const RoadDesign& other = design.roads[r];
                    for (const auto& foot : other.centre.Project(x, y, 30)) {
                        if (foot.lateral > -other.left.halfWidth.At(foot.station) + 0.1 &&
                            foot.lateral < other.right.halfWidth.At(foot.station) - 0.1) {
                            return other.HeightAt(foot.station, foot.lateral);
                        }
                    }
                }
                return std::nullopt;
            };
            // Markings over the road halves replace the road's own surface.
            auto designed = [&](size_t r, double s,
                                double lateral) -> std::optional<datagen::track::Surface> {
                const RoadDesign& road = design.roads[r];
                for (const auto& strip : design.strips) {
                    if (strip.road != r ||
                        !(strip.configs.empty() || std::find(strip.configs.begin(), strip.configs.end(),
                                                             config) != strip.configs.end())) {
                        continue;
                    }
                    double d = s - strip.station;
                    if (road.closed) d = std::remainder(d, road.Length());
                    if (std::fabs(d) < strip.length / 2 - 0.1 && lateral > -road.left.halfWidth.At(s) &&
                        lateral < road.right.halfWidth.At(s)) {
                        return strip.surface;
                    }
                    if (std::fabs(std::fabs(d) - strip.length / 2) < 0.1) return std::nullopt;
                }
                return road.SurfaceAt(s, lateral);
            };

            for (size_t r = 0; r < design.roads.size(); ++r) {
                if (probeConfig[r] != config) continue;
                const RoadDesign& road = design.roads[r];
                for (double s = 0.37; s < road.Length(); s += 4.1) {
                    const auto section = road.CrossSection(s);
                    const auto strips = road.Strips();
                    for (const auto& strip : strips) {
                        if (strip.vertical) continue;
                        const double from = section[strip.first].lateral, to = section[strip.second].lateral;
                        if (to - from < 0.4) continue;
                        for (double f : {0.25, 0.5, 0.75}) {
                            const double lateral = from + 0.2 + (to - from - 0.4) * f;
                            double x, y;
                            CentreLine::Offset(road.centre.At(s), lateral, x, y);
                            if (claimedByAnother(r, x, y)) {
                                // Where two carriageways overlap (a junction) both
                                // designs give the ground the world answers with.
                                if (lateral <= -road.left.halfWidth.At(s) ||
                                    lateral >= road.right.halfWidth.At(s))
                                    continue;
                                const auto other = otherCarriageway(r, x, y);
                                if (!other) continue;
                                const double height = road.HeightAt(s, lateral);
                                const ProbeRecord hit = ProbeDown(x, y, height + 1, height - 1);
                                ++overlaps;
                                const double z = Metres(hit.hitPoint.z);
                                if ((!hit.fraction || std::fabs(z - height) > 0.02 ||
                                     std::fabs(z - *other) > 0.02) &&
                                    overlapMisses++ < 5) {
                                    ADD_FAILURE() << road.name << " at " << s << " m, " << lateral
                                                  << " m, over another road: probe " << z << " m, designs "
                                                  << height << " m and " << *other << " m";
                                }
                                continue;
                            }
                            const auto expected = designed(r, s, lateral);
                            if (!expected || !InMapSquares(world, x, y)) continue;
                            // Pit boxes are discs on the ground.
                            bool onBox = false;
                            if (const auto found = boxes.find(square(x, y)); found != boxes.end()) {
                                for (const Vec2& box : found->second) onBox |= Length(box - Vec2{x, y}) < 1.5;
                            }
                            if (onBox) continue;
                            const double height = road.HeightAt(s, lateral);
                            const ProbeRecord hit = ProbeDown(x, y, height + 1, height - 1);
                            ++probed;
                            std::optional<std::pair<double, int16_t>> written;
                            if (const auto found = surfacesNear.find(square(x, y));
                                found != surfacesNear.end()) {
                                for (size_t k : found->second) {
                                    const auto ground = surfaces[k].GroundAt({x, y});
                                    if (ground && (!written || ground->first > written->first))
                                        written = ground;
                                }
                            }
                            if (!hit.fraction || !written) {
                                ADD_FAILURE()
                                    << road.name << " at " << s << " m, " << lateral
                                    << " m: no ground (probe " << hit.fraction << ", written "
                                    << (written ? written->first : -1.0) << ", design " << height << ")";
                                continue;
                            }
                            const double z = Metres(hit.hitPoint.z);
                            if (std::fabs(z - written->first) > 0.001 && cubicMisses++ < 5) {
                                ADD_FAILURE() << road.name << " at " << s << " m, " << lateral << " m: probe "
                                              << z << " m, surface cubics " << written->first << " m";
                            }
                            if (std::fabs(z - height) > 0.02 && designMisses++ < 5) {
                                ADD_FAILURE() << road.name << " at " << s << " m, " << lateral << " m: probe "
                                              << z << " m, design " << height << " m";
                            }
                            if (ProbeSurfaceKind(hit) != datagen::track::Look(*expected).kind &&
                                kindMisses++ < 5) {
                                ADD_FAILURE() << road.name << " at " << s << " m, " << lateral << " m: kind "
                                              << ProbeSurfaceKind(hit) << ", designed "
                                              << int{datagen::track::Look(*expected).kind} << " ("
                                              << datagen::track::Look(*expected).name << ")";
                            }
                        }
                    }
                }
            }

            // The written centre curves follow the designed centre lines.
            int32_t centreCurves = 0;
            double worst = 0;
            Vec2 worstAt;
            for (const WrittenSurface& surface : surfaces) {
                for (size_t i = 0; i < surface.curves.size(); ++i) {
                    const EvaluatedCurve& curve = surface.curves[i];
                    if (curve.kind != CURVE_FREE || curve.offset1 != 0 || curve.offset2 != 0) continue;
                    ++centreCurves;
                    for (double t : {0.25, 0.5, 0.75}) {
                        const Vec2 p = surface.Point(i, t);
                        double nearest = 1e9;
                        const auto near = roadsNear.find(square(p.x, p.y));
                        for (size_t r = 0; r < design.roads.size(); ++r) {
                            if (near == roadsNear.end() || !(near->second & (1u << r))) continue;
                            for (const auto& foot : design.roads[r].centre.Project(p.x, p.y, 1)) {
                                nearest = std::min(nearest, std::fabs(foot.lateral));
                            }
                        }
                        if (nearest > worst) worst = nearest, worstAt = p;
                    }
                }
            }
            EXPECT_GT(centreCurves, 20);
            EXPECT_LT(worst, 0.02) << "centre curve at (" << worstAt.x << ", " << worstAt.y << ")";

            // Walls at the edge of the ground: a probe 0.3 m above the ground
            // from half a metre inside towards a barrier meets its face within
            // 2 cm, a wall's kind, its normal towards the road.
            for (size_t r = 0; r < design.roads.size(); ++r) {
                if (probeConfig[r] != config) continue;
                const RoadDesign& road = design.roads[r];
                for (double s = 1.3; s < road.Length(); s += 9.7) {
                    const auto section = road.CrossSection(s);
                    for (int32_t sign : {-1, 1}) {
                        const auto& barrier = road.Side(sign).barrier.height;
                        if (std::min({barrier.At(s - 2), barrier.At(s), barrier.At(s + 2)}) < 0.5) continue;
                        const auto& foot = section[RoadDesign::BarrierFoot(sign, section.size())];
                        const CentrePoint c = road.centre.At(s);
                        Vec2 from, face;
                        CentreLine::Offset(c, foot.lateral - sign * 0.5, from.x, from.y);
                        CentreLine::Offset(c, foot.lateral, face.x, face.y);
                        if (claimedByAnother(r, face.x, face.y)) continue;
                        const Vec2 beyond = face + (face - from) * 0.04;
                        const ProbeRecord hit =
                            ProbeBetween(from, foot.height + 0.3, beyond, foot.height + 0.3);
                        ++walls;
                        const int32_t kind = ProbeSurfaceKind(hit);
                        const Vec2 at{Metres(hit.hitPoint.x), Metres(hit.hitPoint.y)};
                        const Vec2 inwards = (from - face) * 2.0;
                        if ((!hit.fraction || Length(at - face) > 0.02 ||
                             !(kind == 6 || kind == 9 || kind == 10) ||
                             hit.hitNormal.x * inwards.x + hit.hitNormal.y * inwards.y <= 0) &&
                            wallMisses++ < 3) {
                            std::printf(
                                "%s at %.1f m, side %d: hit %d at %.3f m from the wall's face, kind %d\n",
                                road.name.c_str(), s, sign, hit.fraction, Length(at - face), kind);
                        }
                    }
                }
            }
        }
        // Every probe meets its wall, on pieces whose sides are not parallel
        // too (the probe takes the root of its quadratic that lies across the piece).
        EXPECT_GT(walls, 50);
        EXPECT_EQ(wallMisses, 0);
        EXPECT_GT(probed, 1000);
        EXPECT_EQ(cubicMisses, 0);
        EXPECT_EQ(designMisses, 0);
        EXPECT_EQ(kindMisses, 0);
        // (every track whose routes take branches has junctions)
        if (std::any_of(design.configs.begin(), design.configs.end(),
                        [](const auto& config) { return config.route.size() > 1; })) {
            EXPECT_GT(overlaps, 20);
        }
        EXPECT_EQ(overlapMisses, 0);
    }
}

// --- The city and the lake -----------------------------------------------------------------

// The point `lateral` metres right of a node.
Vec2 Across(const PathNode& node, double lateral) {
    const double h = std::hypot(node.direction.x, node.direction.y);
    return {Metres(node.position.x) + lateral * node.direction.y / h,
            Metres(node.position.y) - lateral * node.direction.x / h};
}

// Runs of consecutive loop nodes (round the loop) that pass a test.
int32_t Runs(const std::vector<bool>& pass) {
    const size_t n = pass.size();
    int32_t runs = 0;
    for (size_t i = 0; i < n; ++i)
        if (pass[i] && !pass[(i + n - 1) % n]) ++runs;
    return runs == 0 && !pass.empty() && pass[0] ? 1 : runs;
}

// The walls of kind 6 at least `tall` metres high of the loaded world's
// structures and barriers: points along their feet, a square of 20 m each.
struct Faces {
    std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<Vec2, size_t>>> near; // point, surface
    bool Within(Vec2 p, double reach) const {
        const int32_t r = static_cast<int32_t>(std::ceil(reach / 20));
        for (int32_t dx = -r; dx <= r; ++dx) {
            for (int32_t dy = -r; dy <= r; ++dy) {
                const auto found = near.find({static_cast<int32_t>(std::floor(p.x / 20)) + dx,
                                              static_cast<int32_t>(std::floor(p.y / 20)) + dy});
                if (found == near.end()) continue;
                for (const auto& [q, surface] : found->second)
                    if (Length(q - p) <= reach) return true;
            }
        }
        return false;
    }
};
Faces TallFaces(const World& world, const std::vector<WrittenSurface>& surfaces, double tall) {
    Faces faces;
    for (size_t k = 0; k < surfaces.size(); ++k) {
        const WrittenSurface& surface = surfaces[k];
        for (const EvaluatedSection& s : surface.sections) {
            const TrackMaterial* material = world.materials.Find(s.material);
            if (!s.solid || !material || material->surfaceKind != 6) continue;
            const EvaluatedCurve& a = surface.curves[s.first];
            const EvaluatedCurve& b = surface.curves[s.second];
            for (double t = 0; t <= 1; t += 0.125) {
                const Vec2 p = surface.Point(s.first, t);
                if (Length(p - surface.Point(s.second, t)) > 0.05) break; // not a vertical face
                if (std::fabs(b.height.At(t) - a.height.At(t)) < tall) continue;
                faces.near[{static_cast<int32_t>(std::floor(p.x / 20)), static_cast<int32_t>(std::floor(p.y / 20))}]
                    .push_back({p, k});
            }
        }
    }
    return faces;
}

// Across the road limits of every loop node, in quarter metres, nothing
// stands more than 3 cm above the road beside it: no barrier stands where
// the racing line may go (a branch's guardrail rising inside the opened
// run-off of the road it leaves launched the cars that took the line there).
void CheckRoadLimitsClear(const DrivePath& path) {
    int32_t blocked = 0;
    for (int32_t i = 0; i < path.loopNodeCount; ++i) {
        const PathNode& node = path.nodes[i];
        const double z = Metres(node.position.z);
        double road = z; // the road's height at the last quarter metre
        // (a limit's own edge may be a wall's face)
        for (double lateral = node.leftRoadLimit + 0.25; lateral <= node.rightRoadLimit - 0.25; lateral += 0.25) {
            const Vec2 p = Across(node, lateral);
            const ProbeRecord hit = ProbeDown(p.x, p.y, z + datagen::track::kGroundAboveNode,
                                              z - datagen::track::kGroundBelowNode);
            const int32_t kind = hit.fraction ? ProbeSurfaceKind(hit) : -1;
            const double top = hit.fraction ? Metres(hit.hitPoint.z) : road;
            if (kind == 0 || kind == 1 || kind == 2 || kind == 7) {
                road = top;
                continue;
            }
            // (a barrier just beginning to rise, under 3 cm, is driven over)
            if ((!hit.fraction || top > road + 0.03) && blocked++ < 5) {
                ADD_FAILURE() << "node " << i << " at (" << Metres(node.position.x) << ", "
                              << Metres(node.position.y) << "), " << lateral << " m across: kind " << kind
                              << ", " << top - road << " m above the road";
            }
        }
    }
    EXPECT_EQ(blocked, 0);
}

// Northgate and Lakeside, every configuration both ways: every node and the
// middle of every segment lies over an upward solid section (loop closed,
// pit lane open), the straight between two pit nodes over paved lane; the
// road limits clear;
// nothing solid stands within 5 m above the road limits or the pit lane;
// every garage is inside the speed limit and 4 m or more from every box.
TEST_F(GeneratedTracks, PathPointsLieOverGroundWithNothingAbove) {
    for (const int32_t row : {5, 6}) {
        const TrackTableEntry& track = TrackTable()[row];
        for (int32_t c = 1; c <= track.configCount; ++c) {
            for (bool reversed : {false, true}) {
                SCOPED_TRACE(Where(track, c, reversed));
                World world;
                ASSERT_EQ(Load(world, track, c, reversed), "");
                const DrivePath& path = world.SelectedConfig()->path;
                if (!reversed) CheckRoadLimitsClear(path);
                const int32_t n = path.loopNodeCount, all = path.NodeCount();
                int32_t overNothing = 0, offLane = 0, covered = 0;
                auto overGround = [&](double x, double y, double z) {
                    const ProbeRecord hit = ProbeDown(x, y, z + 1, z - 2);
                    return hit.fraction && hit.hitNormal.z > 0.5f;
                };
                for (int32_t i = 0; i < all; ++i) {
                    const PathNode& a = path.nodes[i];
                    const bool pit = i >= n;
                    if (!overGround(Metres(a.position.x), Metres(a.position.y), Metres(a.position.z)) &&
                        overNothing++ < 3)
                        ADD_FAILURE() << "node " << i << " over no ground";
                    // The segment to the next node: round the loop, along the lane.
                    if (pit && i + 1 == all) continue;
                    const PathNode& b = path.nodes[pit ? i + 1 : (i + 1) % n];
                    for (double f : pit ? std::vector<double>{0.2, 0.4, 0.5, 0.6, 0.8} : std::vector<double>{0.5}) {
                        const double x = Metres(a.position.x) + Metres(b.position.x - a.position.x) * f;
                        const double y = Metres(a.position.y) + Metres(b.position.y - a.position.y) * f;
                        const double z = Metres(a.position.z) + Metres(b.position.z - a.position.z) * f;
                        if (!overGround(x, y, z) && overNothing++ < 3)
                            ADD_FAILURE() << "segment " << i << " at " << f << " over no ground";
                        const int32_t kind = ProbeSurfaceKind(ProbeDown(x, y, z + 1, z - 2));
                        if (pit && kind != 0 && offLane++ < 3)
                            ADD_FAILURE() << "pit segment " << i << " at " << f << " over kind " << kind;
                    }
                    // Nothing solid within 5 m above the road (or the lane, the boxes and the garages).
                    for (int32_t k = 0; k <= 8; ++k) {
                        const double lateral = a.leftRoadLimit + (a.rightRoadLimit - a.leftRoadLimit) * k / 8;
                        const Vec2 p = Across(a, lateral);
                        const ProbeRecord ground = ProbeDown(p.x, p.y, Metres(a.position.z) + 2, Metres(a.position.z) - 4);
                        if (!ground.fraction) continue;
                        const double z = Metres(ground.hitPoint.z);
                        if (ProbeDown(p.x, p.y, z + 5, z + 0.25).fraction && covered++ < 3)
                            ADD_FAILURE() << "node " << i << ", " << lateral << " m across: something within 5 m above";
                    }
                }
                EXPECT_EQ(overNothing, 0);
                EXPECT_EQ(offLane, 0);
                EXPECT_EQ(covered, 0);
                for (int32_t p = 0; p < world.pitPlaceCount; ++p) {
                    FixedVec3 garage;
                    float heading = 0;
                    world.GetPitPlace(garage, heading, p);
                    EXPECT_NE(world.FindSpeedLimitArea(garage.x, garage.y), nullptr) << "garage " << p;
                    for (int32_t b = 0; b < world.pitBoxCount; ++b) {
                        const PlacedObject& box = *world.pitBoxes[b];
                        EXPECT_NE(world.FindSpeedLimitArea(box.x, box.y), nullptr) << "box " << b;
                        EXPECT_GE(std::hypot(Metres(box.x - garage.x), Metres(box.y - garage.y)), 4.0)
                            << "garage " << p << ", box " << b;
                    }
                }
            }
        }
    }
}

// Northgate is a street circuit: walls close to the road on most of the lap,
// run-off only at the escape roads and the hairpin, buildings of several
// storeys beside nearly all of it.
TEST_F(GeneratedTracks, NorthgateRunsBetweenWallsAndBuildings) {
    const TrackTableEntry& track = TrackTable()[5];
    World world;
    ASSERT_EQ(Load(world, track, 1, false), "");
    const DrivePath& path = world.SelectedConfig()->path;
    const int32_t n = path.loopNodeCount;
    int32_t close = 0;
    std::vector<bool> runoff(static_cast<size_t>(n));
    // The pit lane's ends on the loop, where its lane spreads the limits.
    const FollowerWorld context = world.FollowerContext();
    PathFollower follower;
    std::vector<int32_t> pitEnds;
    for (int32_t end : {n, path.NodeCount() - 1}) {
        follower.Reset(&context);
        pitEnds.push_back(follower.Locate(&context, path.nodes[end].position, false));
    }
    for (int32_t i = 0; i < n; ++i) {
        const PathNode& node = path.nodes[i];
        const double left = node.leftRoadLimit - node.leftOuterLimit, right = node.rightOuterLimit - node.rightRoadLimit;
        if (left <= 3 && right <= 3) ++close;
        bool nearPit = false;
        for (int32_t end : pitEnds) nearPit |= std::abs(end - i) < 12 || n - std::abs(end - i) < 12;
        runoff[i] = !nearPit && std::max(left, right) >= 6;
    }
    EXPECT_GE(close * 10, n * 6) << close << " of " << n;
    EXPECT_GE(Runs(runoff), 2);
    const Faces faces = TallFaces(world, Surfaces(world), 6);
    int32_t beside = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (faces.Within({Metres(path.nodes[i].position.x), Metres(path.nodes[i].position.y)}, 40)) ++beside;
    }
    EXPECT_GE(beside * 10, n * 7) << beside << " of " << n;
}

// Lakeside is a grand prix circuit: one finish for every configuration,
// gravel outside the Grand Prix's fast corners, cambered corners and one
// that falls away, grandstands beside the lap, junctions on grades.
TEST_F(GeneratedTracks, LakesideHasGravelCamberAndGrandstands) {
    const TrackTableEntry& track = TrackTable()[6];
    std::vector<FixedVec3> finishes;
    for (int32_t c = 1; c <= track.configCount; ++c) {
        World world;
        ASSERT_EQ(Load(world, track, c, false), "");
        const DrivePath& path = world.SelectedConfig()->path;
        finishes.push_back(path.nodes[path.finishNode].position);
    }
    for (const FixedVec3& finish : finishes) {
        EXPECT_LE(std::hypot(Metres(finish.x - finishes[2].x), Metres(finish.y - finishes[2].y)), 10);
    }

    World world;
    ASSERT_EQ(Load(world, track, 3, false), "");
    const DrivePath& path = world.SelectedConfig()->path;
    const int32_t n = path.loopNodeCount;
    std::vector<bool> gravel(static_cast<size_t>(n)), cambered(static_cast<size_t>(n)), offCamber(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const PathNode& node = path.nodes[i];
        const double z = Metres(node.position.z);
        for (double lateral : {node.leftRoadLimit - 4.0, node.rightRoadLimit + 4.0}) {
            const Vec2 p = Across(node, lateral);
            gravel[i] = gravel[i] || ProbeSurfaceKind(ProbeDown(p.x, p.y, z + 5, z - 5)) == 4;
        }
        // The turn at the node (positive left) and the fall across it (rise to the right).
        const PathNode& a = path.nodes[(i + n - 1) % n];
        const PathNode& b = path.nodes[(i + 1) % n];
        const double turn = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
        const auto left = GroundAcross(node, -3), right = GroundAcross(node, 3);
        if (!left || !right || std::fabs(turn) < 0.005) continue;
        const double outwards = (*right - *left) / 6 * (turn > 0 ? 1 : -1); // rise towards the outside
        cambered[i] = outwards >= 0.03;
        offCamber[i] = outwards <= -0.02;
    }
    EXPECT_GE(Runs(gravel), 5);
    EXPECT_GE(Runs(cambered), 4);
    EXPECT_GE(Runs(offCamber), 1);

    // Faces of 5 m or more on three structures at least, within 80 m of the lap.
    const std::vector<WrittenSurface> surfaces = Surfaces(world);
    const Faces faces = TallFaces(world, surfaces, 5);
    std::vector<Vec2> near;
    for (const auto& [square, points] : faces.near) {
        for (const auto& [p, surface] : points) {
            for (int32_t i = 0; i < n; i += 2) {
                if (Length(p - Vec2{Metres(path.nodes[i].position.x), Metres(path.nodes[i].position.y)}) <= 80) {
                    near.push_back(p);
                    break;
                }
            }
        }
    }
    // Structures: faces' points within 30 m of each other belong to one.
    std::vector<size_t> group(near.size());
    std::iota(group.begin(), group.end(), 0);
    std::function<size_t(size_t)> root = [&](size_t k) { return group[k] == k ? k : group[k] = root(group[k]); };
    for (size_t a = 0; a < near.size(); ++a)
        for (size_t b = a + 1; b < near.size(); ++b)
            if (Length(near[a] - near[b]) < 30) group[root(a)] = root(b);
    size_t structures = 0;
    for (size_t k = 0; k < near.size(); ++k) structures += root(k) == k ? 1 : 0;
    EXPECT_GE(structures, 3u);

    // Cross roads leave the east road where it climbs.
    const TrackDesign design = datagen::track::LakesideDesign();
    int32_t onGrades = 0;
    for (const RoadDesign& road : design.roads) {
        for (const datagen::track::JunctionTie& tie : road.ties) {
            if (std::fabs(tie.road->CentreGrade(tie.across[tie.across.size() / 2])) > 0.01) ++onGrades;
        }
    }
    EXPECT_GE(onGrades, 2);
}

// No crest of the new tracks lifts the fastest car: where the Vortex V8's
// estimated speed on its line (the knowledge step's) is v, a crest's radius
// is at least v^2 / g, every configuration both ways.
TEST_F(GeneratedTracks, NoCrestLiftsTheFastestCar) {
    const std::unique_ptr<CarObject> car = test::LoadTestCar("VV8");
    ASSERT_TRUE(car);
    const float halfTrack = CarHalfTrack(*car);
    for (const int32_t row : {5, 6}) {
        const TrackTableEntry& track = TrackTable()[row];
        for (int32_t c = 1; c <= track.configCount; ++c) {
            for (bool reversed : {false, true}) {
                SCOPED_TRACE(Where(track, c, reversed));
                World world;
                ASSERT_EQ(Load(world, track, c, reversed), "");
                const DrivePath& path = world.SelectedConfig()->path;
                const int32_t n = path.loopNodeCount;
                AiKnowledge knowledge;
                const std::string file = "data/knw/" + std::string(track.code) + std::to_string(c) +
                                         (reversed ? "R" : "") + "_VV8.knw";
                ASSERT_TRUE(knowledge.Load(file.c_str(), n)) << file;
                ASSERT_TRUE(knowledge.BuildRacingLine(path, halfTrack));
                datagen::CurvatureLoop loop;
                std::vector<double> offsets;
                for (int32_t i = 0; i < n; ++i) {
                    const PathNode& node = path.nodes[i];
                    loop.node.push_back({Metres(node.position.x - path.nodes[0].position.x),
                                         Metres(node.position.y - path.nodes[0].position.y)});
                    loop.right.push_back({node.direction.y, -node.direction.x});
                    offsets.push_back(knowledge.points[i].offset);
                }
                loop.low = loop.high = offsets;
                const std::vector<double> speed = datagen::EstimatedSpeeds(loop, offsets, *car);
                int32_t lifted = 0;
                for (int32_t i = 0; i < n; ++i) {
                    const PathNode& a = path.nodes[(i + n - 1) % n];
                    const PathNode& b = path.nodes[i];
                    const PathNode& d = path.nodes[(i + 1) % n];
                    const double d1 = std::hypot(Metres(b.position.x - a.position.x), Metres(b.position.y - a.position.y));
                    const double d2 = std::hypot(Metres(d.position.x - b.position.x), Metres(d.position.y - b.position.y));
                    const double bend = 2 * (Metres(d.position.z - b.position.z) / d2 - Metres(b.position.z - a.position.z) / d1) / (d1 + d2);
                    if (bend < 0 && speed[i] * speed[i] * -bend > 9.81 && lifted++ < 3) {
                        ADD_FAILURE() << "node " << i << ": a crest of " << -1 / bend << " m at " << speed[i] << " m/s";
                    }
                }
                EXPECT_EQ(lifted, 0);
            }
        }
    }
}

// --- Pictures -------------------------------------------------------------------------

// Every configuration from above, half a metre a pixel (less on large
// tracks): the ground in its material's colour, walls dark, start places
// white, path nodes light blue.
// The track screen's pictures (drawn as the kit draws x_<code>.jpg): the
// configuration the screen opens on, its lap (every loop node and its road
// limits) inside the list's band and drawn two thirds as wide as true, and in grey
// the road (Openfield: its paved ground) differs from what lies beside it
// (within 4 pixels) by 40 levels or more.
TEST_F(GeneratedTracks, TrackPicturesShowTheRoadInTheListsBand) {
    int32_t row = 0;
    for (const TrackTableEntry& track : TrackTable()) {
        SCOPED_TRACE(track.code);
        World world;
        ASSERT_EQ(Load(world, track, row++ == 6 ? 3 : 1, false), "");
        constexpr int32_t side = 512;
        datagen::track::TrackPicture picture;
        datagen::track::DrawTrackPicture(world, side, picture);
        const auto grey = [&](size_t i) {
            const uint8_t* p = &picture.image.pixels[i * 3];
            return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        };
        double road = 0, beside = 0;
        int64_t roads = 0, besides = 0;
        int32_t outsideBand = 0;
        constexpr int32_t reach = 4;
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                const size_t i = static_cast<size_t>(y) * side + x;
                if (picture.road[i]) {
                    road += grey(i), ++roads;
                    if (y < datagen::track::kTrackBandFrom * side || y > datagen::track::kTrackBandTo * side)
                        ++outsideBand;
                    continue;
                }
                bool near = false;
                for (int32_t dy = -reach; dy <= reach && !near; ++dy)
                    for (int32_t dx = -reach; dx <= reach && !near; ++dx) {
                        const int32_t u = x + dx, v = y + dy;
                        near = u >= 0 && v >= 0 && u < side && v < side && picture.road[static_cast<size_t>(v) * side + u];
                    }
                if (near) beside += grey(i), ++besides;
            }
        }
        EXPECT_GT(roads, side * side / 400) << "too little road to see";
        if (roads == 0 || besides == 0) continue;
        const TrackConfig* config = world.SelectedConfig();
        if (config && config->path.HasNodes()) {
            EXPECT_NEAR(picture.scaleX / picture.scaleY, 2.0 / 3, 1e-9);
            for (int32_t n = 0; n < config->path.loopNodeCount; ++n) {
                const PathNode& node = config->path.nodes[static_cast<size_t>(n)];
                for (const double across : {node.leftRoadLimit, 0.0f, node.rightRoadLimit}) {
                    // The limits as seen from above, whichever way the node faces.
                    for (const double dx : {-std::fabs(across), std::fabs(across)}) {
                        const double column = (node.position.x * kFixedToMetres + dx - picture.centreX) * picture.scaleX + side / 2.0;
                        const double row = side / 2.0 - (node.position.y * kFixedToMetres + dx - picture.centreY) * picture.scaleY;
                        EXPECT_TRUE(column >= 0 && column < side && row >= datagen::track::kTrackBandFrom * side &&
                                    row <= datagen::track::kTrackBandTo * side)
                            << "node " << n << " at column " << column << ", row " << row;
                    }
                }
            }
        } else {
            EXPECT_EQ(outsideBand, 0);
        }
        EXPECT_GE(std::fabs(road / roads - beside / besides), 40.0)
            << "road " << road / roads << ", beside it " << beside / besides;
    }
}

TEST_F(GeneratedTracks, TopDownPictures) {
    for (const GeneratedTrack& generated : kGeneratedTracks) {
        const TrackTableEntry& track = TrackTable()[generated.row];
        for (int32_t c = 1; c <= track.configCount; ++c) {
            World world;
            ASSERT_EQ(Load(world, track, c, false), "");
            const std::vector<WrittenSurface> surfaces = Surfaces(world);
            // The map squares' box (the land round a track reaches kilometres beyond).
            const double minX = Metres(world.gridOriginX), maxX = Metres(world.gridFarX);
            const double minY = Metres(world.gridOriginY), maxY = Metres(world.gridFarY);
            // Two pixels a metre, fewer on a large track: at most 2 Mpx.
            const double kScale = std::min(2.0, std::sqrt(2e6 / ((maxX - minX + 20) * (maxY - minY + 20))));
            const int32_t width = static_cast<int32_t>((maxX - minX + 20) * kScale);
            const int32_t height = static_cast<int32_t>((maxY - minY + 20) * kScale);
            std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
            auto plot = [&](double x, double y, uint8_t r, uint8_t g, uint8_t b) {
                const int32_t px = static_cast<int32_t>((x - minX + 10) * kScale);
                const int32_t py = height - 1 - static_cast<int32_t>((y - minY + 10) * kScale);
                if (px < 0 || py < 0 || px >= width || py >= height) return;
                uint8_t* p = &pixels[(static_cast<size_t>(py) * width + px) * 4];
                p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
            };
            for (int32_t py = 0; py < height; ++py) {
                for (int32_t px = 0; px < width; ++px) {
                    // Mid-pixel, so no row runs exactly along a panel's line.
                    const double x = (px + 0.5) / kScale + minX - 10,
                                 y = (height - 0.5 - py) / kScale + minY - 10;
                    const ProbeRecord hit = ProbeDown(x, y, 100, -100);
                    if (hit.fraction && hit.surface) {
                        // (the colour grid colours the surfaces, the base colour is white)
                        plot(x, y, hit.surface->averageColour.red, hit.surface->averageColour.green,
                             hit.surface->averageColour.blue);
                    } else {
                        plot(x, y, 30, 60, 90); // the water and the land beyond
                    }
                }
            }
            for (const WrittenSurface& surface : surfaces) {
                for (const EvaluatedSection& s : surface.sections) {
                    const EvaluatedCurve& a = surface.curves[s.first];
                    const EvaluatedCurve& b = surface.curves[s.second];
                    if (std::fabs(a.offset1 - b.offset1) > 0.01 || std::fabs(a.offset2 - b.offset2) > 0.01)
                        continue;
                    for (double t = 0; t <= 1; t += 0.02) {
                        const Vec2 p = surface.Point(s.first, t);
                        plot(p.x, p.y, 20, 20, 20);
                    }
                }
            }
            for (int32_t n = 0; n < world.GetStartPlaceCount(); ++n) {
                FixedVec3 at;
                float heading;
                world.GetStartPlace(at, heading, n);
                for (double d = -1.5; d <= 1.5; d += 0.25) {
                    plot(Metres(at.x) - d * std::sin(heading), Metres(at.y) + d * std::cos(heading), 255, 255,
                         255);
                }
            }
            for (const PathNode& node : world.SelectedConfig()->path.nodes) {
                plot(Metres(node.position.x), Metres(node.position.y), 120, 200, 255);
            }
            const std::string name = std::string("track_") + track.code + std::to_string(c);
            EXPECT_TRUE(test::WritePng(test::TestImagePath(name), width, height, 4, pixels)) << name;
        }
    }
}

} // namespace
} // namespace qv
