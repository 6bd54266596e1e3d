/*
 * Keeps three things in step: the choice in g_settings, the garage's working setup and colours,
 * and the preview car, which points either at the working copy or at one of its own built-in
 * entries. An index of -1 means a personal file, and only then do the save functions write
 * anything. The apply functions load first, then point the car at its data, and rebuild its
 * graphics last.
 */
#include "ui/garage_files.h"

#include "core/colours.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "race/driver_profile.h"
#include "ui/file_list.h"
#include "ui/garage_screen.h"
#include "ui/messages.h"
#include "vehicle/car_choice.h"
#include "vehicle/car_object.h"
#include "vehicle/car_visual.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qv {

namespace {

// The inner max keeps the upper bound from falling below 0, which std::clamp does not allow. With
// 3 entries 7 becomes 2; with none the result is 0, which is no valid index, so callers test for
// an empty list first.
int32_t ClampChoiceIndex(int32_t index, size_t count) {
    return std::clamp(index, 0, std::max(0, static_cast<int32_t>(count) - 1));
}

// Returns an empty path when no car is chosen or the name is not a plain file name; callers take
// that as a failed save. A car code ABC and the name wet give the file name ABC_wet.
std::string PersonalFilePath(const GarageScreen& garage, const char* folder, const char* name,
                             const char* extension) {
    // The name is read for at most 16 characters, so it needs no terminator when it fills them.
    const std::string_view chosen(name, ::strnlen(name, 16));
    if (garage.carCode[0] == '\0' || !IsPlainFileName(chosen, 16)) return {};
    return MakeDataPath(folder, std::string(garage.carCode.data()) + "_" + std::string(chosen), extension);
}

} // namespace

bool ApplyGarageSetup(GarageScreen& garage) {
    // This has to come before the index is tested, since a file that cannot be read switches the
    // choice to a built-in one.
    const bool read = LoadChosenSetupFile(garage.setup, garage.carCode.data());
    CarObject* car = GaragePreviewCar();
    if (car == nullptr) return read;
    car->SetDriverBody(GarageDriverBody(garage));
    if (g_settings.setupIndex == -1 || car->definitionSetups.empty()) {
        car->setupIndex = -1;
        // The car now points into the garage's own setup, so edits reach it directly, and the
        // garage must outlive that use.
        car->setup = &garage.setup;
    } else {
        g_settings.setupIndex = ClampChoiceIndex(g_settings.setupIndex, car->definitionSetups.size());
        car->setupIndex = g_settings.setupIndex;
        car->setup = &car->definitionSetups[static_cast<size_t>(g_settings.setupIndex)].setup;
        // A built-in setup is copied, so the working setup shows its values while the car goes on
        // using its own entry.
        garage.setup = *car->setup;
    }
    RebuildGarageModel();
    RefreshGaragePreviewCar();
    return read;
}

// Works as ApplyGarageSetup does, but also rebuilds the wheels.
bool ApplyGarageColours(GarageScreen& garage) {
    const bool read = LoadChosenColourFile(garage.colours, garage.carCode.data());
    CarObject* car = GaragePreviewCar();
    if (car == nullptr) return read;
    if (g_settings.coloursIndex == -1 || car->colours.empty()) {
        car->colourIndex = -1;
        car->colour = &garage.colours;
    } else {
        g_settings.coloursIndex = ClampChoiceIndex(g_settings.coloursIndex, car->colours.size());
        car->colourIndex = g_settings.coloursIndex;
        car->colour = &car->colours[static_cast<size_t>(g_settings.coloursIndex)];
        garage.colours = *car->colour;
    }
    RebuildGarageModel();
    RebuildGarageWheels();
    return read;
}

// True also means that there was nothing to write. The changed mark is cleared only after a
// successful write.
bool SaveChangedSetup(GarageScreen& garage, Screen* reportTo) {
    if (g_settings.setupIndex != -1 || !garage.setupChanged) return true;
    const std::string path = PersonalFilePath(garage, "data\\setups", g_settings.setupName, ".set");
    if (path.empty() || !garage.setup.SaveFile(path.c_str(), reportTo)) return false;
    AddSystemLine(msg::GarageSavedSetup, kColourInfo);
    garage.setupChanged = false;
    return true;
}

bool SaveChangedColours(GarageScreen& garage, Screen* reportTo) {
    if (g_settings.coloursIndex != -1 || !garage.coloursChanged) return true;
    const std::string path = PersonalFilePath(garage, "data\\colours", g_settings.coloursName, ".col");
    if (path.empty() || !SaveColourConfig(garage.colours, path.c_str(), reportTo)) return false;
    AddSystemLine(msg::GarageSavedColours, kColourInfo);
    garage.coloursChanged = false;
    return true;
}

bool SaveGarageChanges(GarageScreen& garage, Screen* reportTo) {
    const bool setupSaved = SaveChangedSetup(garage, reportTo);
    // The setup's result stands last so that the colours are saved even when the setup failed.
    return SaveChangedColours(garage, reportTo) && setupSaved;
}

// Whether the car has personal files of the kind, in data\<folder>\<code>_*<extension>.
static bool HasPersonalFiles(const GarageScreen& garage, const char* folder, const char* extension) {
    if (garage.carCode[0] == '\0') return false;
    FileList list;
    list.Init();
    // For the code ABC and setups this looks for data\setups\ABC_*.set, the names PersonalFilePath
    // builds.
    const std::string pattern = std::string("data\\") + folder + "\\" + garage.carCode.data() + "_*" + extension;
    const bool found = list.Scan(pattern.c_str(), SORT_BY_NAME, kFileListNameSize, nullptr, false, nullptr, false);
    list.Destroy();
    return found;
}

// With personal setups present the message is the one about editing, otherwise the one about
// making a new one.
void RefuseDefaultSetupChange(GarageScreen& garage) {
    if (garage.subScreen != nullptr) return;
    ShowScreenMessage(&garage, HasPersonalFiles(garage, "setups", ".set") ? msg::RefuseSetupEdit : msg::RefuseSetupNew);
}

void RefuseDefaultColourChange(GarageScreen& garage) {
    if (garage.subScreen != nullptr) return;
    ShowScreenMessage(&garage,
                      HasPersonalFiles(garage, "colours", ".col") ? msg::RefuseColourEdit : msg::RefuseColourNew);
}

void RebuildGarageModel() {
    CarObject* car = GaragePreviewCar();
    if (car == nullptr) return;
    car->FreeModel();
    car->ReloadSkin();
}

void RebuildGarageWheels() {
    CarObject* car = GaragePreviewCar();
    if (car == nullptr) return;
    car->FreeWheelGraphics();
    car->BuildWheelMeshes();
}

} // namespace qv
