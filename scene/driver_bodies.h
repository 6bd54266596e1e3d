// The driver body models (data\hmn\hmn.hmn) loaded at start-up.
#pragma once

#include "scene/human_model.h"

namespace qv {

extern HumanModel g_driverBodies;

// False, with the reason shown by the model reader, when the file is missing or damaged.
bool LoadDriverBodies();
void FreeDriverBodies();
// After a graphics reload: the driver models' drawable nodes made again.
void RebuildDriverModels();

} // namespace qv
