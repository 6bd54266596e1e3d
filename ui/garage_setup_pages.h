// The garage's setup pages: a row of tabs below the turning car and one page
// of values at a time (information and strategy, colours, brakes and aids,
// suspension, steering, final drive, tyres, downforce, passengers). The pages
// edit the garage's working setup and colours; an edit of a built-in setup or
// built-in colours is refused and undone at once.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

class CarObject;
struct GarageScreen;

enum GaragePage : int32_t {
    GARAGE_PAGE_INFO = 0,
    GARAGE_PAGE_COLOURS = 1,
    GARAGE_PAGE_BRAKES = 2,
    GARAGE_PAGE_SUSPENSION = 3,
    GARAGE_PAGE_STEERING = 4,
    GARAGE_PAGE_FINAL_DRIVE = 5,
    GARAGE_PAGE_TYRES = 6,
    GARAGE_PAGE_DOWNFORCE = 7,
    GARAGE_PAGE_PASSENGERS = 8,
    kGaragePageCount = 9,
};

// The page shown; kept while the program runs.
extern int32_t g_garageSetupPage;
// The speed the Downforce page's forces are shown at (m/s).
extern float g_garageTestSpeed;

// The tabs and the current page's rows.
void DrawGarageSetupPages(GarageScreen& garage, CarObject& car);
// Which tabs the car shows (a hidden current page falls back to Info).
std::array<bool, kGaragePageCount> ShownGaragePages(const CarObject& car);

// The colour slots the car's model shows, body slots 0..3 and wheel slots 4..7.
using UsedColourSlots = std::array<bool, 8>;
UsedColourSlots FindUsedColourSlots(const CarObject* car);

// The edit callbacks, also for tests: each refuses a built-in choice first.
void SetupValueChanged(GarageScreen& garage);
void BodyColourChanged(GarageScreen& garage);
void WheelColourChanged(GarageScreen& garage);
// 0/1 rear tyre type down/up, 2/3 front, 4/5 the tyre maker.
void StepTyreChoice(GarageScreen& garage, int32_t value);
// 0/1 rear differential down/up, 2/3 front, 4/5 the centre differential.
void StepSetupChoice(GarageScreen& garage, int32_t value);
// 0 down, 1 up through the car's body configurations.
void StepConfiguration(GarageScreen& garage, int32_t value);
// Seat value / 4 gets the choice value % 4 (none, man, woman).
void SetSeatChoice(GarageScreen& garage, int32_t value);
// 0/1 asymmetric/symmetric, 2/3 traction control off/on, 4/5 ABS off/on.
void SetSetupFlag(GarageScreen& garage, int32_t value);

// The tyre makers' names (0..6).
const char* TyreMakerName(int32_t maker);

} // namespace qv
