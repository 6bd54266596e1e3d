// The training screen: the lessons of data\training\lessons.lll with the
// driver's result and difficulty of each, at most three lessons not yet
// passed open at a time. Enter or a click opens a lesson's screen
// (ui/lesson_screen.h); "next lesson" there opens the following one. The
// track and car chosen before the screen opened come back as it closes.
//
// Main thread only.
#pragma once

namespace qv {

struct Screen;

Screen* CreateLessonListScreen(Screen* parent);

} // namespace qv
