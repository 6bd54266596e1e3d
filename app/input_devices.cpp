/*
 * Starts and stops the controllers and the head tracker, and serves the restart request left in
 * g_mainWindow. A restart runs both start functions again, so they are written to be called
 * repeatedly and keep what they need in globals.
 */
#include "app/input_devices.h"

#include "core/debug_log.h"
#include "core/main_window.h"
#include "core/program_state.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/controls/head_tracker.h"

namespace qv {

namespace {

// Set by the first StartControllers call that runs with graphics on, and never cleared.
bool g_controlsFileLoaded = false;
// The controller gear-shift mode whose shifter takes a force of its own.
constexpr uint8_t kForceFeedbackShifter = 3;

} // namespace

void StartControllers() {
    if (g_graphicsOn == 0) return;
    if (InitControllerInput() != 0) LogLine("Could not initialise DirectInput");
    if (!g_controlsFileLoaded) {
        g_controlsFileLoaded = true;
        LoadControlsFile();
        return;
    }
    // Force feedback and the renamed-file check need a working controller input, so they are
    // skipped without one.
    if (g_controllerTables.state == CONTROLLER_INPUT_NONE) return;
    ReloadControlsFileIfRenamed();
    if (InitForceFeedback(g_driverProfile.gearShiftMode == kForceFeedbackShifter) != 0)
        LogLine("Could not initialise FF");
}

void FreeControllers() {
    if (g_graphicsOn != 0) ShutdownControllerInput();
}

void StartHeadTracker() {
    if (g_headTrackerState != HEAD_TRACKER_NOT_LOADED) return;
    g_headTrackerState = LoadHeadTracker();
    if (g_headTrackerState == HEAD_TRACKER_NOT_LOADED) {
        LogLine("head tracker not initialised");
    } else if (g_headTrackerState == HEAD_TRACKER_RUNNING) {
        LogLine("head tracker initialised");
        // A tracker that starts in the middle of a game has its stream started here.
        if (GameSessionRunning()) StartHeadTrackerStream();
    }
}

void TakeInputRestartRequest() {
    if (g_mainWindow.inputRestartRequest == 0) return;
    // Cleared before the work, so a request raised during the restart is kept for the next pass.
    g_mainWindow.inputRestartRequest = 0;
    StartHeadTracker();
    StartControllers();
}

} // namespace qv
