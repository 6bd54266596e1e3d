// What a running lesson follows of the driver's car, frame by frame: the
// figures the verdict is made from (race/lessons/lesson_grading.h), the
// failures while it runs (out of time, the wrong route, a collision in a race
// lesson, an opponent's finish) and the timer that ends the game a while
// after the finish or a failure. Pure logic on the game's frame times; the
// lesson screen feeds it.
#pragma once

#include "race/lessons/lesson_files.h"
#include "race/lessons/lesson_grading.h"

#include <cstdint>

namespace qv {

class CarObject;

// The lesson's figures of the driver's car in one frame.
struct LessonCarView {
    bool finished = false;
    bool falseStart = false;
    int32_t raceTime = 0;       // hundredths to the finish
    int32_t lapDifference = 0;  // mode 1's finish figure
    int32_t timeSinceStart = 0; // hundredths since the green light
    int32_t penaltyTime = 0;
    bool pitLaneSpeeding = false; // a penalty given for speeding in the pit lane
    int32_t stopDuration = 0;     // hundredths of the latest pit stop
    float speedAtLastLine = 0;
};

// The view of a car in a race at race step `raceStep`.
LessonCarView ViewLessonCar(const CarObject& car, int32_t raceStep);

// What a frame asks of the screen.
struct LessonFrameOutcome {
    bool endGame = false;              // the timer ran out: the game ends now
    const char* statusText = nullptr;  // the centre text to show from now (null: unchanged)
};

inline constexpr int32_t kLessonTimerExpired = -1;

class LessonWatch {
public:
    explicit LessonWatch(const LessonDefinition& lesson) : lesson_(lesson) {}

    // One frame of `frameMs` game milliseconds with the driver's car (null: none).
    LessonFrameOutcome Frame(const LessonCarView* car, int32_t frameMs);
    // The route checks sent the driver's car off its route.
    const char* OnWrongRoute();
    // The driver's car touched another (race lessons only).
    const char* OnCarCollision();
    // A finish was recorded: the driver's own (`own`) or an opponent's, at `place` (1-based).
    const char* OnFinishRecorded(bool own, int32_t place);

    const LessonFigures& Figures() const { return figures_; }
    int32_t Timer() const { return timer_; }
    bool Failed() const { return failed_; }

private:
    const char* Fail(const char* text, bool restartTimer);

    LessonDefinition lesson_;
    LessonFigures figures_;
    int32_t timer_ = 0; // ms until the game ends; 0 idle, -1 expired
    bool failed_ = false;
};

} // namespace qv
