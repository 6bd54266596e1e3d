// The first run: a new driver's way to the entry screen through the driver
// page ("Welcome to Quivra"), the agreement, the garage, the controls and
// the tips. Each step's screen is this screen's sub-screen; the buttons under
// it ("exit" or "back" on the left; "next", "agree" or "GO" on the right) are
// this screen's. GO opens the entry screen and writes every settings file;
// "exit" on the first two steps, and Esc, Q or X while no step is open, lead
// to the credits and so end the program (the next start runs the sequence
// again, as "Welcome Z " is still set).
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;

enum FirstRunStep : int32_t {
    FIRST_RUN_CANCELLED = -1,
    FIRST_RUN_DRIVER = 0,
    FIRST_RUN_AGREEMENT = 1,
    FIRST_RUN_GARAGE = 2,
    FIRST_RUN_CONTROLS = 3,
    FIRST_RUN_TIPS = 4,
    FIRST_RUN_FINISHED = 5,
};

// The sequence on its driver step, made current (the step's page is).
Screen* CreateFirstRunScreen(Screen* parent);
// The step a first-run screen shows.
int32_t FirstRunScreenStep(const Screen& screen);

} // namespace qv
