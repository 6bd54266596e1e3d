/*
 * Checks a car's mass, centre of mass and inertia by building one car by hand and summing the same
 * car again in double precision from plain boxes and rods. The mass tests start from
 * BuildFixtureCar, change a flag or a position where needed, and then run pass 1 of
 * ComputeMassProperties, followed by pass 2 where the inertia or the fuel is checked. The expected
 * numbers are worked out by hand from the fixture's values, so a change to the fixture has to be
 * carried into FixtureParts, the mass table and the mirror test. The last tests check dents,
 * refuelling and resets on bare cars without the fixture.
 */
#include "vehicle/car_object.h"

#include "core/fixed_point.h"
#include "race/vehicle_class_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace qv {
namespace {

// A car as the mass properties see it, set up by hand.
void BuildFixtureCar(CarObject& car) {
    car.vehicleClass = VCLASS_SALOON;
    // With this flag the 40 litres below stand; without it the capacity is worked out from the
    // tank's box, as a later test checks.
    car.flags = CARFLAG_FUEL_CAPACITY;
    car.fuelCapacity = 40;
    car.engine.SetDefaults();
    car.engine.displacement = 1600;
    car.enginePosition = {0.1f, 1.2f, 0.05f};
    car.tankPoint = {0.2f, -1.1f, -0.1f};
    car.seatOffset = {0.3f, -0.3f, -0.15f};
    car.pointMassPosition = {0, 0.2f, -0.25f};
    car.pointMass = 20;
    car.driverBody = 0;
    auto point = [](float x, float y, float z) {
        BodyPointRecord p;
        // Body points are stored in fixed point; rounding rather than truncating keeps each within
        // half a unit of the metres given.
        p.position = {int32_t(std::lround(x * kFixedOne)), int32_t(std::lround(y * kFixedOne)),
                      int32_t(std::lround(z * kFixedOne))};
        return p;
    };
    // The links below refer to these points by index: 0 at the front right, 1 at the rear right.
    // The left side has no points of its own and comes from mirroring.
    car.pointInfo = {point(0.7f, 1.5f, 0), point(0.6f, -1.5f, 0.25f)};
    BodyPointLink pair;
    pair.first = 0;
    pair.second = 1;
    pair.SetStiffness(10);
    BodyPointLink cross;
    // A link from a point to itself means a cross member from that point to its mirror image, here
    // 1.2 m from x = -0.6 to 0.6.
    cross.first = cross.second = 1;
    cross.SetStiffness(5);
    BodyPointLink endCode;
    // A negative first index marks an end code, not a rod. Its stiffness of 30 is there to show
    // that it still adds no mass.
    endCode.first = -2;
    endCode.second = 0;
    endCode.SetStiffness(30);
    car.links = {pair, cross, endCode};
    for (CarAxle& a : car.axles) {
        a.tyreWidth = 0.2f;
        a.tyreRadius = 0.3f;
    }
    car.wheels.resize(4);
    for (int i = 0; i < 4; ++i) {
        CarWheel& w = car.wheels[i];
        // Wheels 0 and 1 are on axle 0 at y = -1.3, wheels 2 and 3 on axle 1 at y = 1.3; even
        // wheels are at negative x.
        w.axleIndex = i / 2;
        w.side = (i % 2) ? 1.0f : -1.0f;
        // Masses 15, 16, 17 and 18 kg differ, so wheels taken in the wrong order would shift the
        // centre of mass.
        w.mass = 15 + float(i);
        w.lateralPosition = 0.75f * w.side;
        w.mountPoint = {w.lateralPosition, w.axleIndex ? 1.3f : -1.3f, -0.2f};
        w.rideHeight = -0.2f;
    }
}

// The same car summed independently, in double: a list of boxes and rods.
struct Part {
    double m, x, y, z;    // mass and centre
    double ixx, iyy, izz; // own inertia about the centre
    // Products of inertia with their minus sign already in, as they stand in the tensor; zero for
    // a box lying along the axes.
    double ixy = 0, ixz = 0, iyz = 0;
};

// a, b and c are half sizes, hence m / 3 where full sizes would take m / 12. A 15 kg wheel with
// halves 0.1, 0.3, 0.3 has ixx = 5 × 0.18 = 0.9.
Part Box(double m, double x, double y, double z, double a, double b, double c) {
    return {m, x, y, z, m / 3 * (b * b + c * c), m / 3 * (a * a + c * c), m / 3 * (a * a + b * b)};
}

// A thin rod between two points, its stiffness read as kilograms per metre: the cross member of
// stiffness 5 over 1.2 m weighs 6 kg. hx, hy and hz are half its span along each axis.
Part Rod(double stiffness, std::array<double, 3> p, std::array<double, 3> q) {
    const double hx = (q[0] - p[0]) / 2, hy = (q[1] - p[1]) / 2, hz = (q[2] - p[2]) / 2;
    const double m = stiffness * 2 * std::sqrt(hx * hx + hy * hy + hz * hz);
    Part r{m,
           (p[0] + q[0]) / 2,
           (p[1] + q[1]) / 2,
           (p[2] + q[2]) / 2,
           m / 3 * (hy * hy + hz * hz),
           m / 3 * (hx * hx + hz * hz),
           m / 3 * (hx * hx + hy * hy)};
    r.ixy = -m / 3 * hx * hy;
    r.ixz = -m / 3 * hx * hz;
    r.iyz = -m / 3 * hy * hz;
    return r;
}

// Positions and masses are written out as numbers instead of being read from the car, which keeps
// the sum independent; only the engine's box size is taken from it. The pair's rod has to stay
// first, because the test compares parts[0] with the first link's mass.
std::vector<Part> FixtureParts(const CarObject& car) {
    std::vector<Part> parts;
    // Frame: the pair and its mirror image, and the cross member.
    parts.push_back(Rod(10, {0.7, 1.5, 0}, {0.6, -1.5, 0.25}));
    parts.push_back(Rod(10, {-0.7, 1.5, 0}, {-0.6, -1.5, 0.25}));
    parts.push_back(Rod(5, {-0.6, -1.5, 0.25}, {0.6, -1.5, 0.25}));
    // Engine: 80 kg; its box as the engine gives it.
    const FloatVec3 e = car.engine.GetBoxSize(false);
    parts.push_back(Box(80, 0.1, 1.2, 0.05, e.x, e.y, e.z));
    // Tank: 40 litres in a box of side (0.08)^(1/3), a quarter as high; 0.3 of the engine's mass.
    const double s = std::cbrt(40 * 0.002);
    // These are half sizes: the box is s by s by s / 2, so its volume is half of 0.08 m³, the 0.04
    // m³ that 40 litres take up.
    parts.push_back(Box(24, 0.2, -1.1, -0.1, s / 2, s / 2, s / 4));
    // The driver's seat: back and cushion.
    parts.push_back(Box(5, 0.3, -0.25, 0.35, 0.2, 0.05, 0.3));
    // Both parts are placed from seatOffset (0.3, -0.3, -0.15): the back 0.05 further in y and 0.5
    // up, the cushion 0.3 further and 0.1 up. Together they weigh 15 kg, the figure the mass table
    // uses for a front seat.
    parts.push_back(Box(10, 0.3, 0.0, -0.05, 0.2, 0.3, 0.1));
    // The concentrated mass: 20 kg at 2500 kg/m³.
    const double c = std::cbrt(20 * 0.0004);
    // The volume is 20 / 2500 = 0.008 m³, a cube with sides of 0.2 m.
    parts.push_back(Box(20, 0, 0.2, -0.25, c / 2, c / 2, c / 2));
    // Hubs: 0.15 × 80 kg each, a rod 0.1 m inboard of the wheel's centre.
    for (int i = 0; i < 4; ++i) {
        const double side = (i % 2) ? 1 : -1;
        // x is the wheel's 0.75 less 0.1. With two half sizes zero the box becomes an upright rod
        // 0.4 m long.
        parts.push_back(Box(12, 0.65 * side, i / 2 ? 1.3 : -1.3, -0.2, 0, 0, 0.2));
    }
    // The driver.
    parts.push_back(Box(35, 0.3, -0.1, 0.5, 0.15, 0.1, 0.25));
    parts.push_back(Box(35, 0.3, 0.2, 0.15, 0.15, 0.4, 0.1));
    // Wheels.
    for (int i = 0; i < 4; ++i) {
        const double side = (i % 2) ? 1 : -1;
        // The half sizes are half the tyre width of 0.2 and the tyre radius of 0.3.
        parts.push_back(Box(15 + i, 0.75 * side, i / 2 ? 1.3 : -1.3, -0.2, 0.1, 0.3, 0.3));
    }
    return parts;
}

TEST(CarMassProperties, EqualAnIndependentSumOfTheParts) {
    CarObject car;
    BuildFixtureCar(car);
    car.ComputeMassProperties(1);
    // The second pass follows the first because it uses the masses the first one left on the
    // links.
    car.ComputeMassProperties(2);

    double M = 0, cx = 0, cy = 0, cz = 0;
    const std::vector<Part> parts = FixtureParts(car);
    for (const Part& p : parts) {
        M += p.m;
        cx += p.m * p.x;
        cy += p.m * p.y;
        cz += p.m * p.z;
    }
    cx /= M;
    cy /= M;
    cz /= M;
    std::array<std::array<double, 3>, 3> I{};
    for (const Part& p : parts) {
        const double x = p.x - cx, y = p.y - cy, z = p.z - cz;
        // Parallel axis theorem: each part's own inertia plus its mass times the squared distance
        // from the common centre. That centre has to be known first, so the parts are gone through
        // twice.
        I[0][0] += p.ixx + p.m * (y * y + z * z);
        I[1][1] += p.iyy + p.m * (x * x + z * z);
        I[2][2] += p.izz + p.m * (x * x + y * y);
        I[0][1] += p.ixy - p.m * x * y;
        I[0][2] += p.ixz - p.m * x * z;
        I[1][2] += p.iyz - p.m * y * z;
    }
    I[1][0] = I[0][1];
    I[2][0] = I[0][2];
    I[2][1] = I[1][2];

    EXPECT_NEAR(car.mass, M, 1e-4 * M);
    EXPECT_NEAR(car.centreOfMass.x, cx, 1e-4);
    EXPECT_NEAR(car.centreOfMass.y, cy, 1e-4);
    EXPECT_NEAR(car.centreOfMass.z, cz, 1e-4);
    for (int r = 0; r < 3; ++r) {
        // The tolerance scales with I[0][0] for every term, since some terms off the diagonal are
        // too near zero for a tolerance relative to themselves.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(car.inertia.m[r][k], I[r][k], 1e-4 * I[0][0]) << r << k;
    }
    // Body mass: all but the driver; the sprung mass: all but the wheels.
    EXPECT_NEAR(car.bodyMass, M - 70, 1e-4 * M);
    EXPECT_NEAR(car.dry.sprungMass, M - (15 + 16 + 17 + 18), 1e-4 * M);
    EXPECT_EQ(car.dry.mass, car.base.mass);
    EXPECT_EQ(car.dry.inertia, car.base.inertia);
    // The inverse is the inverse.
    FloatMat3 product;
    car.inertia.Multiply(car.inverseInertia, product);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(product.m[r][k], r == k ? 1 : 0, 1e-4);
    }
    // The links carry their masses for the second pass.
    EXPECT_NEAR(car.links[0].mass, parts[0].m, 1e-4);
    EXPECT_EQ(car.links[2].mass, 0); // an end code adds nothing
}

