// The list picker: choose one of a list of texts, over any screen as its
// sub-screen; any key or "cancel" closes it without a choice.
//
// One instance exists. Main thread only.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

using ListPickerCallback = void (*)(Screen* parent, int32_t userValue, int32_t index);

// `title` and the entries are text variables (their texts are read every
// frame); `current` is shown chosen. Nothing opens over a screen that has a
// sub-screen, or without graphics.
void OpenListPicker(Screen* screen, ListPickerCallback callback, const char* const* title,
                    const char* const* const* list, int32_t count, int32_t userValue, int32_t current);
bool ListPickerOpen();

} // namespace qv
