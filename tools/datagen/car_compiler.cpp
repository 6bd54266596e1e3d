#include "tools/datagen/car_compiler.h"

#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/det_math.h"
#include "core/math_constants.h"
#include "net/car_data_checks.h"
#include "race/vehicle_class_table.h"
#include "tools/datagen/car_bodies.h"
#include "tools/datagen/car_dashboards.h"
#include "tools/datagen/car_body_designs.h"
#include "tools/datagen/car_designs.h"
#include "tools/datagen/car_liveries.h"
#include "tools/datagen/engine_set.h"
#include "tools/datagen/rim_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv::datagen {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kDriverMass = 70;
// (200 km/h)²: the aero figures are given at that speed.
constexpr float kSpeed200Squared = (200 / 3.6f) * (200 / 3.6f);
// The default setups leave the springs this share of their travel compressed.
constexpr float kSagShare = 0.42f;
// Suspension layout shared by the wishbone and strut axles (metres).
constexpr float kHubOffset = 0.03f;
constexpr float kUprightHalfLength = 0.12f;
constexpr float kLowerArmLength = 0.36f;
constexpr float kUpperArmLength = 0.30f;
constexpr float kStrutLength = 0.55f;
constexpr int32_t kTuningPasses = 8;

uint16_t GearWord(float ratio) {
    const float v = (ratio - 0.5f) * 65534.0f / 7.0f;
    return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 65534L));
}

FixedVec3 Fixed(float x, float y, float z) {
    return {static_cast<int32_t>(std::lround(x * 65536)), static_cast<int32_t>(std::lround(y * 65536)),
            static_cast<int32_t>(std::lround(z * 65536))};
}

BodyPointRecord Point(float x, float y, float z, uint8_t type = 0) {
    BodyPointRecord p;
    p.position = Fixed(x, y, z);
    p.type = type;
    return p;
}

template <size_t N> void SetText(std::array<char, N>& field, const char* text) {
    field = {};
    std::strncpy(field.data(), text, N - 1);
}

// The tuned values one pass of the compiler changes.
struct Tuning {
    float stiffness = 1;
    float pointMass = 0;
    FloatVec3 pointMassPosition;
    std::array<float, 2> rideHeight{};
    std::array<float, 2> travel{};
    std::array<float, 2> spring{};
    std::array<float, 2> rebound{};
    std::array<float, 2> antiRoll{};
    float maxBrakeTorque = 0;
    std::array<float, 4> aeroLift{}; // rear wing, front wing, underbody, body (base)
    std::array<float, 4> aeroDrag{};
    float finalDrive = 3;
};

class CarBuilder {
public:
    CarBuilder(int32_t index, const ObjectModel& body)
        : index_(index), car_(CarCatalogue()[static_cast<size_t>(index)]),
          design_(CarDesigns()[static_cast<size_t>(index)]),
          bodyDesign_(FindCarBodyDesign(CarBodyModelCodes()[car_.bodyModel])), body_(body) {}

    bool Build(CarDefinition& definition, std::string& error);

private:
    void Lay(CarDefinition& d) const;
    void LayAxle(CarDefinition& d, int32_t axle) const;
    bool Load(const CarDefinition& d, CarObject& car, std::string& error) const;
    // Built-in setups 1.. taken as the engine keeps a driver's own setup
    // within the car's limits: false (and why) when that does not settle or
    // leaves one no different from the default.
    bool FitTrackSetups(CarDefinition& d, std::string& error) const;
    int32_t RimStyle() const { return kFirstRimStyle + index_ % kRimStyleCount; }
    void Retune(const CarObject& car, const StaticBalance& balance);

    int32_t index_;
    const CarCatalogueEntry& car_;
    const CarDesign& design_;
    const CarBodyDesign* bodyDesign_;
    const ObjectModel& body_;
    Tuning tune_;
    float linkLength_ = 0;
    mutable std::string rimError_; // of the last layout's rim model
};

// The built-in setups beside the default: gearing and suspension for a kind
// of track, as factors of the default's final drive, springs, dampers and
// anti-roll bars.
struct TrackSetupChange {
    float finalDrive, springs, dampers, antiRoll;
};
// Short gears and a softer car that keeps its wheels on the ground through slow bends.
constexpr TrackSetupChange kTwistyTrack = {1.07f, 0.9f, 0.9f, 0.8f};
// Long gears for a higher top speed, and a stiffer car for fast sweeps.
constexpr TrackSetupChange kFastTrack = {0.94f, 1.12f, 1.1f, 1.2f};

NamedSetup TrackSetup(const NamedSetup& base, const char* name, const TrackSetupChange& change) {
    NamedSetup named = base;
    named.name = {};
    SetText(named.name, name);
    CarSetup& s = named.setup;
    s.finalDrive = GearWord(GearRatioFromWord(base.setup.finalDrive) * change.finalDrive);
    for (CarSetupAxle& x : s.axle) {
        x.spring *= change.springs;
        x.bump *= change.dampers;
        x.rebound *= change.dampers;
        x.antiRoll *= change.antiRoll;
    }
    return named;
}

