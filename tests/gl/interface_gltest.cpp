// The interface on the OpenGL device: every kind of control drawn (the
// gallery tests/e2e/interface_gallery.sh compares with its golden), the
// drawing's edge cases read back in pixels, a slider dragged and a
// composition typed through injected window events.
#include "app/window_events.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/gl/gl_device.h"
#include "gfx/graphics_engine.h"
#include "gfx/interface_textures.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/screenshots.h"
#include "gfx/text/font.h"
#include "gfx/text/text_composition.h"
#include "gfx/text/text_layers.h"
#include "race/race_state.h"
#include "platform/window.h"
#include "platform/window_event_injection.h"
#include "scene/view_layout.h"
#include "tests/gl/gl_fixture.h"
#include "ui/control_drawing.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/in_race_display.h"
#include "ui/interface_colours.h"
#include "ui/interface_drawing.h"
#include "ui/interface_geometry.h"
#include "ui/message_box.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/text_entry.h"
#include "ui/text_entry_dialog.h"
#include "ui/track_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

Screen* OwnerFrame(Screen* s) {
    RunSubScreen(s);
    return s;
}
void NoKeys(Screen*, int32_t) {}
void Nothing(Screen*, const ControlWord&, const ControlWord&) {}

class GlInterface : public testing::Test {
protected:
    void Start(int width, int height) {
        OpenTestDisplay();
        const std::string game = std::string(QV_BUILD_DIR) + "/game";
        if (!LoadFontFile((game + "/data/abc/qvr.abc").c_str())) GTEST_SKIP() << "this build made no content";
        SetDeviceFactory([] { return MakeGlDevice(); });
        ASSERT_EQ(PreinitRenderEngine(), PREINIT_OK);
        g_settings.startWindowed = 1;
        SetRecordedWindowSize(width, height);
        ASSERT_EQ(InitialiseGraphics(), 1);
        // The interface pictures come from the build's game folder.
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(game);
        const int32_t loaded = LoadInterfaceTextures();
        std::filesystem::current_path(here);
        ASSERT_EQ(loaded, 1);
        ASSERT_TRUE(g_interfaceMaterials.button && g_interfaceMaterials.smallButton);
        SetConfigDefaults(InterfaceColourKeys());
        ApplyInterfaceColours();
        g_interfaceRect = ViewRect{};
        ApplyInterfaceRect();
        UpdateInterfaceGeometry();
        savedGraphics = g_graphicsOn;
        g_graphicsOn = 1;
        g_noDrawThisFrame = 0;
        g_messageArea = MessageArea{};
        g_controlPress = ControlPressState{};
        InitScreen(&owner, nullptr, OwnerFrame, NoKeys, DefaultScreenMouse, "owner", true);
        SetCurrentScreen(&owner);
        this->width = width;
        this->height = height;
        started = true;
        BeginFrame();
    }
    void TearDown() override {
        if (!started) return;
        while (g_currentScreen && g_currentScreen != &owner) g_currentScreen->key(g_currentScreen, kVkEscape);
        owner.subScreen = nullptr;
        SetCurrentScreen(nullptr);
        ResetControlList();
        g_messageArea = MessageArea{};
        g_textComposition = TextComposition{};
        platform::SetTextInput(true);
        g_graphicsOn = savedGraphics;
        ForgetInterfaceTextures();
        ShutdownGraphics();
        SetDeviceFactory(nullptr);
        UnloadFontFile();
    }
    void BeginFrame() {
        BeginSceneFrame();
        ClearRenderTarget(0xFF000000u, CLEAR_TARGET | CLEAR_ZBUFFER);
        ResetControlList();
    }
    // Draws the interface and reads the back buffer: B, G, R, A bytes, rows top first.
    std::vector<uint8_t> DrawAndRead() {
        DrawInterface();
        EndSceneFrame();
        Device* d = ActiveDevice();
        const SurfaceHandle back = d->GetBackBuffer();
        LockedRect locked;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        EXPECT_EQ(d->LockSurface(back, locked, LOCK_READONLY), DeviceResult::OK);
        for (int y = 0; y < height; ++y)
            std::copy_n(locked.bits + y * locked.pitch, width * 4, pixels.begin() + static_cast<ptrdiff_t>(y) * width * 4);
        d->UnlockSurface(back);
        d->Release(back);
        // QV_INTERFACE_TEST_PICTURES=<folder>: every picture read, to look at.
        if (const char* folder = std::getenv("QV_INTERFACE_TEST_PICTURES")) {
            static int n = 0;
            const std::vector<uint8_t> bmp = EncodeBitmap24(pixels.data(), width * 4, width, height);
            std::ofstream file(std::string(folder) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() +
                                   std::to_string(n++) + ".bmp",
                               std::ios::binary);
            file.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        }
        return pixels;
    }
    Rgba At(const std::vector<uint8_t>& pixels, int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return {p[2], p[1], p[0], p[3]};
    }
    int PixelX(float x) const { return static_cast<int>((x + 1) * 0.5f * static_cast<float>(width)); }
    int PixelY(float y) const { return static_cast<int>((y + 1) * 0.5f * static_cast<float>(height)); }
    // Pixels in [x0, x1) x [y0, y1) whose colour is within 40 of `want`.
    int Count(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1, Rgba want) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                const Rgba p = At(pixels, x, y);
                n += std::abs(p.r - want.r) <= 40 && std::abs(p.g - want.g) <= 40 && std::abs(p.b - want.b) <= 40;
            }
        return n;
    }

    // Pixels in [x0, x1) x [y0, y1) for which `want` holds.
    template <typename Fn> int CountWhere(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1, Fn want) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) n += want(At(pixels, x, y));
        return n;
    }

    Screen owner;
    int width = 0;
    int height = 0;
    bool started = false;
    int32_t savedGraphics = 0;
};

