/*
 * Draws a column of action rows over a running game and carries out the one that is picked.
 * ListEscMenuRows builds the rows from the menu kind, the multiplayer state and the race state,
 * and both the drawing and the shortcut lookup call it afresh, so what is seen and what can be
 * pressed follow the same rules. A click or a key only stores the action in the screen's chosen
 * field. EscMenuFrame then shows a word for it and closes the screen, and CarryOut runs the action
 * in a later call, once the menu is deleted.
 */
#include "ui/esc_menu_screen.h"

#include "core/colours.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/screen.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_state.h"
#include "race/replay_control.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/in_race_display.h"
#include "gfx/text/text_layers.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/screen_defaults.h"

#include <cstdio>

namespace qv {

namespace {

constexpr float kFirstRowY = -0.75f;
constexpr float kRowSpacing = 0.125f;
constexpr int32_t kRaceLayout = 2;
constexpr int32_t kReplayLayout = 1;
constexpr char kEscLabel = 27;

// One open menu, made by CreateEscMenuScreen and deleted by EscMenuFrame once alive is false. It
// takes input while chosen is ESC_NONE; the first action stored there is final, and later clicks
// and keys are dropped.
struct EscMenuScreen : Screen {
    int32_t kind = ESC_MENU_RACE;
    int32_t chosen = ESC_NONE;
    EscMenuRows rows;
    // "SHIFT + P" and the like, one per row, alive while the frame's controls are drawn.
    std::array<std::array<char, 16>, kMaxEscMenuRows> labels{};
};

// ESC_MENU_PLAYBACK is not counted here, so a session played back gets the race row layout and the
// restart row, unlike the two replay kinds.
bool ReplayKind(int32_t kind) {
    return kind == ESC_MENU_REPLAY || kind == ESC_MENU_MULTIPLAYER_REPLAY;
}

// Single player, the host or a multiplayer replay (no host to ask): the race
// actions are done, not voted for.
bool MayActDirectly() {
    return !g_multiplayer.gameActive || IsActiveHost() || g_multiplayer.replayPlaying;
}

bool LocalDriverInRace() {
    return g_raceState != nullptr && g_raceState->FindLocalHuman() != nullptr;
}

// Appends a row, or silently drops it when the array is full. The longest menu built below has 8
// rows against a limit of 12: in single player these are options, pits, spectate, replay, restart,
// qualify, resume and end race.
void Add(EscMenuRows& list, const char* text, int32_t action, char shortcut, bool available = true,
         bool bottom = false) {
    if (list.count >= kMaxEscMenuRows) return;
    list.rows[static_cast<size_t>(list.count++)] = {text, action, shortcut, available, bottom};
}

// A row's click: the action is the control's value word (the first word is the button's code).
void ChooseAction(Screen* owner, const ControlWord&, const ControlWord& action) {
    auto* menu = static_cast<EscMenuScreen*>(owner);
    if (menu->chosen == ESC_NONE) menu->chosen = action.As<int32_t>();
}

// Writes the key hint drawn beside a row: empty for 0, and for 'P' the Shift word followed by P.
// The digit 1 has no Shift word because EscMenuShortcut accepts it only while Shift is up.
void FormatShortcut(std::array<char, 16>& out, char shortcut) {
    if (shortcut == 0)
        out[0] = '\0';
    else if (shortcut == kEscLabel)
        std::snprintf(out.data(), out.size(), "ESC");
    else if (shortcut == '1')
        std::snprintf(out.data(), out.size(), "1");
    else
        std::snprintf(out.data(), out.size(), "%s %c", msg::EscShift, shortcut);
}

void DrawMenuRows(EscMenuScreen* menu) {
    menu->rows = ListEscMenuRows(menu->kind);
    SelectOptionRowLayout(ReplayKind(menu->kind) ? kReplayLayout : kRaceLayout);
    const OptionRowLayout& layout = CurrentRowLayout();
    float y = kFirstRowY;
    for (int32_t i = 0; i < menu->rows.count; ++i) {
        const EscMenuRow& row = menu->rows.rows[static_cast<size_t>(i)];
        auto& label = menu->labels[static_cast<size_t>(i)];
        FormatShortcut(label, row.shortcut);
        // The corner button is placed by AddBackButton and skips the step in y, so it leaves no
        // gap in the column. The other rows go from -0.75 in steps of 0.125, which puts the fourth
        // at -0.375.
        if (row.bottom) {
            AddBackButton(menu, row.action, ChooseAction, row.text);
            continue;
        }
        if (row.action != ESC_NONE && row.available) {
            AddMenuButton(menu, row.text, label[0] != '\0' ? label.data() : nullptr, y, row.action, ChooseAction);
        } else {
            // Unavailable rows and the join wait text: seen, not clicked.
            AddControl(nullptr, layout.labelX0, y, layout.labelX1, y + layout.height, {}, row.text, {}, {},
                       CTL_BUTTON_SHORT_TEXT, &g_interfaceColours.textUnavailable, nullptr);
        }
        y += kRowSpacing;
    }
}

// Returns the screen that takes the menu's place: the options menu, else none.
Screen* CarryOut(Screen* parent, int32_t action) {
    switch (action) {
    case ESC_OPTIONS:
        return OpenOptionsMenu(parent, 0);
    case ESC_PITS:
        RequestPits();
        break;
    // Here and in the next two cases a guest of an online race goes through RequestRaceAction
    // instead of acting on the race itself.
    case ESC_RESTART:
        if (MayActDirectly())
            RequestRestart();
        else
            RequestRaceAction(HOST_ACTION_RESTART);
        break;
    case ESC_END_RACE:
        if (MayActDirectly())
            RequestEndRace();
        else
            RequestRaceAction(HOST_ACTION_END_RACE);
        break;
    case ESC_QUALIFY:
        if (MayActDirectly())
            RequestQualify();
        else
            RequestRaceAction(HOST_ACTION_QUALIFY);
        break;
    case ESC_LEAVE:
        LeaveHost();
        break;
    case ESC_SPECTATE:
        RequestSpectate();
        break;
    case ESC_JOIN:
        TryJoinRace();
        break;
    case ESC_LAP_DATA:
        RequestLapDataFileName();
        break;
    case ESC_REPLAY:
        RestartReplay();
        break;
    case ESC_TEST_DRIVE:
        if (!LocalDriverInRace())
            AddSystemLine(msg::NoTestDriveWithoutDriver, kColourError);
        else
            TestDriveReplay();
        break;
    default: // resume; the other rows are not offered yet
        break;
    }
    return nullptr;
}

Screen* EscMenuFrame(Screen* screen) {
    auto* menu = static_cast<EscMenuScreen*>(screen);
    // The last call for this menu. The action and the parent are copied out first because the
    // delete frees the fields that hold them. A menu closed without a choice passes ESC_NONE, for
    // which CarryOut does nothing.
    if (!menu->alive) {
        const int32_t action = menu->chosen;
        Screen* parent = menu->parent;
        delete menu;
        return CarryOut(parent, action);
    }
    RunSubScreen(menu);
    if (ScreenIsBlocked(menu)) return menu;
    if (menu->chosen != ESC_NONE) {
        // The word shows for the frame the menu closes in.
        DrawSmallCentredMessage(EscMenuActionWord(menu->chosen), 0xFFFFFFFFu);
        CloseScreen(menu);
        return menu;
    }
    DrawMenuRows(menu);
    return menu;
}

// Tries the menu's own shortcuts before DefaultScreenKeys, so an offered shortcut never reaches
// the default handling. A letter without Shift matches nothing here and is passed on.
void EscMenuKey(Screen* screen, int32_t key) {
    auto* menu = static_cast<EscMenuScreen*>(screen);
    if (menu->chosen != ESC_NONE) return;
    const int32_t action = EscMenuShortcut(menu->kind, key, g_keys.shiftDown != 0);
    if (action != ESC_NONE) {
        menu->chosen = action;
        return;
    }
    // A shortcut letter with Shift that the menu does not offer does nothing.
    if (g_keys.shiftDown != 0 && key >= 'A' && key <= 'Z') return;
    DefaultScreenKeys(screen, key);
}

void EscMenuMouse(Screen* screen, const MouseState& mouse) {
    if (static_cast<EscMenuScreen*>(screen)->chosen == ESC_NONE) HandleControlMouse(screen, mouse);
}

} // namespace

// The order of the Add calls is the order on screen. EscMenuShortcut takes the first row that
// matches, so a shortcut must stay unique within a menu.
EscMenuRows ListEscMenuRows(int32_t kind) {
    EscMenuRows list;
    Add(list, msg::EscOptions, ESC_OPTIONS, 'O');
    if (kind == ESC_MENU_RACE) {
        if (LocalDriverInRace()) {
            Add(list, msg::EscPits, ESC_PITS, 'P');
            Add(list, msg::EscSpectate, ESC_SPECTATE, 'S');
        } else if (FormatJoinWaitText(msg::EscJoin, list.waitText.data(), list.waitText.size())) {
            // With no local driver in the race the pits action stays, under the garage text. While
            // FormatJoinWaitText returns true, its text stands in for the join row with ESC_NONE
            // and no shortcut, so Shift+J finds nothing.
            Add(list, msg::EscGarage, ESC_PITS, 'P');
            Add(list, list.waitText.data(), ESC_NONE, 0);
        } else {
            Add(list, msg::EscGarage, ESC_PITS, 'P');
            Add(list, msg::EscJoin, ESC_JOIN, 'J');
        }
    }
    // A watched replay plays again; a live race's recording is saved and watched.
    if (!g_multiplayer.gameActive || g_multiplayer.replayPlaying) Add(list, msg::EscReplay, ESC_REPLAY, '1');
    if (kind == ESC_MENU_PLAYBACK || kind == ESC_MENU_REPLAY) Add(list, msg::EscOutputLapData, ESC_LAP_DATA, 0);
    const bool qualifying = !ReplayKind(kind) && IsQualifyingEnabled();
    if (MayActDirectly()) {
        // A multiplayer replay matches neither branch and gets only the resume and end rows from
        // this block. ESC_MENU_PLAYBACK takes the second branch, like a live race.
        if (kind == ESC_MENU_REPLAY) {
            Add(list, msg::EscTestDrive, ESC_TEST_DRIVE, 0);
        } else if (!ReplayKind(kind)) {
            const bool started = g_raceState != nullptr && g_raceState->started != 0;
            Add(list, started ? msg::EscRestart : msg::EscStartRace, ESC_RESTART, 'R');
            if (qualifying) Add(list, msg::EscQualify, ESC_QUALIFY, 'Q');
        }
        Add(list, msg::EscResume, ESC_RESUME, kEscLabel);
        Add(list, msg::EscEndRace, ESC_END_RACE, 'X', true, true);
    } else {
        const bool started = g_raceState != nullptr && g_raceState->started != 0;
        Add(list, started ? msg::EscRestart : msg::EscVoteStart, ESC_RESTART, 'R');
        // For a guest X is the vote to end the race, while leaving, the corner button here, has no
        // shortcut and must be clicked.
        Add(list, msg::EscVoteEnd, ESC_END_RACE, 'X');
        if (qualifying) Add(list, msg::EscVoteQualify, ESC_QUALIFY, 'Q');
        Add(list, msg::EscResume, ESC_RESUME, kEscLabel);
        Add(list, msg::EscLeave, ESC_LEAVE, 0, true, true);
    }
    return list;
}

int32_t EscMenuShortcut(int32_t kind, int32_t key, bool shift) {
    // "1" alone and the Shift letters, each only where its row is offered and available.
    if (!shift && key != '1') return ESC_NONE;
    if (shift && key == '1') return ESC_NONE;
    // The list is built again for this key press rather than read from the drawn rows, so a row
    // that is no longer offered since the last frame cannot be chosen.
    const EscMenuRows list = ListEscMenuRows(kind);
    for (int32_t i = 0; i < list.count; ++i) {
        const EscMenuRow& row = list.rows[static_cast<size_t>(i)];
        if (row.shortcut == key && row.available && row.action != ESC_NONE) return row.action;
    }
    return ESC_NONE;
}

// Actions without a word of their own, such as resume and options, show the general PendingOk
// text.
const char* EscMenuActionWord(int32_t action) {
    switch (action) {
    case ESC_PITS:
        return msg::PendingPits;
    case ESC_RESTART:
        return msg::PendingRestart;
    case ESC_END_RACE:
        return msg::PendingEndRace;
    case ESC_LEAVE:
        return msg::PendingLeave;
    case ESC_SPECTATE:
        return msg::PendingSpectate;
    case ESC_JOIN:
        return msg::PendingJoin;
    case ESC_QUALIFY:
        return msg::PendingQualify;
    default:
        return msg::PendingOk;
    }
}

Screen* CreateEscMenuScreen(Screen* parent, int32_t kind) {
    g_garagePanel = GARAGE_PANEL_CLOSED;
    auto* menu = new EscMenuScreen;
    menu->kind = kind;
    InitScreen(menu, parent, EscMenuFrame, EscMenuKey, EscMenuMouse, nullptr, true);
    OpenSubScreen(parent, menu);
    SetCurrentScreen(menu);
    return menu;
}

} // namespace qv
