#include "core/leave_request.h"

namespace qv {

LeaveRequest g_leaveRequest;

void RequestLeave(int32_t toEntry) {
    if (g_leaveRequest.state != LEAVE_NONE) return;
    g_leaveRequest.state = LEAVE_LEAVING;
    g_leaveRequest.toEntry = toEntry;
}

} // namespace qv
