// The lap times the content kit measured with the AI driver, against an
// estimate of their own: a point mass on each file's built line (its slopes,
// crests and dips as the line's heights give them), cornering on its tyres'
// friction at their load plus downforce, driven by the engine's peak power
// less the drivetrain's loss within the driven tyres' grip, braked by all
// four, and held back by drag, rolling loss, a loose surface's own drag,
// gravity up a slope and the slip its tyres need for their forces (the tyre
// model's friction curves: on loose ground far more than on paved). The
// estimate reads only the car's figures (as the kit's car report prints
// them, the drivetrain's efficiency and its tyres' stiffness) and the line's
// points; it knows nothing of how the AI plans its speeds or drives.
//
// QV_AI_LAP_TABLE=1 prints every file's measured lap, estimate and ratio, and
// each track's spread of ratios.
// The measured laps are the kit's table (tools/datagen/measured_ai_laps.h),
// which the kit writes into the files; runs the table lacks are not checked.
// QV_AI_LAP_MEASURED=<file> takes the measured laps from a table of lines
// "<configuration> <car> <seconds> ..." (bench/ai_lap_table.sh writes one)
// instead of the table, and checks only the pairs it lists.
#include "core/car_catalogue.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "race/ai/ai_knowledge.h"
#include "race/vehicle_class_table.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_cars.h"
#include "tools/datagen/car_compiler.h"
#include "tools/datagen/measured_ai_laps.h"
#include "vehicle/car_ai_figures.h"
#include "vehicle/tyre_friction.h"
#include "vehicle/tyre_grip_table.h"
#include "world/drive_path.h"
#include "world/messages.h"
#include "world/surface_kind.h"
#include "world/track_table.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

const fs::path kGeneratedData = fs::path(QV_BUILD_DIR) / "game/data";

constexpr double kGravity = 9.81;
constexpr double kRollingLoss = 0.015; // of the weight
constexpr double kPavedFriction = 0.95;
constexpr double kLooseFriction = 1.0;
// The kit's measured lap may be this much faster or slower than the estimate.
constexpr double kFastestRatio = 0.97;
constexpr double kSlowestRatio = 1.20;
// A lap's average speed.
constexpr double kSlowestAverageKmh = 50;
constexpr double kFastestAverageKmh = 250;

// The car as the estimate sees it: a point mass with per-axle weight,
// friction and downforce (index 0 the rear axle, 1 the front).
struct PointCar {
    double mass = 0;
    double power = 0;           // W at the driven wheels: the engine's peak less the drivetrain's loss
    double dragFactor = 0;      // N per (m/s)^2
    double downforceFactor = 0; // N per (m/s)^2
    double frontAeroShare = 0;
    double frontWeightShare = 0;
    bool frontDriven = false, rearDriven = false;
    std::array<int32_t, 2> tyreType{};
    std::array<double, 2>
        pressureFactor{}; // the tyre's friction at its static load, per unit of surface grip
    // 1 / (2 R k) of an axle's tyres (R the radius, k the tread's contact
    // stiffness; m/N): with a tyre's load it scales the slip its force needs.
    std::array<double, 2> slipCompliance{};
};

std::unique_ptr<CarObject> FullCar(const char* code) {
    std::unique_ptr<CarObject> car = test::LoadTestCar(code);
    if (car) {
        car->fuel = car->fuelCapacity; // the flying lap starts near full
        car->UpdateMassProperties();
    }
    return car;
}

