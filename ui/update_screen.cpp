/*
 * Shows an offered update as a page and carries it through the fetch, the hand-over to the
 * restarter and the quit. UpdateFrame drives it: it follows the master's link until the offer is
 * whole, runs one step for the current state and then draws the rows. Clicks and keys start or
 * cancel a fetch, while the steps move the state on, so the work continues even when a message
 * blocks the drawing. The offer and the fetch are globals shared with the updater; the screen
 * holds its state, the scroll offsets and the row texts.
 */
#include "ui/update_screen.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "links/downloads/skin_downloads.h"
#include "links/racelink/race_link.h"
#include "links/updater/restart_list.h"
#include "links/updater/update_fetch.h"
#include "links/updater/update_offer.h"
#include "links/updater/update_settings.h"
#include "net/host_list.h"
#include "net/master_link.h"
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
constexpr int32_t kShownFileRows = 12;
constexpr int32_t kShownMirrorRows = 10;
constexpr uint32_t kQuitAfterRestarterMs = 200;
constexpr uint32_t kMasterSilenceMs = 20000; // a link silent longer than this is closed
constexpr float kUpdateRowStep = 0.055f; // 12 files, the total, the progress and 10 mirrors fit above back
constexpr float kUpdateTextX0 = -0.9f;
constexpr float kUpdateTextX1 = 0.86f;
constexpr float kUpdateBarX1 = 0.9f;

// The usual path is 0, 1, 2, 3. A failed fetch goes from 1 back to 0 and a refused hand-over from
// 2 back to 0, where the rows can be used again.
enum UpdateScreenState : int32_t {
    UPDATE_OFFERED = 0,
    UPDATE_FETCHING = 1,
    UPDATE_HANDING_OVER = 2, // the restarter starts in the next frame
    UPDATE_QUITTING = 3,
    UPDATE_NO_OFFER = 4, // the master's offer did not come whole: closes once the message is read
};

// The row strings are members, so the c_str() pointers given to the controls refer to living text
// until FillRows runs again.
struct UpdateScreen : Screen {
    int32_t state = UPDATE_OFFERED;
    size_t stagedShown = 0; // files already announced as downloaded
    uint32_t quitAtMs = 0;
    size_t recordsHeard = 0; // the master's records so far, and when the last came
    uint32_t heardAtMs = 0;
    bool masterDone = false; // the whole offer came: the link is closed
    int32_t fileScroll = 0;
    int32_t mirrorScroll = 0;
    std::vector<std::string> fileRows;
    std::vector<std::string> mirrorRows;
    std::string totalRow;
    char progress[40] = {};
};

// Binary megabytes in floating point, so the fraction survives: 1572864 bytes give 1.5.
double Megabytes(uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Rebuilds the texts from nothing, so records that came since the last frame appear without any
// change tracking. mirrorRows keeps the order of g_updateOffer.mirrors, which lets DrawOffer use
// one index for both.
void FillRows(UpdateScreen& screen) {
    screen.fileRows.clear();
    for (const UpdateOfferFile& file : g_updateOffer.files)
        screen.fileRows.push_back(file.file.name + "  " + FormatUpdateSize(Megabytes(file.file.size)));
    screen.totalRow =
        std::string(msg::UpdateTotal) + "  " + FormatUpdateSize(Megabytes(g_updateOffer.totalBytes));
    screen.mirrorRows.clear();
    for (const UpdateMirror& mirror : g_updateOffer.mirrors) screen.mirrorRows.push_back(mirror.site);
}

// The mirror is an index into the offered mirrors, or -1 for the source. Outside UPDATE_OFFERED
// the call does nothing, and a refusal leaves the state alone so that the user can try again.
void Start(UpdateScreen& screen, int32_t mirror) {
    if (screen.state != UPDATE_OFFERED) return;
    if (const char* refused = CheckSingleInstance()) return ShowScreenMessage(&screen, refused);
    if (const char* refused = StartUpdate(mirror)) return ShowScreenMessage(&screen, refused);
    screen.state = UPDATE_FETCHING;
    // A retry counts from the first file again; a count left at 3 would pass over the first three
    // entries of staged.
    screen.stagedShown = 0;
    AddSystemLine(msg::UpdateConnecting, kColourInfo);
}

// Enter and the single button: the one mirror, or the source when none is offered.
void StartWithoutChoice(UpdateScreen& screen) {
    // Two or more mirrors need a click on a row; Enter then gets only this message.
    if (g_updateOffer.mirrors.size() > 1) return ShowScreenMessage(&screen, msg::UpdateSelectMirror);
    Start(screen, g_updateOffer.mirrors.empty() ? -1 : 0);
}

void MirrorClicked(Screen* screen, const ControlWord&, const ControlWord& mirror) {
    Start(*static_cast<UpdateScreen*>(screen), mirror.As<int32_t>());
}

void StartClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    StartWithoutChoice(*static_cast<UpdateScreen*>(screen));
}

