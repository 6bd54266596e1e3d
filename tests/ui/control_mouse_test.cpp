// The mouse on the controls: injected mouse records against a list built as
// a screen builds it, the way the window's events arrive (a press, then a
// release in a later event, one frame's list).
#include "core/program_state.h"
#include "core/screen.h"
#include "gfx/render_engine.h"
#include "scene/view_layout.h"
#include "tests/support/screen_clicks.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/interface_colours.h"
#include "ui/interface_geometry.h"
#include "ui/message_box.h"
#include "ui/text_entry_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

struct Call {
    std::string a;
    std::string b;
};
std::vector<Call> g_calls;

std::string Describe(const ControlWord& w) {
    if (w.Empty()) return "-";
    if (const int32_t* i = std::get_if<int32_t>(&w)) return "int " + std::to_string(*i);
    if (const float* f = std::get_if<float>(&w)) return "float " + std::to_string(*f);
    if (const char* text = w.Text()) return std::string("text ") + text;
    return "pointer";
}

void Record(Screen*, const ControlWord& a, const ControlWord& b) {
    g_calls.push_back({Describe(a), Describe(b)});
}

Screen* StayFrame(Screen* s) {
    RunSubScreen(s);
    return s;
}

class ControlMouse : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1;
        // Drag extents are in the interface view's pixels: the 800 x 600 view
        // At() assumes, whatever display a test before this one left.
        savedWidth = g_renderEngine.width;
        savedHeight = g_renderEngine.height;
        savedRect = g_interfaceRect;
        g_renderEngine.width = 800;
        g_renderEngine.height = 600;
        g_interfaceRect = ViewRect{};
        UpdateInterfaceGeometry();
        g_calls.clear();
        InitScreen(&owner, nullptr, StayFrame, test::IgnoreKeys, nullptr, "owner", false);
        SetCurrentScreen(&owner);
        ResetControlList();
        g_controlPress.button = 0;
    }
    void TearDown() override {
        CancelControlDrag();
        HandleControlMouse(&owner, MouseState{}); // ends any drag
        // Dialogs opened by a test are closed by their keys.
        for (int i = 0; i < 4 && g_currentScreen && g_currentScreen != &owner; ++i)
            g_currentScreen->key(g_currentScreen, 27);
        owner.subScreen = nullptr;
        ResetControlList();
        g_graphicsOn = savedGraphics;
        SetCurrentScreen(nullptr);
        g_renderEngine.width = savedWidth;
        g_renderEngine.height = savedHeight;
        g_interfaceRect = savedRect;
        UpdateInterfaceGeometry();
    }

    // A mouse event at (x, y) in screen units; the pixel x follows the 800-pixel view.
    static MouseState At(float x, float y, int32_t click = 0, int32_t release = 0) {
        MouseState m;
        m.x = x;
        m.y = y;
        m.pixelX = static_cast<int32_t>((x + 1) * 400);
        m.pixelY = static_cast<int32_t>((y + 1) * 300);
        m.click = click;
        m.release = release;
        m.leftHeld = click == 1 ? 1 : 0;
        m.rightHeld = (click & 2) ? 1 : 0;
        return m;
    }
    // A whole click: press and release at the centre of the box, in one frame.
    int32_t Click(float x, float y, int32_t code = 1) {
        HandleControlMouse(&owner, At(x, y, code));
        return HandleControlMouse(&owner, At(x, y, 0, code & 3));
    }
    // The next frame: the list is built again by `build`.
    template <typename Fn> void NextFrame(Fn build) {
        ResetControlList();
        build();
    }

    Screen owner;
    int32_t savedGraphics = 0;
    int32_t savedWidth = 0, savedHeight = 0;
    ViewRect savedRect;
};

