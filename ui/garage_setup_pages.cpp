#include "ui/garage_setup_pages.h"

#include "core/car_catalogue.h"
#include "core/messages.h"
#include "core/settings.h"
#include "net/host_handicaps.h"
#include "race/driver_profile.h"
#include "race/vehicle_class_table.h"
#include "ui/control_list.h"
#include "ui/garage_files.h"
#include "ui/garage_screen.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"
#include "vehicle/controls/driving_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

int32_t g_garageSetupPage = GARAGE_PAGE_INFO;
float g_garageTestSpeed = 40.0f;

namespace {

constexpr float kRowHeight = 0.05f;
constexpr float kLeftX0 = -0.65f, kLeftX1 = 0.1f;
constexpr float kRightX0 = 0.2f, kRightX1 = 0.95f;
constexpr float kTabsX = -0.675f, kTabsWidth = 1.625f;
constexpr float kPsiPerKpa = 0.14498821f;
constexpr int32_t kTyreMakerCount = 7;

// The invented tyre makers of the kit's world.
constexpr const char* kTyreMakers[kTyreMakerCount] = {"Veltro", "Harrowgate", "Kestrel", "Orvane",
                                                      "Tamsin", "Brightwell", "Morrow"};

const char* const* const kPageTabs[kGaragePageCount] = {
    &msg::PageInfo,     &msg::PageColours, &msg::PageBrakes,    &msg::PageSuspension, &msg::PageSteering,
    &msg::PageFinalDrive, &msg::PageTyres, &msg::PageDownforce, &msg::PagePassengers};
const char* const* const kDriveTypes[4] = {&msg::DriveNone, &msg::DriveRear, &msg::DriveFront, &msg::DriveFour};
const char* const* const kGearboxKinds[6] = {&msg::GearboxNone,       &msg::GearboxH,
                                             &msg::GearboxBike,       &msg::GearboxSequential,
                                             &msg::GearboxIgnitionCut, &msg::GearboxPaddle};
const char* const* const kDiffTypes[4] = {&msg::DiffOpen, &msg::DiffLocked, &msg::DiffViscous, &msg::DiffClutchPack};
const char* const* const kGearLabels[7] = {&msg::GearFirst, &msg::GearSecond, &msg::GearThird,  &msg::GearFourth,
                                           &msg::GearFifth, &msg::GearSixth,  &msg::GearSeventh};
const char* const* const kAeroNames[4] = {&msg::AeroRearWing, &msg::AeroFrontWing, &msg::AeroUndertray,
                                          &msg::AeroBody};
const char* const* const kSeatNames[4] = {&msg::SeatFront, &msg::SeatRearLeft, &msg::SeatRearMiddle,
                                          &msg::SeatRearRight};
const char* const* const kSeatChoices[3] = {&msg::SeatNone, &msg::SeatMan, &msg::SeatWoman};

// Texts built for one frame: the control list keeps pointers until it is drawn.
struct FrameTexts {
    char texts[24][128] = {};
    int32_t used = 0;
    char* Next() { return texts[used++ % 24]; }
};
FrameTexts g_frameTexts;

template <typename... Args> const char* Format(const char* format, Args... args) {
    char* out = g_frameTexts.Next();
    std::snprintf(out, sizeof g_frameTexts.texts[0], format, args...);
    return out;
}

GarageScreen& Garage(Screen* owner) {
    return *static_cast<GarageScreen*>(owner);
}

RgbColour* Selected() { return &g_interfaceColours.textSelected; }
RgbColour* Unselected() { return &g_interfaceColours.textUnselected; }
RgbColour* Lit(bool on) { return on ? Selected() : Unselected(); }

void SetupChangedCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    SetupValueChanged(Garage(owner));
}
void BodyColourCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    BodyColourChanged(Garage(owner));
}
void WheelColourCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    WheelColourChanged(Garage(owner));
}
void StrategyCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    Garage(owner).strategyChanged = true;
}
void TyreChoiceCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    StepTyreChoice(Garage(owner), value.As<int32_t>());
}
void SetupChoiceCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    StepSetupChoice(Garage(owner), value.As<int32_t>());
}
void ConfigurationCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    StepConfiguration(Garage(owner), value.As<int32_t>());
}
void SeatCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    SetSeatChoice(Garage(owner), value.As<int32_t>());
}
void FlagCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    SetSetupFlag(Garage(owner), value.As<int32_t>());
}
void PageCallback(Screen*, const ControlWord&, const ControlWord& value) {
    g_garageSetupPage = value.As<int32_t>();
}

// --- Row builders --------------------------------------------------------------------------------

void AddText(float x0, float x1, float y, const char* text, RgbColour* style = Selected()) {
    AddControl(nullptr, x0, y, x1, y + kRowHeight, {}, text, {}, {}, CTL_TEXT_NO_BOX, style, nullptr);
}
void AddTitle(float x0, float x1, float y, const char* text) {
    AddText(x0, x1, y, text, &g_interfaceColours.titleGrey);
}

enum FloatRowKind : int32_t { FLOAT_PLAIN = 0, FLOAT_DEGREES = 1, FLOAT_THOUSANDTHS = 2 };

// A value text, then minus, slider and plus over the last 0.3 of the row.
void AddFloatSetupRow(Screen* owner, const char* format, float x0, float x1, float y, float* value, float step,
                      float minimum, float maximum, ControlCallback callback, int32_t kind, bool showNumber) {
    const uint8_t textKind = kind == FLOAT_THOUSANDTHS ? CTL_THOUSANDTHS_TEXT
                             : kind == FLOAT_DEGREES   ? CTL_DEGREES_TEXT
                                                       : CTL_FLOAT_TEXT_LEFT;
    AddControl(nullptr, x0, y, x1 - 0.325f, y + kRowHeight, *value, format, {}, {}, textKind, Selected(), nullptr);
    const float y0 = y + 0.005f, y1 = y + kRowHeight - 0.005f;
    AddPlainControl(owner, x1 - 0.3f, y0, x1 - 0.27f, y1, value, {}, step, minimum, CTL_FLOAT_MINUS, Unselected(),
                    callback);
    const uint8_t sliderKind = kind == FLOAT_THOUSANDTHS ? CTL_MILLI_SLIDER
                               : kind == FLOAT_DEGREES   ? CTL_ANGLE_SLIDER
                                                         : CTL_FLOAT_SLIDER;
    AddControl(owner, x1 - 0.27f, y0, x1 - 0.03f, y1, value, minimum, maximum,
               showNumber ? ControlWord(format) : ControlWord(), sliderKind, &g_interfaceColours.bigText, callback);
    AddPlainControl(owner, x1 - 0.03f, y0, x1, y1, value, {}, step, maximum, CTL_FLOAT_PLUS, Unselected(), callback);
}

