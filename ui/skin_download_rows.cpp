/*
 * Ties two three-way choice rows to the car and helmet skin settings and holds back the top choice
 * until a help screen is confirmed. Both the row handlers and FinishSkinConfirmation go through
 * SkinDownloadOptionChanged: the first call opens the question and marks the kind as pending, and
 * the call after the OK applies the choice. RememberSkinDownloadSettings has to run before the
 * rows are used, since a refusal restores the values it stored.
 */
#include "ui/skin_download_rows.h"

#include "core/settings.h"
#include "links/downloads/skin_downloads.h"
#include "ui/control_list.h"
#include "ui/help_screen.h"
#include "ui/messages.h"
#include "ui/option_rows.h"

namespace qv {

namespace {

enum SkinDownloadKind : int32_t { SKIN_DOWNLOAD_NONE = 0, SKIN_DOWNLOAD_CAR = 1, SKIN_DOWNLOAD_HELMET = 2 };
// An index into both tables below, so it means 1024 for cars but 512 for helmets.
constexpr int32_t kHighResolutionSkinChoice = 2;

const char* const kSkinSize256 = "256";
const char* const kSkinSize512 = "512";
const char* const kSkinSize1024 = "1024";
const char* const* const kCarSkinChoices[] = {&msg::MiscOff, &kSkinSize512, &kSkinSize1024};
const char* const* const kHelmetSkinChoices[] = {&msg::MiscOff, &kSkinSize256, &kSkinSize512};

int32_t& SkinDownloadSetting(int32_t kind) {
    return kind == SKIN_DOWNLOAD_HELMET ? g_settings.helmetSkins : g_settings.autoGetSkins;
}

int32_t& OldSkinDownloadSetting(SkinDownloadRowsScreen& screen, int32_t kind) {
    return kind == SKIN_DOWNLOAD_HELMET ? screen.oldHelmetSkins : screen.oldCarSkins;
}

// A high resolution choice opens the "skin_info" help to be confirmed; any
// other is taken at once, and the download queue follows it.
void SkinDownloadOptionChanged(SkinDownloadRowsScreen& screen, int32_t kind) {
    if (SkinDownloadSetting(kind) == kHighResolutionSkinChoice && screen.pendingSkinConfirm == SKIN_DOWNLOAD_NONE) {
        screen.pendingSkinConfirm = kind;
        OpenSubScreen(&screen, OpenHelpScreen(&screen, msg::MiscHighResSkins, "skin_info", HELP_CONFIRMATION));
        return;
    }
    // An applied choice becomes the one a later refusal returns to: after 1 is taken, refusing 2
    // puts the setting back to 1.
    OldSkinDownloadSetting(screen, kind) = SkinDownloadSetting(kind);
    SkinDownloadOptionApplied(kind == SKIN_DOWNLOAD_HELMET, SkinDownloadSetting(kind));
}

void CarSkinsDownloadChanged(Screen* screen, const ControlWord&, const ControlWord&) {
    SkinDownloadOptionChanged(*static_cast<SkinDownloadRowsScreen*>(screen), SKIN_DOWNLOAD_CAR);
}

void HelmetSkinsDownloadChanged(Screen* screen, const ControlWord&, const ControlWord&) {
    SkinDownloadOptionChanged(*static_cast<SkinDownloadRowsScreen*>(screen), SKIN_DOWNLOAD_HELMET);
}

} // namespace

void RememberSkinDownloadSettings(SkinDownloadRowsScreen& screen) {
    screen.oldCarSkins = g_settings.autoGetSkins;
    screen.oldHelmetSkins = g_settings.helmetSkins;
}

void AddSkinDownloadRows(SkinDownloadRowsScreen& screen, float y, float h, const char* topic) {
    AddOptionChoiceRow(&screen, msg::MiscCarSkins, y, &g_settings.autoGetSkins, 3, kCarSkinChoices,
                       CarSkinsDownloadChanged, topic, 0);
    AddOptionChoiceRow(&screen, msg::MiscHelmetSkins, y + h, &g_settings.helmetSkins, 3, kHelmetSkinChoices,
                       HelmetSkinsDownloadChanged, topic, 0);
}

void FinishSkinConfirmation(SkinDownloadRowsScreen& screen) {
    const int32_t kind = screen.pendingSkinConfirm;
    // While the question is still open the choice stays pending, and the next frame looks again.
    if (kind == SKIN_DOWNLOAD_NONE || screen.subScreen != nullptr) return;
    if (g_helpConfirmed != 0)
        SkinDownloadOptionChanged(screen, kind);
    else
        SkinDownloadSetting(kind) = OldSkinDownloadSetting(screen, kind);
    // Cleared only after the call above, which needs the mark still set to apply the choice and
    // not ask again.
    screen.pendingSkinConfirm = SKIN_DOWNLOAD_NONE;
}

} // namespace qv
