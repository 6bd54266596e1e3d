/*
 * Holds the state of the running lesson, settles it when an attempt is ended, and passes car
 * contacts on to the lesson's listener. The queries read g_lessonState, and LessonRunOver compares
 * it by order, so the numbering of the states matters.
 */
#include "race/lessons/lesson_state.h"

#include "core/listener_slot.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"

#include <algorithm>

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

bool InTrainingLesson() {
    return g_lessonState != LESSON_STATE_NONE;
}

int32_t LessonAiSkill(int32_t slot) {
    return std::max((2 - slot) * 2, 0);
}

bool LessonRunOver() {
    return g_lessonState > LESSON_STATE_RUNNING;
}

void EndLessonAttempt(GameSession& session) {
    if (g_gameSession != &session) return;
    // The race takes 100 steps a second: 4 seconds of lights make 400, so an attempt ended at step
    // 600 is abandoned and one ended at 601 is judged.
    const int32_t lights = g_raceState != nullptr ? g_raceState->startLightSeconds * 100 : 0;
    const bool early = RaceStepCount() <= lights + kAbandonSteps;
    RequestGameExit();
    // A car already judged keeps its verdict.
    if (g_lessonState == LESSON_STATE_RUNNING)
        g_lessonState = early ? LESSON_STATE_ABANDONED : LESSON_STATE_FINISHED;
}

void NoteLessonCarContact(const CarObject& a, const CarObject& b) {
    if (g_lessonState != LESSON_STATE_RUNNING || g_raceState == nullptr) return;
    const RacePlayer* own = g_raceState->FindLocalHuman();
    const CarObject* car = own != nullptr ? own->car : nullptr;
    // A contact after the driver's car has finished is ignored, so it cannot change the figures of
    // a completed run.
    if (car == nullptr || (car != &a && car != &b) || car->race.finished != 0) return;
    GetLessonListener().OnCarCollision();
}

void SetLessonListener(LessonListener* listener) {
    g_lessonListener.Set(listener);
}

LessonListener& GetLessonListener() {
    return g_lessonListener.Get();
}

} // namespace qv
