/*
 * Draws the controls of g_controlList in two passes over the list, frames first and texts second,
 * so that a text lies on its own box. Both passes switch on the control's kind, which also decides
 * how the words text, param, value and extra are read: as a string, a number, a pointer to a live
 * variable or a table. ControlShownText turns those words into characters, and DrawText uses it
 * for the kinds whose text must be composed. The look of a pressed control comes from
 * g_controlPress through IsControlHeld, and no pass changes a control.
 */
#include "ui/control_drawing.h"

#include "core/math_constants.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "gfx/text/font.h"
#include "gfx/text/keyboard_code_page.h"
#include "gfx/text/text_composition.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "ui/character_picker.h"
#include "ui/interface_boxes.h"
#include "ui/interface_colours.h"
#include "ui/interface_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr char kBullet = '\x95';       // code page 0
constexpr char kIncreaseSign = '\x9B'; // 155
constexpr char kDecreaseSign = '\x8B'; // 139
constexpr char kUpArrow = '\xB9';      // 185
constexpr char kDownArrow = '\xBA';    // 186
// One past the last glyph, so DrawCharCell's range check rejects it and an empty cell gets no
// character.
constexpr int32_t kEmptyCharCell = kFontGlyphCount;
// The display order of the cars: cell i of a car-set row stands for bit kCarSetBits[i].
constexpr int32_t kCarSetBits[20] = {8, 0, 1, 5, 6, 3, 4, 2, 9, 10, 13, 12, 15, 16, 17, 7, 19, 11, 14, 18};

// The strip colours of kinds 12 and 52 by param -6..-3; 0 for any other.
uint32_t StripColour(int32_t param) {
    switch (param) {
    case -6:
        return 0xFF504040u;
    case -5:
        return 0xFF705050u;
    case -4:
        return 0xFF404050u;
    case -3:
        return 0xFF505070u;
    default:
        return 0;
    }
}

// Swaps -6 with -5 and -4 with -3. A car-set row with param -5 therefore alternates -5, -6, -5 and
// so on.
int32_t StripPartner(int32_t param) {
    return param == -6 ? -5 : param == -5 ? -6 : param == -4 ? -3 : -4;
}

// The group box: Big Col with the big opacity for a Big Text control, else Button Col.
void DrawGroupBox(const InterfaceControl& c, bool dim, bool alwaysButtonAlpha) {
    // The style is compared by address, not by colour: a copy of bigText with the same values
    // still gets Button Col.
    const bool big = c.style == &g_interfaceColours.bigText;
    DrawInterfaceBox(big ? g_interfaceColours.bigCol : g_interfaceColours.buttonCol, dim, c.x0, c.y0, c.x1, c.y1,
                     kBoxTranslucent, big && !alwaysButtonAlpha);
}

void DrawKnob(const InterfaceControl& c, float fraction) {
    // Written as a negation so that a NaN also ends up at the left end. Fractions above 1 are cut
    // by the clamp below.
    if (!(fraction >= 0)) fraction = 0; // also an empty range
    // The centre stays 0.01 inside both ends, so on a slider from 0 to 0.4 a fraction of 1 puts it
    // at 0.39. std::clamp needs its low bound not above the high one, so a slider must be at least
    // 0.02 wide.
    const float p = std::clamp(c.x0 + (c.x1 - c.x0) * fraction, c.x0 + 0.01f, c.x1 - 0.01f);
    DrawInterfaceBox(g_interfaceColours.bigText, false, p - 0.005f, c.y0 + 0.005f, p + 0.005f, c.y1 - 0.005f, 3,
                     false);
}

// Equal bounds give 0 instead of a division by zero. A reversed range works too: 3 between 10 and
// 0 gives 0.7.
float Fraction(float value, float low, float high) {
    return high != low ? (value - low) / (high - low) : 0.0f;
}

// Where a byte or word slider's value lies in its range (0 without a value).
template <typename T>
float IntSliderFraction(const InterfaceControl& c) {
    // The control holds the variable's address, so the knob follows changes made elsewhere without
    // the control being added again.
    const T* value = c.value.As<T*>();
    if (!value) return 0;
    const auto [low, high] = IntSliderRange(c);
    return Fraction(*value, static_cast<float>(low), static_cast<float>(high));
}

