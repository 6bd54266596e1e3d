/*
 * Draws the garage's setup and colour lists and carries out what their buttons ask for. The draw
 * functions lay out controls whose callbacks cast the owner back to the garage and pass an index
 * or a typed name to the public functions further down. Picking another entry saves pending edits,
 * then updates g_settings, then applies the choice to the garage; the folders are scanned again
 * once files were added, renamed or deleted. An index of -1 in g_settings means that the name
 * stored beside it selects a personal file. New personal files go through WriteFileUnderFreeName,
 * and new colours start from a skin picker instead of a typed name.
 */
#include "ui/garage_lists.h"

#include "core/car_catalogue.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "platform/files.h"
#include "race/driver_profile.h"
#include "scene/skin_conversion.h"
#include "ui/control_list.h"
#include "ui/file_picker.h"
#include "ui/garage_files.h"
#include "ui/garage_screen.h"
#include "ui/garage_setup_pages.h"
#include "ui/interface_colours.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/text_entry_dialog.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace qv {

namespace {

// Both columns are stacked in steps of this height, with y growing downwards. The fullest setup
// column starts at -0.9, adds a sort row (-0.85), 20 list rows (0.15) and two button rows (0.25),
// which ends just above the garage's car button at 0.275. Taller or additional rows would run into
// it.
constexpr float kListRowHeight = 0.05f;
constexpr float kSetupX0 = 0.75f, kSetupX1 = 0.95f;
// The colour column shares its x range with the garage's driver, fuel, force and suspension rows,
// which start at y 0.175. At its fullest it goes from -0.75 over a sort row, 15 budgeted rows and
// two button rows to 0.15.
constexpr float kColourX0 = -0.95f, kColourX1 = -0.75f;
constexpr float kListBarWidth = 0.025f;
constexpr int32_t kPersonalNameLength = 16; // 15 characters and the terminator
constexpr uint8_t kNewColoursGrey = 160;

// Selects the folder, the extension and the wording of a refusal, so that setups and colours can
// share the path, scan and write helpers.
enum class PersonalKind { Setup, Colours };

struct PersonalFolderFiles {
    const char* folder;
    const char* extension;
};
PersonalFolderFiles PersonalFolder(PersonalKind kind) {
    return kind == PersonalKind::Setup ? PersonalFolderFiles{"data\\setups", ".set"} : PersonalFolderFiles{"data\\colours", ".col"};
}

// The cast is unchecked. It holds because the lists hand the garage itself to their controls,
// dialogs and pickers as the owner.
GarageScreen& ListGarage(Screen* owner) {
    return *static_cast<GarageScreen*>(owner);
}

// The lit colour marks the current choice, for list rows, swatch marks and sort buttons alike.
RgbColour* ListLit(bool on) {
    return on ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
}

// data\<folder>\<code>_<name><extension>; empty for a name the central check refuses.
std::string PersonalPath(const GarageScreen& garage, PersonalKind kind, const char* name) {
    const PersonalFolderFiles files = PersonalFolder(kind);
    // An empty result is how callers learn that a name is refused, so they must test for it before
    // using the path. With code ABC and name fast, a setup gives data\setups\ABC_fast.set.
    if (garage.carCode[0] == '\0' || !IsPlainFileName(name, kPersonalNameLength - 1)) return {};
    return MakeDataPath(files.folder, std::string(garage.carCode.data()) + "_" + name, files.extension);
}

// Any file of that name, whatever its letters' case.
bool PersonalFileExists(const GarageScreen& garage, PersonalKind kind, const char* name) {
    const PersonalFolderFiles files = PersonalFolder(kind);
    // The name becomes part of a search pattern here, so callers pass it through PersonalPath
    // first and come here only with a name that was accepted.
    const std::string wanted = std::string(garage.carCode.data()) + "_" + name + files.extension;
    // A folder that happens to have the wanted name does not count as a personal file.
    for (const platform::FolderEntry& entry : platform::ListFolder(files.folder, wanted))
        if (!entry.isFolder) return true;
    return false;
}

// Fills the list with the files of the garage's car alone: the code and underscore in the pattern
// keep the other cars' files out. The caller makes sure that the code is not empty.
void ScanPersonalList(FileList& list, const GarageScreen& garage, PersonalKind kind, int32_t byNameMask) {
    const PersonalFolderFiles files = PersonalFolder(kind);
    const std::string pattern = std::string(files.folder) + "\\" + garage.carCode.data() + "_*" + files.extension;
    const bool byName = (g_settings.editorOptions & byNameMask) != 0;
    list.Scan(pattern.c_str(), byName ? SORT_BY_NAME : SORT_BY_DATE, static_cast<int32_t>(kFileListNameSize),
              nullptr, false, nullptr, false);
    // The rows show the names without the car code and its underscore.
    const size_t prefix = std::strlen(garage.carCode.data()) + 1;
    // Each name is shifted left within its own buffer. For code ABC the prefix is 4, so ABC_fast
    // (8 characters) moves 5 bytes, the word fast and its terminator. The ranges may overlap,
    // which is why this is memmove and not memcpy.
    for (FileListEntry& entry : list.entries) {
        const size_t length = ::strnlen(entry.name, sizeof entry.name);
        if (length < prefix) continue;
        std::memmove(entry.name, entry.name + prefix, length - prefix + 1);
    }
}

// Gives null for an index outside the list, which the select functions use as their check of a
// clicked value. The pointer goes into the list's own row, so it must not be kept across another
// scan.
const char* ListEntryName(const FileList& list, int32_t index) {
    if (index < 0 || index >= list.count) return nullptr;
    return list.entries[static_cast<size_t>(index)].name;
}

// --- Callbacks ---------------------------------------------------------------------------------

void BuiltInSetupCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    // The value is the row's index among the setups of the car definition; the personal callback
    // below gets an index into the file list instead, counted from 0 again.
    SelectBuiltInSetup(ListGarage(owner), value.As<int32_t>());
}
void PersonalSetupCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    SelectPersonalSetup(ListGarage(owner), value.As<int32_t>());
}
void BuiltInColoursCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    SelectBuiltInColours(ListGarage(owner), value.As<int32_t>());
}
void PersonalColoursCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    SelectPersonalColours(ListGarage(owner), value.As<int32_t>());
}
void ListSortCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    // The value is the button number 6 to 9, which tells both the list and the order.
    SortGarageLists(ListGarage(owner), value.As<int32_t>());
}

