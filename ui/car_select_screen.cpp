#include "ui/car_select_screen.h"

namespace qv {

Screen* CreateCarSelectScreen(Screen*) { return nullptr; }

} // namespace qv
