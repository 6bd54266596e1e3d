// Applying a setup: the car's current setup becomes the physical values the
// car step uses (gears, drive, differentials, brakes, suspension geometry,
// tyre air, aero surfaces, added mass, restriction). Values outside what the
// car and its class allow are clamped and written back into the setup, so
// the garage shows and saves what the car really runs.
#include "core/car_catalogue.h"
#include "core/det_math.h"
#include "core/math_constants.h"
#include "net/host_handicaps.h"
#include "race/vehicle_class_table.h"
#include "vehicle/car_dashboard_block.h"
#include "vehicle/car_object.h"
#include "vehicle/car_visual_listener.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qv {
namespace {

// Toe, camber and caster steps all come to pi / 1800, a tenth of a degree or about 0.001745 rad.
// The factors are grouped differently, so folding them into one constant could change the last bit
// of a result.
constexpr float kToeStep = kPi * 0.005f / 9;               // radians per toe step
constexpr float kCamberStep = kPi * 0.025f * 0.022222223f; // radians per camber step
constexpr float kCasterStep = kPi * 0.00055555557f;        // radians per caster step
// Drag power grows with the cube of speed, so power over drag raised to this exponent gives a
// speed. It lies slightly below a third, and every speed estimate here carries that value.
constexpr float kCubeRoot = 0.33333299f;
constexpr float kAirDensityOfPressure = 1.205f;
// One atmosphere in pascals, about 101388. Cold tyre pressures are gauge values, so this is added
// to them before the air mass is worked out.
constexpr float kAtmosphere = 14.7f * 6897.1128f;
constexpr float kBodyFriction = 0.3f;

// The physics constants of the tyre figures: the patch-area factor is
// sqrt(crown radius × tyre radius) × kPatchAreaConstant, the tread damping
// sqrt(tyre radius × width) × kTreadDampingConstant. They feed the
// multiplayer car check.
constexpr float kPatchAreaConstant = 5.0f;
constexpr float kTreadDampingConstant = 2000.0f;

// The loop stops at the end of the shorter string, and the final test passes only when both end
// there, so "OPEN" does not match "OPEN ROOF". The casts matter because toupper is undefined for
// negative character values.
bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

// Into [lowest, highest]; limits that cross (a definition's odd figures) give the highest.
template <typename T> T Bound(T v, T lowest, T highest) {
    // The upper limit is applied last, so Bound(5, 10, 8) gives 10 and then 8. std::clamp would be
    // undefined for crossed limits.
    return std::min(std::max(v, lowest), highest);
}

uint8_t ClampByte(int32_t v, int32_t lowest, int32_t highest) {
    return static_cast<uint8_t>(Bound(v, lowest, highest));
}

} // namespace

// The first definition setup is the reference from which the tyre, pressure, ride height and
// caster limits are taken. A car without any gets a static default record, so the returned
// reference stays valid in both cases.
const CarSetup& CarObject::DefaultSetup() const {
    static const CarSetup empty;
    return definitionSetups.empty() ? empty : definitionSetups[0].setup;
}

// --- Limits ----------------------------------------------------------------------------------

void CarObject::GetTyreTypeRange(int32_t& lowest, int32_t& highest) const {
    switch (vehicleClass) {
    case 0:
        lowest = 0, highest = 7;
        return;
    case VCLASS_TOURING_CAR:
        lowest = 4, highest = 7;
        return;
    case VCLASS_SALOON:
        lowest = 5, highest = 7;
        return;
    case VCLASS_BUGGY:
        lowest = 6, highest = 7;
        return;
    case VCLASS_GT:
        lowest = 1, highest = 3;
        return;
    default:
        // The rear tyre of the reference setup decides for both axles: type 2 or above gives 1..3,
        // type 0 or 1 gives 0..2. The driver's own setup plays no part, so a changed tyre cannot
        // shift the range.
        if (DefaultSetup().axle[0].tyreType >= 2)
            lowest = 1, highest = 3;
        else
            lowest = 0, highest = 2;
        return;
    }
}

// Half to one and a half times the reference pressure, rounded to whole kPa with halves going up:
// 175 gives 88..263. The reference's left value serves both sides of the axle.
void CarObject::GetTyrePressureRange(int32_t axle, int32_t& lowest, int32_t& highest) const {
    const float p = DefaultSetup().axle[axle].pressureLeft;
    lowest = static_cast<int32_t>(std::lround(p * 0.5f));
    highest = static_cast<int32_t>(std::lround(p * 1.5f));
}

// The window is even about the reference height and at most 0.08 m each way. It also reaches no
// further than the travel reference: with a reference height of 0.30 and a travel reference of
// 0.35 the range is 0.25..0.35, so the upper end leaves zero remaining travel.
void CarObject::GetRideHeightRange(int32_t axle, float& lowest, float& highest) const {
    const float d = DefaultSetup().axle[axle].rideHeight;
    const float t = std::min(0.08f, std::fabs(axles[axle].travelReference - d));
    lowest = d - t;
    highest = d + t;
}

// Weight plus downforce at the estimated top speed, in newtons, from which the brake, spring and
// damper limits are scaled. It reads the base lift and drag, not the figures for the chosen wing
// angle, so turning a wing does not move those limits. The surfaces' flag bits, the engine and the
// drivetrain efficiency must be set first.
float CarObject::EstimateTopSpeedLoad() const {
    bool fiveSeat = false;
    bool secondRow = false;
    GetSeatLayout(fiveSeat, secondRow);
    // Two people of 70 kg, or five when there is a second row: 140 or 350 kg.
    const float occupants = (3 * (secondRow ? 1 : 0) + 2) * 70.0f;
    float baseDrag = 0;
    float baseLift = 0;
    for (const AeroSurface& s : aero) {
        if (!(s.flags & 1)) continue;
        baseDrag += s.baseDrag;
        baseLift += s.baseLift;
    }
    // Without drag there is no speed to solve for; zero leaves the weight alone as the load and
    // avoids a division by zero.
    const float v =
        baseDrag > 0 ? dmath::Pow(drivetrainEfficiency * engine.maxPower / baseDrag, kCubeRoot) : 0;
    // The two sign changes cancel for the weight, which adds to the load, while lift is
    // subtracted; a negative base lift therefore increases the result.
    const float g = -kGravity;
    return -(v * v * baseLift + (occupants + bodyMass) * g);
}

