/*
 * Turns the figures of an ended lesson into a grade with its result lines, and the stored results
 * into open and highlighted rows. Two scales are in use: grades run from 0 (best) to 3 (failed),
 * stored results from 3 (best) to 0 (not passed), and StoreLessonGrade converts from the first to
 * the second. A verdict starts as failed and takes another grade once the checks in EvaluateLesson
 * have found no fault.
 */
#include "race/lessons/lesson_grading.h"

#include "race/messages.h"

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

constexpr int32_t kFalseStartPenalty = 3000;
constexpr int32_t kObjectPenalty = 200;
constexpr int32_t kUntimedLimit = 360000;
constexpr int32_t kMaxOpenUnpassed = 3;

// A result line from its message's format and one value.
template <typename T> std::string FormatLine(const char* format, T value) {
    char line[128];
    std::snprintf(line, sizeof line, format, value);
    return line;
}

} // namespace

const char* LessonGradeName(int32_t grade) {
    static constexpr const char* kNames[] = {"PRO", "QUICK", "OK"};
    return grade >= LESSON_GRADE_PRO && grade <= LESSON_GRADE_OK ? kNames[grade] : "-";
}

// A penalty of 3400 with a false start leaves 400, so 2 objects. The division drops a remainder,
// and a false start with no penalty time gives 0 instead of -15.
int32_t LessonObjectsHit(int32_t penaltyTime, bool falseStart) {
    return std::max(0, (penaltyTime - (falseStart ? kFalseStartPenalty : 0)) / kObjectPenalty);
}

int32_t LessonRunningLimit(const LessonDefinition& lesson) {
    switch (lesson.mode) {
    case 1:
        return lesson.stopTimeLimit;
    case 2:
        return -1;
    case 3:
        return kUntimedLimit;
    default:
        return lesson.timeLimit;
    }
}

int32_t LessonGradeForPlace(int32_t place) {
    return place >= 1 && place <= 3 ? place - 1 : LESSON_GRADE_FAILED;
}

LessonVerdict EvaluateLesson(const LessonDefinition& lesson, const LessonFigures& figures) {
    LessonVerdict verdict;
    // Mode 3 goes on without a finish time; an unfinished lesson of another mode returns with the
    // default failed grade.
    if (figures.finishTime < 0 && lesson.mode != 3) {
        verdict.lines.push_back(figures.outOfTime ? msg::LessonNotInTime
                                                  : msg::LessonNotFinished);
        return verdict;
    }
    const bool timed = lesson.mode == 0 || lesson.mode == 1;
    // A timed lesson fails beyond timeLimit, so 6000 passes a limit of 6000 and 6001 does not. A
    // race lesson fails by place, through its grade.
    const bool tooSlow = (timed && figures.finishTime > lesson.timeLimit) ||
                         (lesson.mode == 2 && figures.grade == LESSON_GRADE_FAILED);
    const bool slowAtLine = lesson.mode == 1 && figures.speedAtLastLine < lesson.minimumSpeed;
    const int32_t objects = lesson.mode == 3 ? 0 : figures.objectsHit;
    const char* stopLine = nullptr;
    // minimumStop counts seconds and longestStop hundredths: a minimum of 3 asks for 300, so 250
    // is too short. A minimum of 0 asks for no stop.
    if (lesson.minimumStop > 0) {
        if (figures.longestStop <= 0)
            stopLine = msg::LessonNoPitStop;
        else if (figures.longestStop < lesson.minimumStop * 100)
            stopLine = msg::LessonStopTooShort;
    }
    const bool failed = tooSlow || slowAtLine || figures.falseStart || objects > 0 ||
                        figures.pitLaneSpeeding || stopLine || figures.collision || figures.wrongRoute;
    if (failed) {
        verdict.lines.push_back(msg::LessonCompletedBut);
        if (figures.falseStart) verdict.lines.push_back(msg::LessonEarlyStart);
        if (slowAtLine) verdict.lines.push_back(msg::LessonSlowAtCheckpoint);
        if (tooSlow)
            verdict.lines.push_back(lesson.mode == 1 ? msg::LessonTooLongToStop
                                                     : msg::LessonTooLongToFinish);
        if (stopLine) verdict.lines.push_back(stopLine);
        if (objects == 1) verdict.lines.push_back(msg::LessonHitObject);
        if (objects > 1) verdict.lines.push_back(FormatLine(msg::LessonHitObjects, objects));
        if (figures.collision) verdict.lines.push_back(msg::LessonCarCollision);
        if (figures.wrongRoute) verdict.lines.push_back(msg::LessonWrongRoute);
        if (figures.pitLaneSpeeding) verdict.lines.push_back(msg::LessonPitSpeeding);
        return verdict;
    }
    verdict.lines.push_back(msg::LessonPassed);
    if (lesson.mode == 2) {
        verdict.grade = figures.grade;
    } else {
        // The limits are inclusive: with 3000 and 3300, a time of 3000 is PRO, 3200 QUICK and 3301
        // OK. Timed lessons over timeLimit have returned above.
        verdict.grade = figures.finishTime <= lesson.bestLimit     ? LESSON_GRADE_PRO
                        : figures.finishTime <= lesson.secondLimit ? LESSON_GRADE_QUICK
                                                                   : LESSON_GRADE_OK;
    }
    if (verdict.Passed()) verdict.lines.push_back(FormatLine(msg::LessonStandard, LessonGradeName(verdict.grade)));
    return verdict;
}

bool StoreLessonGrade(std::array<uint8_t, kLessonResultCount>& results, int32_t lesson, int32_t grade) {
    if (lesson < 0 || lesson >= kLessonResultCount || grade < LESSON_GRADE_PRO || grade > LESSON_GRADE_OK)
        return false;
    // QUICK (1) becomes 2, which replaces a stored 0 or 1 but not a 2 or 3.
    const auto result = static_cast<uint8_t>(3 - grade);
    uint8_t& stored = results[static_cast<size_t>(lesson)];
    if (result <= stored) return false;
    stored = result;
    return true;
}

void ClampLessonResults(std::array<uint8_t, kLessonResultCount>& results) {
    for (uint8_t& result : results) result = std::min<uint8_t>(result, 3);
}

bool LessonRowOpen(const std::array<uint8_t, kLessonResultCount>& results, int32_t row) {
    if (row < 0 || row >= kLessonResultCount) return false;
    // With results 3, 0, 0, 0, 0, row 3 counts three zeros and is open; row 4 counts four and is
    // closed.
    const auto unpassed = std::count(results.begin(), results.begin() + row + 1, uint8_t{0});
    return unpassed <= kMaxOpenUnpassed;
}

LessonHighlight HighlightedLesson(const std::array<uint8_t, kLessonResultCount>& results, int32_t count,
                                  int32_t selected) {
    count = std::clamp(count, 0, kLessonResultCount);
    if (selected < 0 || count == 0) return {0, false};
    selected = std::min(selected, count - 1);
    const auto unpassed = std::count(results.begin(), results.begin() + selected + 1, uint8_t{0});
    // The test is strict because the next row may add one more unpassed lesson: from at most 2 the
    // count reaches at most 3, which LessonRowOpen still accepts.
    if (selected + 1 < count && unpassed < kMaxOpenUnpassed) return {selected + 1, true};
    return {selected, false};
}

} // namespace qv