// --- the gallery ---------------------------------------------------------------------------

float g_floats[3] = {0.0f, 0.5f, 1.0f};
uint8_t g_bytes[3] = {0, 128, 255};
uint16_t g_words[3] = {0, 32767, 65534};
int32_t g_cycle = 1, g_flags = 2, g_choice[4] = {0, 1, 2, 3}, g_firstRow = 2, g_stepper = 3;
RgbColour g_swatch{200, 60, 40, 0};
char g_field[16] = "field";
const char* g_cycleTexts[] = {"one", "two", "three", "four"};
const char* const* g_cycleTable[] = {&g_cycleTexts[0], &g_cycleTexts[1], &g_cycleTexts[2], &g_cycleTexts[3]};

// Every kind once in a grid of 8 columns and 7 rows over the top of the screen.
void AddKindGallery(Screen* owner) {
    InterfaceColours& c = g_interfaceColours;
    for (int kind = 0; kind < kControlKindCount; ++kind) {
        const float x0 = -0.98f + 0.245f * static_cast<float>(kind % 8);
        const float y0 = -0.95f + 0.15f * static_cast<float>(kind / 8);
        const float x1 = x0 + 0.23f, y1 = y0 + 0.1f;
        RgbColour* style = kind % 3 == 0 ? &c.bigText : &c.textUnselected;
        const int i = kind % 3;
        ControlWord value = 7, text = "Kind", param = 2, extra = {};
        switch (kind) {
        case CTL_MARK_BUTTON:
        case CTL_COLOUR_SWATCH:
            value = {};
            text = 1;
            style = &g_swatch;
            break;
        case CTL_SOLID_BUTTON:
            style = &c.buttonGreen;
            break;
        case CTL_TITLE:
            continue; // drawn by the page's title
        case CTL_TEXT_FIELD:
        case CTL_HIDDEN_FIELD:
        case CTL_SINGLE_BYTE_FIELD:
            value = g_field;
            text = g_field;
            param = 16;
            style = &c.textString;
            break;
        case CTL_EDIT_LINE:
        case CTL_STRIP_TEXT:
        case CTL_HIDDEN_EDIT_LINE:
            text = "caret";
            param = kind == CTL_STRIP_TEXT ? -5 : 2;
            break;
        case CTL_LINK_LEFT:
        case CTL_LINK_CENTRE:
        case CTL_LINK_RIGHT:
            extra = kind - CTL_LINK_LEFT;
            break;
        case CTL_FLOAT_TEXT_RIGHT:
        case CTL_FLOAT_TEXT_LEFT:
        case CTL_THOUSANDTHS_TEXT:
        case CTL_DEGREES_TEXT:
        case CTL_FLOAT_BUTTON:
            value = 1234.5f;
            text = "%.1f";
            break;
        case CTL_INT_TEXT:
        case CTL_INT_BUTTON:
            value = 42;
            text = "n %d";
            break;
        case CTL_TIME_TEXT:
        case CTL_TIME_BUTTON:
            value = 8345;
            text = "";
            break;
        case CTL_CYCLE_BUTTON:
            value = &g_cycle;
            text = TextTable{g_cycleTable};
            param = 4;
            break;
        case CTL_FLAG_BUTTON:
            value = &g_flags;
            text = TextTable{g_cycleTable};
            param = 2;
            break;
        case CTL_CHOICE_BUTTON:
            text = g_cycleTable[2];
            break;
        case CTL_HELP_BUTTON:
            value = "help";
            param = "topic";
            break;
        case CTL_FLOAT_SLIDER:
        case CTL_MILLI_SLIDER:
        case CTL_ANGLE_SLIDER:
            value = &g_floats[i];
            text = 0.0f;
            param = 1.0f;
            extra = "%.2f";
            break;
        case CTL_BYTE_SLIDER:
            value = &g_bytes[i];
            text = 0;
            param = 255;
            style = NamedStyle(kNamedSliderGreen);
            break;
        case CTL_BYTE_RANGE_SLIDER:
            AddByteSlider(owner, x0, y0, x1, y1, &g_bytes[i], 0.0f, 1.0f, "%.2f", 0, 255, style, Nothing);
            continue;
        case CTL_WORD_SLIDER:
            AddWordSlider(owner, x0, y0, x1, y1, &g_words[i], 0.0f, 1.0f, "%.2f", true, style, Nothing);
            continue;
        case CTL_SCROLL_THUMB:
        case CTL_SCROLL_UP:
        case CTL_SCROLL_DOWN:
        case CTL_WHEEL_AREA:
            value = &g_firstRow;
            text = 2;
            param = 8;
            extra = 20;
            break;
        case CTL_BYTE_PLUS:
        case CTL_BYTE_MINUS:
        case CTL_WORD_PLUS:
        case CTL_WORD_MINUS:
            value = kind < CTL_WORD_PLUS ? ControlWord{&g_bytes[1]} : ControlWord{&g_words[1]};
            param = 0;
            extra = 100;
            break;
        case CTL_FLOAT_PLUS:
        case CTL_FLOAT_MINUS:
            value = &g_floats[1];
            param = 0.1f;
            extra = 1.0f;
            break;
        case CTL_FILLED_RECT:
            value = 0xFF3060A0u;
            break;
        case CTL_VERTICAL_GLYPHS:
            text = "ABC";
            break;
        case CTL_CAR_SET_ROW:
            text = 0x00F0F0F0u;
            param = -6;
            break;
        case CTL_CHAR_CELL:
            value = 'A';
            text = 33;
            param = 0;
            extra = 0u;
            break;
        case CTL_ICON:
            param = 1;
            break;
        default:
            break;
        }
        const bool symbols = kind == CTL_SCROLL_UP || kind == CTL_SCROLL_DOWN;
        (symbols ? AddSymbolControl : AddControl)(owner, x0, y0, x1, y1, value, text, param, extra,
                                                  static_cast<uint8_t>(kind), style, Nothing);
    }
}