// A load of 15000 N on a front tyre radius of 0.3 m gives at most 1845 N m, and the lowest is 24
// percent of that, about 443. The tyre radius comes from UpdateAxleWheelModels, which has to run
// before this.
void CarObject::GetBrakeTorqueLimits(float& lowest, float& highest) const {
    highest = EstimateTopSpeedLoad() * axles[1].tyreRadius * 0.41f;
    lowest = 0.24f * highest;
}

namespace {
// A value already on a step still moves up a whole one: with a step of 10000, both 165000 and
// 160000 give 170000. A load of zero gives one step, so the limits built on it do not collapse to
// zero.
float RoundUpToStep(float x, float step) {
    return (std::trunc(x / step) + 1) * step;
}
} // namespace

void CarObject::GetSuspensionLimits(float& springLowest, float& springHighest, float& damperLowest,
                                    float& damperHighest, float& antiRollHighest) const {
    // For a load of 15000 N the springs get 165000 rounded up to 170000, with 17000 as the lowest,
    // and the dampers 16500 rounded up to 17000, with 1700 as the lowest. Anti-roll shares the
    // spring maximum; its lower limit of 0 is set by the caller.
    const float load = EstimateTopSpeedLoad();
    springHighest = RoundUpToStep(load * 11, 10000);
    springLowest = 0.1f * springHighest;
    damperHighest = RoundUpToStep(load * 1.1f, 1000);
    damperLowest = 0.1f * damperHighest;
    antiRollHighest = springHighest;
}

// --- Small operations --------------------------------------------------------------------

void CarObject::ApplyBrakeBalance() {
    // The factor 2 keeps the sum of both axles at twice the maximum torque, so a balance of 50
    // gives each axle the full value. A balance of 60 gives 1.2 times at the front and 0.8 times
    // at the rear.
    const float b = setup->brakeBalance / 100.0f;
    axles[1].brakeTorque = 2 * b * setup->maxBrakeTorque;
    axles[0].brakeTorque = 2 * (1 - b) * setup->maxBrakeTorque;
}

// Copies the setup's spring and damper values to the wheels, after ApplySetup has clamped them. It
// tests each wheel's suspension type, which step 21 copies from the axle, so it cannot run before
// that. Rigid wheels are left untouched.
void CarObject::ApplySuspensionToWheels() {
    for (CarWheel& wheel : wheels) {
        if (wheel.suspensionType == SUSPENSION_RIGID) continue;
        const CarSetupAxle& a = setup->axle[wheel.axleIndex];
        // A broken wheel carries no spring or damper force, and applying the setup again does not
        // bring it back while the condition stands.
        if (wheel.condition[0] == CONDITION_BROKEN) {
            wheel.springStiffness = wheel.bumpDamping = wheel.reboundDamping = 0;
        } else {
            wheel.springStiffness = a.spring;
            wheel.bumpDamping = a.bump;
            wheel.reboundDamping = a.rebound;
        }
    }
}

float CarObject::SetupToe(int32_t axle) const {
    // Byte 12 is three steps above the middle, so 0.3 degrees of toe-in or about 0.00524 rad; 9 is
    // straight and 0 gives 0.9 degrees of toe-out.
    return static_cast<float>(static_cast<int32_t>(setup->axle[axle].toe) - 9) * kToeStep;
}

// Shares the surfaces' lift between the axles by lever arm, with the sign turned so that downforce
// is positive. The results are not yet multiplied by speed squared. Axle positions, wheelbase and
// surface positions must already be set.
void CarObject::GetDownforceSplit(float& rear, float& front) const {
    rear = front = 0;
    for (const AeroSurface& s : aero) {
        if (!(s.flags & 1)) continue;
        // 0 at the rear axle and 1 at the front. A surface behind the rear axle gives a negative
        // share: at -0.2, a lift of -1 puts 1.2 on the rear and takes 0.2 off the front.
        const float x = (s.position.y - rearAxleY) / wheelbase;
        rear -= (1 - x) * s.lift;
        front -= x * s.lift;
    }
}

void CarObject::GetRollStiffness(float& rear, float& front) const {
    // The bar counts twice, as a force on the difference between the two wheels' travel does when
    // they move by equal and opposite amounts.
    rear = setup->axle[0].spring + 2 * setup->axle[0].antiRoll;
    front = setup->axle[1].spring + 2 * setup->axle[1].antiRoll;
}

void CarObject::UpdateSteeringResponse() {
    // A 1000 kg car gives a response of 1 and gains of 20000 and 200; at 1600 kg the response
    // falls to about 0.79 and the gains rise to about 25300 and 253. The mass must be above zero.
    const float k = std::sqrt(1000 / dry.mass);
    steerResponse = k;
    steerGain = {20000 / k, 200 / k};
}

void CarObject::ApplyGearboxTimes() {
    // The negative start marks a gearbox type without a fixed time; such a car keeps the shift
    // times it already has.
    float t = -1;
    if (gearboxType == GEARBOX_H_PATTERN)
        t = 0.2f;
    else if (gearboxType >= 2 && gearboxType <= 4)
        t = 0.1f;
    else if (gearboxType == 5)
        t = 0.05f;
    if (t > 0) shiftTimes.fill(t);
}