// Draws what lies behind the text. Kinds that fall through to the default, such as CTL_TEXT_NO_BOX
// and CTL_VERTICAL_GLYPHS, get no frame here but still get their text in DrawText.
void DrawFrame(const InterfaceControl& c, bool boxed) {
    const bool held = IsControlHeld(c);
    InterfaceColours& colours = g_interfaceColours;
    RgbColour own = c.style ? *c.style : RgbColour{255, 255, 255, 0};
    switch (c.kind) {
    case CTL_BUTTON:
    case CTL_BUTTON_BIG_TEXT:
    case CTL_PARAM_BUTTON:
    case CTL_BUTTON_SHORT_TEXT:
    case CTL_TEXT_FIELD:
    case CTL_BYTE_PLUS:
    case CTL_BYTE_MINUS:
    case CTL_WORD_PLUS:
    case CTL_WORD_MINUS:
    case CTL_FLOAT_PLUS:
    case CTL_FLOAT_MINUS:
    case CTL_TIME_BUTTON:
        DrawGroupBox(c, held, false);
        return;
    case CTL_HIDDEN_FIELD:
    case CTL_SINGLE_BYTE_FIELD:
    case CTL_CYCLE_BUTTON:
    case CTL_FLAG_BUTTON:
    case CTL_CHOICE_BUTTON:
    case CTL_HELP_BUTTON:
    case CTL_SCROLL_UP:
    case CTL_SCROLL_DOWN:
    case CTL_INT_BUTTON:
    case CTL_FLOAT_BUTTON:
        // These kinds keep the button opacity even with the Big Text style, unlike the group
        // above.
        DrawGroupBox(c, held, true);
        return;
    case CTL_MARK_BUTTON:
    case CTL_COLOUR_SWATCH:
        // The box shows the style's own colour and does not dim while held, so a swatch keeps its
        // true colour during a press.
        DrawInterfaceBox(own, false, c.x0, c.y0, c.x1, c.y1, 2, false);
        return;
    case CTL_SOLID_BUTTON:
        DrawInterfaceBox(own, held, c.x0, c.y0, c.x1, c.y1, 3, false);
        return;
    case CTL_TAB:
        DrawTabBox(c.style == &colours.bigText ? colours.bigCol : colours.buttonCol, held, c.x0, c.y0, c.x1, c.y1,
                   c.style == &colours.bigText);
        return;
    case CTL_TITLE:
        DrawTitleBar(c.text.Text(), c.y1);
        return;
    case CTL_EDIT_LINE:
    case CTL_TEXT:
    case CTL_TEXT_RIGHT:
    case CTL_FLOAT_TEXT_RIGHT:
    case CTL_FLOAT_TEXT_LEFT:
    case CTL_THOUSANDTHS_TEXT:
    case CTL_DEGREES_TEXT:
    case CTL_INT_TEXT:
    case CTL_TIME_TEXT:
        // Labels get a backing only when the caller asks for boxes. Equal x0 and x1 mark a label
        // without a width, which has nothing to back.
        if (boxed && c.x0 != c.x1) DrawInterfaceBox(colours.bigCol, false, c.x0, c.y0, c.x1, c.y1, 0, false);
        return;
    case CTL_STRIP_TEXT:
        // Param has two uses for this kind: -6 to -3 choose a strip, while 0 or more is the caret
        // position in DrawText. A line with a caret therefore has no strip behind it.
        if (const uint32_t strip = StripColour(c.param.As<int32_t>())) DrawFilledRect(c.x0, c.y0, c.x1, c.y1, strip);
        return;
    case CTL_LINK_LEFT:
    case CTL_LINK_CENTRE:
    case CTL_LINK_RIGHT: {
        // Extra chooses the link's backing: 0 none, 1 a button box that dims while held, anything
        // else a plain box with the big opacity.
        const int32_t mode = c.extra.As<int32_t>();
        if (mode == 1)
            DrawInterfaceBox(colours.buttonCol, held, c.x0, c.y0, c.x1, c.y1, 0, false);
        else if (mode != 0)
            DrawInterfaceBox(colours.bigCol, false, c.x0, c.y0, c.x1, c.y1, 0, true);
        return;
    }
    case CTL_FLOAT_SLIDER:
    case CTL_MILLI_SLIDER:
    case CTL_ANGLE_SLIDER: {
        DrawGroupBox(c, held, false);
        const float* value = c.value.As<float*>();
        // For these sliders text and param are the low and high bounds as floats, not a string and
        // an integer. The bounds must be in the unit of the variable itself, since nothing is
        // converted here.
        DrawKnob(c, value ? Fraction(*value, c.text.As<float>(), c.param.As<float>()) : 0);
        return;
    }
    case CTL_BYTE_SLIDER:
    case CTL_BYTE_RANGE_SLIDER: {
        // A plain byte slider is filled with its style's colour, whose alpha is replaced by 0x80.
        // Held is passed as false, so this one does not dim under a press.
        if (c.kind == CTL_BYTE_SLIDER)
            DrawInterfaceBoxArgb(0x80000000u | (GetStyleColour(false, own.red, own.green, own.blue, false) & 0xFFFFFFu),
                                 c.x0, c.y0, c.x1, c.y1);
        else
            DrawGroupBox(c, held, false);
        DrawKnob(c, IntSliderFraction<uint8_t>(c));
        return;
    }
    case CTL_WORD_SLIDER: {
        DrawGroupBox(c, held, false);
        DrawKnob(c, IntSliderFraction<uint16_t>(c));
        return;
    }
    case CTL_SCROLL_THUMB: {
        DrawGroupBox(c, held, false);
        const int32_t total = c.extra.As<int32_t>();
        // An empty list leaves just the track, and the divisions below need a positive total.
        if (total <= 0) return;
        const float h = c.y1 - c.y0;
        const float mid = (c.x0 + c.x1) / 2;
        // Text is the first shown entry, param the end of the shown ones and extra the total. With
        // entries 50 to 100 of 200 on a track 0.8 high, the thumb runs from 0.2 to 0.4 below the
        // top. The clamps keep it 0.005 off both ends.
        const float top = std::clamp(c.y0 + h * static_cast<float>(c.text.As<int32_t>()) / static_cast<float>(total),
                                     c.y0 + 0.005f, c.y1 - 0.005f);
        const float end = std::clamp(c.y0 + h * static_cast<float>(c.param.As<int32_t>()) / static_cast<float>(total),
                                     c.y0 + 0.005f, c.y1 - 0.005f);
        DrawInterfaceBox(colours.textUnselected, false, mid - 0.005f, top, mid + 0.005f, end, 2, false);
        return;
    }
    case CTL_FILLED_RECT:
        // Here value is the colour itself, not a pointer to it.
        DrawFilledRect(c.x0, c.y0, c.x1, c.y1, c.value.As<uint32_t>());
        return;
    case CTL_CAR_SET_ROW: {
        const int32_t strip = c.param.As<int32_t>();
        // A twentieth of the width for each of the 20 cells. DrawText divides the row in the same
        // way, so the two must change together.
        const float w = (c.x1 - c.x0) * 0.05f;
        for (int32_t i = 0; i < 20; ++i) {
            const uint32_t colour = StripColour(i % 2 == 0 ? strip : StripPartner(strip));
            if (colour) DrawFilledRect(c.x0 + w * i, c.y0, c.x0 + w * (i + 1), c.y1, colour);
        }
        return;
    }
    case CTL_CHAR_CELL: {
        const uint32_t extra = c.extra.As<uint32_t>();
        // The empty test applies only with extra 0, because a double-byte cell keeps its first
        // byte in text. Passive and empty cells do not dim under a press.
        if ((extra & kCharCellPassive) || (extra == 0 && c.text.As<int32_t>() == kEmptyCharCell))
            DrawInterfaceBox(colours.bigCol, false, c.x0, c.y0, c.x1, c.y1, 0, true);
        else
            DrawGroupBox(c, held, false);
        return;
    }
    case CTL_ICON:
        DrawInterfaceIcon(c.param.As<int32_t>(), c.x0, c.y0, c.x1, c.y1);
        return;
    default:
        return;
    }
}

