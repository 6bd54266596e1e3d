#include "race/lessons/lesson_state.h"

#include "core/listener_slot.h"
#include "race/game_session.h"
#include "race/race_state.h"

namespace qv {

int32_t g_lessonState = LESSON_STATE_NONE;
LessonRules g_lessonRules;

namespace {

// Steps after the green light within which ending an attempt judges nothing.
constexpr int32_t kAbandonSteps = 200;

constinit ListenerSlot<LessonListener> g_lessonListener;

} // namespace

bool LessonRuns() {
    return g_lessonState == LESSON_STATE_RUNNING || g_lessonState == LESSON_STATE_FINISHED;
}

void EndLessonAttempt(GameSession& session) {
    if (g_gameSession != &session) return;
    const int32_t lights = g_raceState != nullptr ? g_raceState->startLightSeconds * 100 : 0;
    const bool early = RaceStepCount() <= lights + kAbandonSteps;
    RequestGameExit();
    // A car already judged keeps its verdict.
    if (g_lessonState == LESSON_STATE_RUNNING)
        g_lessonState = early ? LESSON_STATE_ABANDONED : LESSON_STATE_FINISHED;
}

void SetLessonListener(LessonListener* listener) {
    g_lessonListener.Set(listener);
}

LessonListener& GetLessonListener() {
    return g_lessonListener.Get();
}

} // namespace qv
