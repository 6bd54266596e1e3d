/*
 * Turns a text's bytes into glyphs with page and colours, and adds up how wide the glyphs come
 * out. The walker is a small state machine: caret codes change its page and colours, and these
 * hold for every later character until another code changes them. Both measuring functions run the
 * same walker with colours fixed, so codes take no width and page changes still count. A walker
 * goes through its text once; walking again needs a new one.
 */
#include "gfx/text/text_walk.h"

#include "core/text_codes.h"
#include "gfx/text/code_pages.h"

namespace qv {

float g_textAspectFactor = 1;

namespace {

constexpr float kFixedSpacingGap = 0.65f;

} // namespace

// A null text is walked as an empty one. The text isn't copied, so it must outlive the walker.
TextWalker::TextWalker(Font& font, const char* text, int32_t codePage, uint32_t topColour, uint32_t bottomColour,
                       TextColourMode colourMode)
    : font_(font), text_(text ? text : ""), callPage_(codePage), page_(codePage), callColour_(topColour),
      topColour_(topColour), bottomColour_(bottomColour), colourMode_(colourMode) {}

// Loops past codes and skipped bytes until one character is ready, so a single call may consume
// many bytes.
bool TextWalker::Next(TextGlyph& out) {
    while (text_[position_] != 0) {
        const int32_t start = position_;
        auto byte = static_cast<uint8_t>(text_[position_++]);
        if (byte == kTextCodeCaret && text_[position_] != 0) {
            const TextCode code = DecodeTextCode(text_[position_++]);
            switch (code.kind) {
            case TEXTCODE_COLOUR:
                // Only colours are ignored in this mode; page codes still work, so a shadow picks
                // the same glyphs as its text.
                if (colourMode_ == TEXTCOLOUR_FIXED) break;
                topColour_ = colourMode_ == TEXTCOLOUR_CODES_KEEP_ALPHA
                                 ? (callColour_ & 0xFF000000u) | (CaretColour(code.value) & 0xFFFFFFu)
                                 : CaretColour(code.value);
                bottomColour_ = topColour_;
                break;
            case TEXTCODE_DEFAULT_OWN_PAGE:
            case TEXTCODE_DEFAULT_COLOUR:
            case TEXTCODE_DEFAULT_PAGE_ZERO:
                if (code.kind == TEXTCODE_DEFAULT_OWN_PAGE) page_ = callPage_;
                if (code.kind == TEXTCODE_DEFAULT_PAGE_ZERO) page_ = 0;
                if (colourMode_ != TEXTCOLOUR_FIXED) topColour_ = bottomColour_ = callColour_;
                break;
            case TEXTCODE_CODE_PAGE:
                page_ = code.value;
                break;
            case TEXTCODE_CHARACTER:
                // The substituted character goes on through the page lookup below like an ordinary
                // byte.
                byte = static_cast<uint8_t>(code.value);
                break;
            }
            if (code.kind != TEXTCODE_CHARACTER) continue;
        }
        if (byte < kCodePageFirstByte) continue;
        // Looked up for each character, as a code may have changed the page since the last one.
        const CodePageRecord* page = FontCodePage(font_, page_);
        if (!page) continue;

        out = TextGlyph{};
        out.position = start;
        out.topColour = topColour_;
        out.bottomColour = bottomColour_;
        out.codePage = page_;
        const CodePageEntry& entry = page->Entry(byte);
        if (entry.IsLead()) {
            // The trail byte belongs to the character; at the end of the text it is 0.
            const auto trail = static_cast<uint8_t>(text_[position_]);
            // The trail byte is taken raw, so a caret value there starts no code. A 0 is left
            // unread so that the next call still finds the end.
            if (trail != 0) ++position_;
            out.lead = true;
            out.glyph = GetDoubleByteGlyph(font_, *page, entry, trail, out.doubleByte);
            return true;
        }
        out.glyph = entry.glyph;
        out.accent = entry.accent;
        out.accentRaised = entry.flags != 0;
        return true;
    }
    return false;
}

float MeasureText(Font& font, const char* text, float characterWidth, int32_t codePage) {
    const float w = characterWidth * g_textAspectFactor;
    TextWalker walker(font, text, codePage, 0, 0, TEXTCOLOUR_FIXED);
    float width = 0;
    for (TextGlyph glyph; walker.Next(glyph);) {
        if (glyph.glyph >= 0) {
            // Advance 7 at width 0.06 and factor 1 gives (1 + 0.1) * 0.06 = 0.066.
            width += (font.glyphs[glyph.glyph].advance / kFontCapitalWidth + kGlyphSpacing) * w;
        } else {
            width += glyph.doubleByte.advance / kFontCapitalWidth * w;
        }
    }
    return width;
}

float MeasureText(const char* text, float characterWidth, int32_t codePage) {
    Font* font = GameFont();
    return font ? MeasureText(*font, text, characterWidth, codePage) : 0;
}

// Doesn't apply the aspect factor. `sum` is where the next glyph starts, `end` where the last one
// stopped, so no gap trails: two advances of 7 at width 7 give 7, then 7.65 + 7 = 14.65.
float MeasureTextFixedSpacing(Font& font, const char* text, float characterWidth, int32_t codePage) {
    TextWalker walker(font, text, codePage, 0, 0, TEXTCOLOUR_FIXED);
    float sum = 0;
    float end = 0;
    for (TextGlyph glyph; walker.Next(glyph);) {
        const int32_t index = glyph.lead ? kGlyphFallback : glyph.glyph;
        end = sum + characterWidth * font.glyphs[index].advance / kFontCapitalWidth;
        sum = end + characterWidth * kFixedSpacingGap / kFontCapitalWidth;
    }
    return end;
}

} // namespace qv
