// The options menu's Controls page ("Options - Controls"), also the first
// run's controls step. So far the page is its title alone: the rows that
// assign keys, buttons and axes come to it next.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;

// The page over `parent`, made current; the caller makes it its sub-screen.
// In the first-run form (`firstRun` 1) the page takes no keys and leaves the
// controls files to the end of the first run.
Screen* CreateControlsOptionsPage(Screen* parent, int32_t firstRun);

} // namespace qv
