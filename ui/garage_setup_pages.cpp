/*
 * Builds the pages for tuning the previewed car in the garage and applies what the player does on
 * them. Each frame DrawGarageSetupPages lays out the tab row and the chosen page as controls that
 * point straight into the working setup, the working colours, the settings or the driving
 * controls. A setup or colour control reports back through a small callback to one of the public
 * functions at the end, which first refuses edits of a built-in choice, then marks the change and
 * has the car or its model updated. Texts made for a page live in a buffer that is reused every
 * frame, so no pointer to them may be kept longer.
 */
#include "ui/garage_setup_pages.h"

#include "core/car_catalogue.h"
#include "core/messages.h"
#include "core/settings.h"
#include "net/host_handicaps.h"
#include "race/driver_profile.h"
#include "race/vehicle_class_table.h"
#include "ui/control_list.h"
#include "ui/garage_files.h"
#include "ui/garage_lists.h"
#include "ui/garage_screen.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"
#include "vehicle/car_visual.h"
#include "vehicle/controls/driving_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

// Global rather than part of the garage, so the chosen page outlives one garage screen.
// DrawGarageSetupPages puts it back to the info page when the present car does not show that page.
int32_t g_garageSetupPage = GARAGE_PAGE_INFO;
// Used by the downforce page alone to turn the car's aero factors into forces. It is not part of
// the setup, so moving it neither marks an edit nor is refused for a built-in setup.
float g_garageTestSpeed = 40.0f;

namespace {

constexpr float kPageRowHeight = 0.05f;
// The two columns are each 0.75 wide. The row builders place their controls back from the right
// edge, 0.3 for the buttons and slider, so a much narrower column would leave no room for the
// text.
constexpr float kPageLeftX0 = -0.65f, kPageLeftX1 = 0.1f;
constexpr float kPageRightX0 = 0.2f, kPageRightX1 = 0.95f;
constexpr float kPageTabsX = -0.675f, kPageTabsWidth = 1.625f;
constexpr float kPsiPerKpa = 0.14498821f;
// Sizes the name table and sets where StepTyreChoice wraps. Raising it without adding a name would
// leave a null entry that the tyres page could pick.
constexpr int32_t kTyreMakerCount = 7;

// The invented tyre makers of the kit's world.
constexpr const char* kTyreMakers[kTyreMakerCount] = {"Veltro", "Harrowgate", "Kestrel", "Orvane",
                                                      "Tamsin", "Brightwell", "Morrow"};

// These tables hold the addresses of the message variables, not the texts, so each frame shows
// whatever text the variable points at by then. The order must follow the page numbers, since
// DrawGarageSetupPages uses the page as the index.
const char* const* const kPageTabs[kGaragePageCount] = {
    &msg::PageInfo,     &msg::PageColours, &msg::PageBrakes,    &msg::PageSuspension, &msg::PageSteering,
    &msg::PageFinalDrive, &msg::PageTyres, &msg::PageDownforce, &msg::PagePassengers};
// Indexed by the drive bits: bit 0 is the rear axle and bit 1 the front, so 1 is rear, 2 is front
// and 3 is four-wheel drive.
const char* const* const kDriveTypes[4] = {&msg::DriveNone, &msg::DriveRear, &msg::DriveFront, &msg::DriveFour};
const char* const* const kGearboxKinds[6] = {&msg::GearboxNone,       &msg::GearboxH,
                                             &msg::GearboxBike,       &msg::GearboxSequential,
                                             &msg::GearboxIgnitionCut, &msg::GearboxPaddle};
const char* const* const kDiffTypes[4] = {&msg::DiffOpen, &msg::DiffLocked, &msg::DiffViscous, &msg::DiffClutchPack};
const char* const* const kGearLabels[7] = {&msg::GearFirst, &msg::GearSecond, &msg::GearThird,  &msg::GearFourth,
                                           &msg::GearFifth, &msg::GearSixth,  &msg::GearSeventh};
// Same order as car.aero: the downforce page uses one index for both the surface and its name.
const char* const* const kAeroNames[4] = {&msg::AeroRearWing, &msg::AeroFrontWing, &msg::AeroUndertray,
                                          &msg::AeroBody};
// The index is the seat's place in the packed passengers byte, two bits a seat, so a new order
// here would label the wrong bits.
const char* const* const kSeatNames[4] = {&msg::SeatFront, &msg::SeatRearLeft, &msg::SeatRearMiddle,
                                          &msg::SeatRearRight};
const char* const* const kSeatChoices[3] = {&msg::SeatNone, &msg::SeatMan, &msg::SeatWoman};

// Texts built for one frame: the control list keeps pointers until it is drawn.
struct PageFrameTexts {
    // Room for 24 texts of up to 127 characters. The info page uses the most, still well below 24;
    // a page needing more would wrap round and overwrite texts whose controls are not drawn yet.
    char texts[24][128] = {};
    int32_t used = 0;
    char* Next() { return texts[used++ % 24]; }
};
PageFrameTexts g_pageFrameTexts;

// Formatted aside first: an argument may be an earlier text of the same frame.
template <typename... Args> const char* PageText(const char* format, Args... args) {
    // Longer results are cut to fit. Writing into a local first means that even if the next slot
    // is the one an argument points at, the argument is read whole before it is overwritten.
    char text[sizeof g_pageFrameTexts.texts[0]];
    std::snprintf(text, sizeof text, format, args...);
    char* out = g_pageFrameTexts.Next();
    std::memcpy(out, text, sizeof text);
    return out;
}

// The cast is unchecked. It holds because the page controls that carry a callback are added with
// the garage itself as their owner.
GarageScreen& PageGarage(Screen* owner) {
    return *static_cast<GarageScreen*>(owner);
}

RgbColour* PageTextSelected() { return &g_interfaceColours.textSelected; }
RgbColour* PageTextUnselected() { return &g_interfaceColours.textUnselected; }
RgbColour* PageLit(bool on) { return on ? PageTextSelected() : PageTextUnselected(); }

// The control has already changed the working setup through its pointer when this runs, so only
// the follow-up is left: refuse and restore, or mark and refresh.
void SetupChangedCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    SetupValueChanged(PageGarage(owner));
}
void BodyColourCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    BodyColourChanged(PageGarage(owner));
}
void WheelColourCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    WheelColourChanged(PageGarage(owner));
}
// Fuel and tyre strategy lives in g_settings, not in the car's setup, so there is no built-in
// setup to protect. The flag is what gets the new strategy sent with the next car change.
void StrategyCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    PageGarage(owner).strategyChanged = true;
}
// The callbacks from here to SetupFlagCallback pass on the number stored in the pressed button.
// The button changes nothing by itself; the called function decodes the number into a direction,
// axle, seat or flag.
void TyreChoiceCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    StepTyreChoice(PageGarage(owner), value.As<int32_t>());
}
void SetupChoiceCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    StepSetupChoice(PageGarage(owner), value.As<int32_t>());
}
void ConfigurationCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    StepConfiguration(PageGarage(owner), value.As<int32_t>());
}
void SetupSeatCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    SetSeatChoice(PageGarage(owner), value.As<int32_t>());
}
void SetupFlagCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    SetSetupFlag(PageGarage(owner), value.As<int32_t>());
}
void SkinPickerCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    OpenSkinPicker(PageGarage(owner), false);
}
// Takes effect at the next draw, which reads the page number again, so the controls of the current
// frame stay as they are.
void SetupPageCallback(Screen*, const ControlWord&, const ControlWord& value) {
    g_garageSetupPage = value.As<int32_t>();
}

// --- Row builders --------------------------------------------------------------------------------

void AddPageText(float x0, float x1, float y, const char* text, RgbColour* style = PageTextSelected()) {
    AddControl(nullptr, x0, y, x1, y + kPageRowHeight, {}, text, {}, {}, CTL_TEXT_NO_BOX, style, nullptr);
}
void AddPageTitle(float x0, float x1, float y, const char* text) {
    AddPageText(x0, x1, y, text, &g_interfaceColours.titleGrey);
}

