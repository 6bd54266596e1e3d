// The options menu's Controls page ("Options - Controls"), also the first
// run's controls step: the control type and its filters, keys and
// controller buttons assigned by capture (a click on the slot, then the key
// or button), and with a wheel the axes panel: axis functions assigned by a
// click on the function and then on an axis, the mouse axes' factors, the
// calibration (recalibrate, lock, centre an axis) and force feedback.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;

// The page over `parent`, made current; the caller makes it its sub-screen.
// In the first-run form (`firstRun` 1) the page takes no keys and leaves the
// controls files to the end of the first run.
Screen* CreateControlsOptionsPage(Screen* parent, int32_t firstRun);

} // namespace qv
