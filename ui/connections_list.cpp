/*
 * Draws the connections as rows of controls, rebuilt on each call, and handles their clicks. The
 * mode and session state decide which columns exist, one layout is computed for the whole list,
 * and every row is cut from it. Controls carry a connection index, which the handlers check
 * against the current count; dialogs that stay open carry the connection id instead, as indices
 * can change meanwhile. Kicks and bans branch by role: an ordinary driver sends a vote to the
 * host, an admin confirms or types days first, and the result goes to the host or runs as the
 * host's own command.
 */
#include "ui/connections_list.h"

#include "core/colours.h"
#include "core/command_origin.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/admin_commands.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/kick_votes.h"
#include "net/multiplayer_state.h"
#include "net/session_links.h"
#include "net/take_over.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "ui/chat_entry.h"
#include "ui/connection_setups.h"
#include "ui/control_list.h"
#include "ui/host_options_screen.h"
#include "ui/interface_colours.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/text_entry_dialog.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace qv {

namespace {

constexpr int32_t kConnListFullRows = 36;
constexpr float kConnListRowHeight = 0.04f;
constexpr float kConnListNameWidth = 0.25f;
constexpr float kConnListButtonWidth = 0.15f;
constexpr float kConnListMarkWidth = 0.05f;
constexpr float kConnListStatusWidth = 0.1f;
// "Screen Flags " 0x80: the pedals stand at the right edge, the list moves in.
constexpr int32_t kConnListPedalsFlag = 0x80;
constexpr float kConnListEdgeBesidePedals = 0.92f;
constexpr size_t kBanDaysLength = 4;

// Set by each draw and left set until ClearConnectionListDrawn is called, so other code can tell
// whether the list was drawn since then.
bool g_connListDrawn = false;
RgbColour g_connListOfferGreen{160, 255, 160, 0};

// The texts of the frame's rows, peer text made printable (colour codes kept).
struct ConnListTexts {
    std::array<std::array<char, kPlayerNameSize>, kMaxConnections> names{};
    char title[48] = {};
};
// Lives outside the draw function so that the text pointers handed to the controls stay valid
// after it returns. The next draw overwrites it.
ConnListTexts g_connListTexts;

// Indexed by a connection's vote minus one: vote 2 shows the restart text.
const char* const* const kGameVoteTexts[] = {&msg::ConnectionVoteEnd, &msg::ConnectionVoteRestart,
                                             &msg::ConnectionVoteQualify};

bool OwnConnIsAdmin() {
    const Conn* own = OwnConn();
    return own != nullptr && own->admin != 0;
}

// The connection with that id, null when it has left meanwhile.
const Conn* LiveConn(uint8_t id) {
    // Id 0 counts as no connection and is not looked up.
    return id != 0 ? FindConnById(id) : nullptr;
}

// The format receives the player name first and the user name second. Both are copied so that
// making them printable leaves the connection's own names alone, and the last byte is forced to
// zero before anything reads them as text.
void FormatAboutConn(char* out, size_t size, const char* format, const Conn& conn) {
    char name[kPlayerNameSize];
    char user[kUserNameSize];
    CopyStringPadded(name, conn.playerName, sizeof name);
    CopyStringPadded(user, conn.userName, sizeof user);
    name[sizeof name - 1] = user[sizeof user - 1] = '\0';
    MakePeerTextPrintable(name, sizeof name);
    MakePeerTextPrintable(user, sizeof user);
    std::snprintf(out, size, format, name, user);
}

// The box may have been open for a while, so KickOrBanConnection checks the id and the admin right
// again.
void ConfirmKick(Screen*, int32_t connectionId, int32_t) {
    KickOrBanConnection(static_cast<uint8_t>(connectionId), false, 0);
}

void BanDaysTyped(Screen*, const char* text, int32_t connectionId) {
    int32_t days = 0;
    // Anything but a whole number of 0 or more cancels the ban without a message.
    if (text == nullptr || !ParseWholeNumber(text, days) || days < 0) return;
    KickOrBanConnection(static_cast<uint8_t>(connectionId), true, days);
}

void TakeOverButton(Screen*, const ControlWord&, const ControlWord& value) {
    ClickTakeOver(value.As<int32_t>());
}

// States other than the four asking and offering ones get the colour of an ordinary button.
RgbColour* TakeOverColour(TakeOverMark mark) {
    switch (mark) {
    case TAKE_OVER_ASKED:
    case TAKE_OVER_OFFERED:
        return &g_interfaceColours.textSelected;
    case TAKE_OVER_ASKS_US:
    case TAKE_OVER_OFFERS_US:
        return &g_interfaceColours.buttonGreen;
    default:
        return &g_interfaceColours.textUnselected;
    }
}

// The columns of the list, left to right, for one frame.
struct ConnListColumns {
    float scale = 1;
    float rowHeight = kConnListRowHeight;
    float nameX0 = 0, buttonsX0 = 0, setupsX0 = 0, markX0 = 0, statusX0 = 0, right = 1;
};

// Columns are laid out from the right edge inwards. With all of them at scale 1 and right = 1 they
// start at 0.9 (status), 0.85 (mark), 0.75 (setups), 0.45 (buttons) and 0.2 (name). A column that
// is off has no width, so its start equals that of the column to its right and the name moves
// over.
ConnListColumns LayOutConnList(int32_t count, bool buttons, bool setups, bool takeOver, bool status) {
    ConnListColumns c;
    // Beyond 36 rows everything shrinks together: a count of 40 gives scale 0.9 and rows of 0.036.
    c.scale =
        count > kConnListFullRows ? static_cast<float>(kConnListFullRows) / static_cast<float>(count) : 1.0f;
    c.rowHeight = kConnListRowHeight * c.scale;
    // The list keeps clear of the pedals only in views that are not detached.
    c.right = (g_settings.screenFlags & kConnListPedalsFlag) != 0 && !IsDetachedCameraView()
                  ? kConnListEdgeBesidePedals
                  : 1.0f;
    c.statusX0 = c.right - (status ? kConnListStatusWidth * c.scale : 0);
    c.markX0 = c.statusX0 - (takeOver ? kConnListMarkWidth * c.scale : 0);
    c.setupsX0 = c.markX0 - (setups ? 2 * kConnListMarkWidth * c.scale : 0);
    c.buttonsX0 = c.setupsX0 - (buttons ? 2 * kConnListButtonWidth * c.scale : 0);
    c.nameX0 = c.buttonsX0 - kConnListNameWidth * c.scale;
    return c;
}

void AddEmptyConnBox(float x0, float y0, float x1, float y1) {
    // With no owner and no callback the box only fills its place in the row.
    AddControl(nullptr, x0, y0, x1, y1, {}, "", {}, {}, CTL_BUTTON, &g_interfaceColours.textUnavailable,
               nullptr);
}

void AddConnButtons(Screen* screen, int32_t mode, int32_t index, const ConnListColumns& c, float y0,
                    float y1) {
    const Conn& conn = g_connections.connections[static_cast<size_t>(index)];
    // True only on the host's own machine, where connection 0 is also the own one. Outside the
    // CONN_LIST_BUTTONS mode this row falls through to the empty box below.
    const bool hostRow = index == 0 && g_connections.ownIndex == 0;
    const float mid = c.buttonsX0 + kConnListButtonWidth * c.scale;
    if (hostRow && mode == CONN_LIST_BUTTONS) {
        AddControl(screen, c.buttonsX0, y0, c.setupsX0, y1, 0, msg::HostOptionsButton, {}, {}, CTL_BUTTON,
                   &g_interfaceColours.titleGrey, OpenHostOptionsButton);
    } else if (index == 0 || index == g_connections.ownIndex || conn.admin != 0) {
        // The host, the own connection and admins offer nothing to kick or ban.
        AddEmptyConnBox(c.buttonsX0, y0, c.setupsX0, y1);
    } else {
        AddControl(screen, c.buttonsX0, y0, mid, y1, index, msg::ConnectionKick, {}, {}, CTL_BUTTON,
                   &g_interfaceColours.textUnselected, KickConnectionButton);
        AddControl(screen, mid, y0, c.setupsX0, y1, index, msg::ConnectionBan, {}, {}, CTL_BUTTON,
                   &g_interfaceColours.textUnselected, BanConnectionButton);
    }
}

void SendSetupButton(Screen*, const ControlWord&, const ControlWord& value) {
    SendSetupToConn(value.As<int32_t>());
}

void TakeSetupButton(Screen* screen, const ControlWord&, const ControlWord& value) {
    const int32_t index = value.As<int32_t>();
    // The index dates from the draw that made the button, and the list may have become shorter
    // since.
    if (index < 0 || index >= g_connections.count) return;
    AskSaveDriverSetup(screen, g_connections.connections[static_cast<size_t>(index)].id);
}

// "S" takes the setup a connection offered this machine, "SS" offers it the own.
void AddSetupColumn(Screen* screen, int32_t index, const ConnListColumns& c, float y0, float y1) {
    if (index == g_connections.ownIndex) return AddEmptyConnBox(c.setupsX0, y0, c.markX0, y1);
    // The same flag picks text, colour and callback, so the button cannot show one action and do
    // the other. SaveDriverSetup clears it once the setup is saved.
    const bool offered = g_connections.connections[static_cast<size_t>(index)].sentSetup != 0;
    AddControl(screen, c.setupsX0, y0, c.markX0, y1, index, offered ? msg::SetupColumnTake : msg::SetupColumnSend,
               {}, {}, CTL_BUTTON, offered ? &g_connListOfferGreen : &g_interfaceColours.textUnselected,
               offered ? TakeSetupButton : SendSetupButton);
}

// Nothing where neither driver may ask or offer (both drive, or neither).
void AddTakeOverMark(Screen* screen, int32_t index, const ConnListColumns& c, float y0, float y1) {
    const TakeOverMark mark = TakeOverMarkWith(index);
    if (mark == TAKE_OVER_NONE) return;
    AddControl(screen, c.markX0, y0, c.statusX0, y1, index, msg::TakeOverColumn, {}, {}, CTL_BUTTON,
               TakeOverColour(mark), TakeOverButton);
}

void AddConnStatus(const Conn& conn, const ConnListColumns& c, float y0, float y1) {
    // Votes outside 1..3 have no text in the table, so the control label is shown instead.
    const bool voted = conn.gameVote >= 1 && conn.gameVote <= 3;
    const ControlWord text =
        voted ? ControlWord(kGameVoteTexts[conn.gameVote - 1]) : ControlWord(conn.controlLabel);
    AddPlainControl(nullptr, c.statusX0, y0, c.right, y1, {}, text, {}, {}, CTL_TEXT_NO_BOX,
                    &g_interfaceColours.textUnselected, nullptr);
}

} // namespace