TEST_F(ControlMouse, EachKindCallsBackWithTheWordsOfItsKind) {
    struct Case {
        uint8_t kind;
        const char* a;
        const char* b;
    };
    // value = 7, param = 9, the left button (code 1).
    const Case cases[] = {
        {CTL_BUTTON, "int 1", "int 7"},       {CTL_BUTTON_BIG_TEXT, "int 1", "int 7"},
        {CTL_MARK_BUTTON, "int 1", "int 7"},  {CTL_SOLID_BUTTON, "int 9", "int 7"},
        {CTL_PARAM_BUTTON, "int 9", "int 7"}, {CTL_TAB, "int 9", "int 7"},
        {CTL_TITLE, "int 9", "int 7"},        {CTL_STRIP_TEXT, "int 9", "int 7"},
        {CTL_TEXT, "int 9", "int 7"},         {CTL_LINK_CENTRE, "int 1", "int 7"},
        {CTL_INT_BUTTON, "int 1", "int 9"},   {CTL_FLOAT_BUTTON, "int 1", "int 9"},
        {CTL_HELP_BUTTON, "int 9", "int 7"},  {CTL_HOT_AREA, "int 9", "int 7"},
        {CTL_CHAR_CELL, "int 1", "int 7"},    {CTL_ICON, "int 9", "int 7"},
        {CTL_VERTICAL_GLYPHS, "int 1", "int 7"},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        NextFrame([&] { AddControl(&owner, -0.5f, -0.5f, 0.5f, 0.5f, 7, "label", 9, {}, c.kind, nullptr, Record); });
        EXPECT_EQ(Click(0, 0), 1) << int(c.kind);
        ASSERT_EQ(g_calls.size(), 1u) << int(c.kind);
        EXPECT_EQ(g_calls[0].a, c.a) << int(c.kind);
        EXPECT_EQ(g_calls[0].b, c.b) << int(c.kind);
    }
    // Without an owner a button takes no click.
    g_calls.clear();
    NextFrame([&] { AddControl(nullptr, -0.5f, -0.5f, 0.5f, 0.5f, 7, "label", 9, {}, CTL_BUTTON, nullptr, Record); });
    EXPECT_EQ(Click(0, 0), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ControlMouse, ChoiceButtonsChangeTheirValueThenTellTheScreen) {
    int32_t value = 2;
    AddControl(&owner, -0.5f, -0.5f, 0.5f, 0.5f, &value, {}, 3, ControlCallback{Record}, CTL_CYCLE_BUTTON, nullptr,
               CycleValueCallback);
    Click(0, 0);
    EXPECT_EQ(value, 0); // (2 + 1) mod 3
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].a, "int 0"); // the change callback with (0, 0)
    NextFrame([&] {
        AddControl(&owner, -0.5f, -0.5f, 0.5f, 0.5f, &value, {}, 5, {}, CTL_CHOICE_BUTTON, nullptr, ClearChoiceCallback);
    });
    Click(0, 0);
    EXPECT_EQ(value, -1);
    // A choice button without a callback does nothing at all.
    NextFrame([&] { AddControl(&owner, -0.5f, -0.5f, 0.5f, 0.5f, &value, {}, 5, {}, CTL_CHOICE_BUTTON, nullptr, nullptr); });
    Click(0, 0);
    EXPECT_EQ(value, -1);
}

TEST_F(ControlMouse, AClickIsTheReleaseInThePressedControlAndOneAFrame) {
    const auto build = [&] {
        AddControl(&owner, -0.9f, -0.5f, -0.1f, 0.5f, 1, "left", {}, {}, CTL_BUTTON, nullptr, Record);
        AddControl(&owner, 0.1f, -0.5f, 0.9f, 0.5f, 2, "right", {}, {}, CTL_BUTTON, nullptr, Record);
    };
    build();
    // Pressed on one, released over the other: nothing, and the press is forgotten.
    HandleControlMouse(&owner, At(-0.5f, 0, 1));
    EXPECT_EQ(g_controlPress.button, 1);
    EXPECT_EQ(HandleControlMouse(&owner, At(0.5f, 0, 0, 1)), 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(g_controlPress.button, 0);
    // One click a frame: a second press and release in the same frame is ignored.
    EXPECT_EQ(Click(0.5f, 0), 1);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(HandleControlMouse(&owner, At(-0.5f, 0, 1)), 0);
    EXPECT_EQ(HandleControlMouse(&owner, At(-0.5f, 0, 0, 1)), 0);
    EXPECT_EQ(g_calls.size(), 1u);
    NextFrame(build);
    EXPECT_EQ(Click(-0.5f, 0), 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].b, "int 1");
    // Edges belong to the control.
    NextFrame(build);
    EXPECT_EQ(Click(-0.1f, 0.5f), 1);
    EXPECT_EQ(g_calls.size(), 3u);
}