// The typed text is passed on unchecked; CreatePersonalSetup refuses empty, unsuitable and used
// names itself.
void CreateSetupAnswer(Screen* parent, const char* text, int32_t) {
    CreatePersonalSetup(ListGarage(parent), text);
}
void RenameSetupAnswer(Screen* parent, const char* text, int32_t) {
    RenamePersonalSetup(ListGarage(parent), text);
}
void RenameColoursAnswer(Screen* parent, const char* text, int32_t) {
    RenamePersonalColours(ListGarage(parent), text);
}
void DeleteSetupAnswer(Screen* parent, int32_t, int32_t) {
    // Comes back from the question that the same function opened, now with `confirmed` true, so
    // that the deletion is carried out.
    DeletePersonalSetup(ListGarage(parent), true);
}
void DeleteColoursAnswer(Screen* parent, int32_t, int32_t) {
    DeletePersonalColours(ListGarage(parent), true);
}
void CreateColoursPicked(Screen* parent, const char* name, int32_t) {
    // Which of the two picker answers runs was decided by garage.createColours when the picker was
    // opened.
    CreateColoursFromSkin(ListGarage(parent), name);
}
void AssignSkinPicked(Screen* parent, const char* name, int32_t) {
    AssignSkinToColours(ListGarage(parent), name);
}

// The picker of the car's DDS skins, and of its JPG ones `withJpg`.
void OpenGarageFilePicker(GarageScreen& garage, bool withJpg) {
    const std::string code = garage.carCode.data();
    const std::string dds = "data\\skins_dds\\" + code + "_*.dds", jpg = "data\\skins\\" + code + "_*.jpg";
    // The two patterns restrict the picker to this car's skins. A null second pattern leaves the
    // JPG skins out, as is wanted after a conversion.
    OpenFilePicker(&garage, garage.createColours ? CreateColoursPicked : AssignSkinPicked, dds.c_str(),
                   msg::SelectSkin, 20, nullptr, SORT_BY_DATE, withJpg ? jpg.c_str() : nullptr);
}

