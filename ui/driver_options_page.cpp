/*
 * Shows and edits the current driver's profile, switches between profiles, and previews the chosen
 * body and helmet. g_driverProfile holds the data, g_settings.plyName says whose it is, and the
 * page keeps integer copies for its rows. On each unblocked frame LoadRowValues refreshes the
 * copies before the rows are added, and a changed row goes back through StoreRowValues. Renaming,
 * creating, switching and deleting end, when they succeed, in RefreshDriverList, which rescans the
 * list and reloads the helmet. Closing goes through SendDriverChanges, which can refuse and so
 * keep the page open.
 */
#include "ui/driver_options_page.h"

#include "core/car_catalogue.h"
#include "core/file_names.h"
#include "core/keys.h"
#include "core/language_files.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/graphics_engine.h"
#include "gfx/text/code_pages.h"
#include "platform/files.h"
#include "race/driver_profile.h"
#include "race/race_control.h"
#include "race/race_state.h"
#include "scene/driver_bodies.h"
#include "scene/driver_preview.h"
#include "scene/scene_drawing.h"
#include "scene/skin_conversion.h"
#include "ui/control_list.h"
#include "ui/file_list.h"
#include "ui/file_picker.h"
#include "ui/interface_colours.h"
#include "ui/interface_geometry.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/screen_defaults.h"
#include "ui/settings_saving.h"
#include "ui/text_entry_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

