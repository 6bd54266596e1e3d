#include "ui/screen_messages.h"

#include <cstdio>

namespace qv {

// Until the interface exists there is no screen to put a message box over, so
// the message goes where a message box goes without a display: standard error.
void ShowScreenMessage(Screen*, const char* text) { std::fprintf(stderr, "%s\n", text); }

void ShowScreenMessagePair(Screen* screen, const char* text, const char* text2) {
    char joined[128];
    std::snprintf(joined, sizeof joined, "%s %s", text, text2);
    ShowScreenMessage(screen, joined);
}

} // namespace qv