TEST(CarMassProperties, FuelIsAddedAtTheTank) {
    CarObject car;
    BuildFixtureCar(car);
    car.ComputeMassProperties(1);
    car.ComputeMassProperties(2);
    const float dryMass = car.mass;
    const FloatVec3 dryCentre = car.centreOfMass;
    car.SetFuelPercent(150); // a full tank, no more
    EXPECT_FLOAT_EQ(car.fuel, 40);
    car.UpdateMassProperties();
    const double fuelMass = 40 * 0.74;
    // Fuel counts 0.74 kg a litre, so a full tank adds 29.6 kg and draws the centre of mass
    // towards the tank at y = -1.1.
    EXPECT_NEAR(car.mass, dryMass + fuelMass, 1e-3);
    EXPECT_NEAR(car.centreOfMass.y, (dryCentre.y * dryMass - 1.1 * fuelMass) / (dryMass + fuelMass), 1e-5);
    car.fuel = 0;
    // Emptying the tank has to bring back the dry figures, so the update must start from the dry
    // car and not add to the last result.
    car.UpdateMassProperties();
    EXPECT_NEAR(car.mass, dryMass, 1e-3);
    EXPECT_NEAR(car.centreOfMass.z, dryCentre.z, 1e-6);
}

// One rule per row: a change to the fixture and the change of mass it makes.
struct MassCase {
    const char* what;
    std::function<void(CarObject&)> change;
    // In kg against the unchanged fixture, after pass 1.
    double massChange;
};

