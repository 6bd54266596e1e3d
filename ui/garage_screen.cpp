/*
 * Runs the garage screen, from loading the preview car to saving the driver's edits on the way
 * out. Each frame handles a running skin conversion, a waiting join action and closing first, and
 * only then draws the lists, switches, buttons and the car. The car is loaded again when the name
 * in g_settings differs from the one loaded last, so a car change only has to write that name.
 * Button, key and mouse input ends up in a few public functions, which change the garage or send
 * requests to the race. The preview car is owned here and is handled with g_world set aside.
 */
#include "ui/garage_screen.h"

#include "core/car_catalogue.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/main_window.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/graphics_engine.h"
#include "gfx/number_plates.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "race/ai/ai_knowledge.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_control.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "sound/car_sound_mixer.h"
#include "ui/car_select_screen.h"
#include "ui/chat_entry.h"
#include "ui/control_mouse.h"
#include "ui/garage_drawing.h"
#include "ui/garage_files.h"
#include "ui/garage_lists.h"
#include "ui/garage_setup_pages.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"
#include "vehicle/car_visual.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace qv {

// The open garage, for callers that are not given one. It is set on creation and cleared in
// CloseGarage, and it does not own the screen: the frame function deletes it.
GarageScreen* g_garageScreen = nullptr;

namespace {

constexpr int32_t kGarageTurnPerMs = 4;   // 65536ths of a turn: one turn in about 16.4 s
constexpr int32_t kGaragePitch = 0x444;   // about 6 degrees down
constexpr int32_t kGarageEyeDistance = 7 << 16; // metres, 16.16
constexpr float kGarageTargetHeight = 0.3f;     // metres above the car's origin
constexpr float kGaragePlaneWidth = 1.0f;

// Null until a car was loaded and after a load that failed. Loading another car frees this one, so
// a pointer from GaragePreviewCar must not be kept.
std::unique_ptr<CarObject> g_garageCar;

// The local driver's entry in the race, or null when there is no race or the driver is not in it.
// Whether it exists decides between changing the car and joining.
const RacePlayer* LocalRaceSlot() {
    return g_raceState != nullptr ? g_raceState->FindLocalHuman() : nullptr;
}

bool InLiveGame() {
    return g_sessionState == SESSION_STATE_LIVE;
}

// The selected car's profile entry into "Colours Index " and "Colours Name ";
// false without one (the caller decides what the colours are then).
bool TakeProfileColourChoice(const char* carCode) {
    // An empty code is treated like a car without an entry, and g_settings stays untouched in both
    // cases.
    CarProfileEntry* entry = carCode[0] != '\0' ? FindCarProfileEntry(carCode) : nullptr;
    if (entry == nullptr) return false;
    g_settings.coloursIndex = entry->colourIndex;
    CopyStringPadded(g_settings.coloursName, entry->colourName.data(), sizeof g_settings.coloursName);
    return true;
}

// The colours the profile keeps for the car; a personal file that cannot be
// read clears the profile's choice.
void ApplyProfileColours(GarageScreen& garage) {
    const bool fromProfile = TakeProfileColourChoice(garage.carCode.data());
    // The profile's choice has to be in g_settings before it is applied. A failure clears the
    // entry only when the choice came from there; a choice that was already in g_settings says
    // nothing about the profile.
    const bool failed = !ApplyGarageColours(garage);
    if (fromProfile && failed) {
        if (CarProfileEntry* entry = FindCarProfileEntry(garage.carCode.data())) entry->ClearColourChoice();
    }
}

// A size other than 0 is used for the suspension views only. Switching them off, opening the car
// choice and closing the garage each set 0 again, so the camera does not keep it.
void SetGarageOrthoSize(int32_t size) {
    g_camera.orthographicSize = size;
}

// --- Control callbacks -------------------------------------------------------------------------

GarageScreen& AsGarage(Screen* owner) {
    // Valid only for screens made by CreateGarageScreen, which is the case for the functions
    // registered there and for the controls created with the garage as owner.
    return *static_cast<GarageScreen*>(owner);
}

void GarageButtonCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    GarageButton(AsGarage(owner), value.As<int32_t>());
}
void GarageJoinCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    GarageJoinAction(AsGarage(owner), value.As<int32_t>());
}
void GarageDisplayCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    GarageDisplayButton(AsGarage(owner), value.As<int32_t>());
}
void GarageViewCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    GarageViewButton(AsGarage(owner), value.As<int32_t>());
}
void GarageDropCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    DropGarageCar(AsGarage(owner));
}

