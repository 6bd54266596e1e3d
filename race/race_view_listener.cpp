/*
 * Keeps the current view listener, with a do-nothing default standing in for null, so callers need
 * no null check.
 */
#include "race/race_view_listener.h"

namespace qv {

namespace {

RaceViewListener g_noRaceViewListener;
RaceViewListener* g_raceViewListener = &g_noRaceViewListener;

} // namespace

void SetRaceViewListener(RaceViewListener* listener) {
    g_raceViewListener = listener ? listener : &g_noRaceViewListener;
}

RaceViewListener& GetRaceViewListener() {
    return *g_raceViewListener;
}

} // namespace qv
