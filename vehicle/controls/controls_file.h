// The controls file, data\misc\<controller>.con: the driving controls'
// assignments and controller settings of one controller (bytes in
// docs/driving-controls.md).
//
// The file is named after the controller when exactly one is attached,
// otherwise DEFAULT. It is read when the controllers first start and
// written at shutdown. A file that is missing, of another kind or a later
// version, or damaged (counts the bytes cannot hold, a short read) changes
// nothing; values out of range are mended as they are read, and the
// assignments change only when the whole file read cleanly.
//
// Main thread only.
#pragma once

#include "vehicle/controls/driving_controls.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr int32_t kControlsFileVersion = 2;
inline constexpr size_t kControlsFileNameSize = 64; // names of at most 63 characters

// The controls file's name for `controllerCount` attached controllers, the
// first of them called `productName`: that name with blanks and the
// characters file names may not hold turned into '_' and ( ) [ ] left out;
// DEFAULT for none or several, or when the result is no plain file name.
std::string ControlsFileName(int32_t controllerCount, const std::string& productName);
// data\misc\<name>.con.
std::string ControlsFilePath(const std::string& name);

// The name the last load set (empty before the first load).
const std::string& CurrentControlsFileName();
// Back to before the first load: no name, so a save writes nothing (tests).
void ForgetControlsFileName();

// LoadControlsFile, SaveControlsFile and ReloadControlsFileIfRenamed are
// declared with the controllers, which call them when they start. A load
// sets the name from the attached controllers and reads the file; without
// one and with exactly one controller attached, the wheel defaults apply to
// a wheel, pedal mode 0 and a 90° wheel turn to another. A save writes the
// file of the name the last load set, nothing before a load. When the
// controllers change the name, the old file is saved and the new one loaded.

// A controls file's bytes into the assignments and the controller options;
// false, with both unchanged, when the file is refused.
bool ReadControlsImage(const uint8_t* bytes, size_t size, DrivingControls& controls,
                       ControllerOptions& options);
// Writes the assignments and options to `path` (the current version); false on failure.
bool WriteControlsFile(const char* path, const DrivingControls& controls, const ControllerOptions& options);

// The wheel profile for a single driving device without a file.
void ApplyWheelDefaults(DrivingControls& controls);

} // namespace qv