// The figures of the car report, and the tyres' static friction.
bool MeasurePointCar(const CarObject& car, PointCar& point) {
    datagen::StaticBalance balance;
    if (!datagen::ComputeStaticBalance(car, balance)) return false;
    point.mass = car.mass;
    point.power = car.engine.maxPower * car.drivetrainEfficiency;
    point.frontWeightShare = balance.frontPct / 100;
    double lift = 0;
    for (const AeroSurface& surface : car.aero)
        if (surface.flags & 1) lift += surface.lift;
    point.downforceFactor = std::max(-lift, 0.0);
    float rear = 0, front = 0;
    car.GetDownforceSplit(rear, front);
    point.frontAeroShare = rear + front != 0 ? front / (rear + front) : 0.5;
    point.frontDriven = car.driveAxles != DRIVE_REAR;
    point.rearDriven = car.driveAxles != DRIVE_FRONT;
    // Drag from the top speed: the power at the wheels is all spent there.
    const double top = car.topSpeedEstimate;
    const double rolling = kRollingLoss * point.mass * kGravity * top;
    point.dragFactor = std::max(point.power - rolling, 0.0) / (top * top * top);
    for (const CarWheel& wheel : car.wheels) {
        const int32_t axle = std::clamp(wheel.axleIndex, 0, 1);
        const CarAxle& a = car.axles[static_cast<size_t>(axle)];
        point.tyreType[axle] = a.tyreType;
        // The print's effective pressure at the static deflection, and the
        // friction the tyre model gives at it.
        const double d = std::max<double>(balance.tyreDeflection[static_cast<size_t>(axle)], 1e-3);
        const double effective = wheel.pressure / ((a.crownRadius * a.tyreRadius / (d * d)) * 0.001 + 1);
        point.pressureFactor[axle] = 960000.0 / (effective + 700000);
        const double stiffness = a.contactStiffnessFactor * wheel.pressure * 0.9;
        point.slipCompliance[axle] = stiffness > 0 ? 1 / (2 * a.tyreRadius * stiffness) : 0;
    }
    return point.mass > 0 && point.power > 0 && top > 0;
}

// The tyre model reaches a curve's peak at a slip of sqrt(load / (2 R k))
// times 0.35 times 1.5 times the peak's place along the curve: the slip at
// a place u along it is u times this factor times sqrt(load / (2 R k)).
constexpr double kSlipPerPeakScale = 1.5 * 0.35;

// The normalised slip at which the rising part of a friction curve reaches
// `mu`, or where the curve is highest when it never does: read from a table
// of the curve's inverse, made once.
double SlipForFriction(TyreCurveRow row, double mu) {
    constexpr int32_t kSteps = 512;
    struct Inverse {
        double highest = 0;                    // the curve's highest friction
        std::array<double, kSteps + 1> slip{}; // at highest * k / kSteps
    };
    static const std::array<Inverse, 4> inverses = [] {
        std::array<Inverse, 4> made{};
        for (size_t r = 0; r < made.size(); ++r) {
            const TyreFrictionCurve& curve = TyreFrictionCurves()[r];
            float top = 0;
            for (int32_t k = 1; k <= 64; ++k) {
                const float u = curve.step * static_cast<float>(k);
                if (curve.Lookup(u) > curve.Lookup(top)) top = u;
            }
            made[r].highest = curve.Lookup(top);
            for (int32_t k = 0; k <= kSteps; ++k) {
                const double target = made[r].highest * k / kSteps;
                double low = 0, high = top;
                for (int32_t step = 0; step < 40; ++step) {
                    const double mid = (low + high) / 2;
                    (curve.Lookup(static_cast<float>(mid)) < target ? low : high) = mid;
                }
                made[r].slip[static_cast<size_t>(k)] = high;
            }
        }
        return made;
    }();
    const Inverse& inverse = inverses[static_cast<size_t>(row)];
    const double at = std::clamp(mu / inverse.highest, 0.0, 1.0) * kSteps;
    const auto k = std::min(static_cast<int32_t>(at), kSteps - 1);
    const double w = at - k;
    return inverse.slip[static_cast<size_t>(k)] * (1 - w) + inverse.slip[static_cast<size_t>(k) + 1] * w;
}

struct LinePoint {
    double x = 0, y = 0, z = 0; // metres
    int32_t kind = 0;
    bool paved = true;
};

