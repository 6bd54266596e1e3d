// The graphics engine's start and end as the program's start-up and shutdown
// call them, the main loop's frame (background modes, the device check that
// begins the scene) and the switches of the display.
//
// Pre-initialisation finds a render device backend and its adapters; the
// program installs the backend (`SetDeviceFactory`) before it. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

enum PreinitResult : int32_t {
    PREINIT_OK = 0,
    PREINIT_NO_DEVICE = -1,       // no usable render device
    PREINIT_NO_DISPLAY_MODE = -2, // no usable display mode
};

// Pre-initialises with hardware vertex processing allowed and card_cfg.txt's
// depth class and adapter; the choices go back into the card settings.
int32_t PreinitRenderEngine();

// Creates the device on the main window at the back-buffer size recorded by
// start-up (`SetRecordedWindowSize`): 1 done, 0 failed ("Could not initialise
// QVRE" logged).
int32_t InitialiseGraphics();
void ShutdownGraphics();
void SetRecordedWindowSize(int32_t width, int32_t height);
// Reads the device's limits once it exists and lowers the options it cannot
// honour; returns whether compressed textures are used.
bool ProbeGraphicsCaps();
// Shows "Screen dimensions changed :" and the reason when the back buffer's
// size differs from the last one shown.
void LogScreenDimensions(const char* reason);
// The window's client size changed.
int32_t ResizeGraphicsWindow();
// 1 when this adapter cannot show a window (never on this window system).
int32_t CheckWindowedModeBlocked();
// Full screen at mode `modeIndex` of the adapter's list; returns 1.
int32_t GoFullScreen(int32_t modeIndex);
// A window of the recorded size, at most the desktop less 128 x 96; 0 when blocked.
int32_t GoToWindow();
// The last back-buffer size shown by LogScreenDimensions (tests).
int32_t RecordedWindowWidth();
int32_t RecordedWindowHeight();

// 1 while the device is lost, 0 when the scene began.
int32_t BeginDeviceFrame();

// Frame background modes: 0 and 1 an interface frame (cleared to black, the
// background picture), 2 the race view starts its own frame, 3 the track's
// clear colour.
void ResetFrameBackgroundModes();
void PushFrameBackgroundMode(int32_t mode);
void PopFrameBackgroundMode();
void InsertFrameBackgroundMode(int32_t mode);
void RemoveFrameBackgroundMode();
int32_t TopFrameBackgroundMode();
// The main loop clears the frame-started flag at the start of every pass.
void ClearFrameStarted();
bool FrameStarted();
// The pass's lost-device flag.
bool FrameDeviceLost();
void StartFrameByMode();
void EnsureFrameStarted();

} // namespace qv
