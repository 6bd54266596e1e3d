// The running training lesson as the race sees it: the session's lesson
// state, the rule a lesson sets for its race (the finish by stopping) and the
// end of an attempt. The lesson screen (ui/lesson_screen.h) sets them as it
// starts a lesson and hears of the race's events through LessonListener.
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CarObject;
struct GameSession;
struct RaceState;

enum LessonStateKind : int32_t {
    LESSON_STATE_NONE = 0,      // no lesson
    LESSON_STATE_RUNNING = 1,   // the lesson's race runs
    LESSON_STATE_ABANDONED = 2, // ended before the lights were out: nothing to judge
    LESSON_STATE_FINISHED = 3,  // the lesson car finished (or the attempt ended): to be judged
    LESSON_STATE_EVALUATED = 4,
};

extern int32_t g_lessonState;

// What the open lesson asks of its race: set as its course is laid out,
// cleared when its screen closes. The race itself follows no other lesson
// goal: the pit stop asked for and the time limit (none on an untimed
// course) are judged from the lesson's definition (race/lessons/lesson_grading.h).
struct LessonRules {
    bool stopToFinish = false; // the course ends by stopping (mode 1); its layout needs no finish line
};

extern LessonRules g_lessonRules;

// The start lights of a lesson's race, in seconds.
inline constexpr int32_t kLessonStartLightSeconds = 4;

// A lesson's race runs (its state is running or its car has finished).
bool LessonRuns();
// A training lesson is under way, from its start until its game has ended:
// the keys and commands that would change its race or leave it are refused.
bool InTrainingLesson();
// The lesson's run is over (its car finished, or the attempt ended) while its
// game still shows: the display is reduced and the pointer shown on a move.
bool LessonRunOver();

// The skill of a lesson's AI opponent in `slot` (they join first): 4, 2,
// then 0, for "PRO", "QUICK" and "OK".
int32_t LessonAiSkill(int32_t slot);

// Esc, or a race action, during a lesson: an attempt still within its
// start lights and two seconds ends the game at once and leaves nothing to
// judge; a later one ends the game and is judged as it stands.
void EndLessonAttempt(GameSession& session);

// Two cars touched in a physics step (reported on the main thread, in the
// physics list's order): the lesson hears of it when one of them is the
// driver's car and it has not finished.
void NoteLessonCarContact(const CarObject& a, const CarObject& b);

// What the race tells the lesson screen. Every method does nothing until
// app/ wires the screen's listener.
class LessonListener {
public:
    virtual ~LessonListener() = default;
    // The local car left the course's route.
    virtual void OnWrongRoute() {}
    // The driver's car touched another car before its finish.
    virtual void OnCarCollision() {}
    // A car's finish was recorded in the results (`slot`, 1-based `place`).
    virtual void OnFinishRecorded(const RaceState& /*race*/, int32_t /*slot*/, int32_t /*place*/) {}
    // The game session is closing.
    virtual void OnSessionEnd() {}
};

void SetLessonListener(LessonListener* listener);
LessonListener& GetLessonListener();

} // namespace qv
