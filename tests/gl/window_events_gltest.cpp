// The window's events as the program sees them: display events pushed into
// SDL's queue (Xvfb has no window manager, so nothing waits for focus).
#include "app/window_events.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/main_window.h"
#include "core/screen.h"
#include "core/settings.h"
#include "gfx/gl/gl_device.h"
#include "gfx/graphics_engine.h"
#include "gfx/render_engine.h"
#include "platform/window.h"
#include "tests/gl/gl_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace qv::test {
namespace {

void PushKey(bool down, SDL_Keycode sym, SDL_Scancode scan, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scan;
    e.key.keysym.mod = mod;
    SDL_SetModState(static_cast<SDL_Keymod>(mod));
    SDL_PushEvent(&e);
}

void PushWindowEvent(uint8_t event, int32_t a = 0, int32_t b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.data1 = a;
    e.window.data2 = b;
    SDL_PushEvent(&e);
}

std::vector<platform::WindowEvent> Drain() {
    std::vector<platform::WindowEvent> out;
    platform::WindowEvent e;
    while (platform::PollWindowEvent(e)) out.push_back(e);
    return out;
}

class WindowEvents : public testing::Test {
protected:
    void SetUp() override {
        OpenTestDisplay();
        Drain();
        ReleaseAllKeys();
    }
    void TearDown() override {
        SDL_SetModState(KMOD_NONE);
        ReleaseAllKeys();
    }
};

TEST_F(WindowEvents, KeysBecomeVirtualKeyCodes) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scan;
        int32_t vk;
    };
    const Case cases[] = {
        {SDLK_q, SDL_SCANCODE_Q, 'Q'},
        {SDLK_a, SDL_SCANCODE_Q, 'A'}, // letters by what the key types
        {SDLK_7, SDL_SCANCODE_7, '7'},
        {SDLK_F1, SDL_SCANCODE_F1, 112},
        {SDLK_F12, SDL_SCANCODE_F12, 123},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 34},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, 45},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
        {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 111},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 192},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 219},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222},
        {SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, 226},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17},
        {SDLK_RALT, SDL_SCANCODE_RALT, 18},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::VirtualKeyFor(c.sym, c.scan), c.vk) << SDL_GetKeyName(c.sym);
}

TEST_F(WindowEvents, KeysGiveTheCharactersWindowsDerives) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scan;
        uint16_t mod;
        int32_t character; // -1 none
    };
    const Case cases[] = {
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, 8},
        {SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, 9},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, 13},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, 27},
        {SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, 1},
        {SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, 26},
        {SDLK_6, SDL_SCANCODE_6, KMOD_LALT, '6'},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_LALT, '5'},
        {SDLK_a, SDL_SCANCODE_A, KMOD_NONE, -1}, // typed text brings it
    };
    for (const Case& c : cases) {
        PushKey(true, c.sym, c.scan, c.mod);
        const auto events = Drain();
        ASSERT_GE(events.size(), 1u);
        EXPECT_EQ(events[0].kind, platform::WindowEventKind::KEY_DOWN);
        int32_t character = -1;
        for (const auto& e : events)
            if (e.kind == platform::WindowEventKind::CHARACTER) character = e.character;
        EXPECT_EQ(character, c.character) << SDL_GetKeyName(c.sym);
    }
}

TEST_F(WindowEvents, TypedTextArrivesInTheKeyboardsCodePage) {
    const auto typed = [](const char* utf8, int32_t page) {
        platform::SetKeyboardCodePage(page);
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        SDL_PushEvent(&e);
        std::vector<int32_t> bytes;
        for (const auto& ev : Drain())
            if (ev.kind == platform::WindowEventKind::CHARACTER) bytes.push_back(ev.character);
        return bytes;
    };
    EXPECT_EQ(typed("\xC3\xA9", 1252), std::vector<int32_t>{0xE9}); // é
    EXPECT_EQ(typed("\xD0\x96", 1251), std::vector<int32_t>{0xC6}); // Ж
    EXPECT_EQ(typed("a\xD0\x96"
                    "b",
                    1252),
              (std::vector<int32_t>{'a', 'b'})); // dropped where the page has none
    platform::SetKeyboardCodePage(1252);
}

struct KeyRecorder : Screen {
    std::vector<int32_t> keys;
};

TEST_F(WindowEvents, AltDigitsFocusCloseAndResizeReachTheProgram) {
    KeyRecorder screen;
    InitScreen(
        &screen, nullptr, [](Screen* s) { return s; },
        [](Screen* s, int32_t key) { static_cast<KeyRecorder*>(s)->keys.push_back(key); }, nullptr, nullptr,
        false);
    Screen* saved = g_currentScreen;
    g_currentScreen = &screen;
    // Alt, 6, 5, Alt released: the character 'A'.
    PushKey(true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT);
    PushKey(true, SDLK_6, SDL_SCANCODE_6, KMOD_LALT);
    PushKey(false, SDLK_6, SDL_SCANCODE_6, KMOD_LALT);
    PushKey(true, SDLK_5, SDL_SCANCODE_5, KMOD_LALT);
    PushKey(false, SDLK_5, SDL_SCANCODE_5, KMOD_LALT);
    PushKey(false, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE);
    PumpWindowEvents();
    ASSERT_FALSE(screen.keys.empty());
    EXPECT_EQ(screen.keys.back(), 'A');

    // Losing the focus releases every key.
    PushKey(true, SDLK_w, SDL_SCANCODE_W);
    PumpWindowEvents();
    EXPECT_EQ(g_keys.keyDown['W'], 1);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PumpWindowEvents();
    EXPECT_EQ(g_keys.keyDown['W'], 0);
    EXPECT_EQ(g_mainWindow.appInactive, 1);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PumpWindowEvents();
    EXPECT_EQ(g_mainWindow.appInactive, 0);
    EXPECT_EQ(g_mainWindow.inputRestartRequest, 1);
    g_mainWindow.inputRestartRequest = 0;

    // The back buffer follows a resized client.
    SetDeviceFactory([] { return MakeGlDevice(); });
    ASSERT_EQ(PreinitRenderEngine(), PREINIT_OK);
    g_settings.startWindowed = 1;
    SetRecordedWindowSize(128, 128);
    ASSERT_EQ(InitialiseGraphics(), 1);
    EXPECT_EQ(g_renderEngine.width, 128);
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 160, 120);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 160, 120);
    PumpWindowEvents();
    EXPECT_EQ(g_renderEngine.width, 160);
    EXPECT_EQ(g_renderEngine.height, 120);
    ShutdownGraphics();
    SetDeviceFactory(nullptr);
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 128, 128);
    Drain();

    // Close asks to leave the program.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    PumpWindowEvents();
    EXPECT_NE(g_leaveRequest.state, LEAVE_NONE);
    g_leaveRequest = LeaveRequest{};
    g_currentScreen = saved;
}

} // namespace
} // namespace qv::test