namespace {

constexpr int32_t kDriverPageLayout = 6;
constexpr int32_t kDriverNameLength = 24;
constexpr int32_t kPlateEntryLength = 9;
constexpr int32_t kListedDriverRows = 6;
constexpr int32_t kHelmetNameLength = 20;
constexpr char kProfilePattern[] = "data\\misc\\*.ply";
constexpr char kHelmetPrefix[] = "HEL_";
constexpr float kStepButtonsY = 0.42f;
constexpr char kLanguagePattern[] = "data\\language\\*.txt";
constexpr char kHelpFilePrefix[] = "help"; // the help texts share the languages' folder
constexpr int32_t kLanguageColumns = 3;

const char* const* const kRightLeft[] = {&msg::DriverRight, &msg::DriverLeft};
const char* const* const kMphKmh[] = {&msg::DriverMph, &msg::DriverKmh};
const char* const* const kPsiBar[] = {&msg::DriverPsi, &msg::DriverBar};
const char* const* const kDriverNoYes[] = {&msg::SmallNo, &msg::SmallYes};
const char* const* const kShiftModes[] = {&msg::DriverShiftAuto, &msg::DriverShiftSequential,
                                          &msg::DriverShiftShifter};

struct DriverOptionsPage : Screen {
    int32_t firstRun = 0;
    // The identity as it was when the page opened. SendDriverChanges gets it on closing, so it
    // must not follow the edits made in between.
    DriverIdentity old;
    bool profileChanged = false;
    bool helmetChanged = false;
    int32_t previewModel = -1; // the body model the preview was made for
    DriverPreview preview;
    int32_t skinsToConvert = 0; // JPG skins still to convert before the helmet picker opens
    char plate[kPlateEntryLength + 1] = {};
    char nameButton[kDriverNameLength + 1] = {};
    char gearboxTitle[128] = {};
    FileList drivers;
    FileList languages; // the first run's choice of interface language
    // The profile's byte settings as the rows edit them; written back by each change.
    int32_t position = 0, speed = 0, pressure = 0, brakeHelp = 0, shiftMode = 0, autoGear = 0, autoClutch = 0;
};

// The open page, or null. It serves the functions that are called without a screen, such as the
// scene hook; CreateDriverOptionsPage sets it and CloseDriverPage clears it.
DriverOptionsPage* g_driverPage = nullptr;

// The cast is unchecked: the screen passed in has to be a DriverOptionsPage. This holds for the
// public functions below that take a Screen and use it too.
DriverOptionsPage& DriverPageOf(Screen* screen) {
    return *static_cast<DriverOptionsPage*>(screen);
}

bool Wheel() {
    return g_settings.controlType == 1;
}

// Returns a reference so that loading and storing pick the same field. Which field that is depends
// on the control type at the time of the call.
uint8_t& BrakeHelpSetting() {
    return Wheel() ? g_driverProfile.brakeHelpWheel : g_driverProfile.brakeHelpOther;
}

void LoadRowValues(DriverOptionsPage& page) {
    const DriverProfile& p = g_driverProfile;
    page.position = p.driverPosition;
    page.speed = p.speedDisplay;
    page.pressure = p.pressureDisplay;
    page.brakeHelp = BrakeHelpSetting();
    // kShiftModes has three names, so a larger stored mode, say 5, is shown as 2. The profile
    // keeps its 5 until some row changes and StoreRowValues writes the whole set back.
    page.shiftMode = p.gearShiftMode > 2 ? 2 : p.gearShiftMode;
    page.autoGear = p.autoGearShift;
    const char* text = nullptr;
    uint8_t* clutch = nullptr;
    DescribeGearbox(GetLocalCarGearbox(), text, clutch);
    // A gearbox without a clutch setting counts as 1, in step with the fixed "yes" that AddAidRows
    // shows for it.
    page.autoClutch = clutch != nullptr ? *clutch : 1;
}

// One handler serves all the profile rows: it writes every copy back, not just the changed one.
// That works because LoadRowValues filled them all from the profile in the frame that added the
// rows.
void StoreRowValues(Screen* screen, const ControlWord&, const ControlWord&) {
    DriverOptionsPage& page = DriverPageOf(screen);
    DriverProfile& p = g_driverProfile;
    p.driverPosition = static_cast<uint8_t>(page.position);
    p.speedDisplay = static_cast<uint8_t>(page.speed);
    p.pressureDisplay = static_cast<uint8_t>(page.pressure);
    BrakeHelpSetting() = static_cast<uint8_t>(page.brakeHelp);
    p.gearShiftMode = static_cast<uint8_t>(page.shiftMode);
    p.autoGearShift = static_cast<uint8_t>(page.autoGear);
    // The clutch aid follows the shift mode: it is read again for the mode now set.
    const char* text = nullptr;
    uint8_t* clutch = nullptr;
    DescribeGearbox(GetLocalCarGearbox(), text, clutch);
    // With a null pointer there is no setting for this gearbox, and the 1 put in by LoadRowValues
    // is dropped here.
    if (clutch != nullptr) *clutch = static_cast<uint8_t>(page.autoClutch);
}

// The current driver is not in this list, since RefreshDriverList takes it out. A caller that must
// rule out every taken name has to compare with g_settings.plyName as well, as CreateDriver does.
bool NameIsListed(const DriverOptionsPage& page, const char* name) {
    for (int32_t i = 0; i < page.drivers.count; ++i)
        if (EqualsNoCase(page.drivers.entries[static_cast<size_t>(i)].name, name)) return true;
    return false;
}

// Brings the page in line with g_settings.plyName and g_driverProfile, so both must be set before
// the call. Pointers to names taken from the list earlier should not be used after it.
void RefreshDriverList(DriverOptionsPage& page) {
    page.drivers.Scan(kProfilePattern, SORT_BY_NAME, kDriverNameLength + 1, nullptr, false, nullptr, true);
    page.drivers.Remove(g_settings.plyName);
    // A name no profile could be made of is not offered.
    for (int32_t i = page.drivers.count - 1; i >= 0; --i) {
        // The loop counts down so that taking an entry out does not shift the ones still to be
        // visited.
        const char* name = page.drivers.entries[static_cast<size_t>(i)].name;
        if (!IsPlainFileName(name, kDriverNameLength)) page.drivers.Remove(name);
    }
    std::memset(page.plate, 0, sizeof page.plate);
    // The size copied is that of the profile's array, which therefore must not exceed the 10 bytes
    // of page.plate. EnterPlate relies on the same limit in the other direction.
    std::memcpy(page.plate, g_driverProfile.plate.data(), g_driverProfile.plate.size());
    page.helmetChanged = true;
    LoadDriverPreviewHelmet(page.preview, g_driverProfile.helmet.data());
}

// The old name is cleared before the copy, so name must not point into g_settings.plyName. Callers
// that may have to put the old name back keep it in a std::string for this reason.
void SetDriverName(const char* name) {
    std::memset(g_settings.plyName, 0, sizeof g_settings.plyName);
    CopyStringPadded(g_settings.plyName, name, sizeof g_settings.plyName);
}

// Refuses, with the reason over the page, a name no profile can be made of.
bool UsableName(Screen* page, const char* name) {
    if (name == nullptr || name[0] == '\0') {
        ShowScreenMessage(page, msg::CantSaveWithNoName);
        return false;
    }
    if (!IsPlainFileName(name, kDriverNameLength)) {
        ShowScreenMessage(page, msg::DriverNameNotFileName);
        return false;
    }
    return true;
}

void EnterNewName(Screen* screen, const char* text, int32_t) {
    ChangeDriverName(screen, text);
}

void EnterNewDriver(Screen* screen, const char* text, int32_t) {
    CreateDriver(screen, text);
}

void EnterPlate(Screen* screen, const char* text, int32_t) {
    DriverOptionsPage& page = DriverPageOf(screen);
    // Clearing first leaves no tail of a longer plate: "AB" entered over "ABCDEF" gives AB and
    // zeros, and these zeros reach the profile too. It also ends the text, as strncpy adds no
    // terminator after 9 characters.
    std::memset(page.plate, 0, sizeof page.plate);
    std::strncpy(page.plate, text, kPlateEntryLength);
    std::memcpy(g_driverProfile.plate.data(), page.plate, g_driverProfile.plate.size());
}

void ConfirmDelete(Screen* screen, int32_t, int32_t) {
    DeleteCurrentDriver(screen);
}

void PickHelmet(Screen* screen, const char* name, int32_t) {
    SetHelmetSkin(screen, name);
}

void AskNewName(Screen* screen, const ControlWord&, const ControlWord&) {
    char title[128];
    std::snprintf(title, sizeof title, msg::DriverNewNameFor, g_settings.plyName);
    // The entry starts from the current name, which AddProfileRows copied into nameButton;
    // AskNewDriver starts from an empty one.
    OpenTextEntry(screen, EnterNewName, title, kDriverNameLength, 0, DriverPageOf(screen).nameButton, 0, ENTRY_FILE_NAME,
                  nullptr);
}

void AskNewDriver(Screen* screen, const ControlWord&, const ControlWord&) {
    OpenTextEntry(screen, EnterNewDriver, msg::DriverEnterNew, kDriverNameLength, 0, "", 0, ENTRY_FILE_NAME, nullptr);
}

void AskDelete(Screen* screen, const ControlWord&, const ControlWord&) {
    OpenMessageBox(screen, ConfirmDelete, msg::DriverDeleteQuestion, g_settings.plyName, 0, 0, MESSAGEBOX_NAME);
}

void AskNumberPlate(Screen* screen, const ControlWord&, const ControlWord&) {
    OpenTextEntry(screen, EnterPlate, msg::DriverPlate, kPlateEntryLength, 0, DriverPageOf(screen).plate, 0,
                  ENTRY_SINGLE_BYTE, nullptr);
}

void ListedDriverButton(Screen* screen, const ControlWord&, const ControlWord& index) {
    SwitchDriver(screen, index.As<int32_t>());
}

void LanguageButton(Screen* screen, const ControlWord&, const ControlWord& index) {
    const DriverOptionsPage& page = DriverPageOf(screen);
    const int32_t i = index.As<int32_t>();
    if (i < 0 || i >= page.languages.count) return;
    SetLanguage(page.languages.entries[static_cast<size_t>(i)].name);
    // The translation's code page and word order; an unknown page warns and takes page 0.
    SelectTranslationCodePage();
}

void ScanLanguages(DriverOptionsPage& page) {
    page.languages.Scan(kLanguagePattern, SORT_BY_LANGUAGE, static_cast<int32_t>(kFileListNameSize), kHelpFilePrefix,
                        false, nullptr, true);
    // Names that fail the file name test are dropped before ReadLanguageNames, so the display
    // names are read just for the languages that stay on offer.
    for (int32_t i = page.languages.count - 1; i >= 0; --i) {
        const char* name = page.languages.entries[static_cast<size_t>(i)].name;
        if (!IsPlainFileName(name, kFileListNameSize)) page.languages.Remove(name);
    }
    page.languages.ReadLanguageNames();
}

// Three columns, filled column by column, each cell a name and its flag.
void AddLanguageCells(DriverOptionsPage& page, float y0, float h) {
    const int32_t count = page.languages.count;
    // Rounded up, so 7 languages give (7 + 2) / 3 = 3 a column: 3, 3 and 1. With no languages this
    // is 0, but then the loop that divides by it does not run.
    const int32_t perColumn = (count + kLanguageColumns - 1) / kLanguageColumns;
    const float a = GetInterfaceGeometry().aspect;
    const float flagWidth = 1.5f * a * h;
    // The name part gets at least 0.1. Up to a flag width of 0.24 the cell is 0.34 wide, which
    // leaves a gap of 0.01 to the next column, 0.35 further on.
    const float width = std::max(flagWidth + 0.1f, 0.34f);
    // Holding Ctrl and Shift shows the file names in place of the translated ones.
    const bool fileNames = g_keys.ctrlDown && g_keys.shiftDown;
    for (int32_t i = 0; i < count; ++i) {
        const FileListEntry& e = page.languages.entries[static_cast<size_t>(i)];
        // With 3 a column, i = 4 is column 1, row 1: x0 is -0.65 + 0.35 = -0.3, and y is one row
        // below y0.
        const float x0 = -0.65f + 0.35f * static_cast<float>(i / perColumn);
        const float y = y0 + (h + 0.01f) * static_cast<float>(i % perColumn);
        // With no language set, the English cell is the one marked as in use.
        const bool inUse = EqualsNoCase(e.name, g_languageSetting[0] != '\0' ? g_languageSetting : "English");
        AddPlainControl(&page, x0, y, x0 + width - flagWidth, y + h, i, fileNames ? e.name : e.translatedName, {}, {},
                        CTL_PARAM_BUTTON, inUse ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected,
                        LanguageButton);
        // The flag carries the same index and handler as the name, so a click on either half of
        // the cell chooses the language.
        AddControl(&page, x0 + width - flagWidth, y, x0 + width, y + h, i, {}, e.languageOrder + 1, {}, CTL_ICON,
                   nullptr, LanguageButton);
    }
}

void StepBodyButton(Screen* screen, const ControlWord&, const ControlWord& forward) {
    StepBodyModel(screen, forward.As<int32_t>() != 0);
}

// With compressed skins the picker lists only DDS files, so the JPG skins are
// converted first, one a frame (the frame calls this again until none is left).
void ContinueHelmetSkinPick(DriverOptionsPage& page) {
    if (page.skinsToConvert != 0) {
        // The field is a yes or no from here on, although SelectHelmetSkin starts it with what
        // BeginSkinConversion returns. When the last skin is done the picker opens in the same
        // call.
        page.skinsToConvert = ConvertNextSkin(true) ? 1 : 0;
        if (page.skinsToConvert != 0) return;
    }
    // The profile stores the helmet without its prefix, so the prefix is put back for the picker
    // to match file names. SetHelmetSkin takes it off again.
    const std::string shown = std::string(kHelmetPrefix) + g_driverProfile.helmet.data();
    const bool compressed = g_settings.localSkinsDds != 0;
    OpenFilePicker(&page, PickHelmet, "data\\skins_dds\\HEL_*.dds", msg::SelectSkin, kHelmetNameLength,
                   shown.c_str(), SORT_BY_NAME, compressed ? nullptr : "data\\skins\\HEL_*.jpg");
}

void SelectHelmetSkin(Screen* screen, const ControlWord&, const ControlWord&) {
    DriverOptionsPage& page = DriverPageOf(screen);
    page.skinsToConvert = g_settings.localSkinsDds != 0 ? BeginSkinConversion(true) : 0;
    ContinueHelmetSkinPick(page);
}

// y comes in as the first row's place and goes out as that of the last row used, on each of the
// three ways out. The caller can thus add 1.5 * h for the next group whatever was shown.
void AddProfileRows(DriverOptionsPage& page, float& y, float h) {
    const OptionRowLayout& l = CurrentRowLayout();
    CopyStringPadded(page.nameButton, g_settings.plyName, sizeof page.nameButton);
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + h, 0.0f, msg::DriverNameLabel, {}, {}, CTL_FLOAT_TEXT_LEFT,
               &g_interfaceColours.textUnselected, nullptr);
    AddPlainControl(&page, l.valueX0, y, l.valueX1, y + h, 0, page.nameButton, {}, {}, CTL_PARAM_BUTTON,
                    &g_interfaceColours.textString, AskNewName);
    // In the first run with no other profile on disk, the list and its buttons are left out
    // altogether.
    if (page.firstRun && page.drivers.count == 0) return;
    y += 1.5f * h;
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + h, 0.0f, msg::DriverOthers, {}, {}, CTL_FLOAT_TEXT_LEFT,
               &g_interfaceColours.textUnselected, nullptr);
    if (page.drivers.count == 0) {
        AddControl(&page, l.valueX0, y, l.valueX1, y + h, 0, msg::DriverAddNew, {}, {}, CTL_PARAM_BUTTON,
                   &g_interfaceColours.bigText, AskNewDriver);
        return;
    }
    y = page.drivers.AddRowControls(&page, ListedDriverButton, l.valueX0, l.valueX1, y, h, kListedDriverRows, -1);
    const float middle = (l.valueX0 + l.valueX1) / 2;
    AddControl(&page, l.valueX0, y, middle, y + h, 0, msg::DriverNew, {}, {}, CTL_PARAM_BUTTON,
               &g_interfaceColours.bigText, AskNewDriver);
    // Deleting is offered just here, where at least one other profile is listed, because
    // DeleteCurrentDriver needs one to move on to.
    AddControl(&page, middle, y, l.valueX1, y + h, 0, msg::DeleteButton, {}, {}, CTL_PARAM_BUTTON,
               &g_interfaceColours.bigText, AskDelete);
}

