/*
 * Reports in every case that no layout sets the start position.
 */
#include "world/layout_markers.h"

namespace qv {

bool LayoutSetsStartPosition() {
    return false;
}

} // namespace qv
