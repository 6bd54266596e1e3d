/*
 * Splits a leave into two cases: a nonzero `toEntry` touches only the background picture, zero
 * runs the full quit.
 */
#include "app/leave_request.h"

#include "app/menu_background.h"
#include "core/screen.h"
#include "links/racelink/race_link.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "sound/sound_device.h"
#include "ui/entry_screen.h"

namespace qv {

bool ProgramLeaveListener::HostDropsGuests() {
    if (!IsActiveHost()) return false;
    RemoveGuestConns();
    g_hostRestartState = HOST_RESTART_ENDED;
    return true;
}

void ProgramLeaveListener::LeaveRequested(int32_t toEntry) {
    if (toEntry != 0) {
        // The entry screen's own picture stays while it is showing.
        if (!g_entryScreen || g_currentScreen != g_entryScreen) SetMenuBackgroundPicture(nullptr);
        return;
    }
    CloseRaceLink();
    StopSound();
    // While a game or replay runs this changes nothing, since SetMenuBackgroundPicture returns
    // early unless the session is idle.
    SetMenuBackgroundPicture(nullptr);
}

} // namespace qv
