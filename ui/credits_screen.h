// The credits: the table of roles and thanks that rises up the screen when
// the user leaves the program through the entry screen's "exit". Ctrl holds
// them still, Shift runs them six times faster; Enter, Esc, Space, Q, X or
// any mouse button ends them, and the program with them.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct Screen;

inline constexpr int32_t kCreditsRowCount = 53;
inline constexpr int32_t kCreditsColumnCount = 4;

// A row: a role (right-aligned), then up to three columns; null is empty.
using CreditsRow = std::array<const char*, kCreditsColumnCount>;
extern const std::array<CreditsRow, kCreditsRowCount> kCreditsTable;

// The credits screen, current; it closes into null, which ends the program.
Screen* CreateCreditsScreen(Screen* parent);

// The scroll position in rows: -20 on the first frame, then up by 0.0015 a
// real millisecond (0.009 with Shift, nothing with Ctrl), wrapping at the
// table's end.
float NextCreditsPosition(float position, int32_t frameMs, bool shift, bool ctrl);

} // namespace qv