float ShownByte(uint8_t byte, float shownMin, float shownMax, int32_t byteMin, int32_t byteMax) {
    if (byteMax == byteMin) return shownMin;
    return shownMin + static_cast<float>(byte - byteMin) / static_cast<float>(byteMax - byteMin) * (shownMax - shownMin);
}

// One byte control set (minus, slider, plus) from x0 to x1.
void AddByteControls(Screen* owner, float x0, float x1, float y, uint8_t* value, float shownMin, float shownMax,
                     uint8_t byteMin, uint8_t byteMax, const char* format, ControlCallback callback) {
    const float y0 = y + 0.005f, y1 = y + kRowHeight - 0.005f;
    AddPlainControl(owner, x0, y0, x0 + 0.03f, y1, value, {}, {}, static_cast<int32_t>(byteMin), CTL_BYTE_MINUS,
                    Unselected(), callback);
    AddByteSlider(owner, x0 + 0.03f, y0, x1 - 0.03f, y1, value, shownMin, shownMax, format, byteMin, byteMax,
                  &g_interfaceColours.bigText, callback);
    AddPlainControl(owner, x1 - 0.03f, y0, x1, y1, value, {}, {}, static_cast<int32_t>(byteMax), CTL_BYTE_PLUS,
                    Unselected(), callback);
}

// mode 2 shows the text in Text String; with a second value and a nonzero
// mode the two values get a set of controls each.
void AddByteSetupRow(Screen* owner, const char* format, float x0, float x1, float y, uint8_t* value,
                     uint8_t* second, float shownMin, float shownMax, uint8_t byteMin, uint8_t byteMax,
                     ControlCallback callback, int32_t mode) {
    RgbColour* style = mode == 2 ? &g_interfaceColours.textString : Selected();
    const float shown = ShownByte(*value, shownMin, shownMax, byteMin, byteMax);
    if (second != nullptr)
        AddControl(nullptr, x0, y, x1 - 0.325f, y + kRowHeight, shown, format,
                   ShownByte(*second, shownMin, shownMax, byteMin, byteMax), 2, CTL_FLOAT_TEXT_LEFT, style, nullptr);
    else
        AddControl(nullptr, x0, y, x1 - 0.325f, y + kRowHeight, shown, format, {}, {}, CTL_FLOAT_TEXT_LEFT, style,
                   nullptr);
    if (second != nullptr && mode != 0) {
        AddByteControls(owner, x1 - 0.3f, x1 - 0.15f, y, value, shownMin, shownMax, byteMin, byteMax, nullptr,
                        callback);
        AddByteControls(owner, x1 - 0.15f, x1, y, second, shownMin, shownMax, byteMin, byteMax, nullptr, callback);
        return;
    }
    AddByteControls(owner, x1 - 0.3f, x1, y, value, shownMin, shownMax, byteMin, byteMax,
                    second == nullptr ? format : nullptr, callback);
}

void AddWordControls(Screen* owner, float x0, float x1, float y, uint16_t* value, float minimum, float maximum,
                     bool ratio, const char* format, ControlCallback callback) {
    const float y0 = y + 0.005f, y1 = y + kRowHeight - 0.005f;
    const int32_t low = ratio ? 0 : static_cast<int32_t>(minimum);
    const int32_t high = ratio ? 65534 : static_cast<int32_t>(maximum);
    AddPlainControl(owner, x0, y0, x0 + 0.03f, y1, value, {}, ratio ? 1 : 0, low, CTL_WORD_MINUS, Unselected(),
                    callback);
    AddWordSlider(owner, x0 + 0.03f, y0, x1 - 0.03f, y1, value, minimum, maximum, format, ratio,
                  &g_interfaceColours.bigText, callback);
    AddPlainControl(owner, x1 - 0.03f, y0, x1, y1, value, {}, ratio ? 1 : 0, high, CTL_WORD_PLUS, Unselected(),
                    callback);
}

float ShownWord(uint16_t word, float minimum, float maximum, bool ratio) {
    return ratio ? minimum + static_cast<float>(word) * (maximum - minimum) / 65534.0f : static_cast<float>(word);
}

void AddWordSetupRow(Screen* owner, const char* format, float x0, float x1, float y, uint16_t* value,
                     uint16_t* second, float minimum, float maximum, ControlCallback callback, bool ratio,
                     bool pairMode) {
    const float shown = ShownWord(*value, minimum, maximum, ratio);
    if (second != nullptr)
        AddControl(nullptr, x0, y, x1 - 0.325f, y + kRowHeight, shown, format,
                   ShownWord(*second, minimum, maximum, ratio), 2, CTL_FLOAT_TEXT_LEFT, Selected(), nullptr);
    else
        AddControl(nullptr, x0, y, x1 - 0.325f, y + kRowHeight, shown, format, {}, {}, CTL_FLOAT_TEXT_LEFT,
                   Selected(), nullptr);
    if (second != nullptr && pairMode) {
        AddWordControls(owner, x1 - 0.3f, x1 - 0.15f, y, value, minimum, maximum, ratio, nullptr, callback);
        AddWordControls(owner, x1 - 0.15f, x1, y, second, minimum, maximum, ratio, nullptr, callback);
        return;
    }
    AddWordControls(owner, x1 - 0.3f, x1, y, value, minimum, maximum, ratio, second == nullptr ? format : nullptr,
                    callback);
}