// Picks the text control and the slider control together, so that the value beside the slider and
// the slider itself use the same unit. The stored value, its step and its limits stay in the
// stored unit for each kind.
enum SetupFloatRowKind : int32_t { SETUP_FLOAT_PLAIN = 0, SETUP_FLOAT_DEGREES = 1, SETUP_FLOAT_THOUSANDTHS = 2 };

// A value text, then minus, slider and plus over the last 0.3 of the row.
void AddFloatSetupRow(Screen* owner, const char* format, float x0, float x1, float y, float* value, float step,
                      float minimum, float maximum, ControlCallback callback, int32_t kind, bool showNumber) {
    // For a column ending at x1 = 0.1 the text stops at -0.225, minus runs from -0.2 to -0.17, the
    // slider from -0.17 to 0.07 and plus from 0.07 to 0.1.
    const uint8_t textKind = kind == SETUP_FLOAT_THOUSANDTHS ? CTL_THOUSANDTHS_TEXT
                             : kind == SETUP_FLOAT_DEGREES   ? CTL_DEGREES_TEXT
                                                       : CTL_FLOAT_TEXT_LEFT;
    AddControl(nullptr, x0, y, x1 - 0.325f, y + kPageRowHeight, *value, format, {}, {}, textKind, PageTextSelected(), nullptr);
    // The controls are 0.005 shorter than the row at both ends, which leaves 0.01 between the
    // buttons of two rows that touch.
    const float y0 = y + 0.005f, y1 = y + kPageRowHeight - 0.005f;
    // Minus gets the lower limit and plus the upper one as their stop; the slider gets both. The
    // three must be given the same pair, or the buttons could pass the end of the slider.
    AddPlainControl(owner, x1 - 0.3f, y0, x1 - 0.27f, y1, value, {}, step, minimum, CTL_FLOAT_MINUS, PageTextUnselected(),
                    callback);
    const uint8_t sliderKind = kind == SETUP_FLOAT_THOUSANDTHS ? CTL_MILLI_SLIDER
                               : kind == SETUP_FLOAT_DEGREES   ? CTL_ANGLE_SLIDER
                                                         : CTL_FLOAT_SLIDER;
    // With showNumber the slider also gets the format. An empty word leaves the number to the text
    // on the left.
    AddControl(owner, x1 - 0.27f, y0, x1 - 0.03f, y1, value, minimum, maximum,
               showNumber ? ControlWord(format) : ControlWord(), sliderKind, &g_interfaceColours.bigText, callback);
    AddPlainControl(owner, x1 - 0.03f, y0, x1, y1, value, {}, step, maximum, CTL_FLOAT_PLUS, PageTextUnselected(), callback);
}

// Maps a stored byte linearly onto the range the player sees. Toe is stored as 0 to 18 and shown
// as -0.9 to 0.9, so byte 9 gives -0.9 + 9 / 18 * 1.8 = 0 and one step is 0.1.
float ShownSetupByte(uint8_t byte, float shownMin, float shownMax, int32_t byteMin, int32_t byteMax) {
    // Equal limits would divide by zero. This happens for a car whose largest steering lock is 9,
    // the same as the least one, or for a wing with one fixed angle.
    if (byteMax == byteMin) return shownMin;
    return shownMin + static_cast<float>(byte - byteMin) / static_cast<float>(byteMax - byteMin) * (shownMax - shownMin);
}

// One byte control set (minus, slider, plus) from x0 to x1.
void AddByteControls(Screen* owner, float x0, float x1, float y, uint8_t* value, float shownMin, float shownMax,
                     uint8_t byteMin, uint8_t byteMax, const char* format, ControlCallback callback) {
    const float y0 = y + 0.005f, y1 = y + kPageRowHeight - 0.005f;
    // The buttons work on the raw byte, so their limits are byteMin and byteMax; the shown range
    // goes to the slider, which needs both to print and place the value.
    AddPlainControl(owner, x0, y0, x0 + 0.03f, y1, value, {}, {}, static_cast<int32_t>(byteMin), CTL_BYTE_MINUS,
                    PageTextUnselected(), callback);
    AddByteSlider(owner, x0 + 0.03f, y0, x1 - 0.03f, y1, value, shownMin, shownMax, format, byteMin, byteMax,
                  &g_interfaceColours.bigText, callback);
    AddPlainControl(owner, x1 - 0.03f, y0, x1, y1, value, {}, {}, static_cast<int32_t>(byteMax), CTL_BYTE_PLUS,
                    PageTextUnselected(), callback);
}

// mode 2 shows the text in Text String; with a second value and a nonzero
// mode the two values get a set of controls each.
void AddByteSetupRow(Screen* owner, const char* format, float x0, float x1, float y, uint8_t* value,
                     uint8_t* second, float shownMin, float shownMax, uint8_t byteMin, uint8_t byteMax,
                     ControlCallback callback, int32_t mode) {
    // Callers choose mode 2 when the value has no effect at the moment, such as a voluntary
    // restriction of 0, to set the row apart by colour. The controls stay usable.
    RgbColour* style = mode == 2 ? &g_interfaceColours.textString : PageTextSelected();
    const float shown = ShownSetupByte(*value, shownMin, shownMax, byteMin, byteMax);
    // The number 2 tells the text control that it has two values to print; the format must then
    // take both.
    if (second != nullptr)
        AddControl(nullptr, x0, y, x1 - 0.325f, y + kPageRowHeight, shown, format,
                   ShownSetupByte(*second, shownMin, shownMax, byteMin, byteMax), 2, CTL_FLOAT_TEXT_LEFT, style, nullptr);
    else
        AddControl(nullptr, x0, y, x1 - 0.325f, y + kPageRowHeight, shown, format, {}, {}, CTL_FLOAT_TEXT_LEFT, style,
                   nullptr);
    // Two half-width sets, the left one for the first value and the right one for the second.
    // Neither slider gets a format, because the text on the left already shows both numbers.
    if (second != nullptr && mode != 0) {
        AddByteControls(owner, x1 - 0.3f, x1 - 0.15f, y, value, shownMin, shownMax, byteMin, byteMax, nullptr,
                        callback);
        AddByteControls(owner, x1 - 0.15f, x1, y, second, shownMin, shownMax, byteMin, byteMax, nullptr, callback);
        return;
    }
    // A row with a second value and mode 0 comes here too: both values are in the text, but the
    // controls edit the first one only.
    AddByteControls(owner, x1 - 0.3f, x1, y, value, shownMin, shownMax, byteMin, byteMax,
                    second == nullptr ? format : nullptr, callback);
}

void AddWordControls(Screen* owner, float x0, float x1, float y, uint16_t* value, float minimum, float maximum,
                     bool ratio, const char* format, ControlCallback callback) {
    const float y0 = y + 0.005f, y1 = y + kPageRowHeight - 0.005f;
    // A ratio is stored as a fraction of its range, so its raw limits are 0 and 65534 whatever
    // minimum and maximum say. Other words hold the shown number itself, and the limits are cut to
    // whole numbers.
    const int32_t low = ratio ? 0 : static_cast<int32_t>(minimum);
    const int32_t high = ratio ? 65534 : static_cast<int32_t>(maximum);
    AddPlainControl(owner, x0, y0, x0 + 0.03f, y1, value, {}, ratio ? 1 : 0, low, CTL_WORD_MINUS, PageTextUnselected(),
                    callback);
    AddWordSlider(owner, x0 + 0.03f, y0, x1 - 0.03f, y1, value, minimum, maximum, format, ratio,
                  &g_interfaceColours.bigText, callback);
    AddPlainControl(owner, x1 - 0.03f, y0, x1, y1, value, {}, ratio ? 1 : 0, high, CTL_WORD_PLUS, PageTextUnselected(),
                    callback);
}

// For gears shown from 0.5 to 7.5, word 0 is 0.5, word 32767 is 0.5 + 32767 * 7 / 65534 = 4.0 and
// word 65534 is 7.5. The divisor must match the upper raw limit in AddWordControls.
float ShownSetupWord(uint16_t word, float minimum, float maximum, bool ratio) {
    return ratio ? minimum + static_cast<float>(word) * (maximum - minimum) / 65534.0f : static_cast<float>(word);
}