// Holding Ctrl and Shift during a game swaps player names for user names. The text is written to
// the caller's buffer, which is also returned.
const char* ShownConnName(const Conn& conn, char* out, size_t size) {
    const bool userNames = g_multiplayer.gameActive && g_keys.ctrlDown != 0 && g_keys.shiftDown != 0;
    CopyStringPadded(out, userNames ? conn.userName : conn.playerName, size);
    out[size - 1] = '\0';
    MakePeerTextPrintable(out, size);
    return out;
}

// Needs a running game that is not a replay, and then either the own admin right or a session that
// permits kick votes. Without the admin right the same buttons send votes.
bool ConnectionButtonsOffered(int32_t mode) {
    return mode != CONN_LIST_NAMES && g_multiplayer.gameActive && !g_multiplayer.replayPlaying &&
           (OwnConnIsAdmin() || (g_multiplayer.raceFlags & kRaceFlagKickVotes) != 0);
}

void DrawConnectionList(Screen* screen, int32_t mode, bool showTakeOver, bool showSetups) {
    // The clamp keeps the positions within the names array, which has kMaxConnections entries.
    const int32_t count = std::clamp(g_connections.count, 0, kMaxConnections);
    const bool buttons = ConnectionButtonsOffered(mode);
    const bool live = g_multiplayer.gameActive && !g_multiplayer.replayPlaying;
    const bool takeOver = showTakeOver && live;
    const bool setups = showSetups && live;
    // The flags given here must be the ones tested in the row loop: a column drawn without being
    // laid out would have no width.
    const ConnListColumns c = LayOutConnList(count, buttons, setups, takeOver, mode != CONN_LIST_NAMES);
    const bool admin = OwnConnIsAdmin();
    const bool replay = g_multiplayer.replayPlaying || IsReplayPlayback();
    // The list stands on the bottom edge and grows upwards, with one extra row for the title. A
    // count of 36 starts at 1 - 0.04 * 37 = -0.48, and a count of 40 at 1 - 0.036 * 41 = -0.476.
    float y = 1.0f - c.rowHeight * static_cast<float>(count + 1);
    std::snprintf(g_connListTexts.title, sizeof g_connListTexts.title, msg::ConnectionsCountTitle,
                  msg::ConnectionsTitle, count);
    AddControl(nullptr, c.nameX0, y, c.right, y + c.rowHeight, {}, g_connListTexts.title, {}, {},
               CTL_TEXT_NO_BOX, &g_interfaceColours.titleGrey, nullptr);
    for (int32_t position = 0; position < count; ++position) {
        y += c.rowHeight;
        const float y1 = y + c.rowHeight;
        // Rows follow the display order, while the controls need the connection's own index. Name
        // buffers go by position, everything a click uses goes by index.
        const int32_t index = ConnAtDisplayPosition(position);
        const Conn& conn = g_connections.connections[static_cast<size_t>(index)];
        auto& name = g_connListTexts.names[static_cast<size_t>(position)];
        ShownConnName(conn, name.data(), name.size());
        // Connection 0 is highlighted for everyone, other admins only when the own connection is
        // an admin too.
        const bool highlighted = index == 0 || (admin && conn.admin != 0);
        // A name stays clickable outside a running game, but not in a replay or for the own row.
        const bool clickable = index != g_connections.ownIndex && !replay;
        AddControl(clickable ? screen : nullptr, c.nameX0, y, c.buttonsX0, y1, index, name.data(), {}, {},
                   CTL_BUTTON,
                   highlighted ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected,
                   clickable ? MessageConnectionButton : nullptr);
        if (buttons) AddConnButtons(screen, mode, index, c, y, y1);
        if (setups) AddSetupColumn(screen, index, c, y, y1);
        if (takeOver) AddTakeOverMark(screen, index, c, y, y1);
        if (mode != CONN_LIST_NAMES) AddConnStatus(conn, c, y, y1);
    }
    g_connListDrawn = true;
}

