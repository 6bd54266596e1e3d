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

} // namespace qv