// --- The frame's parts -------------------------------------------------------------------------

// A label and its two buttons, the chosen one lit.
void AddGarageSwitchRow(GarageScreen& garage, float y0, float y1, const char* label, const char* first,
                  const char* second, int32_t firstValue, bool secondChosen, ControlCallback callback) {
    RgbColour* lit = &g_interfaceColours.textSelected;
    RgbColour* unlit = &g_interfaceColours.textUnselected;
    AddControl(nullptr, -0.95f, y0, -0.85f, y1, {}, label, {}, {}, CTL_TEXT_NO_BOX, lit, nullptr);
    // The second button's value is the first's plus one, and the handler reads the state from it:
    // for the fuel row 2 means out and 3 means in.
    AddControl(&garage, -0.85f, y0, -0.8f, y1, firstValue, first, {}, {}, CTL_BUTTON, secondChosen ? unlit : lit,
               callback);
    AddControl(&garage, -0.8f, y0, -0.75f, y1, firstValue + 1, second, {}, {}, CTL_BUTTON,
               secondChosen ? lit : unlit, callback);
}

// The values 0 to 3 are used twice, once for each callback: driver and fuel go to
// GarageDisplayButton, force and suspension to GarageViewButton.
void AddGarageSwitchRows(GarageScreen& garage) {
    AddGarageSwitchRow(garage, 0.175f, 0.225f, msg::GarageDriver, msg::GarageOut, msg::GarageIn, 0, garage.driverIn,
                 GarageDisplayCallback);
    AddGarageSwitchRow(garage, 0.225f, 0.275f, msg::GarageFuel, msg::GarageOut, msg::GarageIn, 2, garage.fuelIn,
                 GarageDisplayCallback);
    AddGarageSwitchRow(garage, 0.3f, 0.35f, msg::GarageForce, msg::Off, msg::On, 0, g_forceDisplay != 0, GarageViewCallback);
    AddGarageSwitchRow(garage, 0.35f, 0.4f, msg::GarageSusp, msg::Off, msg::On, 2, garage.suspView, GarageViewCallback);
}

void AddGarageTurningRow(GarageScreen& garage) {
    RgbColour* style = &g_interfaceColours.bigText;
    constexpr float y0 = 0.425f, y1 = 0.475f;
    // One wide Stop button takes the place of both direction buttons while the car turns, so a
    // change of direction goes through a stop.
    if (garage.rotation != GARAGE_STILL) {
        AddControl(&garage, -0.95f, y0, -0.85f, y1, GARAGE_BUTTON_STOP, msg::GarageStop, {}, {}, CTL_BUTTON, style,
                   GarageButtonCallback);
    } else {
        AddPlainControl(&garage, -0.95f, y0, -0.9f, y1, GARAGE_BUTTON_LEFT, "\x8B", {}, {}, CTL_BUTTON, style,
                        GarageButtonCallback);
        AddPlainControl(&garage, -0.9f, y0, -0.85f, y1, GARAGE_BUTTON_RIGHT, "\x9B", {}, {}, CTL_BUTTON, style,
                        GarageButtonCallback);
    }
    AddControl(&garage, -0.85f, y0, -0.75f, y1, 0, msg::GarageDrop, {}, {}, CTL_BUTTON, style, GarageDropCallback);
}

