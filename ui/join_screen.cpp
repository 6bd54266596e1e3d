/*
 * Runs a join from start to end, one frame at a time: entry rows while nothing runs, progress
 * while the session role is joining, then closing as a guest or showing why the join ended. The
 * rows edit g_settings directly and StartScreenJoin reads it from there, while g_joinProgress
 * carries the session's answers back. A host picked in a list arrives through
 * RequestJoinOfListedHost and is taken up later by OpenRequestedJoinScreen.
 */
#include "ui/join_screen.h"

#include "core/keys.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/text_codes.h"
#include "net/messages.h"
#include "net/multiplayer_session.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/text_panel.h"

#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kJoinScreenLayout = 1;
constexpr float kJoinRowsTop = -0.45f;
constexpr float kJoinTextX0 = -0.8f;
constexpr float kJoinTextX1 = 0.8f;
constexpr float kJoinTextHeight = 0.06f;
constexpr int32_t kJoinOnInternet = 1;
constexpr int32_t kWelcomeLines = 9;
constexpr float kWelcomeCharacterWidth = 0.03f;

// Holds the addresses of the message variables, not their texts, so the current text is read when
// it is used. The index is addressName, with 1 for the internet.
const char* const* const kJoinOnTexts[] = {&msg::JoinOnLocalNetwork, &msg::JoinOnInternet};

char g_requestedHost[32] = {}; // a host the list asked to join

struct JoinScreen : Screen {
    JoinMode mode = JOIN_MODE_HOST;
    bool hostChosen = false; // from the list: its name, joined through the master
    bool running = false;    // a join this screen started has not ended
    bool welcomeRead = false;
    TextPanel welcome;
    // Kept in the screen so that the text given to OpenMessageBox outlives JoinEnded.
    char question[96] = {};
};

const char* Title(const JoinScreen* screen) {
    if (screen->mode == JOIN_MODE_USER) return msg::JoinTitleUser;
    if (screen->mode == JOIN_MODE_RECONNECT) return msg::JoinTitleReconnect;
    return msg::JoinTitleHost;
}

void AddJoinText(float y, const char* text, RgbColour* colour) {
    AddPlainControl(nullptr, kJoinTextX0, y, kJoinTextX1, y + kJoinTextHeight, {}, text, {}, {}, CTL_TEXT_NO_BOX,
                    colour, nullptr);
}

// A host by its name goes through the master; one on the local network by its address.
void StartScreenJoin(JoinScreen* screen) {
    bool started = false;
    if (screen->mode == JOIN_MODE_USER) {
        started = StartMasterGuestJoin(JOIN_MODE_USER, g_settings.findUser);
    } else if (screen->hostChosen || g_settings.addressName == kJoinOnInternet) {
        // The name goes to the master without its colour codes; the zeroed buffer and the size
        // less one keep it terminated.
        char name[sizeof g_settings.serverName] = {};
        StripColourCodes(name, g_settings.serverName, sizeof name - 1, 0);
        started = StartMasterGuestJoin(JOIN_MODE_HOST, name);
    } else {
        started = StartGuestJoin(g_settings.serverIp, g_settings.serverPort);
    }
    // A start that failed leaves `running` false, so a host join falls back to the entry rows.
    // Clearing welcomeRead lets a new attempt read its own welcome text.
    screen->running = started;
    screen->welcomeRead = false;
    if (!started && g_joinProgress.error[0] != 0) ShowScreenMessage(screen, g_joinProgress.error);
}

void GoClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    StartScreenJoin(static_cast<JoinScreen*>(screen));
}

void BackClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    CloseScreen(screen);
}

// The queue's cancel: the join ends and the entry rows show again.
void CancelClicked(Screen*, const ControlWord&, const ControlWord&) {
    // `running` stays set here; JoinScreenFrame clears it through JoinEnded once the role is
    // neither joining nor guest.
    CancelGuestJoin();
}

