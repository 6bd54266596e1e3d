#include "ui/replay_list.h"

namespace qv {

bool ReplayListIsIdle() {
    return false;
}

} // namespace qv
