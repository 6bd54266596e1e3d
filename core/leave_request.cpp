#include "core/leave_request.h"

#include "core/screen.h"
#include "gfx/background_picture.h"
#include "links/race_link.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "sound/sound_device.h"
#include "ui/entry_screen.h"

namespace qv {

LeaveRequest g_leaveRequest;

void RequestLeave(int32_t toEntry) {
    if (g_leaveRequest.state != LEAVE_NONE) return;
    if (IsActiveHost()) {
        RemoveGuestConns();
        g_leaveRequest.state = LEAVE_HOST_TELLING_GUESTS;
        g_hostRestartState = HOST_RESTART_ENDED;
    } else {
        g_leaveRequest.state = LEAVE_LEAVING;
    }
    g_leaveRequest.toEntry = toEntry;
    if (toEntry != 0) {
        // The entry screen's own picture stays while it is showing.
        if (!g_entryScreen || g_currentScreen != g_entryScreen) SetBackgroundPicture(nullptr);
        return;
    }
    CloseRaceLink();
    StopSound();
    SetBackgroundPicture(nullptr);
}

} // namespace qv