// The row adders at the bottom of the screen: choice rows in their four
// modes, a cycle, a stepper, a slider and a colour row, and a scroll bar
// over 20 rows shown 16.
void AddRowGallery(Screen* owner) {
    BeginOptionPage("Gallery", 5);
    float y = 0.1f;
    for (int order = 0; order < 4; ++order, y += 0.065f)
        AddOptionChoiceRow(owner, "Choice", y, &g_choice[order], 3, g_cycleTable, Nothing, "topic", order);
    AddOptionCycleRow(owner, "Cycle", y, &g_cycle, 4, g_cycleTable, Nothing, nullptr);
    y += 0.065f;
    AddOptionStepperRow(owner, "Stepper", "%d", y, 0, g_stepper, Nothing, nullptr);
    y += 0.065f;
    AddOptionSliderRow(owner, "Slider %.2f", y, &g_floats[1], 0.0f, 1.0f, Nothing);
    y += 0.065f;
    AddOptionColourRow(owner, "Colour", y, &g_swatch, 0, 255, Nothing);
    AddScrollBar(owner, 0.5f, 0.9f, 0.1f, 0.95f, 0.9f, &g_firstRow, 16, 20);
    AddBackButton(owner, {}, Nothing);
    AddGoButton(owner, {}, Nothing);
}

