/*
 * Holds the display level, the overlay page and the redraw flag behind small functions, and
 * switches or restarts the sound with a message on the display. The setters replace unknown
 * values, so readers get a listed one.
 */
#include "ui/interface_state.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "sound/car_sound_stream.h"
#include "sound/sound_device.h"
#include "ui/hud_messages.h"
#include "ui/messages.h"

#include <cstdio>

namespace qv {

namespace {
bool g_redrawRequested = false;
int32_t g_displayMode = DISPLAY_FULL;
int32_t g_overlayPage = OVERLAY_NONE;
} // namespace

int32_t CurrentInRaceDisplayMode() {
    return g_displayMode;
}

void SetInRaceDisplayMode(int32_t mode) {
    // An unknown level such as 3 or -1 becomes full display, not the nearest level.
    g_displayMode = mode < DISPLAY_REDUCED || mode > DISPLAY_OFF ? DISPLAY_FULL : mode;
    if (g_displayMode == DISPLAY_OFF) ClearMessageLines();
}

int32_t CurrentOverlayPage() {
    return g_overlayPage;
}

void SetOverlayPage(int32_t page) {
    g_overlayPage = page == OVERLAY_RESULTS || page == OVERLAY_CONNECTIONS ? page : OVERLAY_NONE;
}

void ToggleSound() {
    if (g_soundDevice.state != SOUND_OFF)
        StopSound();
    else
        StartSound();
    // The state is read again after the switch, so a start that failed is reported as off.
    char text[kMessageLineSize];
    std::snprintf(text, sizeof text, msg::ShiftNSound,
                  g_soundDevice.state != SOUND_OFF ? msg::SoundKeyOn : msg::SoundKeyOff);
    ShowHudMessage(text, kColourInfo);
}

void ReinitialiseSound() {
    StopSound();
    FreeSoundSamples();
    LoadSoundSamples();
    ReinitRaceCarSounds();
    StartSound();
    ShowHudMessage(msg::ReinitialisedSound, kColourInfo);
}

void RequestInterfaceRedraw() {
    g_redrawRequested = true;
}

bool TakeInterfaceRedrawRequest() {
    // Reading clears the flag, so several requests before one take count once.
    const bool requested = g_redrawRequested;
    g_redrawRequested = false;
    return requested;
}

} // namespace qv