void AddAidRows(DriverOptionsPage& page, float& y, float h) {
    AddOptionCycleRow(&page, msg::DriverBrakeHelp, y += 1.5f * h, &page.brakeHelp, 2, kDriverNoYes, StoreRowValues,
                      nullptr);
    y += 1.5f * h;
    if (Wheel())
        AddOptionChoiceRow(&page, msg::DriverGearShiftMode, y, &page.shiftMode, 3, kShiftModes, StoreRowValues,
                           nullptr, 0);
    else
        AddOptionCycleRow(&page, msg::DriverAutoGearShift, y, &page.autoGear, 2, kDriverNoYes, StoreRowValues, nullptr);
    // With a wheel, any shift mode but the first is manual; otherwise it is manual when the
    // automatic shift is off. The clutch row below is shown for manual shifting alone.
    const bool manual = Wheel() ? page.shiftMode != 0 : page.autoGear == 0;
    const int32_t gearbox = GetLocalCarGearbox();
    // Kind 0 has to be stopped here, since DescribeGearbox would give it the paddle text of its
    // default case.
    if (gearbox == 0 || !manual) return;
    const char* text = nullptr;
    uint8_t* clutch = nullptr;
    DescribeGearbox(gearbox, text, clutch);
    std::snprintf(page.gearboxTitle, sizeof page.gearboxTitle, msg::DriverSettingsFor, text);
    const OptionRowLayout& l = CurrentRowLayout();
    y += 1.5f * h;
    AddControl(nullptr, l.labelX0, y, l.valueX1, y + h, 0.0f, page.gearboxTitle, {}, {}, CTL_FLOAT_TEXT_LEFT,
               &g_interfaceColours.titleGrey, nullptr);
    y += h;
    // No setting to edit means a fixed "yes" in place of a row that can be changed.
    if (clutch == nullptr)
        AddOptionInfoRow(&page, msg::DriverAutoClutch, y, msg::SmallYes, nullptr);
    else
        AddOptionCycleRow(&page, msg::DriverAutoClutch, y, &page.autoClutch, 2, kDriverNoYes, StoreRowValues, nullptr);
}