// Starts a second join, to the host the user search found. The mode remains JOIN_MODE_USER, so if
// this join fails too, the screen closes after the message instead of showing entry rows.
void JoinFoundHost(Screen* screen, int32_t, int32_t) {
    auto* join = static_cast<JoinScreen*>(screen);
    std::snprintf(g_settings.serverName, sizeof g_settings.serverName, "%s", g_joinProgress.foundHost);
    join->running = StartMasterGuestJoin(JOIN_MODE_HOST, g_settings.serverName);
    if (!join->running) ShowScreenMessage(join, g_joinProgress.error);
}

// The join ended before "Ready...": why, or the question a user search asks.
void JoinEnded(JoinScreen* screen) {
    // Cleared first, so that the next frame does not report the same end again. A user search then
    // closes the screen once its box is gone, unless JoinFoundHost has set `running` again.
    screen->running = false;
    if (g_joinProgress.outcome == JOIN_USER_FOUND) {
        std::snprintf(screen->question, sizeof screen->question, msg::JoinUserAtHost, g_settings.findUser);
        OpenMessageBox(screen, JoinFoundHost, screen->question, g_joinProgress.foundHost, 0, 0, MESSAGEBOX_NAME);
        return;
    }
    if (g_joinProgress.error[0] != 0) ShowScreenMessage(screen, g_joinProgress.error);
}

void AddProgress(JoinScreen* screen) {
    BeginOptionPage(Title(screen), kJoinScreenLayout);
    float y = kJoinRowsTop;
    if (screen->hostChosen || screen->mode != JOIN_MODE_USER) {
        AddJoinText(y, screen->hostChosen ? g_settings.serverName : g_joinProgress.address,
                    &g_interfaceColours.bigText);
        y += kJoinTextHeight * 1.5f;
    }
    AddJoinText(y, g_joinProgress.status, &g_interfaceColours.textSelected);
    y += kJoinTextHeight * 1.5f;
    if (g_joinProgress.welcomeShown && !screen->welcomeRead) {
        ReadWelcomePanel(screen->welcome, g_joinProgress.welcome);
        screen->welcomeRead = true;
    }
    if (screen->welcomeRead)
        screen->welcome.Draw(kJoinTextX0, kJoinTextX1, y, kJoinTextHeight, &g_interfaceColours.textUnselected);
    if (g_joinProgress.state == 20 && g_joinProgress.queuePosition > 0)
        AddBackButton(screen, 0, CancelClicked, msg::ButtonCancel);
}

// `y += h` inside a call steps down before its row is placed, so the password row follows
// whichever rows came before: one step below the top for a chosen host, two for an internet name,
// three for an address and port.
void AddEntryRows(JoinScreen* screen) {
    BeginOptionPage(Title(screen), kJoinScreenLayout);
    const float h = CurrentRowLayout().height;
    float y = kJoinRowsTop;
    if (screen->hostChosen) {
        AddOptionInfoRow(screen, msg::JoinSelectedHost, y, g_settings.serverName, nullptr);
    } else {
        AddOptionCycleRow(screen, msg::JoinHostOn, y, &g_settings.addressName, 2, kJoinOnTexts, nullptr, nullptr);
        if (g_settings.addressName == kJoinOnInternet) {
            AddOptionTextRow(screen, msg::JoinHostName, y += h, g_settings.serverName,
                             sizeof g_settings.serverName - 1, nullptr);
        } else {
            AddOptionPlainTextRow(screen, msg::JoinHostAddress, y += h, g_settings.serverIp,
                                  sizeof g_settings.serverIp - 1, nullptr);
            AddOptionPlainTextRow(screen, msg::JoinHostPort, y += h, g_settings.serverPort,
                                  sizeof g_settings.serverPort - 1, nullptr);
        }
    }
    AddOptionPasswordRow(screen, msg::JoinHostPassword, y += h, g_settings.serverPass,
                         sizeof g_settings.serverPass - 1, nullptr);
    AddGoButton(screen, 0, GoClicked);
    AddBackButton(screen, 0, BackClicked);
}

