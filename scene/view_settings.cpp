#include "scene/view_settings.h"

namespace qv {

void ReadViewSettings() {}
void SaveViewSettings() {}
void SaveCustomViews() {}

} // namespace qv