void AddWordSetupRow(Screen* owner, const char* format, float x0, float x1, float y, uint16_t* value,
                     uint16_t* second, float minimum, float maximum, ControlCallback callback, bool ratio,
                     bool pairMode) {
    const float shown = ShownSetupWord(*value, minimum, maximum, ratio);
    if (second != nullptr)
        AddControl(nullptr, x0, y, x1 - 0.325f, y + kPageRowHeight, shown, format,
                   ShownSetupWord(*second, minimum, maximum, ratio), 2, CTL_FLOAT_TEXT_LEFT, PageTextSelected(), nullptr);
    else
        AddControl(nullptr, x0, y, x1 - 0.325f, y + kPageRowHeight, shown, format, {}, {}, CTL_FLOAT_TEXT_LEFT,
                   PageTextSelected(), nullptr);
    // pairMode decides whether the second value can be edited. Without it the row shows both and
    // gives one full-width set for the first.
    if (second != nullptr && pairMode) {
        AddWordControls(owner, x1 - 0.3f, x1 - 0.15f, y, value, minimum, maximum, ratio, nullptr, callback);
        AddWordControls(owner, x1 - 0.15f, x1, y, second, minimum, maximum, ratio, nullptr, callback);
        return;
    }
    AddWordControls(owner, x1 - 0.3f, x1, y, value, minimum, maximum, ratio, second == nullptr ? format : nullptr,
                    callback);
}

// A value between the two arrow glyphs.
void AddSetupArrowChoice(Screen* owner, float y, float arrowY0, float arrowY1, float x0, float textX0, float textX1,
                    float x1, int32_t downValue, const char* text, ControlCallback callback) {
    // The left arrow sends downValue and the right one downValue + 1. The step functions read an
    // odd number as up, so downValue has to be even; the callers use 0, 2 or 4.
    AddPlainControl(owner, x0, arrowY0, textX0, arrowY1, downValue, "\x8B", {}, {}, CTL_BUTTON, PageTextUnselected(),
                    callback);
    AddControl(nullptr, textX0, y, textX1, y + kPageRowHeight, {}, text, -3, {}, CTL_STRIP_TEXT, PageTextSelected(), nullptr);
    AddPlainControl(owner, textX1, arrowY0, x1, arrowY1, downValue + 1, "\x9B", {}, {}, CTL_BUTTON, PageTextUnselected(),
                    callback);
}

// --- Pages -----------------------------------------------------------------------------------------

bool SetupAxlePresent(const CarObject& car, int32_t axle) {
    return car.axles[static_cast<size_t>(axle)].present != 0;
}

const char* SetupDriveTypeText(const CarObject& car) {
    // The mask keeps the index within the four names whatever other bits the field holds.
    return *kDriveTypes[car.driveAxles & 3];
}

// The largest added mass the car may carry: 20% of its mass in whole 10 kg, at most 200.
int32_t AddedMassLimit(const CarObject& car) {
    // A car of 740 kg gives 14.8, rounded to 15, so 150 kg. The cap of 200 also matters for
    // storage: the limit is later cast to a byte, which ends at 255.
    return std::min(200, static_cast<int32_t>(std::lround(car.base.mass * 0.02f)) * 10);
}

void SetupInfoPage(GarageScreen& g, CarObject& car, float fuelPerLap) {
    CarSetup& s = g.setup;
    char engine[64], torque[64], power[64];
    car.engine.Describe(engine, torque, power);
    float y = 0.5f;
    AddPageText(kPageLeftX0, kPageLeftX1, y, PageText("%s / %s", engine, SetupDriveTypeText(car)));
    const EngineModel& e = car.engine;
    // The engine holds watts and radians a second. 300000 W becomes 300 kW and about 402 hp, and
    // 600 rad/s times 30 / pi is about 5730 turns a minute.
    AddPageText(kPageLeftX0, kPageLeftX1, y += kPageRowHeight,
            PageText(msg::InfoPower, e.maxPower * 0.001f, e.maxPower * 0.00134102f, e.maxPowerSpeed * 30.0f / 3.14159265f));
    AddPageText(kPageLeftX0, kPageLeftX1, y += kPageRowHeight,
            PageText(msg::InfoTorque, e.maxTorque, e.maxTorque * 0.737562f, e.maxTorqueSpeed * 30.0f / 3.14159265f));
    const float mass = car.mass;
    AddPageText(kPageLeftX0, kPageLeftX1, y += kPageRowHeight, PageText(msg::InfoMass, mass, mass * 2.20462f));
    // A car without mass shows 0 instead of dividing by zero. The second number printed is
    // horsepower per ton of 2240 pounds: 200 W/kg gives 200 * 0.0013413 / 0.000984, about 273.
    const float perKg = mass > 0 ? e.maxPower / mass : 0.0f;
    AddPageText(kPageLeftX0, kPageLeftX1, y += kPageRowHeight,
            PageText(msg::InfoPowerWeight, perKg, perKg * 0.0013413f / (2.204623f / 2240.0f)));
    const CarAxle& front = car.axles[1];
    const CarAxle& rear = car.axles[0];
    // An even split is shown when an axle has no left wheel or both mounts lie at the same y,
    // since no share can be worked out then.
    float rearShare = 50;
    if (front.leftWheel && rear.leftWheel) {
        const float frontY = front.leftWheel->mountPoint.y, rearY = rear.leftWheel->mountPoint.y;
        const float wheelbase = frontY - rearY;
        // Balance of moments: the nearer the centre of mass is to one axle, the more that axle
        // carries. With the front at 1.3, the rear at -1.3 and the centre at 0.13, the rear has
        // 100 * 1.17 / 2.6 = 45 and the front 55.
        if (wheelbase != 0) rearShare = 100 * (frontY - car.dry.centreOfMass.y) / wheelbase;
    }
    AddPageText(kPageLeftX0, kPageLeftX1, y += kPageRowHeight, PageText(msg::InfoWeightSplit, 100 - rearShare, rearShare));
    AddPageText(kPageLeftX0, kPageLeftX1, y += kPageRowHeight,
            PageText("%s : %s", msg::InfoTransmission, *kGearboxKinds[std::clamp(car.gearboxType, 0, 5)]));
    // With a single configuration there is nothing to step through, so the row is left out.
    if (car.configurations.size() > 1) {
        y = 0.85f;
        AddPageText(kPageLeftX0, -0.375f, y, msg::InfoConfiguration);
        // The setup's number may be higher than this car has; the last configuration is shown
        // then. The setup itself is not corrected here.
        const size_t index = std::min<size_t>(s.configuration, car.configurations.size() - 1);
        AddSetupArrowChoice(&g, y, 0.86f, 0.89f, -0.35f, -0.3f, -0.1f, -0.05f, 0,
                       PageText("%.12s", car.configurations[index].name.data()), ConfigurationCallback);
    }

    // The strategy.
    const char* capacity = PageText(msg::FuelCapacity, car.fuelCapacity);
    // fuelPerLap is 0 without a knowledge file, and the capacity is a divisor, so both are checked
    // before the estimate is added. With 2.5 litres a lap and a tank of 50 the value passed is
    // 5.05 percent.
    if (fuelPerLap != 0 && car.fuelCapacity > 0)
        AddPageTitle(kPageRightX0, kPageRightX1, 0.5f,
                 PageText("%s (%s - %s %s)", msg::StrategyTitle, capacity, msg::FuelEstimate,
                        PageText(msg::FuelPerLap, fuelPerLap * 100 / car.fuelCapacity + 0.05f)));
    else
        AddPageTitle(kPageRightX0, kPageRightX1, 0.5f, PageText("%s (%s)", msg::StrategyTitle, capacity));
    ConfigSettings& c = g_settings;
    AddByteSetupRow(&g, msg::FuelAtStart, kPageRightX0, kPageRightX1, 0.55f, &c.fuelStart, nullptr, 1, 100, 1, 100,
                    StrategyCallback, 1);
    AddByteSetupRow(&g, msg::FuelInPit, kPageRightX0, kPageRightX1, 0.6f, &c.fuelPit, nullptr, 0, 100, 0, 100,
                    StrategyCallback, 1);
    // A limit of 0 has its own text, so the format changes with the value. These three rows edit
    // g_settings directly and use StrategyCallback, so they stay editable with a built-in setup.
    AddByteSetupRow(&g, c.tyreLimit == 0 ? msg::TyreChangeAlways : msg::TyreChangeWear, kPageRightX0, kPageRightX1, 0.65f,
                    &c.tyreLimit, nullptr, 0, 90, 0, 90, StrategyCallback, 1);

    // The handicaps.
    const int32_t index = CarIndexForName(g_settings.selectedCar);
    // The host's handicap is looked up by the name in the settings, not by the loaded car. A name
    // missing from the catalogue gives -1 and then an empty handicap, so the title has no
    // brackets.
    const CarHandicap host = index >= 0 ? g_hostHandicaps[static_cast<size_t>(index)] : CarHandicap{};
    std::string title = msg::HandicapsLabel;
    if (host.addedMass != 0 || host.restriction != 0) {
        title += " (";
        if (host.addedMass != 0) title += PageText(msg::HandicapMass, host.addedMass);
        if (host.addedMass != 0 && host.restriction != 0) title += " / ";
        if (host.restriction != 0) title += PageText(msg::HandicapRestriction, host.restriction);
        title += ")";
    }
    // The string dies when this function returns, while the control list reads its text later, so
    // it is copied into the frame buffer. Going through "%s" keeps a percent sign in the title
    // from being taken as a format.
    AddPageTitle(kPageRightX0, kPageRightX1, 0.7f, PageText("%s", title.c_str()));
    AddByteSetupRow(&g, msg::VoluntaryRestriction, kPageRightX0, kPageRightX1, 0.75f, &s.restriction, nullptr, 0, 50, 0, 50,
                    SetupChangedCallback, s.restriction == 0 ? 2 : 0);
    const int32_t limit = AddedMassLimit(car);
    AddByteSetupRow(&g, msg::VoluntaryMass, kPageRightX0, kPageRightX1, 0.8f, &s.addedMass, nullptr, 0,
                    static_cast<float>(limit), 0, static_cast<uint8_t>(limit), SetupChangedCallback,
                    s.addedMass == 0 ? 2 : 0);
    // The position counts for mass from either side, so the row keeps its normal colour when the
    // host adds mass even if the player adds none.
    AddByteSetupRow(&g, msg::AddedMassPosition, kPageRightX0, kPageRightX1, 0.85f, &s.massPosition, nullptr, 0, 100, 0, 100,
                    SetupChangedCallback, s.addedMass == 0 && host.addedMass == 0 ? 2 : 0);
}

