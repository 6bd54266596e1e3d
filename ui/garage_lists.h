// The garage's two lists: the car's setups (built-in ones, then the driver's
// personal setup files) on the right and its colour configurations (built-in
// ones as swatches, then personal colour files) on the left, with the
// buttons that create, rename, delete and undo personal files and the name
// or date order of each list.
//
// Personal files are data\setups\<code>_<name>.set and
// data\colours\<code>_<name>.col; names are at most 15 characters.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

struct GarageScreen;

// Writes a file that must be new: `write` fills a temporary file, which is
// renamed to `path` only while that name is free, so a file that appeared
// meanwhile survives. False when the write failed, or when the name was
// taken (`nameUsed` set; the temporary file goes).
bool WriteFileUnderFreeName(const std::string& path, const std::function<bool(const char*)>& write,
                            bool& nameUsed);

// Bits of "Editor Options ": set lists the personal files by name, clear newest first.
inline constexpr int32_t kEditorSetupsByName = 2;
inline constexpr int32_t kEditorColoursByName = 16;
// Rows a list shows before it scrolls.
inline constexpr int32_t kGarageSetupRows = 20;
inline constexpr int32_t kGarageColourRowBudget = 15;

void DrawGarageSetupList(GarageScreen& garage);
void DrawGarageColourList(GarageScreen& garage);
// Both lists read again from the folders (nothing without a car code).
void ScanGarageFileLists(GarageScreen& garage);
// The name or date order (the garage's buttons 6..9).
void SortGarageLists(GarageScreen& garage, int32_t button);

void SelectBuiltInSetup(GarageScreen& garage, int32_t index);
void SelectPersonalSetup(GarageScreen& garage, int32_t index);
void SelectBuiltInColours(GarageScreen& garage, int32_t index);
void SelectPersonalColours(GarageScreen& garage, int32_t index);
// The personal colours of that name become the choice, also the car's
// profile entry's.
void SetColourConfigName(const char* name);

// The answers of the name entries and questions.
void CreatePersonalSetup(GarageScreen& garage, const char* name);
void RenamePersonalSetup(GarageScreen& garage, const char* name);
void DeletePersonalSetup(GarageScreen& garage, bool confirmed);
void UndoSetupChanges(GarageScreen& garage);
void RenamePersonalColours(GarageScreen& garage, const char* name);
void DeletePersonalColours(GarageScreen& garage, bool confirmed);
void UndoColourChanges(GarageScreen& garage);
// A skin picked for new colours: "<code>_<skin>" gives colours named for the
// skin with grey body colours (an existing colour file of that name is chosen
// instead).
void CreateColoursFromSkin(GarageScreen& garage, const char* pickedName);
// The personal colours take the picked skin.
void AssignSkinToColours(GarageScreen& garage, const char* pickedName);
// The skin picker: its choice creates colours for the skin (`create`) or
// gives the personal colours that skin (refused for built-in colours).
void OpenSkinPicker(GarageScreen& garage, bool create);
// One step of the skin conversion before the skin picker opens; the garage
// draws nothing else meanwhile.
void RunGarageSkinConversion(GarageScreen& garage);

// The colour command's choice while a garage is open: the changed colours are
// saved and the named personal colours chosen; false (nothing done) without a garage.
bool SelectColourConfig(const char* name);
// Another copy of the program handed over a setup file: an open garage lists it.
void RefreshGarageFileLists();

} // namespace qv
