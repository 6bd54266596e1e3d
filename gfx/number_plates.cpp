#include "gfx/number_plates.h"

#include "core/message_lines.h"
#include "gfx/messages.h"
#include "gfx/render_engine.h"

#include <algorithm>
#include <cstring>

namespace qv {
namespace {

std::array<NumberPlateSlot, kNumberPlateSlots> g_plates;

} // namespace

int32_t AcquireNumberPlate(const char* text) {
    if (!ActiveDevice()) return -1;
    std::array<char, 8> wanted{};
    if (text) std::memcpy(wanted.data(), text, strnlen(text, wanted.size()));
    // Equal texts share a slot, even one no car uses any more.
    auto found = std::find_if(g_plates.begin(), g_plates.end(),
                              [&](const NumberPlateSlot& slot) { return slot.text == wanted; });
    if (found == g_plates.end()) {
        found = std::find_if(g_plates.begin(), g_plates.end(),
                             [](const NumberPlateSlot& slot) { return slot.useCount == 0; });
        if (found == g_plates.end()) {
            ShowErrorMessage(msg::CouldNotGetNumberPlate);
            found = g_plates.begin();
        } else {
            found->text = wanted;
        }
    }
    ++found->useCount;
    return static_cast<int32_t>(found - g_plates.begin());
}

void ReleaseNumberPlate(int32_t slot) {
    if (slot < 0 || slot >= kNumberPlateSlots) return;
    NumberPlateSlot& plate = g_plates[static_cast<size_t>(slot)];
    if (plate.useCount > 0) --plate.useCount;
}

const NumberPlateSlot& NumberPlate(int32_t slot) {
    return g_plates[static_cast<size_t>(std::clamp(slot, 0, kNumberPlateSlots - 1))];
}

} // namespace qv
