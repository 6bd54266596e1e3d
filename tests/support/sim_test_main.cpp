// The simulation's tests run the simulation alone: nothing above it is
// linked, so every listener stays unwired and the simulation behaves as it
// does with nobody listening (docs/development.md, "Layers"). The settings
// file knows the keys of the foundation and the simulation.
#include "core/settings.h"
#include "tests/support/simulation_settings.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qv::InstallConfigKeys(qv::test::SimulationConfigKeys());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
