/*
 * Gathers what a lesson is judged by from the driver's car and decides when the lesson's game
 * ends. Each frame takes a snapshot of the car's race fields; the watch folds it into running
 * figures, notices a finish or a timeout, and counts down one timer. Calls for a wrong route, a
 * collision or a recorded finish change the same figures and timer between frames. Failures pass
 * through one helper, which marks the lesson failed, can restart the timer and hands back the text
 * for the caller to show.
 */
#include "race/lessons/lesson_watch.h"

#include "race/car_race_fields.h"
#include "race/messages.h"
#include "vehicle/car_object.h"

#include <algorithm>

namespace qv {

namespace {

constexpr int32_t kNoCarMs = 1000;
constexpr int32_t kAfterFinishMs = 3000;
constexpr int32_t kAfterFailureMs = 5000;
constexpr uint8_t kPitLaneSpeedingReason = 4; // the penalty packet's reason byte

// A result line shown on its own in the race: without its leading "- ".
const char* WithoutDash(const char* line) {
    return line[0] == '-' && line[1] == ' ' ? line + 2 : line;
}

} // namespace

LessonCarView ViewLessonCar(const CarObject& car, int32_t raceStep) {
    const CarRaceFields& race = car.race;
    LessonCarView view;
    view.finished = race.finished != 0;
    view.falseStart = race.falseStartState != 0;
    view.raceTime = race.raceTime;
    view.lapDifference = race.lapDifference;
    view.timeSinceStart = raceStep - race.raceStart;
    view.penaltyTime = race.penaltyTime;
    view.pitLaneSpeeding = race.penaltyKind != PENALTY_NONE && race.penaltyReason == kPitLaneSpeedingReason;
    view.stopDuration = race.stopDuration;
    view.speedAtLastLine = race.speedAtLayoutLine;
    return view;
}

LessonFrameOutcome LessonWatch::Frame(const LessonCarView* car, int32_t frameMs) {
    LessonFrameOutcome outcome;
    if (timer_ == kLessonTimerExpired) return outcome;
    if (car == nullptr) {
        // A missing car starts its delay from idle only, so a countdown begun by a finish or a
        // failure keeps its time.
        if (timer_ == 0) timer_ = kNoCarMs;
    } else {
        figures_.falseStart = car->falseStart;
        if (car->finished) {
            if (figures_.finishTime < 0) {
                figures_.finishTime = lesson_.mode == 1 ? car->lapDifference : car->raceTime;
                figures_.speedAtLastLine = car->speedAtLastLine;
            }
        } else {
            // Penalty time stops counting as hits once the car has finished, and the maximum keeps
            // the count from dropping.
            figures_.objectsHit =
                std::max(figures_.objectsHit, LessonObjectsHit(car->penaltyTime, car->falseStart));
        }
        figures_.pitLaneSpeeding = figures_.pitLaneSpeeding || car->pitLaneSpeeding;
        figures_.longestStop = std::max(figures_.longestStop, car->stopDuration);
        if (timer_ == 0 && figures_.finishTime >= 0) {
            timer_ = kAfterFinishMs;
        } else if (!car->finished && lesson_.mode != 2 && !figures_.outOfTime &&
                   car->timeSinceStart > LessonRunningLimit(lesson_)) {
            figures_.outOfTime = true;
            outcome.statusText = Fail(msg::LessonNotInTime, true);
        }
    }
    if (timer_ > 0) {
        // The frame that starts the timer already counts: 3000 ms at 10 ms a frame runs out on the
        // 300th frame, the starting one included.
        timer_ -= frameMs;
        if (timer_ <= 0) {
            timer_ = kLessonTimerExpired;
            outcome.endGame = true;
        }
    }
    return outcome;
}

const char* LessonWatch::OnWrongRoute() {
    if (figures_.finishTime >= 0 || figures_.wrongRoute) return nullptr;
    figures_.wrongRoute = true;
    return Fail(WithoutDash(msg::LessonWrongRoute), true);
}

const char* LessonWatch::OnCarCollision() {
    if (lesson_.mode != 2 || figures_.collision) return nullptr;
    figures_.collision = true;
    // The timer is left alone, so the race can run on to its finish.
    return Fail(WithoutDash(msg::LessonCarCollision), false);
}

const char* LessonWatch::OnFinishRecorded(bool own, int32_t place) {
    if (lesson_.mode != 2 || figures_.grade != LESSON_GRADE_UNKNOWN) return nullptr;
    if (own) {
        figures_.grade = LessonGradeForPlace(place);
        timer_ = kAfterFinishMs;
        return nullptr;
    }
    // The driver has no grade yet here, so an opponent in place 3 closes the first three places.
    if (place < 3) return nullptr;
    figures_.outOfTime = true;
    return Fail(msg::LessonNotInTime, true);
}

const char* LessonWatch::Fail(const char* text, bool restartTimer) {
    failed_ = true;
    if (restartTimer) timer_ = kAfterFailureMs;
    return text;
}

} // namespace qv