enum class Align { LEFT, CENTRE, RIGHT };

// The style is a separate argument so that labels can be drawn in another colour than their own. A
// null style gives white.
uint32_t TextColour(const InterfaceControl& c, const RgbColour* style) {
    const RgbColour colour = style ? *style : RgbColour{255, 255, 255, 0};
    return GetStyleColour(IsControlHeld(c), colour.red, colour.green, colour.blue, false);
}

// A text in the box [left, right] of `c`, `t` high and centred vertically;
// narrowed (not lowered) when wider than `room`.
void QueueText(const InterfaceControl& c, const char* text, float left, float right, Align align, float room,
               float t, uint32_t colour, int32_t cursor, int32_t codePage) {
    if (!text) return;
    // Glyphs start half as wide as high, and only this width shrinks when the text is too long.
    float w = t / 2;
    float width = MeasureText(text, w, codePage);
    // With a caret, the text being composed takes room too, so it has to be counted before the
    // text is fitted.
    if (cursor >= 0) width += MeasureComposition(w);
    if (width > room && width > 0) {
        // Width grows in proportion to w: a text 0.5 wide in a room of 0.25 has w halved. Width is
        // then set to the room, since the alignment below uses it.
        w *= room / width;
        width = room;
    }
    const float y = c.y0 + (c.y1 - c.y0 - t) / 2;
    const float x = align == Align::LEFT ? left : align == Align::RIGHT ? right - width : (left + right - width) / 2;
    DrawTextAt(text, x, y, w, t, colour, cursor, codePage);
}