// A value between the two arrow glyphs.
void AddArrowChoice(Screen* owner, float y, float arrowY0, float arrowY1, float x0, float textX0, float textX1,
                    float x1, int32_t downValue, const char* text, ControlCallback callback) {
    AddPlainControl(owner, x0, arrowY0, textX0, arrowY1, downValue, "\x8B", {}, {}, CTL_BUTTON, Unselected(),
                    callback);
    AddControl(nullptr, textX0, y, textX1, y + kRowHeight, {}, text, -3, {}, CTL_STRIP_TEXT, Selected(), nullptr);
    AddPlainControl(owner, textX1, arrowY0, x1, arrowY1, downValue + 1, "\x9B", {}, {}, CTL_BUTTON, Unselected(),
                    callback);
}

// --- Pages -----------------------------------------------------------------------------------------

bool AxlePresent(const CarObject& car, int32_t axle) {
    return car.axles[static_cast<size_t>(axle)].present != 0;
}

const char* DriveTypeText(const CarObject& car) {
    return *kDriveTypes[car.driveAxles & 3];
}

// The largest added mass the car may carry: 20% of its mass in whole 10 kg, at most 200.
int32_t AddedMassLimit(const CarObject& car) {
    return std::min(200, static_cast<int32_t>(std::lround(car.base.mass * 0.02f)) * 10);
}

void InfoPage(GarageScreen& g, CarObject& car, float fuelPerLap) {
    CarSetup& s = g.setup;
    char engine[64], torque[64], power[64];
    car.engine.Describe(engine, torque, power);
    float y = 0.5f;
    AddText(kLeftX0, kLeftX1, y, Format("%s / %s", engine, DriveTypeText(car)));
    const EngineModel& e = car.engine;
    AddText(kLeftX0, kLeftX1, y += kRowHeight,
            Format(msg::InfoPower, e.maxPower * 0.001f, e.maxPower * 0.00134102f, e.maxPowerSpeed * 30.0f / 3.14159265f));
    AddText(kLeftX0, kLeftX1, y += kRowHeight,
            Format(msg::InfoTorque, e.maxTorque, e.maxTorque * 0.737562f, e.maxTorqueSpeed * 30.0f / 3.14159265f));
    const float mass = car.mass;
    AddText(kLeftX0, kLeftX1, y += kRowHeight, Format(msg::InfoMass, mass, mass * 2.20462f));
    const float perKg = mass > 0 ? e.maxPower / mass : 0.0f;
    AddText(kLeftX0, kLeftX1, y += kRowHeight,
            Format(msg::InfoPowerWeight, perKg, perKg * 0.0013413f / (2.204623f / 2240.0f)));
    const CarAxle& front = car.axles[1];
    const CarAxle& rear = car.axles[0];
    float rearShare = 50;
    if (front.leftWheel && rear.leftWheel) {
        const float frontY = front.leftWheel->mountPoint.y, rearY = rear.leftWheel->mountPoint.y;
        const float wheelbase = frontY - rearY;
        if (wheelbase != 0) rearShare = 100 * (frontY - car.dry.centreOfMass.y) / wheelbase;
    }
    AddText(kLeftX0, kLeftX1, y += kRowHeight, Format(msg::InfoWeightSplit, 100 - rearShare, rearShare));
    AddText(kLeftX0, kLeftX1, y += kRowHeight,
            Format("%s : %s", msg::InfoTransmission, *kGearboxKinds[std::clamp(car.gearboxType, 0, 5)]));
    if (car.configurations.size() > 1) {
        y = 0.85f;
        AddText(kLeftX0, -0.375f, y, msg::InfoConfiguration);
        const size_t index = std::min<size_t>(s.configuration, car.configurations.size() - 1);
        AddArrowChoice(&g, y, 0.86f, 0.89f, -0.35f, -0.3f, -0.1f, -0.05f, 0,
                       Format("%.12s", car.configurations[index].name.data()), ConfigurationCallback);
    }

    // The strategy.
    const char* capacity = Format(msg::FuelCapacity, car.fuelCapacity);
    if (fuelPerLap != 0 && car.fuelCapacity > 0)
        AddTitle(kRightX0, kRightX1, 0.5f,
                 Format("%s (%s - %s %s)", msg::StrategyTitle, capacity, msg::FuelEstimate,
                        Format(msg::FuelPerLap, fuelPerLap * 100 / car.fuelCapacity + 0.05f)));
    else
        AddTitle(kRightX0, kRightX1, 0.5f, Format("%s (%s)", msg::StrategyTitle, capacity));
    ConfigSettings& c = g_settings;
    AddByteSetupRow(&g, msg::FuelAtStart, kRightX0, kRightX1, 0.55f, &c.fuelStart, nullptr, 1, 100, 1, 100,
                    StrategyCallback, 1);
    AddByteSetupRow(&g, msg::FuelInPit, kRightX0, kRightX1, 0.6f, &c.fuelPit, nullptr, 0, 100, 0, 100,
                    StrategyCallback, 1);
    AddByteSetupRow(&g, c.tyreLimit == 0 ? msg::TyreChangeAlways : msg::TyreChangeWear, kRightX0, kRightX1, 0.65f,
                    &c.tyreLimit, nullptr, 0, 90, 0, 90, StrategyCallback, 1);

    // The handicaps.
    const int32_t index = CarIndexForName(g_settings.selectedCar);
    const CarHandicap host = index >= 0 ? g_hostHandicaps[static_cast<size_t>(index)] : CarHandicap{};
    std::string title = msg::HandicapsLabel;
    if (host.addedMass != 0 || host.restriction != 0) {
        title += " (";
        if (host.addedMass != 0) title += Format(msg::HandicapMass, host.addedMass);
        if (host.addedMass != 0 && host.restriction != 0) title += " / ";
        if (host.restriction != 0) title += Format(msg::HandicapRestriction, host.restriction);
        title += ")";
    }
    AddTitle(kRightX0, kRightX1, 0.7f, Format("%s", title.c_str()));
    AddByteSetupRow(&g, msg::VoluntaryRestriction, kRightX0, kRightX1, 0.75f, &s.restriction, nullptr, 0, 50, 0, 50,
                    SetupChangedCallback, s.restriction == 0 ? 2 : 0);
    const int32_t limit = AddedMassLimit(car);
    AddByteSetupRow(&g, msg::VoluntaryMass, kRightX0, kRightX1, 0.8f, &s.addedMass, nullptr, 0,
                    static_cast<float>(limit), 0, static_cast<uint8_t>(limit), SetupChangedCallback,
                    s.addedMass == 0 ? 2 : 0);
    AddByteSetupRow(&g, msg::AddedMassPosition, kRightX0, kRightX1, 0.85f, &s.massPosition, nullptr, 0, 100, 0, 100,
                    SetupChangedCallback, s.addedMass == 0 && host.addedMass == 0 ? 2 : 0);
}