// The figure is drawn in the page's own frame on a plain interface frame, after
// the race's next scene over a race, and not at all on a dedicated host,
// where a text names the body instead.
enum class FigureDrawing { NOW, AFTER_SCENE, NONE };

FigureDrawing ChooseFigureDrawing() {
    if (g_hostLevel != HOST_LEVEL_ORDINARY) return FigureDrawing::NONE;
    return TopFrameBackgroundMode() == 0 ? FigureDrawing::NOW : FigureDrawing::AFTER_SCENE;
}

// An index past the table, or an empty table, counts as a man, so no record is read out of range.
bool ChosenBodyIsAMan() {
    const auto index = static_cast<size_t>(g_driverProfile.profileValue);
    return index >= g_driverBodies.records.size() || g_driverBodies.records[index].bodyIndex == 0;
}

void AddFigureButtons(DriverOptionsPage& page, float h, FigureDrawing drawing) {
    if (drawing == FigureDrawing::NONE) {
        const float y = kStepButtonsY - 1.5f * h;
        // The text is a button as well. Its value 0 is the same as the left arrow's, so a click on
        // it steps backwards; the right arrow passes 1.
        AddControl(&page, 0.5f, y, 0.8f, y + h, 0, ChosenBodyIsAMan() ? msg::GameMan : msg::GameWoman, {}, {},
                   CTL_PARAM_BUTTON, &g_interfaceColours.textString, StepBodyButton);
    }
    AddPlainControl(&page, 0.5f, kStepButtonsY, 0.65f, kStepButtonsY + h, 0, "\x8B", {}, {}, CTL_PARAM_BUTTON,
                    &g_interfaceColours.bigText, StepBodyButton);
    AddPlainControl(&page, 0.65f, kStepButtonsY, 0.8f, kStepButtonsY + h, 1, "\x9B", {}, {}, CTL_PARAM_BUTTON,
                    &g_interfaceColours.bigText, StepBodyButton);
    const float helmetY = kStepButtonsY + 1.5f * h;
    AddPlainControl(&page, 0.5f, helmetY, 0.8f, helmetY + h, 0, g_driverProfile.helmet.data(), {}, {},
                    CTL_PARAM_BUTTON, &g_interfaceColours.textString, SelectHelmetSkin);
}