bool ConnectionListDrawn() {
    return g_connListDrawn;
}

void ClearConnectionListDrawn() {
    g_connListDrawn = false;
}

void OpenHostOptionsButton(Screen* screen, const ControlWord&, const ControlWord&) {
    OpenSubScreen(screen, CreateHostOptionsScreen(screen));
}

void KickConnectionButton(Screen* screen, const ControlWord&, const ControlWord& value) {
    const int32_t index = value.As<int32_t>();
    // Index 0, the host, is refused here as well, whatever button called.
    if (index <= 0 || index >= g_connections.count) return;
    const Conn& conn = g_connections.connections[static_cast<size_t>(index)];
    if (!OwnConnIsAdmin()) {
        const uint8_t vote[4] = {MPI_KICK_VOTE, KICK_VOTE_KICK, conn.id, 0};
        // A vote goes out at once, without a question; only an admin's kick is confirmed.
        return SendImmediateToHost(vote, sizeof vote);
    }
    // Static, so the text outlives this call while the box is open; the next question overwrites
    // it.
    static char question[128];
    FormatAboutConn(question, sizeof question, msg::ConnectionKickQuestion, conn);
    OpenMessageBox(screen, ConfirmKick, question, msg::ConnectionKickConsequence, conn.id, 0,
                   MESSAGEBOX_PLAIN);
}

