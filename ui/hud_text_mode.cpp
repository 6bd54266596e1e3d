/*
 * Keeps the display's text mode in one variable, shown at first.
 */
#include "ui/hud_text_mode.h"

namespace qv {

namespace {
int32_t g_hudTextMode = HUD_TEXT_SHOWN;
} // namespace

int32_t HudTextMode() {
    return g_hudTextMode;
}

void SetHudTextMode(int32_t mode) {
    g_hudTextMode = mode;
}

} // namespace qv