std::string Bullets(const char* text) {
    // One bullet for each byte, so a caret offset into the hidden text is valid for the bullets as
    // well.
    return std::string(text ? std::strlen(text) : 0, kBullet);
}

void FormatFloats(const InterfaceControl& c, char* out, size_t size) {
    // The control's text is a printf format and must take a double, or two of them when extra is
    // 2.
    const char* format = c.text.Text();
    if (!format) {
        out[0] = '\0';
        return;
    }
    // Value is the float itself here, whereas the sliders hold a pointer to one.
    float value = c.value.As<float>();
    // A value of 1500 is shown as 1.5. The second number, from param, is printed unscaled.
    if (c.kind == CTL_THOUSANDTHS_TEXT) value *= 0.001f;
    if (c.kind == CTL_DEGREES_TEXT) value *= 180.0f / kPi;
    if (c.extra.As<int32_t>() == 2)
        std::snprintf(out, size, format, static_cast<double>(value), static_cast<double>(c.param.As<float>()));
    else
        std::snprintf(out, size, format, static_cast<double>(value));
}

// The table holds addresses of string variables, so a text that is replaced in its variable shows
// up at once. Only negative indices are refused here; the caller must keep the index below the
// table's length.
const char* TableEntry(const InterfaceControl& c, int32_t index) {
    const char* const* const* table = c.text.As<const char* const* const*>();
    if (!table || index < 0) return nullptr;
    const char* const* variable = table[index];
    return variable ? *variable : nullptr;
}

