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

} // namespace qv