TEST_F(GlInterface, EveryKindPlainAndBoxedWithAndWithoutADialog) {
    Start(640, 480);
    if (!started) return;
    std::vector<uint8_t> gallery(static_cast<size_t>(width) * height * 16);
    for (int variant = 0; variant < 4; ++variant) {
        const bool boxed = variant & 1, dialog = variant & 2;
        if (boxed) PushFrameBackgroundMode(2);
        AddSystemLine("A message line", kColourInfo);
        if (dialog) OpenMessageBox(&owner, nullptr, "A dialog over the gallery", nullptr, 0, 0, MESSAGEBOX_PLAIN);
        AddKindGallery(&owner);
        AddRowGallery(&owner);
        owner.frame(&owner); // the dialog's controls after the screen's
        const std::vector<uint8_t> pixels = DrawAndRead();
        if (boxed) PopFrameBackgroundMode();
        if (dialog) g_currentScreen->key(g_currentScreen, kVkEnter);
        g_messageArea = MessageArea{};
        // The variants side by side: plain, boxed; with a dialog below.
        const int ox = (variant & 1) * width, oy = (variant >> 1) * height;
        for (int y = 0; y < height; ++y)
            std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * width * 4, width * 4,
                        gallery.begin() + (static_cast<ptrdiff_t>(oy + y) * width * 2 + ox) * 4);
        // Something of every kind landed: the grid's cells are not all black.
        int lit = 0;
        for (int kind = 0; kind < kControlKindCount; ++kind) {
            const int x = PixelX(-0.98f + 0.245f * static_cast<float>(kind % 8) + 0.115f);
            const int y = PixelY(-0.95f + 0.15f * static_cast<float>(kind / 8) + 0.05f);
            lit += Count(pixels, x - 40, y - 20, x + 40, y + 20, {0, 0, 0, 0}) < 3200;
        }
        EXPECT_GE(lit, 40) << "variant " << variant;
        BeginFrame();
    }
    if (const char* path = std::getenv("QV_INTERFACE_GALLERY_PICTURE")) {
        const std::vector<uint8_t> bmp = EncodeBitmap24(gallery.data(), width * 2 * 4, width * 2, height * 2);
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        EXPECT_TRUE(file.good()) << path;
    }
}