// 10..160, the range of a colour configuration's channels.
RgbColour InColourRange(const RgbColour& colour) {
    const auto channel = [](uint8_t c) { return std::clamp<uint8_t>(c, kLowestColourChannel, kHighestColourChannel); };
    return {channel(colour.red), channel(colour.green), channel(colour.blue), 0};
}

// A livery's colours: the trim in its accent, the frame a darker base, the
// seats in its detail colour, the rims dark (`darkRims`) or in the accent.
ColourConfig LiveryColours(const LiveryDesign& livery, bool darkRims) {
    ColourConfig colour;
    SetText(colour.name, livery.skin);
    const auto darker = [](const RgbColour& c) {
        return RgbColour{static_cast<uint8_t>(c.red / 2), static_cast<uint8_t>(c.green / 2),
                         static_cast<uint8_t>(c.blue / 2), 0};
    };
    colour.first = {InColourRange(livery.accent), InColourRange(darker(livery.base)), InColourRange(livery.detail),
                    InColourRange(livery.accent)};
    colour.second.fill({150, 150, 150, 0});
    colour.second[0] = InColourRange(darkRims ? kRimAnthracite : livery.accent);
    return colour;
}

const AxleDesign& BodyAxle(const CarBodyDesign& body, int32_t axle) {
    return axle == 0 ? body.rear : body.front;
}

const AxleSetupDesign& SetupAxle(const CarDesign& design, int32_t axle) {
    return axle == 0 ? design.rear : design.front;
}

// The suspension points of a wishbone or strut axle (right side): the lower
// arm's inner pivot, the upper arm's and the strut's top, for a hub at ride
// height `hubZ` when the lower arm lies level.
void SuspensionPoints(const AxleDesign& axle, uint8_t type, float hubZ, BodyPointRecord& lower,
                      BodyPointRecord& upper, BodyPointRecord& top) {
    const float jointX = axle.halfTrack - kHubOffset;
    const float jointZ = hubZ - kUprightHalfLength;
    lower = Point(jointX - kLowerArmLength, axle.y, jointZ, 1);
    upper = Point(jointX - kUpperArmLength, axle.y, jointZ + 2 * kUprightHalfLength, 2);
    top = Point(jointX, axle.y, jointZ + kStrutLength, 3);
    (void)type;
}

// The visible links: the wishbones' legs, the track (or toe) rods and, where
// the body has them, the push rods. Each runs from new chassis points beside
// the axle's suspension points to a wheel pivot or hub, so it has an end code:
// stiffness 0, no mass and no contact, only drawn.
constexpr float kLowerLegSpread = 0.17f;
constexpr float kUpperLegSpread = 0.14f;
constexpr float kRodOffset = 0.10f;
constexpr float kWishboneRadius = 0.014f;
constexpr float kRodRadius = 0.011f;
constexpr float kPushRodRadius = 0.012f;
constexpr int32_t kLinkShown = 1 | BodyPointLink::kValueIsStrength;

enum BodyLinks { LINKS_NONE, LINKS_WISHBONES, LINKS_WITH_PUSH_RODS };

BodyLinks VisibleLinksOf(BodyStyle style) {
    switch (style) {
    case BodyStyle::DuneBuggy:
    case BodyStyle::RallyBuggy: return LINKS_WISHBONES;
    case BodyStyle::StudentFormula:
    case BodyStyle::Formula:
    case BodyStyle::OpenWheelV8: return LINKS_WITH_PUSH_RODS;
    default: return LINKS_NONE;
    }
}

void AddVisibleLink(CarDefinition& d, int16_t chassisPoint, int16_t wheelEnd, float radius) {
    BodyPointLink link;
    link.first = chassisPoint;
    link.second = wheelEnd;
    link.strength = radius;
    link.flags = kLinkShown;
    d.links.push_back(link);
}

