// The options menu's Driver page: the driver's profile (new, switch, rename,
// delete), number plate, driving position, display units, driving aids, the
// automatic clutch of the selected car's gearbox, the body model and the
// helmet skin, beside a figure of the driver (scene/driver_preview.h).
// Closing the page tells the other players what changed and
// saves the settings; a name another driver of the race has keeps the page
// open.
//
// Profiles are data\misc\<name>.ply; only names that pass the central file
// name check are listed or made. A rename writes the profile under the new
// name before the old file goes, so a failed write loses nothing.
//
// Main thread only.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

// Creates the page as the current screen; the options menu makes it its sub-screen.
Screen* CreateDriverOptionsPage(Screen* parent, int32_t firstRun);

// The gearbox kind of the local driver's car in the race, else of the
// selected car; 0 when neither is known.
int32_t GetLocalCarGearbox();
// The gearbox's description and the automatic-clutch aid it uses with the
// current controls (null: the clutch is always automatic).
void DescribeGearbox(int32_t kind, const char*& text, uint8_t*& autoClutch);

// The page's profile actions, as its buttons and entries call them.
void ChangeDriverName(Screen* page, const char* name);
void CreateDriver(Screen* page, const char* name);
void SwitchDriver(Screen* page, int32_t listed);
// Deletes the current driver's profile and switches to the first listed one.
void DeleteCurrentDriver(Screen* page);
void StepBodyModel(Screen* page, bool forward);
// A helmet skin's file name ("HEL_<name>"): the profile keeps <name>.
void SetHelmetSkin(Screen* page, const char* fileName);
// The other drivers the page lists (none while it is closed).
int32_t ListedDriverCount();
const char* ListedDriver(int32_t index);

// After every graphics resource was made again: the preview's helmet and pose.
void ReloadDriverPreview();
// Whether the open page's figure wears this helmet skin texture ("HEL_<skin>",
// case ignored): the skin-use list keeps it loaded.
bool IsDriverPageHelmet(const char* textureName);

} // namespace qv
