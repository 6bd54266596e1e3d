/*
 * Puts a message where it can be seen: in a box over the given screen, or as a line in the message
 * area. ShowsBox makes that choice for both kinds of message.
 */
#include "ui/screen_messages.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/screen.h"
#include "ui/message_box.h"

#include <cstdarg>
#include <cstdio>

namespace qv {

namespace {

// A box needs a screen to stand on and a free sub-screen place, so a null screen fails the test
// too.
bool ShowsBox(const Screen* screen) {
    return screen && !screen->subScreen;
}

} // namespace

void ShowMessageOverScreen(Screen* screen, const char* text) {
    if (ShowsBox(screen))
        OpenMessageBox(screen, nullptr, text, nullptr, 0, 0, MESSAGEBOX_PLAIN);
    else
        AddSystemLine(text ? text : "", kColourError);
}

void ShowScreenMessageF(Screen* screen, const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ShowMessageOverScreen(screen, text);
}

void ShowScreenMessageWithName(Screen* screen, const char* text, const char* name) {
    if (ShowsBox(screen))
        OpenMessageBox(screen, nullptr, text, name, 0, 0, MESSAGEBOX_NAME);
    else
        AddSystemLineLatin(text ? text : "", name ? name : "", kColourError);
}

} // namespace qv