void ColoursPage(GarageScreen& g, CarObject& car) {
    const UsedColourSlots used = FindUsedColourSlots(&car);
    const float places[4][2] = {{0, 0.56f}, {0.4f, 0.56f}, {0, 0.7f}, {0.4f, 0.7f}};
    for (int32_t set = 0; set < 2; ++set) {
        const float x = set == 0 ? kLeftX0 : kRightX0;
        AddTitle(x, x + 0.35f, 0.5f, set == 0 ? msg::BodyTitle : msg::WheelsTitle);
        auto& colours = set == 0 ? g.colours.first : g.colours.second;
        int32_t place = 0;
        for (int32_t k = 0; k < 4; ++k) {
            if (!used[static_cast<size_t>(set * 4 + k)]) continue;
            const float px = x + places[place][0], py = places[place][1];
            AddColourSliders(&g, false, px, py, px + 0.35f, py + 0.12f, &colours[static_cast<size_t>(k)],
                             kLowestColourChannel, kHighestColourChannel,
                             set == 0 ? BodyColourCallback : WheelColourCallback);
            ++place;
        }
    }
    AddText(-0.65f, -0.45f, 0.83f, msg::SkinFileName);
}

void BrakesPage(GarageScreen& g, CarObject& car) {
    CarSetup& s = g.setup;
    float low = 0, high = 0;
    car.GetBrakeTorqueLimits(low, high);
    float y = 0.5f;
    AddFloatSetupRow(&g, msg::BrakeMaximum, kLeftX0, kLeftX1, y, &s.maxBrakeTorque, 1, low, high,
                     SetupChangedCallback, FLOAT_PLAIN, true);
    y = 0.55f;
    if (VehicleClassTable()[static_cast<size_t>(car.vehicleClass)].brakeBalanceAdjustable != 0) {
        AddByteSetupRow(&g, msg::LiveBrakeBalance, kLeftX0, kLeftX1, y, &s.brakeBalance, nullptr, 5, 95, 5, 95,
                        SetupChangedCallback, 0);
    }
    if (car.aidFlags & 4) {
        y += 0.075f;
        AddByteSetupRow(&g, msg::EngineBrakeReduction, kLeftX0, kLeftX1, y, &s.engineBrakeReduction, nullptr, 0,
                        100, 0, 100, SetupChangedCallback, 0);
    }
    if (car.aidFlags & 1) {
        // The stored bit means "switched off": "Off" sets it, "On" clears it.
        const bool on = (s.flags & SETUP_TC_OFF) == 0;
        y += 0.075f;
        AddText(kLeftX0, -0.225f, y, msg::TractionControl, &g_interfaceColours.titleGrey);
        AddControl(&g, -0.2f, y, -0.05f, y + kRowHeight, 2, msg::Off, {}, {}, CTL_BUTTON, Lit(!on), FlagCallback);
        AddControl(&g, -0.05f, y, 0.1f, y + kRowHeight, 3, msg::On, {}, {}, CTL_BUTTON, Lit(on), FlagCallback);
        y += 0.075f;
        AddByteSetupRow(&g, msg::TcSlip, kLeftX0, kLeftX1, y, &s.tcSlip, nullptr, 2.0f, 10.0f, 20, 100,
                        SetupChangedCallback, 0);
        y += kRowHeight;
        AddByteSetupRow(&g, msg::TcSpeed, kLeftX0, kLeftX1, y, &s.tcMinSpeed, nullptr, 5, 20, 5, 20,
                        SetupChangedCallback, 0);
    }
    if (car.flags2 & CARFLAG2_ABS) {
        const bool on = (s.flags & SETUP_ABS_ON) != 0;
        y += 0.075f;
        AddText(kLeftX0, -0.225f, y, msg::AbsTitle, &g_interfaceColours.titleGrey);
        AddControl(&g, -0.2f, y, -0.05f, y + kRowHeight, 4, msg::Off, {}, {}, CTL_BUTTON, Lit(!on), FlagCallback);
        AddControl(&g, -0.05f, y, 0.1f, y + kRowHeight, 5, msg::On, {}, {}, CTL_BUTTON, Lit(on), FlagCallback);
    }
}

void SuspensionColumn(GarageScreen& g, CarObject& car, int32_t axle, float x) {
    CarSetupAxle& a = g.setup.axle[static_cast<size_t>(axle)];
    const float x1 = x + 0.75f;
    AddTitle(x, x1, 0.5f, axle == 0 ? msg::LiveRearTitle : msg::LiveFrontTitle);
    float low = 0, high = 0;
    car.GetRideHeightRange(axle, low, high);
    AddFloatSetupRow(&g, msg::RideHeight, x, x1, 0.55f, &a.rideHeight, 0.001f, low, high, SetupChangedCallback,
                     FLOAT_PLAIN, false);
    const CarWheel* wheel = car.axles[static_cast<size_t>(axle)].leftWheel;
    AddControl(nullptr, x + 0.45f, 0.6f, x1, 0.6f + kRowHeight, wheel ? wheel->maxTravel : 0.0f, msg::MotionRange,
               {}, {}, CTL_FLOAT_TEXT_LEFT, Selected(), nullptr);
    if (axle == 0 && car.solidAxle != 0) return;
    float springLow = 0, springHigh = 0, damperLow = 0, damperHigh = 0, antiRollHigh = 0;
    car.GetSuspensionLimits(springLow, springHigh, damperLow, damperHigh, antiRollHigh);
    AddFloatSetupRow(&g, msg::Stiffness, x, x1, 0.65f, &a.spring, 1000, springLow, springHigh, SetupChangedCallback,
                     FLOAT_THOUSANDTHS, false);
    float y = 0.7f;
    if (car.flags & CARFLAG_ONE_DAMPER_VALUE) {
        AddFloatSetupRow(&g, msg::Damping, x, x1, y, &a.rebound, 100, damperLow, damperHigh, SetupChangedCallback,
                         FLOAT_THOUSANDTHS, false);
        y += kRowHeight;
    } else {
        AddFloatSetupRow(&g, msg::BumpDamping, x, x1, y, &a.bump, 100, damperLow, damperHigh, SetupChangedCallback,
                         FLOAT_THOUSANDTHS, false);
        AddFloatSetupRow(&g, msg::ReboundDamping, x, x1, y += kRowHeight, &a.rebound, 100, damperLow, damperHigh,
                         SetupChangedCallback, FLOAT_THOUSANDTHS, false);
        y += kRowHeight;
    }
    const uint32_t noBar = axle == 0 ? CARFLAG_NO_REAR_ANTIROLL : CARFLAG_NO_FRONT_ANTIROLL;
    if ((car.flags & noBar) == 0)
        AddFloatSetupRow(&g, msg::LiveAntiRoll, x, x1, y, &a.antiRoll, 1000, 0, antiRollHigh, SetupChangedCallback,
                         FLOAT_THOUSANDTHS, false);
}