// Seconds for one lap of the closed line.
double EstimateLap(const PointCar& car, const std::vector<LinePoint>& line, double& length) {
    const size_t n = line.size();
    // distance: horizontal, to the next point; along: the same along the slope;
    // rise: the slope's sine, which gravity pulls back along; sag: the
    // vertical curvature (1/m, negative over a crest), which adds v² × sag
    // to every kilogram's load.
    std::vector<double> distance(n), along(n), rise(n), sag(n), curvature(n), limit(n);
    std::vector<double> grip(n); // the car's friction at each point, per axle weight-weighted
    length = 0;
    for (size_t i = 0; i < n; ++i) {
        const LinePoint &a = line[(i + n - 1) % n], &b = line[i], &c = line[(i + 1) % n];
        distance[i] = std::hypot(c.x - b.x, c.y - b.y);
        along[i] = std::hypot(distance[i], c.z - b.z);
        rise[i] = along[i] > 0 ? (c.z - b.z) / along[i] : 0;
        length += distance[i];
        const double ab = std::hypot(b.x - a.x, b.y - a.y), ac = std::hypot(c.x - a.x, c.y - a.y);
        const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        curvature[i] = ab * distance[i] * ac > 0 ? std::fabs(2 * cross) / (ab * distance[i] * ac) : 0;
        sag[i] = ab > 0 && distance[i] > 0
                     ? ((c.z - b.z) / distance[i] - (b.z - a.z) / ab) / ((ab + distance[i]) / 2)
                     : 0;
    }
    // An axle's load at speed v: its weight share, pressed by a sag or lifted
    // by a crest, and its downforce.
    const auto load = [&](size_t i, double share, double aeroShare, double v) {
        return std::max(
            car.mass * share * (kGravity + sag[i] * v * v) + car.downforceFactor * aeroShare * v * v, 0.0);
    };
    // Each axle's friction on the point's surface, and the lateral limit:
    // each axle carries its weight share of the cornering force.
    const auto axleFriction = [&](size_t i, int32_t axle) {
        const LinePoint& p = line[i];
        return TyreGrip(car.tyreType[axle], p.kind) * (p.paved ? kPavedFriction : kLooseFriction) *
               car.pressureFactor[axle];
    };
    const std::array<double, 2> weightShare{1 - car.frontWeightShare, car.frontWeightShare};
    const std::array<double, 2> aeroShare{1 - car.frontAeroShare, car.frontAeroShare};
    const double top = std::sqrt(car.power / std::max(car.dragFactor, 1e-6) / 1); // bounds the search below
    for (size_t i = 0; i < n; ++i) {
        double v2 = top * top * 4;
        double sumFriction = 0;
        for (int32_t axle = 0; axle < 2; ++axle) {
            const double mu = axleFriction(i, axle), m = car.mass * weightShare[axle];
            const double room = m * curvature[i] - mu * (car.downforceFactor * aeroShare[axle] + m * sag[i]);
            if (room > 0) v2 = std::min(v2, mu * m * kGravity / room);
            sumFriction += mu * weightShare[axle];
        }
        limit[i] = std::sqrt(v2);
        grip[i] = sumFriction;
    }
    // The grip left along the line once the corner takes its share.
    const auto longGrip = [&](size_t i, double v, bool drivenOnly) {
        double total = 0;
        for (int32_t axle = 0; axle < 2; ++axle) {
            if (drivenOnly && !(axle == 0 ? car.rearDriven : car.frontDriven)) continue;
            total += axleFriction(i, axle) * load(i, weightShare[axle], aeroShare[axle], v);
        }
        const double lateral = car.mass * v * v * curvature[i];
        const double all = grip[i] * load(i, 1, 1, v);
        const double left = all > lateral ? std::sqrt(1 - (lateral / all) * (lateral / all)) : 0;
        return total * left;
    };
    // Drag, the tyres' rolling loss, and a loose surface giving way under
    // the wheels' load (the surface's own drag figure).
    const auto resistance = [&](size_t i, double v) {
        return car.dragFactor * v * v + kRollingLoss * car.mass * kGravity +
               SurfaceKinds()[static_cast<size_t>(line[i].kind)].tyreValueB *
                   (car.mass * kGravity + car.downforceFactor * v * v);
    };
    // What the treads' slip costs at speed v while the driven axles push
    // with `drive` newtons. A tyre's force needs a slip that grows as the
    // force nears its friction, along the tyre model's friction curves, and a
    // loose surface needs far more slip than a paved one for the same force.
    // Each axle carries its weight share of the cornering force and the
    // driven ones the drive in proportion to their friction; the slip points
    // as the force does. Its forward part slides the tread at half the slip
    // times v, power the drive loses (`power`); its side part turns the
    // tyre's side force back by the slip angle, a drag on the car (`drag`).
    struct SlipCost {
        double power = 0, drag = 0;
    };
    const auto slipCost = [&](size_t i, double v, double drive) {
        const bool paved = line[i].paved;
        const double mu0 = paved ? kPavedFriction : kLooseFriction;
        std::array<double, 2> axleLoad{}, capacity{};
        double drivenCapacity = 0;
        for (int32_t axle = 0; axle < 2; ++axle) {
            axleLoad[axle] = load(i, weightShare[axle], aeroShare[axle], v);
            capacity[axle] = axleFriction(i, axle) * axleLoad[axle];
            if (axle == 0 ? car.rearDriven : car.frontDriven) drivenCapacity += capacity[axle];
        }
        SlipCost cost;
        for (int32_t axle = 0; axle < 2; ++axle) {
            if (capacity[axle] <= 0) continue;
            const bool driven = axle == 0 ? car.rearDriven : car.frontDriven;
            const double along = driven && drivenCapacity > 0 ? drive * capacity[axle] / drivenCapacity : 0;
            const double side = car.mass * weightShare[axle] * v * v * curvature[i];
            const double total = std::hypot(along, side);
            if (total <= 0) continue;
            const double share = std::min(total / capacity[axle], 1.0) * mu0;
            // The tyre blends its two curves by the slip's direction.
            const double sideways = (side / total) * (side / total);
            const double u =
                SlipForFriction(paved ? CURVE_LONGITUDINAL_PAVED : CURVE_LONGITUDINAL_LOOSE, share) *
                    (1 - sideways) +
                SlipForFriction(paved ? CURVE_LATERAL_PAVED : CURVE_LATERAL_LOOSE, share) * sideways;
            const double slip =
                u * std::sqrt(axleLoad[axle] / 2 * car.slipCompliance[axle]) * kSlipPerPeakScale;
            cost.power += v * slip * along * along / 2 / total;
            cost.drag += slip * side * side / total;
        }
        return cost;
    };
    // The driving force the engine's power gives at speed v, less what the
    // driven treads spend sliding; the side drag is not in it.
    const auto driveForce = [&](size_t i, double v) {
        double low = 0, high = car.power / v;
        for (int32_t k = 0; k < 24; ++k) {
            const double mid = (low + high) / 2;
            (mid * v + slipCost(i, v, mid).power > car.power ? high : low) = mid;
        }
        return low;
    };

    std::vector<double> v = limit;
    for (int32_t round = 0; round < 3; ++round) {
        for (size_t k = 0; k < 2 * n; ++k) { // forwards: power within the driven tyres' grip
            const size_t i = k % n, j = (i + 1) % n;
            const double speed = std::max(v[i], 1.0);
            const double drive = std::min(driveForce(i, speed), longGrip(i, speed, true));
            const double force = drive - resistance(i, speed) - slipCost(i, speed, drive).drag;
            const double a = force / car.mass - kGravity * rise[i];
            v[j] = std::min(v[j], std::sqrt(std::max(v[i] * v[i] + 2 * a * along[i], 1.0)));
        }
        for (size_t k = 2 * n; k > 0; --k) { // backwards: every tyre brakes, drag and a climb help
            const size_t j = k % n, i = (j + n - 1) % n;
            const double force = longGrip(j, v[j], false) + resistance(j, v[j]) + slipCost(j, v[j], 0).drag;
            const double b = force / car.mass + kGravity * rise[i];
            v[i] = std::min(v[i], std::sqrt(std::max(v[j] * v[j] + 2 * b * along[i], 1.0)));
        }
    }
    double seconds = 0;
    for (size_t i = 0; i < n; ++i) seconds += along[i] / std::max((v[i] + v[(i + 1) % n]) / 2, 0.5);
    return seconds;
}