const MassCase kMassCases[] = {
    {"a link value read as a strength has no mass",
     [](CarObject& c) {
         // Takes away both the rod and its mirror image, each 3.012 m long at 10 kg a metre: about
         // -60.2 kg.
         c.links[0].stiffness = 0;
         c.links[0].strength = 10;
     },
     -2 * 10 * std::sqrt(0.01 + 9 + 0.0625)},
    {"a second front seat of a five-seater off the centre line",
     [](CarObject& c) { c.flags |= CARFLAG_FIVE_SEATS; }, 15},
    {"no second front seat when the driver sits within 0.2 m of the centre",
     [](CarObject& c) {
         c.flags |= CARFLAG_FIVE_SEATS;
         // Exactly 0.2 still counts as within the limit.
         c.seatOffset.x = 0.2f;
     },
     0},
    {"a rear bench for a driver 0.4 m off the centre weighs 45 kg",
     [](CarObject& c) {
         c.flags |= CARFLAG_SECOND_SEAT;
         // The bench weighs 15 kg plus 15 kg for each 0.2 m the driver sits off the centre: 15 +
         // 30 = 45.
         c.seatOffset.x = 0.4f;
     },
     45},
    {"no driver", [](CarObject& c) { c.driverBody = -1; }, -70},
    {"no driver, no passengers either",
     [](CarObject& c) {
         // Static because the car keeps a pointer to the setup and reads it in
         // ComputeMassProperties, after this function has returned. The same holds for the setups
         // below.
         static CarSetup full;
         full.passengers = 0xFF;
         c.setup = &full;
         c.flags |= CARFLAG_SECOND_SEAT | CARFLAG_FIVE_SEATS;
         // The seats keep their mass without people in them: 15 kg for the second front seat and
         // 15 + 22.5 for the bench at 0.3 m.
         c.driverBody = -1;
     },
     -70 + 15 + 37.5},
    {"place 3 needs the driver 0.35 m off the centre",
     [](CarObject& c) {
         static CarSetup middle;
         // Each place has two bits: 0x03 is place 1, 0x0C place 2, 0x30 place 3 and 0xC0 place 4.
         middle.passengers = 0x30;
         c.setup = &middle;
         c.flags |= CARFLAG_SECOND_SEAT;
         // Just under the limit, so only the bench is added: 15 + 25.5 = 40.5 kg and no passenger.
         c.seatOffset.x = 0.34f;
     },
     15 + 0.34 / 0.2 * 15},
    {"place 3 with the driver 0.35 m off the centre",
     [](CarObject& c) {
         static CarSetup middle;
         middle.passengers = 0x30;
         c.setup = &middle;
         c.flags |= CARFLAG_SECOND_SEAT;
         // At the limit itself the 70 kg passenger is counted: 15 + 26.25 + 70 = 111.25 kg.
         c.seatOffset.x = 0.35f;
     },
     15 + 0.35 / 0.2 * 15 + 70},
    {"all four passengers",
     [](CarObject& c) {
         static CarSetup all;
         all.passengers = 0xFF;
         c.setup = &all;
         c.flags |= CARFLAG_SECOND_SEAT | CARFLAG_FIVE_SEATS;
         c.seatOffset.x = 0.4f;
     },
     15 + 45 + 4 * 70},
    {"a spare wheel weighs as much as the first wheel", [](CarObject& c) { c.flags |= CARFLAG_SPARE_WHEEL; },
     15},
};

