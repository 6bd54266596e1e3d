// The car step gives the same bits in every build: two cars on Harbour Ring
// for 60 s from scripted controls, one running into the other, then off the
// road over the kerb and the gravel into the wall.
#include "core/det_math.h"
#include "race/race_state.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/bits_hash.h"
#include "tests/support/harbour_ring.h"
#include "tests/support/test_cars.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/physics_object_list.h"
#include "world/surface_kind.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qv {
namespace {

// The value hash.value must end with after the whole run. It depends on what HashCar adds and on
// how often the loop calls it, so a deliberate change to the car step or to the sampling needs a
// new constant; the failing check prints it in hex.
constexpr uint64_t kCarStepHash = 0x2e10732d92129cc7ull;

// Counts are per step and per point or wheel, so one long scrape adds many. They show only that
// the run met each case.
struct Events {
    int32_t carContacts = 0;
    int32_t wallContacts = 0;
    int32_t kerbWheels = 0;
    int32_t gravelWheels = 0;
};

// Looks at one car's own points and wheels; the loop calls it twice with the cars swapped, so a
// hit between them can count from both sides.
void CountEvents(const CarObject& car, const CarObject& other, Events& events) {
    for (const ContactPoint& point : car.points) {
        if (point.state == CONTACT_FREE) continue;
        if (point.probe.otherBody == &other) ++events.carContacts;
        const int32_t kind = ProbeSurfaceKind(point.probe);
        if (point.probe.surface && (kind == 6 || kind == 10 || kind == 9)) ++events.wallContacts;
    }
    for (const CarWheel& wheel : car.wheels) {
        if (!wheel.inContact) continue;
        if (wheel.contactSurface == 7) ++events.kerbWheels;
        if (wheel.contactSurface == 3 || wheel.contactSurface == 4) ++events.gravelWheels;
        // A tyre's side against a surface counts as a wall contact too, on top of the body points
        // above.
        if (wheel.sideContact && wheel.shoulder.probe.surface) ++events.wallContacts;
    }
}

// The hash runs on across calls, so the value returned covers everything added so far and not this
// car alone.
uint64_t HashCar(const CarObject& car, test::BitsHash& hash) {
    hash.Add(car.position);
    hash.Add(car.orientation);
    hash.Add(car.velocity);
    hash.Add(car.angularMomentum);
    for (const CarWheel& wheel : car.wheels) {
        hash.Add(wheel.spin);
        hash.Add(wheel.compression);
        for (float heat : wheel.segments[0].bulkHeat) hash.Add(heat);
    }
    hash.Add(car.engine.engineSpeed);
    return hash.value;
}

TEST(CarStep, CarStepDeterminism) {
    World world;
    std::string error;
    ASSERT_TRUE(test::LoadHarbourRing(world, error)) << error;
    auto first = test::LoadTestCar("TA2");
    auto second = test::LoadTestCar("FGR");
    ASSERT_TRUE(first && second);
    FixedVec3 place;
    float heading = 0;
    world.GetStartPlace(place, heading, 0);
    // Radians to a 16-bit turn, 65536 to the circle: a quarter turn, 1.5708, gives 16384. The cast
    // wraps a negative heading, so -1.5708 becomes 49152.
    const auto turn = static_cast<uint16_t>(std::lrint(heading * (65536 / 6.28318531f)));
    datagen::PutCarDown(*first, place, turn);
    // The second car 9 m behind the first along its heading.
    const FixedVec3 behind{place.x + static_cast<int32_t>(std::lrint(dmath::Sin(heading) * 9 * 65536)),
                           place.y - static_cast<int32_t>(std::lrint(dmath::Cos(heading) * 9 * 65536)), 0};
    datagen::PutCarDown(*second, behind, turn);

    PhysicsObjectList list;
    // The global points at a local list, so it is set back to null before the test ends.
    g_currentPhysicsList = &list;
    datagen::LentRaceState().step = 1;
    datagen::TestDriver drivers[2];
    drivers[0].Start(*first, 0);
    drivers[1].Start(*second, 1);
    for (datagen::TestDriver& driver : drivers) {
        driver.course = datagen::TestDriver::COURSE_PATH;
        driver.path = world.FollowerContext().path;
    }
    list.AddRaceCars();
    drivers[0].targetSpeed = 8;
    // Twice the first car's speed from 9 m behind: the gap closes at up to 8 m/s and the second
    // car runs into the first.
    drivers[1].targetSpeed = 16;

    test::BitsHash hash;
    Events events;
    for (int32_t step = 0; step < 6000; ++step) {
        const float t = static_cast<float>(step) * 0.01f;
        if (step == 1000) drivers[0].targetSpeed = drivers[1].targetSpeed = 40;
        drivers[0].Step();
        drivers[1].Step();
        if (t >= 25 && t < 29) {
            // The first car turns off the road to the right, still on the throttle.
            first->controls[CTRL_STEER] = 65535;
            first->controls[CTRL_THROTTLE] = 40000;
            first->controls[CTRL_BRAKE] = 0;
        }
        {
            const test::AllocationCounter allocations; // the step allocates nothing
            list.Step(step % 2); // every other step records the near objects
            // Steps 0 to 100 may allocate while buffers grow to their working size.
            if (step > 100) {
                EXPECT_EQ(allocations.Count(), 0) << step;
            }
        }
        ++g_raceState->step;
        CountEvents(*first, *second, events);
        CountEvents(*second, *first, events);
        if (step % 10 == 0) {
            HashCar(*first, hash);
            HashCar(*second, hash);
        }
    }
    EXPECT_GT(second->nearObjects.count, 0); // the track's objects round the car
    list.Clear();
    g_currentPhysicsList = nullptr;
    datagen::ReturnLentRaceSlots();
    // Without these checks the hash could still match on a run that never touched a car, wall,
    // kerb or gravel.
    EXPECT_GT(events.carContacts, 0);
    EXPECT_GT(events.wallContacts, 0);
    EXPECT_GT(events.kerbWheels, 0);
    EXPECT_GT(events.gravelWheels, 0);
    EXPECT_EQ(hash.value, kCarStepHash) << std::hex << hash.value;
}

} // namespace
} // namespace qv