// Sets the gear assistance words from the player's flags and the gearbox type. ApplySetup clears
// the same words in its step 10, so this has to be called after it.
void CarObject::ApplyPlayerFlags(uint32_t playerFlags) {
    autoShift = shiftHelp = 0;
    // These words keep the masked bit itself, so a set one holds 8, 512 or 64 and not 1; test them
    // against zero only.
    autoGearsWanted = static_cast<int32_t>(playerFlags & 0x8);
    autoClutch = static_cast<int32_t>(playerFlags & 0x200);
    flag40 = static_cast<int32_t>(playerFlags & 0x40);
    switch (gearboxType) {
    case GEARBOX_H_PATTERN:
        if (autoGearsWanted) autoShift = shiftHelp = autoClutch = 1;
        break;
    case GEARBOX_MOTORBIKE:
    case GEARBOX_SEQUENTIAL:
        if (autoGearsWanted) autoShift = autoClutch = 1;
        break;
    case GEARBOX_SEQUENTIAL_CUT:
        if (autoGearsWanted) autoClutch = 1;
        break;
    // The remaining gearbox types shift and work the clutch by themselves, whatever the player
    // asked for.
    default:
        autoShift = shiftHelp = autoClutch = 1;
        break;
    }
    UpdateSteeringResponse();
}

void CarObject::ChangeAxleTyres(int32_t axle, int32_t tyreType) {
    // Nothing changes for an axle other than 0 or 1, or for a car without a setup.
    if (axle < 0 || axle > 1 || !setup) return;
    int32_t lowest = 0, highest = 0;
    GetTyreTypeRange(lowest, highest);
    // The clamped type goes into the setup as well as the axle, so a later ApplySetup keeps the
    // changed tyres.
    setup->axle[static_cast<size_t>(axle)].tyreType = ClampByte(tyreType, lowest, highest);
    axles[static_cast<size_t>(axle)].tyreType = setup->axle[static_cast<size_t>(axle)].tyreType;
    // The contact stiffness depends on the tyre type, so the figures are worked out again before
    // the wheels start their tyre state from the axle.
    UpdateAxleWheelModels();
    for (CarWheel& wheel : wheels) {
        if (wheel.axleIndex == axle) wheel.InitTyreState(axles[static_cast<size_t>(axle)], isRemote);
    }
}

void CarObject::SetAxleSuspensionPoints() {
    // Clearing first keeps points of an earlier call from lingering; an axle without a given point
    // type has zero there. Of several points with the same type on one axle, the last in the list
    // counts.
    for (CarAxle& a : axles) a.suspensionPoints = {};
    for (const BodyPointRecord& p : pointInfo) {
        if (p.type < 1 || p.type > 3) continue;
        CarAxle& a = axles[p.position.y >= 0 ? 1 : 0];
        // Slots 0, 1 and 2 are the upper pivot, lower pivot and strut top as step 21 reads them,
        // so types 1 and 2 change places.
        const int32_t slot = p.type == 1 ? 1 : p.type == 2 ? 0 : 2;
        a.suspensionPoints[slot] = p.position;
    }
}

void CarObject::UpdateAxleWheelModels() {
    // The tyre figures, then the wheels' drawn profiles.
    const bool road = vehicleClass == 0;
    for (CarAxle& a : axles) {
        const float W = a.tyreWidth;
        // Width times profile is the sidewall height: a 0.3 m tyre with profile 0.4 on a 0.2 m rim
        // radius has a radius of 0.32 m.
        const float R = W * a.tyreProfile + a.rimRadius;
        a.tyreRadius = R;
        if (road) {
            // The radius of an arc that spans the tyre's width over a quarter circle. The tread
            // then comes to about 0.64 of the width.
            a.crownRadius = W / 2 * 1.4142f;
            a.treadWidth = 2 * a.crownRadius * 0.4539f;
        } else {
            const float m = W * 0.02f;
            const float f = R - m;
            const float B = (f - (a.rimRadius + 0.015f)) * 0.3f;
            // The circle through an arc of height m + B over a chord of width W. With width 0.3,
            // tyre radius 0.32 and rim radius 0.2, m is 0.006 and B 0.0297, which gives a crown
            // radius of about 0.333 and a tread of about 0.241.
            a.crownRadius = ((m + B) * (m + B) + (W / 2) * (W / 2)) / (2 * (m + B));
            a.treadWidth = 2 * (W / 2 - B);
        }
        const float sidewall = W * a.tyreProfile;
        // The clamp keeps an odd tyre type from indexing past the table.
        const TyreTypeInfo& type = TyreTypeTable()[std::clamp(a.tyreType, 0, kTyreTypeCount - 1)];
        // A taller sidewall makes the tyre softer. Width and profile must be above zero, or the
        // division fails.
        a.contactStiffnessFactor = type.constructionFactor * W / std::sqrt(sidewall);
        a.patchAreaFactor = std::sqrt(a.crownRadius) * std::sqrt(R) * kPatchAreaConstant;
        a.treadDamping = std::sqrt(R * W) * kTreadDampingConstant;
    }
    // Told last, so the listener finds both axles' figures complete.
    GetCarVisualListener().WheelModelsChanged(*this);
}

void CarObject::UpdateDashLightMask() {
    uint32_t mask = 0;
    if (flags & CARFLAG_DASH_LIGHT_1) mask |= 0x1;
    if (IsRoadCarType()) mask |= 0x2;
    mask |= 0x4;
    if (flags & CARFLAG_PIT_LIMITER) mask |= 0x8;
    if (hasTractionControl) mask |= 0x10;
    uint32_t word = 0;
    if (dashboardType >= 1 && dashboardType <= 3) {
        // Four bytes with the lowest first. The last is widened before its shift so that a value
        // of 0x80 or more does not run into the sign bit.
        word = dashboardData[0] | dashboardData[1] << 8 | dashboardData[2] << 16 |
               static_cast<uint32_t>(dashboardData[3]) << 24;
        // A road car lights either the separate pair (0x20 and 0x40) or the single lamp (0x80),
        // not both.
        if (IsRoadCarType()) mask |= (word & kDashIndicatorPair) ? 0x60 : 0x80;
    }
    // The word stays 0 for other dashboard types, so they get this bit too.
    if (!(word & kDashOilPressure)) mask |= 0x100;
    dashLightMask = mask;
}

