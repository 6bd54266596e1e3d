// What leaving does in the subsystems (core/leave_request.h asks it): a host
// drops its guests first; leaving to the entry screen drops every other
// screen's picture; a quit also closes RaceLink and stops the sound.
#pragma once

#include "core/leave_request.h"

namespace qv {

class ProgramLeaveListener final : public LeaveListener {
public:
    bool HostDropsGuests() override;
    void LeaveRequested(int32_t toEntry) override;
};

} // namespace qv
