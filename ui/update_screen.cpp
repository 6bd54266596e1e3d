#include "ui/update_screen.h"

#include "core/colours.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "links/racelink/race_link.h"
#include "links/updater/restart_list.h"
#include "links/updater/update_fetch.h"
#include "links/updater/update_offer.h"
#include "links/updater/update_settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "ui/control_list.h"
#include "ui/entry_screen.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/screen_defaults.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {

namespace {

constexpr int32_t kUpdatePageLayout = 5;
constexpr size_t kShownFileRows = 12;
constexpr size_t kShownMirrorRows = 10;
constexpr uint32_t kQuitAfterRestarterMs = 200;
constexpr float kUpdateRowStep = 0.065f;

enum UpdateScreenState : int32_t {
    UPDATE_OFFERED = 0,
    UPDATE_FETCHING = 1,
    UPDATE_HANDING_OVER = 2, // the restarter starts in the next frame
    UPDATE_QUITTING = 3,
};

struct UpdateScreen : Screen {
    int32_t state = UPDATE_OFFERED;
    size_t stagedShown = 0; // files already announced as downloaded
    uint32_t quitAtMs = 0;
    std::vector<std::string> fileRows;
    std::vector<std::string> mirrorRows;
    std::string totalRow;
};

double Megabytes(uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void FillRows(UpdateScreen& screen) {
    screen.fileRows.clear();
    for (const UpdateOfferFile& file : g_updateOffer.files)
        screen.fileRows.push_back(file.file.name + "  " + FormatUpdateSize(Megabytes(file.file.size)));
    screen.totalRow =
        std::string(msg::UpdateTotal) + "  " + FormatUpdateSize(Megabytes(g_updateOffer.totalBytes));
    screen.mirrorRows.clear();
    for (const UpdateMirror& mirror : g_updateOffer.mirrors) screen.mirrorRows.push_back(mirror.site);
}

void Start(UpdateScreen& screen, int32_t mirror) {
    if (screen.state != UPDATE_OFFERED) return;
    if (const char* refused = CheckSingleInstance()) return ShowScreenMessage(&screen, refused);
    if (const char* refused = StartUpdate(mirror)) return ShowScreenMessage(&screen, refused);
    screen.state = UPDATE_FETCHING;
    screen.stagedShown = 0;
    AddSystemLine(msg::UpdateConnecting, kColourInfo);
}

// Enter and the single button: the one mirror, or the source when none is offered.
void StartWithoutChoice(UpdateScreen& screen) {
    if (g_updateOffer.mirrors.size() > 1) return ShowScreenMessage(&screen, msg::UpdateSelectMirror);
    Start(screen, g_updateOffer.mirrors.empty() ? -1 : 0);
}

void MirrorClicked(Screen* screen, const ControlWord&, const ControlWord& mirror) {
    Start(*static_cast<UpdateScreen*>(screen), mirror.As<int32_t>());
}

void StartClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    StartWithoutChoice(*static_cast<UpdateScreen*>(screen));
}

void CancelFromScreen(UpdateScreen& screen) {
    if (screen.state == UPDATE_FETCHING) CancelUpdate();
    if (screen.state == UPDATE_OFFERED || screen.state == UPDATE_FETCHING) CloseScreen(&screen);
}

void BackClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    CancelFromScreen(*static_cast<UpdateScreen*>(screen));
}

void FollowFetch(UpdateScreen& screen) {
    RunUpdateFetch();
    for (; screen.stagedShown < g_updateFetch.staged.size(); ++screen.stagedShown)
        AddSystemLinePair(msg::UpdateDownloaded,
                          g_updateOffer.files[g_updateFetch.staged[screen.stagedShown]].file.name.c_str(),
                          kColourInfo);
    if (g_updateFetch.stage == UpdateStage::Failed) {
        screen.state = UPDATE_OFFERED;
        ShowScreenMessage(&screen, g_updateFetch.error.c_str());
    } else if (g_updateFetch.stage == UpdateStage::Done) {
        AddSystemLine(msg::UpdateRestarting, kColourInfo);
        screen.state = UPDATE_HANDING_OVER;
    }
}