void AskNewSetupName(Screen* owner, const ControlWord&, const ControlWord&) {
    OpenTextEntry(owner, CreateSetupAnswer, msg::EnterNewSetupName, kPersonalNameLength, 0, nullptr, 0, ENTRY_FILE_NAME,
                  nullptr);
}
void AskSetupRename(Screen* owner, const ControlWord&, const ControlWord&) {
    // Built-in setups have no file to rename, so the button does nothing unless the choice is a
    // personal one.
    if (g_settings.setupIndex != -1) return;
    OpenTextEntry(owner, RenameSetupAnswer, msg::EnterSetupRename, kPersonalNameLength, 0, g_settings.setupName, 0,
                  ENTRY_FILE_NAME, nullptr);
}
void AskColoursRename(Screen* owner, const ControlWord&, const ControlWord&) {
    if (g_settings.coloursIndex != -1) return;
    OpenTextEntry(owner, RenameColoursAnswer, msg::EnterColoursRename, kPersonalNameLength, 0, g_settings.coloursName, 0,
                  ENTRY_FILE_NAME, nullptr);
}
void DeleteSetupButton(Screen* owner, const ControlWord&, const ControlWord&) {
    // The first press only asks; DeleteSetupAnswer calls the same function again to delete.
    DeletePersonalSetup(ListGarage(owner), false);
}
void DeleteColoursButton(Screen* owner, const ControlWord&, const ControlWord&) {
    DeletePersonalColours(ListGarage(owner), false);
}
void UndoSetupButton(Screen* owner, const ControlWord&, const ControlWord&) {
    UndoSetupChanges(ListGarage(owner));
}
void UndoColoursButton(Screen* owner, const ControlWord&, const ControlWord&) {
    UndoColourChanges(ListGarage(owner));
}

void NewColoursButton(Screen* owner, const ControlWord&, const ControlWord&) {
    // New colours take their name from a skin, so this leads to the skin picker and not to a text
    // entry.
    OpenSkinPicker(ListGarage(owner), true);
}

// The file-name buttons under a list: New (and Undo while edited), then
// Delete and Rename for a personal choice.
float AddFileButtons(GarageScreen& garage, float x0, float x1, float y, bool changed, bool personal,
                     const char* newText, ControlCallback create, ControlCallback undo, ControlCallback erase,
                     ControlCallback rename) {
    RgbColour* big = &g_interfaceColours.bigText;
    const float middle = (x0 + x1) / 2;
    // With unsaved edits New gives up half of its row to Undo. Otherwise New fills the row and
    // shows the longer `newText` of its list.
    if (changed) {
        AddControl(&garage, x0, y, middle, y + kListRowHeight, 1, msg::GarageNew, {}, {}, CTL_BUTTON, big, create);
        AddControl(&garage, middle, y, x1, y + kListRowHeight, 0, msg::GarageUndo, {}, {}, CTL_BUTTON, big, undo);
    } else {
        AddControl(&garage, x0, y, x1, y + kListRowHeight, 1, newText, {}, {}, CTL_BUTTON, big, create);
    }
    y += kListRowHeight;
    // Built-in choices have no file behind them, so this second row is left out for them.
    if (personal) {
        AddControl(&garage, x0, y, middle, y + kListRowHeight, 0, msg::GarageDelete, {}, {}, CTL_BUTTON, big, erase);
        AddControl(&garage, middle, y, x1, y + kListRowHeight, 0, msg::GarageRename, {}, {}, CTL_BUTTON, big, rename);
        y += kListRowHeight;
    }
    return y;
}

// The date button's value is the name button's plus one: 6 and 7 for setups, 8 and 9 for colours.
// SortGarageLists relies on this numbering. Since both are lit from the same bit, one of the two
// is lit at a time.
void AddSortButtons(GarageScreen& garage, float x0, float x1, float y, int32_t nameValue, int32_t mask) {
    const bool byName = (g_settings.editorOptions & mask) != 0;
    const float middle = (x0 + x1) / 2;
    AddControl(&garage, x0, y, middle, y + kListRowHeight, nameValue, msg::SortByName, {}, {}, CTL_BUTTON, ListLit(byName),
               ListSortCallback);
    AddControl(&garage, middle, y, x1, y + kListRowHeight, nameValue + 1, msg::SortByDate, {}, {}, CTL_BUTTON, ListLit(!byName),
               ListSortCallback);
}

// Moves a garage showing the colour page to the brakes page once a setup was created. The info
// page is left only for a car with at most one configuration; with two or more it stays open.
void AfterSetupCreated(const CarObject* car) {
    if (g_garageSetupPage == GARAGE_PAGE_COLOURS) g_garageSetupPage = GARAGE_PAGE_BRAKES;
    if (g_garageSetupPage == GARAGE_PAGE_INFO && car != nullptr && car->configurations.size() <= 1)
        g_garageSetupPage = GARAGE_PAGE_BRAKES;
}