void SetupColoursPage(GarageScreen& g, CarObject& car) {
    // Slots 0 to 3 are the body colours and 4 to 7 the wheel colours, which is why the loop below
    // looks at set * 4 + k.
    const UsedColourSlots used = FindUsedColourSlots(&car);
    const float places[4][2] = {{0, 0.56f}, {0.4f, 0.56f}, {0, 0.7f}, {0.4f, 0.7f}};
    for (int32_t set = 0; set < 2; ++set) {
        const float x = set == 0 ? kPageLeftX0 : kPageRightX0;
        AddPageTitle(x, x + 0.35f, 0.5f, set == 0 ? msg::BodyTitle : msg::WheelsTitle);
        // A reference is required: the sliders keep the address of the colour, which must be the
        // garage's own and not a local copy.
        auto& colours = set == 0 ? g.colours.first : g.colours.second;
        // Counts only the colours shown, so they fill the places without gaps. If body colours 0
        // and 2 are in use, colour 2 takes the second place but still edits entry 2.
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
    AddPageText(-0.65f, -0.45f, 0.83f, msg::SkinFileName);
    // The car code and the skin name: either changes the skin.
    const char* skin = PageText("%.*s", static_cast<int>(g.colours.name.size()), g.colours.name.data());
    AddControl(&g, -0.4f, 0.83f, -0.25f, 0.89f, 0, g.carCode.data(), {}, {}, CTL_BUTTON, PageTextUnselected(),
               SkinPickerCallback);
    AddControl(&g, -0.25f, 0.83f, 0.1f, 0.89f, 0, skin, {}, {}, CTL_BUTTON, PageTextUnselected(), SkinPickerCallback);
}

void SetupBrakesPage(GarageScreen& g, CarObject& car) {
    CarSetup& s = g.setup;
    float low = 0, high = 0;
    car.GetBrakeTorqueLimits(low, high);
    float y = 0.5f;
    AddFloatSetupRow(&g, msg::BrakeMaximum, kPageLeftX0, kPageLeftX1, y, &s.maxBrakeTorque, 1, low, high,
                     SetupChangedCallback, SETUP_FLOAT_PLAIN, true);
    // The later blocks each move down from here, whether or not the balance row is drawn. With
    // every aid present the rows are balance 0.55, engine braking 0.625, traction control 0.7,
    // slip 0.775, speed 0.825 and ABS 0.9.
    y = 0.55f;
    // The vehicle class decides whether the balance can be changed. Its number is used as an index
    // unchecked, so it must be valid for the class table.
    if (VehicleClassTable()[static_cast<size_t>(car.vehicleClass)].brakeBalanceAdjustable != 0) {
        AddByteSetupRow(&g, msg::LiveBrakeBalance, kPageLeftX0, kPageLeftX1, y, &s.brakeBalance, nullptr, 5, 95, 5, 95,
                        SetupChangedCallback, 0);
    }
    if (car.aidFlags & 4) {
        y += 0.075f;
        AddByteSetupRow(&g, msg::EngineBrakeReduction, kPageLeftX0, kPageLeftX1, y, &s.engineBrakeReduction, nullptr, 0,
                        100, 0, 100, SetupChangedCallback, 0);
    }
    if (car.aidFlags & 1) {
        // The stored bit means "switched off": "Off" sets it, "On" clears it.
        const bool on = (s.flags & SETUP_TC_OFF) == 0;
        y += 0.075f;
        AddPageText(kPageLeftX0, -0.225f, y, msg::TractionControl, &g_interfaceColours.titleGrey);
        AddControl(&g, -0.2f, y, -0.05f, y + kPageRowHeight, 2, msg::Off, {}, {}, CTL_BUTTON, PageLit(!on), SetupFlagCallback);
        AddControl(&g, -0.05f, y, 0.1f, y + kPageRowHeight, 3, msg::On, {}, {}, CTL_BUTTON, PageLit(on), SetupFlagCallback);
        y += 0.075f;
        // The slip is stored in tenths: byte 50 is shown as 2 + 30 / 80 * 8 = 5.0.
        AddByteSetupRow(&g, msg::TcSlip, kPageLeftX0, kPageLeftX1, y, &s.tcSlip, nullptr, 2.0f, 10.0f, 20, 100,
                        SetupChangedCallback, 0);
        y += kPageRowHeight;
        AddByteSetupRow(&g, msg::TcSpeed, kPageLeftX0, kPageLeftX1, y, &s.tcMinSpeed, nullptr, 5, 20, 5, 20,
                        SetupChangedCallback, 0);
    }
    if (car.flags2 & CARFLAG2_ABS) {
        // This bit has the opposite sense to the traction control bit above: set means on. Buttons
        // 4 and 5 match the cases in SetSetupFlag.
        const bool on = (s.flags & SETUP_ABS_ON) != 0;
        y += 0.075f;
        AddPageText(kPageLeftX0, -0.225f, y, msg::AbsTitle, &g_interfaceColours.titleGrey);
        AddControl(&g, -0.2f, y, -0.05f, y + kPageRowHeight, 4, msg::Off, {}, {}, CTL_BUTTON, PageLit(!on), SetupFlagCallback);
        AddControl(&g, -0.05f, y, 0.1f, y + kPageRowHeight, 5, msg::On, {}, {}, CTL_BUTTON, PageLit(on), SetupFlagCallback);
    }
}

void SuspensionColumn(GarageScreen& g, CarObject& car, int32_t axle, float x) {
    CarSetupAxle& a = g.setup.axle[static_cast<size_t>(axle)];
    const float x1 = x + 0.75f;
    AddPageTitle(x, x1, 0.5f, axle == 0 ? msg::LiveRearTitle : msg::LiveFrontTitle);
    float low = 0, high = 0;
    car.GetRideHeightRange(axle, low, high);
    AddFloatSetupRow(&g, msg::RideHeight, x, x1, 0.55f, &a.rideHeight, 0.001f, low, high, SetupChangedCallback,
                     SETUP_FLOAT_PLAIN, false);
    // The wheel may be missing, in which case a travel of 0 is shown.
    const CarWheel* wheel = car.axles[static_cast<size_t>(axle)].leftWheel;
    AddControl(nullptr, x + 0.45f, 0.6f, x1, 0.6f + kPageRowHeight, wheel ? wheel->maxTravel : 0.0f, msg::MotionRange,
               {}, {}, CTL_FLOAT_TEXT_LEFT, PageTextSelected(), nullptr);
    // A solid rear axle gets ride height and travel only; the spring, damper and anti-roll rows do
    // not apply to it.
    if (axle == 0 && car.solidAxle != 0) return;
    float springLow = 0, springHigh = 0, damperLow = 0, damperHigh = 0, antiRollHigh = 0;
    car.GetSuspensionLimits(springLow, springHigh, damperLow, damperHigh, antiRollHigh);
    AddFloatSetupRow(&g, msg::Stiffness, x, x1, 0.65f, &a.spring, 1000, springLow, springHigh, SetupChangedCallback,
                     SETUP_FLOAT_THOUSANDTHS, false);
    float y = 0.7f;
    if (car.flags & CARFLAG_ONE_DAMPER_VALUE) {
        // Cars with a single damper value edit rebound; bump is not offered on this page for them.
        AddFloatSetupRow(&g, msg::Damping, x, x1, y, &a.rebound, 100, damperLow, damperHigh, SetupChangedCallback,
                         SETUP_FLOAT_THOUSANDTHS, false);
        y += kPageRowHeight;
    } else {
        AddFloatSetupRow(&g, msg::BumpDamping, x, x1, y, &a.bump, 100, damperLow, damperHigh, SetupChangedCallback,
                         SETUP_FLOAT_THOUSANDTHS, false);
        AddFloatSetupRow(&g, msg::ReboundDamping, x, x1, y += kPageRowHeight, &a.rebound, 100, damperLow, damperHigh,
                         SetupChangedCallback, SETUP_FLOAT_THOUSANDTHS, false);
        y += kPageRowHeight;
    }
    // Each axle has its own flag for a missing bar. The row lands at 0.75 after one damper row and
    // at 0.8 after two, as y moved on above.
    const uint32_t noBar = axle == 0 ? CARFLAG_NO_REAR_ANTIROLL : CARFLAG_NO_FRONT_ANTIROLL;
    if ((car.flags & noBar) == 0)
        AddFloatSetupRow(&g, msg::LiveAntiRoll, x, x1, y, &a.antiRoll, 1000, 0, antiRollHigh, SetupChangedCallback,
                         SETUP_FLOAT_THOUSANDTHS, false);
}

void SetupSuspensionPage(GarageScreen& g, CarObject& car) {
    // The rear axle, number 0, is in the left column and the front, number 1, in the right one.
    SuspensionColumn(g, car, 0, kPageLeftX0);
    SuspensionColumn(g, car, 1, kPageRightX0);
}

void SetupSteeringPage(GarageScreen& g, CarObject& car) {
    CarSetup& s = g.setup;
    AddPageTitle(kPageLeftX0, kPageLeftX1, 0.5f, msg::LiveFrontTitle);
    // The widest lock among the car's own setups is the limit. Starting from 9 keeps the upper
    // limit from falling below the lower one when the car has no setups.
    uint8_t largestLock = 9;
    for (const NamedSetup& named : car.definitionSetups) largestLock = std::max(largestLock, named.setup.maxLock);
    AddByteSetupRow(&g, msg::MaximumLock, kPageLeftX0, kPageLeftX1, 0.55f, &s.maxLock, nullptr, 9, largestLock, 9,
                    largestLock, SetupChangedCallback, 0);
    AddByteSetupRow(&g, msg::ParallelSteer, kPageLeftX0, kPageLeftX1, 0.6f, &s.parallelSteer, nullptr, 0, 100, 0, 100,
                    SetupChangedCallback, 0);
    float y = 0.65f;
    // Front before rear, as on the drive and tyre pages. An absent axle or a solid rear one is
    // skipped without using up a row.
    for (const int32_t axle : {1, 0}) {
        if (!SetupAxlePresent(car, axle) || (axle == 0 && car.solidAxle != 0)) continue;
        CarSetupAxle& a = s.axle[static_cast<size_t>(axle)];
        if (axle == 0) {
            AddPageTitle(kPageLeftX0, kPageLeftX1, y, msg::LiveRearTitle);
            y += kPageRowHeight;
        }
        const uint8_t type = car.axles[static_cast<size_t>(axle)].suspensionType;
        // Caster is offered for the front axle with suspension type 4 or 0 only, each with its own
        // range. Both are stored in tenths: byte 45 is shown as 4.5.
        if (axle == 1 && (type == 4 || type == 0)) {
            if (type == 4)
                AddByteSetupRow(&g, msg::Caster, kPageLeftX0, kPageLeftX1, y, &a.caster, nullptr, 1.0f, 6.0f, 10, 60,
                                SetupChangedCallback, 0);
            else
                AddByteSetupRow(&g, msg::Caster, kPageLeftX0, kPageLeftX1, y, &a.caster, nullptr, 4.0f, 24.0f, 40, 240,
                                SetupChangedCallback, 0);
            y += kPageRowHeight;
        }
        AddByteSetupRow(&g, msg::ToeIn, kPageLeftX0, kPageLeftX1, y, &a.toe, nullptr, -0.9f, 0.9f, 0, 18,
                        SetupChangedCallback, 0);
        y += kPageRowHeight;
    }
    // The factor is twice the usual radians to degrees, so the shown angle is double the stored
    // one: 7.854 radians, or 450 degrees, appears as 900.
    AddPageTitle(kPageRightX0, kPageRightX1, 0.5f, PageText(msg::CarWheelTurns, car.steeringWheelTurn * 360.0f / 3.14159265f));
    // The player's own controller is edited here, not the car, so the row has no callback and
    // works with a built-in setup too.
    if (g_settings.controlType == 1)
        AddFloatSetupRow(&g, msg::ControllerWheelTurns, kPageRightX0, kPageRightX1, 0.55f, &g_drivingControls.wheelTurn, 10,
                         kMinWheelTurn, kMaxWheelTurn, nullptr, SETUP_FLOAT_PLAIN, true);
}

// The differential rows of one axle below its title; two rows in all.
void DifferentialRows(GarageScreen& g, CarObject& car, CarSetupAxle& a, float y) {
    // The other differential types have nothing to adjust, so no row is drawn. The caller still
    // leaves room for two rows, and the layout does not jump when the type changes.
    if (a.diffType == DIFF_VISCOUS) {
        AddByteSetupRow(&g, msg::ViscousTorque, kPageLeftX0, kPageLeftX1, y, &a.viscousTorque, nullptr, 1, 20, 1, 20,
                        SetupChangedCallback, 0);
    } else if (a.diffType == DIFF_CLUTCH_PACK) {
        if (car.flags & CARFLAG_ONE_LOCKING_VALUE)
            AddByteSetupRow(&g, msg::Locking, kPageLeftX0, kPageLeftX1, y, &a.lockPower, nullptr, 10, 80, 10, 80,
                            SetupChangedCallback, 0);
        else
            AddByteSetupRow(&g, msg::LockingPowerCoast, kPageLeftX0, kPageLeftX1, y, &a.lockPower, &a.lockCoast, 10, 80, 10,
                            80, SetupChangedCallback, 1);
        // The byte counts in tens: 25 is shown as 250.
        AddByteSetupRow(&g, msg::Preload, kPageLeftX0, kPageLeftX1, y + kPageRowHeight, &a.preload, nullptr, 0, 800, 0, 80,
                        SetupChangedCallback, 0);
    }
}

void SetupFinalDrivePage(GarageScreen& g, CarObject& car) {
    CarSetup& s = g.setup;
    float y = 0.5f;
    // A title and two rows for each driven axle. With both driven the front starts at 0.5, the
    // rear at 0.65 and the centre at 0.8.
    for (const int32_t axle : {1, 0}) {
        if ((car.driveAxles & (1 << axle)) == 0 || !SetupAxlePresent(car, axle)) continue;
        CarSetupAxle& a = s.axle[static_cast<size_t>(axle)];
        AddPageTitle(kPageLeftX0, -0.225f, y, axle == 1 ? msg::LiveFrontTitle : msg::LiveRearTitle);
        // Sends 0 or 1 for the rear and 2 or 3 for the front, so StepSetupChoice gets the axle
        // back by halving the number. The centre below uses 4 and 5.
        AddSetupArrowChoice(&g, y, y + 0.01f, y + 0.04f, -0.2f, -0.15f, 0.05f, 0.1f, 2 * axle,
                       *kDiffTypes[std::min<int32_t>(a.diffType, 3)], SetupChoiceCallback);
        DifferentialRows(g, car, a, y + kPageRowHeight);
        y += 3 * kPageRowHeight;
    }
    const bool fourWheel = car.driveAxles == DRIVE_BOTH;
    const bool viscousCentre = fourWheel && s.centreDiffType == 1;
    if (fourWheel) {
        AddPageTitle(kPageLeftX0, -0.225f, y, msg::AxleCentre);
        AddSetupArrowChoice(&g, y, y + 0.01f, y + 0.04f, -0.2f, -0.15f, 0.05f, 0.1f, 4,
                       viscousCentre ? msg::DiffViscous : msg::DiffOpen, SetupChoiceCallback);
        y += kPageRowHeight;
        if (viscousCentre) {
            AddByteSetupRow(&g, msg::ViscousTorque, kPageLeftX0, kPageLeftX1, y, &s.centreViscousTorque, nullptr, 1, 20, 1,
                            20, SetupChangedCallback, 0);
            // The torque row takes the left column here, so the split moves to the right one,
            // below the gears.
            AddByteSetupRow(&g, msg::FrontTorqueSplit, 0.3f, kPageRightX1, y, &s.frontTorqueSplit, nullptr, 5, 95, 5, 95,
                            SetupChangedCallback, 0);
        } else {
            AddByteSetupRow(&g, msg::FrontTorqueSplit, kPageLeftX0, kPageLeftX1, y, &s.frontTorqueSplit, nullptr, 5, 95, 5,
                            95, SetupChangedCallback, 0);
        }
    }
    // There are labels for seven gears, so a higher count is cut to stay inside the table.
    const int32_t gears = std::clamp(car.gearCount, 0, 7);
    float gearY = 0.5f;
    for (int32_t i = 0; i < gears; ++i, gearY += kPageRowHeight)
        AddWordSetupRow(&g, *kGearLabels[i], 0.3f, kPageRightX1, gearY, &s.gearRatio[static_cast<size_t>(i)], nullptr,
                        0.5f, 7.5f, SetupChangedCallback, true, false);
    // A small gap sets the final drive apart. It is dropped for a viscous centre: with six gears
    // the row at 0.8 ends at 0.85, just where the torque split starts, and the gap would push it
    // into that row.
    if (gears < 7 && !viscousCentre) gearY += 0.025f;
    AddWordSetupRow(&g, msg::FinalDriveRatio, 0.3f, kPageRightX1, gearY, &s.finalDrive, nullptr, 0.5f, 7.5f,
                    SetupChangedCallback, true, false);
}

void SetupTyresPage(GarageScreen& g, CarObject& car) {
    CarSetup& s = g.setup;
    const bool symmetric = (s.flags & SETUP_SYMMETRIC) != 0;
    AddPageText(kPageLeftX0, -0.225f, 0.5f, msg::TyreManufacturer);
    AddSetupArrowChoice(&g, 0.5f, 0.51f, 0.54f, -0.2f, -0.15f, 0.05f, 0.1f, 4, TyreMakerName(s.tyreMaker),
                   TyreChoiceCallback);
    AddControl(&g, 0.65f, 0.5f, 0.8f, 0.55f, 1, msg::Symmetric, {}, {}, CTL_BUTTON, PageLit(symmetric), SetupFlagCallback);
    AddControl(&g, 0.8f, 0.5f, 0.95f, 0.55f, 0, msg::Asymmetric, {}, {}, CTL_BUTTON, PageLit(!symmetric), SetupFlagCallback);
    // The unit belongs to the driver profile and changes only how pressures are printed, so these
    // buttons do not mark the setup as edited.
    AddControl(&g, 0.65f, 0.55f, 0.8f, 0.6f, {}, msg::UnitPsi, 0, {}, CTL_BUTTON,
               PageLit(g_driverProfile.pressureDisplay == 0), [](Screen*, const ControlWord&, const ControlWord&) {
                   g_driverProfile.pressureDisplay = 0;
               });
    AddControl(&g, 0.8f, 0.55f, 0.95f, 0.6f, {}, msg::UnitBar, 1, {}, CTL_BUTTON,
               PageLit(g_driverProfile.pressureDisplay == 1), [](Screen*, const ControlWord&, const ControlWord&) {
                   g_driverProfile.pressureDisplay = 1;
               });
    float y = 0.575f;
    for (const int32_t axle : {1, 0}) {
        CarSetupAxle& a = s.axle[static_cast<size_t>(axle)];
        AddPageTitle(kPageLeftX0, -0.225f, y, axle == 1 ? msg::LiveFrontTitle : msg::LiveRearTitle);
        // A type beyond the table is shown as the last one; the setup keeps its value.
        const TyreTypeInfo& type = TyreTypeTable()[std::min<size_t>(a.tyreType, kTyreTypeCount - 1)];
        AddSetupArrowChoice(&g, y, y + 0.01f, y + 0.04f, -0.2f, -0.15f, 0.05f, 0.1f, 2 * axle, *type.name,
                       TyreChoiceCallback);
        AddControl(nullptr, kPageRightX0, y, 0.625f, y + kPageRowHeight, type.optimalTemperature, msg::OptimumTemperature,
                   {}, {}, CTL_FLOAT_TEXT_LEFT, PageTextSelected(), nullptr);
        y += kPageRowHeight;
        int32_t low = 0, high = 0;
        car.GetTyrePressureRange(axle, low, high);
        // A symmetric setup gets one set of controls, for the left pressure, with both numbers
        // shown. An asymmetric one gets a set for each side. The words are whole kPa, limited to
        // what the car allows on this axle.
        AddWordSetupRow(&g, msg::PressurePair, kPageLeftX0, kPageLeftX1, y, &a.pressureLeft, &a.pressureRight,
                        static_cast<float>(low), static_cast<float>(high), SetupChangedCallback, false, !symmetric);
        const bool bar = g_driverProfile.pressureDisplay != 0;
        // Stored pressures stay in kPa whatever the unit: 200 is shown as 2.0 bar or about 29.0
        // psi.
        const float factor = bar ? 0.01f : kPsiPerKpa;
        AddControl(nullptr, kPageRightX0, y, 0.625f, y + kPageRowHeight, a.pressureLeft * factor,
                   bar ? msg::PressureBar : msg::PressurePsi, a.pressureRight * factor, 2, CTL_FLOAT_TEXT_LEFT,
                   PageTextSelected(), nullptr);
        y += kPageRowHeight;
        // Pressure is offered for both axles, but camber needs an axle that is present and, at the
        // rear, not solid.
        if (!SetupAxlePresent(car, axle) || (axle == 0 && car.solidAxle != 0)) continue;
        const uint8_t suspension = car.axles[static_cast<size_t>(axle)].suspensionType;
        // Suspension types other than these get no camber rows. Types 3 and 4 have a different
        // text from the rest, though the stored byte is the same: 0 to 90 for -4.5 to 4.5, with 45
        // upright.
        if (suspension == 3 || suspension == 4 || suspension == 0 || suspension == 1 || suspension == 5) {
            AddByteSetupRow(&g, suspension >= 3 && suspension <= 4 ? msg::CamberAdjust : msg::CamberPair, kPageLeftX0,
                            kPageLeftX1, y, &a.camberLeft, &a.camberRight, -4.5f, 4.5f, 0, 90, SetupChangedCallback,
                            symmetric ? 0 : 1);
            const CarAxle& carAxle = car.axles[static_cast<size_t>(axle)];
            float live[2] = {};
            const CarWheel* wheels[2] = {carAxle.leftWheel, carAxle.rightWheel};
            for (int32_t w = 0; w < 2; ++w) {
                if (wheels[w] == nullptr) continue;
                const float side = wheels[w]->side >= 0 ? 1.0f : -1.0f;
                // Multiplying by the side gives both wheels the same sense: sines of 0.0349 on the
                // positive side and -0.0349 on the other both read -2.0 degrees. The clamp keeps a
                // sine just past 1 from rounding from turning into not-a-number. A missing wheel
                // reads 0.
                live[w] = -side * std::asin(std::clamp(wheels[w]->camberSine, -1.0f, 1.0f)) * 180.0f / 3.14159265f;
            }
            AddControl(nullptr, kPageRightX0, y, 0.625f, y + kPageRowHeight, live[0], msg::CamberLive, live[1], 2,
                       CTL_FLOAT_TEXT_LEFT, PageTextSelected(), nullptr);
            y += kPageRowHeight;
        }
        y += 0.025f;
    }
}

void SetupDownforcePage(GarageScreen& g, CarObject& car) {
    CarSetup& s = g.setup;
    float y = 0.5f;
    const AeroSurface& rearWing = car.aero[0];
    const AeroSurface& frontWing = car.aero[1];
    // The wings' least and greatest angles: rear in bytes 0 and 1, front in 4 and 5.
    const auto& w = car.wings;
    if (frontWing.flags & 1) {
        // Wing angles are shown as stored, so the same two bytes serve as shown range and raw
        // range.
        AddByteSetupRow(&g, msg::FrontWingAngle, kPageLeftX0, kPageLeftX1, y, &s.frontWing, nullptr, w[4], w[5], w[4], w[5],
                        SetupChangedCallback, 0);
        y += kPageRowHeight;
    }
    if (rearWing.flags & 1)
        AddByteSetupRow(&g, msg::RearWingAngle, kPageLeftX0, kPageLeftX1, y, &s.rearWing, nullptr, w[0], w[1], w[0], w[1],
                        SetupChangedCallback, 0);
    AddFloatSetupRow(&g, msg::TestSpeed, kPageRightX0, kPageRightX1, 0.5f, &g_garageTestSpeed, 0.1f, 0, 100, nullptr,
                     SETUP_FLOAT_PLAIN, true);
    // Lift and drag grow with the square of the speed, so every force below is a factor times
    // this: at 40 it is 1600, and at 80 four times as much.
    const float v2 = g_garageTestSpeed * g_garageTestSpeed;
    y = 0.55f;
    for (size_t i = 0; i < car.aero.size(); ++i) {
        const AeroSurface& surface = car.aero[i];
        if ((surface.flags & 1) == 0) continue;
        AddPageText(kPageRightX0, 0.45f, y, *kAeroNames[i]);
        AddControl(nullptr, 0.65f, y, 0.8f, y + kPageRowHeight, v2 * surface.lift, msg::AeroLift, {}, {},
                   CTL_FLOAT_TEXT_LEFT, PageTextSelected(), nullptr);
        AddControl(nullptr, 0.8f, y, 0.95f, y + kPageRowHeight, v2 * surface.drag, msg::AeroDrag, {}, {},
                   CTL_FLOAT_TEXT_LEFT, PageTextSelected(), nullptr);
        y += kPageRowHeight;
    }
    RgbColour* grey = &g_interfaceColours.titleGrey;
    AddPageText(kPageRightX0, 0.45f, y, msg::AeroTotal, grey);
    // The totals hold drag first and the vertical force second, with the opposite sign to the
    // surfaces' lift. Without the minus the total would not agree with the rows above.
    AddControl(nullptr, 0.65f, y, 0.8f, y + kPageRowHeight, -v2 * car.aeroTotals[1], msg::AeroLift, {}, {},
               CTL_FLOAT_TEXT_LEFT, grey, nullptr);
    AddControl(nullptr, 0.8f, y, 0.95f, y + kPageRowHeight, v2 * car.aeroTotals[0], msg::AeroDrag, {}, {},
               CTL_FLOAT_TEXT_LEFT, grey, nullptr);
    float rear = 0, front = 0;
    car.GetDownforceSplit(rear, front);
    const float r = 100 * rear;
    // The front is printed as the rest of 100, so the two shares add up.
    AddPageText(kPageRightX0, kPageRightX1, y + 0.075f, PageText(msg::DownforceSplit, 100 - r, r));
}

void SetupPassengersPage(GarageScreen& g, CarObject& car) {
    bool front = false, rear = false;
    car.GetSeatLayout(front, rear);
    // In the order of kSeatNames. The rear middle seat is offered only if the second seat lies at
    // least 0.35 to either side of the car's centre line.
    const bool seats[4] = {front, rear, rear && std::fabs(car.secondSeatOffset.x) >= 0.35f, rear};
    float y = 0.5f;
    for (int32_t seat = 0; seat < 4; ++seat) {
        if (!seats[seat]) continue;
        // Two bits a seat: 0 nobody, 1 man, 2 woman. The value 3 would light none of the three
        // buttons.
        const int32_t chosen = (g.setup.passengers >> (2 * seat)) & 3;
        AddPageText(kPageLeftX0, -0.225f, y, *kSeatNames[seat]);
        for (int32_t choice = 0; choice < 3; ++choice) {
            const float x0 = -0.2f + 0.1f * static_cast<float>(choice);
            // The number packs seat and choice: a woman in the rear right seat is 4 * 3 + 2 = 14,
            // which SetSeatChoice takes apart again.
            AddControl(&g, x0, y, x0 + 0.1f, y + kPageRowHeight, 4 * seat + choice, *kSeatChoices[choice], {}, {},
                       CTL_BUTTON, PageLit(chosen == choice), SetupSeatCallback);
        }
        y += kPageRowHeight;
    }
}

// After an edit of a built-in choice: the message, and the working record back from the car.
bool RefusedSetupEdit(GarageScreen& g) {
    if (g_settings.setupIndex == -1) return false;
    RefuseDefaultSetupChange(g);
    if (const CarObject* car = GaragePreviewCar(); car != nullptr && car->setup != nullptr) g.setup = *car->setup;
    return true;
}

// The same rule for colours, with their own index: a personal setup and built-in colours can be
// chosen together, and only the colour edit is refused then.
bool RefusedColourEdit(GarageScreen& g) {
    if (g_settings.coloursIndex == -1) return false;
    RefuseDefaultColourChange(g);
    if (const CarObject* car = GaragePreviewCar(); car != nullptr && car->colour != nullptr) g.colours = *car->colour;
    return true;
}

// To be called after the new values are in the working setup, since the refresh makes the car take
// them.
void MarkSetupChanged(GarageScreen& g) {
    g.setupChanged = true;
    RefreshGaragePreviewCar();
}

// Goes round at both ends: with 0 to 6, a step up from 6 gives 0 and a step down from 0 gives 6.
// The arguments are int on purpose, as a byte going below 0 would become 255 and miss the first
// test.
int32_t WrapChoice(int32_t value, int32_t low, int32_t high) {
    if (value < low) return high;
    if (value > high) return low;
    return value;
}

} // namespace