// OK, or the live game's car change, join and spectate.
void AddGarageBottomButtons(GarageScreen& garage, const RacePlayer* slot) {
    // On the first run there is no button for leaving, and GarageScreenKey ignores the closing
    // keys for the same reason.
    if (garage.firstRun) return;
    if (!InLiveGame() || g_garageCar == nullptr) {
        // A driver who is in the race leaves through the join action, so that the car change is
        // sent; anyone else just closes the garage.
        if (slot != nullptr)
            AddOkButton(&garage, GARAGE_ACTION_CAR_CHANGE, GarageJoinCallback);
        else
            AddOkButton(&garage, GARAGE_BUTTON_OK, GarageButtonCallback);
        return;
    }
    g_controlPress.bottomButtonMark = BOTTOM_COVERED;
    // Static, so that the text still exists after this function returned, whatever the control
    // does with the pointer.
    static char waitText[64];
    const bool waiting = FormatJoinWaitText(msg::ButtonOk, waitText, sizeof waitText);
    auto& colours = g_interfaceColours;
    if (slot != nullptr) {
        // During the waiting time the button's place is taken by a control without a callback, so
        // it shows the text but cannot be pressed.
        if (waiting)
            AddControl(nullptr, -1.0f, 0.85f, -0.7f, 1.0f, {}, static_cast<const char*>(waitText), {}, {},
                       CTL_SOLID_BUTTON, &colours.buttonRed, nullptr);
        else
            AddControl(&garage, -1.0f, 0.85f, -0.7f, 1.0f, GARAGE_ACTION_CAR_CHANGE, msg::ButtonOk, {}, {},
                       CTL_SOLID_BUTTON, &colours.buttonRed, GarageJoinCallback);
        // A driver in the race has to ask to become a spectator, so this goes through
        // GarageJoinAction. Without a race entry, further down, the same label merely closes the
        // garage with OK.
        AddControl(&garage, -1.0f, 0.675f, -0.7f, 0.825f, GARAGE_ACTION_SPECTATE, msg::PendingSpectate, {}, {},
                   CTL_SOLID_BUTTON, &colours.buttonAlt, GarageJoinCallback);
        return;
    }
    if (waiting)
        AddControl(nullptr, -1.0f, 0.85f, -0.7f, 1.0f, {}, static_cast<const char*>(waitText), {}, {},
                   CTL_SOLID_BUTTON, &colours.buttonGreen, nullptr);
    else
        AddControl(&garage, -1.0f, 0.85f, -0.7f, 1.0f, GARAGE_ACTION_JOIN, msg::PendingJoin, {}, {},
                   CTL_SOLID_BUTTON, &colours.buttonGreen, GarageJoinCallback);
    AddControl(&garage, -1.0f, 0.675f, -0.7f, 0.825f, GARAGE_BUTTON_OK, msg::PendingSpectate, {}, {},
               CTL_SOLID_BUTTON, &colours.buttonAlt, GarageButtonCallback);
}

// While an action waits: only the inert button that names it.
void AddGarageWaitingButton(const GarageScreen& garage) {
    // Any other state, including a car change that waits for its answer, shows the OK text.
    const char* text = garage.pendingAction == GARAGE_ACTION_JOIN       ? msg::PendingJoin
                       : garage.pendingAction == GARAGE_ACTION_SPECTATE ? msg::PendingSpectate
                                                                        : msg::ButtonOk;
    AddControl(nullptr, -1.0f, 0.85f, -0.7f, 1.0f, {}, text, {}, {}, CTL_SOLID_BUTTON, &g_interfaceColours.buttonAlt,
               nullptr);
}

// Model and wheels are built again a few frames after the colours changed.
void CountGarageRebuildDelays(GarageScreen& garage) {
    // Zero means that nothing is due, and the positive test keeps it from counting below. A delay
    // of 3 goes to 2, then 1, and rebuilds in the third counted frame; a delay of 1 rebuilds in
    // the first.
    if (garage.modelRebuildDelay > 0 && --garage.modelRebuildDelay == 0) RebuildGarageModel();
    if (garage.wheelRebuildDelay > 0 && --garage.wheelRebuildDelay == 0) RebuildGarageWheels();
}

void TurnGarageCar(GarageScreen& garage) {
    // The car stands still while the program is in the background.
    if (g_mainWindow.appInactive != 0) return;
    const int32_t step = kGarageTurnPerMs * g_gameClock.frameGameMs;
    if (garage.rotation == GARAGE_TURN_UP)
        garage.heading = static_cast<uint16_t>(garage.heading + step);
    else if (garage.rotation == GARAGE_TURN_DOWN)
        garage.heading = static_cast<uint16_t>(garage.heading - step);
}