struct LapRow {
    std::string configuration, car;
    int32_t row = 0; // catalogue row
    double measured = 0, estimate = 0, averageKmh = 0;
    double topKmh = 0; // the car's top speed, as the car report gives it
    bool oval = false; // a speedway's oval, flat out all the way round
};

class AiLapTimes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(kGeneratedData / "knw") ||
            !fs::is_regular_file(kGeneratedData / "wld/Harbour Ring.wld"))
            GTEST_SKIP() << "only the main build makes the content";
        folder = std::make_unique<test::GameFolder>();
        for (const char* sub : {"wld", "smx", "knw"}) fs::create_directories(fs::path("data") / sub);
        for (const char* sub : {"wld", "smx"})
            fs::copy(kGeneratedData / sub, fs::path("data") / sub, fs::copy_options::recursive);
        // The world reads only the path files of data/knw.
        for (const fs::directory_entry& entry : fs::directory_iterator(kGeneratedData / "knw"))
            if (entry.path().extension() == ".trs")
                fs::copy(entry.path(), fs::path("data/knw") / entry.path().filename());
        BuildTrigTables();
        test::UseTestCarBodies();
    }

    std::unique_ptr<test::GameFolder> folder;
};

// Laps measured outside the files, by configuration and car.
using MeasuredLaps = std::map<std::pair<std::string, std::string>, double>;

