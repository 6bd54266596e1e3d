// Quivra's entry point: start-up, the main loop and shutdown.
//
// QV_VIRTUAL_CLOCK_MS=<n> runs the main loop on a virtual clock of n game
// milliseconds per pass (end-to-end tests, benchmarks): without a window it
// never sleeps; with one it keeps the frame limit on the real clock.
#include "app/command_line.h"
#include "app/main_loop.h"
#include "app/shut_down.h"
#include "app/start_up.h"
#include "app/subsystem_wiring.h"
#include "core/exit_codes.h"
#include "platform/program_folder.h"
#include "race/ai/ai_driver.h"
#include "race/slot_drivers.h"
#include "platform/termination.h"

#include <span>

int main(int argc, char** argv) {
    using namespace qv;
    ConnectSubsystems();
    SetSlotDriverMaker(&MakeAiDriver); // the game's AI slots race with the AI drivers
    platform::WatchTerminationRequests();
    UseVirtualClock(VirtualClockFromEnvironment(0));

    StartUpArguments arguments;
    const std::span<const char* const> words(argv + 1, argc > 1 ? argc - 1 : 0);
    CommandLineFromArguments(words, arguments.options, arguments.fileArgument);
    // File values on the command line are named from here; start-up moves on
    // into the program's folder.
    arguments.startFolder = platform::AbsolutePath(".");
    Screen* intro = StartUp(arguments);
    if (!intro) return ExitCode();
    RunMainLoop(intro);
    NoteQuitRequest(); // however the loop ended, a replay check without its result was interrupted
    return ShutDown();
}
