/*
 * Checks how a lesson attempt is judged, how its result is stored and which rows of the lesson
 * list are offered. Most grading cases fill a lesson definition and a set of measured figures by
 * hand, pass both to EvaluateLesson, and compare the grade and the text lines it returns. The
 * result cases work on a plain array with one byte per lesson, where 0 means not passed. No race
 * or world is started, so the cases share no state and can run in any order.
 */
#include "race/lessons/lesson_grading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// Times are in hundredths of a second: 45, 50, 60 and 70 s. The four limits differ so that a case
// shows which one a mode uses.
LessonDefinition TimedLessonFixture(uint8_t mode) {
    LessonDefinition lesson;
    lesson.mode = mode;
    lesson.bestLimit = 4500;
    lesson.secondLimit = 5000;
    lesson.timeLimit = 6000;
    lesson.stopTimeLimit = 7000;
    return lesson;
}

TEST(LessonGrading, FinishTimeAgainstTheLimits) {
    const LessonDefinition lesson = TimedLessonFixture(0);
    struct Case {
        int32_t finishTime;
        int32_t grade;
        const char* last;
    };
    // The limits are inclusive: 4500 still earns PRO and 6000 still passes, while one hundredth
    // more, 6001, fails.
    for (const Case& c : {Case{4500, LESSON_GRADE_PRO, "For this lesson, your standard is : PRO"},
                          Case{4999, LESSON_GRADE_QUICK, "For this lesson, your standard is : QUICK"},
                          Case{5001, LESSON_GRADE_OK, "For this lesson, your standard is : OK"},
                          Case{6000, LESSON_GRADE_OK, "For this lesson, your standard is : OK"},
                          Case{6001, LESSON_GRADE_FAILED, "- You took too long to finish"}}) {
        LessonFigures figures;
        figures.finishTime = c.finishTime;
        const LessonVerdict verdict = EvaluateLesson(lesson, figures);
        EXPECT_EQ(verdict.grade, c.grade) << c.finishTime;
        EXPECT_EQ(verdict.lines.back(), c.last) << c.finishTime;
    }
    // Still running at 60.01 s: beyond the limit that fails it while it runs.
    EXPECT_GT(6001, LessonRunningLimit(lesson));
    // Mode 1 runs until the stop limit and mode 2 has no limit, given as -1. Mode 3 gets a fixed
    // hour, 360000, although the fixture's timeLimit is 6000.
    EXPECT_EQ(LessonRunningLimit(TimedLessonFixture(1)), 7000);
    EXPECT_EQ(LessonRunningLimit(TimedLessonFixture(2)), -1);
    EXPECT_EQ(LessonRunningLimit(TimedLessonFixture(3)), 360000);
}

TEST(LessonGrading, EveryFailureLineInItsOrder) {
    LessonDefinition lesson = TimedLessonFixture(1);
    lesson.minimumStop = 5;
    lesson.minimumSpeed = 20;
    LessonFigures figures;
    // 65 s is inside mode 1's running limit of 70 s but over timeLimit, so the course counts as
    // completed and still fails for time.
    figures.finishTime = 6500;
    figures.speedAtLastLine = 19.9f;
    // minimumStop is in whole seconds and longestStop in hundredths, so 499 falls just short of 5
    // s.
    figures.longestStop = 499;
    figures.objectsHit = 3;
    figures.falseStart = figures.pitLaneSpeeding = figures.collision = figures.wrongRoute = true;
    const LessonVerdict verdict = EvaluateLesson(lesson, figures);
    EXPECT_EQ(verdict.grade, LESSON_GRADE_FAILED);
    EXPECT_EQ(verdict.lines, (std::vector<std::string>{
                                 "You completed the course, but...", "- You started before the green light",
                                 "- You weren't driving fast enough at the checkpoint",
                                 "- You took too long to stop", "- You didn't stop for long enough",
                                 "- You hit 3 objects", "- You had a collision with another car",
                                 "- You took the wrong route", "- You exceeded the pit lane speed limit"}));

    // longestStop keeps its default here, which reads as no pit stop at all and gets a different
    // line from a stop that was too short. A single object also has its own wording.
    LessonFigures oneFault;
    oneFault.finishTime = 4000;
    oneFault.speedAtLastLine = 25;
    oneFault.objectsHit = 1;
    EXPECT_EQ(EvaluateLesson(lesson, oneFault).lines,
              (std::vector<std::string>{"You completed the course, but...", "- You didn't make a pit stop",
                                        "- You hit an object"}));
}

TEST(LessonGrading, WithoutAFinish) {
    // Figures with no finishTime set count as an unfinished course; outOfTime only changes which
    // line explains it.
    LessonFigures figures;
    EXPECT_EQ(EvaluateLesson(TimedLessonFixture(0), figures).lines,
              std::vector<std::string>{"You didn't finish the course!"});
    figures.outOfTime = true;
    const LessonVerdict verdict = EvaluateLesson(TimedLessonFixture(0), figures);
    EXPECT_EQ(verdict.lines, std::vector<std::string>{"You didn't finish in time!"});
    EXPECT_FALSE(verdict.Passed());
}

