/*
 * Drives SDL2 for the program: opens the video service, owns the windows and their OpenGL
 * contexts, and turns SDL's events into the program's own. SDL events pass through Translate into
 * the queue g_pending, from which PollWindowEvent hands them out one at a time. All state sits in
 * the file-level variables below, so the functions act on one main, one probe and one text window.
 * OpenDisplay must succeed before a window can be made, and CloseDisplay takes down everything
 * built on it. Text crosses between SDL's UTF-8 and the keyboard's code page through two iconv
 * converters that follow g_codePage.
 */
#include "platform/window.h"

#include <SDL.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace qv::platform {
namespace {

bool g_videoOpen = false;
SDL_Window* g_window = nullptr;
SDL_GLContext g_context = nullptr;
SDL_Window* g_probeWindow = nullptr;
SDL_GLContext g_probeContext = nullptr;
// Translated events not yet handed out. One SDL event may add several, and their order here is the
// order the program sees.
std::deque<WindowEvent> g_pending;
int32_t g_codePage = 1252;
bool g_windowed = true;
bool g_textInput = true;
bool g_composing = false; // the input method shows a composition
std::string g_ownClipboard; // without a display
SDL_Window* g_textWindow = nullptr;
std::vector<uint32_t> g_textPicture; // what the text window shows
int32_t g_textPictureWidth = 0;
int32_t g_textPictureHeight = 0;

// Copies the kept picture to the text window's surface. It runs for each new picture and again on
// each expose event, and does nothing without a text window or a picture, so an expose of the main
// window may call it too.
void PresentTextPicture() {
    if (!g_textWindow || g_textPicture.empty()) return;
    // The window owns this surface, so only `source` below is freed.
    SDL_Surface* target = SDL_GetWindowSurface(g_textWindow);
    if (!target) return;
    // This surface borrows the pixels of g_textPicture instead of copying them, so it must be
    // freed before the vector changes. The pitch is in bytes: 4 for each pixel.
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(g_textPicture.data(), g_textPictureWidth, g_textPictureHeight, 32,
                                           g_textPictureWidth * 4, SDL_PIXELFORMAT_RGB888);
    if (!source) return;
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(g_textWindow);
}

// SDL reads these attributes while it creates a window and its context, so both creators call this
// before SDL_CreateWindow. Setting them later would not change a window that exists.
void SetGlAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The device draws into its own back buffer; the window's needs no depth.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
}

// Gives "NAME=value" or "NAME is not set" for OpenDisplay's reason; a variable set to an empty
// text counts as not set.
std::string VariableText(const char* name) {
    const char* value = std::getenv(name);
    return std::string(name) + (value && *value ? std::string("=") + value : std::string(" is not set"));
}

// iconv's name of a Windows code page.
const char* IconvName(int32_t codePage, char* buffer, size_t size) {
    // The four double-byte pages have names of their own; the rest are built from the number, so
    // 1251 gives "CP1251". The result may point into `buffer` and then lives only as long as the
    // caller's array.
    switch (codePage) {
    case 932:
        return "CP932";
    case 936:
        return "GBK";
    case 949:
        return "CP949";
    case 950:
        return "BIG5";
    default:
        std::snprintf(buffer, size, "CP%d", codePage);
        return buffer;
    }
}

