/*
 * Sets a car's start timing, finish marks, status text and penalty kind, and turns
 * automatic-action codes into text. The finish marks set their flags first, then go through
 * SetCarStatusText, which stores a text and its time together. Finishing keeps a text already
 * shown, while retirement and disqualification replace it.
 */
#include "race/car_race_fields.h"

#include "core/string_helpers.h"
#include "race/messages.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"

#include <cstring>
#include <iterator>

namespace qv {

void PrepareStartTiming(CarObject& car, const RaceState& race) {
    if (race.hotLapMode != 0) return;
    CarRaceFields& fields = car.race;
    // The light time is in seconds and a race step is 10 ms, so a light at 6 s puts both starts at
    // step 600.
    fields.lapStart = fields.raceStart = race.startLightSeconds * 100;
    fields.raceStep = RaceStepCount();
    fields.timingArmed = 1;
    fields.nextLine = 2;
}

void SetCarStatusText(CarObject& car, const char* text, int32_t now) {
    car.statusCode = now;
    CopyStringPadded(car.statusText.data(), text, car.statusText.size());
}

void MarkFinished(CarObject& car, int32_t now) {
    car.race.finished = 1;
    if (car.statusText[0] == '\0') SetCarStatusText(car, msg::StatusFinished, now);
}

void MarkQualifyingOver(CarObject& car, int32_t now) {
    car.race.finished = 1;
    car.race.recordedResult = 0;
    if (car.statusText[0] == '\0') SetCarStatusText(car, msg::StatusQualifyingOver, now);
}

void MarkRetired(CarObject& car, int32_t now) {
    car.race.finished = 1;
    car.race.retired = 1;
    SetCarStatusText(car, msg::StatusRetired, now);
}

int32_t SetDisqualifiedStatus(CarObject& car, int32_t now) {
    SetCarStatusText(car, msg::StatusDisqualified, now);
    return static_cast<int32_t>(std::strlen(car.statusText.data())) + 1;
}

int32_t CarRaceFields::StartLapTimeDisplay() {
    // Zero or an untimed lap leaves the timer as it was; the time is returned either way.
    if (lastTime != 0 && lastTime < kUntimedLap) lapTimeDisplayTimer = 6000;
    return lastTime;
}

// Time penalties and kinds already servable stay as they are, so a repeated call changes nothing.
void CarRaceFields::MakePenaltyServable() {
    if (penaltyKind == PENALTY_DRIVE_THROUGH)
        penaltyKind = PENALTY_DRIVE_THROUGH_VALID;
    else if (penaltyKind == PENALTY_STOP_GO)
        penaltyKind = PENALTY_STOP_GO_VALID;
}

const char* AutoActionReasonText(uint8_t reason) {
    static constexpr const char* kReasons[] = {
        "UNKNOWN",          "GIVEN BY ADMINISTRATOR",   "WRONG WAY",
        "FALSE START",      "SPEEDING IN THE PIT LANE", "PIT STOP TOO SHORT",
        "PIT STOP TOO LATE"};
    return reason < std::size(kReasons) ? kReasons[reason] : kReasons[0];
}

const char* AutoActionText(uint8_t action) {
    static constexpr const char* kActions[] = {"KICK", "BAN", "SPECTATE"};
    // Actions count from 1: 1 gives KICK, 3 gives SPECTATE, 0 and 4 give null.
    return action >= 1 && action <= std::size(kActions) ? kActions[action - 1] : nullptr;
}

} // namespace qv