void SuspensionPage(GarageScreen& g, CarObject& car) {
    SuspensionColumn(g, car, 0, kLeftX0);
    SuspensionColumn(g, car, 1, kRightX0);
}

void SteeringPage(GarageScreen& g, CarObject& car) {
    CarSetup& s = g.setup;
    AddTitle(kLeftX0, kLeftX1, 0.5f, msg::LiveFrontTitle);
    uint8_t largestLock = 9;
    for (const NamedSetup& named : car.definitionSetups) largestLock = std::max(largestLock, named.setup.maxLock);
    AddByteSetupRow(&g, msg::MaximumLock, kLeftX0, kLeftX1, 0.55f, &s.maxLock, nullptr, 9, largestLock, 9,
                    largestLock, SetupChangedCallback, 0);
    AddByteSetupRow(&g, msg::ParallelSteer, kLeftX0, kLeftX1, 0.6f, &s.parallelSteer, nullptr, 0, 100, 0, 100,
                    SetupChangedCallback, 0);
    float y = 0.65f;
    for (const int32_t axle : {1, 0}) {
        if (!AxlePresent(car, axle) || (axle == 0 && car.solidAxle != 0)) continue;
        CarSetupAxle& a = s.axle[static_cast<size_t>(axle)];
        if (axle == 0) {
            AddTitle(kLeftX0, kLeftX1, y, msg::LiveRearTitle);
            y += kRowHeight;
        }
        const uint8_t type = car.axles[static_cast<size_t>(axle)].suspensionType;
        if (axle == 1 && (type == 4 || type == 0)) {
            if (type == 4)
                AddByteSetupRow(&g, msg::Caster, kLeftX0, kLeftX1, y, &a.caster, nullptr, 1.0f, 6.0f, 10, 60,
                                SetupChangedCallback, 0);
            else
                AddByteSetupRow(&g, msg::Caster, kLeftX0, kLeftX1, y, &a.caster, nullptr, 4.0f, 24.0f, 40, 240,
                                SetupChangedCallback, 0);
            y += kRowHeight;
        }
        AddByteSetupRow(&g, msg::ToeIn, kLeftX0, kLeftX1, y, &a.toe, nullptr, -0.9f, 0.9f, 0, 18,
                        SetupChangedCallback, 0);
        y += kRowHeight;
    }
    AddTitle(kRightX0, kRightX1, 0.5f, Format(msg::CarWheelTurns, car.steeringWheelTurn * 360.0f / 3.14159265f));
    if (g_settings.controlType == 1)
        AddFloatSetupRow(&g, msg::ControllerWheelTurns, kRightX0, kRightX1, 0.55f, &g_drivingControls.wheelTurn, 10,
                         kMinWheelTurn, kMaxWheelTurn, nullptr, FLOAT_PLAIN, true);
}

// The differential rows of one axle below its title; two rows in all.
void DifferentialRows(GarageScreen& g, CarObject& car, CarSetupAxle& a, float y) {
    if (a.diffType == DIFF_VISCOUS) {
        AddByteSetupRow(&g, msg::ViscousTorque, kLeftX0, kLeftX1, y, &a.viscousTorque, nullptr, 1, 20, 1, 20,
                        SetupChangedCallback, 0);
    } else if (a.diffType == DIFF_CLUTCH_PACK) {
        if (car.flags & CARFLAG_ONE_LOCKING_VALUE)
            AddByteSetupRow(&g, msg::Locking, kLeftX0, kLeftX1, y, &a.lockPower, nullptr, 10, 80, 10, 80,
                            SetupChangedCallback, 0);
        else
            AddByteSetupRow(&g, msg::LockingPowerCoast, kLeftX0, kLeftX1, y, &a.lockPower, &a.lockCoast, 10, 80, 10,
                            80, SetupChangedCallback, 1);
        AddByteSetupRow(&g, msg::Preload, kLeftX0, kLeftX1, y + kRowHeight, &a.preload, nullptr, 0, 800, 0, 80,
                        SetupChangedCallback, 0);
    }
}

