// The unit tests run the engine wired as the program wires it.
#include "app/subsystem_wiring.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qv::ConnectSubsystems();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
