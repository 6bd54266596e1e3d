// The physics list's step on eight threads gives the same bits as on one: a
// table of scenes on Harbour Ring, one for each kind of write a body's step
// makes outside its own state (pushes on another body, wake requests, skid
// marks and particles, the race rules of a reset and of a car coming to rest,
// the slipstream's reads of the car ahead), each run serially and on eight
// threads, with every body, the marks, the particles and the cars' race
// fields hashed every tenth step.
#include "core/det_math.h"
#include "core/settings.h"
#include "core/worker_pool.h"
#include "race/race_state.h"
#include "tests/support/bits_hash.h"
#include "tests/support/harbour_ring.h"
#include "tests/support/test_bodies.h"
#include "tests/support/test_cars.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_marks.h"
#include "vehicle/physics_object_list.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

// A scene being run: its cars, their drivers and the free bodies beside them.
struct Run {
    World world;
    std::vector<std::unique_ptr<CarObject>> cars;
    std::vector<datagen::TestDriver> drivers;
    std::vector<std::unique_ptr<RigidBody>> bodies;
    FixedVec3 start;    // the first grid place
    float heading = 0;  // the grid's, radians
    bool evidence = false; // the scene did what it is there for
    int32_t marks = 0;     // skid segments laid before the last step

    // A point `ahead` metres along the grid's heading and `right` to its right.
    FloatVec3 Ahead(float ahead, float right = 0) const {
        const float s = dmath::Sin(heading), c = dmath::Cos(heading);
        return {static_cast<float>(start.x) / 65536 - s * ahead + c * right,
                static_cast<float>(start.y) / 65536 + c * ahead + s * right, static_cast<float>(start.z) / 65536};
    }
    // A car of the catalogue at `ahead` metres along the grid, its driver
    // following the path at `speed`.
    CarObject& AddCar(const char* code, float ahead, float speed) {
        cars.push_back(test::LoadTestCar(code));
        CarObject& car = *cars.back();
        const FloatVec3 at = Ahead(ahead);
        datagen::PutCarDown(car, test::FixedPoint(at),
                            static_cast<uint16_t>(std::lrint(heading * (65536 / 6.28318531f))));
        drivers.emplace_back();
        datagen::TestDriver& driver = drivers.back();
        driver.Start(car, static_cast<int32_t>(cars.size()) - 1);
        driver.course = datagen::TestDriver::COURSE_PATH;
        driver.path = world.FollowerContext().path;
        driver.targetSpeed = speed;
        return car;
    }
    // The ground under the first car's wheels (the grid is level), metres.
    float GroundZ() const {
        const CarObject& car = *cars.front();
        const CarWheel& wheel = car.wheels.front();
        return static_cast<float>(car.position.z) / 65536 + wheel.pivotPoint.z + wheel.hubOffset.z;
    }
    // A free box of the half sizes standing on the road at `centre` (x and y).
    RigidBody& AddBox(const FloatVec3& halfSize, FloatVec3 centre) {
        bodies.push_back(std::make_unique<RigidBody>());
        RigidBody& box = *bodies.back();
        centre.z = GroundZ() + halfSize.z;
        test::MakeFreeBox(box, halfSize, centre, 40);
        return box;
    }
};

// Every tread segment of the car's tyres hotter than twice its best
// temperature: each wheel in contact throws smoke.
void OverheatTyres(CarObject& car) {
    for (CarWheel& wheel : car.wheels) {
        const CarAxle& axle = car.axles[wheel.axleIndex];
        const float celsius = 2 * TyreTypeTable()[static_cast<size_t>(axle.tyreType)].optimalTemperature + 50;
        const float surfaceMass = axle.bandArea * kRubberDensity * kRubberHeat * axle.tyreRadius * 0.001f;
        for (TyreSegment& segment : wheel.segments) segment.surfaceHeat.fill((celsius + 273.15f) * surfaceMass);
    }
}

struct Scene {
    const char* name;
    int32_t steps;
    std::function<void(Run&)> setUp;
    // Before each step; also looks for the scene's evidence.
    std::function<void(Run&, int32_t step)> beforeStep;
};