void DrawGaragePicture(GarageScreen& garage, CarObject& car) {
    // The suspension views replace the turning picture completely.
    if (garage.suspView) {
        DrawCarSuspensionViews(car);
        return;
    }
    DrawCarTurntable(car, garage.heading, kGaragePitch, garage.lightOffset, 0.0f, 0.0f, kGarageTargetHeight,
                     kGarageEyeDistance, kGaragePlaneWidth);
}

void CloseGarage(GarageScreen& garage) {
    // Edits are never lost: whatever closes the garage saves them. The
    // garage goes, so a failure is told over the screen below it, unless OK
    // already told it.
    if (!garage.saveFailureShown) SaveGarageChanges(garage, garage.parent);
    // The car and the global pointer go only after the save, which still works with a complete
    // garage. The screen object itself is left for the frame function to delete.
    g_garageCar.reset();
    g_garageScreen = nullptr;
    garage.setupFiles.Destroy();
    garage.colourFiles.Destroy();
    SetGarageOrthoSize(0);
    g_forceDisplay = 0;
    // Undoes the push from CreateGarageScreen; the flag keeps the two in balance.
    if (garage.backgroundPushed) PopFrameBackgroundMode();
    // A garage opened from a race writes neither the settings nor the profile when it closes.
    if (!garage.inRace) {
        WriteConfigFile();
        SaveDriverProfile();
    }
    if (g_world != nullptr) g_world->ApplyLightScheme(false);
    if (g_gameSession != nullptr && g_soundListener.mixerReady == 0) InitCarSoundEcho();
}

Screen* GarageScreenFrame(Screen* base) {
    auto* garage = static_cast<GarageScreen*>(base);
    // Converts one skin per frame and draws nothing else. A garage that is closing passes on to
    // its cleanup below, even with skins left to convert.
    if (garage->skinConversion != 0 && garage->alive) {
        RunGarageSkinConversion(*garage);
        return garage;
    }
    // Tries the remembered action again once no guest is connecting any more. GarageJoinAction
    // clears it before it acts, so it runs once.
    if (garage->pendingAction != GARAGE_ACTION_NONE && !g_netFrames.guestConnecting)
        GarageJoinAction(*garage, garage->pendingAction);
    if (!garage->alive) {
        CloseGarage(*garage);
        // The garage is gone after this, and the null result tells the caller not to use the
        // pointer again.
        delete garage;
        return nullptr;
    }
    // Set for a garage created in an idle session: one frame passes without any drawing.
    if (garage->skipFrame) {
        garage->skipFrame = false;
        return garage;
    }
    RunSubScreen(garage);
    // A sub-screen such as the car choice may cover the garage, which then adds no controls of its
    // own. The test comes after that sub-screen had its turn.
    if (ScreenIsBlocked(garage)) return garage;

    if (g_settings.selectedCar[0] != '\0' && !garage->suspView) {
        BeginOptionPage(g_settings.selectedCar, 6, true);
    } else if (g_settings.selectedCar[0] != '\0' || g_garageCar != nullptr) {
        SelectOptionRowLayout(6);
    } else {
        // With neither a selected name nor a loaded car there is nothing to show, so the garage
        // closes.
        CloseScreen(garage);
        return garage;
    }
    const RacePlayer* slot = LocalRaceSlot();
    if (garage->pendingAction != GARAGE_ACTION_NONE || garage->waitingForJoin) {
        AddGarageWaitingButton(*garage);
        // While waiting for a car change, a driver who is no longer in the race has no answer to
        // wait for.
        if (garage->waitingForJoin && slot == nullptr) CloseScreen(garage);
        return garage;
    }
    // Notices a car picked in the car choice or set by SetGarageCarName. LoadGarageCar records the
    // name even when loading fails, so a car that cannot be loaded is not tried again in each
    // frame.
    if (!EqualsNoCase(garage->loadedCar.data(), g_settings.selectedCar)) {
        // A setup belongs to one car, so the choice goes back to the first built-in one. Setup and
        // colours must both be settled before the load, which reads the two indices.
        g_settings.setupIndex = 0;
        g_settings.setupName[0] = '\0';
        if (!TakeProfileColourChoice(CarCodeForName(g_settings.selectedCar) ? CarCodeForName(g_settings.selectedCar)
                                                                             : "")) {
            g_settings.coloursIndex = 0;
            g_settings.coloursName[0] = '\0';
        }
        LoadGarageCar(*garage, g_settings.selectedCar);
    }
    if (!garage->inRace)
        AddControl(garage, 0.75f, 0.275f, 0.95f, 0.375f, GARAGE_BUTTON_CAR, msg::GarageCar, {}, {}, CTL_PARAM_BUTTON,
                   &g_interfaceColours.bigText, GarageButtonCallback);
    AddGarageBottomButtons(*garage, slot);
    CarObject* car = g_garageCar.get();
    // Without a car the car button and the bottom buttons are already there, so the driver can
    // still pick another car or leave.
    if (car == nullptr) return garage;

    CountGarageRebuildDelays(*garage);
    // The colour list makes room for the suspension views.
    if (!garage->suspView) DrawGarageColourList(*garage);
    AddGarageSwitchRows(*garage);
    AddGarageTurningRow(*garage);
    if (!garage->inRace) DrawGarageSetupPages(*garage, *car);
    DrawGarageSetupList(*garage);
    // Keeps the index between -1 (personal) and the last built-in setup. With 3 built-in setups an
    // index of 7 becomes 2; with none it becomes -1.
    g_settings.setupIndex = std::max(-1, std::min(g_settings.setupIndex,
                                                  static_cast<int32_t>(car->definitionSetups.size()) - 1));
    car->SetEnvironmentTexture();
    TurnGarageCar(*garage);
    RenderNumberPlates();
    // Set in each frame, so the fuel switch and a changed start fuel take effect without further
    // calls.
    car->SetFuelPercent(garage->fuelIn ? g_settings.fuelStart : 0);
    DrawGaragePicture(*garage, *car);
    return garage;
}

