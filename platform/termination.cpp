/*
 * Turns termination signals into a flag that ordinary code polls and clears, so no shutdown work
 * runs inside a signal handler.
 */
#include "platform/termination.h"

#include <csignal>

namespace qv::platform {

namespace {

volatile std::sig_atomic_t g_terminationRequested = 0;

void NoteTermination(int) {
    g_terminationRequested = 1;
}

} // namespace

void WatchTerminationRequests() {
    struct sigaction action = {};
    action.sa_handler = NoteTermination;
    sigemptyset(&action.sa_mask);
    // Lets interrupted calls such as a blocking read resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool TakeTerminationRequest() {
    if (!g_terminationRequested) return false;
    g_terminationRequested = 0;
    return true;
}

} // namespace qv::platform
