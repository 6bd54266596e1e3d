// The unit tests run the engine wired as the program wires it.
#include "app/subsystem_wiring.h"
#include "vehicle/controls/controllers.h"

#include <gtest/gtest.h>

namespace {

// Every test starts with the controllers shut: a main-loop pass starts them
// when the display asks for an input restart, and a test choosing its own
// input backend could not while they stay open.
class ShutControllersAfterEachTest : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { qv::ShutdownControllerInput(); }
};

} // namespace

int main(int argc, char** argv) {
    qv::ConnectSubsystems();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ShutControllersAfterEachTest);
    return RUN_ALL_TESTS();
}