// The links of axle `a` (0 rear, 1 front) from its lower and upper suspension points.
void AddAxleLinks(CarDefinition& d, int32_t a, const BodyPointRecord& lower, const BodyPointRecord& upper,
                  bool pushRods) {
    const int16_t hubCode = a == 0 ? -6 : -5;
    const int16_t lowerCode = a == 0 ? -4 : -2;
    const int16_t upperCode = a == 0 ? -3 : -1;
    const float lx = lower.position.x * kFixedToMetres, lz = lower.position.z * kFixedToMetres;
    const float ux = upper.position.x * kFixedToMetres, uz = upper.position.z * kFixedToMetres;
    const float y = lower.position.y * kFixedToMetres;
    const auto point = [&d](float x, float py, float z) {
        d.points.push_back(Point(x, py, z));
        return static_cast<int16_t>(d.points.size() - 1);
    };
    for (float side : {1.0f, -1.0f}) {
        AddVisibleLink(d, point(lx, y + side * kLowerLegSpread, lz), lowerCode, kWishboneRadius);
        AddVisibleLink(d, point(ux, y + side * kUpperLegSpread, uz), upperCode, kWishboneRadius);
    }
    // The front track rod runs ahead of the axle, the rear toe rod behind it, at hub height.
    const float rodY = a == 1 ? y + kRodOffset : y - kRodOffset;
    AddVisibleLink(d, point(lx + 0.02f, rodY, lz + kUprightHalfLength), hubCode, kRodRadius);
    if (pushRods)
        AddVisibleLink(d, point(ux - 0.06f, y, uz + kUprightHalfLength), lowerCode, kPushRodRadius);
}

void CarBuilder::LayAxle(CarDefinition& d, int32_t a) const {
    const AxleDesign& axle = BodyAxle(*bodyDesign_, a);
    const AxleSetupDesign& s = SetupAxle(design_, a);
    CarAxleDefinition& x = d.axles[static_cast<size_t>(a)];
    x.tyreWidth = axle.tyreWidth;
    x.rimRadius = s.rimRadius;
    x.tyreProfile = (axle.tyreRadius - s.rimRadius) / axle.tyreWidth;
    x.rimWidth = s.rimWidth;
    x.suspensionType = s.suspension;
    x.tyreBytes = {2, 0, 1};
    x.travelReference = tune_.rideHeight[static_cast<size_t>(a)] + tune_.travel[static_cast<size_t>(a)];
    x.caster = a == 1 && s.suspension != SUSPENSION_DOUBLE_WISHBONE ? 0.07f : 0.0f;
    x.wheelBytes = {5, 3, 60, 10};
    x.kingpinInclination = 0.1f;
    x.uprightAngle = 0;
    x.hubOffset = kHubOffset;
    x.trackWidth = 2 * axle.halfTrack;
    x.lowerArmLength = kLowerArmLength;
    x.upperArmLength = kUpperArmLength;
    x.uprightHalfLength = kUprightHalfLength;
}

