/*
 * Reads one topic of text from an open file into a fixed set of lines, wrapping by measured width,
 * and adds a text control for each line that is not blank. Init must come first: ReadText leaves
 * blank lines untouched and relies on them being empty already. LimitLines can then shorten the
 * text before Draw places it.
 */
#include "ui/text_panel.h"

#include "core/message_lines.h"
#include "core/messages.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/text_walk.h"
#include "ui/control_list.h"

#include <cstring>

namespace qv {

namespace {

// Leaves room for the terminator.
constexpr size_t kMaxLineLength = kTextPanelLineSize - 1;
constexpr size_t kUnmeasuredLength = 7; // shorter lines are never wrapped
constexpr float kMeasureWidthFactor = 0.85f;

// What the panel measures its lines with, in the code page of its text.
class LineMeasure {
public:
    // Measuring depends on a global aspect factor, set to 1 here and put back by the destructor,
    // so ReadText's early returns restore it too. Without a font the page stays null and no byte
    // counts as a lead byte.
    LineMeasure(int32_t codePage, float characterWidth)
        : codePage_(codePage), characterWidth_(kMeasureWidthFactor * characterWidth),
          savedAspect_(g_textAspectFactor) {
        g_textAspectFactor = 1.0f;
        if (const Font* font = GameFont()) page_ = FontCodePage(*font, codePage);
    }
    ~LineMeasure() { g_textAspectFactor = savedAspect_; }
    LineMeasure(const LineMeasure&) = delete;
    LineMeasure& operator=(const LineMeasure&) = delete;

    float Width(const char* text) const { return MeasureText(text, characterWidth_, codePage_); }
    bool DoubleByte() const { return page_ && page_->doubleBytePage >= 0; }
    bool IsLead(uint8_t byte) const {
        return page_ && byte >= kCodePageFirstByte && page_->Entry(byte).IsLead();
    }

private:
    int32_t codePage_;
    float characterWidth_;
    float savedAspect_;
    const CodePageRecord* page_ = nullptr;
};

// True when the text's last byte is a lead byte whose trail has not come yet.
bool EndsInLeadByte(const char* text, size_t length, const LineMeasure& measure) {
    bool lead = false;
    // Walks from the start because a trail byte can have a lead byte's value: three such bytes in
    // a row are a lead, its trail, and a new lead.
    for (size_t i = 0; i < length; ++i) lead = !lead && measure.IsLead(static_cast<uint8_t>(text[i]));
    return lead;
}

bool IsBreak(char c) {
    return c == ' ' || c == ')' || c == '-';
}

// Where a full line is cut: after a break in its last quarter, before a lead
// byte left at its end, or at its end.
size_t WrapPosition(const char* text, size_t length, const LineMeasure& measure) {
    // For 40 bytes this tests the last 10, from the end backwards. The break character stays on
    // the upper line.
    for (size_t i = length; i > length - length / 4; --i) {
        if (IsBreak(text[i - 1])) return i;
    }
    if (!measure.DoubleByte()) return length;
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<uint8_t>(text[i]) < 32) {
            ShowErrorMessage(msg::InvalidCharacter);
            break;
        }
    }
    // Moving the lead byte down lets its trail, the next byte read, join it.
    return EndsInLeadByte(text, length, measure) ? length - 1 : length;
}

} // namespace

void TextPanel::Init(int32_t panelKind) {
    kind = panelKind;
    lines = {};
}

void TextPanel::ReadText(std::FILE* file, const char* firstLine, float characterWidth, float maximumWidth) {
    int c = std::fgetc(file);
    if (c == '@') { // a title line
        while (c != EOF && c != '\n' && c != '\r') c = std::fgetc(file);
    }
    while (c == '\n' || c == '\r') c = std::fgetc(file);

    int32_t line = 0;
    if (firstLine) CopyStringPadded(lines[line++].data(), firstLine, kTextPanelLineSize);
    // Lives until ReadText returns, so all lines are measured under the same settings.
    const LineMeasure measure(kind == TEXTPANEL_PLAIN ? 0 : TranslationCodePage(), characterWidth);

    while (line < kTextPanelLines) {
        while (c == '\r') c = std::fgetc(file);
        // Tested only at the start of a line; a backslash further in is ordinary text.
        if (c == EOF || c == '\\') return; // a backslash starts the next topic
        size_t length = 0;
        for (; c != EOF && c != '\n' && c != '\r'; c = std::fgetc(file)) {
            char* text = lines[line].data();
            if (length > kUnmeasuredLength &&
                (length >= kMaxLineLength || measure.Width(text) >= maximumWidth)) {
                // With no line left to wrap into, the rest of the topic is dropped.
                if (line + 1 == kTextPanelLines) return;
                const size_t cut = WrapPosition(text, length, measure);
                char* next = lines[++line].data();
                // The tail is copied before the upper line is cut, since the terminator overwrites
                // its first byte.
                std::memcpy(next, text + cut, length - cut);
                length -= cut;
                next[length] = '\0';
                text[cut] = '\0';
            }
            lines[line][length++] = static_cast<char>(c);
            lines[line][length] = '\0';
        }
        // A carriage return and line feed together end one line, not two.
        if (c == '\r') c = std::fgetc(file);
        if (c == '\n') c = std::fgetc(file);
        ++line;
    }
}

// Blanks the lines from n on and counts the non-blank ones before it, so gaps are not included.
int32_t TextPanel::LimitLines(int32_t n) {
    int32_t filled = 0;
    for (int32_t i = 0; i < kTextPanelLines; ++i) {
        if (i >= n) {
            lines[i][0] = '\0';
        } else if (lines[i][0]) {
            ++filled;
        }
    }
    return filled;
}

// Counts up to the last non-blank line, gaps included: "a", "", "b" gives 3, where LimitLines(3)
// returns 2.
int32_t TextPanel::LineCount() const {
    for (int32_t i = kTextPanelLines; i > 0; --i) {
        if (lines[i - 1][0]) return i;
    }
    return 0;
}

int32_t TextPanel::Draw(float leftX, float rightX, float topY, float lineHeight, RgbColour* style) {
    const auto add = kind == TEXTPANEL_PLAIN ? AddPlainControl : AddControl;
    const int32_t count = LineCount();
    for (int32_t k = 0; k < count; ++k) {
        // A blank line adds no control but keeps its height, as positions come from k.
        if (!lines[k][0]) continue;
        add(nullptr, leftX, topY + k * lineHeight, rightX, topY + (k + 1) * lineHeight, 0, lines[k].data(), 0, 1,
            CTL_TEXT_NO_BOX, style, nullptr);
    }
    return count;
}

} // namespace qv
