// Starting and stopping the game controllers and the head tracker: at
// start-up, after the window is activated again (the input restart at the
// end of a loop pass, also asked for by a device added or removed) and at
// shutdown. Controllers exist only with graphics. Main thread only.
#pragma once

namespace qv {

// Starts the controllers. The first call of the program's life loads the
// controls file of the controller; every later one starts force feedback,
// and when the controllers changed the controls file's name, saves the old
// file and loads the new one.
void StartControllers();
void FreeControllers();
// Loads the head tracker when it is not loaded (state 2) and logs the result.
void StartHeadTracker();
// The end-of-pass input restart when one was asked for.
void TakeInputRestartRequest();

} // namespace qv
