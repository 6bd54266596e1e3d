/*
 * Drives the catalogue cars in simulation and prints one tab-separated row of figures for each car
 * that loads. RunCarDynamics loads the cars once, then makes two passes with a fresh world in
 * each: the straight for every loaded car, then the skid pad. Cars and figures share the
 * catalogue's index from loading to printing. Both measuring functions publish a local physics
 * list through g_currentPhysicsList, begin a run with PutDown, set the driver's course and then
 * advance in 10 ms steps, which also count up the shared race state's step.
 */
#include "tools/datagen/car_dynamics.h"

#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/det_math.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "race/race_state.h"
#include "tools/datagen/test_driver.h"
#include "tools/datagen/track/openfield.h"
#include "tools/datagen/track/track_files.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_loading.h"
#include "vehicle/physics_object_list.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qv::datagen {
namespace {

constexpr int32_t kOpenfieldRow = 3;
constexpr int32_t kDragStripConfig = 3;
constexpr int32_t kSkidPadConfig = 2;
// Sizes the Openfield design and also bounds the run: MeasureStraight stops 200 m short, at x =
// 9800, which leaves 10030 m from the start line.
constexpr double kStraightEnd = 10000;
constexpr float kHundred = 100 / 3.6f;
// Headings count 65536 to the turn, anticlockwise from +y, so three quarters of a turn is 49152
// and points along +x.
constexpr uint16_t kFacingPlusX = 49152; // a quarter turn clockwise from +y
constexpr int32_t kStepsPerSecond = 100;
// The drag strip's start line: 120 m from its beginning at x = -350, along y = -170.
constexpr double kStartX = -230, kStartY = -170;
constexpr double kPadX = 0, kPadY = 230;
constexpr float kPadRadius = 40;
constexpr float kPadBand = 1.5f; // held within this of the radius, m

// Positions are 16.16 fixed point. Near the end of the straight a float still resolves about 1 mm,
// enough for these distances.
FloatVec3 Metres(const FixedVec3& p) {
    return {static_cast<float>(p.x) / 65536, static_cast<float>(p.y) / 65536,
            static_cast<float>(p.z) / 65536};
}

FixedVec3 Fixed(double x, double y) {
    return {static_cast<int32_t>(std::lrint(x * 65536)), static_cast<int32_t>(std::lrint(y * 65536)), 0};
}

// One 10 ms step of the list with the driver's controls.
void Step(PhysicsObjectList& list, TestDriver& driver) {
    // The driver goes first so that the list moves the car on the controls chosen for this step,
    // not those of the step before.
    driver.Step();
    list.Step(0);
    ++LentRaceState().step;
}

// Puts the car down, lets it settle with the brakes on and starts the driver.
void PutDown(CarObject& car, PhysicsObjectList& list, TestDriver& driver, const FixedVec3& at,
             uint16_t heading) {
    PutCarDown(car, at, heading);
    // MeasureStraight calls this twice with one list, so the list is emptied before the car goes
    // in again.
    list.Clear();
    list.Push(&car);
    // A new driver wipes the course, speed and aim of the run before. Callers must therefore set
    // those fields after PutDown, or they are lost here.
    driver = TestDriver();
    driver.Start(car, 0);
    driver.brakeOnly = true;
    for (int32_t i = 0; i < kStepsPerSecond; ++i) Step(list, driver);
    driver.brakeOnly = false;
}

} // namespace