std::array<bool, kGaragePageCount> ShownGaragePages(const CarObject& car) {
    std::array<bool, kGaragePageCount> shown;
    // All pages but these two suit every car. The info page in particular must stay shown, because
    // DrawGarageSetupPages falls back to it.
    shown.fill(true);
    shown[GARAGE_PAGE_PASSENGERS] = (car.flags & (CARFLAG_FIVE_SEATS | CARFLAG_SECOND_SEAT)) != 0;
    shown[GARAGE_PAGE_DOWNFORCE] = (car.aero[0].flags & 1) != 0 || (car.aero[1].flags & 1) != 0;
    return shown;
}

void DrawGarageSetupPages(GarageScreen& garage, CarObject& car) {
    // Starts the text buffer afresh, which drops the texts of the last draw. It must come before
    // any page is built and not happen again until these controls are drawn.
    g_pageFrameTexts.used = 0;
    const std::array<bool, kGaragePageCount> shown = ShownGaragePages(car);
    // The page may be left over from a car that had passengers or wings. Checking here also lets
    // the switch below treat its default case as the passengers page.
    if (g_garageSetupPage < 0 || g_garageSetupPage >= kGaragePageCount ||
        !shown[static_cast<size_t>(g_garageSetupPage)])
        g_garageSetupPage = GARAGE_PAGE_INFO;
    const int32_t count = static_cast<int32_t>(std::count(shown.begin(), shown.end(), true));
    // The shown tabs share the full width: about 0.18 each for nine and 0.23 for seven. The 0.025
    // left free before each tab makes the first begin at -0.65 and the last end at 0.95, in line
    // with the columns.
    const float width = kPageTabsWidth / static_cast<float>(count);
    float x = kPageTabsX;
    for (int32_t page = 0; page < kGaragePageCount; ++page) {
        if (!shown[static_cast<size_t>(page)]) continue;
        // Any driving aid changes the tab's text, as the brakes page then holds more than brakes.
        const char* text = page == GARAGE_PAGE_BRAKES && car.aidFlags != 0 ? msg::PageBrakesTc : *kPageTabs[page];
        AddControl(&garage, x + 0.025f, 0.425f, x + width, 0.475f, page, text, {}, {}, CTL_BUTTON,
                   PageLit(page == g_garageSetupPage), SetupPageCallback);
        x += width;
    }
    switch (g_garageSetupPage) {
    case GARAGE_PAGE_INFO:
        SetupInfoPage(garage, car, garage.fuelPerLap);
        break;
    case GARAGE_PAGE_COLOURS:
        SetupColoursPage(garage, car);
        break;
    case GARAGE_PAGE_BRAKES:
        SetupBrakesPage(garage, car);
        break;
    case GARAGE_PAGE_SUSPENSION:
        SetupSuspensionPage(garage, car);
        break;
    case GARAGE_PAGE_STEERING:
        SetupSteeringPage(garage, car);
        break;
    case GARAGE_PAGE_FINAL_DRIVE:
        SetupFinalDrivePage(garage, car);
        break;
    case GARAGE_PAGE_TYRES:
        SetupTyresPage(garage, car);
        break;
    case GARAGE_PAGE_DOWNFORCE:
        SetupDownforcePage(garage, car);
        break;
    default:
        SetupPassengersPage(garage, car);
        break;
    }
}

