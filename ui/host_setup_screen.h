// The host setup screen ("Start New Host"): where a person sets up a
// multiplayer host and starts it. GO checks the choices, opens the server
// sockets (and, for a listed host, its master-server registration) and
// closes the screen with the session running; a socket that cannot open
// says why and leaves the screen as it was.
//
// Main thread only.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

enum HostSetupState : int32_t {
    HOST_SETUP_EDITING = 0,
    HOST_SETUP_OPENING = 1, // the server sockets open in the next frame
};

struct HostSetupScreen : Screen {
    int32_t state = HOST_SETUP_EDITING;
    bool uploadOk = false;
    // The address and port last accepted: a typed value the command line
    // would refuse is put back, so it is never saved.
    char acceptedIp[16] = {};
    char acceptedPort[8] = {};
};

// Opens the screen as the parent's sub-screen and makes it current.
Screen* CreateHostSetupScreen(Screen* parent);
// GO's checks: code 2 first asks whether to go on with an upload that may
// not be enough; code 1 refuses an empty host name, no allowed car, no
// drivers at all and a port out of range, each with its message, and
// otherwise has the sockets opened.
void StartHostCheck(Screen* screen, int32_t code);
// The host setup screen is open.
bool HostSetupOpen();

} // namespace qv
