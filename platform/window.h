// The program's one window on the display server (SDL2): its creation, its
// OpenGL context (the render device in gfx/gl/ draws through it), the swap,
// the display's modes, and its events turned into the program's input model:
// Windows virtual-key codes, characters of the keyboard's code page, mouse
// positions and buttons, close, focus and size changes, the system input
// method's composition; and the clipboard's text.
//
// The window service is never started when the program runs without
// graphics. Only SDL's x11 and wayland drivers (or the one SDL_VIDEODRIVER
// names) are used: a run without a display says so instead of drawing
// nowhere. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

enum class DisplayOpen { OK, NO_DISPLAY };

// Starts the video service. NO_DISPLAY: no display server could be reached;
// `reason` then names the display variables that were looked at.
DisplayOpen OpenDisplay(std::string& reason);
void CloseDisplay();
bool DisplayIsOpen();

struct ScreenMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;  // 0 unknown
    int32_t bitsPerPixel = 0; // 16, 24 or 32
    friend bool operator==(const ScreenMode&, const ScreenMode&) = default;
};

int32_t DisplayCount();
std::string DisplayName(int32_t display);
bool DesktopMode(int32_t display, ScreenMode& out);
std::vector<ScreenMode> DisplayModes(int32_t display);

// A hidden window with a GL 3.3 core context, current until closed: what the
// render device reads the context's limits through before the main window
// exists. False when no such context can be made.
bool OpenProbeContext();
void CloseProbeContext();

// Creates the window "title" at the given client size with its GL 3.3 core
// context current; hidden until ShowMainWindow. False when it cannot be made.
bool CreateMainWindow(const char* title, int32_t width, int32_t height);
bool MainWindowExists();
void ShowMainWindow();
// Windowed (resizable, client size width x height) or full screen at the mode.
void SetMainWindowMode(bool windowed, int32_t width, int32_t height, int32_t refreshRate);
bool MainWindowClientSize(int32_t& width, int32_t& height);
// The drawable's size in pixels (what the default framebuffer holds).
bool MainWindowDrawableSize(int32_t& width, int32_t& height);
void SwapMainWindow();
void SetSwapInterval(int32_t interval);
// Clips the cursor to the window (a grab) or frees it.
void SetCursorGrab(bool grab);
// Shows or hides the pointer over the window.
void ShowMouseCursor(bool shown);
bool MouseCursorShown();
// Moves the pointer to the middle of the window's client area.
void CentreMouseCursor();
void DestroyMainWindow();
// Makes the window's context current on this thread (it is after creation).
void MakeMainContextCurrent();

// The console window of a host without graphics: a fixed-size window with no
// GL context whose client area shows a picture of 0x00RRGGBB pixels (rows top
// first). The picture is kept and shown again whenever the window is
// uncovered. Its events arrive through PollWindowEvent.
bool CreateTextWindow(const char* title, int32_t width, int32_t height);
bool TextWindowExists();
void ShowTextPicture(const uint32_t* pixels, int32_t width, int32_t height);
void DestroyTextWindow();

enum class WindowEventKind : uint8_t {
    NONE,
    CLOSE,        // the close button or the window manager's close
    FOCUS_LOST,   // deactivated or minimised
    FOCUS_GAINED, // activated and not minimised
    RESIZED,      // the client size changed: width, height
    KEY_DOWN,     // virtual key (repeat: an automatic repeat)
    KEY_UP,       // virtual key
    CHARACTER,    // one byte of the keyboard's code page
    MOUSE_MOVE,   // x, y client pixels
    BUTTON_DOWN,  // button 1 left, 2 right, 3 middle; x, y
    BUTTON_UP,
    WHEEL,       // wheel: > 0 up, < 0 down
    COMPOSITION, // the input method's composition changed: composition (empty: it ended)
    COMPOSED,    // a composition was finished: its text in composition.text
};

// The text an input method is composing, in the keyboard's code page.
struct Composition {
    std::string text;       // bytes of the keyboard's code page
    std::string attributes; // one per byte: 1 in the range the input method has selected, else 0
    int32_t cursor = 0;     // byte index of the composition's cursor
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::NONE;
    int32_t virtualKey = 0;
    bool repeat = false;
    int32_t character = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t button = 0;
    int32_t wheel = 0;
    int32_t width = 0;
    int32_t height = 0;
    Composition composition;
};

// The next event of the window, false when none is waiting. One display
// event may give several window events (a key and the character Windows
// derives from it).
bool PollWindowEvent(WindowEvent& out);

// The code page (Windows numbering: 1252, 1251, 932, ...) typed characters
// are converted to; characters it cannot hold are dropped.
void SetKeyboardCodePage(int32_t codePage);
int32_t KeyboardCodePage();

// Typed text: characters and compositions arrive only while it is on. The
// program turns it on exactly while a screen takes characters, so game keys
// never reach an input method. On after the display opens.
void SetTextInput(bool on);
bool TextInputOn();
// Where the input method puts its candidate window: a rectangle in client pixels.
void SetTextInputRect(int32_t x, int32_t y, int32_t width, int32_t height);

// The clipboard's text in the keyboard's code page (characters the page
// cannot hold are dropped; line ends stay); empty when it holds none.
// Without a display the clipboard is the program's own.
std::string ClipboardText();
// Puts text of the keyboard's code page on the clipboard; false when it could not.
bool SetClipboardText(std::string_view text);

// Windows virtual-key code of a key by the display layer's key code and scan
// code; 0 when the key has none. Tests reach it by key names
// (platform/window_event_injection.h).
int32_t VirtualKeyFor(int32_t sdlKeycode, int32_t sdlScancode);

} // namespace qv::platform
