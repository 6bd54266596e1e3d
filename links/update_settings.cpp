#include "links/update_settings.h"

namespace qv {

void ReadUpdateSettings() {}

} // namespace qv
