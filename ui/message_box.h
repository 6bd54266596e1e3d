// The message box: a text (and a second line) with OK, or a question with
// two answers, over any screen as its sub-screen. Without graphics the text
// becomes a message line instead.
//
// One instance exists. Main thread only.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

// Called when the question is confirmed ("yes" or "OK").
using MessageBoxCallback = void (*)(Screen* parent, int32_t userValue, int32_t userValue2);

enum MessageBoxKind : int32_t {
    MESSAGEBOX_PLAIN = 0,
    MESSAGEBOX_NAME = 1,     // the second line in code page 0 (a file or player name)
    MESSAGEBOX_CANCEL_OK = 2, // a question answered "cancel" or "OK" instead of "no" or "yes"
};

// Opens the box over the screen unless it has a sub-screen (nothing happens
// then). A text of 128 characters or more is cut at a character boundary.
void OpenMessageBox(Screen* screen, MessageBoxCallback callback, const char* text, const char* secondLine,
                    int32_t userValue, int32_t userValue2, int32_t kind);
bool MessageBoxOpen();

} // namespace qv