// The screen closes without handing over: no further offer this run, and
// the host list the offer stood in for is fetched again.
void CloseWithoutUpdate(UpdateScreen& screen) {
    g_updateSettings.update = 0;
    FreeUpdate();
    CloseMasterLink();
    RefreshHostList();
    // UpdateFrame still holds and returns the screen after this call, so freeing it is left to the
    // alive test there.
    CloseScreen(&screen);
}

void CancelFromScreen(UpdateScreen& screen) {
    // The fetch is cancelled before CloseWithoutUpdate frees the update. In the remaining states
    // nothing happens, so Back and Escape cannot interrupt a hand-over or the wait to quit.
    if (screen.state == UPDATE_FETCHING) CancelUpdate();
    if (screen.state == UPDATE_OFFERED || screen.state == UPDATE_FETCHING) CloseWithoutUpdate(screen);
}

// Until the offer is whole the master's records come on the list's link;
// a link that closes or stays silent too long ends the offer. Once it is
// whole, the link closes.
void FollowMaster(UpdateScreen& screen) {
    if (UpdateOfferComplete()) {
        // masterDone makes this a single request: later frames leave pendingClose alone.
        if (!screen.masterDone) g_hostList.pendingClose = true;
        screen.masterDone = true;
        return;
    }
    // Reached only while the offer is incomplete, so the close requested above does not count as a
    // lost offer.
    if (!g_masterLink.open.load(std::memory_order_acquire)) {
        screen.state = UPDATE_NO_OFFER;
        return ShowScreenMessage(&screen, msg::UpdateNoInformation);
    }
    const uint32_t now = platform::Milliseconds();
    // Files and mirror records are counted together, so either kind restarts the silence time.
    // With at least one file held, the first pass already differs from the initial 0 and sets
    // heardAtMs before the test below reads it.
    const size_t heard = g_updateOffer.files.size() + g_updateOffer.mirrorRecords;
    if (heard != screen.recordsHeard) {
        screen.recordsHeard = heard;
        screen.heardAtMs = now;
    }
    // The unsigned difference stays right when the millisecond clock wraps. The state is not
    // changed here; the open test above does that once it finds the link closed.
    if (now - screen.heardAtMs > kMasterSilenceMs) {
        LogF("update : the master sent no more of the offer");
        return CloseMasterLink();
    }
    PollMasterLink(HandleHostListPacket);
}

void BackClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    CancelFromScreen(*static_cast<UpdateScreen*>(screen));
}

void FollowFetch(UpdateScreen& screen) {
    RunUpdateFetch();
    // staged holds indices into the offer's files. With staged 2, 0 and stagedShown 1, the loop
    // announces file 0 and ends with stagedShown 2.
    for (; screen.stagedShown < g_updateFetch.staged.size(); ++screen.stagedShown)
        AddSystemLinePair(msg::UpdateDownloaded,
                          g_updateOffer.files[g_updateFetch.staged[screen.stagedShown]].file.name.c_str(),
                          kColourInfo);
    if (g_updateFetch.stage == UpdateStage::Failed) {
        screen.state = UPDATE_OFFERED;
        ShowScreenMessage(&screen, g_updateFetch.error.c_str());
    } else if (g_updateFetch.stage == UpdateStage::Done) {
        AddSystemLine(msg::UpdateRestarting, kColourInfo);
        // UpdateFrame has already chosen its case for this frame, so the page is drawn once more
        // before HandOver runs.
        screen.state = UPDATE_HANDING_OVER;
    }
}

