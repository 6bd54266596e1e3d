/*
 * Answers for a RaceLink without programs: queries give false, calls do nothing.
 */
#include "links/race_link.h"

namespace qv {

bool RaceLinkActive() {
    return false;
}

void CloseRaceLink() {}

bool RaceLinkStopsTime() {
    return false;
}

void SendRaceLinkMessageOut(uint8_t, uint8_t, RaceLinkUserType, uint8_t, const char*) {}

} // namespace qv
