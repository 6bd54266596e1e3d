#include "ui/control_list.h"

namespace qv {

void ResetControlList() {}

bool CancelControlDrag() {
    return false;
}

void HandleControlMouse(Screen*, const MouseState&) {}

} // namespace qv
