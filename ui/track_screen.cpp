#include "ui/track_screen.h"

namespace qv {

Screen* CreateTrackScreen(Screen*, bool) { return nullptr; }

} // namespace qv