// The pose follows the chosen body model.
void UpdatePreviewPose(DriverOptionsPage& page) {
    const auto model = static_cast<int32_t>(g_driverProfile.profileValue);
    // Called on blocked frames too, so the pose is rebuilt just when the model differs from the
    // one last built. previewModel starts at -1, which forces the first build.
    if (model == page.previewModel) return;
    page.previewModel = model;
    BuildDriverPreviewPose(page.preview, model);
}

// Takes no arguments because it also serves as g_afterSceneHook. By the time the hook runs the
// page may be closed or have a sub-screen over it, so both are checked here.
void DrawDriverPreview() {
    if (g_driverPage == nullptr || g_driverPage->subScreen != nullptr) return;
    DrawDriverPreviewFigure(g_driverPage->preview, GetInterfaceGeometry().inverseAspect);
}

void CloseDriverPage(DriverOptionsPage* page) {
    // The global goes first, so that nothing called from here on reaches the page through it while
    // its lists and preview are being freed.
    g_driverPage = nullptr;
    page->drivers.Destroy();
    page->languages.Destroy();
    FreeDriverPreview(page->preview);
    delete page;
}

Screen* DriverOptionsFrame(Screen* screen) {
    DriverOptionsPage& page = DriverPageOf(screen);
    // While skins are being converted the page does nothing else: no rows are added, and even a
    // cleared alive waits until the conversion is done.
    if (page.skinsToConvert != 0) {
        ContinueHelmetSkinPick(page);
        return &page;
    }
    if (!page.alive) {
        // A name the race has already keeps the page open, over its message.
        if (!SendDriverChanges(&page, page.old, page.helmetChanged, false)) {
            page.alive = 1;
            SetCurrentScreen(&page);
            return &page;
        }
        if (!page.firstRun) SaveSettingsClosingPage();
        CloseDriverPage(&page);
        return nullptr;
    }
    RunSubScreen(&page);
    if (ScreenIsBlocked(&page)) {
        UpdatePreviewPose(page);
        return &page;
    }
    BeginOptionPage(page.firstRun ? msg::DriverWelcome : msg::OptionsTitleDriver, kDriverPageLayout);
    const float h = CurrentRowLayout().height;
    // Has to come before the rows are added, because they show these copies. It also picks up a
    // change of driver made since the last frame.
    LoadRowValues(page);
    float y = -0.75f;
    AddProfileRows(page, y, h);
    AddOptionValueButtonRow(&page, msg::DriverPlate, y += 1.5f * h, page.plate, 0, AskNumberPlate, nullptr);
    AddOptionCycleRow(&page, msg::DriverPosition, y += h, &page.position, 2, kRightLeft, StoreRowValues, nullptr);
    AddOptionCycleRow(&page, msg::DriverSpeedDisplay, y += h, &page.speed, 2, kMphKmh, StoreRowValues, nullptr);
    AddOptionCycleRow(&page, msg::DriverPressureDisplay, y += h, &page.pressure, 2, kPsiBar, StoreRowValues,
                      nullptr);
    if (page.firstRun)
        AddLanguageCells(page, y + 1.5f * h, h);
    else
        AddAidRows(page, y, h);
    const FigureDrawing drawing = ChooseFigureDrawing();
    if (drawing == FigureDrawing::AFTER_SCENE) g_afterSceneHook = DrawDriverPreview;
    AddFigureButtons(page, h, drawing);
    // The pose has to match the body chosen before the figure is drawn just below; the other way
    // round, a new body would appear one frame late.
    UpdatePreviewPose(page);
    if (drawing == FigureDrawing::NOW) DrawDriverPreview();
    return &page;
}

