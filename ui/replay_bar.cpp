#include "ui/replay_bar.h"

namespace qv {

void EndReplayBarDrag() {}

} // namespace qv
