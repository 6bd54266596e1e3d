// The text entry's character picker: the characters 32..255 of the
// keyboard's code page as a grid of cells that type them, its lead bytes as
// cells that open their page of trail bytes below.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;

// Cells of the picker's kind (CTL_CHAR_CELL) say in their extra word what they show.
inline constexpr uint32_t kCharCellDoubleByte = 128; // text = lead, param = trail
inline constexpr uint32_t kCharCellLead = 0x10;      // param = the code, shown in hexadecimal
inline constexpr uint32_t kCharCellPassive = 0x20;   // param = the code, shown in hexadecimal

// Adds the grid (and the trail page of the chosen lead byte, 0 none);
// returns the bottom the dialog's panel needs.
float AddCharacterPicker(Screen* owner, uint8_t& leadByte);

} // namespace qv
