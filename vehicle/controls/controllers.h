// Game controllers and the controls file of the selected controller.
//
// Controllers start only with graphics, which do not exist yet, and the
// controls file arrives with the controls: no controller is polled or
// released, and no controls file is written.
#pragma once

namespace qv {

void PollControllers();
void FreeControllers();
void SaveControlsFile();

} // namespace qv
