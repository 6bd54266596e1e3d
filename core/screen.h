// Screens: every interactive page of the program (intro, entry menu, race
// setup, garage, options, modal dialogs, the running game...) begins with a
// Screen header.
//
// Screens form a chain: the main loop runs one top-level screen, and each
// screen runs its one open sub-screen itself. The current screen, the most
// recently created one that has not closed, receives the keys, characters and
// mouse events of the main window (core/keys.h).
//
// Every frame function follows the same order:
//   1. alive clear: free the screen and return null (the parent's sub-screen
//      slot then becomes null through RunSubScreen);
//   2. RunSubScreen(this);
//   3. ScreenIsBlocked(this): return this without drawing;
//   4. draw, act, and return this or another screen to replace it.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;

// What a screen's mouse function gets, in the order the window fills it.
struct MouseState {
    int32_t moveX = 0; // pixels; 0 when the position is outside the back buffer
    int32_t moveY = 0;
    int32_t leftHeld = 0;
    int32_t rightHeld = 0;
    int32_t click = 0;   // 0 none, 1 left, 2 right; +4 with Ctrl, +8 with Shift
    int32_t wheel = 0;   // 0, 1 up, 2 down
    int32_t release = 0; // 0 none, 1 left, 2 right
    int32_t pixelX = 0;  // the pointer in back-buffer pixels
    int32_t pixelY = 0;
    float x = 0; // the same in the interface's screen units (-1..1, y downward)
    float y = 0;
};

// Returns the screen to run next: itself, another screen, or null (closed).
using ScreenFrameFn = Screen* (*)(Screen* screen);
// A character code, a virtual-key code (wantsKeyDown) or a special code 256..270.
using ScreenKeyFn = void (*)(Screen* screen, int32_t key);
using ScreenMouseFn = void (*)(Screen* screen, const MouseState& mouse);

// The first part of every screen object: screens derive from it.
struct Screen {
    Screen* parent = nullptr;    // becomes current again when this one closes
    Screen* subScreen = nullptr; // the open sub-screen, or null
    uint8_t alive = 0;           // 1 from InitScreen until CloseScreen
    uint8_t wantsKeyDown = 0;    // key function gets virtual-key codes; never without graphics
    const char* name = nullptr;  // also the background picture's key; may be null
    ScreenFrameFn frame = nullptr;
    ScreenKeyFn key = nullptr;
    ScreenMouseFn mouse = nullptr;
};

// The screen that receives input, or null.
extern Screen* g_currentScreen;

// Fills the header. A screen made while a key-down is being delivered that
// does not take key-downs swallows the character of the same key press.
// Constructors call it first, then SetCurrentScreen on themselves.
Screen* InitScreen(Screen* screen, Screen* parent, ScreenFrameFn frameFn, ScreenKeyFn keyFn,
                   ScreenMouseFn mouseFn, const char* name, bool wantsKeyDown);
// Makes the screen current and shows its background picture; returns the
// picture's result, 0 for a null screen or name.
int32_t SetCurrentScreen(Screen* screen);
// Ends a replay bar drag; a non-null sub becomes the screen's sub-screen. Returns sub.
Screen* OpenSubScreen(Screen* screen, Screen* sub);
// Runs the open sub-screen's frame and keeps its result (null when it closed).
void RunSubScreen(Screen* screen);
// Makes the parent current and clears alive; the screen frees itself on its next frame.
int32_t CloseScreen(Screen* screen);
// Drops the sub-screen, ends a modal dialog and makes the screen current again.
void ReturnToScreen(Screen* screen);
// True while a sub-screen is open or nothing may be drawn; while a leave is
// pending it also closes the screen.
bool ScreenIsBlocked(Screen* screen);

// A message over the screen: a modal message box, or a system message line
// when there is no screen or the screen already has a sub-screen.
void ShowScreenMessage(Screen* screen, const char* text);
// The text and a file's path joined by one blank, the path as the user finds
// it on disk ("Could not open file : data/veh/MHA.vob").
void ShowScreenMessagePair(Screen* screen, const char* text, const char* path);

// What the screen framework asks of the interface and graphics above it.
// app/ fills it in at start-up (app/subsystem_wiring.cpp); until then a
// screen has no background picture and messages over screens are not shown.
class ScreenListener {
public:
    virtual ~ScreenListener() = default;
    // Shows the message over the screen (see ShowScreenMessage).
    virtual void ShowMessage(Screen* screen, const char* text) = 0;
    // The named screen became current: shows its background picture (null:
    // none) and returns the picture's result.
    virtual int32_t ShowBackgroundPicture(const char* screenName) = 0;
    // A sub-screen is about to open: a drag of the replay bar ends.
    virtual void SubScreenOpening() = 0;
};
void SetScreenListener(ScreenListener* listener);

} // namespace qv
