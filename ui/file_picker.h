// The file picker: a full-screen list of the files that match a pattern (and
// optionally a second one) with their dates, sorted by name or by date, over
// the calling screen; the chosen name goes to the caller's callback.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;

using FilePickerCallback = void (*)(Screen* parent, const char* name, int32_t index);

// Opens the picker as the parent's sub-screen unless it has one; returns it,
// or null. `selectName` (or null) is shown chosen; `secondPattern` may be null.
Screen* OpenFilePicker(Screen* parent, FilePickerCallback callback, const char* pattern, const char* title,
                       int32_t maxNameLength, const char* selectName, int32_t sortMode, const char* secondPattern);
// The scale of rows and columns that fits `count` entries on a page: 1 up to 38, else 38 / count.
float ListRowScale(int32_t count);

} // namespace qv