// A converter between UTF-8 and the keyboard's code page, opened again when the page changes.
class PageConverter {
public:
    // With `toPage` true the page is the target and only `from` is used; with false the page is
    // the source and only `to` is used. The pointers are kept, not copied, so the names must
    // outlive the converter; string literals do.
    PageConverter(const char* to, const char* from, bool toPage) : to_(to), from_(from), toPage_(toPage) {}
    ~PageConverter() { Close(); }
    iconv_t Get() {
        // SetKeyboardCodePage only stores the number; the change takes effect here, at the next
        // use. A page iconv does not know is remembered as well, so the open is not tried again
        // until the page changes.
        if (page_ != g_codePage) {
            Close();
            char name[16];
            const char* pageName = IconvName(g_codePage, name, sizeof name);
            handle_ = toPage_ ? iconv_open(pageName, from_) : iconv_open(to_, pageName);
            page_ = g_codePage;
        }
        // Clears any shift state left by the previous text, so each caller starts afresh. Callers
        // must still compare the result with iconv's failure value, (iconv_t)-1.
        if (handle_ != kNone) iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        return handle_;
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    void Close() {
        if (handle_ != kNone) iconv_close(handle_);
        handle_ = kNone;
    }
    const char* to_;
    const char* from_;
    bool toPage_;
    iconv_t handle_ = kNone;
    int32_t page_ = 0;
};

PageConverter g_toPage("", "UTF-8", true);
PageConverter g_fromPage("UTF-8", "", false);

// The bytes of one UTF-8 character starting at `text`.
size_t Utf8Length(const char* text, size_t left) {
    // Unsigned, because a lead byte such as 0xE2 would be negative in a signed char and fail every
    // comparison below. `left` must be at least 1, as the first byte is read unchecked.
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte tells the length: 0xE2 gives 3. A stray continuation byte such as 0x82 gives
    // 1, so the caller's loop still moves on, and the minimum below keeps a cut-off character
    // within the text.
    const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(n, left);
}

// UTF-8 as bytes of the keyboard's code page, character by character, so a
// character the page cannot hold drops alone. `each` gets the character's
// index and its bytes (none when it was dropped).
template <typename Fn> void ToKeyboardPage(std::string_view utf8, Fn each) {
    iconv_t converter = g_toPage.Get();
    // Without a converter for the page `each` is never called, so the whole text is lost rather
    // than passed on in the wrong encoding.
    if (converter == reinterpret_cast<iconv_t>(-1)) return;
    int32_t index = 0;
    for (size_t i = 0; i < utf8.size(); ++index) {
        const size_t n = Utf8Length(utf8.data() + i, utf8.size() - i);
        char in[4];
        std::memcpy(in, utf8.data() + i, n);
        char out[8];
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = n, outLeft = sizeof out;
        // A failed character must not leave state behind that would affect the next one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // On failure the output is rewound to empty, but `each` is still called, so the index
        // keeps counting characters. With page 1252, "a" followed by a Cyrillic letter gives index
        // 0 with one byte and index 1 with none. QueueComposition relies on this to match SDL's
        // character positions.
        if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) outPtr = out;
        each(index, std::string_view(out, static_cast<size_t>(outPtr - out)));
        i += n;
    }
}

// Typed text (UTF-8) as bytes of the keyboard's code page, one character event each.
void QueueTypedText(const char* utf8) {
    ToKeyboardPage(utf8, [](int32_t, std::string_view bytes) {
        for (const char c : bytes) {
            WindowEvent e;
            e.kind = WindowEventKind::CHARACTER;
            // The cast keeps bytes above 127 positive: 0xE9 arrives as 233. A double-byte
            // character becomes two events, lead byte first; the bytes 0x82 0xA0 of page 932
            // arrive as 130 and then 160.
            e.character = static_cast<unsigned char>(c);
            g_pending.push_back(e);
        }
    });
}

// The input method's composition: UTF-8 with the selected range [start,
// start + length) counted in characters; the cursor stands at start.
void QueueComposition(std::string_view utf8, int32_t start, int32_t length) {
    // An empty text means the composition has ended. Translate reads this flag to tell a
    // composition's result from plain typing.
    g_composing = !utf8.empty();
    WindowEvent e;
    e.kind = WindowEventKind::COMPOSITION;
    Composition& c = e.composition;
    ToKeyboardPage(utf8, [&](int32_t index, std::string_view bytes) {
        // Taken before the character's bytes are appended, so the cursor is a byte index. Two
        // double-byte characters with start 1 and length 1 give cursor 2 and the attributes 0, 0,
        // 1, 1.
        if (index == start) c.cursor = static_cast<int32_t>(c.text.size());
        const char attribute = index >= start && index < start + length ? 1 : 0;
        c.text.append(bytes);
        // One attribute for each byte, not for each character, keeps `attributes` as long as
        // `text`; a dropped character adds to neither.
        c.attributes.append(bytes.size(), attribute);
    });
    if (start >= static_cast<int32_t>(utf8.size()) || c.cursor > static_cast<int32_t>(c.text.size()))
        c.cursor = static_cast<int32_t>(c.text.size());
    g_pending.push_back(e);
}

