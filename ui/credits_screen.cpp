/*
 * Scrolls a fixed table up the screen in a loop and closes on a key or a click. CreditsFrame is
 * the hub: it moves the position on through NextCreditsPosition and hands it to DrawCredits, which
 * turns the whole part into a table row and the fraction into an offset, a cut and a fade. The key
 * and mouse handlers just ask for the close; the frame function deletes the screen once alive is
 * cleared.
 */
#include "ui/credits_screen.h"

#include "core/game_clock.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "gfx/colour_packing.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "sound/radio.h"
#include "ui/interface_drawing.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr float kStartPosition = -20.0f;
constexpr float kRowsPerMs = 0.0015f;
constexpr float kFastRowsPerMs = 0.009f;
// At a whole position the last of the 22 rows is left out, so the window is 21 rows high; the
// extra row fills the gap while the scroll is between two rows.
constexpr int32_t kShownRows = 22;
constexpr float kCreditsTop = -0.2f;
constexpr float kCreditsRowHeight = 0.05f;
constexpr float kCreditsCharacterWidth = 0.02875f;
constexpr float kCreditsCharacterHeight = 0.05f;
// The rows fade over two rows at the top and the bottom of the shown window.
constexpr float kFadeRows = 2.0f;

struct CreditsColumn {
    float x; // the left edge; the role's right edge
    uint32_t red, green, blue;
};
constexpr std::array<CreditsColumn, kCreditsColumnCount> kCreditsColumns = {{
    {-0.53f, 150, 180, 250},
    {-0.5f, 255, 255, 255},
    {-0.1f, 250, 200, 80},
    {0.3f, 255, 255, 255},
}};

struct CreditsScreen : Screen {
    float position = kStartPosition;
    bool firstFrame = true;
};

// Opacity at u rows below the window's top (the window is kShownRows - 1 rows high).
uint32_t AlphaAt(float u) {
    // u is in rows. At u = 1 the edge is half of kFadeRows, so the alpha is 0.5 * 255 + 0.5 = 128;
    // at 0 and 21 it is 0, and from 2 to 19 it is 255.
    const float edge = std::min(u, static_cast<float>(kShownRows - 1) - u);
    return static_cast<uint32_t>(std::clamp(edge / kFadeRows, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void DrawCreditsRow(const CreditsRow& row, float y, int32_t clip, float topU, float bottomU) {
    const uint32_t topAlpha = AlphaAt(topU) << 24, bottomAlpha = AlphaAt(bottomU) << 24;
    for (int32_t c = 0; c < kCreditsColumnCount; ++c) {
        const char* text = row[static_cast<size_t>(c)];
        if (!text) continue;
        const CreditsColumn& column = kCreditsColumns[static_cast<size_t>(c)];
        const uint32_t rgb = PackRgb(column.red, column.green, column.blue);
        const float x = c == 0 ? column.x - MeasureText(text, kCreditsCharacterWidth, 0) : column.x;
        DrawTextRun(text, x, y, kCreditsCharacterWidth, kCreditsCharacterHeight, clip, topAlpha | rgb, bottomAlpha | rgb,
                    -1, 0);
    }
}

void DrawCredits(const CreditsScreen& credits) {
    DrawTitleLogo(0xFFFFFFFFu, 1, 1);
    const float whole = std::floor(credits.position);
    const float m = credits.position - whole;
    const auto first = static_cast<int32_t>(whole);
    for (int32_t i = 0; i < kShownRows; ++i) {
        const int32_t entry = first + i;
        if (entry < 0) continue; // the credits rise from the bottom at the start
        // The outermost rows are cut where the window ends.
        int32_t clip = 0;
        float topU = static_cast<float>(i) - m;
        if (i == 0) {
            // With m = 0.25 a quarter of row 0 is above the window, and just a quarter of the last
            // row is inside it: clip is 25 here and -25 there.
            clip = static_cast<int32_t>(m * 100.0f + 0.5f);
            topU = 0;
            if (clip >= 100) continue;
        } else if (i == kShownRows - 1) {
            clip = -static_cast<int32_t>(m * 100.0f + 0.5f);
            // A clip of 0 stands for an uncut row, so without this skip the last row would be
            // drawn whole below the window.
            if (clip == 0) continue;
        }
        const float bottomU = std::min(static_cast<float>(i + 1) - m, static_cast<float>(kShownRows - 1));
        // The modulo lets the table's start follow its end: at position 52, i = 1 gives entry 53,
        // which is row 0.
        DrawCreditsRow(kCreditsTable[static_cast<size_t>(entry % kCreditsRowCount)],
                       kCreditsTop - kCreditsRowHeight * m + kCreditsRowHeight * static_cast<float>(i), clip, topU, bottomU);
    }
}

Screen* CreditsFrame(Screen* screen) {
    auto* credits = static_cast<CreditsScreen*>(screen);
    if (!credits->alive) {
        delete credits;
        return nullptr;
    }
    // The program quits (a signal, the window's close box): no need to wait for the user.
    if (LeavePending()) {
        CloseScreen(credits);
        return credits;
    }
    // Leaving before the position changes means that an undrawn frame neither moves the credits
    // nor uses up firstFrame.
    if (g_noDrawThisFrame != 0) return credits;
    if (credits->firstFrame)
        credits->firstFrame = false;
    else
        credits->position = NextCreditsPosition(credits->position, g_gameClock.frameRealMs,
                                                g_keys.shiftDown != 0, g_keys.ctrlDown != 0);
    DrawCredits(*credits);
    UpdateRadio(false);
    return credits;
}

void CreditsKey(Screen* screen, int32_t key) {
    switch (key) {
    case kVkEnter:
    case kVkEscape:
    case kVkSpace:
    case 'Q':
    case 'X':
        CloseScreen(screen);
        break;
    default:
        break;
    }
}

void CreditsMouse(Screen* screen, const MouseState& mouse) {
    if (mouse.click != 0) CloseScreen(screen);
}

} // namespace

float NextCreditsPosition(float position, int32_t frameMs, bool shift, bool ctrl) {
    if (ctrl) return position;
    // A negative frame time counts as 0. At 20 ms the step is 0.03 rows, or 0.18 with Shift; the
    // loop below also copes with a step longer than the table.
    position += static_cast<float>(std::max(frameMs, 0)) * (shift ? kFastRowsPerMs : kRowsPerMs);
    while (position >= kCreditsRowCount) position -= kCreditsRowCount;
    return position;
}

Screen* CreateCreditsScreen(Screen* parent) {
    auto* credits = new CreditsScreen;
    InitScreen(credits, parent, CreditsFrame, CreditsKey, CreditsMouse, "credits", true);
    SetCurrentScreen(credits);
    return credits;
}

} // namespace qv