void BanConnectionButton(Screen* screen, const ControlWord&, const ControlWord& value) {
    const int32_t index = value.As<int32_t>();
    if (index <= 0 || index >= g_connections.count) return;
    const Conn& conn = g_connections.connections[static_cast<size_t>(index)];
    if (!OwnConnIsAdmin()) {
        const uint8_t vote[4] = {MPI_KICK_VOTE, KICK_VOTE_BAN, conn.id, 0};
        return SendImmediateToHost(vote, sizeof vote);
    }
    // Static for the same reason: the entry is still open when this function has returned.
    static char title[128];
    FormatAboutConn(title, sizeof title, msg::ConnectionBanDays, conn);
    OpenTextEntry(screen, BanDaysTyped, title, static_cast<int32_t>(kBanDaysLength), conn.id, "", 0,
                  ENTRY_SINGLE_BYTE, nullptr);
}

void MessageConnectionButton(Screen* screen, const ControlWord& click, const ControlWord& value) {
    const int32_t index = value.As<int32_t>();
    if (index < 0 || index >= g_connections.count) return;
    char name[kPlayerNameSize];
    // Ctrl and Shift held at the click put the user name into the line, as the list then shows it.
    ShownConnName(g_connections.connections[static_cast<size_t>(index)], name, sizeof name);
    // The left button addresses the line to the driver; another starts it with the bare name.
    char preset[64];
    if ((click.As<int32_t>() & KEYSTATE_MOUSE_RIGHT) != 0)
        CopyStringPadded(preset, name, sizeof preset);
    else
        std::snprintf(preset, sizeof preset, msg::ConnectionChatPreset, name);
    OpenChatEntry(screen, preset);
}

void KickOrBanConnection(uint8_t connectionId, bool ban, int32_t days) {
    const Conn* conn = LiveConn(connectionId);
    // Both can have changed since the dialog opened: the target may have left, or the own admin
    // right may be gone.
    if (conn == nullptr || !OwnConnIsAdmin()) return;
    if (g_connections.ownIndex != 0) {
        // The days must fit one byte, so 400 is sent as 255. A host's own ban keeps the full
        // number, as it goes into the command text.
        const uint8_t packet[4] = {MPI_ADMIN_BAN, connectionId, static_cast<uint8_t>(ban ? 1 : 0),
                                   static_cast<uint8_t>(std::clamp(days, 0, 255))};
        return SendImmediateToHost(packet, sizeof packet);
    }
    // The host runs its own typed command, with its checks and its lines.
    char user[kUserNameSize];
    CopyStringPadded(user, conn->userName, sizeof user);
    user[sizeof user - 1] = '\0';
    MakePeerTextPrintable(user, sizeof user);
    const std::string line =
        ban ? "/ban " + std::string(user) + " " + std::to_string(days) : "/kick " + std::string(user);
    // Only a failed command adds the error line here.
    if (RunAdminCommand(line.c_str(), 0, ORIGIN_TYPED) == ADMIN_FAILED)
        AddSystemLine(AdminErrorText(), kColourError);
}

} // namespace qv
