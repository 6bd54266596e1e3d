// How a training lesson is judged: the figures the lesson screen collects
// from the driver's car while the lesson runs, the verdict on them (grade and
// result lines), the driver profile's stored results and which lessons of the
// list are open. Pure functions of their arguments; the screen drives them.
#pragma once

#include "race/driver_profile.h"
#include "race/lessons/lesson_files.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Grades: 0 the best ("PRO"), 1 "QUICK", 2 "OK", 3 failed, -1 not yet known.
enum LessonGrade : int32_t {
    LESSON_GRADE_UNKNOWN = -1,
    LESSON_GRADE_PRO = 0,
    LESSON_GRADE_QUICK = 1,
    LESSON_GRADE_OK = 2,
    LESSON_GRADE_FAILED = 3,
};

// "PRO", "QUICK", "OK"; "-" for any other grade.
const char* LessonGradeName(int32_t grade);

// Each object hit costs 200 hundredths of penalty time; a false start's 3000
// are not objects. Never below 0.
int32_t LessonObjectsHit(int32_t penaltyTime, bool falseStart);

// The race time (hundredths) beyond which a lesson that has not finished
// fails while it runs: the time limit (mode 1 the stop time limit, mode 3
// 360000); -1 in mode 2, which is decided by place.
int32_t LessonRunningLimit(const LessonDefinition& lesson);

// The grade of the driver's finishing place (1-based) in a race lesson.
int32_t LessonGradeForPlace(int32_t place);

struct LessonFigures {
    int32_t finishTime = -1;              // hundredths (mode 1: the lap difference figure); -1 not finished
    int32_t objectsHit = 0;               // never decreasing while the lesson runs
    int32_t longestStop = 0;              // hundredths
    int32_t grade = LESSON_GRADE_UNKNOWN; // race lessons: from the finishing place
    float speedAtLastLine = 0;            // m/s
    bool falseStart = false;
    bool pitLaneSpeeding = false;
    bool collision = false;
    bool wrongRoute = false;
    bool outOfTime = false;
};

struct LessonVerdict {
    int32_t grade = LESSON_GRADE_FAILED;
    std::vector<std::string> lines; // the result shown, line by line
    bool Passed() const { return grade >= LESSON_GRADE_PRO && grade <= LESSON_GRADE_OK; }
};

// The verdict on a lesson whose car finished or that ended.
LessonVerdict EvaluateLesson(const LessonDefinition& lesson, const LessonFigures& figures);

// The profile stores 3 - grade per lesson (3 best, 0 not passed). Stores a
// passed grade when it betters the stored result; true when it did.
bool StoreLessonGrade(std::array<uint8_t, kLessonResultCount>& results, int32_t lesson, int32_t grade);

// Results as the list shows them: values above 3 read as 3.
void ClampLessonResults(std::array<uint8_t, kLessonResultCount>& results);

// A row of the list is open while at most three lessons up to and including
// it are not passed.
bool LessonRowOpen(const std::array<uint8_t, kLessonResultCount>& results, int32_t row);

// The row the list highlights as it opens and what its button says.
struct LessonHighlight {
    int32_t row = 0;
    bool next = false; // "next lesson"; else "first lesson" or the selected one again
};
// `selected` is the lesson last chosen (-1 none yet) of `count` lessons: none
// gives the first; else the one after it while fewer than three lessons up to
// the chosen one are not passed, else the chosen one again; after the last
// lesson the highlight stays on it.
LessonHighlight HighlightedLesson(const std::array<uint8_t, kLessonResultCount>& results, int32_t count,
                                  int32_t selected);

} // namespace qv