void GarageScreenKey(Screen* base, int32_t key) {
    GarageScreen& garage = AsGarage(base);
    // Keys do nothing while an action is pending or awaited, nor in a garage opened from a race.
    // The mouse handler has no such rule for a race, so the buttons work there.
    if (garage.waitingForJoin || garage.pendingAction != GARAGE_ACTION_NONE || garage.inRace) return;
    switch (key) {
    case kVkEnter:
    case kVkEscape:
    case 'Q':
    case 'X':
        if (garage.firstRun) break;
        // The same decision as for the bottom button: a driver in the live race must send the car
        // change, while others close with OK.
        if (InLiveGame() && LocalRaceSlot() != nullptr)
            GarageJoinAction(garage, GARAGE_ACTION_CAR_CHANGE);
        else
            GarageButton(garage, GARAGE_BUTTON_OK);
        break;
    case kVkSpace:
        DropGarageCar(garage);
        break;
    case 'F':
        g_forceDisplay = g_forceDisplay == 0 ? 1 : 0;
        break;
    case 'H':
        g_messageArea.showHistory = g_messageArea.showHistory == 0 ? 1 : 0;
        break;
    case 'T':
        OpenChatEntry(&garage, nullptr);
        break;
    case kVkDivide:
    case kVkSlash:
        OpenChatEntry(&garage, "/");
        break;
    default:
        // O writes the car information file once lap data files exist.
        break;
    }
}

void GarageScreenMouse(Screen* base, const MouseState& mouse) {
    const GarageScreen& garage = AsGarage(base);
    if (garage.waitingForJoin || garage.pendingAction != GARAGE_ACTION_NONE) return;
    HandleControlMouse(base, mouse);
}

} // namespace

