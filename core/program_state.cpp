/*
 * Defines the program-wide start-up results and switches, with the values they hold until other
 * code sets them.
 */
#include "core/program_state.h"

namespace qv {

int32_t g_startMode = START_NORMAL;
char g_commandLineError[kCommandLineErrorSize] = {};
PendingReplay g_pendingReplay;
int32_t g_raceLinkPortOption = -1;

int32_t g_graphicsOn = 1;
int32_t g_hostLevel = HOST_LEVEL_ORDINARY;
int32_t g_noDrawThisFrame = 1;
int32_t g_fullScreenModeIndex = -1;
std::array<int32_t, 4> g_displayModeSlotIndex = {-1, -1, -1, -1};
uint32_t g_fileTimeNow = 0;

} // namespace qv