void HashBody(const RigidBody& body, test::BitsHash& hash) {
    hash.Add(body.position);
    hash.Add(body.orientation);
    hash.Add(body.velocity);
    hash.Add(body.angularMomentum);
    hash.Add(body.impulse);
    hash.Add(body.angularImpulse);
    hash.Add(static_cast<int32_t>(body.awake | body.wakeRequest << 1));
}

void HashCar(const CarObject& car, test::BitsHash& hash) {
    HashBody(car, hash);
    for (const CarWheel& wheel : car.wheels) {
        hash.Add(wheel.spin);
        hash.Add(wheel.compression);
        hash.Add(wheel.forwardDeflection);
        hash.Add(wheel.lateralDeflection);
        for (float heat : wheel.segments[0].bulkHeat) hash.Add(heat);
    }
    hash.Add(car.engine.engineSpeed);
    hash.Add(car.speed);
    hash.Add(car.gForce);
    hash.Add(car.pathNode);
    hash.Add(car.race.lateralOffset);
    hash.Add(static_cast<int32_t>(car.resetWaiting | car.resetPending << 1 | car.standstill << 2));
    hash.Add(car.dentCount);
    for (const AeroSurface& surface : car.aero) hash.Add(surface.localAir);
}

// What the wheels lay and throw, hashed in the order they do it.
class RecordedMarks final : public WheelMarkListener {
public:
    test::BitsHash hash;
    int32_t segments = 0;
    int32_t particles = 0;

    int32_t AddSkidSegment(const FixedVec3& left, const FixedVec3& right, float strength, int32_t previous,
                           int32_t pathNode) override {
        hash.Add(left);
        hash.Add(right);
        hash.Add(strength);
        hash.Add(previous);
        hash.Add(pathNode);
        return segments++;
    }
    void EndSkidMark(int32_t index) override { hash.Add(-1 - index); }
    bool AddParticle(const FixedVec3& position, const std::array<int32_t, 3>& velocity,
                     const std::array<int32_t, 2>& shape, const std::array<uint8_t, 4>& colour,
                     int32_t life) override {
        hash.Add(position);
        for (int32_t v : velocity) hash.Add(v);
        for (int32_t v : shape) hash.Add(v);
        for (uint8_t v : colour) hash.Add(int32_t{v});
        hash.Add(life);
        ++particles;
        return true;
    }
};

RecordedMarks g_marks;

// The scene stepped as the game session steps the list; the hash of its states.
uint64_t RunScene(const Scene& scene, int32_t threads, bool& evidence) {
    SetSimulationThreads(threads);
    const ConfigSettings saved = g_settings;
    g_settings.dustLod = 1; // every fourth step a particle
    Run run;
    std::string error;
    EXPECT_TRUE(test::LoadHarbourRing(run.world, error)) << error;
    run.world.GetStartPlace(run.start, run.heading, 0);
    g_marks = RecordedMarks();
    SetWheelMarkListener(&g_marks);
    datagen::ReturnLentRaceSlots();
    datagen::LentRaceState().step = 1;
    scene.setUp(run);
    PhysicsObjectList list;
    g_currentPhysicsList = &list;
    list.AddRaceCars();
    for (const auto& body : run.bodies) list.Push(body.get());
    test::BitsHash hash;
    for (int32_t step = 0; step < scene.steps; ++step) {
        for (datagen::TestDriver& driver : run.drivers) driver.Step();
        scene.beforeStep(run, step);
        list.Step(step % 2);
        ++g_raceState->step;
        if (step % 10 != 0) continue;
        for (const auto& car : run.cars) HashCar(*car, hash);
        for (const auto& body : run.bodies) HashBody(*body, hash);
        hash.Add(static_cast<uint32_t>(g_marks.hash.value));
        hash.Add(static_cast<uint32_t>(g_marks.hash.value >> 32));
    }
    list.Clear();
    g_currentPhysicsList = nullptr;
    datagen::ReturnLentRaceSlots();
    SetWheelMarkListener(nullptr);
    g_settings = saved;
    evidence = run.evidence;
    return hash.value;
}

bool TouchesBody(const CarObject& car, const RigidBody& other) {
    for (const ContactPoint& point : car.points)
        if (point.touching && point.probe.otherBody == &other) return true;
    return false;
}