GarageScreen* CreateGarageScreen(Screen* parent, bool fromRace) {
    auto* garage = new GarageScreen;
    g_garageScreen = garage;
    ResetCarSoundListener();
    InitScreen(garage, parent, GarageScreenFrame, GarageScreenKey, GarageScreenMouse, "garage", true);
    // The two cases exclude each other: a garage from a race does not skip its first frame.
    if (fromRace)
        garage->inRace = true;
    else if (g_sessionState == SESSION_STATE_IDLE)
        garage->skipFrame = true;
    PushFrameBackgroundMode(1);
    garage->backgroundPushed = true;
    if (const char* code = CarCodeForName(g_settings.selectedCar)) {
        // The code has to be in place first, because scanning, setup and colours all depend on it.
        // LoadGarageCar comes last, since it takes the setup and colours prepared here and then
        // sets the code again from the loaded car.
        CopyStringPadded(garage->carCode.data(), code, garage->carCode.size());
        ScanGarageFileLists(*garage);
        ApplyGarageSetup(*garage);
        ApplyProfileColours(*garage);
        LoadGarageCar(*garage, g_settings.selectedCar);
    }
    SetCurrentScreen(garage);
    // No car is selected, or it could not be loaded. The garage starts with empty setup and
    // colours, and the car choice opens over it; that needs the garage to be the current screen
    // already.
    if (g_garageCar == nullptr) {
        g_settings.setupIndex = 0;
        garage->setup = CarSetup{};
        std::memset(static_cast<void*>(&garage->setup), 0, sizeof garage->setup);
        garage->colours = ColourConfig{};
        GarageButton(*garage, GARAGE_BUTTON_CAR);
    }
    return garage;
}

// Lends the car without giving it away; null when none is loaded.
CarObject* GaragePreviewCar() {
    return g_garageCar.get();
}

void GarageButton(GarageScreen& garage, int32_t value) {
    // With Ctrl and Shift held, the turning buttons put the car at a fixed heading and leave it
    // still instead of turning it.
    const bool held = g_keys.ctrlDown != 0 && g_keys.shiftDown != 0;
    switch (value) {
    case GARAGE_BUTTON_OK:
        // A driver in the live race cannot leave by OK, as the car change would not be sent;
        // GarageJoinAction handles that case.
        if (LocalRaceSlot() != nullptr && InLiveGame()) return;
        // A failed save keeps the garage open over its message once; OK
        // again tries once more (a message line then) and leaves.
        if (!SaveGarageChanges(garage, garage.saveFailureShown ? nullptr : &garage) && !garage.saveFailureShown) {
            garage.saveFailureShown = true;
            return;
        }
        CloseScreen(&garage);
        break;
    case GARAGE_BUTTON_CAR:
        // Leaves the suspension views before the car choice opens, so that it does not inherit
        // their camera size.
        garage.suspView = false;
        SetGarageOrthoSize(0);
        OpenSubScreen(&garage, CreateCarSelectScreen(&garage));
        break;
    case GARAGE_BUTTON_STOP:
        garage.rotation = GARAGE_STILL;
        if (held) garage.heading = 0;
        break;
    case GARAGE_BUTTON_LEFT:
        garage.rotation = held ? GARAGE_STILL : GARAGE_TURN_UP;
        if (held) garage.heading = kGarageHeadingLeft;
        break;
    case GARAGE_BUTTON_RIGHT:
        garage.rotation = held ? GARAGE_STILL : GARAGE_TURN_DOWN;
        if (held) garage.heading = kGarageHeadingRight;
        break;
    case GARAGE_BUTTON_SETUPS_BY_NAME:
    case GARAGE_BUTTON_SETUPS_BY_DATE:
    case GARAGE_BUTTON_COLOURS_BY_NAME:
    case GARAGE_BUTTON_COLOURS_BY_DATE:
        SortGarageLists(garage, value);
        break;
    default:
        break;
    }
}

void GarageDisplayButton(GarageScreen& garage, int32_t value) {
    switch (value) {
    case 0:
    case 1:
        // Pressing the button that is already lit changes nothing, which saves a new driver body
        // and mass calculation.
        if (garage.driverIn == (value == 1)) return;
        garage.driverIn = value == 1;
        if (g_garageCar != nullptr) g_garageCar->SetDriverBody(GarageDriverBody(garage));
        // The driver's presence counts in the car's mass, so the preview is worked out again. The
        // fuel switch below needs no such call, as the frame sets the fuel itself.
        RefreshGaragePreviewCar();
        break;
    case 2:
    case 3:
        garage.fuelIn = value == 3;
        break;
    default:
        break;
    }
}

