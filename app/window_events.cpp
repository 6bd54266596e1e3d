/*
 * Drains the platform's event queue and turns each event into a change of shared input state or a
 * call to another module. Mouse events update g_mouse, the key table and the driving controls'
 * pointer, then go to the current screen's mouse handler if it has one. Key and character events
 * go straight to the key dispatch, and a close only files a leave request. There are two pumps:
 * the full one, and a console one that handles just close, keys and characters.
 */
#include "app/window_events.h"

#include "app/input_devices.h"
#include "app/key_dispatch.h"
#include "core/colours.h"
#include "core/debug_log.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/main_window.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/program_state.h"
#include "gfx/graphics_engine.h"
#include "gfx/interface_textures.h"
#include "gfx/render_engine.h"
#include "platform/window.h"
#include "ui/control_list.h"
#include "ui/ime_input.h"
#include "ui/interface_geometry.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/controls/driving_controls.h"

namespace qv {

// Outlives the single event: movement is measured against the position kept here, and the
// held-button flags in its state last until the matching release.
MouseTracking g_mouse;

namespace {

// Keys are released here because a key let go while another window has the focus may send no
// key-up to this one, which would leave it held.
void Deactivate() {
    ReleaseAllKeys();
    g_mainWindow.appInactive = 1;
    FreeControllers();
}

// Only flags the input restart, so the controllers freed on deactivation are not reopened within
// this call.
void Activate() {
    g_mainWindow.appInactive = 0;
    g_mainWindow.inputRestartRequest = 1;
    RequestTextureRebuild();
}

// Position updates from a mouse event at client (x, y): inside the back
// buffer the movement and both positions follow, outside the movement is 0.
void TakePosition(int32_t x, int32_t y) {
    const RenderEngine& e = g_renderEngine;
    MouseState& m = g_mouse.state;
    g_drivingControls.pointerWidth = e.width;
    g_drivingControls.pointerHeight = e.height;
    // Half-open range: with a width of 800, x = 799 is inside and x = 800 is outside.
    if (x >= 0 && y >= 0 && x < e.width && y < e.height) {
        g_drivingControls.pointerX = x;
        g_drivingControls.pointerY = y;
        // The movement must be taken before the stored position is overwritten, or it would be 0
        // every time.
        m.moveX = x - g_mouse.pixelX;
        m.moveY = y - g_mouse.pixelY;
        g_mouse.pixelX = x;
        g_mouse.pixelY = y;
        SetMouseAxisPosition(x, y);
        // Screen units of the interface rectangle, as the controls are drawn.
        PixelToInterfaceUnits(static_cast<float>(x), static_cast<float>(y), g_mouse.x, g_mouse.y);
        SetInterfacePointer(g_mouse.x, g_mouse.y);
    } else {
        // The last inside position stays. A pointer that left at x = 790 and comes back at x = 700
        // reports a movement of -90.
        m.moveX = 0;
        m.moveY = 0;
    }
}

// clickOrRelease is the button number, or 0 for moves and the wheel. Only the left button, pressed
// or released, is logged, so the null word of the other calls is never formatted.
void DeliverMouse(int32_t clickOrRelease, const char* word) {
    Screen* screen = g_currentScreen;
    if (!screen) return;
    MouseState& m = g_mouse.state;
    m.pixelX = g_mouse.pixelX;
    m.pixelY = g_mouse.pixelY;
    m.x = g_mouse.x;
    m.y = g_mouse.y;
    // A debugging aid: deb.log only, never over the screen.
    if (clickOrRelease == 1)
        LogF(msg::MouseClickLine, word, g_mouse.pixelX, g_mouse.pixelY, static_cast<double>(g_mouse.x),
             static_cast<double>(g_mouse.y));
    if (screen->mouse) screen->mouse(screen, g_mouse.state);
}

void HandleMouse(const platform::WindowEvent& event) {
    MouseState& m = g_mouse.state;
    // These three describe one event only. Without the reset, a plain move after a click would
    // deliver the click again.
    m.click = 0;
    m.wheel = 0;
    m.release = 0;
    switch (event.kind) {
    case platform::WindowEventKind::WHEEL:
        if (event.wheel > 0) {
            g_keys.keyDown[KEYSTATE_WHEEL_UP] = 1;
            m.wheel = 1;
        } else {
            g_keys.keyDown[KEYSTATE_WHEEL_DOWN] = 1;
            m.wheel = 2;
        }
        m.moveX = m.moveY = 0;
        DeliverMouse(0, nullptr);
        return;
    case platform::WindowEventKind::MOUSE_MOVE:
        g_mouse.inClient = 1;
        TakePosition(event.x, event.y);
        DeliverMouse(0, nullptr);
        return;
    default:
        break;
    }
    const bool down = event.kind == platform::WindowEventKind::BUTTON_DOWN;
    if (event.button == 3) {
        // The middle button is only a key.
        g_keys.keyDown[KEYSTATE_MOUSE_MIDDLE] = down ? 1 : 0;
        return;
    }
    // The position comes first, so the screen gets the click at the place of the press even if no
    // move event came before it.
    TakePosition(event.x, event.y);
    const int32_t button = event.button; // 1 left, 2 right
    g_keys.keyDown[button] = down ? 1 : 0;
    (button == 1 ? m.leftHeld : m.rightHeld) = down ? 1 : 0;
    // The modifiers are added to the button: left with Ctrl and Shift gives 1 + 4 + 8 = 13, right
    // with Shift gives 10. A release carries the bare button number.
    if (down)
        m.click = button + (g_keys.ctrlDown ? 4 : 0) + (g_keys.shiftDown ? 8 : 0);
    else
        m.release = button;
    DeliverMouse(button, down ? msg::MouseClickWord : msg::MouseReleaseWord);
}

} // namespace

void FollowTextInput() {
    if (g_graphicsOn == 0) return;
    const Screen* screen = g_currentScreen;
    // With no current screen, text input is off.
    const bool on = screen && !screen->wantsKeyDown;
    // The key press that opened a typing screen typed nothing: no character to swallow.
    if (on && !platform::TextInputOn()) g_keys.swallowNextChar = 0;
    // Must follow the TextInputOn test above, which detects the change from off to on by the old
    // setting.
    platform::SetTextInput(on);
}

void PumpWindowEvents() {
    platform::WindowEvent event;
    while (platform::PollWindowEvent(event)) {
        switch (event.kind) {
        // The loop carries on after the request, so events queued behind the close are still
        // handled.
        case platform::WindowEventKind::CLOSE:
            RequestLeave(0);
            break;
        case platform::WindowEventKind::FOCUS_LOST:
            Deactivate();
            break;
        case platform::WindowEventKind::FOCUS_GAINED:
            Activate();
            break;
        case platform::WindowEventKind::RESIZED:
            ResizeGraphicsWindow();
            break;
        case platform::WindowEventKind::KEY_DOWN:
            HandleKeyDown(event.virtualKey, ORIGIN_FUNCTION_KEY);
            break;
        case platform::WindowEventKind::KEY_UP:
            HandleKeyUp(event.virtualKey);
            break;
        case platform::WindowEventKind::CHARACTER:
            HandleCharacter(event.character);
            break;
        case platform::WindowEventKind::COMPOSITION:
            TakeComposition(event.composition);
            break;
        // The cast keeps bytes above 127 positive where char is signed: 0xE9 arrives as 233, not
        // -23.
        case platform::WindowEventKind::COMPOSED:
            // Outside an entry the text is typed as any other.
            if (!TakeCompositionResult(event.composition.text.c_str()))
                for (const char c : event.composition.text) HandleCharacter(static_cast<unsigned char>(c));
            break;
        case platform::WindowEventKind::MOUSE_MOVE:
        case platform::WindowEventKind::BUTTON_DOWN:
        case platform::WindowEventKind::BUTTON_UP:
        case platform::WindowEventKind::WHEEL:
            HandleMouse(event);
            break;
        case platform::WindowEventKind::NONE:
            break;
        }
    }
}

void PumpConsoleEvents() {
    platform::WindowEvent event;
    while (platform::PollWindowEvent(event)) {
        switch (event.kind) {
        case platform::WindowEventKind::CLOSE:
            RequestLeave(0);
            break;
        case platform::WindowEventKind::KEY_DOWN:
            HandleKeyDown(event.virtualKey, ORIGIN_FUNCTION_KEY);
            break;
        case platform::WindowEventKind::KEY_UP:
            HandleKeyUp(event.virtualKey);
            break;
        case platform::WindowEventKind::CHARACTER:
            HandleCharacter(event.character);
            break;
        // Other kinds are still taken off the queue, just without effect.
        default:
            break;
        }
    }
}

} // namespace qv