void SetupValueChanged(GarageScreen& garage) {
    // The refusal comes first in all the edit functions, so a built-in setup is neither marked as
    // changed nor passed on to the car.
    if (RefusedSetupEdit(garage)) return;
    MarkSetupChanged(garage);
}

void BodyColourChanged(GarageScreen& garage) {
    if (RefusedColourEdit(garage)) return;
    garage.coloursChanged = true;
    // Building the model is put off by 8 frames, and a countdown already running is left alone.
    // Dragging a slider calls this again and again; starting over each time would hold the rebuild
    // back until the drag ends.
    if (garage.modelRebuildDelay == 0) garage.modelRebuildDelay = 8;
}

void WheelColourChanged(GarageScreen& garage) {
    if (RefusedColourEdit(garage)) return;
    garage.coloursChanged = true;
    // The wheels have a countdown of their own, so a change of rim colour does not rebuild the
    // body.
    if (garage.wheelRebuildDelay == 0) garage.wheelRebuildDelay = 8;
}

void StepTyreChoice(GarageScreen& garage, int32_t value) {
    if (RefusedSetupEdit(garage)) return;
    CarSetup& s = garage.setup;
    // Odd numbers step up and even ones down. Value 3 is one up for axle 3 / 2 = 1, the front;
    // value 0 is one down for the rear; 4 and 5 are the tyre maker.
    const int32_t step = (value & 1) != 0 ? 1 : -1;
    if (value == 4 || value == 5) {
        s.tyreMaker = static_cast<uint8_t>(WrapChoice(s.tyreMaker + step, 0, kTyreMakerCount - 1));
    } else if (value >= 0 && value < 4) {
        int32_t low = 0, high = kTyreTypeCount - 1;
        // The car narrows the types to those it may use. Without a car the whole table is open.
        if (const CarObject* car = GaragePreviewCar()) car->GetTyreTypeRange(low, high);
        uint8_t& type = s.axle[static_cast<size_t>(value / 2)].tyreType;
        type = static_cast<uint8_t>(WrapChoice(type + step, low, high));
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
        // The centre has two types, 0 and 1, so either arrow switches to the other one.
        s.centreDiffType = static_cast<uint8_t>(WrapChoice(s.centreDiffType + step, 0, 1));
    } else if (value >= 0 && value < 4) {
        uint8_t& type = s.axle[static_cast<size_t>(value / 2)].diffType;
        type = static_cast<uint8_t>(WrapChoice(type + step, 0, 3));
    } else {
        return;
    }
    MarkSetupChanged(garage);
}