void GarageViewButton(GarageScreen& garage, int32_t value) {
    switch (value) {
    case 0:
    case 1:
        g_forceDisplay = value;
        break;
    case 2:
    case 3:
        // Without a change the camera size is left alone.
        if (garage.suspView == (value == 3)) return;
        garage.suspView = value == 3;
        SetGarageOrthoSize(garage.suspView ? kGarageSuspensionViewSize : 0);
        break;
    default:
        break;
    }
}

void GarageJoinAction(GarageScreen& garage, int32_t action) {
    // Saved before anything else, so the edits are kept even when the action is put off or
    // refused.
    SaveGarageChanges(garage, &garage);
    if (g_netFrames.guestConnecting) {
        // The action is only remembered while a guest connects. The frame function calls again
        // with it later, and meanwhile the garage shows an inert button that names it.
        garage.pendingAction = action;
        return;
    }
    garage.pendingAction = GARAGE_ACTION_NONE;
    if (action == GARAGE_ACTION_SPECTATE) {
        // The garage stays open when the request is turned down, here and for joining below.
        if (RequestSpectate()) CloseScreen(&garage);
        return;
    }
    if (action == GARAGE_ACTION_JOIN) {
        if (InLiveGame() && g_settings.selectedCar[0] != '\0' && TryJoinRace()) CloseScreen(&garage);
        return;
    }
    const RacePlayer* slot = LocalRaceSlot();
    char waitText[64];
    // Only the yes or no of the waiting time matters here; the text itself is thrown away. A car
    // change also needs the driver's entry in the race.
    if (action != GARAGE_ACTION_CAR_CHANGE || slot == nullptr || FormatJoinWaitText("?", waitText, sizeof waitText))
        return;
    if (g_falseStartFlag) {
        AddSystemLine(msg::FalseStart, kColourInfo);
        return;
    }
    // A changed strategy goes out ahead of the car change, even if one of the checks below then
    // stops the change. Clearing the flag keeps the next attempt from sending it again.
    if (garage.strategyChanged) {
        const uint8_t packet[8] = {MPS_STRATEGY, slot->join.playerId, 0, 0, g_settings.fuelStart,
                                   g_settings.fuelPit, g_settings.tyreLimit, g_settings.strategy};
        AddStorePacket(packet, sizeof packet);
        garage.strategyChanged = false;
    }
    if (IsStartBlocked()) {
        AddSystemLine(msg::StartBlocked, kColourInfo);
        return;
    }
    // Room for the whole car information is checked before anything of the change is sent.
    if (IsStoreTooFull(kCarInfoSize)) {
        AddSystemLine(msg::AvoidingBufferOverflow, kColourInfo);
        return;
    }
    // Set before sending, so a second press cannot send the change twice. The garage does not
    // close here: CloseGarageAfterJoin does that, or the frame when the driver's race entry is
    // gone.
    if (garage.waitingForJoin) return;
    garage.waitingForJoin = true;
    // LocalRaceSlot gives a read-only entry, but sending needs a changeable one, so it is looked
    // up again by its player id.
    RacePlayer& own = g_raceState->players[static_cast<size_t>(g_raceState->FindSlotIndexById(slot->join.playerId))];
    own.SendCarChange(g_settings.selectedCar);
    SendCarFlags(own);
}

void DropGarageCar(GarageScreen&) {
    CarObject* car = g_garageCar.get();
    if (car == nullptr) return;
    World* world = g_world;
    // The preview car does not stand in the loaded world, so that is hidden while the car is
    // placed at the origin. Each way out of this stretch must put the pointer back.
    g_world = nullptr;
    car->ResetRaceState();
    car->PlaceAt(FixedVec3{});
    car->Reset(0, false, true);
    // Handbrake and showroom state are set after the reset, so that it cannot undo them.
    car->handbrake = 1.0f;
    car->showroom = 1;
    g_world = world;
}