const std::vector<Scene>& Scenes() {
    static const std::vector<Scene> scenes = {
        {"two cars in contact", 500,
         [](Run& run) {
             run.AddCar("TA2", 9, 8);
             run.AddCar("FGR", 0, 16);
         },
         [](Run& run, int32_t) {
             run.evidence = run.evidence || TouchesBody(*run.cars[1], *run.cars[0]) ||
                            TouchesBody(*run.cars[0], *run.cars[1]);
         }},
        {"a car against a movable object", 400,
         [](Run& run) {
             run.AddCar("OGT", 0, 12);
             run.AddCar("TCU", -12, 10);
             run.AddBox({0.3f, 0.3f, 0.3f}, run.Ahead(25, 2.5f));
         },
         [](Run& run, int32_t) {
             run.evidence = run.evidence || TouchesBody(*run.cars[0], *run.bodies[0]);
         }},
        {"a car on a movable object", 300,
         [](Run& run) {
             // The first car starts with its front left wheel on a box.
             CarObject& car = run.AddCar("FGT", 0, 6);
             run.AddCar("TA6", -12, 8);
             const FloatVec3 half{0.5f, 0.5f, 0.15f};
             for (const CarWheel& wheel : car.wheels) {
                 if (wheel.axleIndex != 1 || wheel.side > 0) continue;
                 const FloatVec3 under = Mul(car.orientation, Add(wheel.pivotPoint, wheel.hubOffset));
                 run.AddBox(half, Add(test::Metres(car.position), under));
             }
             car.position.z += static_cast<int32_t>(2 * half.z * 65536) + 1024;
             car.predictedPosition = car.position;
         },
         [](Run& run, int32_t) {
             for (const CarWheel& wheel : run.cars[0]->wheels)
                 run.evidence = run.evidence || wheel.ground.probe.otherBody == run.bodies[0].get();
         }},
        {"skid marks and particles from several cars in one step", 450,
         [](Run& run) {
             run.AddCar("OGT", 0, 30);
             run.AddCar("FGT", -10, 30);
             run.AddCar("AF8", -20, 30);
         },
         [](Run& run, int32_t step) {
             // Hard on the brakes with tyres hot enough to smoke.
             for (datagen::TestDriver& driver : run.drivers) driver.brakeOnly = step >= 350;
             if (step == 400)
                 for (const auto& car : run.cars) OverheatTyres(*car);
             run.evidence = run.evidence || (g_marks.segments - run.marks >= 2 && g_marks.particles > 0);
             run.marks = g_marks.segments;
         }},
        {"a reset and a car coming to rest in the same steps", 400,
         [](Run& run) {
             run.AddCar("OCO", 0, 14);
             run.AddCar("TAT", -10, 14);
             // The third stands with its engine off, its brakes on.
             CarObject& standing = run.AddCar("MHA", -35, 0);
             run.drivers.back().brakeOnly = true;
             standing.engine.Stop();
             standing.engine.engineSpeed = 0;
         },
         [](Run& run, int32_t step) {
             // The second car halts for a reset as the third comes to rest.
             if (step == 120) run.cars[1]->HaltForReset();
             run.evidence = run.evidence || (run.cars[1]->resetWaiting && !run.cars[2]->awake);
         }},
        {"a slipstream", 600,
         [](Run& run) {
             run.AddCar("VV8", 6, 40);
             run.AddCar("VV8", 0, 40);
         },
         [](Run& run, int32_t) {
             for (const AeroSurface& surface : run.cars[1]->aero)
                 run.evidence = run.evidence || ((surface.flags & 1) && (surface.localAir.x != run.cars[1]->wind.x ||
                                                                          surface.localAir.y != run.cars[1]->wind.y));
         }},
    };
    return scenes;
}

TEST(ParallelStep, EveryKindOfWriteGivesTheSameBitsOnEightThreadsAsOnOne) {
    test::UseTestCarBodies();
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        bool serialEvidence = false, parallelEvidence = false;
        const uint64_t serial = RunScene(scene, 1, serialEvidence);
        const uint64_t parallel = RunScene(scene, 8, parallelEvidence);
        EXPECT_TRUE(serialEvidence) << "the scene never showed what it is there for";
        EXPECT_EQ(parallel, serial) << std::hex << parallel << " against " << serial;
    }
    SetSimulationThreads(DefaultSimulationThreads());
}

} // namespace
} // namespace qv
