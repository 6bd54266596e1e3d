// The driver body models (data\hmn\hmn.hmn) loaded at start-up, and the
// helmet model.
//
// The helmet is loaded only with graphics, which do not exist yet, so there
// is never a helmet to free.
#pragma once

#include "scene/human_model.h"

namespace qv {

extern HumanModel g_driverBodies;

// False, with the reason shown by the model reader, when the file is missing or damaged.
bool LoadDriverBodies();
void FreeDriverBodies();
void FreeHelmetModel();
// After every graphics resource was freed: the helmet model's meshes and the
// driver models' drawable nodes made again when next drawn.
void ResetHelmetModels();
void RebuildDriverModels();

} // namespace qv
