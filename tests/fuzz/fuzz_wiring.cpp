// Every fuzz target runs the engine wired as the program wires it.
#include "app/subsystem_wiring.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qv::ConnectSubsystems();
    return 0;
}
