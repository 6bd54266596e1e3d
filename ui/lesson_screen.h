// A training lesson's screen: its title, objective, purpose and tips, a plan
// of the course with the target times, and the lesson itself started as a
// race of the lesson's track, car and layout under this screen. While it
// runs the screen follows the driver's faults; when it ends the result is
// judged (race/lessons/lesson_grading.h), shown, and a better grade goes
// into the driver profile.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class LessonListener;
struct Screen;

enum LessonAction : int32_t {
    LESSON_ACTION_LEAVE = 0,
    LESSON_ACTION_START = 1,
    LESSON_ACTION_TEXTS = 2, // try again: the texts shown again
    LESSON_ACTION_NEXT = 3,  // the list opens the following lesson
};

// Opens lesson `row` of the list (its name and title) over `parent`; sets
// `*nextAsked` when it closes with "next lesson". Null, with a message over
// the parent naming what is missing, when the lesson's file, track, car or
// layout cannot be had.
Screen* CreateLessonScreen(Screen* parent, int32_t row, const char* name, const char* title, bool lastOfList,
                           bool* nextAsked);
// What the race tells the open lesson (app/ wires it: race/lessons/lesson_state.h).
LessonListener& LessonScreenListener();
// The lesson's picture is loaded again (after the graphics resources were forgotten).
void ReloadLessonPicture();

} // namespace qv
