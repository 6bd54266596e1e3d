/*
 * Runs the grid as a screen whose frame function rebuilds the cells each time it draws. Creation
 * loads a colour and a grey picture per car and pushes a background mode; the frame then turns the
 * session's allowed-car bits into cells that either select or refuse. A click carries the
 * catalogue index to the selection, which hands the car to the garage or writes it to the
 * settings, and closes the grid. Closing only takes back the background mode: pictures and screen
 * are released by the frame function once the screen is no longer alive. A global pointer to the
 * open grid lets a graphics reset reach it.
 */
#include "ui/car_select_screen.h"

#include "core/messages.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/graphics_engine.h"
#include "gfx/text/text_walk.h"
#include "net/multiplayer_state.h"
#include "race/driver_profile.h"
#include "race/race_setup_actions.h"
#include "ui/control_list.h"
#include "ui/garage_screen.h"
#include "ui/interface_colours.h"
#include "ui/interface_drawing.h"
#include "ui/interface_pictures.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"

#include <cstdio>
#include <string>

namespace qv {

namespace {

constexpr int32_t kGridColumns = 5;
// The y of a cell is the line between its picture and its label. The first row lies at -0.57 and
// the fourth at -0.57 + 3 * 0.42 = 0.69, so the last label, 0.06 high, ends at 0.75.
constexpr float kFirstRowY = 0.75f - 0.06f - 1.26f;
constexpr float kRowStep = 0.42f;
// Columns are centred on x = 0: the fifth lies at -0.78 + 4 * 0.39 = 0.78.
constexpr float kFirstColumnX = -0.78f;
constexpr float kColumnStep = 0.39f;
constexpr uint32_t kGreyPictureColour = 0xB0B0B0B0u;

// The open grid, or null; set on creation and cleared just before the screen is deleted.
CarSelectScreen* g_carSelectScreen = nullptr;

// Does no range check: callers pass a loop index, an entry of kCarGridOrder or an index they have
// tested.
const CarCatalogueEntry& Car(int32_t index) {
    return CarCatalogue()[static_cast<size_t>(index)];
}

void LoadCarPictures(CarSelectScreen& screen) {
    for (int32_t c = 0; c < kCarCount; ++c) {
        const std::string base = std::string("x_") + Car(c).code;
        screen.pictures[static_cast<size_t>(c)] = LoadInterfacePicture((base + ".jpg").c_str());
        screen.greyPictures[static_cast<size_t>(c)] = LoadInterfacePicture((base + ".jbw").c_str());
    }
}

void FreeCarPictures(CarSelectScreen& screen) {
    for (Material*& picture : screen.pictures) FreeInterfacePicture(picture);
    for (Material*& picture : screen.greyPictures) FreeInterfacePicture(picture);
}

// The grid's frames start as interface frames of mode 1 while it is open.
void RestoreBackgroundMode(CarSelectScreen& screen) {
    // The flag pairs one pop with the one push, so closing and the later teardown can both call
    // this without popping another screen's mode.
    if (!screen.backgroundPushed) return;
    screen.backgroundPushed = false;
    PopFrameBackgroundMode();
}

void CloseCarSelect(Screen* screen) {
    RestoreBackgroundMode(*static_cast<CarSelectScreen*>(screen));
    CloseScreen(screen);
}

void OkCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    CloseCarSelect(owner);
}

void SelectCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    SelectCarFromGrid(owner, value.As<int32_t>());
}

void NotAllowedCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    ShowCarNotAllowed(owner, value.As<int32_t>());
}

void AddCarCell(CarSelectScreen& screen, int32_t car, float x, float y) {
    // One bit per catalogue index: car 3 is allowed when carsAllowed has the bit of value 8 set.
    // The shift binds tighter than the &.
    const bool allowed = (g_multiplayer.carsAllowed >> car & 1) != 0;
    Material* picture = allowed ? screen.pictures[static_cast<size_t>(car)] : screen.greyPictures[static_cast<size_t>(car)];
    // The picture is centred in the click area, which reaches from y - 0.34 to y. Only the height
    // follows the text aspect factor; the click area keeps its size.
    const float yc = y - 0.17f;
    const float a = g_textAspectFactor;
    DrawInterfacePicture(picture, x - 0.2f, yc - 0.08f * a, x + 0.2f, yc + 0.08f * a, 0.0f, 0.3f, 1.0f, 0.7f,
                         allowed ? 0xFFFFFFFFu : kGreyPictureColour);
    // Picture and label share one callback and carry the car index as their value, so a click on
    // either does the same.
    const ControlCallback callback = allowed ? SelectCallback : NotAllowedCallback;
    AddControl(&screen, x - 0.2f, y - 0.34f, x + 0.2f, y, car, {}, {}, {}, CTL_HOT_AREA, nullptr, callback);
    if (!allowed) {
        AddPlainControl(&screen, x - 0.17f, y, x + 0.17f, y + 0.06f, car, Car(car).fullName, {}, {}, CTL_BUTTON,
                        &g_interfaceColours.bigText, callback);
        return;
    }
    // The selected car is known by its full name, without regard to case, since the settings keep
    // the name and not the index.
    RgbColour* style = EqualsNoCase(Car(car).fullName, g_settings.selectedCar) ? &g_interfaceColours.textSelected
                                                                              : &g_interfaceColours.textUnselected;
    // Name and code are two adjoining buttons, 0.27 and 0.07 wide, that meet at x + 0.1 and fill
    // the same width as the single label of a refused car.
    AddPlainControl(&screen, x - 0.17f, y, x + 0.1f, y + 0.06f, car, Car(car).fullName, {}, {}, CTL_BUTTON, style,
                    callback);
    AddPlainControl(&screen, x + 0.1f, y, x + 0.17f, y + 0.06f, car, Car(car).code, {}, {}, CTL_BUTTON, style,
                    callback);
}

