#include "race/car_race_fields.h"

#include "core/string_helpers.h"
#include "race/messages.h"

#include <cstring>

namespace qv {

void CarRaceFields::SetStatusText(const char* text, int32_t now) {
    statusTime = now;
    CopyStringPadded(statusText.data(), text, statusText.size());
    statusText.back() = '\0';
}

void CarRaceFields::MarkFinished(int32_t now) {
    finished = 1;
    if (statusText[0] == '\0') SetStatusText(msg::StatusFinished, now);
}

void CarRaceFields::MarkQualifyingOver(int32_t now) {
    finished = 1;
    recordedResult = 0;
    if (statusText[0] == '\0') SetStatusText(msg::StatusQualifyingOver, now);
}

int32_t CarRaceFields::SetDisqualifiedStatus(int32_t now) {
    SetStatusText(msg::StatusDisqualified, now);
    return static_cast<int32_t>(std::strlen(statusText.data())) + 1;
}

int32_t CarRaceFields::StartLapTimeDisplay() {
    if (lastTime != 0 && lastTime < kUntimedLap) lapTimeDisplayTimer = 6000;
    return lastTime;
}

void CarRaceFields::MakePenaltyServable() {
    if (penaltyKind == PENALTY_DRIVE_THROUGH)
        penaltyKind = PENALTY_DRIVE_THROUGH_VALID;
    else if (penaltyKind == PENALTY_STOP_GO)
        penaltyKind = PENALTY_STOP_GO_VALID;
}

} // namespace qv