TEST(CarMassProperties, EachPartAddsItsMass) {
    CarObject plain;
    BuildFixtureCar(plain);
    plain.ComputeMassProperties(1);
    for (const MassCase& c : kMassCases) {
        SCOPED_TRACE(c.what);
        // A fresh car for each row, so that no change carries over into the next.
        CarObject car;
        BuildFixtureCar(car);
        c.change(car);
        car.ComputeMassProperties(1);
        EXPECT_NEAR(car.mass - plain.mass, c.massChange, 1e-3);
    }
    // Passes other than 1 and 2 add nothing.
    CarObject car;
    BuildFixtureCar(car);
    car.ComputeMassProperties(1);
    const float before = car.mass;
    MassBox box;
    box.Set(10, {1, 1, 1}, {1, 1, 1});
    car.AddMassBox(box, 3);
    car.AddSeatMass(0, 0, 0, 0.2f, 0);
    EXPECT_EQ(car.mass, before);
}

TEST(CarMassProperties, WithoutAGivenCapacityTheTankBoxSetsIt) {
    CarObject car;
    BuildFixtureCar(car);
    car.flags &= ~CARFLAG_FUEL_CAPACITY;
    car.ComputeMassProperties(1);
    const FloatVec3 e = car.engine.GetBoxSize(false);
    // The tank's side comes from the engine's box and a factor of the vehicle class. A side of
    // 0.25 m would give 8000 × 0.385 × 0.015625, about 48.1 litres, in place of the fixture's 40.
    const double s = (double(e.x) + e.y + e.z) * VehicleClassTable()[VCLASS_SALOON].tankSizeFactor * 0.33;
    EXPECT_NEAR(car.fuelCapacity, 8000 * 0.385 * s * s * s, 1e-3);
}