// The in-race display's results table of 30 rows (squeezed to 0.032) with
// the start's big centred text over it; QV_RESULTS_TABLE_PICTURE=<file.bmp>
// writes it for tests/e2e/interface_gallery.sh's golden.
TEST_F(GlInterface, ThirtyResultsRowsAndTheCentredStartText) {
    Start(1024, 768);
    if (!started) return;
    RaceState& race = CreateRaceState();
    race.raceLength = 3;
    race.resultCount = 30;
    for (int i = 0; i < 30; ++i) {
        RaceResult& r = race.results[static_cast<size_t>(i)];
        std::snprintf(r.name.data(), r.name.size(), "Driver %d", i + 1);
        std::memcpy(&r.carCode, "VV8", 3);
        r.laps = static_cast<uint16_t>(i < 27 ? 3 : 2);
        r.total = static_cast<uint32_t>(18000 + 137 * i);
        r.bestLap = static_cast<uint32_t>(5900 + 31 * ((i * 7) % 30));
        r.flags = i == 29 ? kResultFinal | kResultStopGoDq : kResultFinal;
        r.pitStops = static_cast<uint8_t>(i % 2);
        r.playerId = static_cast<uint8_t>(i + 1);
    }
    EXPECT_NEAR(DrawHudResults(race, 5), 0.032f, 1e-6f);
    DrawCentredMessage("Ready : 3", 0xFFFFFFFFu);
    const std::vector<uint8_t> pixels = DrawAndRead();
    DeleteRaceState();
    // Text on every row's band of the driver column, none right of the table's edge.
    int litRows = 0;
    for (int row = 1; row <= 30; ++row) {
        const float y = -0.75f + 0.032f * static_cast<float>(row);
        litRows += CountWhere(pixels, PixelX(1.0f - 0.55f * 0.8f), PixelY(y), PixelX(1.0f - 0.35f * 0.8f),
                              PixelY(y + 0.032f), [](const Rgba& p) { return p.r > 128; }) > 0;
    }
    EXPECT_EQ(litRows, 30);
    EXPECT_GT(CountWhere(pixels, PixelX(-0.3f), PixelY(-0.61f), PixelX(0.3f), PixelY(-0.49f),
                         [](const Rgba& p) { return p.r > 200 && p.g > 200; }),
              100)
        << "the centred start text";
    if (const char* path = std::getenv("QV_RESULTS_TABLE_PICTURE")) {
        const std::vector<uint8_t> bmp = EncodeBitmap24(pixels.data(), width * 4, width, height);
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        EXPECT_TRUE(file.good()) << path;
    }
}

// --- the drawing's edge cases -------------------------------------------------------------

TEST_F(GlInterface, BoxesAtTheBorderFlatBoxesAndNarrowedLabels) {
    Start(1024, 768);
    if (!started) return;
    RgbColour white{255, 255, 255, 0};
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    // A box on the left border has no rounded corner there; one away from it has.
    DrawInterfaceBox(white, false, -1.0f, -0.9f, -0.5f, -0.3f, 2, false);
    DrawInterfaceBox(white, false, 0.0f, -0.9f, 0.5f, -0.3f, 2, false);
    // 0.015 high in the large texture: flat, one colour across.
    DrawInterfaceBox(white, false, -0.5f, 0.0f, 0.5f, 0.015f, 2, false);
    FlushInterfaceBatch();
    // A label wider than its control: narrowed to fit, as high as a short one.
    static char longLabel[] = "WWWWWWWWWWWWWWWWWWWW";
    AddControl(nullptr, -0.5f, 0.4f, 0.0f, 0.5f, {}, longLabel, {}, {}, CTL_TEXT_NO_BOX, NamedStyle(kNamedWhite), nullptr);
    AddControl(nullptr, 0.2f, 0.4f, 0.9f, 0.5f, {}, "W", {}, {}, CTL_TEXT_NO_BOX, NamedStyle(kNamedWhite), nullptr);
    const std::vector<uint8_t> p = DrawAndRead();
    const int top = PixelY(-0.9f) + 1;
    EXPECT_GT(At(p, 0, top).r, 150);             // the corner on the border is filled
    EXPECT_LT(At(p, PixelX(0.0f), top).r, 60);   // a free corner is rounded off
    EXPECT_GT(At(p, PixelX(0.25f), top + 10).r, 150);
    // The flat box: its left end as bright as its middle.
    const int flatY = PixelY(0.007f);
    EXPECT_NEAR(At(p, PixelX(-0.495f), flatY).r, At(p, PixelX(0.0f), flatY).r, 12);
    // The long label's ink stays inside its control and spans its rows as the short one does.
    int inkLeft = width, inkRight = 0, inkTop = height, inkBottom = 0, shortTop = height, shortBottom = 0;
    for (int y = PixelY(0.35f); y < PixelY(0.55f); ++y)
        for (int x = 0; x < width; ++x) {
            if (At(p, x, y).r < 128) continue;
            if (x < PixelX(0.1f)) {
                inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
            } else {
                shortTop = std::min(shortTop, y), shortBottom = std::max(shortBottom, y);
            }
        }
    EXPECT_GE(inkLeft, PixelX(-0.5f) - 1);
    EXPECT_LE(inkRight, PixelX(0.0f) + 1);
    EXPECT_GT(inkRight - inkLeft, PixelX(0.0f) - PixelX(-0.5f) - 20);
    EXPECT_NEAR(inkBottom - inkTop, shortBottom - shortTop, 1);
}