void DrawCharCell(const InterfaceControl& c, uint32_t colour) {
    const uint32_t extra = c.extra.As<uint32_t>();
    const float h = c.y1 - c.y0;
    // The double-byte case is an exact comparison and comes first; the test after it looks at
    // single bits. Both bytes go out as one string in the keyboard font's code page, so that they
    // are read as one character.
    if (extra == kCharCellDoubleByte) {
        const char text[3] = {static_cast<char>(c.text.As<int32_t>()), static_cast<char>(c.param.As<int32_t>()), 0};
        QueueText(c, text, c.x0, c.x1, Align::CENTRE, c.x1 - c.x0, 0.85f * h, colour, -1, KeyboardFontCodePage());
        return;
    }
    if (extra & (kCharCellLead | kCharCellPassive)) {
        char text[8];
        // Lead and passive cells show their number in hexadecimal: param 0x81 appears as "81".
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(c.param.As<int32_t>()));
        QueueText(c, text, c.x0, c.x1, Align::CENTRE, c.x1 - c.x0, 0.7f * h, colour, -1, 0);
        return;
    }
    const int32_t glyph = c.text.As<int32_t>();
    const int32_t accent = c.param.As<int32_t>();
    const Font* font = GameFont();
    if (!font || glyph < 0 || glyph >= kFontGlyphCount) return;
    const float gh = 0.87f * h;
    const float w = gh * 0.5f;
    // The glyph is drawn by its index without QueueText, so it is centred by hand. Its advance is
    // scaled from font units to this width, with 0.1 of the width added as spacing.
    const float advance = (font->glyphs[static_cast<size_t>(glyph)].advance / kFontCapitalWidth + 0.1f) * w *
                          g_textAspectFactor;
    const float x = (c.x0 + c.x1 - advance) / 2;
    DrawFontGlyph(glyph, x, c.y0 + 0.13f * h, w, gh, colour);
    // Accent 0 means none. In a cell 0.1 high the character starts 0.013 down and ends at the
    // bottom edge; with extra set, the accent is lifted by those 0.013 to the cell's top. Both
    // share x, so the accent is not centred by its own width.
    if (accent > 0 && accent < kFontGlyphCount) DrawFontGlyph(accent, x, extra ? c.y0 : c.y0 + 0.13f * h, w, gh, colour);
}

