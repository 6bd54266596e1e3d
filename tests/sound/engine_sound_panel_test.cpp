// The engine sound panel as the race frame builds it and as the mouse uses
// it: its rows in their order (the turbo's only for a turbo engine), the
// sources' switches on their first rows, "save" and "undo" only once the
// sound is changed, "CLIPPING" while the mixer clips; a click on a slider's
// plus, a solo bullet and an on/off switch changes the own car at once.
#include "core/program_state.h"
#include "core/screen.h"
#include "race/game_session.h"
#include "sound/car_sound_mixer.h"
#include "sound/engine_sound_editor.h"
#include "sound/engine_sound_panel.h"
#include "tests/support/test_cars.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

// Returning the same screen keeps it current after a frame.
Screen* StayFrame(Screen* s) {
    return s;
}
void NoKeys(Screen*, int32_t) {}

// Fixture that puts its own car, session and screen behind the globals the panel and the mouse
// code read. TearDown must undo this, since the session and the screen are members and their
// addresses end with the test.
class EngineSoundPanel : public testing::Test {
protected:
    void SetUp() override {
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1;
        test::UseTestCarBodies();
        car = test::LoadTestCar("MHA");
        ASSERT_TRUE(car);
        session.ownCar = car.get();
        g_gameSession = &session;
        // A fresh editor has no owner and no changes, so nothing carries over from an earlier
        // test.
        g_engineSoundEditor = {};
        g_carSoundMixer.clip = 0;
        InitScreen(&game, nullptr, StayFrame, NoKeys, nullptr, "game", false);
        SetCurrentScreen(&game);
        // A press left over from an earlier test must not take part in the first click.
        g_controlPress.button = 0;
    }
    void TearDown() override {
        // An idle mouse is handled first, while the controls and the session are still there, and
        // then the list is emptied.
        HandleControlMouse(&game, MouseState{});
        ResetControlList();
        g_gameSession = nullptr;
        g_engineSoundEditor = {};
        g_carSoundMixer.clip = 0;
        g_graphicsOn = savedGraphics;
        SetCurrentScreen(nullptr);
    }
    void Frame() {
        // Without the reset the controls of successive frames would pile up, and the counts and
        // orders checked below would be wrong. Pointers from Find, OfKind and OnRow point into
        // this list, so they must be looked up again after a new frame.
        ResetControlList();
        DrawEngineSoundEditor(&game, car.get());
    }
    std::vector<const InterfaceControl*> OfKind(uint8_t kind) const {
        std::vector<const InterfaceControl*> found;
        for (int32_t i = 0; i < g_controlList.count; ++i)
            if (g_controlList.controls[static_cast<size_t>(i)].kind == kind)
                found.push_back(&g_controlList.controls[static_cast<size_t>(i)]);
        return found;
    }
    // The first control showing `text` (a slider's label by its format's start).
    const InterfaceControl* Find(const std::string& text, uint8_t kind = CTL_BUTTON) const {
        // The search runs in the order of drawing and the first match wins. As a prefix is enough,
        // a short text such as "on" also matches longer texts that begin with it.
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            // A control may have no text, and a std::string must not be made from null, hence the
            // check before the comparison.
            const char* shown = c.text.Text();
            if (c.kind == kind && shown != nullptr && std::string(shown).rfind(text, 0) == 0) return &c;
        }
        return nullptr;
    }
    // The control of `kind` on the same row as `row`.
    const InterfaceControl* OnRow(const InterfaceControl& row, uint8_t kind) const {
        for (int32_t i = 0; i < g_controlList.count; ++i) {
            const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
            // The control has to cover the row's height with 0.006 to spare at both edges, so
            // small differences in height between a label and its slider don't matter. Taller
            // controls match too.
            if (c.kind == kind && c.y0 <= row.y0 + 0.006f && c.y1 >= row.y1 - 0.006f) return &c;
        }
        return nullptr;
    }
    void Click(const InterfaceControl* c) {
        // A failed ASSERT leaves this helper but not the calling test, so a missing control is
        // reported here and the test goes on to its next checks.
        ASSERT_NE(c, nullptr);
        MouseState m;
        m.x = (c->x0 + c->x1) / 2;
        m.y = (c->y0 + c->y1) / 2;
        // A full click takes two calls at the control's middle: one with the button going down and
        // held, one with it released. The frame drawn afterwards shows the result.
        m.click = 1;
        m.leftHeld = 1;
        HandleControlMouse(&game, m);
        m.click = 0;
        m.leftHeld = 0;
        m.release = 1;
        HandleControlMouse(&game, m);
        Frame();
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (const InterfaceControl* c : OfKind(CTL_FLOAT_TEXT_LEFT)) {
            std::string text = c->text.Text();
            // The text is a printf format, cut before its number: one that begins "Skid volume %"
            // gives "Skid volume". Without " %" find returns npos and the whole text stays.
            labels.push_back(text.substr(0, text.find(" %")));
        }
        return labels;
    }

    int32_t savedGraphics = 0;
    std::unique_ptr<CarObject> car;
    GameSession session;
    Screen game;
};