TEST_F(GlInterface, APressedButtonDarkensOnlyWhileThePointerStaysInside) {
    Start(256, 192);
    if (!started) return;
    // Two buttons; the left one pressed. Returns the left's and the right's colour.
    const auto frame = [&](float pointerX) {
        g_controlPress.button = 1;
        g_controlPress.x = -0.5f;
        g_controlPress.y = 0.0f;
        SetInterfacePointer(pointerX, 0.0f);
        AddControl(&owner, -0.9f, -0.2f, -0.1f, 0.2f, 0, {}, {}, {}, CTL_BUTTON, &g_interfaceColours.textUnselected,
                   Nothing);
        AddControl(&owner, 0.1f, -0.2f, 0.9f, 0.2f, 0, {}, {}, {}, CTL_BUTTON, &g_interfaceColours.textUnselected,
                   Nothing);
        const std::vector<uint8_t> p = DrawAndRead();
        BeginFrame();
        return std::pair{At(p, PixelX(-0.5f), PixelY(0.0f)), At(p, PixelX(0.5f), PixelY(0.0f))};
    };
    const auto [held, other] = frame(-0.4f);
    EXPECT_LT(held.r + 5, other.r);
    const auto [left, right] = frame(0.5f); // the pointer left it: no longer darker
    EXPECT_NEAR(left.r, right.r, 2);
    g_controlPress = ControlPressState{};
}

TEST_F(GlInterface, MessageLinesLieUnderADialogAndOverTheScreen) {
    Start(512, 384);
    if (!started) return;
    // A long line over an opaque button: the line's dark back darkens the
    // button, unless a dialog is open (then only its text shows faintly through).
    AddSystemLine("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", kColourInfo);
    const auto darkened = [&](int32_t order) {
        g_modalOrder = order;
        AddControl(&owner, -0.9f, -1.0f, 0.9f, -0.8f, 0, {}, {}, {}, CTL_SOLID_BUTTON, &g_interfaceColours.buttonGreen,
                   Nothing);
        const std::vector<uint8_t> p = DrawAndRead();
        BeginFrame();
        // The button's own colour where no line lies; the line's pixels darker than it.
        const Rgba plain = At(p, PixelX(0.5f), PixelY(-0.85f));
        return CountWhere(p, PixelX(-0.8f), 1, PixelX(-0.1f), PixelY(-0.965f),
                          [&](const Rgba& c) { return c.g < plain.g - 30; });
    };
    const int screen = darkened(MODAL_ORDER_NORMAL), dialog = darkened(MODAL_ORDER_DIALOG);
    g_modalOrder = MODAL_ORDER_NORMAL;
    const int all = (PixelX(-0.1f) - PixelX(-0.8f)) * (PixelY(-0.965f) - 1);
    EXPECT_LT(dialog, all / 20);    // the dialog's button is on top
    EXPECT_GT(screen, all * 4 / 10); // the line's back darkens the screen's
}