// Text of the keyboard's code page as UTF-8; bytes it cannot read are dropped.
std::string FromKeyboardPage(std::string_view text) {
    std::string out;
    iconv_t converter = g_fromPage.Get();
    if (converter == reinterpret_cast<iconv_t>(-1)) return out;
    std::string in(text);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char buffer[256];
    // Each round fills the 256-byte buffer at most once. iconv advances inPtr and inLeft itself,
    // so a full buffer (E2BIG) just leads to another round with the rest of the input.
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
        // Appended before the error is looked at, because the characters converted ahead of a bad
        // byte are already in the buffer.
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            // An unreadable byte (or a lead byte without its trail): skip it.
            ++inPtr;
            --inLeft;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

void QueueCharacter(int32_t character) {
    WindowEvent e;
    e.kind = WindowEventKind::CHARACTER;
    e.character = character;
    g_pending.push_back(e);
}

// The characters Windows derives from keys rather than from typed text.
void QueueDerivedCharacter(const SDL_KeyboardEvent& key, int32_t vk) {
    const SDL_Keymod mod = static_cast<SDL_Keymod>(key.keysym.mod);
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;
    switch (vk) {
    case 8:
        QueueCharacter(ctrl ? 127 : 8); // Ctrl+Backspace deletes a word
        return;
    case 9:
    case 13:
    case 27:
        QueueCharacter(vk);
        return;
    default:
        break;
    }
    // Ctrl with a letter gives the control characters 1 to 26: Ctrl+A gives 1 and Ctrl+Z gives 26.
    if (ctrl && !alt && vk >= 'A' && vk <= 'Z') {
        QueueCharacter(vk - 'A' + 1);
        return;
    }
    // Alt with a digit gives the digit, from the top row or the keypad: keypad 5 is key 101, and
    // '0' + 101 - 96 is '5'. Translate drops SDL's own text for the same digit, so it does not
    // arrive twice.
    if (alt && !ctrl) {
        if (vk >= '0' && vk <= '9')
            QueueCharacter(vk);
        else if (vk >= 96 && vk <= 105)
            QueueCharacter('0' + vk - 96);
    }
}

// The event's window id is not looked at, so the main window and the text window report alike.
void TranslateWindowEvent(const SDL_WindowEvent& w) {
    WindowEvent e;
    switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE:
        e.kind = WindowEventKind::CLOSE;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
    // Minimising usually takes the focus too, so FOCUS_LOST can arrive twice in a row; the same
    // holds for FOCUS_GAINED after a restore.
    case SDL_WINDOWEVENT_MINIMIZED:
        e.kind = WindowEventKind::FOCUS_LOST;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED:
        e.kind = WindowEventKind::FOCUS_GAINED;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        PresentTextPicture();
        return;
    // SDL sends this for size changes made by the program as well as by the user, so
    // SetMainWindowMode can lead to a RESIZED event too.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        e.kind = WindowEventKind::RESIZED;
        e.width = w.data1;
        e.height = w.data2;
        break;
    default:
        return;
    }
    g_pending.push_back(e);
}

