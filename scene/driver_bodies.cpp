#include "scene/driver_bodies.h"

namespace qv {

HumanModel g_driverBodies;

bool LoadDriverBodies() {
    return g_driverBodies.Load(nullptr);
}

void FreeDriverBodies() {
    g_driverBodies.Free();
}

void FreeHelmetModel() {}

// Neither model is drawn yet, so nothing holds graphics to make again.
void ResetHelmetModels() {}
void RebuildDriverModels() {}

} // namespace qv