bool ReadMeasuredLaps(MeasuredLaps& laps) {
    const char* name = std::getenv("QV_AI_LAP_MEASURED");
    if (name == nullptr || *name == '\0') return false;
    std::ifstream in(name);
    // A run without a lap ("no lap", or a failure noted after '#') gives no
    // pair to check; it must not end the reading of the rows after it.
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        std::string configuration, car;
        double seconds = 0;
        if (row >> configuration >> car >> seconds) laps[{configuration, car}] = seconds;
    }
    return true;
}

// Every kit file's lap beside the estimate; configurations in the table's order.
std::vector<LapRow> MeasureAllFiles(std::string& problems) {
    MeasuredLaps measured;
    const bool outside = ReadMeasuredLaps(measured);
    std::map<std::string, std::vector<std::string>> carsByConfiguration;
    for (const fs::directory_entry& entry : fs::directory_iterator(kGeneratedData / "knw")) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() != ".knw" || name.find('_') == std::string::npos) continue;
        const std::string configuration = name.substr(0, name.find('_')),
                          car = name.substr(name.find('_') + 1);
        const bool listed = outside ? measured.count({configuration, car}) != 0
                                    : datagen::FindMeasuredAiLap(configuration, car) != nullptr;
        if (listed) carsByConfiguration[configuration].push_back(car);
    }
    std::vector<LapRow> rows;
    for (auto& [configuration, cars] : carsByConfiguration) {
        const int32_t track = FindTrackByCode(configuration.substr(0, 2).c_str());
        if (track < 0) {
            problems += configuration + ": no such track\n";
            continue;
        }
        const TrackTableEntry& entry = TrackTable()[static_cast<size_t>(track)];
        World world;
        ClearMessageLines();
        const int32_t config = configuration[2] - '0';
        const bool reversed = configuration.size() > 3 && configuration[3] == 'R';
        bool loaded = world.Open(entry.name, entry.code, false, 0, config, reversed, 0);
        WorldLoadResult result = LOAD_CONTINUES;
        while (loaded && result == LOAD_CONTINUES) result = world.LoadStep();
        if (!loaded || result != LOAD_FINISHED || world.timingPath == nullptr) {
            problems += configuration + ": the world does not load\n";
            continue;
        }
        const DrivePath& path = *world.timingPath;
        for (const std::string& code : cars) {
            const std::unique_ptr<CarObject> car = FullCar(code.c_str());
            PointCar point;
            AiKnowledge knowledge;
            const std::string file =
                (kGeneratedData / "knw" / (configuration + "_" + code + ".knw")).string();
            if (!car || !MeasurePointCar(*car, point) || !knowledge.Load(file.c_str(), path.loopNodeCount) ||
                !knowledge.BuildRacingLine(path, CarHalfTrack(*car))) {
                problems += configuration + " " + code + ": the car or its line does not load\n";
                continue;
            }
            std::vector<LinePoint> line;
            for (const AiLinePoint& p : knowledge.points)
                line.push_back({p.position.x / 65536.0, p.position.y / 65536.0, p.position.z / 65536.0,
                                p.usedKind, p.surfacePaved != 0});
            // The kit writes the table's laps into the files.
            const datagen::MeasuredAiLap* table = datagen::FindMeasuredAiLap(configuration, code);
            if (!outside && knowledge.lapTime != table->lapTime)
                problems += configuration + " " + code + ": the file's lap is not the table's\n";
            LapRow row{configuration, code, CarIndexForCode(code.c_str()),
                       outside ? measured[{configuration, code}] : table->lapTime};
            row.topKmh = car->topSpeedEstimate * 3.6;
            row.oval = entry.configNames[static_cast<size_t>(config - 1)] == &msg::ConfigOval;
            double length = 0;
            row.estimate = EstimateLap(point, line, length);
            row.averageKmh = length / row.measured * 3.6;
            rows.push_back(row);
        }
    }
    return rows;
}

