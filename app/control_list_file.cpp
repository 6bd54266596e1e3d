/*
 * Describes the frame just drawn as tab-separated text and publishes it to a file that tests read.
 * ControlListText builds the text from global state: a header line, one line per listed control,
 * the shown message lines and, during a game, the information text and the viewed driver's name.
 * Rectangles go from interface units through render pixels to window client pixels.
 * WriteControlListFile numbers the frames and does nothing unless the environment variable names a
 * file.
 */
#include "app/control_list_file.h"

#include "core/game_clock.h"
#include "core/screen.h"
#include "core/text_codes.h"
#include "gfx/render_engine.h"
#include "platform/save_file.h"
#include "platform/window.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "ui/control_drawing.h"
#include "ui/hud_messages.h"
#include "ui/interface_drawing.h"
#include "ui/interface_geometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {

// The text without caret codes; escaped characters as themselves; tabs and line ends as blanks.
std::string PlainText(const char* text) {
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        char c = *p;
        // The second test keeps a caret that ends the text: nothing follows it to decode, so it is
        // copied as it stands.
        if (c == kTextCodeCaret && p[1] != '\0') {
            const TextCode code = DecodeTextCode(*++p);
            if (code.kind != TEXTCODE_CHARACTER) continue;
            c = static_cast<char>(code.value);
        }
        out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    return out;
}

// Kinds a left click acts on without an owner: the sliders and the scroll thumb.
bool Clickable(const InterfaceControl& c) {
    // This range test depends on the order of the control kinds, so a kind inserted between these
    // two becomes clickable without an owner.
    if (c.kind >= CTL_FLOAT_SLIDER && c.kind <= CTL_SCROLL_THUMB) return true;
    if (c.kind == CTL_WHEEL_AREA || c.kind == CTL_COLOUR_SWATCH) return false;
    return c.owner != nullptr;
}

void AppendRectangle(std::string& out, float x0, float y0, float x1, float y1) {
    int32_t clientWidth = 0, clientHeight = 0;
    const RenderEngine& e = g_renderEngine;
    platform::MainWindowClientSize(clientWidth, clientHeight);
    // Scales from the render size to the client size: at a render width of 800 in a client area
    // 1600 wide, sx is 2 and pixel 100 is written as 200. A size of zero gives a factor of 1,
    // which avoids a division by zero.
    const float sx = e.width > 0 && clientWidth > 0 ? static_cast<float>(clientWidth) / static_cast<float>(e.width) : 1;
    const float sy = e.height > 0 && clientHeight > 0 ? static_cast<float>(clientHeight) / static_cast<float>(e.height) : 1;
    float px0, py0, px1, py1;
    InterfaceUnitsToPixel(x0, y0, px0, py0);
    InterfaceUnitsToPixel(x1, y1, px1, py1);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "\t%ld\t%ld\t%ld\t%ld", std::lround(px0 * sx), std::lround(py0 * sy),
                  std::lround(px1 * sx), std::lround(py1 * sy));
    out += buffer;
}

} // namespace

std::string ControlListText(int frameNumber) {
    int32_t width = 0, height = 0;
    platform::MainWindowClientSize(width, height);
    const Screen* screen = g_currentScreen;
    char line[192];
    std::snprintf(line, sizeof line, "controls\t%d\t%u\t%d\t%d\t%s\t%d\n", frameNumber, g_gameClock.gameMs, width, height,
                  screen && screen->name ? screen->name : "-", g_gameSession ? 1 : 0);
    std::string out = line;
    for (int32_t i = 0; i < g_controlList.count; ++i) {
        const InterfaceControl& c = g_controlList.controls[static_cast<size_t>(i)];
        out += std::to_string(c.kind);
        AppendRectangle(out, c.x0, c.y0, c.x1, c.y1);
        char text[256];
        ControlShownText(c, text, sizeof text, '*');
        out += Clickable(c) ? "\t1\t" : "\t0\t";
        out += PlainText(text);
        out += '\n';
    }
    for (const ShownMessageLine& shown : ShownMessageLines()) {
        out += "msg";
        AppendRectangle(out, shown.x0, shown.y0, shown.x1, shown.y1);
        out += "\t0\t";
        out += PlainText(shown.text);
        out += '\n';
    }
    if (g_gameSession != nullptr && g_hudInfoText.remainingMs > 0 && g_hudInfoText.text[0] != '\0') {
        out += "info\t0\t0\t0\t0\t0\t";
        out += PlainText(g_hudInfoText.text.data());
        out += '\n';
    }
    if (g_gameSession != nullptr && g_gameSession->viewedCar != nullptr) {
        // The row is left out when no race player belongs to the viewed car. Its zero rectangle
        // and 0 flag keep the same columns as the other rows.
        if (const RacePlayer* viewed = FindRacePlayer(g_gameSession->viewedCar)) {
            out += "viewed\t0\t0\t0\t0\t0\t";
            out += PlainText(viewed->join.name.data());
            out += '\n';
        }
    }
    return out;
}

void WriteControlListFile() {
    // The environment is read once, at the first call, so a later change of the variable has no
    // effect.
    static const char* path = std::getenv("QV_CONTROL_LIST");
    static int frame = 0;
    if (!path || !*path) return;
    const std::string text = ControlListText(++frame);
    // Written every frame for the test scripts to read: a sync to the disk each
    // time cost a frame more than a millisecond of CPU and ten of waiting.
    platform::PublishWholeFile(path, text.data(), text.size());
}

} // namespace qv
