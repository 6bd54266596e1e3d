// The lobby's network status overlay, shown while network debug lines are on
// (`/ndebug yes`): a thin bar per connection, in display order, for how many
// store frames it lags behind (the own connection's in green), then one for
// the host's minimum frame delay and one per connection for the lag it
// reported. A bar grows 0.0006 screen units a frame up to 100 frames, and
// 0.00006 a frame beyond in red.
//
// Main thread only.
#pragma once

namespace qv {

// Draws the bars at once, over the top right of the screen.
void DrawLagBars();

} // namespace qv