// --- Added mass and restriction ---------------------------------------------------------------

void CarObject::ApplyAddedMass(int32_t kg) {
    // What was applied is remembered so that ApplyAddedMassAndRestriction can skip work that would
    // change nothing.
    appliedMass = static_cast<uint8_t>(kg);
    appliedMassPosition = setup->massPosition;
    // Starting from the base figures keeps repeated calls from piling mass upon mass.
    dry = base;
    const float m = static_cast<float>(kg);
    const float share = setup->massPosition / 100.0f;
    // The mass sits on the line between the axles: 0 percent is at the rear axle, 100 at the
    // front. Step 24 of ApplySetup provides both positions.
    const float y = rearAxleY + (frontAxleY - rearAxleY) * share;
    const float z = axles[0].travelReference + (axles[1].travelReference - axles[0].travelReference) * share;
    const float total = dry.mass + m;
    // Weighted means of car and added mass: 100 kg placed 1.1 m ahead of a 1000 kg car's centre
    // moves that centre forward by 0.1 m. The added mass has x = 0, so it only shrinks the
    // sideways offset.
    dry.centreOfMass = {dry.centreOfMass.x * dry.mass / total,
                        (dry.centreOfMass.y * dry.mass + y * m) / total,
                        (dry.centreOfMass.z * dry.mass + z * m) / total};
    dry.mass = total;
    const float sprungTotal = dry.sprungMass + m;
    dry.sprungCentre = {dry.sprungCentre.x * dry.sprungMass / sprungTotal,
                        (dry.sprungCentre.y * dry.sprungMass + y * m) / sprungTotal,
                        (dry.sprungCentre.z * dry.sprungMass + z * m) / sprungTotal};
    dry.sprungMass = sprungTotal;
    // The terms of a point mass at (0, y, z), measured from the body's origin. With x = 0 only the
    // y-z products remain, and both halves of the tensor are changed to keep it symmetric.
    dry.inertia.m[0][0] += (y * y + z * z) * m;
    dry.inertia.m[1][1] += z * z * m;
    dry.inertia.m[2][2] += y * y * m;
    dry.inertia.m[1][2] -= y * z * m;
    dry.inertia.m[2][1] -= y * z * m;
}

void CarObject::ApplyRestriction(int32_t percent) {
    appliedRestriction = static_cast<uint8_t>(percent);
    // The reduced torque factor is in place only while Configure runs, then the full one returns.
    // A restriction of 20 percent thus uses 0.8 of the original each time and does not compound.
    const float unscaled = engine.torqueFactor;
    engine.torqueFactor = unscaled * (1 - percent / 100.0f);
    engine.Configure(VehicleClassTable()[vehicleClass]);
    engine.torqueFactor = unscaled;
}

void CarObject::ApplyAddedMassAndRestriction() {
    // A fifth of the body mass, rounded to 10 kg and at most 200: 780 kg allows 160, 1200 kg
    // allows 200. A negative or undefined result allows none.
    const float tens = std::round(bodyMass * 0.02f) * 10;
    const int32_t largest = tens >= 0 ? static_cast<int32_t>(std::min(200.0f, tens)) : 0;
    if (setup->addedMass > largest) setup->addedMass = static_cast<uint8_t>(largest);
    // The host's handicaps raise only these local values, so the setup keeps the driver's own
    // choice. The limit above is not applied to them.
    int32_t added = setup->addedMass;
    int32_t restriction = setup->restriction;
    // A catalogue car takes at least the host's handicaps for its model.
    if (const int index = CarIndexForCode(fileCode.data()); index >= 0) {
        const CarHandicap& handicap = g_hostHandicaps[static_cast<size_t>(index)];
        added = std::max<int32_t>(added, handicap.addedMass);
        restriction = std::max<int32_t>(restriction, handicap.restriction);
    }
    // ApplySetup clears the remembered values first, so a mass position of 50 is enough to run
    // this even with 0 kg. A restriction of 0 is skipped there, the engine having just been
    // configured without one in step 14.
    if (added != appliedMass || setup->massPosition != appliedMassPosition) ApplyAddedMass(added);
    if (restriction != appliedRestriction) ApplyRestriction(restriction);
}

// --- ApplySetup ----------------------------------------------------------------------------

