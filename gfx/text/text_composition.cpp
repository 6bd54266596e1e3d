/*
 * Draws the input method's text by cutting it into runs of equal attribute and passing each to
 * DrawTextRun in its own colour, then queues a frame round the whole. It works both ways with the
 * text layers: DrawTextCursor calls in here while a composition is active, and the runs call back
 * for their cursor.
 */
#include "gfx/text/text_composition.h"

#include "core/text_codes.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"

namespace qv {

TextComposition g_textComposition;

namespace {

// ARGB of the composition's attributes: 0 input, 1 the selected (target) range.
constexpr uint32_t kInputColour = 0xFFFFFF00u;
constexpr uint32_t kSelectedColour = 0xFFFFFFFFu;
constexpr uint32_t kFrameColour = 0xFFFFFFFFu;

// Set while the composition draws itself. CompositionKeepsCursor is then false, so its own cursor
// blinks and draws as a plain bar instead of starting DrawComposition again.
bool g_drawing = false;

// Bytes [from, to) of the composition with carets doubled, so none is read as a code.
std::string Literal(const std::string& text, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        out += text[i];
        if (text[i] == kTextCodeCaret) out += kTextCodeCaret;
    }
    return out;
}

void QueueFrame(float x0, float y0, float x1, float y1, float thickness) {
    const auto bar = [](float a0, float b0, float a1, float b1) {
        QueueTextLayerQuad({a0, b0, a1, b0, a0, b1, a1, b1}, kFrameColour);
    };
    bar(x0, y0, x1, y0 + thickness);
    bar(x0, y1 - thickness, x1, y1);
    // Sides are 0.75 as thick in screen units, which on a 4:3 screen is the same number of pixels
    // as the top and bottom.
    bar(x0, y0, x0 + thickness * 0.75f, y1);
    bar(x1 - thickness * 0.75f, y0, x1, y1);
}

} // namespace

bool CompositionKeepsCursor() {
    return g_textComposition.active && !g_drawing;
}

float DrawComposition(float x, float y, float characterWidth, float height) {
    const TextComposition& c = g_textComposition;
    const float start = x;
    g_drawing = true;
    // Runs of one attribute, each in its colour; the cursor in the run that holds it.
    size_t from = 0;
    while (from < c.text.size()) {
        const char attribute = from < c.attributes.size() ? c.attributes[from] : 0;
        size_t to = from + 1;
        while (to < c.text.size() && (to < c.attributes.size() ? c.attributes[to] : 0) == attribute) ++to;
        const std::string run = Literal(c.text, from, to);
        // The offset counts doubled carets: in "a^b" with the cursor at 2, the run is "a^^b" and
        // the offset 3.
        int32_t cursor = -1;
        const auto at = static_cast<size_t>(c.cursor);
        // A cursor between two runs belongs to the later one; only at the very end of the text
        // does the last run take it.
        if (at >= from && (at < to || (at == to && to == c.text.size())))
            cursor = static_cast<int32_t>(Literal(c.text, from, at).size());
        const uint32_t colour = attribute == 1 ? kSelectedColour : kInputColour;
        x = DrawTextRun(run.c_str(), x, y, characterWidth, height, 0, colour, colour, cursor, c.codePage);
        from = to;
    }
    // Without text the loop draws no run, so the cursor has to be drawn here.
    if (c.text.empty()) x = DrawTextCursor(x, y, characterWidth, height);
    g_drawing = false;
    QueueFrame(start, y, x, y + height, height / 24);
    return x;
}

float MeasureComposition(float characterWidth) {
    const TextComposition& c = g_textComposition;
    if (!c.active) return 0;
    return MeasureText(Literal(c.text, 0, c.text.size()).c_str(), characterWidth, c.codePage);
}

} // namespace qv
