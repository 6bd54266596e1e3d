#include "race/race_view_listener.h"

#include "core/listener_slot.h"

namespace qv {

namespace {

constinit ListenerSlot<RaceViewListener> g_raceViewListener;

} // namespace

void SetRaceViewListener(RaceViewListener* listener) {
    g_raceViewListener.Set(listener);
}

RaceViewListener& GetRaceViewListener() {
    return g_raceViewListener.Get();
}

} // namespace qv
