// The window's events as the program sees them: display events injected into
// the window's queue (Xvfb has no window manager, so nothing waits for focus).
#include "app/window_events.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/main_window.h"
#include "core/screen.h"
#include "core/settings.h"
#include "gfx/gl/gl_device.h"
#include "gfx/graphics_engine.h"
#include "gfx/interface_textures.h"
#include "gfx/render_engine.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "platform/window_event_injection.h"
#include "tests/gl/gl_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::test {
namespace {

using platform::InjectedWindowChange;
using platform::kInjectLeftAlt;
using platform::kInjectLeftCtrl;
using platform::kInjectNoModifiers;
using platform::kInjectRightCtrl;

// A key by its name and the name of its scan code.
void PushKey(bool down, const char* key, const char* scan, uint16_t modifiers = kInjectNoModifiers) {
    // A failed ASSERT in a void helper returns from the helper only. The test that called PushKey
    // is marked as failed but still runs on to its next line.
    ASSERT_TRUE(platform::InjectKey(down, key, scan, modifiers)) << key << " / " << scan;
}

// Takes every waiting event off the queue, oldest first. The events are gone afterwards, so a
// later PumpWindowEvents sees only what was injected after this call.
std::vector<platform::WindowEvent> Drain() {
    std::vector<platform::WindowEvent> out;
    platform::WindowEvent e;
    while (platform::PollWindowEvent(e)) out.push_back(e);
    return out;
}

class WindowEvents : public testing::Test {
protected:
    // The queue is emptied after the display is open and text input is on, so events raised by
    // those two steps, or left by an earlier test, are not counted as a test's own. The key state
    // is cleared last.
    void SetUp() override {
        OpenTestDisplay();
        platform::SetTextInput(true);
        Drain();
        ReleaseAllKeys();
    }
    // GoogleTest runs this even when an ASSERT ended the test early, so an Alt or Ctrl still
    // injected at that point does not colour the keys of the next test.
    void TearDown() override {
        platform::SetInjectedModifiers(kInjectNoModifiers);
        ReleaseAllKeys();
    }
};

TEST_F(WindowEvents, KeysBecomeVirtualKeyCodes) {
    struct Case {
        const char* key;
        const char* scan;
        int32_t vk;
    };
    // The named keys follow the Windows codes, where runs are consecutive: F1 is 112, so F12 is
    // 112 + 11 = 123, and keypad 0 to 9 are 96 to 105. Right Shift, Left Ctrl and Right Alt give
    // the codes that do not tell the sides apart, and Keypad Enter gives the 13 of Return.
    const Case cases[] = {
        {"Q", "Q", 'Q'},
        {"A", "Q", 'A'}, // letters by what the key types
        {"7", "7", '7'},
        {"F1", "F1", 112},
        {"F12", "F12", 123},
        {"Left", "Left", 37},
        {"PageDown", "PageDown", 34},
        {"Insert", "Insert", 45},
        {"Keypad 0", "Keypad 0", 96},
        {"Keypad 9", "Keypad 9", 105},
        {"Keypad /", "Keypad /", 111},
        {";", ";", 186},
        {"`", "`", 192},
        {"[", "[", 219},
        {"'", "'", 222},
        {"<", "NonUSBackslash", 226},
        {"Right Shift", "Right Shift", 16},
        {"Left Ctrl", "Left Ctrl", 17},
        {"Right Alt", "Right Alt", 18},
        {"Keypad Enter", "Keypad Enter", 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::VirtualKeyForNamedKey(c.key, c.scan), c.vk) << c.key;
}

TEST_F(WindowEvents, KeysGiveTheCharactersWindowsDerives) {
    struct Case {
        const char* key;
        const char* scan;
        uint16_t mod;
        int32_t character; // -1 none
    };
    // Ctrl with a letter gives the letter's place in the alphabet, 1 for A and 26 for Z, with
    // either Ctrl key. Alt with a digit gives the digit's own character, from the top row and the
    // keypad alike.
    const Case cases[] = {
        {"Backspace", "Backspace", kInjectNoModifiers, 8},
        {"Tab", "Tab", kInjectNoModifiers, 9},
        {"Return", "Return", kInjectNoModifiers, 13},
        {"Escape", "Escape", kInjectNoModifiers, 27},
        {"A", "A", kInjectLeftCtrl, 1},
        {"Z", "Z", kInjectRightCtrl, 26},
        {"6", "6", kInjectLeftAlt, '6'},
        {"Keypad 5", "Keypad 5", kInjectLeftAlt, '5'},
        {"A", "A", kInjectNoModifiers, -1}, // typed text brings it
    };
    for (const Case& c : cases) {
        PushKey(true, c.key, c.scan, c.mod);
        // Emptying the queue for each case keeps a character of one key from being taken for the
        // next key's.
        const auto events = Drain();
        // Has to be an ASSERT: with an empty list the next line would read past its end.
        ASSERT_GE(events.size(), 1u);
        EXPECT_EQ(events[0].kind, platform::WindowEventKind::KEY_DOWN);
        // Stays -1 when no CHARACTER event follows the key, which is what the plain A case
        // expects.
        int32_t character = -1;
        for (const auto& e : events)
            if (e.kind == platform::WindowEventKind::CHARACTER) character = e.character;
        EXPECT_EQ(character, c.character) << c.key;
    }
}

TEST_F(WindowEvents, TypedTextArrivesInTheKeyboardsCodePage) {
    // Sets the code page before injecting the text, then keeps only the CHARACTER events, one
    // value for each. Other kinds of event in the queue are ignored.
    const auto typed = [](const char* utf8, int32_t page) {
        platform::SetKeyboardCodePage(page);
        platform::InjectTextInput(utf8);
        std::vector<int32_t> bytes;
        for (const auto& ev : Drain())
            if (ev.kind == platform::WindowEventKind::CHARACTER) bytes.push_back(ev.character);
        return bytes;
    };
    // U+00E9 is two bytes in UTF-8 but the single byte 0xE9 in code page 1252, so one event is
    // expected and not two.
    EXPECT_EQ(typed("\xC3\xA9", 1252), std::vector<int32_t>{0xE9}); // é
    EXPECT_EQ(typed("\xD0\x96", 1251), std::vector<int32_t>{0xC6}); // Ж
    // The literal is split before the b because a hex escape takes every hex digit that follows:
    // written in one piece, \x96b would be read as a single escape.
    EXPECT_EQ(typed("a\xD0\x96"
                    "b",
                    1252),
              (std::vector<int32_t>{'a', 'b'})); // dropped where the page has none
    // The code page outlives the test, so it goes back to 1252 for the tests that run after this
    // one.
    platform::SetKeyboardCodePage(1252);
}

// Derives from Screen so that the key callback, which is handed a plain Screen pointer, can cast
// back to the recorder and reach its list.
struct KeyRecorder : Screen {
    std::vector<int32_t> keys;
};

TEST_F(WindowEvents, AltDigitsFocusCloseAndResizeReachTheProgram) {
    KeyRecorder screen;
    InitScreen(
        &screen, nullptr, [](Screen* s) { return s; },
        [](Screen* s, int32_t key) { static_cast<KeyRecorder*>(s)->keys.push_back(key); }, nullptr, nullptr,
        false);
    // The recorder is a local object, so the global pointer to it has to be replaced by the saved
    // one before the test returns.
    Screen* saved = g_currentScreen;
    g_currentScreen = &screen;
    // Alt, 6, 5, Alt released: the character 'A'.
    PushKey(true, "Left Alt", "Left Alt", kInjectLeftAlt);
    PushKey(true, "6", "6", kInjectLeftAlt);
    PushKey(false, "6", "6", kInjectLeftAlt);
    PushKey(true, "5", "5", kInjectLeftAlt);
    PushKey(false, "5", "5", kInjectLeftAlt);
    PushKey(false, "Left Alt", "Left Alt");
    PumpWindowEvents();
    // Only the last key is compared. The digits pressed under Alt can bring characters of their
    // own first, and the composed one, 6 * 10 + 5 = 65, follows when Alt is released.
    ASSERT_FALSE(screen.keys.empty());
    EXPECT_EQ(screen.keys.back(), 'A');

    // Losing the focus releases every key.
    PushKey(true, "W", "W");
    // W is pumped and seen as held before the focus goes. Otherwise the 0 checked afterwards would
    // also be met by a key that never went down.
    PumpWindowEvents();
    EXPECT_EQ(g_keys.keyDown['W'], 1);
    platform::InjectWindowChange(InjectedWindowChange::FOCUS_LOST);
    PumpWindowEvents();
    EXPECT_EQ(g_keys.keyDown['W'], 0);
    EXPECT_EQ(g_mainWindow.appInactive, 1);
    platform::InjectWindowChange(InjectedWindowChange::FOCUS_GAINED);
    PumpWindowEvents();
    EXPECT_EQ(g_mainWindow.appInactive, 0);
    EXPECT_EQ(g_mainWindow.inputRestartRequest, 1);
    EXPECT_TRUE(TextureRebuildPending()); // the interface textures come back before the next frame
    g_mainWindow.inputRestartRequest = 0;

    // The back buffer follows a resized client.
    SetDeviceFactory([] { return MakeGlDevice(); });
    ASSERT_EQ(PreinitRenderEngine(), PREINIT_OK);
    g_settings.startWindowed = 1;
    // The recorded size, together with startWindowed, is what the engine starts with. It differs
    // from the 160 by 120 used below, so the later checks can only pass if the resize was
    // followed.
    SetRecordedWindowSize(128, 128);
    ASSERT_EQ(InitialiseGraphics(), 1);
    EXPECT_EQ(g_renderEngine.width, 128);
    // The window itself is resized first and the event then reports the same size, so the two
    // agree when the pump handles it.
    platform::SetMainWindowMode(true, 160, 120, 0);
    platform::InjectWindowChange(InjectedWindowChange::SIZE_CHANGED, 160, 120);
    PumpWindowEvents();
    EXPECT_EQ(g_renderEngine.width, 160);
    EXPECT_EQ(g_renderEngine.height, 120);
    EXPECT_TRUE(TextureRebuildPending());
    // Clears the pending rebuild while the graphics are still up, ahead of the shutdown on the
    // next line.
    RebuildPendingTextures();
    ShutdownGraphics();
    SetDeviceFactory(nullptr);
    platform::SetMainWindowMode(true, 128, 128, 0);
    // Throws away what the return to 128 by 128 put in the queue, so that the next pump handles
    // the quit alone.
    Drain();

    // Close asks to leave the program.
    platform::InjectQuit();
    PumpWindowEvents();
    EXPECT_NE(g_leaveRequest.state, LEAVE_NONE);
    // The request is global. Left set, it would still ask to leave the program in whatever test
    // runs next.
    g_leaveRequest = LeaveRequest{};
    g_currentScreen = saved;
}

TEST_F(WindowEvents, TheCursorHidesShowsAndCentresOverTheWindow) {
    platform::ShowMouseCursor(false);
    EXPECT_FALSE(platform::MouseCursorShown());
    platform::ShowMouseCursor(true);
    EXPECT_TRUE(platform::MouseCursorShown());
    // Centred: the pointer arrives in the middle of the client area.
    int32_t width = 0, height = 0;
    // The size is asked for and not assumed, since it decides which point counts as the middle.
    ASSERT_TRUE(platform::MainWindowClientSize(width, height));
    platform::CentreMouseCursor();
    bool centred = false;
    // The display reports the pointer's move in its own time, so the queue is polled up to 200
    // times with 5 ms between, about a second in all. The loop ends at the first move to exactly
    // half the width and height, rounded down.
    for (int i = 0; i < 200 && !centred; ++i) {
        for (const platform::WindowEvent& e : Drain())
            if (e.kind == platform::WindowEventKind::MOUSE_MOVE && e.x == width / 2 && e.y == height / 2) centred = true;
        if (!centred) platform::SleepMilliseconds(5);
    }
    EXPECT_TRUE(centred);
}

} // namespace
} // namespace qv::test