void FinalDrivePage(GarageScreen& g, CarObject& car) {
    CarSetup& s = g.setup;
    float y = 0.5f;
    for (const int32_t axle : {1, 0}) {
        if ((car.driveAxles & (1 << axle)) == 0 || !AxlePresent(car, axle)) continue;
        CarSetupAxle& a = s.axle[static_cast<size_t>(axle)];
        AddTitle(kLeftX0, -0.225f, y, axle == 1 ? msg::LiveFrontTitle : msg::LiveRearTitle);
        AddArrowChoice(&g, y, y + 0.01f, y + 0.04f, -0.2f, -0.15f, 0.05f, 0.1f, 2 * axle,
                       *kDiffTypes[std::min<int32_t>(a.diffType, 3)], SetupChoiceCallback);
        DifferentialRows(g, car, a, y + kRowHeight);
        y += 3 * kRowHeight;
    }
    const bool fourWheel = car.driveAxles == DRIVE_BOTH;
    const bool viscousCentre = fourWheel && s.centreDiffType == 1;
    if (fourWheel) {
        AddTitle(kLeftX0, -0.225f, y, msg::AxleCentre);
        AddArrowChoice(&g, y, y + 0.01f, y + 0.04f, -0.2f, -0.15f, 0.05f, 0.1f, 4,
                       viscousCentre ? msg::DiffViscous : msg::DiffOpen, SetupChoiceCallback);
        y += kRowHeight;
        if (viscousCentre) {
            AddByteSetupRow(&g, msg::ViscousTorque, kLeftX0, kLeftX1, y, &s.centreViscousTorque, nullptr, 1, 20, 1,
                            20, SetupChangedCallback, 0);
            AddByteSetupRow(&g, msg::FrontTorqueSplit, 0.3f, kRightX1, y, &s.frontTorqueSplit, nullptr, 5, 95, 5, 95,
                            SetupChangedCallback, 0);
        } else {
            AddByteSetupRow(&g, msg::FrontTorqueSplit, kLeftX0, kLeftX1, y, &s.frontTorqueSplit, nullptr, 5, 95, 5,
                            95, SetupChangedCallback, 0);
        }
    }
    const int32_t gears = std::clamp(car.gearCount, 0, 7);
    float gearY = 0.5f;
    for (int32_t i = 0; i < gears; ++i, gearY += kRowHeight)
        AddWordSetupRow(&g, *kGearLabels[i], 0.3f, kRightX1, gearY, &s.gearRatio[static_cast<size_t>(i)], nullptr,
                        0.5f, 7.5f, SetupChangedCallback, true, false);
    if (gears < 7 && !viscousCentre) gearY += 0.025f;
    AddWordSetupRow(&g, msg::FinalDriveRatio, 0.3f, kRightX1, gearY, &s.finalDrive, nullptr, 0.5f, 7.5f,
                    SetupChangedCallback, true, false);
}

void TyresPage(GarageScreen& g, CarObject& car) {
    CarSetup& s = g.setup;
    const bool symmetric = (s.flags & SETUP_SYMMETRIC) != 0;
    AddText(kLeftX0, -0.225f, 0.5f, msg::TyreManufacturer);
    AddArrowChoice(&g, 0.5f, 0.51f, 0.54f, -0.2f, -0.15f, 0.05f, 0.1f, 4, TyreMakerName(s.tyreMaker),
                   TyreChoiceCallback);
    AddControl(&g, 0.65f, 0.5f, 0.8f, 0.55f, 1, msg::Symmetric, {}, {}, CTL_BUTTON, Lit(symmetric), FlagCallback);
    AddControl(&g, 0.8f, 0.5f, 0.95f, 0.55f, 0, msg::Asymmetric, {}, {}, CTL_BUTTON, Lit(!symmetric), FlagCallback);
    AddControl(&g, 0.65f, 0.55f, 0.8f, 0.6f, {}, msg::UnitPsi, 0, {}, CTL_BUTTON,
               Lit(g_driverProfile.pressureDisplay == 0), [](Screen*, const ControlWord&, const ControlWord&) {
                   g_driverProfile.pressureDisplay = 0;
               });
    AddControl(&g, 0.8f, 0.55f, 0.95f, 0.6f, {}, msg::UnitBar, 1, {}, CTL_BUTTON,
               Lit(g_driverProfile.pressureDisplay == 1), [](Screen*, const ControlWord&, const ControlWord&) {
                   g_driverProfile.pressureDisplay = 1;
               });
    float y = 0.575f;
    for (const int32_t axle : {1, 0}) {
        CarSetupAxle& a = s.axle[static_cast<size_t>(axle)];
        AddTitle(kLeftX0, -0.225f, y, axle == 1 ? msg::LiveFrontTitle : msg::LiveRearTitle);
        const TyreTypeInfo& type = TyreTypeTable()[std::min<size_t>(a.tyreType, kTyreTypeCount - 1)];
        AddArrowChoice(&g, y, y + 0.01f, y + 0.04f, -0.2f, -0.15f, 0.05f, 0.1f, 2 * axle, *type.name,
                       TyreChoiceCallback);
        AddControl(nullptr, kRightX0, y, 0.625f, y + kRowHeight, type.optimalTemperature, msg::OptimumTemperature,
                   {}, {}, CTL_FLOAT_TEXT_LEFT, Selected(), nullptr);
        y += kRowHeight;
        int32_t low = 0, high = 0;
        car.GetTyrePressureRange(axle, low, high);
        AddWordSetupRow(&g, msg::PressurePair, kLeftX0, kLeftX1, y, &a.pressureLeft, &a.pressureRight,
                        static_cast<float>(low), static_cast<float>(high), SetupChangedCallback, false, !symmetric);
        const bool bar = g_driverProfile.pressureDisplay != 0;
        const float factor = bar ? 0.01f : kPsiPerKpa;
        AddControl(nullptr, kRightX0, y, 0.625f, y + kRowHeight, a.pressureLeft * factor,
                   bar ? msg::PressureBar : msg::PressurePsi, a.pressureRight * factor, 2, CTL_FLOAT_TEXT_LEFT,
                   Selected(), nullptr);
        y += kRowHeight;
        if (!AxlePresent(car, axle) || (axle == 0 && car.solidAxle != 0)) continue;
        const uint8_t suspension = car.axles[static_cast<size_t>(axle)].suspensionType;
        if (suspension == 3 || suspension == 4 || suspension == 0 || suspension == 1 || suspension == 5) {
            AddByteSetupRow(&g, suspension >= 3 && suspension <= 4 ? msg::CamberAdjust : msg::CamberPair, kLeftX0,
                            kLeftX1, y, &a.camberLeft, &a.camberRight, -4.5f, 4.5f, 0, 90, SetupChangedCallback,
                            symmetric ? 0 : 1);
            const CarAxle& carAxle = car.axles[static_cast<size_t>(axle)];
            float live[2] = {};
            const CarWheel* wheels[2] = {carAxle.leftWheel, carAxle.rightWheel};
            for (int32_t w = 0; w < 2; ++w) {
                if (wheels[w] == nullptr) continue;
                const float side = wheels[w]->side >= 0 ? 1.0f : -1.0f;
                live[w] = -side * std::asin(std::clamp(wheels[w]->camberSine, -1.0f, 1.0f)) * 180.0f / 3.14159265f;
            }
            AddControl(nullptr, kRightX0, y, 0.625f, y + kRowHeight, live[0], msg::CamberLive, live[1], 2,
                       CTL_FLOAT_TEXT_LEFT, Selected(), nullptr);
            y += kRowHeight;
        }
        y += 0.025f;
    }
}