void CarBuilder::Lay(CarDefinition& d) const {
    const CarBodyDesign& b = *bodyDesign_;
    const float ground = b.Ground();
    d.flags = CARFLAG_FLAGS2 | CARFLAG_FUEL_CAPACITY | design_.seatFlags;
    if (design_.engineTurned) d.flags |= CARFLAG_ENGINE_TURNED;
    if (design_.pitLimiter) d.flags |= CARFLAG_PIT_LIMITER;
    d.flags |= LiveSettingFlags(car_.listPosition, design_.vehicleClass);
    const bool open = b.style == BodyStyle::Roadster || b.style == BodyStyle::DuneBuggy ||
                      b.style == BodyStyle::RallyBuggy || b.style == BodyStyle::StudentFormula ||
                      b.style == BodyStyle::Formula || b.style == BodyStyle::OpenWheelV8;
    if (!open) d.flags |= CARFLAG_CLOSED_BODY;
    d.flags2 = CARFLAG2_LIGHTS_CONVERTED | (design_.abs ? CARFLAG2_ABS : 0u);
    d.vehicleClass = design_.vehicleClass;
    d.gearboxType = car_.gearboxKind;
    d.driveAxles = design_.drive;
    MakeDefaultEngine(index_, d.engine);

    // The default setup.
    NamedSetup named;
    SetText(named.name, "Default");
    CarSetup& s = named.setup;
    s.flags = SETUP_CURRENT_FORMAT | (design_.abs ? SETUP_ABS_ON : 0);
    s.massPosition = 50;
    s.maxBrakeTorque = tune_.maxBrakeTorque;
    s.rearWing = design_.rearWing[2];
    s.frontWing = design_.frontWing[2];
    s.maxLock = design_.maxLock;
    s.parallelSteer = 0;
    s.brakeBalance = design_.brakeBalance;
    s.centreDiffType = design_.drive == DRIVE_BOTH ? 1 : 0;
    s.centreViscousTorque = 8;
    s.frontTorqueSplit = design_.drive == DRIVE_BOTH ? 40 : 50;
    const int32_t n = design_.forwardGears;
    for (int32_t g = 0; g < 7; ++g) {
        const float t = n > 1 ? static_cast<float>(std::min(g, n - 1)) / static_cast<float>(n - 1) : 0.0f;
        s.gearRatio[static_cast<size_t>(g)] =
            GearWord(design_.firstGear * dmath::Pow(design_.topGear / design_.firstGear, t));
    }
    s.finalDrive = GearWord(tune_.finalDrive);
    s.tcSlip = 50;
    s.tcMinSpeed = 8;
    for (int32_t a = 0; a < 2; ++a) {
        const AxleSetupDesign& sa = SetupAxle(design_, a);
        CarSetupAxle& x = s.axle[static_cast<size_t>(a)];
        x.rideHeight = tune_.rideHeight[static_cast<size_t>(a)];
        x.spring = tune_.spring[static_cast<size_t>(a)];
        x.rebound = tune_.rebound[static_cast<size_t>(a)];
        x.bump = x.rebound * 0.6f;
        x.antiRoll = tune_.antiRoll[static_cast<size_t>(a)];
        x.toe = sa.toe;
        x.caster = a == 1 && sa.suspension == SUSPENSION_DOUBLE_WISHBONE ? 40 : 0;
        x.tyreType = sa.tyreType;
        x.camberLeft = x.camberRight = sa.camber;
        x.diffType = sa.diffType;
        x.viscousTorque = 8;
        x.lockPower = 40;
        x.lockCoast = 20;
        x.preload = 6;
        x.pressureLeft = x.pressureRight = sa.pressure;
    }
    d.setups = {named, TrackSetup(named, "Twisty track", kTwistyTrack), TrackSetup(named, "Fast track", kFastTrack)};

    // The default colours keep the rim's own finish as near as the colour
    // range allows; each further livery has colours of its own.
    ColourConfig colour;
    SetText(colour.name, "Default");
    const auto shade = static_cast<uint8_t>(20 + (index_ * 37) % 130);
    colour.first.fill({shade, static_cast<uint8_t>(160 - shade / 2), 60, 0});
    colour.second.fill({150, 150, 150, 0});
    colour.second[0] = InColourRange(RimFinish(RimStyle()));
    d.colours = {colour};
    for (size_t k = 1; k < kLiveriesPerCar; ++k)
        d.colours.push_back(LiveryColours(kCarLiveries[static_cast<size_t>(index_)].liveries[k], k == 1));
    d.configurations.clear();

    d.enginePosition = {0, design_.engineY, ground + design_.engineHeight};
    d.seatOffset = {b.seatX, b.seatY - 0.1f, b.seatZ - 0.05f};
    d.secondSeatOffset = {0, b.seatY - 0.85f, b.seatZ};
    d.tankPoint = {0, design_.tankY, ground + design_.tankHeight};
    d.pointMassPosition = tune_.pointMassPosition;
    d.pointMass = tune_.pointMass;
    d.spareWheelPosition = {0, b.rearTip + 0.4f, ground + 0.3f};
    d.dentSize = design_.dentSize;
    d.steeringWheelTurn = SteeringWheelTurn(design_.vehicleClass);
    d.drawingValues = {b.steeringRadius, b.columnTilt};
    d.fuelCapacity = design_.fuelLitres;
    d.shiftTimes = {0.2f, 0.2f, 0.2f};
    d.hasTractionControl = design_.tractionControl ? 1 : 0;
    d.tractionUnused = {};
    LayDashboard(car_.code, d);
    SetText(d.fileCode, car_.code);
    d.wings = {design_.rearWing[0],  design_.rearWing[1],  0, 0,
               design_.frontWing[0], design_.frontWing[1], 0, 0};
    d.gearCount = design_.forwardGears + 2;
    d.gearboxValue = design_.firstGear * 1.05f;
    SetText(d.animationCode, car_.code);
    for (size_t i = 0; i < d.lights.size(); ++i)
        d.lights[i] = {150, static_cast<uint8_t>(120 + 4 * i), 100, 0};
    SetText(d.modelCode, b.code);

    // The frame: a box round the whole body, its x >= 0 half (the links mirror it).
    const float w = b.width * 0.5f;
    const float top = b.height - b.originHeight;
    d.points = {Point(w, b.frontTip, ground), Point(w, b.rearTip, ground), Point(w, b.frontTip, top),
                Point(w, b.rearTip, top)};
    const int16_t pairs[][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {0, 0}, {1, 1}, {2, 2}, {3, 3}};
    d.links.clear();
    for (const auto& p : pairs) {
        BodyPointLink link;
        link.first = p[0];
        link.second = p[1];
        link.SetStiffness(tune_.stiffness);
        d.links.push_back(link);
    }
    // The wishbone and strut axles' pivots.
    std::array<size_t, 2> wishbonePoints{0, 0}; // the lower point's index; 0 for no wishbones
    for (int32_t a = 0; a < 2; ++a) {
        const AxleSetupDesign& sa = SetupAxle(design_, a);
        if (sa.suspension != SUSPENSION_STRUT && sa.suspension != SUSPENSION_DOUBLE_WISHBONE) continue;
        BodyPointRecord lower, upper, strutTop;
        // A strut's camber follows its lower arm alone, so that arm lies level
        // with the spring at its static compression: the wheel stands at its set
        // camber at rest and leans out little in a bend.
        const size_t i = static_cast<size_t>(a);
        const float hubZ = sa.suspension == SUSPENSION_STRUT ? tune_.rideHeight[i] + kSagShare * tune_.travel[i]
                                                             : tune_.rideHeight[i];
        SuspensionPoints(BodyAxle(b, a), sa.suspension, hubZ, lower, upper, strutTop);
        if (sa.suspension == SUSPENSION_DOUBLE_WISHBONE) wishbonePoints[static_cast<size_t>(a)] = d.points.size();
        d.points.push_back(lower);
        d.points.push_back(sa.suspension == SUSPENSION_STRUT ? strutTop : upper);
    }
    // The visible links come after every suspension point, keeping their indices.
    if (const BodyLinks shown = VisibleLinksOf(b.style); shown != LINKS_NONE) {
        for (int32_t a = 0; a < 2; ++a) {
            const size_t i = wishbonePoints[static_cast<size_t>(a)];
            if (i == 0) continue;
            const BodyPointRecord lower = d.points[i];
            const BodyPointRecord upper = d.points[i + 1];
            AddAxleLinks(d, a, lower, upper, shown == LINKS_WITH_PUSH_RODS);
        }
    }

    // Wheels: rear left, rear right, front left, front right.
    d.wheelMounts.clear();
    for (int32_t a = 0; a < 2; ++a) {
        const AxleDesign& axle = BodyAxle(b, a);
        for (float side : {-1.0f, 1.0f})
            d.wheelMounts.push_back(
                {side * axle.halfTrack, axle.y, tune_.rideHeight[static_cast<size_t>(a)]});
    }
    LayAxle(d, 0);
    LayAxle(d, 1);
    d.modelBytes = {0, 0, 0, static_cast<uint8_t>(RimStyle())};

    // The rim of the car's style, made for the front axle (the rear's is scaled from it).
    const CarAxleDefinition& front = d.axles[1];
    rimError_ = BuildRimModel(d.rimModel, d.modelBytes[3], front.rimRadius, front.rimWidth, front.wheelBytes[0]);

    d.partTable.Clear();
    d.partTable.entries = {{{0, 1, 0, 0}}, {{2, 3, 1, 0}}};
    for (int32_t i = 0; i < kAeroSurfaceCount; ++i) {
        d.aero[static_cast<size_t>(i)] = {tune_.aeroLift[static_cast<size_t>(i)],
                                          tune_.aeroDrag[static_cast<size_t>(i)],
                                          tune_.aeroDrag[static_cast<size_t>(i)] * 2 + 0.2f};
    }
}