// RaceLink closes before the restarter starts; the program quits shortly after.
void HandOver(UpdateScreen& screen) {
    // Set first, so that a refusal below leaves a usable offer; otherwise HandOver would run again
    // in the next frame and repeat its message.
    screen.state = UPDATE_OFFERED;
    if (const char* refused = CheckSingleInstance()) return ShowScreenMessage(&screen, refused);
    // Tested before RaceLink closes, so this refusal leaves the link as it was.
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

void FormatProgress(UpdateScreen& screen) {
    const int32_t percent = FileDownloadPercent();
    if (percent < 0) std::snprintf(screen.progress, sizeof screen.progress, "%s", msg::UpdateConnecting);
    else std::snprintf(screen.progress, sizeof screen.progress, msg::UpdateFileProgress, percent);
}

void AddUpdateText(float x0, float y, float x1, const char* text) {
    AddPlainControl(nullptr, x0, y, x1, y + kUpdateRowStep, {}, text, {}, {}, CTL_TEXT_NO_BOX,
                    InfoTextStyle(), nullptr);
}

void DrawOffer(UpdateScreen& screen) {
    FillRows(screen); // records may still come
    BeginOptionPage(msg::UpdateTitle, kUpdatePageLayout);
    float y = -0.7f;
    const auto files = static_cast<int32_t>(screen.fileRows.size());
    const int32_t fileRows = std::min(files, kShownFileRows);
    // With 15 files, 12 are shown and the offset stays within 0 to 3, so the last index read is 3
    // + 11 = 14. With 12 or fewer the range shrinks to 0.
    screen.fileScroll = std::clamp(screen.fileScroll, 0, files - fileRows);
    if (files > fileRows)
        AddScrollBar(&screen, kUpdateTextX0, kUpdateTextX1, y, kUpdateBarX1, y + kUpdateRowStep * fileRows,
                     &screen.fileScroll, fileRows, files);
    for (int32_t i = 0; i < fileRows; ++i, y += kUpdateRowStep)
        AddUpdateText(kUpdateTextX0, y, kUpdateTextX1, screen.fileRows[static_cast<size_t>(screen.fileScroll + i)].c_str());
    AddUpdateText(kUpdateTextX0, y, kUpdateTextX1, screen.totalRow.c_str());
    if (screen.state == UPDATE_FETCHING) {
        y += kUpdateRowStep;
        FormatProgress(screen);
        AddUpdateText(kUpdateTextX0, y, kUpdateTextX1, screen.progress);
    }
    // On the fullest page 12 files from -0.7 end at -0.04, and the total and progress rows end at
    // 0.07. After this step, the headings and 10 mirrors, the last row ends at about 0.70.
    y += kUpdateRowStep * 1.5f;
    RgbColour* button = &g_interfaceColours.buttonGreen;
    const auto mirrors = static_cast<int32_t>(screen.mirrorRows.size());
    if (mirrors > 1) {
        AddControl(nullptr, kUpdateTextX0, y, -0.35f, y + kUpdateRowStep, {}, msg::UpdateCountry, {}, {},
                   CTL_TEXT_NO_BOX, InfoTextStyle(), nullptr);
        AddControl(nullptr, -0.3f, y, kUpdateTextX1, y + kUpdateRowStep, {}, msg::UpdateMirror, {}, {},
                   CTL_TEXT_NO_BOX, InfoTextStyle(), nullptr);
        y += kUpdateRowStep;
        const int32_t mirrorRows = std::min(mirrors, kShownMirrorRows);
        screen.mirrorScroll = std::clamp(screen.mirrorScroll, 0, mirrors - mirrorRows);
        if (mirrors > mirrorRows)
            AddScrollBar(&screen, kUpdateTextX0, kUpdateTextX1, y, kUpdateBarX1, y + kUpdateRowStep * mirrorRows,
                         &screen.mirrorScroll, mirrorRows, mirrors);
        for (int32_t row = 0; row < mirrorRows; ++row, y += kUpdateRowStep) {
            // The index in the whole list: at offset 4 the third row shows mirror 6 and passes 6
            // to MirrorClicked.
            const auto i = static_cast<size_t>(screen.mirrorScroll + row);
            AddUpdateText(kUpdateTextX0, y, -0.35f, g_updateOffer.mirrors[i].country.c_str());
            AddPlainControl(&screen, -0.3f, y, kUpdateTextX1, y + kUpdateRowStep, static_cast<int32_t>(i),
                            screen.mirrorRows[i].c_str(), {}, {}, CTL_BUTTON, button, MirrorClicked);
        }
    } else if (screen.state == UPDATE_OFFERED && UpdateOfferComplete()) {
        // With one mirror or none there is nothing to choose; StartWithoutChoice passes 0 or -1.
        AddLowerRightButton(&screen, 0, StartClicked, msg::UpdateStartDownload, button);
    }
    AddBackButton(&screen, 0, BackClicked);
}

Screen* UpdateFrame(Screen* base) {
    auto* screen = static_cast<UpdateScreen*>(base);
    // The screen is freed here, so nothing may use the pointer after the null return.
    if (!screen->alive) {
        delete screen;
        return nullptr;
    }
    RunSubScreen(screen);
    // Handled before FollowMaster, which would show the same message again in each frame.
    if (screen->state == UPDATE_NO_OFFER) {
        if (!ScreenIsBlocked(screen)) CloseWithoutUpdate(*screen);
        return screen;
    }
    FollowMaster(*screen);
    switch (screen->state) {
    case UPDATE_FETCHING:
        FollowFetch(*screen);
        break;
    case UPDATE_HANDING_OVER:
        HandOver(*screen);
        break;
    case UPDATE_QUITTING:
        // The signed difference survives a wrap of the clock. Started at 4294967196, quitAtMs
        // wraps to 100; at 4294967280 the difference is -116 and the wait goes on, and at 100 it
        // is 0 and the program leaves.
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
    // Enter waits for the whole offer, as the start button in DrawOffer does.
    if (key == kVkEnter && screen.state == UPDATE_OFFERED && UpdateOfferComplete()) StartWithoutChoice(screen);
    if (key == kVkEscape || key == 'Q' || key == 'X') CancelFromScreen(screen);
    if (key == 'H') g_messageArea.showHistory ^= 1;
}

} // namespace

bool UpdateOfferWaiting() {
    // True from the first file record on, before the offer is whole.
    return !g_updateOffer.shown && !g_updateOffer.files.empty();
}

Screen* CreateUpdateScreen(Screen* parent) {
    // Set at once, so UpdateOfferWaiting turns false and the same offer does not open a second
    // screen.
    g_updateOffer.shown = true;
    auto* screen = new UpdateScreen;
    InitScreen(screen, parent, UpdateFrame, UpdateKey, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(screen);
    return OpenSubScreen(parent, screen);
}

} // namespace qv