void DownforcePage(GarageScreen& g, CarObject& car) {
    CarSetup& s = g.setup;
    float y = 0.5f;
    const AeroSurface& rearWing = car.aero[0];
    const AeroSurface& frontWing = car.aero[1];
    // The wings' least and greatest angles: rear in bytes 0 and 1, front in 4 and 5.
    const auto& w = car.wings;
    if (frontWing.flags & 1) {
        AddByteSetupRow(&g, msg::FrontWingAngle, kLeftX0, kLeftX1, y, &s.frontWing, nullptr, w[4], w[5], w[4], w[5],
                        SetupChangedCallback, 0);
        y += kRowHeight;
    }
    if (rearWing.flags & 1)
        AddByteSetupRow(&g, msg::RearWingAngle, kLeftX0, kLeftX1, y, &s.rearWing, nullptr, w[0], w[1], w[0], w[1],
                        SetupChangedCallback, 0);
    AddFloatSetupRow(&g, msg::TestSpeed, kRightX0, kRightX1, 0.5f, &g_garageTestSpeed, 0.1f, 0, 100, nullptr,
                     FLOAT_PLAIN, true);
    const float v2 = g_garageTestSpeed * g_garageTestSpeed;
    y = 0.55f;
    for (size_t i = 0; i < car.aero.size(); ++i) {
        const AeroSurface& surface = car.aero[i];
        if ((surface.flags & 1) == 0) continue;
        AddText(kRightX0, 0.45f, y, *kAeroNames[i]);
        AddControl(nullptr, 0.65f, y, 0.8f, y + kRowHeight, v2 * surface.lift, msg::AeroLift, {}, {},
                   CTL_FLOAT_TEXT_LEFT, Selected(), nullptr);
        AddControl(nullptr, 0.8f, y, 0.95f, y + kRowHeight, v2 * surface.drag, msg::AeroDrag, {}, {},
                   CTL_FLOAT_TEXT_LEFT, Selected(), nullptr);
        y += kRowHeight;
    }
    RgbColour* grey = &g_interfaceColours.titleGrey;
    AddText(kRightX0, 0.45f, y, msg::AeroTotal, grey);
    AddControl(nullptr, 0.65f, y, 0.8f, y + kRowHeight, -v2 * car.aeroTotals[1], msg::AeroLift, {}, {},
               CTL_FLOAT_TEXT_LEFT, grey, nullptr);
    AddControl(nullptr, 0.8f, y, 0.95f, y + kRowHeight, v2 * car.aeroTotals[0], msg::AeroDrag, {}, {},
               CTL_FLOAT_TEXT_LEFT, grey, nullptr);
    float rear = 0, front = 0;
    car.GetDownforceSplit(rear, front);
    const float r = 100 * rear;
    AddText(kRightX0, kRightX1, y + 0.075f, Format(msg::DownforceSplit, 100 - r, r));
}

void PassengersPage(GarageScreen& g, CarObject& car) {
    bool front = false, rear = false;
    car.GetSeatLayout(front, rear);
    const bool seats[4] = {front, rear, rear && std::fabs(car.secondSeatOffset.x) >= 0.35f, rear};
    float y = 0.5f;
    for (int32_t seat = 0; seat < 4; ++seat) {
        if (!seats[seat]) continue;
        const int32_t chosen = (g.setup.passengers >> (2 * seat)) & 3;
        AddText(kLeftX0, -0.225f, y, *kSeatNames[seat]);
        for (int32_t choice = 0; choice < 3; ++choice) {
            const float x0 = -0.2f + 0.1f * static_cast<float>(choice);
            AddControl(&g, x0, y, x0 + 0.1f, y + kRowHeight, 4 * seat + choice, *kSeatChoices[choice], {}, {},
                       CTL_BUTTON, Lit(chosen == choice), SeatCallback);
        }
        y += kRowHeight;
    }
}

// After an edit of a built-in choice: the message, and the working record back from the car.
bool RefusedSetupEdit(GarageScreen& g) {
    if (g_settings.setupIndex == -1) return false;
    RefuseDefaultSetupChange(g);
    if (const CarObject* car = GaragePreviewCar(); car != nullptr && car->setup != nullptr) g.setup = *car->setup;
    return true;
}

bool RefusedColourEdit(GarageScreen& g) {
    if (g_settings.coloursIndex == -1) return false;
    RefuseDefaultColourChange(g);
    if (const CarObject* car = GaragePreviewCar(); car != nullptr && car->colour != nullptr) g.colours = *car->colour;
    return true;
}

void MarkSetupChanged(GarageScreen& g) {
    g.setupChanged = true;
    RefreshGaragePreviewCar();
}

int32_t Wrap(int32_t value, int32_t low, int32_t high) {
    if (value < low) return high;
    if (value > high) return low;
    return value;
}

} // namespace

std::array<bool, kGaragePageCount> ShownGaragePages(const CarObject& car) {
    std::array<bool, kGaragePageCount> shown;
    shown.fill(true);
    shown[GARAGE_PAGE_PASSENGERS] = (car.flags & (CARFLAG_FIVE_SEATS | CARFLAG_SECOND_SEAT)) != 0;
    shown[GARAGE_PAGE_DOWNFORCE] = (car.aero[0].flags & 1) != 0 || (car.aero[1].flags & 1) != 0;
    return shown;
}