TEST_F(ControlMouse, SteppersStepByOneAndByTenOnTheirGrid) {
    uint8_t byte = 250;
    uint16_t ratio = 0;
    float f = 0.37f;
    const auto build = [&] {
        AddControl(&owner, -1.0f, -1.0f, -0.5f, -0.5f, &byte, {}, {}, 255, CTL_BYTE_PLUS, nullptr, nullptr);
        AddControl(&owner, -0.5f, -1.0f, 0.0f, -0.5f, &ratio, {}, 1, 65534, CTL_WORD_PLUS, nullptr, nullptr);
        AddControl(&owner, 0.0f, -1.0f, 0.5f, -0.5f, &f, {}, 0.25f, 5.0f, CTL_FLOAT_PLUS, nullptr, Record);
        AddControl(&owner, 0.5f, -1.0f, 1.0f, -0.5f, &f, {}, 0.25f, -1.0f, CTL_FLOAT_MINUS, nullptr, Record);
    };
    build();
    Click(-0.75f, -0.75f, 2); // right: 10, limited to 255
    EXPECT_EQ(byte, 255);
    NextFrame(build);
    Click(-0.25f, -0.75f, 1); // a ratio from 0.5 up by 0.001
    EXPECT_EQ(ratio, 9);      // round(0.001 * 65534 / 7)
    NextFrame(build);
    Click(0.25f, -0.75f, 2); // 0.37 lands on the 0.25 grid: round(1.48) + 10 steps
    EXPECT_FLOAT_EQ(f, 2.75f);
    NextFrame(build);
    Click(0.75f, -0.75f, 6); // Ctrl with the right button still steps by ten
    EXPECT_FLOAT_EQ(f, 0.25f);
    EXPECT_EQ(g_calls.size(), 2u); // each float stepper told its screen
}

TEST_F(ControlMouse, AFloatSliderDraggedOverItsWidthCoversItsRangeOnItsStep) {
    float value = 0.0f;
    // 0.5 units of an 800-pixel view wide: 200 pixels.
    const auto build = [&] {
        AddControl(&owner, -0.25f, 0.0f, 0.25f, 0.1f, &value, -2.0f, 2.0f, "%.1f", CTL_FLOAT_SLIDER, nullptr, Record);
    };
    build();
    MouseState m = At(0, 0.05f, 1);
    EXPECT_EQ(HandleControlMouse(&owner, m), 1);
    EXPECT_EQ(CurrentDragMode(), DRAG_FLOAT);
    m.click = 0;
    m.pixelX += 100; // half its width: half the range
    EXPECT_EQ(HandleControlMouse(&owner, m), DRAG_FLOAT);
    EXPECT_FLOAT_EQ(value, 2.0f); // 0 + (2 - -2) * 100 / 200
    m.pixelX = 400 - 37;          // -37 pixels: -0.74, on the 0.1 grid
    HandleControlMouse(&owner, m);
    EXPECT_NEAR(value, -0.7f, 1e-6f);
    m.pixelX += 10000; // never beyond the range
    HandleControlMouse(&owner, m);
    EXPECT_FLOAT_EQ(value, 2.0f);
    EXPECT_FALSE(g_calls.empty());
    // A key during the drag: the value from before it, and the key is not delivered.
    EXPECT_TRUE(CancelControlDrag());
    EXPECT_FLOAT_EQ(value, 0.0f);
    EXPECT_EQ(CurrentDragMode(), DRAG_NONE);
    EXPECT_FALSE(CancelControlDrag());
}