void DriverOptionsKeys(Screen* screen, int32_t key) {
    // The first-run form is left by its own buttons.
    if (DriverPageOf(screen).firstRun) return;
    DefaultScreenKeys(screen, key);
}

} // namespace

// Over a race the car of the local human in it counts, if one is named there; otherwise it is the
// car selected in the settings.
int32_t GetLocalCarGearbox() {
    if (g_raceState != nullptr) {
        if (const RacePlayer* own = g_raceState->FindLocalHuman(); own != nullptr && own->carChoice.carName[0] != 0)
            return CarGearboxKind(own->carChoice.carName.data());
    }
    return CarGearboxKind(g_settings.selectedCar);
}

// text is set for every kind, with the paddle text for those not listed. autoClutch may come back
// null, which means that this gearbox has no clutch setting, so callers test it before use.
void DescribeGearbox(int32_t kind, const char*& text, uint8_t*& autoClutch) {
    autoClutch = ClutchAidSetting(kind);
    switch (kind) {
    case GEARBOX_H_PATTERN:
        // The plain H text needs both a wheel and the third shift mode; any other way of driving
        // an H-pattern box is described as sequential.
        text = Wheel() && g_driverProfile.gearShiftMode >= 2 ? msg::GearboxH : msg::GearboxHSequential;
        break;
    case GEARBOX_MOTORBIKE:
        text = msg::GearboxBike;
        break;
    case GEARBOX_SEQUENTIAL:
        text = msg::GearboxSequential;
        break;
    case GEARBOX_SEQUENTIAL_CUT:
        text = msg::GearboxIgnitionCut;
        break;
    default:
        text = msg::GearboxPaddle;
        break;
    }
}

