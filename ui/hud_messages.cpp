#include "ui/hud_messages.h"

#include "core/message_lines.h"

namespace qv {

void ShowHudMessage(const char* text, const RgbColour& colour) {
    AddSystemLine(text, colour);
}

} // namespace qv
