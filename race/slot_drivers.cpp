/*
 * Keeps the installed driver maker and the autopilot switch as process-wide values; a later set
 * replaces the earlier one, null included.
 */
#include "race/slot_drivers.h"

namespace qv {

namespace {

SlotDriverMaker g_slotDriverMaker = nullptr;

} // namespace

void SetSlotDriverMaker(SlotDriverMaker maker) {
    g_slotDriverMaker = maker;
}

SlotDriverMaker GetSlotDriverMaker() {
    return g_slotDriverMaker;
}

namespace {
bool g_autopilot = false;
} // namespace

void SetAutopilot(bool on) {
    g_autopilot = on;
}

bool AutopilotOn() {
    return g_autopilot;
}

} // namespace qv
