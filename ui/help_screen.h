// The help screen: one topic of the help file in the user's language over
// the current screen, opened by the "?" buttons of option rows; in its
// confirmation mode a text the user must accept with OK.
//
// Help files are data\language\help_<language>.txt and data\language\help.txt.
// A topic starts after a line that begins with a backslash and the topic
// word, and ends at the next line that begins with a backslash; a first
// line beginning with '@' is a title and is not shown.
//
// Main thread only.
#pragma once

#include "ui/text_panel.h"

#include <cstdint>
#include <cstdio>

namespace qv {

struct Screen;

enum HelpMode : int32_t {
    HELP_INFORMATION = 0, // an OK button
    HELP_NO_BUTTONS = 1,  // no buttons and no keys
    HELP_CONFIRMATION = 2, // "cancel" and "OK"
};

// 0 whenever a help screen opens, 1 once one was closed by OK or Enter.
extern int32_t g_helpConfirmed;

// Creates the screen, makes it current and fills it; the caller makes it its sub-screen.
Screen* OpenHelpScreen(Screen* parent, const char* title, const char* topic, int32_t mode);
// Reads the open file to the line after a line beginning with a backslash
// and the topic word (whole, case kept); false at the end of the file. An
// empty topic is the first topic.
bool FindHelpTopic(std::FILE* file, const char* topic);
// The topic's text from the first help file that holds it: the language of
// the "Language " setting, the locale's, then help.txt. False (panel empty)
// when none does.
bool ReadHelpTopic(TextPanel& panel, const char* topic);
void HelpDone(Screen* screen);

} // namespace qv