void LoadGarageCar(GarageScreen& garage, const char* carName) {
    LogF("Garage : data\\veh\\%s.veh", carName);
    // The old car and its code go before the load. If that fails, the empty code keeps the lists
    // and the skin picker from working on the previous car.
    g_garageCar.reset();
    garage.carCode = {};
    garage.fuelPerLap = 0;
    auto car = std::make_unique<CarObject>();
    car->showroom = 1;
    // One byte longer than the profile's field and filled with zeros, so the copy is terminated
    // even when the plate uses the full field. The helmet is handled alike.
    char plate[sizeof g_driverProfile.plate + 1] = {};
    std::memcpy(plate, g_driverProfile.plate.data(), g_driverProfile.plate.size());
    char helmet[sizeof g_driverProfile.helmet + 1] = {};
    std::memcpy(helmet, g_driverProfile.helmet.data(), g_driverProfile.helmet.size());
    World* world = g_world;
    g_world = nullptr;
    const bool loaded = LoadCarDefinition(*car, carName, g_driverProfile.driverPosition & 1,
                                          GarageDriverBody(garage), g_settings.setupIndex,
                                          &garage.setup, g_settings.coloursIndex, &garage.colours, 1, plate, false,
                                          helmet);
    g_world = world;
    // Recorded for failed loads too; the frame compares this name to decide whether a load is due.
    CopyStringPadded(garage.loadedCar.data(), carName, garage.loadedCar.size());
    garage.colourScroll = 0;
    garage.setupScroll = 0;
    if (!loaded) return;
    g_garageCar = std::move(car);
    CarObject& shown = *g_garageCar;
    // The code comes from the loaded car, and its last byte is forced to zero, since the copy
    // fills the whole field.
    std::memcpy(garage.carCode.data(), shown.fileCode.data(), garage.carCode.size());
    garage.carCode.back() = '\0';
    shown.handbrake = 1.0f;
    shown.showroom = 1;
    // The loaded car has the last word on which setup is in use, so its index and data are taken
    // back into the settings and the garage.
    g_settings.setupIndex = shown.setupIndex;
    if (shown.setup != nullptr) garage.setup = *shown.setup;
    if (shown.colour != nullptr) garage.colours = *shown.colour;
    // Needs the new code from above, as the scan looks for that car's files.
    ScanGarageFileLists(garage);
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    // The fuel per lap depends on the track. Without a path that forms a loop it stays at the 0
    // set at the start, as it does when no matching knowledge loads.
    if (path == nullptr || path->loopNodeCount == 0) return;
    std::string fileName, code;
    AiKnowledge knowledge;
    if (AiKnowledgeFileNameForCar(carName, fileName, code) && knowledge.Load(fileName.c_str(), path->loopNodeCount))
        garage.fuelPerLap = knowledge.fuelPerLap;
}

int32_t GarageDriverBody(const GarageScreen& garage) {
    // The cast keeps the profile's value within 0 to 255, so it cannot be mistaken for the -1 that
    // stands for no driver.
    return garage.driverIn ? static_cast<uint8_t>(g_driverProfile.profileValue) : -1;
}

void RefreshGaragePreviewCar() {
    CarObject* car = g_garageCar.get();
    if (car == nullptr) return;
    // The setup is applied first, and the mass is worked out from the result.
    car->ApplySetup(false);
    car->UpdateMassProperties();
}

bool SetGarageCarName(const char* carName) {
    // Comparing the frame function proves that the current screen is a garage, which makes the
    // cast below valid. With another screen on top, nothing is changed.
    if (g_currentScreen == nullptr || g_currentScreen->frame != GarageScreenFrame) return false;
    auto* garage = static_cast<GarageScreen*>(g_currentScreen);
    // The edits belong to the old car, so they are saved before the name changes. The load itself
    // follows in the next frame that finds the names different.
    SaveGarageChanges(*garage, garage);
    CopyStringPadded(g_settings.selectedCar, carName, sizeof g_settings.selectedCar);
    return true;
}

void RebuildGaragePreviewGraphics() {
    if (g_garageCar != nullptr) g_garageCar->ReloadGraphics();
}

void CloseGarageAfterJoin() {
    // Closes only a garage that sent a car change; one that is open for another reason stays.
    if (g_garageScreen != nullptr && g_garageScreen->waitingForJoin) CloseScreen(g_garageScreen);
}

} // namespace qv