// The rows once for both tests: each load of every configuration takes seconds.
const std::vector<LapRow>& AllFileRows(std::string& problems) {
    static std::string measuringProblems;
    static const std::vector<LapRow> rows = MeasureAllFiles(measuringProblems);
    problems = measuringProblems;
    return rows;
}

void PrintTableWhenAsked(const std::vector<LapRow>& rows) {
    const char* table = std::getenv("QV_AI_LAP_TABLE");
    if (table == nullptr || *table != '1') return;
    std::printf("%-5s %-4s %9s %9s %6s %7s\n", "conf", "car", "measured", "estimate", "ratio", "km/h");
    for (const LapRow& row : rows)
        std::printf("%-5s %-4s %9.2f %9.2f %6.3f %7.1f\n", row.configuration.c_str(), row.car.c_str(),
                    row.measured, row.estimate, row.measured / row.estimate, row.averageKmh);
    // Each track's spread of ratios.
    struct Spread {
        int32_t runs = 0;
        double lowest = 1e9, highest = 0, sum = 0;
    };
    std::map<std::string, Spread> tracks;
    for (const LapRow& row : rows) {
        Spread& spread = tracks[row.configuration.substr(0, 2)];
        const double ratio = row.measured / row.estimate;
        ++spread.runs;
        spread.lowest = std::min(spread.lowest, ratio);
        spread.highest = std::max(spread.highest, ratio);
        spread.sum += ratio;
    }
    for (const auto& [track, spread] : tracks)
        std::printf("%s: %d runs, ratio %.3f to %.3f, mean %.3f\n", track.c_str(), spread.runs, spread.lowest,
                    spread.highest, spread.sum / spread.runs);
}

TEST_F(AiLapTimes, NoLapBeatsTheEstimateAndTheCarsRankAsTheirClasses) {
    std::string problems;
    const std::vector<LapRow>& rows = AllFileRows(problems);
    EXPECT_EQ(problems, "");
    ASSERT_FALSE(rows.empty());
    PrintTableWhenAsked(rows);
    std::map<std::string, std::vector<const LapRow*>> byConfiguration;
    for (const LapRow& row : rows) {
        EXPECT_GE(row.measured / row.estimate, kFastestRatio)
            << row.configuration << " " << row.car << ": " << row.measured << " s measured, " << row.estimate
            << " s estimated";
        // 250 km/h bounds a road circuit's average; round a speedway's oval a
        // fast car stays near its top speed, so there only the top speed bounds it.
        const double fastest = row.oval ? row.topKmh : kFastestAverageKmh;
        EXPECT_TRUE(row.averageKmh >= kSlowestAverageKmh && row.averageKmh <= fastest)
            << row.configuration << " " << row.car << ": " << row.averageKmh << " km/h, at most " << fastest;
        byConfiguration[row.configuration].push_back(&row);
    }
    for (const auto& [configuration, laps] : byConfiguration) {
        const LapRow* fastest =
            *std::min_element(laps.begin(), laps.end(),
                              [](const LapRow* a, const LapRow* b) { return a->measured < b->measured; });
        const bool vortexRaces =
            std::any_of(laps.begin(), laps.end(), [](const LapRow* r) { return r->car == "VV8"; });
        if (vortexRaces) {
            EXPECT_EQ(fastest->car, "VV8") << configuration;
        }
        const auto hatch =
            std::find_if(laps.begin(), laps.end(), [](const LapRow* r) { return r->car == "MHA"; });
        if (hatch == laps.end()) continue;
        for (const LapRow* row : laps) {
            if (row->row >= 0 && ((kCarMaskRace >> row->row) & 1u) != 0) {
                EXPECT_GT((*hatch)->measured, row->measured) << configuration << ": MHA against " << row->car;
            }
        }
    }
}

// The estimate leaves out what the driven car loses (load transfer, the
// tread's uneven load, a cold tyre, the driver's corrections), so a measured
// lap is slower, but by no more than a fifth.
TEST_F(AiLapTimes, NoLapIsMoreThanAFifthSlowerThanTheEstimate) {
    std::string problems;
    const std::vector<LapRow>& rows = AllFileRows(problems);
    ASSERT_FALSE(rows.empty());
    for (const LapRow& row : rows)
        EXPECT_LE(row.measured / row.estimate, kSlowestRatio)
            << row.configuration << " " << row.car << ": " << row.measured << " s measured, " << row.estimate
            << " s estimated";
}

} // namespace
} // namespace qv
