#include "ui/multiplayer_menu.h"

#include "core/command_line.h"
#include "core/debug_log.h"

namespace qv {

Screen* OpenMultiplayerMenu(Screen*) {
    if (g_startMode == START_JOIN) {
        LogLine("multiplayer : joining is not built yet");
        g_startMode = START_NORMAL;
    } else {
        LogLine("multiplayer : hosting is not built yet");
    }
    return nullptr;
}

} // namespace qv