// The refusals of a typed name: empty, too long or not a plain file name, or taken.
bool RefuseName(GarageScreen& garage, PersonalKind kind, const char* name) {
    // True means refused, with the reason already shown. The order matters: the empty name gets
    // its own message, and the name must pass PersonalPath before PersonalFileExists puts it into
    // a search pattern.
    if (name == nullptr || name[0] == '\0') {
        ShowScreenMessage(&garage, kind == PersonalKind::Setup ? msg::UnnamedSetup : msg::UnnamedColours);
        return true;
    }
    if (PersonalPath(garage, kind, name).empty()) {
        ShowScreenMessage(&garage, msg::CommandNameTooLong);
        return true;
    }
    if (PersonalFileExists(garage, kind, name)) {
        ShowScreenMessage(&garage, GetNumberedText(MSGNUM_NAME_USED));
        return true;
    }
    return false;
}

// Writes the record under a fresh name without replacing a file that
// appeared meanwhile.
bool WriteNewPersonalFile(GarageScreen& garage, PersonalKind kind, const char* name,
                          const std::function<bool(const char*)>& write) {
    platform::CreateFolders(PersonalFolder(kind).folder); // a fresh game folder has none yet
    // Tells the two failures apart. A taken name is reported here, while a failed write shows
    // nothing at this level, as the writers given to this function receive the garage themselves.
    bool nameUsed = false;
    if (WriteFileUnderFreeName(PersonalPath(garage, kind, name), write, nameUsed)) return true;
    if (nameUsed) ShowScreenMessage(&garage, GetNumberedText(MSGNUM_NAME_USED));
    return false;
}

} // namespace

bool WriteFileUnderFreeName(const std::string& path, const std::function<bool(const char*)>& write,
                            bool& nameUsed) {
    // Cleared first, so that a value left over from the caller cannot turn a failed write into a
    // taken name.
    nameUsed = false;
    // The temporary name only adds an ending, as in ABC_fast.set.new, so it lies in the same
    // folder and the rename does not move the file elsewhere.
    const std::string temporary = path + ".new";
    if (!write(temporary.c_str())) return false;
    // The test for a free name and the taking of it are one step here. Checking first and renaming
    // afterwards would leave a gap in which another file could appear and be replaced.
    if (platform::RenameFileNoReplace(temporary, path)) return true;
    platform::DeleteFile(temporary);
    nameUsed = true;
    return false;
}

void ScanGarageFileLists(GarageScreen& garage) {
    // Without a car code the pattern would begin with a bare underscore and the prefix to cut off
    // would have nothing to match, so the lists are left as they are.
    if (garage.carCode[0] == '\0') return;
    ScanPersonalList(garage.setupFiles, garage, PersonalKind::Setup, kEditorSetupsByName);
    ScanPersonalList(garage.colourFiles, garage, PersonalKind::Colours, kEditorColoursByName);
}

void SortGarageLists(GarageScreen& garage, int32_t button) {
    // Buttons 6 and 7 belong to the setups, 8 and 9 to the colours; the even one sets the bit and
    // the odd one clears it. With both bits set (2 + 16 = 18), button 7 leaves 16: setups by date,
    // colours still by name.
    const int32_t mask = button <= 7 ? kEditorSetupsByName : kEditorColoursByName;
    if (button == 6 || button == 8)
        g_settings.editorOptions |= mask;
    else
        g_settings.editorOptions &= ~mask;
    // The order is applied while scanning, so the new setting shows only after another scan.
    ScanGarageFileLists(garage);
}