// The buttons add up to 28: save, undo, load and PACK, then solo and on for seven sources (14),
// then L and S for the five with waves (10).
TEST_F(EngineSoundPanel, RowsComeInTheirOrderWithEachSourcesSwitchesOnItsFirstRow) {
    car->engine.engineFlags &= ~ENGINE_TURBO;
    Frame();
    const std::vector<std::string> common = {
        "Exhaust pulse tone", "Off power tone",    "Off power volume",   "Idle volume boost",
        "Unevenness",         "Exhaust pipe tone", "Tone variation",     "Header MIX",
        "Collector MIX",      "Tail MIX",          "Silencers",          "Exhaust volume",
        "Cockpit muffling",   "Gear whine recorded @", "Gear whine muffler", "Gear whine volume",
        "Air intake muffler", "Air intake volume", "Gear shift muffler", "Gear shift volume",
        "Starter muffler",    "Starter volume",    "Wind volume",        "Skid volume"};
    EXPECT_EQ(Labels(), common);
    // Exhaust, gear whine, air intake, gear shift, starter, wind, tyres; waves for the first five.
    EXPECT_EQ(OfKind(CTL_BUTTON).size(), 4 + 7 * 2 + 5 * 2u);
    const InterfaceControl* whine = Find("Gear whine recorded @", CTL_FLOAT_TEXT_LEFT);
    ASSERT_NE(whine, nullptr);
    EXPECT_NE(OnRow(*whine, CTL_FLOAT_SLIDER), nullptr);
    int32_t switchesOnWhineRow = 0;
    // Switches are counted by the exact top edge they share with the label of the source's first
    // row.
    for (const InterfaceControl* c : OfKind(CTL_BUTTON))
        if (c->y0 == whine->y0) ++switchesOnWhineRow;
    EXPECT_EQ(switchesOnWhineRow, 4) << "solo, on, L, S";

    car->engine.engineFlags |= ENGINE_TURBO;
    Frame();
    std::vector<std::string> turbo = common;
    // Index 13 lies behind "Cockpit muffling", the last of the exhaust's rows, and before the gear
    // whine. The five turbo rows make 29 out of 24.
    turbo.insert(turbo.begin() + 13, {"Turbo recorded @", "Turbo muffler", "Turbo volume", "Dump valve muffler",
                                      "Dump valve volume"});
    EXPECT_EQ(Labels(), turbo);
}

TEST_F(EngineSoundPanel, TheTopRowNamesTheSoundAndOffersSaveAndUndoOnceChanged) {
    Frame();
    // The name comes from the car's engineFileName: "DEFAULT" for the car as loaded, "MHA_loud"
    // once that is copied in below.
    EXPECT_NE(Find("DEFAULT", CTL_TEXT), nullptr);
    EXPECT_EQ(Find("CLIPPING", CTL_TEXT), nullptr);
    ASSERT_NE(Find("save"), nullptr);
    // An unavailable button is still drawn and listed, so the row keeps its layout; what it lacks
    // is an owner.
    EXPECT_EQ(Find("save")->owner, nullptr) << "nothing to save yet";
    EXPECT_EQ(Find("undo")->owner, nullptr);
    EXPECT_EQ(Find("load")->owner, &game);
    EXPECT_EQ(Find("PACK")->owner, &game);

    g_carSoundMixer.clip = 1;
    std::strcpy(car->engineFileName.data(), "MHA_loud");
    g_engineSoundEditor.modified = true;
    Frame();
    EXPECT_NE(Find("CLIPPING", CTL_TEXT), nullptr);
    EXPECT_NE(Find("MHA_loud", CTL_TEXT), nullptr);
    EXPECT_EQ(Find("save")->owner, &game);
    EXPECT_EQ(Find("undo")->owner, &game);
}