// RaceLink closes before the restarter starts; the program quits shortly after.
void HandOver(UpdateScreen& screen) {
    screen.state = UPDATE_OFFERED;
    if (const char* refused = CheckSingleInstance()) return ShowScreenMessage(&screen, refused);
    if (!platform::IsFile(kRestarterData)) return ShowScreenMessage(&screen, msg::UpdateNoRestarterData);
    CloseRaceLink();
    if (!StartRestarter()) {
        AddSystemLine(msg::UpdateRestarterNotStarted, kColourError);
        CloseScreen(&screen);
        return;
    }
    screen.state = UPDATE_QUITTING;
    screen.quitAtMs = platform::Milliseconds() + kQuitAfterRestarterMs;
}

void AddUpdateText(float x0, float y, float x1, const char* text) {
    AddPlainControl(nullptr, x0, y, x1, y + kUpdateRowStep, {}, text, {}, {}, CTL_TEXT_NO_BOX,
                    InfoTextStyle(), nullptr);
}

void DrawOffer(UpdateScreen& screen) {
    FillRows(screen); // mirrors may still come
    BeginOptionPage(msg::UpdateTitle, kUpdatePageLayout);
    float y = -0.7f;
    for (size_t i = 0; i < std::min(screen.fileRows.size(), kShownFileRows); ++i, y += kUpdateRowStep)
        AddUpdateText(-0.9f, y, 0.9f, screen.fileRows[i].c_str());
    AddUpdateText(-0.9f, y, 0.9f, screen.totalRow.c_str());
    y += kUpdateRowStep * 1.5f;
    RgbColour* button = &g_interfaceColours.buttonGreen;
    if (screen.mirrorRows.size() > 1) {
        AddControl(nullptr, -0.9f, y, -0.35f, y + kUpdateRowStep, {}, msg::UpdateCountry, {}, {},
                   CTL_TEXT_NO_BOX, InfoTextStyle(), nullptr);
        AddControl(nullptr, -0.3f, y, 0.9f, y + kUpdateRowStep, {}, msg::UpdateMirror, {}, {},
                   CTL_TEXT_NO_BOX, InfoTextStyle(), nullptr);
        y += kUpdateRowStep;
        for (size_t i = 0; i < std::min(screen.mirrorRows.size(), kShownMirrorRows);
             ++i, y += kUpdateRowStep) {
            AddUpdateText(-0.9f, y, -0.35f, g_updateOffer.mirrors[i].country.c_str());
            AddPlainControl(&screen, -0.3f, y, 0.9f, y + kUpdateRowStep, static_cast<int32_t>(i),
                            screen.mirrorRows[i].c_str(), {}, {}, CTL_BUTTON, button, MirrorClicked);
        }
    } else if (screen.state == UPDATE_OFFERED) {
        AddLowerRightButton(&screen, 0, StartClicked, msg::UpdateStartDownload, button);
    }
    AddBackButton(&screen, 0, BackClicked);
}

Screen* UpdateFrame(Screen* base) {
    auto* screen = static_cast<UpdateScreen*>(base);
    if (!screen->alive) {
        delete screen;
        return nullptr;
    }
    RunSubScreen(screen);
    switch (screen->state) {
    case UPDATE_FETCHING:
        FollowFetch(*screen);
        break;
    case UPDATE_HANDING_OVER:
        HandOver(*screen);
        break;
    case UPDATE_QUITTING:
        if (static_cast<int32_t>(platform::Milliseconds() - screen->quitAtMs) >= 0) {
            g_hostRestartState = HOST_RESTART_QUIT;
            RequestLeave(0);
            CloseScreen(screen);
            return screen;
        }
        break;
    default:
        break;
    }
    if (ScreenIsBlocked(screen)) return screen;
    DrawOffer(*screen);
    return screen;
}

void UpdateKey(Screen* base, int32_t key) {
    auto& screen = *static_cast<UpdateScreen*>(base);
    if (key == kVkEnter && screen.state == UPDATE_OFFERED) StartWithoutChoice(screen);
    if (key == kVkEscape || key == 'Q' || key == 'X') CancelFromScreen(screen);
}

} // namespace

bool UpdateOfferWaiting() {
    return !g_updateOffer.shown && !g_updateOffer.files.empty() && !g_updateOffer.refused &&
           AllUpdateFilesIn();
}

Screen* CreateUpdateScreen(Screen* parent) {
    g_updateOffer.shown = true;
    auto* screen = new UpdateScreen;
    InitScreen(screen, parent, UpdateFrame, UpdateKey, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(screen);
    return OpenSubScreen(parent, screen);
}

} // namespace qv
