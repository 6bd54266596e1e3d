/*
 * Records the first leave request and passes it to the listener, if one is set.
 */
#include "core/leave_request.h"

#include "core/exit_codes.h"

namespace qv {

LeaveRequest g_leaveRequest;

namespace {

LeaveListener* g_leaveListener = nullptr;

} // namespace

void SetLeaveListener(LeaveListener* listener) {
    g_leaveListener = listener;
}

void RequestLeave(int32_t toEntry) {
    if (g_leaveRequest.state != LEAVE_NONE) return;
    if (toEntry == 0) NoteQuitRequest();
    // Asked before the state is set, since the answer chooses which state it becomes; the listener
    // hears of the request last.
    const bool hostTellsGuests = g_leaveListener && g_leaveListener->HostDropsGuests();
    g_leaveRequest.state = hostTellsGuests ? LEAVE_HOST_TELLING_GUESTS : LEAVE_LEAVING;
    g_leaveRequest.toEntry = toEntry;
    if (g_leaveListener) g_leaveListener->LeaveRequested(toEntry);
}

} // namespace qv