void StepConfiguration(GarageScreen& garage, int32_t value) {
    if (RefusedSetupEdit(garage)) return;
    const CarObject* car = GaragePreviewCar();
    // Without a car or configurations there is no valid range to wrap in: the last index would be
    // -1.
    if (car == nullptr || car->configurations.empty()) return;
    const int32_t last = static_cast<int32_t>(car->configurations.size()) - 1;
    garage.setup.configuration =
        static_cast<uint8_t>(WrapChoice(garage.setup.configuration + (value == 1 ? 1 : -1), 0, last));
    garage.setupChanged = true;
    // A configuration also changes the car's model, which the usual refresh is not relied on for
    // here, so the model is built anew before the car takes the setup.
    RebuildGarageModel();
    RefreshGaragePreviewCar();
}

void SetSeatChoice(GarageScreen& garage, int32_t value) {
    if (RefusedSetupEdit(garage)) return;
    const int32_t seat = (value / 4) % 4;
    const int32_t shift = 2 * seat;
    uint8_t& passengers = garage.setup.passengers;
    // Clears the seat's two bits, then puts in the new choice, leaving the other seats alone. For
    // 14 the shift is 6: the mask removes 0xC0 and the value added is 0x80.
    passengers = static_cast<uint8_t>((passengers & ~(3 << shift)) | ((value % 4) & 3) << shift);
    MarkSetupChanged(garage);
}

