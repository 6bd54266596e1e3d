// The two skin download rows ("Car skins download :", "Helmet skins
// download :") shared by the options' Misc page and the multiplayer menu. A
// choice of the highest resolution asks first: the "skin_info" help opens as a
// question, and without its OK the choice goes back to what it was.
#pragma once

#include "core/screen.h"

#include <cstdint>

namespace qv {

// A screen that shows the rows derives from this.
struct SkinDownloadRowsScreen : Screen {
    int32_t pendingSkinConfirm = 0; // the kind whose high-resolution choice waits for the help's OK
    int32_t oldCarSkins = 0;
    int32_t oldHelmetSkins = 0;
};

// The settings as they stand become the ones a refused question returns to.
void RememberSkinDownloadSettings(SkinDownloadRowsScreen& screen);
// The rows at y and y + h.
void AddSkinDownloadRows(SkinDownloadRowsScreen& screen, float y, float h, const char* topic);
// Each frame after the sub-screen ran: a closed question keeps or undoes the choice.
void FinishSkinConfirmation(SkinDownloadRowsScreen& screen);

} // namespace qv