// Cases that end in `break` share the push at the bottom; cases that return have queued their own
// events or drop the input.
void Translate(const SDL_Event& event) {
    WindowEvent e;
    switch (event.type) {
    // SDL also sends this when the last window is closed, so one click on the close button may
    // give two CLOSE events.
    case SDL_QUIT:
        e.kind = WindowEventKind::CLOSE;
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int32_t vk = VirtualKeyFor(event.key.keysym.sym, event.key.keysym.scancode);
        // A key without a virtual-key code is dropped whole, both its press and its release.
        if (vk == 0) return;
        e.kind = event.type == SDL_KEYDOWN ? WindowEventKind::KEY_DOWN : WindowEventKind::KEY_UP;
        e.virtualKey = vk;
        e.repeat = event.key.repeat != 0;
        g_pending.push_back(e);
        if (event.type == SDL_KEYDOWN) QueueDerivedCharacter(event.key, vk);
        return;
    }
    case SDL_TEXTINPUT:
        // Digits typed with Alt held come from their keys.
        if ((SDL_GetModState() & KMOD_ALT) != 0 && event.text.text[0] >= '0' && event.text.text[0] <= '9' &&
            event.text.text[1] == '\0')
            return;
        if (g_composing) {
            // The composition's result arrives whole.
            g_composing = false;
            e.kind = WindowEventKind::COMPOSED;
            // The result goes out as one event with all its bytes, instead of one CHARACTER event
            // for each byte.
            ToKeyboardPage(event.text.text, [&](int32_t, std::string_view bytes) { e.composition.text.append(bytes); });
            break;
        }
        QueueTypedText(event.text.text);
        return;
    case SDL_TEXTEDITING:
        QueueComposition(event.edit.text, event.edit.start, event.edit.length);
        return;
    case SDL_TEXTEDITING_EXT:
        QueueComposition(event.editExt.text ? event.editExt.text : "", event.editExt.start, event.editExt.length);
        // SDL hands the extended text over to the receiver, which has to free it. QueueComposition
        // has copied what it needs by now.
        SDL_free(event.editExt.text);
        return;
    case SDL_MOUSEMOTION:
        e.kind = WindowEventKind::MOUSE_MOVE;
        e.x = event.motion.x;
        e.y = event.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const uint8_t b = event.button.button;
        e.button = b == SDL_BUTTON_LEFT ? 1 : b == SDL_BUTTON_RIGHT ? 2 : b == SDL_BUTTON_MIDDLE ? 3 : 0;
        // Other buttons, such as the side buttons, give no event.
        if (e.button == 0) return;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        e.kind = down ? WindowEventKind::BUTTON_DOWN : WindowEventKind::BUTTON_UP;
        e.x = event.button.x;
        e.y = event.button.y;
        // The mouse stays ours while a button is held, also outside the window.
        SDL_CaptureMouse(down || (SDL_GetMouseState(nullptr, nullptr) & ~SDL_BUTTON(b)) != 0 ? SDL_TRUE
                                                                                             : SDL_FALSE);
        break;
    }
    case SDL_MOUSEWHEEL:
        // Purely sideways scrolling has no vertical part and gives no event.
        if (event.wheel.y == 0) return;
        e.kind = WindowEventKind::WHEEL;
        // With a flipped ("natural") direction SDL reports the opposite sign; negating it keeps
        // above 0 meaning up.
        e.wheel = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        break;
    default:
        return;
    }
    g_pending.push_back(e);
}

} // namespace

// Calling it again while open is harmless and leaves `reason` alone. The hints come first because
// SDL reads them while the video service starts.
DisplayOpen OpenDisplay(std::string& reason) {
    if (g_videoOpen) return DisplayOpen::OK;
    // The program watches its own termination signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Compositions of any length arrive whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // The screen saver is kept off only in full screen.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    // A driver named in the environment is the only one tried; otherwise x11 is tried before
    // wayland, and the first that starts is kept.
    if (chosen && *chosen) {
        g_videoOpen = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    } else {
        for (const char* driver : {"x11", "wayland"}) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                g_videoOpen = true;
                break;
            }
        }
    }
    if (!g_videoOpen) {
        reason = VariableText("DISPLAY") + ", " + VariableText("WAYLAND_DISPLAY");
        return DisplayOpen::NO_DISPLAY;
    }
    SDL_EnableScreenSaver();
    // Leaves text input on whatever state SDL's start left it in, so that g_textInput matches. A
    // SetTextInput(false) made before opening does not last.
    SDL_StopTextInput();
    SDL_StartTextInput();
    g_textInput = true;
    return DisplayOpen::OK;
}

// Windows and contexts go before the video service they belong to. Waiting events are discarded,
// so none reaches a later session.
void CloseDisplay() {
    DestroyMainWindow();
    DestroyTextWindow();
    CloseProbeContext();
    if (g_videoOpen) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_videoOpen = false;
    g_pending.clear();
}

bool DisplayIsOpen() {
    return g_videoOpen;
}

int32_t DisplayCount() {
    return g_videoOpen ? std::max(0, SDL_GetNumVideoDisplays()) : 0;
}

std::string DisplayName(int32_t display) {
    const char* name = g_videoOpen ? SDL_GetDisplayName(display) : nullptr;
    return name ? name : "";
}

namespace {
ScreenMode ModeOf(const SDL_DisplayMode& m) {
    ScreenMode out;
    out.width = m.w;
    out.height = m.h;
    out.refreshRate = m.refresh_rate;
    const int bits = static_cast<int>(SDL_BITSPERPIXEL(m.format));
    // Rounds up to the depths ScreenMode knows: a 15-bit format counts as 16. SDL counts only the
    // used bits, so the common format with 8 bits per colour and an unused byte gives 24, not 32.
    out.bitsPerPixel = bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
    return out;
}
} // namespace

// On failure `out` is left as it was.
bool DesktopMode(int32_t display, ScreenMode& out) {
    SDL_DisplayMode m;
    if (!g_videoOpen || SDL_GetDesktopDisplayMode(display, &m) != 0) return false;
    out = ModeOf(m);
    return true;
}