void SetSetupFlag(GarageScreen& garage, int32_t value) {
    if (RefusedSetupEdit(garage)) return;
    CarSetup& s = garage.setup;
    // Kept to tell a real change from a press on the button that is already lit, which should not
    // leave an unsaved edit behind.
    const uint8_t before = s.flags;
    switch (value) {
    case 0:
        s.flags &= static_cast<uint8_t>(~SETUP_SYMMETRIC);
        break;
    case 1:
        s.flags |= SETUP_SYMMETRIC;
        // The left side's values replace the right side's, so the car is refreshed at once. Going
        // back to asymmetric does not bring the old right values back.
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
    // Choosing symmetric counts as an edit even if the bit was set before, because the mirroring
    // may still have changed values on the right.
    if (s.flags != before || value == 1) garage.setupChanged = true;
}

const char* TyreMakerName(int32_t maker) {
    // A number outside the list gives the nearest end of it, so a setup from elsewhere still shows
    // a name.
    return kTyreMakers[std::clamp(maker, 0, kTyreMakerCount - 1)];
}

UsedColourSlots FindUsedColourSlots(const CarObject* car) {
    UsedColourSlots used{};
    // Without a car no slot is in use, and the caller then shows no colour sliders.
    if (car == nullptr) return used;
    // The body colours that the model in use shows, and the wheel colours its rims show.
    std::array<bool, 4> body{}, wheels{};
    // A car without a model has no body colours to show; the rims are looked at separately, so
    // wheel colours can still be found.
    if (car->visual.model != nullptr) FindColoursShown(*car->visual.model, body);
    FindColoursShown(car->rimModel, wheels);
    std::copy(body.begin(), body.end(), used.begin());
    std::copy(wheels.begin(), wheels.end(), used.begin() + 4);
    return used;
}

} // namespace qv