bool CarBuilder::Load(const CarDefinition& d, CarObject& car, std::string& error) const {
    if (!car.TakeDefinition(d, 0, 0, 0, nullptr, 0, nullptr, 0, false, &body_)) {
        error = "the car does not load";
        return false;
    }
    car.UpdateMassProperties();
    return true;
}

bool CarBuilder::FitTrackSetups(CarDefinition& d, std::string& error) const {
    const CarSetup& base = d.setups[0].setup;
    for (size_t i = 1; i < d.setups.size(); ++i) {
        CarSetup& setup = d.setups[i].setup;
        for (int32_t pass = 0; pass < 2; ++pass) {
            CarSetup own = setup;
            CarObject car;
            if (!car.TakeDefinition(d, 0, 0, -1, &own, 0, nullptr, 0, false, &body_)) {
                error = "the car does not load";
                return false;
            }
            if (pass == 1 && SetupsDiffer(own, setup)) {
                error = std::string("the limits keep changing the setup ") + d.setups[i].name.data();
                return false;
            }
            setup = own;
        }
        if (setup.finalDrive == base.finalDrive || setup.axle[0].spring == base.axle[0].spring) {
            error = std::string("the setup ") + d.setups[i].name.data() + " is the default's within the limits";
            return false;
        }
    }
    return true;
}

// Wing lift at its angle, as ApplySetup makes it, per unit of base lift.
float WingLiftFactor(float degrees) {
    return dmath::Sin(2 * degrees * 3.14159265f / 180) * 1.03923f + 0.1f;
}
float WingDragFactor(float degrees) {
    return (1 - dmath::Cos(2 * degrees * 3.14159265f / 180)) * 1.8f + 0.1f;
}

