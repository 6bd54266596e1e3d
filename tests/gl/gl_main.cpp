// The OpenGL tests run the engine wired as the program wires it, on the
// display CTest gives them (their own Xvfb).
#include "app/subsystem_wiring.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qv::ConnectSubsystems();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