TEST_F(ControlMouse, ByteAndThumbDragsAndTheWheelOverAList) {
    uint8_t byte = 10;
    int32_t first = 3;
    const auto build = [&] {
        AddControl(&owner, -0.5f, -0.9f, 0.5f, -0.8f, &byte, 0, 100, {}, CTL_BYTE_SLIDER, nullptr, nullptr);
        // A list of 20 rows shown 16, a button lying over the wheel area.
        AddControl(nullptr, -0.5f, 0.0f, 0.5f, 0.8f, &first, first, first + 16, 20, CTL_WHEEL_AREA, nullptr, nullptr);
        AddControl(&owner, -0.4f, 0.1f, 0.4f, 0.2f, 0, "row", {}, {}, CTL_BUTTON, nullptr, Record);
        AddControl(nullptr, 0.45f, 0.0f, 0.5f, 0.8f, &first, first, first + 16, 20, CTL_SCROLL_THUMB, nullptr, nullptr);
    };
    build();
    MouseState m = At(0, -0.85f, 1);
    HandleControlMouse(&owner, m);
    EXPECT_EQ(CurrentDragMode(), DRAG_BYTE);
    m.click = 0;
    m.pixelX += 200; // the slider is 400 pixels wide, its range 0..100: half of it
    HandleControlMouse(&owner, m);
    EXPECT_EQ(byte, 60);
    m.leftHeld = 0; // released: the value stays
    EXPECT_EQ(HandleControlMouse(&owner, m), 0);
    EXPECT_EQ(byte, 60);

    NextFrame(build);
    MouseState wheel = At(0, 0.15f);
    wheel.wheel = 2;
    EXPECT_EQ(HandleControlMouse(&owner, wheel), 1);
    EXPECT_EQ(first, 4);
    NextFrame(build);
    HandleControlMouse(&owner, wheel);
    EXPECT_EQ(first, 4); // not beyond 20 - 16
    EXPECT_TRUE(g_calls.empty());

    NextFrame(build);
    first = 0;
    NextFrame(build);
    m = At(0.475f, 0.1f, 1);
    HandleControlMouse(&owner, m);
    EXPECT_EQ(CurrentDragMode(), DRAG_THUMB);
    m.click = 0;
    m.pixelY += 1000;
    HandleControlMouse(&owner, m);
    EXPECT_EQ(first, 4); // at most total - shown
    EXPECT_FALSE(CancelControlDrag()); // a thumb drag is not cancelled by a key
    m.leftHeld = 0;
    HandleControlMouse(&owner, m);
}

TEST_F(ControlMouse, CopiedSliderValuesArePastedSnappedAndLimitedToTheirOwnRange) {
    float a = 7.25f, b = 0.0f;
    uint8_t red = 200, green = 0;
    RgbColour from{10, 20, 30, 0}, to{};
    const auto build = [&] {
        AddControl(&owner, -1.0f, -1.0f, 0.0f, -0.9f, &a, 0.0f, 10.0f, "%.2f", CTL_FLOAT_SLIDER, nullptr, nullptr);
        AddControl(&owner, 0.0f, -1.0f, 1.0f, -0.9f, &b, 0.0f, 5.0f, "%.0f", CTL_FLOAT_SLIDER, nullptr, Record);
        AddControl(&owner, -1.0f, 0.0f, 0.0f, 0.1f, &red, 0, 255, {}, CTL_BYTE_SLIDER, nullptr, nullptr);
        AddControl(&owner, 0.0f, 0.0f, 1.0f, 0.1f, &green, 50, 150, {}, CTL_BYTE_SLIDER, nullptr, nullptr);
        AddControl(&owner, -1.0f, 0.5f, 0.0f, 0.6f, {}, {}, {}, {}, CTL_COLOUR_SWATCH, &from, nullptr);
        AddControl(&owner, 0.0f, 0.5f, 1.0f, 0.6f, {}, {}, {}, {}, CTL_COLOUR_SWATCH, &to, nullptr);
    };
    build();
    HandleControlMouse(&owner, At(-0.5f, -0.95f, 6)); // Ctrl + right: copy
    HandleControlMouse(&owner, At(0.5f, -0.95f, 10)); // Shift + right: paste
    EXPECT_FLOAT_EQ(b, 5.0f);                          // 7.25 limited to 5
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].a, "int 10");
    a = 2.6f;
    HandleControlMouse(&owner, At(-0.5f, -0.95f, 6));
    HandleControlMouse(&owner, At(0.5f, -0.95f, 10));
    EXPECT_FLOAT_EQ(b, 3.0f); // on the paste slider's own step of 1
    HandleControlMouse(&owner, At(-0.5f, 0.05f, 6));
    HandleControlMouse(&owner, At(0.5f, 0.05f, 10));
    EXPECT_EQ(green, 150);
    HandleControlMouse(&owner, At(-0.5f, 0.55f, 6));
    HandleControlMouse(&owner, At(0.5f, 0.55f, 10));
    EXPECT_EQ(to.red, 10);
    EXPECT_EQ(to.blue, 30);
}

