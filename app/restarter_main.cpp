// qvr_restart: replaces the files an update staged once the program has
// ended, then starts the program again (links/updater/restart_list.h).
#include "links/updater/restart_list.h"

#include <span>

namespace {

// How long the program may take to end after starting the restarter.
constexpr uint32_t kProgramEndWaitMs = 60000;

} // namespace

int main(int argc, char** argv) {
    return qv::RunRestarter(std::span<const char* const>(argv, static_cast<size_t>(argc)), kProgramEndWaitMs);
}