void DrawGarageSetupList(GarageScreen& garage) {
    const CarObject* car = GaragePreviewCar();
    // The built-in rows come from the preview car's definition, so without a car there is no list
    // at all.
    if (car == nullptr) return;
    AddControl(nullptr, kSetupX0, -0.95f, kSetupX1, -0.9f, {}, msg::SetupsTitle, {}, {}, CTL_TEXT_NO_BOX,
               &g_interfaceColours.titleGrey, nullptr);
    float y = -0.9f;
    const FileList& files = garage.setupFiles;
    // A single file has no order to choose, so the sort row appears from two files on; the rows
    // below then start one step lower.
    if (files.count >= 2) {
        AddSortButtons(garage, kSetupX0, kSetupX1, y, 6, kEditorSetupsByName);
        y += kListRowHeight;
    }
    // Built-in setups and files share one row numbering, the built-in ones first. With 3 built-in
    // setups and 22 files there are 25 rows, and the scroll position counts in these common rows.
    const int32_t builtIn = static_cast<int32_t>(car->definitionSetups.size());
    const int32_t total = builtIn + files.count;
    float rowsEnd = kSetupX1;
    if (total > kGarageSetupRows) {
        AddScrollBar(&garage, kSetupX0, kSetupX1 - kListBarWidth, y, kSetupX1, y + kListRowHeight * kGarageSetupRows,
                     &garage.setupScroll, kGarageSetupRows, total);
        // The rows become narrower by the width of the bar, so that the two do not overlap.
        rowsEnd = kSetupX1 - kListBarWidth;
    } else {
        garage.setupScroll = 0;
    }
    // The list may have become shorter since the last frame, after a deletion for example. With 25
    // rows and 20 shown the highest start is 5; with 20 or fewer it is 0.
    garage.setupScroll = std::clamp(garage.setupScroll, 0, std::max(0, total - kGarageSetupRows));
    int32_t shown = 0;
    for (int32_t row = garage.setupScroll; row < total && shown < kGarageSetupRows; ++row, ++shown, y += kListRowHeight) {
        if (row < builtIn) {
            AddPlainControl(&garage, kSetupX0, y, rowsEnd, y + kListRowHeight, row,
                            car->definitionSetups[static_cast<size_t>(row)].name.data(), {}, {}, CTL_BUTTON,
                            ListLit(row == g_settings.setupIndex), BuiltInSetupCallback);
            continue;
        }
        // Back from the common row number to the index in the file list: with 3 built-in setups,
        // row 5 is file 2. This index is what PersonalSetupCallback receives.
        const int32_t j = row - builtIn;
        const char* name = ListEntryName(files, j);
        AddPlainControl(&garage, kSetupX0, y, rowsEnd, y + kListRowHeight, j, name, {}, {}, CTL_BUTTON,
                        ListLit(g_settings.setupIndex == -1 && EqualsNoCase(name, g_settings.setupName)),
                        PersonalSetupCallback);
    }
    // In a race setups can still be picked from the list, but no personal files are created,
    // renamed or deleted.
    if (garage.inRace) return;
    AddFileButtons(garage, kSetupX0, kSetupX1, y, garage.setupChanged, g_settings.setupIndex == -1, msg::NewSetup,
                   AskNewSetupName, UndoSetupButton, DeleteSetupButton, AskSetupRename);
}

void DrawGarageColourList(GarageScreen& garage) {
    const CarObject* car = GaragePreviewCar();
    if (car == nullptr) return;
    AddControl(nullptr, kColourX0, -0.8f, kColourX1, -0.75f, {}, msg::PageColours, {}, {}, CTL_TEXT_NO_BOX,
               &g_interfaceColours.titleGrey, nullptr);
    float y = -0.75f;
    const FileList& files = garage.colourFiles;
    if (files.count >= 2) {
        AddSortButtons(garage, kColourX0, kColourX1, y, 8, kEditorColoursByName);
        y += kListRowHeight;
    }
    // Built-in colours as swatches, three a row.
    int32_t budget = kGarageColourRowBudget;
    const int32_t count = static_cast<int32_t>(car->colours.size());
    const float cell = (kColourX1 - kColourX0) / 3;
    for (int32_t j = 0; j < count; ++j) {
        const float x = kColourX0 + cell * static_cast<float>(j % 3);
        // The control takes a pointer to a changeable colour, hence the cast. It points into the
        // preview car's own data, so it is good only as long as that car stays loaded.
        auto* swatch = const_cast<RgbColour*>(&car->colours[static_cast<size_t>(j)].first[0]);
        // Each colour is made of two controls, a mark 0.02 wide that lights up when chosen and the
        // swatch in the rest of the cell. Both carry the same index, so a click on either picks
        // it.
        AddPlainControl(&garage, x, y, x + 0.02f, y + kListRowHeight, j, {}, {}, {}, CTL_MARK_BUTTON,
                        ListLit(j == g_settings.coloursIndex), BuiltInColoursCallback);
        AddPlainControl(&garage, x + 0.02f, y, x + cell, y + kListRowHeight, j, {}, {}, {}, CTL_MARK_BUTTON, swatch,
                        BuiltInColoursCallback);
        // A new row starts after each third swatch unless it was the last one; the step after the
        // loop closes the final row. 7 colours take two steps here and one below, which leaves 12
        // of 15 rows; 6 colours take one and one, which leaves 13.
        if (j % 3 == 2 && j != count - 1) {
            y += kListRowHeight;
            --budget;
        }
    }
    y += kListRowHeight;
    --budget;
    float rowsEnd = kColourX1;
    if (files.count > budget) {
        AddScrollBar(&garage, kColourX0, kColourX1 - kListBarWidth, y, kColourX1, y + kListRowHeight * static_cast<float>(budget),
                     &garage.colourScroll, budget, files.count);
        rowsEnd = kColourX1 - kListBarWidth;
    } else {
        garage.colourScroll = 0;
    }
    // The same limit as in the setup list, but counted in files alone, since the swatches do not
    // scroll.
    garage.colourScroll = std::clamp(garage.colourScroll, 0, std::max(0, files.count - budget));
    for (int32_t j = garage.colourScroll; j < files.count && j < garage.colourScroll + budget; ++j, y += kListRowHeight) {
        const char* name = ListEntryName(files, j);
        AddPlainControl(&garage, kColourX0, y, rowsEnd, y + kListRowHeight, j, name, {}, {}, CTL_BUTTON,
                        ListLit(g_settings.coloursIndex == -1 && EqualsNoCase(name, g_settings.coloursName)),
                        PersonalColoursCallback);
    }
    if (garage.inRace) return;
    AddFileButtons(garage, kColourX0, kColourX1, y, garage.coloursChanged, g_settings.coloursIndex == -1,
                   msg::NewColours, NewColoursButton, UndoColoursButton, DeleteColoursButton, AskColoursRename);
}