TEST(CarMassProperties, TheOtherSeatSideMirrorsTheDriversSide) {
    // Mirrored: engine, tank, driver's seat and driver, front passenger, the
    // concentrated mass. Not mirrored: frame, rear places, hubs, wheels, spare wheel.
    static CarSetup passengers;
    passengers.passengers = 0x03 | 0x0C;
    auto build = [](CarObject& car, int32_t side) {
        BuildFixtureCar(car);
        car.flags |= CARFLAG_FIVE_SEATS | CARFLAG_SECOND_SEAT | CARFLAG_SPARE_WHEEL;
        car.seatSide = side;
        car.spareWheelPosition = {0.5f, -1.8f, 0};
        car.secondSeatOffset = {0, -1, 0};
        car.setup = &passengers;
        car.ComputeMassProperties(1);
    };
    CarObject left, right;
    build(left, 0);
    build(right, 1);
    // The checks below use left.mass for both cars, so they hold only if the masses are equal.
    ASSERT_FLOAT_EQ(left.mass, right.mass);
    // What does not mirror: the spare wheel (15 kg at 0.5) and the rear bench
    // and passenger 2 (at x = -0.3); the frame, hubs and wheels sum to
    // 0.75 × (16 - 15 + 18 - 17) in x.
    const double fixed = 15 * 0.5 + 70 * -0.3 + 0.75 * 2;
    // Adding the two moments cancels whatever is mirrored and leaves twice the rest: 7.5 - 21 +
    // 1.5 = -12 kg m.
    EXPECT_NEAR((left.centreOfMass.x + right.centreOfMass.x) * left.mass / 2, fixed, 1e-3);
    // The mirrored side: engine, tank, the two front seats and their occupants
    // (which cancel), the concentrated mass (on the centre line).
    const double mirrored = 80 * 0.1 + 24 * 0.2;
    // Subtracting them cancels what stays in place and leaves twice the mirrored side: 8 + 4.8 =
    // 12.8 kg m.
    EXPECT_NEAR((left.centreOfMass.x - right.centreOfMass.x) * left.mass / 2, mirrored, 1e-3);
    EXPECT_FLOAT_EQ(right.fuelTankPosition.x, -0.2f);
    EXPECT_FLOAT_EQ(right.passengerSeats[0].x, 0.3f);
    // The rear place stays at -0.3 on either seat side, while the front passenger above has
    // changed over to 0.3.
    EXPECT_FLOAT_EQ(right.passengerSeats[1].x, -0.3f);
}