// --- the window's events ---------------------------------------------------------------

TEST_F(GlInterface, ASliderDraggedInTheWindowMovesByTheDraggedFraction) {
    Start(400, 300);
    if (!started) return;
    static float value = 0.0f;
    // From x -0.5 to 0.5: 200 pixels wide, and a drag over them covers the whole range.
    const auto build = [&] {
        ResetControlList();
        AddControl(&owner, -0.5f, 0.0f, 0.5f, 0.2f, &value, 0.0f, 10.0f, "%.1f", CTL_FLOAT_SLIDER,
                   &g_interfaceColours.bigText, nullptr);
    };
    build();
    platform::InjectMouseMove(150, 165);
    platform::InjectMouseButton(true, 1, 150, 165);
    PumpWindowEvents();
    EXPECT_EQ(CurrentDragMode(), DRAG_FLOAT);
    build();
    platform::InjectMouseMove(200, 165); // a quarter of the width
    PumpWindowEvents();
    EXPECT_FLOAT_EQ(value, 2.5f);
    build();
    platform::InjectMouseMove(290, 165);
    PumpWindowEvents();
    EXPECT_FLOAT_EQ(value, 7.0f);
    build();
    platform::InjectMouseMove(390, 165);
    platform::InjectMouseButton(false, 1, 390, 165);
    PumpWindowEvents();
    EXPECT_FLOAT_EQ(value, 10.0f);
    EXPECT_EQ(CurrentDragMode(), DRAG_NONE);
}