Screen* CarSelectFrame(Screen* base) {
    auto* screen = static_cast<CarSelectScreen*>(base);
    // The global pointer goes first, so ReloadCarPictures cannot reach a deleted screen. The
    // background mode is restored here too, for a close that did not pass through CloseCarSelect.
    if (!screen->alive) {
        g_carSelectScreen = nullptr;
        RestoreBackgroundMode(*screen);
        FreeCarPictures(*screen);
        delete screen;
        return nullptr;
    }
    RunSubScreen(screen);
    // A blocked grid leaves before the reload, so forgotten pictures stay forgotten until the grid
    // draws again.
    if (ScreenIsBlocked(screen)) return screen;
    if (screen->picturesForgotten) {
        screen->picturesForgotten = false;
        LoadCarPictures(*screen);
    }
    AddOkButton(screen, {}, OkCallback);
    for (int32_t cell = 0; cell < kCarCount; ++cell) {
        // Cell 7 is column 2 of row 1, so x = -0.78 + 2 * 0.39 = 0 and y = -0.57 + 0.42 = -0.15;
        // it shows catalogue car 2.
        const float x = kFirstColumnX + kColumnStep * static_cast<float>(cell % kGridColumns);
        const float y = kFirstRowY + kRowStep * static_cast<float>(cell / kGridColumns);
        AddCarCell(*screen, kCarGridOrder[static_cast<size_t>(cell)], x, y);
    }
    DrawVersionBanner(0xFFFFFFFFu);
    return screen;
}

} // namespace

Screen* CreateCarSelectScreen(Screen* parent) {
    auto* screen = new CarSelectScreen;
    g_carSelectScreen = screen;
    InitScreen(screen, parent, CarSelectFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    LoadCarPictures(*screen);
    PushFrameBackgroundMode(1);
    screen->backgroundPushed = true;
    SetCurrentScreen(screen);
    return screen;
}

void ReloadCarPictures() {
    if (!g_carSelectScreen) return;
    // The pointers are dropped without being freed, because their materials are already gone; the
    // flag then makes the frame function load new ones.
    g_carSelectScreen->pictures = {};
    g_carSelectScreen->greyPictures = {};
    g_carSelectScreen->picturesForgotten = true;
}

void SelectCarFromGrid(Screen* screen, int32_t carIndex) {
    if (carIndex < 0 || carIndex >= kCarCount) return;
    // Over the garage the choice is the garage's: it saves the old car's
    // edits and loads the new car with its first setup.
    if (screen->parent != nullptr && screen->parent == g_garageScreen) {
        CloseCarSelect(screen);
        SetGarageCarName(Car(carIndex).fullName);
        return;
    }
    // SelectCarForRace is asked only for a different car, and its refusal leaves setup and colours
    // as they were. The grid closes in either case.
    if (!EqualsNoCase(Car(carIndex).fullName, g_settings.selectedCar) && SelectCarForRace(carIndex)) {
        g_settings.setupIndex = 0;
        const CarProfileEntry* entry = FindCarProfileEntry(Car(carIndex).code);
        // A car without a profile entry gets colours 0. A negative index in the entry means the
        // colours go by name, so the name is copied along with it.
        g_settings.coloursIndex = entry != nullptr ? entry->colourIndex : 0;
        if (entry != nullptr && entry->colourIndex < 0)
            CopyStringPadded(g_settings.coloursName, entry->colourName.data(), sizeof g_settings.coloursName);
    }
    CloseCarSelect(screen);
}

void ShowCarNotAllowed(Screen* screen, int32_t carIndex) {
    if (carIndex < 0 || carIndex >= kCarCount) return;
    char text[128];
    std::snprintf(text, sizeof text, msg::HostDoesNotAllowCar, Car(carIndex).fullName);
    ShowScreenMessage(screen, text);
}

} // namespace qv