void SelectBuiltInSetup(GarageScreen& garage, int32_t index) {
    // The save has to come before g_settings changes, while the index and name there still belong
    // to the setup that was edited.
    SaveChangedSetup(garage, &garage);
    g_settings.setupIndex = index;
    // An index of 0 or more selects without a name, so the old personal name is dropped.
    g_settings.setupName[0] = '\0';
    ApplyGarageSetup(garage);
}

void SelectPersonalSetup(GarageScreen& garage, int32_t index) {
    const char* name = ListEntryName(garage.setupFiles, index);
    if (name == nullptr) return;
    // A file copied into the folder by hand can have a longer name than the garage would accept.
    // It is refused here, before anything changes, since PersonalPath would give no path for it
    // later.
    if (std::strlen(name) >= kPersonalNameLength) {
        ShowScreenMessage(&garage, msg::CommandNameTooLong);
        return;
    }
    SaveChangedSetup(garage, &garage);
    g_settings.setupIndex = -1;
    CopyStringPadded(g_settings.setupName, name, sizeof g_settings.setupName);
    ApplyGarageSetup(garage);
}

void SelectBuiltInColours(GarageScreen& garage, int32_t index) {
    SaveChangedColours(garage, &garage);
    g_settings.coloursIndex = index;
    g_settings.coloursName[0] = '\0';
    // The colour choice is also kept per car in the driver profile, from where the garage takes it
    // when the car is chosen again. Without an entry only g_settings changes.
    if (CarProfileEntry* entry = FindCarProfileEntry(garage.carCode.data())) {
        entry->colourIndex = index;
        entry->colourName = {};
    }
    ApplyGarageColours(garage);
}

void SelectPersonalColours(GarageScreen& garage, int32_t index) {
    const char* name = ListEntryName(garage.colourFiles, index);
    if (name == nullptr) return;
    if (std::strlen(name) >= kPersonalNameLength) {
        ShowScreenMessage(&garage, msg::CommandNameTooLong);
        return;
    }
    // Saving, storing and applying are left to SelectColourConfig, which works on g_garageScreen
    // and not on the garage passed in here.
    SelectColourConfig(name);
}

void SetColourConfigName(const char* name) {
    g_settings.coloursIndex = -1;
    CopyStringPadded(g_settings.coloursName, name, sizeof g_settings.coloursName);
    // The car comes from the selected name and not from a garage, so this function needs no
    // garage. If no code is found for it, the profile is left alone and only g_settings takes the
    // name.
    const char* code = CarCodeForName(g_settings.selectedCar);
    if (CarProfileEntry* entry = code != nullptr ? FindCarProfileEntry(code) : nullptr) {
        entry->colourIndex = -1;
        entry->colourName = {};
        CopyStringPadded(entry->colourName.data(), name, entry->colourName.size());
    }
}

void CreatePersonalSetup(GarageScreen& garage, const char* name) {
    // The name is checked before anything is saved, so a refusal leaves the garage as it was.
    if (garage.carCode[0] == '\0' || RefuseName(garage, PersonalKind::Setup, name)) return;
    SaveChangedSetup(garage, &garage);
    // A copy taken after the save is what the new file gets, so the new setup starts out from the
    // one the garage holds now.
    const CarSetup setup = garage.setup;
    if (!WriteNewPersonalFile(garage, PersonalKind::Setup, name,
                              [&](const char* path) { return setup.SaveFile(path, &garage); }))
        return;
    // Reached only once the file exists under its final name; until then the old choice stays in
    // force.
    g_settings.setupIndex = -1;
    CopyStringPadded(g_settings.setupName, name, sizeof g_settings.setupName);
    garage.setupScroll = 0;
    // The page is settled after the file was written, so a failed creation does not move the
    // driver to another page.
    AfterSetupCreated(GaragePreviewCar());
    ApplyGarageSetup(garage);
    ScanGarageFileLists(garage);
}