void DrawGarageSetupPages(GarageScreen& garage, CarObject& car) {
    g_frameTexts.used = 0;
    const std::array<bool, kGaragePageCount> shown = ShownGaragePages(car);
    if (g_garageSetupPage < 0 || g_garageSetupPage >= kGaragePageCount ||
        !shown[static_cast<size_t>(g_garageSetupPage)])
        g_garageSetupPage = GARAGE_PAGE_INFO;
    const int32_t count = static_cast<int32_t>(std::count(shown.begin(), shown.end(), true));
    const float width = kTabsWidth / static_cast<float>(count);
    float x = kTabsX;
    for (int32_t page = 0; page < kGaragePageCount; ++page) {
        if (!shown[static_cast<size_t>(page)]) continue;
        const char* text = page == GARAGE_PAGE_BRAKES && car.aidFlags != 0 ? msg::PageBrakesTc : *kPageTabs[page];
        AddControl(&garage, x + 0.025f, 0.425f, x + width, 0.475f, page, text, {}, {}, CTL_BUTTON,
                   Lit(page == g_garageSetupPage), PageCallback);
        x += width;
    }
    switch (g_garageSetupPage) {
    case GARAGE_PAGE_INFO:
        InfoPage(garage, car, garage.fuelPerLap);
        break;
    case GARAGE_PAGE_COLOURS:
        ColoursPage(garage, car);
        break;
    case GARAGE_PAGE_BRAKES:
        BrakesPage(garage, car);
        break;
    case GARAGE_PAGE_SUSPENSION:
        SuspensionPage(garage, car);
        break;
    case GARAGE_PAGE_STEERING:
        SteeringPage(garage, car);
        break;
    case GARAGE_PAGE_FINAL_DRIVE:
        FinalDrivePage(garage, car);
        break;
    case GARAGE_PAGE_TYRES:
        TyresPage(garage, car);
        break;
    case GARAGE_PAGE_DOWNFORCE:
        DownforcePage(garage, car);
        break;
    default:
        PassengersPage(garage, car);
        break;
    }
}

void SetupValueChanged(GarageScreen& garage) {
    if (RefusedSetupEdit(garage)) return;
    MarkSetupChanged(garage);
}

void BodyColourChanged(GarageScreen& garage) {
    if (RefusedColourEdit(garage)) return;
    garage.coloursChanged = true;
    if (garage.modelRebuildDelay == 0) garage.modelRebuildDelay = 8;
}

void WheelColourChanged(GarageScreen& garage) {
    if (RefusedColourEdit(garage)) return;
    garage.coloursChanged = true;
    if (garage.wheelRebuildDelay == 0) garage.wheelRebuildDelay = 8;
}

void StepTyreChoice(GarageScreen& garage, int32_t value) {
    if (RefusedSetupEdit(garage)) return;
    CarSetup& s = garage.setup;
    const int32_t step = (value & 1) != 0 ? 1 : -1;
    if (value == 4 || value == 5) {
        s.tyreMaker = static_cast<uint8_t>(Wrap(s.tyreMaker + step, 0, kTyreMakerCount - 1));
    } else if (value >= 0 && value < 4) {
        int32_t low = 0, high = kTyreTypeCount - 1;
        if (const CarObject* car = GaragePreviewCar()) car->GetTyreTypeRange(low, high);
        uint8_t& type = s.axle[static_cast<size_t>(value / 2)].tyreType;
        type = static_cast<uint8_t>(Wrap(type + step, low, high));
    } else {
        return;
    }
    MarkSetupChanged(garage);
}

void StepSetupChoice(GarageScreen& garage, int32_t value) {
    if (RefusedSetupEdit(garage)) return;
    CarSetup& s = garage.setup;
    const int32_t step = (value & 1) != 0 ? 1 : -1;
    if (value == 4 || value == 5) {
        s.centreDiffType = static_cast<uint8_t>(Wrap(s.centreDiffType + step, 0, 1));
    } else if (value >= 0 && value < 4) {
        uint8_t& type = s.axle[static_cast<size_t>(value / 2)].diffType;
        type = static_cast<uint8_t>(Wrap(type + step, 0, 3));
    } else {
        return;
    }
    MarkSetupChanged(garage);
}

void StepConfiguration(GarageScreen& garage, int32_t value) {
    if (RefusedSetupEdit(garage)) return;
    const CarObject* car = GaragePreviewCar();
    if (car == nullptr || car->configurations.empty()) return;
    const int32_t last = static_cast<int32_t>(car->configurations.size()) - 1;
    garage.setup.configuration =
        static_cast<uint8_t>(Wrap(garage.setup.configuration + (value == 1 ? 1 : -1), 0, last));
    garage.setupChanged = true;
    RebuildGarageModel();
    RefreshGaragePreviewCar();
}

void SetSeatChoice(GarageScreen& garage, int32_t value) {
    if (RefusedSetupEdit(garage)) return;
    const int32_t seat = (value / 4) % 4;
    const int32_t shift = 2 * seat;
    uint8_t& passengers = garage.setup.passengers;
    passengers = static_cast<uint8_t>((passengers & ~(3 << shift)) | ((value % 4) & 3) << shift);
    MarkSetupChanged(garage);
}

void SetSetupFlag(GarageScreen& garage, int32_t value) {
    if (RefusedSetupEdit(garage)) return;
    CarSetup& s = garage.setup;
    const uint8_t before = s.flags;
    switch (value) {
    case 0:
        s.flags &= static_cast<uint8_t>(~SETUP_SYMMETRIC);
        break;
    case 1:
        s.flags |= SETUP_SYMMETRIC;
        s.MirrorLeftToRight();
        RefreshGaragePreviewCar();
        break;
    case 2: // traction control off: the switched-off bit
        s.flags |= SETUP_TC_OFF;
        break;
    case 3:
        s.flags &= static_cast<uint8_t>(~SETUP_TC_OFF);
        break;
    case 4:
        s.flags &= static_cast<uint8_t>(~SETUP_ABS_ON);
        break;
    case 5:
        s.flags |= SETUP_ABS_ON;
        break;
    default:
        return;
    }
    if (s.flags != before || value == 1) garage.setupChanged = true;
}

const char* TyreMakerName(int32_t maker) {
    return kTyreMakers[std::clamp(maker, 0, kTyreMakerCount - 1)];
}

UsedColourSlots FindUsedColourSlots(const CarObject* car) {
    UsedColourSlots used{};
    if (car == nullptr) return used;
    used.fill(true);
    return used;
}

} // namespace qv
