#include "scene/driver_bodies.h"

namespace qv {

HumanModel g_driverBodies;

bool LoadDriverBodies() {
    return g_driverBodies.Load(nullptr);
}

void FreeDriverBodies() {
    g_driverBodies.Free();
}

// Models never drawn are built at their first draw, as always.
void RebuildDriverModels() {
    if (g_driverBodies.graphicsBuilt) g_driverBodies.Rebuild();
}

} // namespace qv
