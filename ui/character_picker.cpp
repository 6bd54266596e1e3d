/*
 * Builds the picker anew on each call from the game font's record of the keyboard code page,
 * sorting every byte from 32 up into a passive, lead, empty or typing cell. Clicks come back
 * through the callbacks, which either send a character to the text entry or change the caller's
 * lead byte. That byte is the only state kept between calls, and the next call reads it to decide
 * whether a trail page is added below.
 */
#include "ui/character_picker.h"

#include "gfx/text/code_pages.h"
#include "gfx/text/font.h"
#include "gfx/text/keyboard_code_page.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/text_entry.h"

namespace qv {

namespace {

constexpr float kLeft = -0.35f;
constexpr float kTop = -0.19f;
// Sixteen cells of 0.04375 make 0.7, so the grid spans -0.35 to 0.35. The 224 codes fill 14 rows
// and end at -0.19 + 14 * 0.045 = 0.44, just above the trail page.
constexpr float kCellWidth = 0.04375f;
constexpr float kCellHeight = 0.045f;
constexpr float kTrailTop = 0.45f;
constexpr int32_t kColumns = 16;
// One past the last glyph index, so it cannot be mistaken for a real glyph.
constexpr int32_t kEmptyCell = kFontGlyphCount;

// Points at the caller's byte from the last AddCharacterPicker call, so that byte must outlive the
// cells whose clicks write to it.
uint8_t* g_leadByte = nullptr;

// A cell that types its character (value).
void TypeCell(Screen*, const ControlWord&, const ControlWord& value) {
    TextEntryKey(value.As<int32_t>());
}

// A lead-byte cell: chooses its trail page, or closes it when chosen.
void LeadCell(Screen*, const ControlWord&, const ControlWord& value) {
    if (!g_leadByte) return;
    const auto lead = static_cast<uint8_t>(value.As<int32_t>());
    *g_leadByte = *g_leadByte == lead ? 0 : lead;
}

// A trail cell types the lead byte and its trail.
void TrailCell(Screen*, const ControlWord&, const ControlWord& value) {
    const int32_t character = value.As<int32_t>();
    // The value packs both bytes: 0x8140 gives lead 0x81 and trail 0x40.
    TextEntryInsert(character >> 8, character & 0xFF, KeyboardFontCodePage(), g_textEntry.typingColour);
}

// Code 65 has index 33, which is column 1 of row 2: its box starts at x = -0.30625 and y = -0.10.
void CellBox(int32_t index, float top, float& x0, float& y0, float& x1, float& y1) {
    x0 = kLeft + kCellWidth * static_cast<float>(index % kColumns);
    y0 = top + kCellHeight * static_cast<float>(index / kColumns);
    x1 = x0 + kCellWidth;
    y1 = y0 + kCellHeight;
}

} // namespace

float AddCharacterPicker(Screen* owner, uint8_t& leadByte) {
    g_leadByte = &leadByte;
    const Font* font = GameFont();
    const int32_t pageIndex = KeyboardFontCodePage();
    const CodePageRecord* page = font ? FontCodePage(*font, pageIndex) : nullptr;
    // Without a font or page no cell is added, but the height for the plain grid is still
    // returned.
    if (!page) return 0.46f;
    InterfaceColours& colours = g_interfaceColours;
    float x0, y0, x1, y1;
    for (int32_t byte = 32; byte < 256; ++byte) {
        CellBox(byte - 32, kTop, x0, y0, x1, y1);
        const CodePageEntry& entry = page->Entry(static_cast<uint8_t>(byte));
        if (entry.flags & kCharCellPassive) {
            AddPlainControl(nullptr, x0, y0, x1, y1, byte, {}, byte, kCharCellPassive, CTL_CHAR_CELL,
                            &colours.textUnselected, nullptr);
        } else if (entry.flags & kCharCellLead) {
            AddPlainControl(owner, x0, y0, x1, y1, byte, {}, byte, kCharCellLead, CTL_CHAR_CELL,
                            byte == leadByte ? &colours.textSelected : &colours.textUnselected, LeadCell);
        } else if (entry.glyph == kGlyphFallback || (entry.glyph == kGlyphBlank && byte != ' ')) {
            // Codes without a glyph keep an inert cell so the grid stays regular. The space is
            // exempt from the blank test because it must remain typeable.
            AddPlainControl(nullptr, x0, y0, x1, y1, 0, kEmptyCell, 0, 0u, CTL_CHAR_CELL, &colours.textUnselected,
                            nullptr);
        } else {
            AddPlainControl(owner, x0, y0, x1, y1, byte, static_cast<int32_t>(entry.glyph),
                            static_cast<int32_t>(entry.accent), static_cast<uint32_t>(entry.flags), CTL_CHAR_CELL,
                            &colours.textUnselected, TypeCell);
        }
    }
    // The trail page of the chosen lead byte, when the page has one.
    if (leadByte == 0 || page->doubleBytePage < 0) return 0.46f;
    const CodePageEntry& lead = page->Entry(leadByte);
    // For such a lead byte the glyph field is an index into the font's extra pages, hence the
    // bounds check. The flag test also covers a lead byte left over from another code page.
    if (!(lead.flags & CODEPAGE_LEAD_EXTRA_PAGE) || lead.glyph >= font->extraPages.size()) return 0.46f;
    const ExtraCharPage& trails = font->extraPages[lead.glyph];
    for (int32_t i = 0; i < kExtraPageTrails; ++i) {
        // An unused trail is skipped but its place stays open, as the position follows i.
        if (trails.entries[static_cast<size_t>(i)].unicode == 0) continue;
        const int32_t trail = kExtraPageFirstTrail + i;
        CellBox(i, kTrailTop, x0, y0, x1, y1);
        AddPlainControl(owner, x0, y0, x1, y1, leadByte << 8 | trail, static_cast<int32_t>(leadByte), trail,
                        kCharCellDoubleByte, CTL_CHAR_CELL, &colours.textUnselected, TrailCell);
    }
    return 1.0f;
}

} // namespace qv