void MeasureStraight(CarObject& car, const FixedVec3& start, CarDynamics& out) {
    PhysicsObjectList list;
    g_currentPhysicsList = &list;
    TestDriver driver;
    const float endX = static_cast<float>(kStraightEnd) - 200;

    // 0-100 km/h and the top speed: full throttle from the engine idling.
    PutDown(car, list, driver, start, kFacingPlusX);
    driver.course = TestDriver::COURSE_LINE;
    driver.origin = start;
    driver.direction = {1, 0, 0};
    driver.lookAhead = 15;
    // In m/s and far beyond reach, so the driver has no cause to lift off.
    driver.targetSpeed = 1000;
    std::deque<float> lastTwoSeconds;
    // Zero doubles as the mark for "not reached yet", which lets the loop record the first
    // crossing and leave it alone afterwards.
    out.zeroTo100 = 0;
    for (int32_t step = 1; step < 600 * kStepsPerSecond && Metres(car.position).x < endX; ++step) {
        Step(list, driver);
        // A car waiting for a reset ends the run before its speed is recorded, so the top speed
        // stays that of the previous step.
        if (car.resetWaiting) break;
        if (out.zeroTo100 == 0 && car.speed >= kHundred)
            out.zeroTo100 = static_cast<float>(step) / kStepsPerSecond;
        lastTwoSeconds.push_back(car.speed);
        // 201 samples span 200 steps, exactly 2 s from front to back.
        if (static_cast<int32_t>(lastTwoSeconds.size()) > 2 * kStepsPerSecond + 1) lastTwoSeconds.pop_front();
        out.topSpeed = car.speed * 3.6f;
        // The speed has levelled off when 2 s add less than 0.1 m/s, a mean of 0.05 m/s². The 5
        // m/s floor keeps a car that is still getting away from ending the run.
        if (static_cast<int32_t>(lastTwoSeconds.size()) > 2 * kStepsPerSecond && car.speed > 5 &&
            lastTwoSeconds.back() - lastTwoSeconds.front() < 0.05f * 2) {
            break;
        }
    }

    // 100-0 km/h: from a steady 100 km/h, the brake fully on.
    PutDown(car, list, driver, start, kFacingPlusX);
    driver.course = TestDriver::COURSE_LINE;
    driver.origin = start;
    driver.direction = {1, 0, 0};
    driver.lookAhead = 15;
    driver.targetSpeed = kHundred;
    int32_t steady = 0;
    for (int32_t step = 0; step < 120 * kStepsPerSecond && steady < 2 * kStepsPerSecond; ++step) {
        Step(list, driver);
        // One step outside 27.48 to 28.08 m/s starts the count again, so braking begins after 200
        // consecutive steady steps. A car that does not manage this in 120 s keeps a distance of
        // 0.
        steady = std::fabs(car.speed - kHundred) < 0.3f ? steady + 1 : 0;
    }
    out.brake100 = 0;
    if (steady >= 2 * kStepsPerSecond) {
        const FloatVec3 from = Metres(car.position);
        driver.brakeOnly = true;
        // Ends below 0.5 m/s rather than at exact rest, or after 30 s.
        for (int32_t step = 0; step < 30 * kStepsPerSecond && car.speed >= 0.5f; ++step) Step(list, driver);
        const FloatVec3 to = Metres(car.position);
        out.brake100 = std::sqrt((to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y));
    }
    // The list is local and holds a pointer to the caller's car, so both are let go before
    // returning.
    list.Clear();
    g_currentPhysicsList = nullptr;
}

void MeasureSkidPad(CarObject& car, const FixedVec3& centre, float radius, CarDynamics& out) {
    PhysicsObjectList list;
    g_currentPhysicsList = &list;
    TestDriver driver;
    const FloatVec3 c = Metres(centre);
    // On the ring a little south of east, facing along it anticlockwise.
    const float angle = -0.3f;
    // For a 40 m radius this is 38.2 m east and 11.8 m south of the centre. The heading equals the
    // position angle, as the anticlockwise tangent lies a quarter turn on and headings start from
    // +y: -0.3 rad becomes 62407.
    const FixedVec3 at{centre.x + static_cast<int32_t>(std::lrint(radius * dmath::Cos(angle) * 65536)),
                       centre.y + static_cast<int32_t>(std::lrint(radius * dmath::Sin(angle) * 65536)), 0};
    PutDown(car, list, driver, at,
            static_cast<uint16_t>(std::lrint((angle + 6.28318531f) * (65536 / 6.28318531f))));
    driver.course = TestDriver::COURSE_CIRCLE;
    driver.origin = centre;
    driver.radius = radius;
    driver.lookAhead = 4;
    driver.targetSpeed = 10;
    struct Sample {
        float speed, r;
    };
    std::deque<Sample> window; // the last 5 s, all within the band
    out.skidPadG = out.skidPadRoll = 0;
    float best = 0, bestRadius = radius;
    int32_t outside = 0;
    // At most 500 s, in which the target climbs from 10 to 35 m/s.
    for (int32_t step = 0; step < 500 * kStepsPerSecond; ++step) {
        // The speed asked for rises by 0.05 m/s each second.
        driver.targetSpeed += 0.05f / kStepsPerSecond;
        Step(list, driver);
        const FloatVec3 p = Metres(car.position);
        const float r = std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y));
        if (std::fabs(r - radius) > kPadBand) {
            // A hold must be unbroken, so leaving the band discards the samples gathered so far.
            window.clear();
            // Over 5 s outside without a break means the car has lost the ring. The 12 m/s
            // condition, met after 40 s, forgives wandering while it first settles.
            if (++outside > 5 * kStepsPerSecond && driver.targetSpeed > 12) break;
            continue;
        }
        outside = 0;
        window.push_back({car.speed, r});
        if (static_cast<int32_t>(window.size()) > 5 * kStepsPerSecond) window.pop_front();
        if (static_cast<int32_t>(window.size()) < 5 * kStepsPerSecond) continue;
        // The slowest sample counts as the speed held, so a brief peak cannot raise the figure.
        float held = 1e9f, sumR = 0;
        for (const Sample& s : window) {
            held = std::min(held, s.speed);
            sumR += s.r;
        }
        if (held > best) {
            best = held;
            bestRadius = sumR / static_cast<float>(window.size());
            // The pad is level, so the body's tilt is its roll.
            out.skidPadRoll =
                dmath::Acos(std::clamp(car.orientation.m[2][2], -1.0f, 1.0f)) * (180 / 3.14159265f);
        }
    }
    // With 19 m/s held at a mean radius of 40 m this is 361 / 392.4 = 0.92 g. Without a full hold
    // best is 0 and so is the result.
    out.skidPadG = best * best / (bestRadius * 9.81f);
    list.Clear();
    g_currentPhysicsList = nullptr;
}