TEST(CarObject, AddDentKeepsTheStrongest16) {
    CarObject car;
    for (int i = 0; i < kMaxCarDents; ++i) {
        CarDent dent;
        // The second byte is the strength. Dents 5 and 9 tie as the weakest at 3, the others run
        // from 10 to 25; the first byte only tells them apart.
        dent.bytes = {uint8_t(i), uint8_t(i == 5 || i == 9 ? 3 : 10 + i), 0, 0};
        EXPECT_EQ(car.AddDent(dent), 1);
    }
    CarDent weak;
    weak.bytes = {99, 3, 0, 0};
    EXPECT_EQ(car.AddDent(weak), 0); // as strong as the weakest: refused
    EXPECT_EQ(car.dents[5].bytes[0], 5);
    CarDent strong;
    strong.bytes = {77, 4, 0, 0};
    EXPECT_EQ(car.AddDent(strong), 1); // replaces the first weakest (5), lands at the end
    EXPECT_EQ(car.dentCount, kMaxCarDents);
    // Those behind the removed dent move down one place: 6 is now at index 5, and 9, the other
    // weakest, is kept at index 8.
    EXPECT_EQ(car.dents[5].bytes[0], 6);
    EXPECT_EQ(car.dents[8].bytes[0], 9);
    EXPECT_EQ(car.dents[15].bytes[0], 77);
}

TEST(CarObject, FuelAfterAPitStop) {
    struct Case {
        const char* what;
        float capacity, fuel;
        std::optional<int32_t> refuelPercent;
        float expect;
    };
    // The percentage is of the capacity, not of the fuel left: 10 + 0.3 × 50 = 25, while 40 + 15 =
    // 55 is held to 50.
    const Case cases[] = {
        {"no pit record: a full tank", 50, 10, std::nullopt, 50},
        {"a share of the tank added", 50, 10, 30, 25},
        {"never more than the tank", 50, 40, 30, 50},
        {"no tank", 0, 0, 30, 0},
    };
    for (const Case& c : cases) {
        CarObject car;
        car.fuelCapacity = c.capacity;
        car.fuel = c.fuel;
        EXPECT_FLOAT_EQ(car.FuelAfterRefuel(c.refuelPercent), c.expect) << c.what;
    }
}

TEST(CarObject, AResetIsAskedForStandingAlmostStill) {
    CarObject car;
    car.speed = 1.9f;
    EXPECT_TRUE(car.CanRequestReset());
    // The limit itself is already too fast; the speed has to be below 2.
    car.speed = 2.0f;
    EXPECT_FALSE(car.CanRequestReset());
    car.velocity = {3, 0, 0};
    car.angularMomentum = {0, 0, 5};
    car.HaltForReset();
    EXPECT_TRUE(car.resetWaiting);
    EXPECT_EQ(car.speed, 0);
    EXPECT_EQ(car.velocity.x + car.angularMomentum.z, 0);
    // The car now stands still, so its speed no longer stands in the way; a reset already pending
    // refuses another.
    car.resetPending = 1;
    EXPECT_FALSE(car.CanRequestReset());
}

} // namespace
} // namespace qv