// The heights and margins are mostly fractions of the control's height, so they follow its size.
// For the simple kinds the text word is passed on as a string; the others go through
// ControlShownText.
void DrawText(const InterfaceControl& c, bool boxed) {
    InterfaceColours& colours = g_interfaceColours;
    const float h = c.y1 - c.y0;
    const float t = ControlTextHeight(h);
    const uint32_t colour = TextColour(c, c.style);
    const int32_t page = c.codePage;
    const float width = c.x1 - c.x0;
    switch (c.kind) {
    case CTL_BUTTON:
    case CTL_PARAM_BUTTON:
    case CTL_TEXT_FIELD:
    case CTL_SINGLE_BYTE_FIELD:
        // The room is 0.1 of the height less than the box on either side, so a squeezed text does
        // not touch the edges.
        QueueText(c, c.text.Text(), c.x0, c.x1, Align::CENTRE, width - 0.2f * h, t, colour, -1, page);
        return;
    case CTL_BUTTON_BIG_TEXT:
        // This text is higher than its box. QueueText centres it, so it reaches a quarter of the
        // height beyond the top and the bottom.
        QueueText(c, c.text.Text(), c.x0, c.x1, Align::CENTRE, width - 0.2f * h, 1.5f * h, colour, -1, page);
        return;
    case CTL_SOLID_BUTTON:
        // Black whatever the style, since the style's colour already fills this button's box.
        QueueText(c, c.text.Text(), c.x0, c.x1, Align::CENTRE, width - 0.2f * h, 0.55f * h, 0xFF000000u, -1, page);
        return;
    case CTL_BUTTON_SHORT_TEXT:
        // The last 0.15 of the box stays free, and the text is centred in the rest.
        QueueText(c, c.text.Text(), c.x0, c.x1 - 0.15f, Align::CENTRE, width - 0.15f - 0.2f * h, t, colour, -1,
                  page);
        return;
    case CTL_TAB:
        QueueText(c, c.text.Text(), c.x0, c.x1 - 0.02f, Align::RIGHT, width - 0.02f, t, colour, -1, page);
        return;
    case CTL_HIDDEN_FIELD:
        // Bullets are a character of code page 0, so the control's own page must not be used for
        // them.
        QueueText(c, Bullets(c.text.Text()).c_str(), c.x0, c.x1, Align::CENTRE, width - 0.2f * h, t, colour, -1, 0);
        return;
    case CTL_STRIP_TEXT: {
        const int32_t caret = c.param.As<int32_t>();
        QueueText(c, c.text.Text(), c.x0, c.x1, Align::CENTRE, width - 0.01f, t, colour, caret >= 0 ? caret : -1,
                  page);
        return;
    }
    case CTL_HIDDEN_EDIT_LINE: {
        const int32_t caret = c.param.As<int32_t>();
        QueueText(c, Bullets(c.text.Text()).c_str(), c.x0 + 0.005f, c.x1, Align::LEFT, width - 0.01f, t, colour,
                  caret >= 0 ? caret : -1, 0);
        return;
    }
    case CTL_CYCLE_BUTTON:
    case CTL_FLAG_BUTTON:
    case CTL_CHOICE_BUTTON:
    case CTL_HELP_BUTTON:
    case CTL_BYTE_PLUS:
    case CTL_BYTE_MINUS:
    case CTL_WORD_PLUS:
    case CTL_WORD_MINUS:
    case CTL_FLOAT_PLUS:
    case CTL_FLOAT_MINUS:
    case CTL_SCROLL_UP:
    case CTL_SCROLL_DOWN:
    case CTL_INT_BUTTON:
    case CTL_FLOAT_BUTTON:
    case CTL_TIME_BUTTON: {
        char text[128];
        ControlShownText(c, text, sizeof text, kBullet);
        QueueText(c, text, c.x0, c.x1, Align::CENTRE, width - 0.2f * h, t, colour, -1, page);
        return;
    }
    case CTL_MARK_BUTTON:
    case CTL_COLOUR_SWATCH:
        // Text is a number here, not a string: any value but 0 sets the mark.
        if (!c.text.Empty() && c.text.As<int32_t>() != 0) {
            const char bullet[2] = {kBullet, 0};
            QueueText(c, bullet, c.x0, c.x1, Align::CENTRE, width, h, 0xFFFFFFFFu, -1, 0);
        }
        return;
    case CTL_CHAR_CELL:
        DrawCharCell(c, colour);
        return;
    case CTL_TITLE: {
        const float tt = 0.6f * h;
        // A title is drawn without QueueText, so its narrowing to the room does not apply.
        g_textXOffset = tt / 8;
        const char* title = c.text.Text();
        if (title)
            DrawTextRun(title, c.x0 + 0.005f, c.y0 + (h - tt) / 2, tt / 2, tt, 127, colour, colour, -1, page);
        return;
    }
    case CTL_EDIT_LINE:
    case CTL_TEXT_NO_BOX:
    case CTL_TEXT:
    case CTL_TEXT_RIGHT:
    case CTL_FLOAT_TEXT_RIGHT:
    case CTL_FLOAT_TEXT_LEFT:
    case CTL_THOUSANDTHS_TEXT:
    case CTL_DEGREES_TEXT:
    case CTL_INT_TEXT:
    case CTL_TIME_TEXT: {
        const RgbColour* style = c.style;
        // On a backing, labels switch to the Big Text colour. Titles in titleGrey, labels with
        // extra 1 and those without a width keep their own style.
        if (boxed && c.extra.As<int32_t>() != 1 && c.x0 != c.x1 && style != &colours.titleGrey)
            style = &colours.bigText;
        const uint32_t labelColour = TextColour(c, style);
        char text[128];
        ControlShownText(c, text, sizeof text, kBullet);
        const bool right = c.kind == CTL_TEXT_RIGHT || c.kind == CTL_FLOAT_TEXT_RIGHT;
        // Only the edit line has its caret in param; in the float texts the same word can hold the
        // second number to print.
        const int32_t caret = c.kind == CTL_EDIT_LINE ? c.param.As<int32_t>() : -1;
        QueueText(c, text, c.x0 + 0.005f, c.x1 - 0.005f, right ? Align::RIGHT : Align::LEFT, width - 0.01f, t,
                  labelColour, caret >= 0 ? caret : -1, page);
        return;
    }
    case CTL_LINK_LEFT:
    case CTL_LINK_CENTRE:
    case CTL_LINK_RIGHT: {
        const char* text = c.text.Text();
        if (!text || !*text) return;
        const float m = 0.1f * h;
        const Align align = c.kind == CTL_LINK_LEFT ? Align::LEFT : c.kind == CTL_LINK_RIGHT ? Align::RIGHT : Align::CENTRE;
        QueueText(c, text, c.x0 + m, c.x1 - m, align, width - 2 * m, t, colour, -1, page);
        return;
    }
    case CTL_VERTICAL_GLYPHS: {
        const char* text = c.text.Text();
        if (!text) return;
        // Each glyph takes a quarter of the height, and half a quarter stays free above and below
        // the three. The text is cut into single bytes, so each byte must be a character of its
        // own.
        const float q = h / 4;
        for (int32_t i = 0; i < 3 && text[i]; ++i) {
            const char one[2] = {text[i], 0};
            const float w = q / 2;
            const float x = (c.x0 + c.x1 - MeasureText(one, w, page)) / 2;
            DrawTextAt(one, x, c.y0 + q * (0.5f + static_cast<float>(i)), w, q, colour, -1, page);
        }
        return;
    }
    case CTL_CAR_SET_ROW: {
        const uint32_t set = c.text.As<uint32_t>();
        const float cell = width * 0.05f;
        const float bh = 0.75f * h;
        const char bullet[2] = {kBullet, 0};
        const float bw = MeasureText(bullet, bh / 2, 0);
        // Cells follow kCarSetBits, not the bit order: a set of 0x100 has bit 8 and marks the
        // first cell, a set of 1 has bit 0 and marks the second.
        for (int32_t i = 0; i < 20; ++i)
            if (set & (1u << kCarSetBits[i]))
                DrawTextAt(bullet, c.x0 + cell * (static_cast<float>(i) + 0.5f) - bw / 2, c.y0 + (h - bh) / 2, bh / 2, bh,
                           colour, -1, 0);
        return;
    }
    default:
        return;
    }
}

} // namespace