TEST(LessonGrading, RaceLessonsGoByPlaceAndUntimedOnesIgnoreObjects) {
    const LessonDefinition race = TimedLessonFixture(2);
    LessonFigures figures;
    figures.finishTime = 9999; // no time limit in a race lesson
    for (int32_t place = 1; place <= 3; ++place) {
        figures.grade = LessonGradeForPlace(place);
        EXPECT_EQ(EvaluateLesson(race, figures).grade, place - 1);
    }
    figures.grade = LessonGradeForPlace(4);
    EXPECT_FALSE(EvaluateLesson(race, figures).Passed());

    LessonDefinition untimed = TimedLessonFixture(3);
    // With both grade limits at zero, a 300 s finish still passes, and the seven objects hit don't
    // fail it.
    untimed.bestLimit = untimed.secondLimit = 0;
    untimed.timeLimit = 360000;
    LessonFigures course;
    course.finishTime = 30000;
    course.objectsHit = 7;
    const LessonVerdict verdict = EvaluateLesson(untimed, course);
    EXPECT_TRUE(verdict.Passed());
    EXPECT_EQ(verdict.lines.front(), "Congratulations!  You passed the test!");
}

// Objects are worked out from penalty time at 200 each, after taking off 3000 for a false start:
// (3400 - 3000) / 200 = 2. A part of 200 counts as nothing, and a total below 3000 gives 0, not a
// negative count.
TEST(LessonGrading, FalseStartPenaltyIsNotObjects) {
    EXPECT_EQ(LessonObjectsHit(3000, true), 0);
    EXPECT_EQ(LessonObjectsHit(3400, true), 2);
    EXPECT_EQ(LessonObjectsHit(400, false), 2);
    EXPECT_EQ(LessonObjectsHit(199, false), 0);
    EXPECT_EQ(LessonObjectsHit(0, true), 0);
}

// Stored values rise with the standard, OK as 1 and PRO as 3. The return value tells whether the
// array changed, so a lower grade, a failure or an index past the end gives false.
TEST(LessonResults, StoredResultNeverLowered) {
    std::array<uint8_t, kLessonResultCount> results{};
    EXPECT_TRUE(StoreLessonGrade(results, 0, LESSON_GRADE_OK));
    EXPECT_EQ(results[0], 1);
    EXPECT_TRUE(StoreLessonGrade(results, 0, LESSON_GRADE_PRO));
    EXPECT_EQ(results[0], 3);
    EXPECT_FALSE(StoreLessonGrade(results, 0, LESSON_GRADE_QUICK));
    EXPECT_FALSE(StoreLessonGrade(results, 1, LESSON_GRADE_FAILED));
    EXPECT_FALSE(StoreLessonGrade(results, kLessonResultCount, LESSON_GRADE_PRO));
    EXPECT_EQ(results[0], 3);
    EXPECT_EQ(results[1], 0);

    results[2] = 9;
    ClampLessonResults(results);
    EXPECT_EQ(results[2], 3);
}

TEST(LessonResults, AtMostThreeUnpassedRowsOpen) {
    std::array<uint8_t, kLessonResultCount> results{};
    results[0] = 1;
    results[1] = 3;
    // Rows 0 and 1 are passed, so rows 2, 3 and 4 are the three unpassed ones allowed; row 5 would
    // be a fourth.
    for (int32_t row = 0; row < 5; ++row) EXPECT_TRUE(LessonRowOpen(results, row)) << row;
    EXPECT_FALSE(LessonRowOpen(results, 5));
    results[3] = 2; // a later lesson passed: the row after the next three opens
    EXPECT_TRUE(LessonRowOpen(results, 5));
    // Rows 2, 4 and 5 are now the three unpassed open rows, which keeps row 6 shut.
    EXPECT_FALSE(LessonRowOpen(results, 6));
    EXPECT_FALSE(LessonRowOpen(results, -1));
}

TEST(LessonResults, HighlightAsTheListOpens) {
    std::array<uint8_t, kLessonResultCount> results{};
    struct Case {
        int32_t selected;
        int32_t row;
        bool next;
    };
    results[0] = 3;
    // Lesson 1 passed, 2..4 not: after 2 or 3 the next one; after 4 (three unpassed) it again.
    for (const Case& c : {Case{-1, 0, false}, Case{0, 1, true}, Case{1, 2, true}, Case{2, 3, true},
                          Case{3, 3, false}, Case{4, 4, false}, Case{99, 4, false}}) {
        // Rows count from 0. A selection of -1 gives the first row, and 99 is held to the last of
        // the five.
        const LessonHighlight highlight = HighlightedLesson(results, 5, c.selected);
        EXPECT_EQ(highlight.row, c.row) << c.selected;
        EXPECT_EQ(highlight.next, c.next) << c.selected;
    }
    // An empty list still gives row 0, so a caller must not take the row as proof that a lesson
    // exists there.
    EXPECT_EQ(HighlightedLesson(results, 0, 2).row, 0);
}

} // namespace
} // namespace qv