void RenamePersonalSetup(GarageScreen& garage, const char* name) {
    if (garage.carCode[0] == '\0' || g_settings.setupIndex != -1 || RefuseName(garage, PersonalKind::Setup, name)) return;
    // Pending edits go out while the file still has its old name; after the rename that path would
    // no longer exist.
    SaveChangedSetup(garage, &garage);
    const std::string from = PersonalPath(garage, PersonalKind::Setup, g_settings.setupName);
    const std::string to = PersonalPath(garage, PersonalKind::Setup, name);
    // The rename itself refuses a taken name, which covers a file that appeared after RefuseName
    // looked.
    if (from.empty() || !platform::RenameFileNoReplace(from, to)) {
        ShowScreenMessage(&garage, GetNumberedText(MSGNUM_NAME_USED));
        return;
    }
    // g_settings must follow the file at once, or the choice would name a file that is gone. The
    // contents are the same, so nothing needs to be applied again.
    CopyStringPadded(g_settings.setupName, name, sizeof g_settings.setupName);
    ScanGarageFileLists(garage);
}

void DeletePersonalSetup(GarageScreen& garage, bool confirmed) {
    // Checked on both calls: the question is answered in a later call, and this one must again
    // find a personal choice.
    if (g_settings.setupIndex != -1 || garage.carCode[0] == '\0') return;
    if (!confirmed) {
        OpenMessageBox(&garage, DeleteSetupAnswer, msg::DeleteSetupQuestion, g_settings.setupName, 0, 0,
                       MESSAGEBOX_NAME);
        return;
    }
    const std::string path = PersonalPath(garage, PersonalKind::Setup, g_settings.setupName);
    if (path.empty() || !platform::DeleteFile(path)) {
        ShowScreenMessage(&garage, msg::SetupNotDeleted);
        return;
    }
    garage.setupScroll = 0;
    garage.setupChanged = false; // nothing left to save it to
    // The garage falls back to the first built-in setup, as the chosen file no longer exists. This
    // is set before the setup is applied.
    g_settings.setupIndex = 0;
    g_settings.setupName[0] = '\0';
    ApplyGarageSetup(garage);
    ScanGarageFileLists(garage);
}

void UndoSetupChanges(GarageScreen& garage) {
    // Applies the choice in g_settings again in place of the edits. Clearing the flag afterwards
    // also takes the Undo button away on the next drawing.
    ApplyGarageSetup(garage);
    garage.setupChanged = false;
}

void RenamePersonalColours(GarageScreen& garage, const char* name) {
    if (garage.carCode[0] == '\0' || g_settings.coloursIndex != -1 || RefuseName(garage, PersonalKind::Colours, name))
        return;
    SaveChangedColours(garage, &garage);
    const std::string from = PersonalPath(garage, PersonalKind::Colours, g_settings.coloursName);
    const std::string to = PersonalPath(garage, PersonalKind::Colours, name);
    if (from.empty() || !platform::RenameFileNoReplace(from, to)) {
        ShowScreenMessage(&garage, GetNumberedText(MSGNUM_NAME_USED));
        return;
    }
    // Unlike a setup's name, the colours' name is also kept in the car's profile entry, so both
    // are changed together here.
    SetColourConfigName(name);
    ScanGarageFileLists(garage);
}

void DeletePersonalColours(GarageScreen& garage, bool confirmed) {
    if (g_settings.coloursIndex != -1 || garage.carCode[0] == '\0') return;
    if (!confirmed) {
        OpenMessageBox(&garage, DeleteColoursAnswer, msg::DeleteColoursQuestion, g_settings.coloursName, 0, 0,
                       MESSAGEBOX_NAME);
        return;
    }
    const std::string path = PersonalPath(garage, PersonalKind::Colours, g_settings.coloursName);
    if (path.empty() || !platform::DeleteFile(path)) {
        ShowScreenMessage(&garage, msg::ColoursNotDeleted);
        return;
    }
    garage.colourScroll = 0;
    garage.coloursChanged = false;
    g_settings.coloursIndex = 0;
    g_settings.coloursName[0] = '\0';
    // The profile's choice has to go as well; otherwise it would bring back the deleted name when
    // the car is next chosen.
    if (CarProfileEntry* entry = FindCarProfileEntry(garage.carCode.data())) entry->ClearColourChoice();
    ApplyGarageColours(garage);
    ScanGarageFileLists(garage);
}

void UndoColourChanges(GarageScreen& garage) {
    ApplyGarageColours(garage);
    garage.coloursChanged = false;
}

