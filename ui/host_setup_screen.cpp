/*
 * Lets the user edit the settings of a new host, then checks them and opens it. The go button and
 * Enter both lead to StartHostCheck, which either shows why it refuses or sets the opening state.
 * The next unblocked HostSetupFrame then calls OpenHost, which closes the screen on success or
 * returns it to editing with an error. Too little upload takes a detour through a message box,
 * whose answer comes back in through ProceedAnyway.
 */
#include "ui/host_setup_screen.h"

#include "core/car_catalogue.h"
#include "core/keys.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/host_console.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "platform/net.h"
#include "race/race_control.h"
#include "ui/control_list.h"
#include "ui/host_option_rows.h"
#include "ui/interface_colours.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kHostSetupLayout = 6;
constexpr long kMostPort = 65535;
const char* const* const kVisibilityChoices[] = {&msg::HostVisibilityLocal, &msg::HostVisibilityInternet,
                                                 &msg::HostVisibilityHidden};

// True from the creation of the screen until its frame function frees it, so it also covers the
// time in which the host is being opened.
bool g_hostSetupOpen = false;

// 0 (the system picks) .. 65535, digits only, as the command line takes it.
bool PortInRange(const char* text) {
    // Letting only digits through also refuses signs and spaces, which strtol would accept.
    if (text[0] == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) return false;
    // A number too large for long comes back as the largest long, so it is refused as well.
    return std::strtol(text, nullptr, 10) <= kMostPort;
}

// Four dotted numbers, or "auto" (or nothing): any address of this machine.
bool AddressAccepted(const char* text) {
    uint32_t address = 0;
    return text[0] == '\0' || std::strcmp(text, "auto") == 0 || platform::ParseDottedAddress(text, address);
}

// A typed value the check refuses is put back as last accepted, with the reason.
void CheckTypedValue(Screen* screen, char* value, char* accepted, size_t size, bool (*check)(const char*),
                     const char* refusal) {
    // The accepted copy doubles as the mark of the last check, so an unchanged value is not
    // checked again. Both buffers must hold size bytes, since the copy goes either way.
    if (std::strcmp(value, accepted) == 0) return;
    if (check(value)) {
        CopyStringPadded(accepted, value, size);
        return;
    }
    CopyStringPadded(value, accepted, size);
    ShowScreenMessage(screen, refusal);
}

// A typed address or port is checked as the command line checks its own.
void CheckTypedAddress(HostSetupScreen* screen) {
    ConfigSettings& s = g_settings;
    CheckTypedValue(screen, s.gameIp, screen->acceptedIp, sizeof s.gameIp, AddressAccepted, msg::HostIpNotAddress);
    CheckTypedValue(screen, s.gamePort, screen->acceptedPort, sizeof s.gamePort, PortInRange,
                    msg::HostPortOutOfRange);
}

void ProceedAnyway(Screen* screen, int32_t, int32_t) {
    // Code 1 skips only the question about the upload; the other checks still run.
    StartHostCheck(screen, 1);
}

void GoButton(Screen* screen, const ControlWord&, const ControlWord& code) {
    StartHostCheck(screen, code.As<int32_t>());
}

void HostSetupBackButton(Screen* screen, const ControlWord&, const ControlWord&) {
    CloseScreen(screen);
}

// The sockets open; the session runs once they did, and a listed host's
// registration goes on in the session's frames.
void OpenHost(HostSetupScreen* screen) {
    const int32_t levelBefore = g_hostLevel;
    // Raised before StartHosting, and only from the ordinary level, so a host already at another
    // level keeps it. The old level is put back if the sockets do not open.
    if (g_hostLevel == HOST_LEVEL_ORDINARY && g_settings.dedicatedHost != 0) g_hostLevel = HOST_LEVEL_DEDICATED;
    if (!StartHosting()) {
        g_hostLevel = levelBefore;
        screen->state = HOST_SETUP_EDITING;
        char text[96];
        std::snprintf(text, sizeof text, msg::HostCouldNotOpen, g_settings.gameIp, g_settings.gamePort);
        ShowScreenMessagePair(screen, text, HostSocketFailure());
        return;
    }
    AnnounceHostStart();
    g_multiplayer.positionRate = static_cast<uint32_t>(g_settings.packsPerSec);
    // The host's own driver waits on the grid, as it would after a race (none without a window).
    if (IsSelectedCarAllowed()) SendJoinRequest();
    CloseScreen(screen);
}