TEST_F(GlInterface, ACompositionIsDrawnAtTheCaretAndItsResultTyped) {
    Start(1024, 768);
    if (!started) return;
    platform::SetKeyboardCodePage(932);
    // Text input follows the screen: off on a key-down screen, on in an entry.
    FollowTextInput();
    EXPECT_FALSE(platform::TextInputOn());
    ASSERT_NE(OpenTextEntry(&owner, nullptr, "Name", 32, 0, nullptr, 0, ENTRY_ANY_TEXT, nullptr), nullptr);
    FollowTextInput();
    EXPECT_TRUE(platform::TextInputOn());

    platform::InjectComposition("\xE6\x97\xA5\xE6\x9C\xAC", 1, 1); // two characters, the second selected
    PumpWindowEvents();
    ASSERT_TRUE(g_textComposition.active);
    EXPECT_EQ(g_textComposition.text, "\x93\xFA\x96\x7B");
    EXPECT_EQ(g_textComposition.attributes, std::string("\0\0\1\1", 4));
    EXPECT_EQ(g_textComposition.cursor, 2);
    owner.frame(&owner);
    const std::vector<uint8_t> p = DrawAndRead();
    // In the entry line: the composition's input part in yellow and its selected part and frame in white.
    const int x0 = PixelX(-0.42f), x1 = PixelX(0.42f), y0 = PixelY(-0.37f), y1 = PixelY(-0.29f);
    const int yellow = CountWhere(p, x0, y0, x1, y1, [](const Rgba& c) { return c.r > 120 && c.g > 120 && c.b < 60; });
    const int white = CountWhere(p, x0, y0, x1, y1, [](const Rgba& c) { return c.r > 200 && c.g > 200 && c.b > 200; });
    EXPECT_GT(yellow, 10);
    EXPECT_GT(white, 60); // the selected character and the frame
    BeginFrame();

    // The result arrives whole as double-byte cells.
    platform::InjectTextInput("\xE6\x97\xA5\xE6\x9C\xAC");
    PumpWindowEvents();
    EXPECT_FALSE(g_textComposition.active);
    EXPECT_STREQ(g_textEntry.encoded.data(), "^J\x93\xFA\x96\x7B");
    g_currentScreen->key(g_currentScreen, kVkEscape);

    // One longer than the room: shown whole, its result cut where it no longer fits.
    ASSERT_NE(OpenTextEntry(&owner, nullptr, "Name", 6, 0, nullptr, 0, ENTRY_ANY_TEXT, nullptr), nullptr);
    platform::InjectComposition("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 0, 0);
    PumpWindowEvents();
    EXPECT_EQ(g_textComposition.text.size(), 6u);
    platform::InjectTextInput("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    PumpWindowEvents();
    EXPECT_STREQ(g_textEntry.encoded.data(), "^J\x93\xFA");
    g_currentScreen->key(g_currentScreen, kVkEscape);
    // Outside an entry nothing is composed.
    platform::InjectComposition("\xE6\x97\xA5", 0, 1);
    PumpWindowEvents();
    EXPECT_FALSE(g_textComposition.active);
    platform::InjectComposition("", 0, 0);
    PumpWindowEvents();
    platform::SetKeyboardCodePage(1252);
}

// --- the track screen ---------------------------------------------------------------------

TEST_F(GlInterface, TheTrackScreenDrawsEveryPathMapTheChosenOneHighlighted) {
    Start(1024, 768);
    if (!started) return;
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(std::string(QV_BUILD_DIR) + "/game"); // path previews and pictures
    CopyStringPadded(g_settings.mapName, "Cobalt Park", sizeof g_settings.mapName);
    g_settings.config = 3;
    g_settings.flip = 0;
    g_settings.lighting = 1;
    OpenSubScreen(&owner, CreateTrackScreen(&owner, true));
    std::filesystem::current_path(here);
    ASSERT_NE(g_trackScreen, nullptr);
    ASSERT_GT(g_trackScreen->previews[2].NodeCount(), 0);
    owner.frame(&owner);
    const std::vector<uint8_t> pixels = DrawAndRead();
    // The chosen map in the highlight colour, the others in grey, left of the track list.
    const int left = PixelX(-1.0f), right = PixelX(0.38f), top = PixelY(-0.6f), bottom = PixelY(0.8f);
    const auto grey = [](int level) {
        return [level](const Rgba& p) {
            return std::abs(p.r - level) <= 6 && std::abs(p.g - level) <= 6 && std::abs(p.b - level) <= 6;
        };
    };
    EXPECT_GT(CountWhere(pixels, left, top, right, bottom, grey(224)), 500);
    EXPECT_GT(CountWhere(pixels, left, top, right, bottom, grey(144)), 500);
    // The chosen track's box holds its picture in colour.
    const int rowTop = PixelY(-1.0f + 2.0f * 2 / 7 + 0.03f), rowBottom = PixelY(-1.0f + 2.0f * 3 / 7 - 0.03f);
    const auto coloured = [&](const std::vector<uint8_t>& shot) {
        return CountWhere(shot, PixelX(0.45f), rowTop, PixelX(0.98f), rowBottom,
                          [](const Rgba& p) { return p.r != p.g || p.g != p.b; });
    };
    EXPECT_GT(coloured(pixels), 1000);
    if (const char* path = std::getenv("QV_TRACK_SCREEN_PICTURE")) {
        const std::vector<uint8_t> bmp = EncodeBitmap24(pixels.data(), width * 4, width, height);
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        EXPECT_TRUE(file.good()) << path;
    }
    // Every graphics resource freed (a display change): the pictures come back with the next frame.
    FreeAllGraphicsResources(true);
    EXPECT_EQ(g_trackScreen->chosenPicture, nullptr);
    std::filesystem::current_path(std::string(QV_BUILD_DIR) + "/game");
    ASSERT_EQ(LoadInterfaceTextures(), 1);
    BeginFrame();
    owner.frame(&owner);
    std::filesystem::current_path(here);
    EXPECT_GT(coloured(DrawAndRead()), 1000);
    BeginFrame();
    CloseScreen(owner.subScreen);
    owner.frame(&owner);
    EXPECT_EQ(g_trackScreen, nullptr);
}

} // namespace
} // namespace qv::test