TEST_F(EngineSoundPanel, ClicksChangeTheOwnCarAtOnce) {
    car->engine.engineFlags |= ENGINE_TURBO;
    car->engine.soundMask = kEngineSoundAll;
    // This frame makes the car the owner of the working copy. It has to come before the 72399 is
    // set, because a frame that finds another owner takes the values from the car again.
    Frame();
    // The slider's plus: 72399 + 1 is stored in steps of 5000.
    g_engineSoundEditor.working.soundValues[SOUNDVAL_TURBO_RECORDED_SPEED] = 72399;
    const InterfaceControl* turboRow = Find("Turbo recorded @", CTL_FLOAT_TEXT_LEFT);
    ASSERT_NE(turboRow, nullptr);
    Click(OnRow(*turboRow, CTL_FLOAT_PLUS));
    EXPECT_EQ(car->engine.sound.soundValues[SOUNDVAL_TURBO_RECORDED_SPEED], 70000);
    // The rounded value also goes back into the working copy, so the slider shows what the car
    // really has: 72400 becomes 70000 in both.
    EXPECT_EQ(g_engineSoundEditor.working.soundValues[SOUNDVAL_TURBO_RECORDED_SPEED], 70000);
    EXPECT_TRUE(g_engineSoundEditor.modified);

    // The exhaust's switches sit on its first row: solo it, then switch it off.
    const InterfaceControl* pulseRow = Find("Exhaust pulse tone", CTL_FLOAT_TEXT_LEFT);
    // Looked up after the click above, which has rebuilt the list.
    ASSERT_NE(pulseRow, nullptr);
    const InterfaceControl* solo = nullptr;
    // The solo button is the bullet on the exhaust's row, the other sources having bullets on rows
    // of their own. If none is found, the pointer stays null and Click reports it.
    for (const InterfaceControl* c : OfKind(CTL_BUTTON))
        if (c->y0 == pulseRow->y0 && std::strcmp(c->text.Text(), "\x95") == 0) solo = c;
    Click(solo);
    EXPECT_EQ(car->engine.soundMask, 1u << SOUNDSRC_EXHAUST);
    // After the solo the exhaust is the one source still on, so the first "on" in the list must be
    // its switch.
    Click(Find("on"));
    EXPECT_EQ(car->engine.soundMask, 0u);
    EXPECT_NE(Find("off"), nullptr);
    EXPECT_EQ(Find("on"), nullptr) << "every source is off";
}

TEST_F(EngineSoundPanel, TheWorkingCopyFollowsTheEditedCar) {
    auto other = test::LoadTestCar("MHA");
    ASSERT_TRUE(other);
    // 5.5 and 1.5 differ so that the last check can tell whose values the working copy holds.
    other->engine.sound.soundValues[SOUNDVAL_EXHAUST_VOLUME] = 5.5f;
    TakeEngineSoundValues(g_engineSoundEditor, *other); // the view moved to another car
    car->engine.sound.soundValues[SOUNDVAL_EXHAUST_VOLUME] = 1.5f;
    // Drawing for the own car finds the other car as owner and has to take the values afresh.
    Frame();
    EXPECT_EQ(g_engineSoundEditor.owner, car.get());
    EXPECT_EQ(g_engineSoundEditor.working.soundValues[SOUNDVAL_EXHAUST_VOLUME], 1.5f)
        << "the own car's sound is edited, not the one viewed before";
}

} // namespace
} // namespace qv
