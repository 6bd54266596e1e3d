// The garage ("garage"): the driver's car turning on its own, four display
// switches (driver, fuel, force lines, suspension view), turning and drop
// buttons, the "Car" button that opens the car grid as a sub-screen, and the
// way back: OK, or the car change, join and spectate of a live game.
//
// The garage works on the car named by "Selected Car ": it loads that car
// into a car object of its own (the preview car, outside the world) and loads
// it again whenever the setting changes. The working setup and colours are
// its copies of the car's current ones; the car points at them while a
// personal setup or colours are chosen.
//
// Main thread only.
#pragma once

#include "core/screen.h"
#include "gfx/colour_config.h"
#include "ui/file_list.h"
#include "vehicle/car_setup.h"

#include <array>
#include <cstdint>

namespace qv {

class CarObject;

// The screen's own buttons (GarageButton).
enum GarageButtonValue : int32_t {
    GARAGE_BUTTON_OK = 0, // also "spectate" in a live game without a race slot
    GARAGE_BUTTON_CAR = 1,
    GARAGE_BUTTON_STOP = 2,
    GARAGE_BUTTON_LEFT = 3,
    GARAGE_BUTTON_RIGHT = 4,
    GARAGE_BUTTON_SETUPS_BY_NAME = 6,
    GARAGE_BUTTON_SETUPS_BY_DATE = 7,
    GARAGE_BUTTON_COLOURS_BY_NAME = 8,
    GARAGE_BUTTON_COLOURS_BY_DATE = 9,
};

// What the live game's buttons ask (GarageJoinAction).
enum GarageAction : int32_t {
    GARAGE_ACTION_NONE = 0,
    GARAGE_ACTION_CAR_CHANGE = 1, // OK with a race slot
    GARAGE_ACTION_JOIN = 2,
    GARAGE_ACTION_SPECTATE = 3,
};

enum GarageRotation : int32_t {
    GARAGE_STILL = 0,
    GARAGE_TURN_UP = 1,   // the heading grows
    GARAGE_TURN_DOWN = 2,
};

inline constexpr uint16_t kGarageStartHeading = 0xC000;
inline constexpr uint16_t kGarageLightOffset = 50062;
// The heading Ctrl+Shift with the arrows sets (65536 a turn).
inline constexpr uint16_t kGarageHeadingLeft = 8192;
inline constexpr uint16_t kGarageHeadingRight = 0xE000;
// The suspension view's orthographic half width (16.16 metres).
inline constexpr int32_t kGarageSuspensionViewSize = 6 << 16;

struct GarageScreen : Screen {
    uint16_t heading = kGarageStartHeading;
    uint16_t lightOffset = kGarageLightOffset;
    std::array<char, 32> loadedCar{}; // the car the preview car was loaded for
    std::array<char, 4> carCode{};    // the loaded car's file code; empty without a car
    int32_t rotation = GARAGE_STILL;
    int32_t pendingAction = GARAGE_ACTION_NONE; // asked while a guest was connecting, retried each frame
    bool setupChanged = false;   // the personal setup was edited and not saved
    bool coloursChanged = false;
    bool strategyChanged = false; // sent to the host with the next car change
    bool inRace = false;          // opened from a running race: no pages, list buttons, "Car"; no settings saved
    bool firstRun = false;        // a step of the first run: its buttons stand for OK, and no key closes
    bool skipFrame = false;       // the first frame draws nothing
    bool driverIn = false;
    bool fuelIn = false;
    bool suspView = false; // the suspension view replaces the turning car
    bool waitingForJoin = false; // a car change was sent; the host's answer closes the garage
    bool backgroundPushed = false;
    bool saveFailureShown = false; // OK met a failed save and told it
    bool createColours = false;   // the skin picker creates colours, else gives the current ones its skin
    int32_t skinConversion = 0;   // nonzero while skins are converted before the picker opens
    int32_t modelRebuildDelay = 0; // frames until the car model is built again (0 none)
    int32_t wheelRebuildDelay = 0;
    int32_t setupScroll = 0;
    int32_t colourScroll = 0;
    float fuelPerLap = 0; // litres on the loaded track from the car's knowledge file, 0 without one
    FileList setupFiles;  // the car's personal setups, names without "<code>_"
    FileList colourFiles;
    CarSetup setup{};      // the working setup
    ColourConfig colours{}; // the working colours
};

// The open garage, else null.
extern GarageScreen* g_garageScreen;

// The garage over `parent`, made current; `fromRace` sets inRace. Without a
// car that loads the car grid opens over it at once.
GarageScreen* CreateGarageScreen(Screen* parent, bool fromRace);
// The garage's own car, else null.
CarObject* GaragePreviewCar();

void GarageButton(GarageScreen& garage, int32_t value);
// The Driver (Out 0, In 1) and Fuel (Out 2, In 3) switches.
void GarageDisplayButton(GarageScreen& garage, int32_t value);
// The Force (Off 0, On 1) and Susp (Off 2, On 3) switches.
void GarageViewButton(GarageScreen& garage, int32_t value);
// OK with a race slot, join or spectate in a live game.
void GarageJoinAction(GarageScreen& garage, int32_t action);
// The preview car back on the ground at rest.
void DropGarageCar(GarageScreen& garage);
// (Re)loads the preview car; none when it does not load.
void LoadGarageCar(GarageScreen& garage, const char* carName);
// The driver profile's body while the driver is in, else -1 (no driver).
int32_t GarageDriverBody(const GarageScreen& garage);
// The working setup, driver or fuel changed: the car takes them again.
void RefreshGaragePreviewCar();

// The car grid's choice while the garage is current: the old car's edits are
// saved, the name becomes "Selected Car " and the next frame loads the car.
// False when no garage is current (the grid acts for itself).
bool SetGarageCarName(const char* carName);
// Every graphics resource was made again: the preview car's too.
void RebuildGaragePreviewGraphics();
// The host accepted the local player's car: a garage waiting for it closes.
void CloseGarageAfterJoin();

} // namespace qv
