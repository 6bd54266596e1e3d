/*
 * Holds the one race listener in a constant-initialised slot, so it can be used even while other
 * globals start up.
 */
#include "race/race_report_listener.h"

#include "core/listener_slot.h"

namespace qv {

namespace {
constinit ListenerSlot<RaceReportListener> g_raceReportListener;
} // namespace

void SetRaceReportListener(RaceReportListener* listener) {
    g_raceReportListener.Set(listener);
}

RaceReportListener& GetRaceReportListener() {
    return g_raceReportListener.Get();
}

} // namespace qv