Screen* JoinScreenFrame(Screen* base) {
    auto* screen = static_cast<JoinScreen*>(base);
    if (!screen->alive) {
        delete screen;
        return nullptr;
    }
    AddPageBackdrop();
    RunSubScreen(screen);
    // An open message or question ends the frame here, before the user search's closing test
    // below, so the screen waits for the answer.
    if (ScreenIsBlocked(screen)) return screen;
    if (screen->running) {
        switch (CurrentSessionRole()) {
        case SESSION_ROLE_JOINING: AddProgress(screen); return screen;
        case SESSION_ROLE_GUEST: CloseScreen(screen); return screen; // the menu opens the lobby
        default: JoinEnded(screen); return screen;
        }
    }
    if (screen->mode == JOIN_MODE_USER) { // the search ended and its answer was seen
        CloseScreen(screen);
        return screen;
    }
    AddEntryRows(screen);
    return screen;
}

void JoinScreenKey(Screen* base, int32_t key) {
    auto* screen = static_cast<JoinScreen*>(base);
    // Enter starts a join only where the entry rows can show; during a running join it goes to the
    // default keys like the others.
    if (!screen->running && key == kVkEnter && screen->mode != JOIN_MODE_USER) return StartScreenJoin(screen);
    if (!screen->running && (key == 'Q' || key == 'X')) {
        CloseScreen(screen);
        return;
    }
    DefaultScreenKeys(screen, key);
}

} // namespace

// Wraps the host's text into the panel through a memory stream, since ReadText takes a FILE. An
// empty text, or a stream that does not open, leaves the panel as Init made it. Mode "r" only
// reads, so the const_cast does not lead to writing into the text.
void ReadWelcomePanel(TextPanel& panel, const char* welcome) {
    panel.Init(TEXTPANEL_PLAIN);
    const size_t length = std::strlen(welcome);
    if (length == 0) return;
    std::FILE* file = fmemopen(const_cast<char*>(welcome), length, "r");
    if (file == nullptr) return;
    panel.ReadText(file, nullptr, kWelcomeCharacterWidth, kJoinTextX1 - kJoinTextX0);
    std::fclose(file);
    // Cut to nine lines before the cleaning, so only lines that are kept get cleaned.
    panel.LimitLines(kWelcomeLines);
    for (auto& line : panel.lines) MakePeerTextPrintable(line.data(), line.size());
}

Screen* CreateJoinScreen(Screen* parent, const char* hostName, JoinMode mode) {
    auto* screen = new JoinScreen;
    InitScreen(screen, parent, JoinScreenFrame, JoinScreenKey, DefaultScreenMouse, "multi", true);
    screen->mode = mode;
    if (hostName != nullptr && hostName[0] != 0) {
        screen->hostChosen = true;
        std::snprintf(g_settings.serverName, sizeof g_settings.serverName, "%s", hostName);
    }
    // The screen is made current and attached to its parent before the join starts, because a
    // start that fails at once opens its message on this screen.
    SetCurrentScreen(screen);
    OpenSubScreen(parent, screen);
    if (screen->hostChosen || mode == JOIN_MODE_USER) StartScreenJoin(screen);
    return screen;
}

} // namespace qv

namespace qv {

// Holds one request: a later name replaces an earlier one, and names are cut to 31 characters.
void RequestJoinOfListedHost(const char* hostName) {
    std::snprintf(g_requestedHost, sizeof g_requestedHost, "%s", hostName);
}

Screen* OpenRequestedJoinScreen(Screen* parent) {
    if (g_requestedHost[0] == 0) return nullptr;
    // The name is copied out and the request cleared before the screen is created, so each request
    // opens one screen and the next call returns null.
    char name[sizeof g_requestedHost];
    std::memcpy(name, g_requestedHost, sizeof name);
    g_requestedHost[0] = 0;
    return CreateJoinScreen(parent, name, JOIN_MODE_HOST);
}

} // namespace qv
