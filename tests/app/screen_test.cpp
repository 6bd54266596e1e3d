#include "core/screen.h"

#include "app/key_dispatch.h"

#include "app/main_loop.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/program_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

int g_freedScreens = 0;

// A screen that follows the frame protocol and records the keys it gets.
struct TestScreen : Screen {
    std::vector<int32_t> keys;
    bool childTakesKeyDown = false; // the kind of screen its T key opens
    TestScreen* child = nullptr;
};

Screen* ProtocolFrame(Screen* screen) {
    auto* self = static_cast<TestScreen*>(screen);
    if (!self->alive) {
        ++g_freedScreens;
        delete self;
        return nullptr;
    }
    RunSubScreen(self);
    ScreenIsBlocked(self);
    return self;
}

void OpenChildOnT(Screen* screen, int32_t key) {
    auto* self = static_cast<TestScreen*>(screen);
    self->keys.push_back(key);
    if (key != 'T') return;
    self->child = new TestScreen;
    InitScreen(self->child, self, ProtocolFrame, OpenChildOnT, nullptr, "child", self->childTakesKeyDown);
    SetCurrentScreen(self->child);
    OpenSubScreen(self, self->child);
}

TestScreen* NewScreen(Screen* parent, bool wantsKeyDown) {
    auto* screen = new TestScreen;
    InitScreen(screen, parent, ProtocolFrame, OpenChildOnT, nullptr, nullptr, wantsKeyDown);
    SetCurrentScreen(screen);
    if (parent) OpenSubScreen(parent, screen);
    return screen;
}

class ScreenFramework : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        Reset();
        UseVirtualClock(0);
    }
    static void Reset() {
        g_keys = {};
        g_leaveRequest = {};
        g_currentScreen = nullptr;
        g_graphicsOn = 1;
        g_quitFlag = 0;
        g_freedScreens = 0;
    }
};

TEST_F(ScreenFramework, AScreenMadeByAKeyDownDoesNotGetThatKeysCharacter) {
    const struct {
        bool childTakesKeyDown;
        std::vector<int32_t> childKeys; // after the characters 't' and 'x'
    } cases[] = {
        {false, {'x'}}, // the 't' of the same key press is swallowed
        {true, {}},     // a key-down screen gets no characters, and swallows nothing
    };
    for (const auto& c : cases) {
        Reset();
        TestScreen* parent = NewScreen(nullptr, true);
        parent->childTakesKeyDown = c.childTakesKeyDown;
        HandleKeyDown('T', ORIGIN_FUNCTION_KEY);
        ASSERT_EQ(g_currentScreen, parent->child);
        HandleCharacter('t');
        HandleCharacter('x');
        EXPECT_EQ(parent->child->keys, c.childKeys) << "child takes key-downs: " << c.childTakesKeyDown;
        EXPECT_EQ(g_keys.swallowNextChar, 0);
        delete parent->child;
        delete parent;
    }

    // Without graphics no screen takes key-downs.
    g_graphicsOn = 0;
    TestScreen* screen = NewScreen(nullptr, true);
    EXPECT_EQ(screen->wantsKeyDown, 0);
    delete screen;
}

TEST_F(ScreenFramework, ClosingASubScreenMakesItsParentCurrent) {
    TestScreen* parent = NewScreen(nullptr, false);
    TestScreen* child = NewScreen(parent, false);
    EXPECT_EQ(g_currentScreen, child);
    CloseScreen(child);
    EXPECT_EQ(g_currentScreen, parent);
    EXPECT_EQ(parent->subScreen, child); // until the parent's next frame
    EXPECT_EQ(ProtocolFrame(parent), parent);
    EXPECT_EQ(parent->subScreen, nullptr);
    EXPECT_EQ(g_freedScreens, 1);
    delete parent;
}

TEST_F(ScreenFramework, ALeaveUnwindsTheChainAndEndsTheLoop) {
    UseVirtualClock(10);
    Screen* top = NewScreen(nullptr, false);
    NewScreen(NewScreen(top, false), false);
    RunMainLoopPass(top);
    EXPECT_EQ(g_freedScreens, 0);

    RequestLeave(0);
    int passes = 0;
    while (!g_quitFlag && passes < 10) {
        RunMainLoopPass(top);
        ++passes;
    }
    EXPECT_EQ(g_quitFlag, 1);
    EXPECT_EQ(top, nullptr);
    EXPECT_EQ(g_freedScreens, 3);
    EXPECT_EQ(g_currentScreen, nullptr);
    EXPECT_LE(passes, 4); // innermost first, a pass each
}

} // namespace
} // namespace qv