void CarBuilder::Retune(const CarObject& car, const StaticBalance& balance) {
    const CarBodyDesign& b = *bodyDesign_;
    const float targetMass = design_.bodyMass + kDriverMass;
    const float wheelbase = car.frontAxleY - car.rearAxleY;
    const float targetY = car.rearAxleY + wheelbase * design_.frontPct / 100;
    const float groundAtTarget =
        balance.groundZ[0] + (balance.groundZ[1] - balance.groundZ[0]) * (design_.frontPct / 100);
    const float targetZ = design_.cogHeight + groundAtTarget;

    // The concentrated mass takes what the rest does not give.
    const float M = car.mass;
    const FloatVec3 C = car.centreOfMass;
    const float m = tune_.pointMass;
    const FloatVec3 p = tune_.pointMassPosition;
    const float restMass = M - m;
    const FloatVec3 rest{(C.x * M - p.x * m) / restMass, (C.y * M - p.y * m) / restMass,
                         (C.z * M - p.z * m) / restMass};
    tune_.pointMass = targetMass - restMass;
    if (tune_.pointMass > 1) {
        tune_.pointMassPosition = {0, (targetY * targetMass - rest.y * restMass) / tune_.pointMass,
                                   (targetZ * targetMass - rest.z * restMass) / tune_.pointMass};
    }

    // Ride heights put the ground under the body's design ground; the travel
    // leaves the static compression its share.
    for (int32_t a = 0; a < 2; ++a) {
        const size_t i = static_cast<size_t>(a);
        tune_.rideHeight[i] += b.Ground() - balance.groundZ[i];
        tune_.travel[i] = std::max(0.02f, balance.sag[i] / kSagShare);
    }

    // Springs from the corners' sprung masses and frequencies.
    const float front = design_.frontPct / 100;
    for (int32_t a = 0; a < 2; ++a) {
        const size_t i = static_cast<size_t>(a);
        const AxleSetupDesign& s = SetupAxle(design_, a);
        const CarWheel* wheel = a == 0 ? car.axles[0].leftWheel : car.axles[1].leftWheel;
        const float unsprung = wheel ? wheel->mass : 0;
        const float corner = targetMass * (a == 1 ? front : 1 - front) * 0.5f - unsprung;
        const float omega = kTwoPi * s.frequency;
        tune_.spring[i] = corner * omega * omega;
        tune_.rebound[i] = 2 * s.damping * std::sqrt(tune_.spring[i] * corner);
        tune_.antiRoll[i] = s.antiRollShare * tune_.spring[i];
    }

    // Brakes: a share of the class's highest torque.
    float lowest = 0, highest = 0;
    car.GetBrakeTorqueLimits(lowest, highest);
    tune_.maxBrakeTorque = std::max(lowest, design_.brakeShare * highest);

    // Aero: the wings give the downforce and its balance; the body's drag
    // the top speed with the engine's power.
    const float rearAxleY = car.rearAxleY;
    auto share = [&](float y) { return (y - rearAxleY) / car.wheelbase; };
    const float liftBody = design_.bodyLift;
    const float liftUnder = design_.underbodyLift;
    tune_.aeroLift[2] = liftUnder;
    tune_.aeroLift[3] = liftBody;
    const float xUnder = 0.4f;
    const float xBody = share(car.aero[3].position.y);
    if (design_.downforce200 > 0) {
        const float xRear = share(car.aero[0].position.y);
        const float xFront = share(car.aero[1].position.y);
        const float total = -design_.downforce200 / kSpeed200Squared - liftBody - liftUnder;
        const float frontTotal = -design_.downforce200 * design_.aeroFrontPct / 100 / kSpeed200Squared -
                                 xBody * liftBody - xUnder * liftUnder;
        const float frontLift = (frontTotal - xRear * total) / (xFront - xRear);
        const float rearLift = total - frontLift;
        tune_.aeroLift[0] = rearLift / WingLiftFactor(design_.rearWing[2]);
        tune_.aeroLift[1] = frontLift / WingLiftFactor(design_.frontWing[2]);
        tune_.aeroDrag[0] = std::fabs(tune_.aeroLift[0]) * 0.25f;
        tune_.aeroDrag[1] = std::fabs(tune_.aeroLift[1]) * 0.25f;
    }
    const float topSpeed = design_.topSpeedKmh / 3.6f;
    const float totalDrag = car.engine.maxPower * car.drivetrainEfficiency / (topSpeed * topSpeed * topSpeed);
    const float wingDrag = tune_.aeroDrag[0] * WingDragFactor(design_.rearWing[2]) +
                           tune_.aeroDrag[1] * WingDragFactor(design_.frontWing[2]);
    tune_.aeroDrag[3] = std::max(0.05f, totalDrag - wingDrag);

    // The top gear reaches the rev limit a little above the top speed.
    const float tyreRadius = design_.drive == DRIVE_FRONT ? car.axles[1].tyreRadius : car.axles[0].tyreRadius;
    tune_.finalDrive = car.engine.revLimit * tyreRadius / (topSpeed * 1.06f * design_.topGear);

    // The frame carries its share of the body.
    tune_.stiffness = design_.frameShare * design_.bodyMass / linkLength_;
}

