#include "ui/race_setup_screen.h"

namespace qv {

Screen* CreateRaceSetupScreen(Screen*) { return nullptr; }

bool IsSetupScreenIdle() { return false; }

} // namespace qv