void CarObject::ApplySetup(bool keepBodyLinks) {
    // A reference, so each correction below lands in the car's setup itself; the pointer must not
    // be null. The steps lean on one another's results, so their order matters. With keepBodyLinks
    // the links, the point marks and the mass properties stay as they were.
    CarSetup& s = *setup;
    const VehicleClass& row = VehicleClassTable()[vehicleClass];

    // 1. Added mass and restriction are always applied again.
    appliedRestriction = appliedMass = appliedMassPosition = 0;

    // 2. A higher gear never has a higher ratio.
    for (int g = 1; g < 7; ++g) s.gearRatio[g] = std::min(s.gearRatio[g], s.gearRatio[g - 1]);
    // A larger word is a larger ratio, so the words could be compared directly. Going from first
    // to seventh carries a cut onward: 40000, 45000, 42000 become 40000 three times. Word 32767 is
    // a ratio of 4.
    for (int g = 0; g < 7; ++g) gearRatio[g] = GearRatioFromWord(s.gearRatio[g]);

    // 3. The open roof.
    // A configuration past the car's list (setups come from peers) counts as the first.
    const size_t configuration = s.configuration < configurations.size() ? s.configuration : 0;
    openRoof = !configurations.empty() && EqualNoCase(configurations[configuration].name.data(), "OPEN ROOF");

    // 4. A solid rear axle.
    if (row.solidAxle) {
        // Both wheels share one shaft, so toe and camber take their middle bytes, 9 and 45, which
        // mean zero angle.
        s.axle[0].diffType = DIFF_LOCKED;
        s.axle[0].toe = 9;
        s.axle[0].camberLeft = s.axle[0].camberRight = 45;
        solidAxle = 1;
    } else {
        solidAxle = 0;
    }

    // 5. A setup from outside the definition is clamped to what the car allows.
    if (setupIndex == -1) {
        // The general ranges come first, including the copy from left to right for a symmetric
        // setup; the car's own narrower limits follow.
        s.Clamp();
        s.rearWing = ClampByte(s.rearWing, wings[0], wings[1]);
        s.frontWing = ClampByte(s.frontWing, wings[4], wings[5]);
        // The largest lock among all the definition setups is the limit, not just that of the
        // first.
        uint8_t largestLock = 0;
        for (const NamedSetup& named : definitionSetups)
            largestLock = std::max(largestLock, named.setup.maxLock);
        s.maxLock = std::min(s.maxLock, largestLock);
        int32_t tyreLowest = 0, tyreHighest = 0;
        GetTyreTypeRange(tyreLowest, tyreHighest);
        for (int a = 0; a < 2; ++a) {
            float lowest = 0, highest = 0;
            GetRideHeightRange(a, lowest, highest);
            s.axle[a].rideHeight = Bound(s.axle[a].rideHeight, lowest, highest);
            // SetupsDiffer compares every byte, so a stray value in this field would make equal
            // setups look different.
            s.axle[a].spare = 0;
            s.axle[a].tyreType = ClampByte(s.axle[a].tyreType, tyreLowest, tyreHighest);
            int32_t pLowest = 0, pHighest = 0;
            GetTyrePressureRange(a, pLowest, pHighest);
            s.axle[a].pressureLeft =
                static_cast<uint16_t>(Bound<int32_t>(s.axle[a].pressureLeft, pLowest, pHighest));
            s.axle[a].pressureRight =
                static_cast<uint16_t>(Bound<int32_t>(s.axle[a].pressureRight, pLowest, pHighest));
        }
    }

    // 6. Anti-lock brakes.
    absOn = (flags2 & CARFLAG2_ABS) && (s.flags & SETUP_ABS_ON);

    // 7, 8.
    SetAxleSuspensionPoints();
    finalDrive = GearRatioFromWord(s.finalDrive);
    frontTorqueSplit = s.frontTorqueSplit * 0.01f;

    // 9. Axles: tyre type and caster.
    for (int a = 0; a < 2; ++a) {
        CarAxle& axle = axles[a];
        // Step 15 fills these in again; a side without a wheel stays null, and step 16 then treats
        // the axle as incomplete.
        axle.leftWheel = axle.rightWheel = nullptr;
        axle.tyreType = s.axle[a].tyreType;
        if (axle.suspensionType == SUSPENSION_RIGID || axle.suspensionType == SUSPENSION_DOUBLE_WISHBONE) {
            const uint8_t first = DefaultSetup().axle[a].caster;
            // The rear caster is not the driver's to choose and comes from the reference setup. At
            // the front a 0 means no choice and takes the reference too, then is held to 1..6
            // degrees for a double wishbone or 4..24 for a rigid axle.
            if (a == 0) {
                s.axle[0].caster = first;
            } else {
                if (s.axle[1].caster == 0) s.axle[1].caster = first;
                s.axle[1].caster = axle.suspensionType == SUSPENSION_DOUBLE_WISHBONE
                                       ? ClampByte(s.axle[1].caster, 10, 60)
                                       : ClampByte(s.axle[1].caster, 40, 240);
            }
            axle.caster = s.axle[a].caster * kCasterStep;
        } else {
            // Other suspensions have no caster in the setup. The axle's own value is left alone,
            // and step 21 uses it for a front fork.
            s.axle[a].caster = 0;
        }
    }

    // 10. Gear assistance words.
    autoShift = shiftHelp = autoGearsWanted = autoClutch = flag40 = 0;

    // 11. The rear axle may take the front tyres.
    if (flags & CARFLAG_REAR_TAKES_FRONT_TYRES) {
        // Done before step 12 because the rear tyre radius, tread and stiffness are worked out
        // from these sizes.
        axles[0].tyreWidth = axles[1].tyreWidth;
        axles[0].tyreProfile = axles[1].tyreProfile;
        axles[0].rimRadius = axles[1].rimRadius;
        axles[0].rimWidth = axles[1].rimWidth;
        axles[0].tyreBytes = axles[1].tyreBytes;
    }

    // 12.
    UpdateAxleWheelModels();

    // 13. The body links mark the points and set the frame's flag bits.
    if (!keepBodyLinks) {
        // These are the bits the loop below can set, cleared so that none is left from an earlier
        // run.
        flags &= ~0x1A00u;
        for (BodyPointRecord& p : pointInfo) {
            p.flags = static_cast<int16_t>(p.flags & ~1);
        }
        for (BodyPointLink& link : links) {
            // Stiffness 40000 gives a strength of 2. The test for zero matters on a repeated run:
            // links with an end code lose their stiffness below but keep the strength worked out
            // before.
            if (link.stiffness != 0) link.strength = std::sqrt(link.stiffness) * 0.01f;
            const int16_t ends[2] = {link.first, link.second};
            bool endCode = false;
            for (int16_t end : ends) {
                if (end >= 0) continue;
                endCode = true;
                if (end == -6 || end == -4 || end == -3)
                    flags |= 0x1200;
                else if (end == -5 || end == -2 || end == -1)
                    flags |= 0xA00;
            }
            // A negative end is a code and not a point index, so such a link must leave the loop
            // before pointInfo is indexed.
            if (endCode) {
                link.stiffness = 0;
                continue;
            }
            for (int16_t end : ends) {
                BodyPointRecord& p = pointInfo[end];
                // A point is as strong as the strongest link that meets it.
                p.strength = std::max(p.strength, link.strength);
                if (link.flags & 1) p.flags = static_cast<int16_t>(p.flags | 1);
            }
            if (link.flags & 1) flags |= 0x200;
        }
    }

    // 14.
    engine.Configure(row);

    // 15. Wheels find their axle and side.
    for (CarWheel& wheel : wheels) {
        // Step 21 overwrites the sideways position for some suspensions, so each run starts again
        // from the design position.
        wheel.mountPoint = wheel.designMountPoint;
        wheel.axleIndex = wheel.mountPoint.y > 0 ? 1 : 0;
        // A wheel within 1 cm of the middle has side 0. The tests below treat it as a left wheel
        // for the axle pointer, the pressure and the position code.
        wheel.side = wheel.mountPoint.x > 0.01f ? 1.0f : wheel.mountPoint.x < -0.01f ? -1.0f : 0.0f;
        CarAxle& axle = axles[wheel.axleIndex];
        if (wheel.side > 0)
            axle.rightWheel = &wheel;
        else
            axle.leftWheel = &wheel;
        wheel.tyreRadius = axle.tyreRadius;
        const CarSetupAxle& a = s.axle[wheel.axleIndex];
        // From kPa to Pa.
        wheel.coldPressure = (wheel.side > 0 ? a.pressureRight : a.pressureLeft) * 1000.0f;
        wheel.positionCode = (wheel.side > 0 ? 1 : 0) + 2 * wheel.axleIndex;
    }

    // 16. Present axles and locked drive.
    for (int a = 0; a < 2; ++a) {
        CarAxle& axle = axles[a];
        axle.present = axle.lockedDrive = 0;
        // An axle counts as present only with a wheel on both sides; one with a single middle
        // wheel does not.
        if (!axle.leftWheel || !axle.rightWheel) continue;
        axle.present = 1;
        if (flags & CARFLAG_NO_REAR_DIFF_SETTING)
            s.axle[a].diffType = DIFF_OPEN;
        else if (flags & CARFLAG_ONE_LOCKING_VALUE)
            s.axle[a].lockCoast = s.axle[a].lockPower;
        if ((driveAxles & (1 << a)) && s.axle[a].diffType == DIFF_LOCKED) axle.lockedDrive = 1;
    }

    // 17. Drive shares.
    if (driveAxles == DRIVE_BOTH && (!axles[0].present || !axles[1].present)) driveAxles = DRIVE_REAR;
    if (driveAxles == DRIVE_BOTH) {
        // The shares add up to 2, so an even split gives 1 and 1, the same as for a car driven on
        // one axle. With 40 percent to the front they are 1.2 at the rear and 0.8 at the front.
        axleDriveShare = {2 * (1 - frontTorqueSplit), 2 * frontTorqueSplit};
    } else {
        axleDriveShare = {1, 1};
    }
    if (row.driveAxles != DRIVE_AS_DEFINED) driveAxles = static_cast<uint8_t>(row.driveAxles);

    // 18, 19.
    drivetrainEfficiency = solidAxle || vehicleClass == 0 ? 0.9f : driveAxles == DRIVE_BOTH ? 0.8f : 0.85f;
    gearCount = Bound<int32_t>(gearCount, row.lowestGearCount, row.highestGearCount);

    // 20, 21. Each wheel's mass and geometry.
    frontWheelSpinInertia = 0;
    for (CarWheel& wheel : wheels) {
        const CarAxle& axle = axles[wheel.axleIndex];
        const float R = axle.tyreRadius;
        const float w = axle.tyreWidth;
        const float r = axle.rimRadius;
        // The area of two side discs, the tread band and the rim band at 12 kg per square metre. A
        // radius of 0.3, width of 0.2 and rim radius of 0.2 give about 14.3 kg.
        wheel.mass = 12 * kTwoPi * (R * R + R * w + r * w);
        // The inertia of a solid disc, half the mass times the radius squared.
        wheel.spinInertia = wheel.mass * R * R * 0.5f;
        const CarSetupAxle& a = s.axle[wheel.axleIndex];
        wheel.rideHeight = a.rideHeight;
        wheel.staticHeight = a.rideHeight;
        wheel.compression = wheel.compressionRate = wheel.antiRollForce = 0;
        wheel.toe = SetupToe(wheel.axleIndex);
        wheel.remainingTravel = std::max(0.0f, axle.travelReference - wheel.rideHeight);
        wheel.maxTravel = wheel.remainingTravel;
        wheel.driven = 0;
        if (wheel.axleIndex == 0) {
            wheel.driven = (driveAxles & 1) != 0;
        } else {
            // The factors 2 and 0.25 make the same half as above, so this is the sum of the front
            // wheels' spin inertias.
            frontWheelSpinInertia += wheel.mass * R * R * 2.0f * 0.25f;
            wheel.driven = (driveAxles & 2) != 0;
        }
        const float sd = wheel.side;
        FloatVec3 P[3];
        for (int i = 0; i < 3; ++i) {
            const FixedVec3& fp = axle.suspensionPoints[i];
            // One set of points serves both wheels of an axle: x is mirrored by the side, and is 0
            // for a middle wheel.
            P[i] = {fp.x * kFixedToMetres * sd, fp.y * kFixedToMetres, fp.z * kFixedToMetres};
        }
        wheel.suspensionType = axle.suspensionType;
        const float h = axle.hubOffset;
        const float camberByte = sd > 0 ? a.camberRight : a.camberLeft;
        if (axle.suspensionType == SUSPENSION_STRUT || axle.suspensionType == SUSPENSION_DOUBLE_WISHBONE) {
            // Zero camber and a straight upright give a right angle, hence a pair of 0 and plus or
            // minus 1. Byte 35 on the right with a straight upright gives 89 degrees, a pair of
            // about 0.017 and 1.
            const float angle = ((camberByte - 45) * kCamberStep + axle.uprightAngle + kPi / 2) * sd;
            wheel.camberP1 = dmath::Cos(angle); // the pair as the geometry takes it: p1, p2
            wheel.camberP2 = dmath::Sin(angle);
            const FloatVec3& upper = axle.suspensionType == SUSPENSION_STRUT ? P[2] : P[0];
            wheel.reference = {upper.x - P[1].x, 0, upper.z - P[1].z};
            wheel.lowerPivot = P[1];
            wheel.upperPivot = P[0];
            wheel.strutTop = P[2];
            const float L1 = axle.lowerArmLength;
            wheel.lowerArmRestAngle =
                dmath::Atan2((wheel.rideHeight - axle.uprightHalfLength - P[1].z) / L1, 1);
            // The wheel's sideways position: pivot plus arm plus hub for a strut. A double
            // wishbone takes the middle between the ends of its two arms and adds the hub. The
            // pivots' x is already mirrored, so only the lengths need the side.
            wheel.lateralPosition =
                axle.suspensionType == SUSPENSION_STRUT
                    ? (h + L1) * sd + P[1].x
                    : h * sd + (sd * L1 + P[1].x + axle.upperArmLength * sd + P[0].x) * 0.5f;
        } else {
            const float angle = (camberByte - 45) * kCamberStep;
            const float ca = dmath::Cos(angle);
            const float sa = dmath::Sin(angle);
            // Here the contact point follows from the track width: a track of 1.5 m with a hub
            // offset of 0.1 and no camber puts the contact at 0.65 and the wheel's lateral
            // position at 0.75.
            const float contact = (axle.trackWidth * 0.5f - ca * h + sa * R) * sd;
            wheel.contactLateral = wheel.restContactLateral = contact;
            wheel.mountPoint.x = contact;
            wheel.lateralPosition = contact + ca * h * sd;
            const float b = angle * sd;
            const float cb = dmath::Cos(b);
            const float sb = dmath::Sin(b);
            const float y0 = wheel.axleIndex == 1 ? frontWheelOffsetY : 0.0f;
            wheel.hubOffset = {cb * sd * h - sb * R, y0, -sb * sd * h - cb * R};
            wheel.wheelAxis = {cb, 0, -sb};
            if (axle.suspensionType == SUSPENSION_FRONT_FORK) {
                const float c = axle.caster;
                const float i = -(axle.kingpinInclination * sd);
                // A unit vector: the inclination is mirrored by side, and caster leans the top of
                // the axis backwards. Other suspensions in this branch steer about the vertical.
                wheel.steeringAxis = {dmath::Sin(i), -dmath::Sin(c) * dmath::Cos(i),
                                      dmath::Cos(c) * dmath::Cos(i)};
            } else {
                wheel.steeringAxis = {0, 0, 1};
            }
            wheel.travelDirection = wheel.steeringAxis;
        }
        // Comes last for each wheel because it builds on the positions and angles just set.
        wheel.UpdateSuspensionGeometry(axle);
    }

    // 22. Tyre air and tread.
    for (CarAxle& axle : axles) {
        const float R = axle.tyreRadius;
        const float r = axle.rimRadius;
        axle.rimVolume = R * 0.02f * axle.rimWidth * r * kTwoPi;
        axle.tyreAirVolume = (R * R - r * r) * kPi * axle.treadWidth;
        // A remote car's tyre is handled as one section, so the length below is the whole
        // circumference; otherwise it is that of one segment.
        const float sections = isRemote ? 1.0f : static_cast<float>(kTyreSegmentCount);
        const float L = kTwoPi * R / sections;
        axle.bandArea = axle.treadWidth * 0.33333334f * L;
        axle.sidewallArea = L * (R - r);
    }
    for (CarWheel& wheel : wheels) {
        const CarAxle& axle = axles[wheel.axleIndex];
        // Absolute pressure over one atmosphere scales the air's density: 200 kPa cold in 0.03
        // cubic metres is 2.97 times 0.036, about 0.107 kg.
        wheel.airMass =
            ((kAtmosphere + wheel.coldPressure) / kAtmosphere) * axle.tyreAirVolume * kAirDensityOfPressure;
    }

    // 23, 24.
    if (!keepBodyLinks) {
        ComputeMassProperties(1);
        ComputeMassProperties(2);
    }
    // Middle wheels are filed as left wheels, so the left pointer also serves an axle with one
    // wheel.
    rearAxleY = axles[0].leftWheel ? axles[0].leftWheel->mountPoint.y : 0;
    frontAxleY = axles[1].leftWheel ? axles[1].leftWheel->mountPoint.y : 0;
    wheelbase = frontAxleY - rearAxleY + frontWheelOffsetY;

    // 25-28. Aero surfaces from the markers among the children of the level-0 node tree.
    for (AeroSurface& surface : aero) {
        surface.flags = 0;
        surface.angle = 0;
        // Lift and drag start again from the base, so repeated runs do not add up the wing factors
        // or the open-roof drag.
        surface.lift = surface.baseLift;
        surface.drag = surface.baseDrag;
        surface.position = {};
    }
    if (const ModelNode* level0 = LodNode(0)) {
        for (const auto& child : level0->children) {
            const uint8_t type = child->modelType;
            if (type < 6 || type > 9) continue;
            const FixedVec3& position = child->transform.position; // on the centre line
            // Marker types 6 to 9 fill slots 0 to 3: rear wing, front wing, a surface placed by
            // the wheelbase, and the body.
            AeroSurface& surface = aero[type - 6];
            const FloatVec3 at{0, position.y * kFixedToMetres, position.z * kFixedToMetres};
            if (type == 6 || type == 7) {
                const bool rear = type == 6;
                const float degrees = rear ? s.rearWing + wings[2] : s.frontWing + wings[6];
                const float theta = degrees * kPi / 180;
                surface.angle = theta;
                // The factors reach 1 at 30 degrees, where 0.866 times 1.03923 plus 0.1 gives full
                // base lift, and 0.5 times 1.8 plus 0.1 gives full base drag. A flat wing keeps a
                // tenth of both.
                surface.lift = (dmath::Sin(2 * theta) * 1.03923f + 0.1f) * surface.baseLift;
                surface.drag = ((1 - dmath::Cos(2 * theta)) * 1.8f + 0.1f) * surface.baseDrag;
                surface.share = rear ? 0.3f : 0.7f;
                if (flags & CARFLAG_WINGS_THROUGH_WHEELS) surface.flags |= rear ? 4u : 2u;
                surface.position = at;
            } else {
                surface.position = at;
                // The marker's lengthwise position is replaced by a point 40 percent of the
                // wheelbase ahead of the rear axle; its height is kept.
                if (type == 8) surface.position.y = rearAxleY + 0.4f * wheelbase;
                surface.share = 0.5f;
            }
            // Bit 0 marks a surface that counts; the sums here and in the load and downforce
            // methods pass over the others.
            if (surface.baseLift != 0) surface.flags |= 1;
        }
    }
    AeroSurface& body = aero[3];
    if (openRoof && (flags & CARFLAG_OPEN_ROOF_DRAG)) body.drag += 0.05f;
    // The body counts even without a marker, placed at the base centre of mass. Its drag is set
    // afresh here, so the open-roof addition above is not counted twice.
    if (!(body.flags & 1)) {
        body.flags |= 1;
        body.position = {0, base.centreOfMass.y, base.centreOfMass.z};
        body.share = 0.5f;
        body.lift = body.baseLift;
        body.drag = body.baseDrag + (openRoof && (flags & CARFLAG_OPEN_ROOF_DRAG) ? 0.05f : 0.0f);
    }
    aeroTotals = {};
    for (const AeroSurface& surface : aero) {
        if (!(surface.flags & 1)) continue;
        aeroTotals[0] += surface.drag;
        aeroTotals[1] += surface.lift;
        aeroTotals[2] += surface.baseDrag;
        aeroTotals[3] += surface.baseLift;
    }

    // 29.
    UpdateSteeringResponse();

    // 30. Bump stops: spring strength and damage rate, arm strength and damage rate.
    for (CarWheel& wheel : wheels) {
        // The wheel's share of the weight by lever arm: 1.2 m from the centre of mass on a 2.5 m
        // wheelbase gives 0.52. The spring strength is three times that weight and the arm
        // strength six times.
        const float f = 1 - std::fabs(wheel.mountPoint.y - base.centreOfMass.y) / wheelbase;
        wheel.springStrength = f * base.mass * kGravity * 3;
        wheel.springDamageRate = 0.06f;
        wheel.armStrength = f * base.mass * kGravity * 6;
        wheel.armDamageRate = 1.2f;
    }

    // 31. Body extent and contact.
    lowestPointZ = enginePosition.z;
    radius = 0;
    for (const BodyPointRecord& p : pointInfo) {
        const float x = p.position.x * kFixedToMetres;
        const float y = p.position.y * kFixedToMetres;
        const float z = p.position.z * kFixedToMetres;
        radius = std::max(radius, std::sqrt(x * x + y * y + z * z));
        lowestPointZ = std::min(lowestPointZ, z);
    }
    stiffness = base.mass * 300;
    damping = base.mass * 15;
    friction = kBodyFriction;
    halfWidth = std::max(std::fabs(boxMaxX), std::fabs(boxMinX));

    // 32.
    groundClearance = base.centreOfMass.z - std::max(axles[0].travelReference - axles[0].tyreRadius,
                                                     axles[1].travelReference - axles[1].tyreRadius);

    // 33. Brakes.
    float brakeLowest = 0, brakeHighest = 0;
    // This and the suspension limits need the tyre radii, engine, efficiency and aero flags from
    // the steps above. Unlike step 5, they bind the definition's own setups too.
    GetBrakeTorqueLimits(brakeLowest, brakeHighest);
    if (!row.brakeBalanceAdjustable) s.brakeBalance = 0;
    s.maxBrakeTorque = Bound(s.maxBrakeTorque, brakeLowest, brakeHighest);
    ApplyBrakeBalance();

    // 34. Suspension.
    float springLowest = 0, springHighest = 0, damperLowest = 0, damperHighest = 0, antiRollHighest = 0;
    GetSuspensionLimits(springLowest, springHighest, damperLowest, damperHighest, antiRollHighest);
    for (int a = 0; a < 2; ++a) {
        CarSetupAxle& x = s.axle[a];
        x.spring = Bound(x.spring, springLowest, springHighest);
        x.bump = Bound(x.bump, damperLowest, damperHighest);
        x.rebound = Bound(x.rebound, damperLowest, damperHighest);
        // Bump is taken from the clamped rebound and not bounded again, so it may lie below the
        // lowest damper value: a rebound of 1700 gives 850.
        if (flags & CARFLAG_ONE_DAMPER_VALUE) x.bump = x.rebound * 0.5f;
        const bool noBar = (flags & (a == 0 ? CARFLAG_NO_REAR_ANTIROLL : CARFLAG_NO_FRONT_ANTIROLL)) != 0;
        x.antiRoll = noBar ? 0.0f : Bound(x.antiRoll, 0.0f, antiRollHighest);
    }
    ApplySuspensionToWheels();

    // 35.
    const float spinSign = (flags & CARFLAG_SPIN_POSITIVE) ? 1.0f : -1.0f;
    spinAxis = (flags & CARFLAG_ENGINE_TURNED) ? FloatVec3{spinSign, 0, 0} : FloatVec3{0, spinSign, 0};

    // 36. Top speed estimate.
    topSpeedEstimate =
        aeroTotals[0] > 0
            ? std::min(200.0f, dmath::Pow(engine.maxPower * drivetrainEfficiency / aeroTotals[0], kCubeRoot))
            : 200.0f;
    tyreRadiusRatio = axles[0].tyreRadius / axles[1].tyreRadius;

    // 37-40.
    ApplyAddedMassAndRestriction();
    UpdateDashLightMask();
}

} // namespace qv