bool CarBuilder::Build(CarDefinition& definition, std::string& error) {
    if (!bodyDesign_) {
        error = "no body design";
        return false;
    }
    const CarBodyDesign& b = *bodyDesign_;
    // A first guess: hubs at their design height, a frame, no concentrated mass.
    for (int32_t a = 0; a < 2; ++a) {
        tune_.rideHeight[static_cast<size_t>(a)] = b.Ground() + BodyAxle(b, a).tyreRadius;
        tune_.travel[static_cast<size_t>(a)] = 0.1f;
        tune_.spring[static_cast<size_t>(a)] = 50000;
        tune_.rebound[static_cast<size_t>(a)] = 4000;
    }
    tune_.maxBrakeTorque = 1000;
    tune_.aeroDrag[3] = 0.4f;
    const float length = b.frontTip - b.rearTip;
    const float height = b.height;
    linkLength_ = 2 * length + 2 * length + 2 * height + 2 * height + 4 * b.width;
    tune_.stiffness = design_.frameShare * design_.bodyMass / linkLength_;

    StaticBalance balance;
    for (int32_t pass = 0; pass < kTuningPasses; ++pass) {
        CarDefinition d;
        Lay(d);
        CarObject car;
        if (!Load(d, car, error)) return false;
        if (!ComputeStaticBalance(car, balance)) {
            error = "the car cannot stand on its wheels";
            return false;
        }
        Retune(car, balance);
        // The setup as ApplySetup keeps it within the car's limits.
        tune_.maxBrakeTorque = std::clamp(tune_.maxBrakeTorque, 0.0f, 1e9f);
    }

    // The last layout, with the setup ApplySetup leaves unchanged.
    Lay(definition);
    if (!rimError_.empty()) {
        error = "rim: " + rimError_;
        return false;
    }
    CarObject car;
    if (!Load(definition, car, error)) return false;
    definition.setups[0] = car.definitionSetups[0];
    CarObject again;
    if (!Load(definition, again, error)) return false;
    if (SetupsDiffer(again.definitionSetups[0].setup, definition.setups[0].setup)) {
        error = "ApplySetup changes the default setup";
        return false;
    }
    if (!FitTrackSetups(definition, error)) return false;
    if (!ComputeStaticBalance(again, balance)) {
        error = "the car cannot stand on its wheels";
        return false;
    }
    const float targetMass = design_.bodyMass + kDriverMass;
    char text[200];
    if (std::fabs(again.mass - targetMass) > 0.01f * targetMass ||
        std::fabs(balance.frontPct - design_.frontPct) > 0.5f ||
        std::fabs(balance.cogHeight - design_.cogHeight) > 0.005f || tune_.pointMass < 0) {
        std::snprintf(
            text, sizeof text,
            "not tuned: %.1f kg for %.1f, front %.2f %% for %.2f, centre %.4f m for %.4f, point mass %.1f",
            again.mass, targetMass, balance.frontPct, design_.frontPct, balance.cogHeight, design_.cogHeight,
            tune_.pointMass);
        error = text;
        return false;
    }
    return true;
}

} // namespace

bool ComputeStaticBalance(const CarObject& car, StaticBalance& balance) {
    const float M = car.mass;
    const FloatVec3 C = car.centreOfMass;
    const float wheelbase = car.frontAxleY - car.rearAxleY;
    if (!(wheelbase > 0) || !(M > 0)) return false;
    const float front = (C.y - car.rearAxleY) / wheelbase;
    balance.frontPct = front * 100;
    for (int32_t a = 0; a < 2; ++a) {
        const size_t i = static_cast<size_t>(a);
        const CarAxle& axle = car.axles[i];
        const CarWheel* source = axle.rightWheel;
        if (!source) return false;
        CarWheel wheel = *source;
        const float load = M * kGravity * (a == 1 ? front : 1 - front) * 0.5f;
        const float springLoad = load - wheel.mass * kGravity;
        if (!(wheel.springStiffness > 0)) return false;
        float compression = 0;
        for (int32_t pass = 0; pass < 6; ++pass) {
            wheel.compression = compression;
            wheel.UpdateSuspensionGeometry(axle);
            compression = springLoad * wheel.travelDirection.z / wheel.springStiffness;
        }
        wheel.compression = compression;
        wheel.UpdateSuspensionGeometry(axle);
        balance.sag[i] = compression;
        balance.travel[i] = axle.travelReference - wheel.rideHeight;
        const float deflection = TyreDeflectionUnder(axle, wheel.coldPressure, load, wheel.mass);
        float length = 0;
        const float step = 0.0001f;
        const float above =
            TyreVerticalForce(axle, wheel.coldPressure, deflection + step, wheel.mass, length);
        const float below =
            TyreVerticalForce(axle, wheel.coldPressure, deflection - step, wheel.mass, length);
        TyreVerticalForce(axle, wheel.coldPressure, deflection, wheel.mass, length);
        balance.tyreDeflection[i] = deflection;
        balance.tyreRate[i] = (above - below) / (2 * step);
        balance.contactLength[i] = length;
        balance.groundZ[i] = wheel.pivotPoint.z + wheel.hubOffset.z + deflection;
    }
    balance.cogHeight = C.z - (balance.groundZ[0] + (balance.groundZ[1] - balance.groundZ[0]) * front);
    return true;
}