TEST_F(ControlMouse, TypedSliderValuesOutOfRangeOrNoNumberAreRefused) {
    float value = 1.0f;
    const auto build = [&] {
        AddControl(&owner, -0.5f, 0.0f, 0.5f, 0.1f, &value, 0.0f, 10.0f, "%.1f", CTL_FLOAT_SLIDER, nullptr, Record);
    };
    struct Case {
        const char* typed;
        float expected;
        bool refused;
    };
    const Case cases[] = {
        {"4.44", 4.4f, false}, {"-1", 1.0f, true}, {"11", 1.0f, true}, {"abc", 1.0f, true}, {"nan", 1.0f, true},
    };
    for (const Case& c : cases) {
        value = 1.0f;
        NextFrame(build);
        HandleControlMouse(&owner, At(0, 0.05f, 2)); // a right click opens the typed entry
        ASSERT_TRUE(TextEntryDialogOpen()) << c.typed;
        for (const char* p = c.typed; *p; ++p) g_currentScreen->key(g_currentScreen, *p);
        g_currentScreen->key(g_currentScreen, 13);
        EXPECT_FALSE(TextEntryDialogOpen());
        EXPECT_FLOAT_EQ(value, c.expected) << c.typed;
        EXPECT_EQ(MessageBoxOpen(), c.refused) << c.typed;
        if (MessageBoxOpen()) g_currentScreen->key(g_currentScreen, 13);
    }
}

TEST_F(ControlMouse, TheControlAfterTheLastIsDroppedAndTheFrameGoesOn) {
    for (int32_t i = 0; i < kMaxControls; ++i)
        ASSERT_NE(AddControl(&owner, 0, 0, 0, 0, i, {}, {}, {}, CTL_HOT_AREA, nullptr, nullptr), nullptr);
    EXPECT_EQ(AddControl(&owner, -1, -1, 1, 1, 0, {}, {}, {}, CTL_BUTTON, nullptr, Record), nullptr);
    EXPECT_EQ(g_controlList.count, kMaxControls);
    EXPECT_EQ(Click(0.5f, 0.5f), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ControlMouse, SliderStepsFollowTheFormat) {
    EXPECT_FLOAT_EQ(SliderStepFromFormat("%.2f", CTL_FLOAT_SLIDER), 0.01f);
    EXPECT_FLOAT_EQ(SliderStepFromFormat("%.2f", CTL_MILLI_SLIDER), 10.0f);
    EXPECT_NEAR(SliderStepFromFormat("Angle %.1f deg", CTL_ANGLE_SLIDER), 0.1f * 3.14159265f / 180, 1e-9f);
    EXPECT_EQ(SliderStepFromFormat("%d", CTL_FLOAT_SLIDER), 0.0f);
    EXPECT_EQ(SliderStepFromFormat(nullptr, CTL_FLOAT_SLIDER), 0.0f);
}

} // namespace
} // namespace qv