Screen* HostSetupFrame(Screen* base) {
    auto* screen = static_cast<HostSetupScreen*>(base);
    if (!screen->alive) {
        g_hostSetupOpen = false;
        delete screen;
        return nullptr;
    }
    AddPageBackdrop();
    RunSubScreen(screen);
    // Comes before the rows are drawn and before the blocked check, so a refused value is already
    // replaced when they next appear.
    CheckTypedAddress(screen);
    if (ScreenIsBlocked(screen)) return screen;
    BeginOptionPage(msg::HostSetupTitle, kHostSetupLayout);
    const float h = CurrentRowLayout().height;
    // This frame adds no option rows, so the settings cannot be edited through them while the host
    // opens.
    if (screen->state == HOST_SETUP_OPENING) {
        AddControl(nullptr, -0.65f, -0.75f + h, 0.15f, -0.75f + 2 * h, {}, msg::HostOpeningSocket, {}, {},
                   CTL_TEXT_NO_BOX, &g_interfaceColours.textSelected, nullptr);
        OpenHost(screen);
        return screen;
    }
    ConfigSettings& s = g_settings;
    float y = h - 0.75f;
    // Changing the visibility can lower the limit on smoothness, so it is applied at once: 12
    // drops to 6 when the host is no longer local.
    AddOptionChoiceRow(screen, msg::HostVisibility, y, &s.connToMaster, 3, kVisibilityChoices,
                       [](Screen*, const ControlWord&, const ControlWord&) { CapSmoothness(); }, "use_master", 0);
    y += h;
    y += AddHostNameRows(screen, y);
    AddOptionPlainTextRow(screen, msg::HostIpLabel, y, s.gameIp, sizeof s.gameIp, "game_ip");
    AddOptionPlainTextRow(screen, msg::HostPortLabel, y + h, s.gamePort, 6, "game_port");
    // Kept in the screen because HostSetupKey needs the same verdict when Enter is pressed between
    // frames.
    screen->uploadOk = AddHostOptionRows(screen, false);
    const int32_t code = screen->uploadOk ? 1 : 2;
    AddGoButton(screen, code, GoButton, nullptr, 0);
    AddBackButton(screen, 0, HostSetupBackButton);
    return screen;
}

void HostSetupKey(Screen* base, int32_t key) {
    auto* screen = static_cast<HostSetupScreen*>(base);
    // Drops all keys while opening, so Enter cannot start a second check.
    if (screen->state != HOST_SETUP_EDITING) return;
    if (key == kVkEnter) return StartHostCheck(screen, screen->uploadOk ? 1 : 2);
    DefaultScreenKeys(screen, key);
}

} // namespace

Screen* CreateHostSetupScreen(Screen* parent) {
    auto* screen = new HostSetupScreen;
    // The stored address and port count as accepted from the start, so CheckTypedAddress looks
    // only at later edits. That is why StartHostCheck tests the port once more.
    CopyStringPadded(screen->acceptedIp, g_settings.gameIp, sizeof screen->acceptedIp);
    CopyStringPadded(screen->acceptedPort, g_settings.gamePort, sizeof screen->acceptedPort);
    InitScreen(screen, parent, HostSetupFrame, HostSetupKey, DefaultScreenMouse, "multi", true);
    SetCurrentScreen(screen);
    CapSmoothness();
    g_hostSetupOpen = true;
    return screen;
}

void StartHostCheck(Screen* base, int32_t code) {
    auto* screen = static_cast<HostSetupScreen*>(base);
    const ConfigSettings& s = g_settings;
    // Asked first and left at once; the remaining checks run when the user's consent calls this
    // again with code 1.
    if (code == 2) {
        OpenMessageBox(screen, ProceedAnyway, msg::HostSureToProceed, msg::HostBandwidthExceeded, 0, 0,
                       MESSAGEBOX_PLAIN);
        return;
    }
    if (s.gameName[0] == '\0') return ShowScreenMessage(screen, msg::HostNameEmpty);
    if ((static_cast<uint32_t>(s.mpRules) & kCarMaskAll) == 0) return ShowScreenMessage(screen, msg::HostOneCarRequired);
    // Someone must be able to drive: guests need at least one car each, or the host must have a
    // car and be a host that drives.
    if (s.carsPerGuest == 0 && (s.carsPerHost == 0 || HostDrivesNoCars()))
        return ShowScreenMessage(screen, msg::HostDriversRequired);
    if (!PortInRange(s.gamePort)) return ShowScreenMessage(screen, msg::HostPortOutOfRange);
    // Only the state changes here; the sockets are opened from the frame function.
    screen->state = HOST_SETUP_OPENING;
}

bool HostSetupOpen() {
    return g_hostSetupOpen;
}

} // namespace qv