std::vector<ScreenMode> DisplayModes(int32_t display) {
    std::vector<ScreenMode> modes;
    if (!g_videoOpen) return modes;
    const int count = SDL_GetNumDisplayModes(display);
    // SDL returns a negative count on failure, so the loop does not run and the list stays empty.
    // Modes that differ only in pixel format may appear as equal entries.
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) == 0) modes.push_back(ModeOf(m));
    }
    return modes;
}

bool OpenProbeContext() {
    if (!g_videoOpen) return false;
    // A probe left from an earlier call is replaced, not reused.
    CloseProbeContext();
    SetGlAttributes();
    g_probeWindow = SDL_CreateWindow("Quivra", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!g_probeWindow) return false;
    g_probeContext = SDL_GL_CreateContext(g_probeWindow);
    if (!g_probeContext) {
        CloseProbeContext();
        return false;
    }
    return true;
}

// Also cleans up after a half-made probe, so either part may be missing.
void CloseProbeContext() {
    if (g_probeContext) SDL_GL_DeleteContext(g_probeContext);
    if (g_probeWindow) SDL_DestroyWindow(g_probeWindow);
    g_probeContext = nullptr;
    g_probeWindow = nullptr;
    // Deleting the probe leaves no context current; if the main window exists, drawing goes back
    // to its context.
    if (g_window && g_context) SDL_GL_MakeCurrent(g_window, g_context);
}