bool CompileCar(int32_t index, const ObjectModel& body, CarDefinition& definition, std::string& error) {
    CarBuilder builder(index, body);
    return builder.Build(definition, error);
}

std::vector<uint8_t> CarBlockImage(const CarDefinition& definition) {
    DataFile stream;
    CreateDataImage(stream, kCarDefinitionVersion);
    definition.Write(stream);
    return DataFileFailed(stream) ? std::vector<uint8_t>() : stream.buffer;
}

bool CompileAllCars(std::array<std::vector<uint8_t>, 20>& blocks, std::string& error) {
    std::array<ObjectModel, kCarBodyModelCount> bodies;
    for (int32_t i = 0; i < kCarBodyModelCount; ++i) {
        const CarBodyDesign* design = FindCarBodyDesign(CarBodyModelCodes()[static_cast<size_t>(i)]);
        if (!design) {
            error = "no body design";
            return false;
        }
        bodies[static_cast<size_t>(i)].Init();
        const std::string bodyError = BuildCarBody(*design, bodies[static_cast<size_t>(i)]);
        if (!bodyError.empty()) {
            error = bodyError;
            return false;
        }
    }
    for (int32_t i = 0; i < kCarCount; ++i) {
        CarDefinition definition;
        const CarCatalogueEntry& car = CarCatalogue()[static_cast<size_t>(i)];
        if (!CompileCar(i, bodies[car.bodyModel], definition, error)) {
            error = std::string(car.code) + ": " + error;
            return false;
        }
        blocks[static_cast<size_t>(i)] = CarBlockImage(definition);
    }
    return true;
}

std::string CarBlocksSource(const std::array<std::vector<uint8_t>, 20>& blocks) {
    std::string out = "// Generated by quivra-datagen --car-blocks from tools/datagen/car_designs.cpp: the\n"
                      "// built-in car definitions, one data-file image per catalogue car, each after\n"
                      "// its size (four bytes, little-endian). Do not edit.\n"
                      "#include \"vehicle/car_data_blocks.h\"\n\n"
                      "namespace qv {\n\nnamespace {\n\n";
    char line[64];
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::vector<uint8_t>& block = blocks[i];
        std::snprintf(line, sizeof line, "// %s\nalignas(4) const uint8_t kBlock%zu[] = {\n",
                      CarCatalogue()[i].code, i);
        out += line;
        std::vector<uint8_t> sized;
        const auto size = static_cast<uint32_t>(block.size());
        for (int b = 0; b < 4; ++b) sized.push_back(static_cast<uint8_t>(size >> (8 * b)));
        sized.insert(sized.end(), block.begin(), block.end());
        for (size_t k = 0; k < sized.size(); ++k) {
            std::snprintf(line, sizeof line, "%s%u,", k % 20 == 0 ? "    " : " ", sized[k]);
            out += line;
            if (k % 20 == 19 || k + 1 == sized.size()) out += "\n";
        }
        out += "};\n\n";
    }
    out += "} // namespace\n\n"
           "void GetCarDataBlock(int32_t index, const uint8_t*& data, size_t& size) {\n"
           "    static const uint8_t* const kBlocks[] = {\n";
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::snprintf(line, sizeof line, "        kBlock%zu,\n", i);
        out += line;
    }
    out += "    };\n"
           "    data = nullptr;\n"
           "    size = 0;\n"
           "    if (index < 0 || index >= 20) return;\n"
           "    const uint8_t* sized = kBlocks[index];\n"
           "    size = static_cast<size_t>(sized[0]) | static_cast<size_t>(sized[1]) << 8 |\n"
           "           static_cast<size_t>(sized[2]) << 16 | static_cast<size_t>(sized[3]) << 24;\n"
           "    data = sized + 4;\n"
           "}\n\n";
    std::array<uint32_t, 3> checks{};
    for (size_t n = 0; n < checks.size(); ++n) {
        const std::vector<uint8_t>& block = blocks[static_cast<size_t>(kCheckedCars[n])];
        checks[n] = CarDataCheckWord(0, block.data(), block.size());
    }
    std::snprintf(line, sizeof line, "0x%08X, 0x%08X, 0x%08X", checks[0], checks[1], checks[2]);
    out += "const std::array<uint32_t, 3>& ExpectedCarDataChecks() {\n"
           "    static const std::array<uint32_t, 3> checks = {";
    out += line;
    out += "};\n    return checks;\n}\n\n} // namespace qv\n";
    return out;
}

} // namespace qv::datagen