void CreateColoursFromSkin(GarageScreen& garage, const char* pickedName) {
    if (garage.carCode[0] == '\0') return;
    // Picked names carry the car code and an underscore. With code ABC the prefix is 4, so ABC_red
    // gives the skin red, while ABC_ alone has nothing left and is refused.
    const size_t prefix = std::strlen(garage.carCode.data()) + 1;
    if (pickedName == nullptr || std::strlen(pickedName) <= prefix) {
        ShowScreenMessage(&garage, msg::UnnamedColours);
        return;
    }
    const char* skin = pickedName + prefix;
    if (PersonalPath(garage, PersonalKind::Colours, skin).empty()) {
        ShowScreenMessage(&garage, msg::CommandNameTooLong);
        return;
    }
    SaveChangedColours(garage, &garage);
    // Colours of that skin exist already: they are chosen, never overwritten.
    if (!PersonalFileExists(garage, PersonalKind::Colours, skin)) {
        // The new colours begin as a copy of those in the garage; only the skin name and the body
        // colours are replaced, so the other parts stay as the driver had them.
        ColourConfig colours = garage.colours;
        colours.name = {};
        CopyStringPadded(colours.name.data(), skin, colours.name.size());
        for (RgbColour& body : colours.first) body.red = body.green = body.blue = kNewColoursGrey;
        if (!WriteNewPersonalFile(garage, PersonalKind::Colours, skin,
                                  [&](const char* path) { return SaveColourConfig(colours, path, &garage); }))
            return;
    }
    // Runs for new and for already existing colours alike, so picking the skin a second time
    // simply selects its colours.
    SetColourConfigName(skin);
    garage.colourScroll = 0;
    g_garageSetupPage = GARAGE_PAGE_COLOURS;
    ApplyGarageColours(garage);
    ScanGarageFileLists(garage);
}

void AssignSkinToColours(GarageScreen& garage, const char* pickedName) {
    const size_t prefix = std::strlen(garage.carCode.data()) + 1;
    // Built-in colours cannot be given a skin, and a name with nothing behind the car code is
    // ignored without a message.
    if (g_settings.coloursIndex != -1 || pickedName == nullptr || std::strlen(pickedName) <= prefix) return;
    garage.colours.name = {};
    CopyStringPadded(garage.colours.name.data(), pickedName + prefix, garage.colours.name.size());
    // The skin is only set in memory here; the flag marks the colours as edited, so the change is
    // still open to Undo.
    garage.coloursChanged = true;
    // A delay of 1 has the model built again at the next count in the garage's frame. A delay that
    // is already running is kept, so one rebuild covers both changes.
    if (garage.modelRebuildDelay == 0) garage.modelRebuildDelay = 1;
}

// Serves callers outside the lists, which have no garage at hand, and therefore finds the open one
// itself. The save comes first, as the edits belong to the previous name.
bool SelectColourConfig(const char* name) {
    GarageScreen* garage = g_garageScreen;
    if (garage == nullptr) return false;
    SaveChangedColours(*garage, garage);
    SetColourConfigName(name);
    ApplyGarageColours(*garage);
    return true;
}

void RefreshGarageFileLists() {
    if (g_garageScreen != nullptr) ScanGarageFileLists(*g_garageScreen);
}

// The car's DDS skins, and its JPG ones (converted first while local skins
// are kept as DDS).
void OpenSkinPicker(GarageScreen& garage, bool create) {
    if (g_settings.selectedCar[0] == '\0' || garage.carCode[0] == '\0') {
        AddSystemLine(msg::CarNameInvalid, kColourInfo);
        return;
    }
    if (!create && g_settings.coloursIndex != -1) {
        RefuseDefaultColourChange(garage);
        return;
    }
    // Kept in the garage, because the picker may open some frames later, after the conversion, and
    // must still know which answer it is for.
    garage.createColours = create;
    if (g_settings.localSkinsDds != 0) {
        garage.skinConversion = BeginSkinConversion(true);
        // The first step is done at once. If more skins are left, the garage's frame calls the
        // same function again until the picker opens.
        RunGarageSkinConversion(garage);
        return;
    }
    OpenGarageFilePicker(garage, true);
}

void RunGarageSkinConversion(GarageScreen& garage) {
    // Converts at most one skin per call. Zero means that nothing is left, so with no work from
    // the start the picker opens on the first call; after that the garage's frame has no reason to
    // call again.
    if (garage.skinConversion != 0) {
        garage.skinConversion = ConvertNextSkin(true) ? 1 : 0;
        if (garage.skinConversion != 0) return;
    }
    OpenGarageFilePicker(garage, false); // the JPG skins have their DDS copies now
}

} // namespace qv
