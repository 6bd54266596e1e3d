// A car's mass, centre of mass and inertia, summed from the parts it is made
// of: the frame of body links (thin rods whose mass per metre is their
// stiffness), the engine, the fuel tank, seats, the concentrated mass, the
// spare wheel, the hubs, the occupants and the wheels, each a solid box or a
// rod. docs/car-definitions.md lists the parts and their boxes.
#include "core/det_math.h"
#include "race/vehicle_class_table.h"
#include "vehicle/body_maths.h"
#include "vehicle/car_object.h"

#include <cmath>
#include <cstdlib>

namespace qv {
namespace {

// The box and rod terms use half extents, and a full side of 2h turns the textbook m/12 · (2h)²
// into m/3 · h². kCubeRoot is only an exponent for Pow. The two differ in their last digits, so
// swapping them shifts results slightly.
constexpr float kThird = 0.33333334f;
constexpr float kCubeRoot = 0.33333299f;

// The point term of mass m at (x, y, z) about the origin, products with their minus sign.
void AddPointInertia(FloatMat3& inertia, float m, float x, float y, float z) {
    // Both halves of the matrix are written, so it stays symmetric. For m = 2 at (1, 2, 0), Ixx
    // gains 8, Iyy 2 and Izz 10, while Ixy and Iyx each lose 4.
    auto& I = inertia.m;
    I[0][0] += m * (y * y + z * z);
    I[1][1] += m * (x * x + z * z);
    I[2][2] += m * (x * x + y * y);
    I[0][1] -= m * x * y;
    I[1][0] -= m * x * y;
    I[0][2] -= m * x * z;
    I[2][0] -= m * x * z;
    I[1][2] -= m * y * z;
    I[2][1] -= m * y * z;
}

// The midpoint of two 16.16 points, halved by an arithmetic shift as stored;
// sums and differences wrap like all 16.16 arithmetic.
FloatVec3 Midpoint(const FixedVec3& a, const FixedVec3& b) {
    // The shift rounds towards minus infinity: a raw sum of -3 halves to -2, not -1.
    return {static_cast<float>(WrapAdd(a.x, b.x) >> 1) * kFixedToMetres,
            static_cast<float>(WrapAdd(a.y, b.y) >> 1) * kFixedToMetres,
            static_cast<float>(WrapAdd(a.z, b.z) >> 1) * kFixedToMetres};
}

} // namespace

// During pass 1 centreOfMass holds the sum of mass times position, not a centre;
// ComputeMassProperties divides it once the last part is in.
void CarObject::AddMassBox(const MassBox& box, int32_t pass) {
    const float m = box.mass;
    const FloatVec3& c = box.centre;
    if (pass == 1) {
        mass += m;
        centreOfMass.x += m * c.x;
        centreOfMass.y += m * c.y;
        centreOfMass.z += m * c.z;
    } else if (pass == 2) {
        // The box's inertia about its own centre; AddPointInertia then moves it to the car origin.
        // A 30 kg box with half sizes y 0.3 and z 0.1 gives Ixx 10 · (0.09 + 0.01) = 1.
        const float k = m * kThird;
        const FloatVec3& h = box.halfSize;
        inertia.m[0][0] += k * (h.y * h.y + h.z * h.z);
        inertia.m[1][1] += k * (h.x * h.x + h.z * h.z);
        inertia.m[2][2] += k * (h.x * h.x + h.y * h.y);
        AddPointInertia(inertia, m, c.x, c.y, c.z);
    }
}

// Pass 1 stores the rod's mass in the link and pass 2 reads it back. For a mirrored pair both
// calls store the same figure, so link.mass is one rod's mass, not the pair's.
void CarObject::AddMassLink(const FixedVec3& first, const FixedVec3& second, BodyPointLink& link,
                            int32_t pass) {
    const FloatVec3 mid = Midpoint(first, second);
    if (pass == 1) {
        const float length =
            static_cast<float>(IntLength3D(WrapSub(second.x, first.x), WrapSub(second.y, first.y),
                                           WrapSub(second.z, first.z))) *
            kFixedToMetres;
        link.mass = length * link.stiffness;
        mass += link.mass;
        centreOfMass.x += link.mass * mid.x;
        centreOfMass.y += link.mass * mid.y;
        centreOfMass.z += link.mass * mid.z;
    } else if (pass == 2) {
        // Half the rod's vector. Unlike the boxes, which are aligned with the car's axes, a rod
        // may slant and so needs products of inertia of its own.
        const float hx = static_cast<float>(WrapSub(second.x, first.x) >> 1) * kFixedToMetres;
        const float hy = static_cast<float>(WrapSub(second.y, first.y) >> 1) * kFixedToMetres;
        const float hz = static_cast<float>(WrapSub(second.z, first.z) >> 1) * kFixedToMetres;
        const float k = link.mass * kThird;
        auto& I = inertia.m;
        I[0][0] += k * (hy * hy + hz * hz);
        I[1][1] += k * (hx * hx + hz * hz);
        I[2][2] += k * (hx * hx + hy * hy);
        I[0][1] -= k * hx * hy;
        I[1][0] -= k * hx * hy;
        I[0][2] -= k * hx * hz;
        I[2][0] -= k * hx * hz;
        I[1][2] -= k * hy * hz;
        I[2][1] -= k * hy * hz;
        AddPointInertia(inertia, link.mass, mid.x, mid.y, mid.z);
    }
}

void CarObject::AddSeatMass(float x, float y, float z, float halfWidth, int32_t pass) {
    // The masses scale with the width: a 0.4 m seat weighs 5 + 10 = 15 kg. The 10 kg cushion fills
    // z to z + 0.2 and the 5 kg backrest stands on it up to z + 0.8.
    const float e = halfWidth / 0.2f;
    MassBox box;
    box.Set(5 * e, {x, y + 0.05f, z + 0.5f}, {halfWidth, 0.05f, 0.3f});
    AddMassBox(box, pass);
    box.Set(10 * e, {x, y + 0.3f, z + 0.1f}, {halfWidth, 0.3f, 0.1f});
    AddMassBox(box, pass);
}

void CarObject::AddPersonMass(float x, float y, float z, int32_t pass) {
    MassBox box;
    // Two 35 kg boxes, 70 kg in all: an upright trunk resting on a box for the legs, which starts
    // at z + 0.2, the top of the cushion AddSeatMass lays.
    box.Set(35, {x, y + 0.2f, z + 0.65f}, {0.15f, 0.1f, 0.25f});
    AddMassBox(box, pass);
    box.Set(35, {x, y + 0.5f, z + 0.3f}, {0.15f, 0.4f, 0.1f});
    AddMassBox(box, pass);
}

void CarObject::GetSeatLayout(bool& fiveSeat, bool& secondRow) const {
    // Seats are 0.2 m wide each side of their centre, so a pair nearer the middle than that would
    // overlap; the flag then has no effect.
    fiveSeat = (flags & CARFLAG_FIVE_SEATS) && std::fabs(seatOffset.x) > 0.2f;
    secondRow = (flags & CARFLAG_SECOND_SEAT) != 0;
}

uint8_t CarObject::TakenPassengerPlaces() const {
    bool fiveSeat = false;
    bool secondRow = false;
    GetSeatLayout(fiveSeat, secondRow);
    const uint8_t p = setup ? setup->passengers : 0;
    // Each place owns two bits of the setup's byte, and either one fills it. With both rows and a
    // wide enough car, 0x11 gives 1 | 4 = 5: beside the driver and the middle of the second row.
    const bool wideRow = std::fabs(seatOffset.x) >= 0.35f;
    return static_cast<uint8_t>((fiveSeat && (p & 0x03) ? 1 : 0) | (secondRow && (p & 0x0C) ? 2 : 0) |
                                (secondRow && (p & 0x30) && wideRow ? 4 : 0) | (secondRow && (p & 0xC0) ? 8 : 0));
}

// Both passes walk the same parts in the same order. UpdateMassProperties adds fuel to mass and
// centreOfMass, so a pass 2 run after it would shift the inertia by the wrong centre.
void CarObject::ComputeMassProperties(int32_t pass) {
    const VehicleClass& row = VehicleClassTable()[vehicleClass];
    // The definition's points lie on the driver's side: a car with the other
    // seat side has them mirrored (all but the spare wheel).
    auto mx = [this](FloatVec3 v) {
        if (seatSide != 0) v.x = -v.x;
        return v;
    };
    if (pass == 1) {
        mass = 0;
        centreOfMass = {};
        bodyMass = 0;
    } else if (pass == 2) {
        inertia = {};
    }

    // The frame: a cross member spans the car; other links are a mirrored pair of rods.
    for (BodyPointLink& link : links) {
        // A link without two points adds nothing and keeps whatever link.mass it had.
        if (link.first < 0 || link.second < 0) continue;
        const FixedVec3& a = pointInfo[link.first].position;
        const FixedVec3& b = pointInfo[link.second].position;
        if (link.first == link.second) {
            AddMassLink({WrapSub(0, a.x), a.y, a.z}, a, link, pass);
        } else {
            AddMassLink(a, b, link, pass);
            AddMassLink({WrapSub(0, a.x), a.y, a.z}, {WrapSub(0, b.x), b.y, b.z}, link, pass);
        }
    }

    // Engine and tank.
    const float engineMass = engine.GetMass();
    MassBox box;
    box.Set(engineMass, mx(enginePosition), engine.GetBoxSize((flags & CARFLAG_ENGINE_TURNED) != 0));
    AddMassBox(box, pass);
    if (flags & CARFLAG_FUEL_CAPACITY) {
        // The tank is s by s by s/2, so s³ is twice the volume. 62.5 litres give 0.125, s = 0.5
        // and half sizes 0.25, 0.25, 0.125.
        const float s = dmath::Pow(fuelCapacity * 0.002f, kCubeRoot);
        fuelBoxHalfSize = {s * 0.5f, s * 0.5f, s * 0.5f * 0.5f};
    } else {
        // `box` still holds the engine's box here, so nothing may reuse it before this point.
        const FloatVec3 e = box.halfSize;
        const float s = (e.x + e.y + e.z) * row.tankSizeFactor * 0.33f;
        fuelBoxHalfSize = {1.1f * s, 0.7f * s, 0.5f * s};
        // Eight turns half extents into full volume and 1000 turns m³ into litres: s = 0.2 gives
        // 0.22 · 0.14 · 0.1 · 8000 = 24.64 litres.
        fuelCapacity = fuelBoxHalfSize.x * fuelBoxHalfSize.y * fuelBoxHalfSize.z * 8000;
    }
    fuelTankPosition = mx(tankPoint);
    // This is the empty tank; the fuel comes in UpdateMassProperties, which reuses the position
    // and half sizes set here.
    box.Set(0.3f * engineMass, fuelTankPosition, fuelBoxHalfSize);
    AddMassBox(box, pass);

    // Seats.
    const float sx = mx(seatOffset).x;
    const float ax = std::fabs(seatOffset.x);
    bool fiveSeat = false;
    bool secondRow = false;
    GetSeatLayout(fiveSeat, secondRow);
    AddSeatMass(sx, seatOffset.y, seatOffset.z, 0.2f, pass);
    if (fiveSeat) AddSeatMass(-sx, seatOffset.y, seatOffset.z, 0.2f, pass);
    if (secondRow) AddSeatMass(0, secondSeatOffset.y, secondSeatOffset.z, 0.2f + ax, pass);

    // The concentrated mass: a cube of 2500 kg/m³.
    const float side = dmath::Pow(pointMass * 0.0004f, kCubeRoot);
    box.Set(pointMass, mx(pointMassPosition), {side * 0.5f, side * 0.5f, side * 0.5f});
    AddMassBox(box, pass);

    // The spare wheel lies flat and is never mirrored.
    if ((flags & CARFLAG_SPARE_WHEEL) && !wheels.empty()) {
        const CarAxle& axle = axles[wheels[0].axleIndex];
        box.Set(wheels[0].mass, spareWheelPosition,
                {axle.tyreRadius, axle.tyreRadius, axle.tyreWidth * 0.5f});
        AddMassBox(box, pass);
    }

    // Hubs: a vertical rod just inboard of each wheel.
    const float hubMass = row.hubMassRatio * engineMass;
    for (const CarWheel& wheel : wheels) {
        const float w = axles[wheel.axleIndex].tyreWidth;
        // `side` moves the rod half a tyre width towards the middle: a wheel at 0.75 with a 0.2 m
        // tyre has its hub at 0.65, its partner at -0.65.
        box.Set(hubMass,
                {wheel.lateralPosition - wheel.side * w * 0.5f, wheel.mountPoint.y, wheel.rideHeight},
                {0, 0, 0.2f});
        AddMassBox(box, pass);
    }
    if (pass == 1) bodyMass = mass;

    // Occupants.
    if (driverBody != -1) {
        // Without a driver the passengers are left out too, whatever the setup says.
        AddPersonMass(sx, seatOffset.y, seatOffset.z, pass);
        const uint8_t taken = TakenPassengerPlaces();
        auto seat = [&](int32_t place, float x, float y, float z) {
            if (!(taken & (1 << (place - 1)))) return;
            passengerSeats[place - 1] = {x, y, z};
            AddPersonMass(x, y, z, pass);
        };
        seat(1, -sx, seatOffset.y, seatOffset.z);
        // The second row uses the unsigned offset, so places 2 and 4 stay left and right on cars
        // of either seat side.
        seat(2, -ax, secondSeatOffset.y, secondSeatOffset.z);
        seat(3, 0, secondSeatOffset.y, secondSeatOffset.z);
        seat(4, ax, secondSeatOffset.y, secondSeatOffset.z);
    }

    if (pass == 1) {
        // Taken before the wheels are added, which keeps them out of the sprung mass. The quotient
        // goes to another field because centreOfMass must remain a running sum for the wheels.
        const float inverse = 1 / mass;
        sprungCentreWithFuel = {centreOfMass.x * inverse, centreOfMass.y * inverse, centreOfMass.z * inverse};
        dry.sprungCentre = base.sprungCentre = sprungCentreWithFuel;
        dry.sprungMass = base.sprungMass = mass;
    }

    // Wheels.
    for (const CarWheel& wheel : wheels) {
        const CarAxle& axle = axles[wheel.axleIndex];
        box.Set(wheel.mass, {wheel.lateralPosition, wheel.mountPoint.y, wheel.rideHeight},
                {axle.tyreWidth * 0.5f, axle.tyreRadius, axle.tyreRadius});
        AddMassBox(box, pass);
        if (pass == 1) bodyMass += wheel.mass;
    }

    if (pass == 1) {
        const float inverse = 1 / mass;
        centreOfMass = {centreOfMass.x * inverse, centreOfMass.y * inverse, centreOfMass.z * inverse};
        dry.centreOfMass = base.centreOfMass = centreOfMass;
        dry.mass = base.mass = mass;
    } else if (pass == 2) {
        // The records keep the inertia about the car origin, where UpdateMassProperties adds the
        // fuel; storing it after the shift would break that sum.
        dry.inertia = base.inertia = inertia;
        ShiftInertiaToCentre(inertia, mass, centreOfMass);
        inverseInertia.SetInverse(inertia);
    }
}

void CarObject::UpdateMassProperties() {
    // Starting from the dry record, not the current values, lets this run again as fuel changes
    // without adding up errors. 50 litres add 37 kg.
    const float m = fuel * kFuelDensity;
    mass = dry.mass + m;
    const FloatVec3& t = fuelTankPosition;
    const float inverse = 1 / mass;
    centreOfMass = {(dry.centreOfMass.x * dry.mass + t.x * m) * inverse,
                    (dry.centreOfMass.y * dry.mass + t.y * m) * inverse,
                    (dry.centreOfMass.z * dry.mass + t.z * m) * inverse};
    // Fuel counts as sprung mass, so it pulls this centre too, weighted against a total without
    // wheels.
    const float sprungTotal = dry.sprungMass + m;
    sprungCentreWithFuel = {(dry.sprungCentre.x * dry.sprungMass + t.x * m) / sprungTotal,
                            (dry.sprungCentre.y * dry.sprungMass + t.y * m) / sprungTotal,
                            (dry.sprungCentre.z * dry.sprungMass + t.z * m) / sprungTotal};
    inertia = dry.inertia;
    AddPointInertia(inertia, m, t.x, t.y, t.z);
    const FloatVec3& h = fuelBoxHalfSize;
    // The fuel is spread over the whole tank box however little is left.
    const float k = m / 3;
    inertia.m[0][0] += k * (h.y * h.y + h.z * h.z);
    inertia.m[1][1] += k * (h.x * h.x + h.z * h.z);
    inertia.m[2][2] += k * (h.x * h.x + h.y * h.y);
    ShiftInertiaToCentre(inertia, mass, centreOfMass);
    inverseInertia.SetInverse(inertia);
}

} // namespace qv
