#include "ui/screen_messages.h"

#include <cstdio>

namespace qv {

// Until the interface exists there is no screen to put a message box over, so
// the message goes where a message box goes without a display: standard error.
void ShowMessageOverScreen(Screen*, const char* text) {
    std::fprintf(stderr, "%s\n", text);
}

} // namespace qv