float ControlTextHeight(float h) {
    // Tall controls give the text a smaller share: a height of 0.1 gives 0.07, one of 0.05 gives
    // 0.0425. The limit just under 0.1 still catches a y1 - y0 that rounding has left slightly
    // short.
    return h >= 0.099f ? 0.7f * h : 0.85f * h;
}

// Both points of the press state must lie in the control, so dragging the pointer off it ends the
// held look and dragging it back restores it. A control without an owner never looks held,
// whatever the pointer does.
bool IsControlHeld(const InterfaceControl& c) {
    const ControlPressState& p = g_controlPress;
    return c.owner && p.button != 0 && c.Contains(p.x, p.y) && c.Contains(p.pointerX, p.pointerY);
}

void DrawControlFrames(bool boxed) {
    for (int32_t i = 0; i < g_controlList.count; ++i) DrawFrame(g_controlList.controls[static_cast<size_t>(i)], boxed);
    // The boxes are flushed before this returns, ahead of the texts of the second pass.
    FlushInterfaceBatch();
}

void DrawControlTexts(bool boxed) {
    for (int32_t i = 0; i < g_controlList.count; ++i) DrawText(g_controlList.controls[static_cast<size_t>(i)], boxed);
}

// With a size above 0 the result is always terminated, and kinds or values with nothing to show
// leave it empty. DrawText reads some kinds' words directly, so a change to how a kind is shown
// may be needed in both places.
void ControlShownText(const InterfaceControl& c, char* out, size_t size, char bullet) {
    if (size == 0) return;
    out[0] = '\0';
    // The text goes through "%s", so a percent sign in it is copied and not taken as a format.
    const auto copy = [&](const char* text) { std::snprintf(out, size, "%s", text ? text : ""); };
    switch (c.kind) {
    case CTL_BUTTON:
    case CTL_BUTTON_BIG_TEXT:
    case CTL_SOLID_BUTTON:
    case CTL_PARAM_BUTTON:
    case CTL_BUTTON_SHORT_TEXT:
    case CTL_TAB:
    case CTL_TITLE:
    case CTL_TEXT_FIELD:
    case CTL_SINGLE_BYTE_FIELD:
    case CTL_EDIT_LINE:
    case CTL_STRIP_TEXT:
    case CTL_TEXT_NO_BOX:
    case CTL_TEXT:
    case CTL_TEXT_RIGHT:
    case CTL_LINK_LEFT:
    case CTL_LINK_CENTRE:
    case CTL_LINK_RIGHT:
    case CTL_VERTICAL_GLYPHS:
        copy(c.text.Text());
        return;
    case CTL_HIDDEN_FIELD:
    case CTL_HIDDEN_EDIT_LINE: {
        const char* text = c.text.Text();
        // One byte is kept back for the terminator, so a long hidden text is cut to size - 1
        // bullets.
        const size_t n = std::min(text ? std::strlen(text) : 0, size - 1);
        std::memset(out, bullet, n);
        out[n] = '\0';
        return;
    }
    case CTL_FLOAT_TEXT_RIGHT:
    case CTL_FLOAT_TEXT_LEFT:
    case CTL_THOUSANDTHS_TEXT:
    case CTL_DEGREES_TEXT:
        FormatFloats(c, out, size);
        return;
    case CTL_CYCLE_BUTTON: {
        const int32_t* value = c.value.As<int32_t*>();
        const int32_t count = c.param.As<int32_t>();
        // Param is the number of entries, the upper bound TableEntry does not check. A value
        // outside it leaves the text empty.
        if (value && *value >= 0 && *value < count) copy(TableEntry(c, *value));
        return;
    }
    case CTL_FLAG_BUTTON: {
        const int32_t* value = c.value.As<int32_t*>();
        // Param is a bit mask, and the table needs two entries: the second is shown when any
        // masked bit is set. A value of 6 with mask 4 shows the second, with mask 1 the first.
        if (value) copy(TableEntry(c, (*value & c.param.As<int32_t>()) != 0 ? 1 : 0));
        return;
    }
    case CTL_CHOICE_BUTTON:
        copy(c.text.Text());
        return;
    case CTL_HELP_BUTTON:
        copy("?");
        return;
    case CTL_BYTE_PLUS:
    case CTL_WORD_PLUS:
    case CTL_FLOAT_PLUS:
        std::snprintf(out, size, "%c", kIncreaseSign);
        return;
    case CTL_BYTE_MINUS:
    case CTL_WORD_MINUS:
    case CTL_FLOAT_MINUS:
        std::snprintf(out, size, "%c", kDecreaseSign);
        return;
    case CTL_SCROLL_UP:
        std::snprintf(out, size, "%c", kUpArrow);
        return;
    case CTL_SCROLL_DOWN:
        std::snprintf(out, size, "%c", kDownArrow);
        return;
    case CTL_INT_BUTTON:
    case CTL_INT_TEXT:
        // The text is the format and value the number itself. Without a format the result stays
        // empty.
        if (const char* format = c.text.Text()) std::snprintf(out, size, format, c.value.As<int32_t>());
        return;
    case CTL_FLOAT_BUTTON:
        if (const char* format = c.text.Text()) std::snprintf(out, size, format, static_cast<double>(c.value.As<float>()));
        return;
    case CTL_TIME_TEXT:
    case CTL_TIME_BUTTON:
        FormatRaceTime(out, size, c.text.Text() ? c.text.Text() : "", false, c.value.As<int32_t>(), 0);
        return;
    case CTL_MARK_BUTTON:
    case CTL_COLOUR_SWATCH:
        if (!c.text.Empty() && c.text.As<int32_t>() != 0) std::snprintf(out, size, "%c", bullet);
        return;
    case CTL_CHAR_CELL: {
        const uint32_t extra = c.extra.As<uint32_t>();
        if (extra == kCharCellDoubleByte)
            std::snprintf(out, size, "%c%c", static_cast<char>(c.text.As<int32_t>()),
                          static_cast<char>(c.param.As<int32_t>()));
        else if (extra & (kCharCellLead | kCharCellPassive))
            std::snprintf(out, size, "%X", static_cast<unsigned>(c.param.As<int32_t>()));
        else if (c.text.As<int32_t>() != kEmptyCharCell && c.value.As<int32_t>() > 0)
            std::snprintf(out, size, "%c", static_cast<char>(c.value.As<int32_t>()));
        return;
    }
    default:
        return;
    }
}

} // namespace qv
