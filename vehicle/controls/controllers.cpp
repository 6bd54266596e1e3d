#include "vehicle/controls/controllers.h"

namespace qv {

void PollControllers() {}
void FreeControllers() {}
void SaveControlsFile() {}

} // namespace qv
