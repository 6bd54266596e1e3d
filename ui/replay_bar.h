// The replay progress bar of a watched replay.
//
// No replay is played yet, so the bar is never dragged.
#pragma once

namespace qv {

void EndReplayBarDrag();

} // namespace qv
