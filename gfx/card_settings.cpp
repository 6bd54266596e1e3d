#include "gfx/card_settings.h"

namespace qv {

void ReadCardSettings() {}
void WriteCardSettings() {}

} // namespace qv