void ChangeDriverName(Screen* screen, const char* name) {
    DriverOptionsPage& page = DriverPageOf(screen);
    if (!UsableName(&page, name)) return;
    const std::string oldName = g_settings.plyName;
    if (oldName == name) return;
    // From "bob" to "Bob" it is the same driver, so the test for a taken name is skipped: it would
    // find the driver's own file and refuse.
    const bool caseOnly = EqualsNoCase(oldName, name);
    // The disk is asked as well as the list, since the list leaves out some names and may be older
    // than a file added since its last scan.
    if (!caseOnly && (NameIsListed(page, name) || platform::IsFile(DriverProfilePath(name)))) {
        ShowScreenMessage(&page, msg::DriverExists);
        return;
    }
    const std::string oldPath = DriverProfilePath(oldName.c_str());
    // Files are found whatever their case: the same file takes the new case.
    if (caseOnly && platform::IsFile(oldPath) && !platform::RenameFile(oldPath, DriverProfilePath(name))) {
        ShowScreenMessagePair(&page, msg::CouldNotCreateFile, DriverProfilePath(name).c_str());
        return;
    }
    // The profile is written under the new name before the old file goes.
    SetDriverName(name);
    // If the save fails the old name is put back and the old file has not been deleted, so the
    // driver goes on as before.
    if (!SaveDriverProfile()) {
        const std::string newPath = DriverProfilePath(name);
        SetDriverName(oldName.c_str());
        ShowScreenMessagePair(&page, msg::CouldNotCreateFile, newPath.c_str());
        return;
    }
    // After a change of case alone, the old path can lead to the file just written, so deleting it
    // would lose the profile.
    if (!caseOnly && !oldPath.empty()) platform::DeleteFile(oldPath);
    RefreshDriverList(page);
}

void CreateDriver(Screen* screen, const char* name) {
    DriverOptionsPage& page = DriverPageOf(screen);
    if (!UsableName(&page, name)) return;
    if (EqualsNoCase(g_settings.plyName, name) || NameIsListed(page, name) ||
        platform::IsFile(DriverProfilePath(name))) {
        ShowScreenMessage(&page, msg::DriverExists);
        return;
    }
    // Has to come first: it writes the current driver's data under the old name, before the
    // defaults replace the data and the new name is set.
    SaveDriverProfile();
    SetDriverProfileDefaults();
    SetDriverName(name);
    // A failed save is reported, but the page stays with the new driver and its defaults in
    // memory.
    if (!SaveDriverProfile()) ShowScreenMessagePair(&page, msg::CouldNotCreateFile, DriverProfilePath(name).c_str());
    page.profileChanged = true;
    RefreshDriverList(page);
}

void SwitchDriver(Screen* screen, int32_t listed) {
    DriverOptionsPage& page = DriverPageOf(screen);
    if (listed < 0 || listed >= page.drivers.count) return;
    const std::string previous = g_settings.plyName;
    // Both names are copied: SetDriverName overwrites the previous one, and RefreshDriverList
    // rescans the list that holds the chosen one.
    const std::string chosen = page.drivers.entries[static_cast<size_t>(listed)].name;
    SaveDriverProfile();
    SetDriverName(chosen.c_str());
    if (!LoadDriverProfile(false)) {
        ReportLoadFailed(DriverProfilePath(chosen.c_str()).c_str());
        // A failed load puts the old name back and leaves the list as it was, as the chosen driver
        // was not taken over.
        SetDriverName(previous.c_str());
        return;
    }
    page.profileChanged = true;
    RefreshDriverList(page);
}