namespace {

// The window where it was put while it fits on its display, else moved just
// far enough in: a part beyond the display's edge could never be clicked.
void KeepMainWindowOnDisplay() {
    SDL_Rect bounds{};
    // SDL gives a negative index when it cannot tell the display; the first display is used then.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(g_window));
    if (SDL_GetDisplayUsableBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(g_window, &x, &y);
    SDL_GetWindowSize(g_window, &w, &h);
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow. On a usable width of 1920 starting at 0, a 1280 wide window at 800 moves to 640,
    // while a 2000 wide one goes to 0 and runs over the right edge.
    const int fittedX = std::clamp(x, bounds.x, std::max(bounds.x, bounds.x + bounds.w - w));
    const int fittedY = std::clamp(y, bounds.y, std::max(bounds.y, bounds.y + bounds.h - h));
    if (fittedX != x || fittedY != y) SDL_SetWindowPosition(g_window, fittedX, fittedY);
}

} // namespace

bool CreateMainWindow(const char* title, int32_t width, int32_t height) {
    if (!g_videoOpen) return false;
    // An existing window is kept as it is; the title and size of this call are then ignored.
    if (g_window) return true;
    SetGlAttributes();
    g_window = SDL_CreateWindow(title, 64, 32, std::max(width, 1), std::max(height, 1),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!g_window) return false;
    g_context = SDL_GL_CreateContext(g_window);
    if (!g_context) {
        // Without a context the window goes too, so g_window is never set alone and
        // MainWindowExists means a window that can be drawn to.
        SDL_DestroyWindow(g_window);
        g_window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(g_window, g_context);
    g_windowed = true;
    // Done while the window is still hidden, so it is not seen to jump.
    KeepMainWindowOnDisplay();
    return true;
}

bool MainWindowExists() {
    return g_window != nullptr;
}

void ShowMainWindow() {
    if (!g_window) return;
    SDL_ShowWindow(g_window);
    SDL_RaiseWindow(g_window);
}

void SetMainWindowMode(bool windowed, int32_t width, int32_t height, int32_t refreshRate) {
    if (!g_window) return;
    if (windowed) {
        // Full screen is left first, since SDL does not apply the resizable state to a full-screen
        // window.
        if (!g_windowed) SDL_SetWindowFullscreen(g_window, 0);
        SDL_SetWindowResizable(g_window, SDL_TRUE);
        SDL_SetWindowSize(g_window, width, height);
        KeepMainWindowOnDisplay();
        SDL_EnableScreenSaver();
    } else {
        SDL_DisplayMode mode{};
        mode.w = width;
        mode.h = height;
        mode.refresh_rate = refreshRate;
        SDL_DisplayMode closest;
        const int display = std::max(0, SDL_GetWindowDisplayIndex(g_window));
        // If SDL finds no mode close enough, the window keeps the full-screen mode it had and
        // still goes full screen below.
        if (SDL_GetClosestDisplayMode(display, &mode, &closest)) SDL_SetWindowDisplayMode(g_window, &closest);
        SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN);
        SDL_DisableScreenSaver();
    }
    g_windowed = windowed;
}

bool MainWindowClientSize(int32_t& width, int32_t& height) {
    if (!g_window) return false;
    SDL_GetWindowSize(g_window, &width, &height);
    return true;
}

bool MainWindowDrawableSize(int32_t& width, int32_t& height) {
    if (!g_window) return false;
    SDL_GL_GetDrawableSize(g_window, &width, &height);
    return true;
}

void SwapMainWindow() {
    if (g_window) SDL_GL_SwapWindow(g_window);
}

void SetSwapInterval(int32_t interval) {
    // SDL applies the interval to the context that is current at the time of the call, so the main
    // one has to be current.
    if (g_context) SDL_GL_SetSwapInterval(interval);
}

void SetCursorGrab(bool grab) {
    if (g_window) SDL_SetWindowGrab(g_window, grab ? SDL_TRUE : SDL_FALSE);
}

void ShowMouseCursor(bool shown) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

bool MouseCursorShown() {
    return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

void CentreMouseCursor() {
    if (!g_window) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(g_window, &width, &height);
    // SDL reports the warp as mouse motion, so a MOUSE_MOVE event to the middle may follow.
    SDL_WarpMouseInWindow(g_window, width / 2, height / 2);
}

void DestroyMainWindow() {
    // The context goes before its window, and both pointers are cleared, so a second call does
    // nothing and CreateMainWindow can start anew.
    if (g_context) SDL_GL_DeleteContext(g_context);
    if (g_window) SDL_DestroyWindow(g_window);
    g_context = nullptr;
    g_window = nullptr;
}

void MakeMainContextCurrent() {
    if (g_window && g_context) SDL_GL_MakeCurrent(g_window, g_context);
}

bool CreateTextWindow(const char* title, int32_t width, int32_t height) {
    if (!g_videoOpen) return false;
    if (g_textWindow) return true;
    g_textWindow = SDL_CreateWindow(title, 64, 32, std::max(width, 1), std::max(height, 1), SDL_WINDOW_SHOWN);
    return g_textWindow != nullptr;
}

bool TextWindowExists() {
    return g_textWindow != nullptr;
}

void ShowTextPicture(const uint32_t* pixels, int32_t width, int32_t height) {
    if (!g_textWindow || width <= 0 || height <= 0) return;
    // The pixels are copied, so the caller may reuse its buffer at once; it must hold width *
    // height of them. Widening before the multiplication keeps a large picture from overflowing 32
    // bits.
    g_textPicture.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    g_textPictureWidth = width;
    g_textPictureHeight = height;
    PresentTextPicture();
}

void DestroyTextWindow() {
    if (g_textWindow) SDL_DestroyWindow(g_textWindow);
    g_textWindow = nullptr;
    g_textPicture.clear();
}

// SDL is asked only when the queue is empty, and events that translate to nothing are skipped
// until one does or SDL has no more. Ctrl+A thus gives KEY_DOWN 65 on one call and CHARACTER 1 on
// the next.
bool PollWindowEvent(WindowEvent& out) {
    if (!g_videoOpen) return false;
    SDL_Event event;
    while (g_pending.empty() && SDL_PollEvent(&event)) Translate(event);
    if (g_pending.empty()) return false;
    out = g_pending.front();
    g_pending.pop_front();
    return true;
}

void SetKeyboardCodePage(int32_t codePage) {
    // Events already in the queue keep the bytes of the old page.
    g_codePage = codePage;
}

int32_t KeyboardCodePage() {
    return g_codePage;
}

void SetTextInput(bool on) {
    if (on == g_textInput) return;
    g_textInput = on;
    // A composition cut off by the switch must not make the next typed text arrive as COMPOSED.
    g_composing = false;
    if (!g_videoOpen) return;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

bool TextInputOn() {
    return g_textInput;
}

void SetTextInputRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_videoOpen) return;
    SDL_Rect rect{x, y, width, height};
    SDL_SetTextInputRect(&rect);
}

std::string ClipboardText() {
    std::string utf8;
    if (g_videoOpen) {
        if (char* text = SDL_GetClipboardText()) {
            utf8 = text;
            SDL_free(text);
        }
    } else {
        // The program's own clipboard is kept in UTF-8 as well, so a change of code page between
        // copying and pasting still converts correctly.
        utf8 = g_ownClipboard;
    }
    std::string out;
    ToKeyboardPage(utf8, [&](int32_t, std::string_view bytes) { out.append(bytes); });
    return out;
}

bool SetClipboardText(std::string_view text) {
    const std::string utf8 = FromKeyboardPage(text);
    if (!g_videoOpen) {
        g_ownClipboard = utf8;
        return true;
    }
    // SDL takes a zero-terminated text, so anything after a zero byte is not copied.
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

int32_t VirtualKeyFor(int32_t sdlKeycode, int32_t sdlScancode) {
    // Letters and digits by what the key types, so a layout's letters hold.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return 'A' + (sdlKeycode - SDLK_a);
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return '0' + (sdlKeycode - SDLK_0);
    const auto s = static_cast<SDL_Scancode>(sdlScancode);
    // Reached when the key types no Latin letter or digit: on a Cyrillic layout the key in the A
    // position still gives 'A', and on a French one the top-row key that types "&" gives '1'.
    // Testing the position first would override the layout's own letters.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return 'A' + (s - SDL_SCANCODE_A);
    // SDL numbers these 1 to 9 and then 0, so 0 needs its own test; the same goes for the keypad,
    // whose 0 is in the switch below.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return '1' + (s - SDL_SCANCODE_1);
    if (s == SDL_SCANCODE_0) return '0';
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return 112 + (s - SDL_SCANCODE_F1);
    // Keypad digits give 97 to 105 whatever the state of Num Lock, which is not looked at.
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return 97 + (s - SDL_SCANCODE_KP_1);
    switch (s) {
    case SDL_SCANCODE_BACKSPACE:
        return 8;
    case SDL_SCANCODE_TAB:
        return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return 13;
    // Left and right share one code here, so the program cannot tell them apart; the same holds
    // for Ctrl and Alt.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return 16;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return 17;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return 18;
    case SDL_SCANCODE_PAUSE:
        return 19;
    case SDL_SCANCODE_CAPSLOCK:
        return 20;
    case SDL_SCANCODE_ESCAPE:
        return 27;
    case SDL_SCANCODE_SPACE:
        return 32;
    case SDL_SCANCODE_PAGEUP:
        return 33;
    case SDL_SCANCODE_PAGEDOWN:
        return 34;
    case SDL_SCANCODE_END:
        return 35;
    case SDL_SCANCODE_HOME:
        return 36;
    case SDL_SCANCODE_LEFT:
        return 37;
    case SDL_SCANCODE_UP:
        return 38;
    case SDL_SCANCODE_RIGHT:
        return 39;
    case SDL_SCANCODE_DOWN:
        return 40;
    case SDL_SCANCODE_PRINTSCREEN:
        return 44;
    case SDL_SCANCODE_INSERT:
        return 45;
    case SDL_SCANCODE_DELETE:
        return 46;
    case SDL_SCANCODE_LGUI:
        return 91;
    case SDL_SCANCODE_RGUI:
        return 92;
    case SDL_SCANCODE_APPLICATION:
        return 93;
    case SDL_SCANCODE_KP_0:
        return 96;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 106;
    case SDL_SCANCODE_KP_PLUS:
        return 107;
    case SDL_SCANCODE_KP_MINUS:
        return 109;
    case SDL_SCANCODE_KP_PERIOD:
        return 110;
    case SDL_SCANCODE_KP_DIVIDE:
        return 111;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 144;
    case SDL_SCANCODE_SCROLLLOCK:
        return 145;
    // Punctuation goes by position on a US keyboard, not by the character the layout types there.
    case SDL_SCANCODE_SEMICOLON:
        return 186;
    case SDL_SCANCODE_EQUALS:
        return 187;
    case SDL_SCANCODE_COMMA:
        return 188;
    case SDL_SCANCODE_MINUS:
        return 189;
    case SDL_SCANCODE_PERIOD:
        return 190;
    case SDL_SCANCODE_SLASH:
        return 191;
    case SDL_SCANCODE_GRAVE:
        return 192;
    case SDL_SCANCODE_LEFTBRACKET:
        return 219;
    case SDL_SCANCODE_BACKSLASH:
        return 220;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 221;
    case SDL_SCANCODE_APOSTROPHE:
        return 222;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 226;
    default:
        return 0;
    }
}

} // namespace qv::platform