int RunCarDynamics() {
    std::string failed;
    if (!LoadCarBodyModels(failed)) {
        std::fprintf(stderr, "quivra-datagen: cannot load %s\n", failed.c_str());
        return 1;
    }
    BuildTrigTables();
    std::vector<CarDynamics> figures(CarCatalogue().size());
    std::vector<std::unique_ptr<CarObject>> cars;
    int result = 0;
    for (const CarCatalogueEntry& entry : CarCatalogue()) {
        auto car = std::make_unique<CarObject>();
        if (!LoadCarDefinition(*car, entry.fullName, 0, 0, 0, nullptr, 0, nullptr, 0, "", false)) {
            std::fprintf(stderr, "quivra-datagen: %s does not load\n", entry.code);
            result = 1;
            // The empty slot keeps later cars in line with the catalogue and the figures; the
            // loops below skip it.
            car.reset();
        }
        cars.push_back(std::move(car));
    }
    for (int32_t pass = 0; pass < 2; ++pass) {
        World world;
        std::string error;
        const bool straight = pass == 0;
        if (!track::LoadDesignFromMemory(world, track::OpenfieldDesign(kStraightEnd), kOpenfieldRow,
                                         straight ? kDragStripConfig : kSkidPadConfig, error)) {
            std::fprintf(stderr, "quivra-datagen: Openfield: %s\n", error.c_str());
            return 1;
        }
        for (size_t i = 0; i < cars.size(); ++i) {
            if (!cars[i]) continue;
            ReturnLentRaceSlots();
            // The step count starts at the same value for each run, whatever the cars before it
            // used.
            LentRaceState().step = 1;
            if (straight)
                MeasureStraight(*cars[i], Fixed(kStartX, kStartY), figures[i]);
            else
                MeasureSkidPad(*cars[i], Fixed(kPadX, kPadY), kPadRadius, figures[i]);
        }
        ReturnLentRaceSlots();
        world.Clear();
    }
    std::printf("code\tclass\tt_0_100_s\ttop_speed_kmh\tbrake_100_0_m\tskidpad_g\tskidpad_roll_deg\n");
    for (size_t i = 0; i < cars.size(); ++i) {
        if (!cars[i]) continue;
        const CarDynamics& f = figures[i];
        std::printf("%s\t%d\t%.2f\t%.1f\t%.1f\t%.3f\t%.1f\n", CarCatalogue()[i].code, cars[i]->vehicleClass,
                    f.zeroTo100, f.topSpeed, f.brake100, f.skidPadG, f.skidPadRoll);
    }
    // The cars are destroyed before the body models they were loaded with are freed.
    cars.clear();
    FreeCarBodyModels();
    return result;
}

} // namespace qv::datagen