void DeleteCurrentDriver(Screen* screen) {
    DriverOptionsPage& page = DriverPageOf(screen);
    const std::string path = DriverProfilePath(g_settings.plyName);
    if (path.empty() || page.drivers.count == 0) return;
    if (!platform::DeleteFile(path)) {
        ShowScreenMessagePair(&page, msg::DriverCantDelete, path.c_str());
        return;
    }
    // The deleted profile is not written again on the way to the next one.
    const std::string next = page.drivers.entries[0].name;
    SetDriverName(next.c_str());
    if (!LoadDriverProfile(false)) ReportLoadFailed(DriverProfilePath(next.c_str()).c_str());
    page.profileChanged = true;
    RefreshDriverList(page);
}

void StepBodyModel(Screen*, bool forward) {
    const auto count = static_cast<int32_t>(g_driverBodies.records.size());
    if (count == 0) return;
    const bool anyModel = g_keys.ctrlDown && g_keys.shiftDown;
    // The modulo brings an index from a longer table into range, and the test above keeps count
    // from being 0 here.
    int32_t index = static_cast<int32_t>(g_driverProfile.profileValue) % count;
    // One full turn at most: with no model to choose, the choice stays.
    for (int32_t step = 0; step < count; ++step) {
        // Adding count before taking 1 off keeps the index from going negative: with 5 bodies, a
        // step back from 0 gives (0 + 4) % 5 = 4.
        index = forward ? (index + 1) % count : (index + count - 1) % count;
        // Bodies without bit 0 are passed over unless Ctrl and Shift are held. With the bit on 0
        // and 3 alone, a step forward from 0 skips 1 and 2 and takes 3.
        if (anyModel || (g_driverBodies.records[static_cast<size_t>(index)].flags & 1) != 0) {
            g_driverProfile.profileValue = static_cast<uint32_t>(index);
            return;
        }
    }
}

// Takes a name with its prefix in any case and at least one character after it: "HEL_blue" is
// stored as "blue". Anything else leaves the helmet as it is, without a message.
void SetHelmetSkin(Screen* screen, const char* fileName) {
    const size_t prefix = sizeof kHelmetPrefix - 1;
    if (fileName == nullptr || std::strlen(fileName) <= prefix ||
        !EqualsNoCase(std::string_view(fileName, prefix), kHelmetPrefix))
        return;
    const char* name = fileName + prefix;
    if (!IsPlainFileName(name, g_driverProfile.helmet.size())) return;
    g_driverProfile.helmet = {};
    CopyStringPadded(g_driverProfile.helmet.data(), name, g_driverProfile.helmet.size());
    DriverOptionsPage& page = DriverPageOf(screen);
    page.helmetChanged = true;
    LoadDriverPreviewHelmet(page.preview, g_driverProfile.helmet.data());
}

int32_t ListedDriverCount() {
    return g_driverPage != nullptr ? g_driverPage->drivers.count : 0;
}

// Gives an empty text for an index out of range or with no page open. Otherwise the pointer leads
// into the page's list, so it should not be kept past the next rescan or the page's end.
const char* ListedDriver(int32_t index) {
    if (index < 0 || index >= ListedDriverCount()) return "";
    return g_driverPage->drivers.entries[static_cast<size_t>(index)].name;
}

void ReloadDriverPreview() {
    if (g_driverPage == nullptr) return;
    // -1 is no model's index, so the page's next UpdatePreviewPose builds the pose again. The
    // helmet has no such check and is loaded at once.
    g_driverPage->previewModel = -1;
    LoadDriverPreviewHelmet(g_driverPage->preview, g_driverProfile.helmet.data());
}

bool IsDriverPageHelmet(const char* textureName) {
    // An empty preview name means no helmet to compare; without this test it would match an empty
    // textureName.
    if (g_driverPage == nullptr || g_driverPage->preview.helmet.name[0] == '\0') return false;
    return EqualsNoCase(g_driverPage->preview.helmet.name.data(), textureName);
}

Screen* CreateDriverOptionsPage(Screen* parent, int32_t firstRun) {
    auto* page = new DriverOptionsPage;
    page->firstRun = firstRun;
    // Taken before anything below can change the profile, such as the reset of a body index that
    // is out of range.
    page->old = DriverIdentity::Current();
    page->drivers.Init();
    page->languages.Init();
    if (firstRun) ScanLanguages(*page);
    const auto models = static_cast<uint32_t>(g_driverBodies.records.size());
    if (models != 0 && g_driverProfile.profileValue >= models) g_driverProfile.profileValue = 0;
    RefreshDriverList(*page);
    // RefreshDriverList sets this flag, but opening the page is no change of helmet. Left set, it
    // would be passed to SendDriverChanges on closing.
    page->helmetChanged = false;
    g_driverPage = page;
    InitScreen(page, parent, DriverOptionsFrame, DriverOptionsKeys, DefaultScreenMouse, firstRun ? "garage" : nullptr,
               true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv
