// Leaving: the orderly way out of every screen and out of the program.
//
// A leave request makes every screen close itself in its next frame
// (ScreenIsBlocked, core/screen.h), so the screen chain unwinds to the entry
// screen or, for a quit, to none and the main loop ends. The state goes from
// none to leaving once; only the entry screen clears a request to come back
// to it.
#pragma once

#include <cstdint>

namespace qv {

enum LeaveStateKind : int32_t {
    LEAVE_NONE = 0,
    LEAVE_LEAVING = 1,
    LEAVE_HOST_TELLING_GUESTS = 2, // a host leaves while it tells its guests
};

struct LeaveRequest {
    int32_t state = LEAVE_NONE;
    int32_t toEntry = 0; // non-zero: back to the entry screen; 0: quit
};

extern LeaveRequest g_leaveRequest;

// What a leave asks of the subsystems above. app/ fills it in at start-up
// (app/leave_request.cpp); until then leaving only sets the state.
class LeaveListener {
public:
    virtual ~LeaveListener() = default;
    // A host drops its guests and returns true: it leaves while it tells them.
    virtual bool HostDropsGuests() = 0;
    // The request was made: to the entry screen (toEntry non-zero) or a quit.
    virtual void LeaveRequested(int32_t toEntry) = 0;
};
void SetLeaveListener(LeaveListener* listener);

// Asks to leave to the entry screen (toEntry non-zero) or to quit (0).
// Nothing happens while a leave is pending already. A host drops its guests
// first; a quit also closes RaceLink and stops the sound.
void RequestLeave(int32_t toEntry);

inline bool LeavePending() {
    return g_leaveRequest.state != LEAVE_NONE;
}

} // namespace qv
