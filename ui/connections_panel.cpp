/*
 * Fills the connections panel by adding controls, drawing nothing itself. AddConnectionsPanel
 * fixes one scale and the column edges for the whole panel, adds the heading, then walks the
 * display positions and adds a name, an optional action column and a status box for each.
 * Positions and connection indices are different numbers: a position picks the row and its text
 * buffer, an index picks the connection and is the value the buttons pass on.
 */
#include "ui/connections_panel.h"

#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "ui/connections_list.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qv {

namespace {

constexpr float kPanelLeft = -0.4f;
constexpr float kPanelRowHeight = 0.05f;
constexpr float kPanelNameWidth = 0.3f;
constexpr float kPanelButtonWidth = 0.1f; // kick and ban each
constexpr float kPanelStatusWidth = 0.2f;
constexpr int32_t kPanelRowsWithoutShrinking = 24;

// Kept at file scope because AddControl is given its address, like the colours in
// g_interfaceColours.
RgbColour g_panelReadyGreen{160, 255, 160, 0};

// The built texts live at file scope, so they outlast the call that adds the controls. The next
// call overwrites them.
struct ConnectionsPanelTexts {
    std::array<std::array<char, kPlayerNameSize>, kMaxConnections> names{};
    char heading[48] = {};
};
ConnectionsPanelTexts g_panelTexts;

bool OwnIsAdmin() {
    const Conn* own = OwnConn();
    return own != nullptr && own->admin != 0;
}

const char* StatusText(const Conn& conn, int32_t index) {
    // The first match wins, so ready hides every other status. On the host, row 0 is its own and
    // reads local; a guest sees the same row as direct.
    if (conn.ready != 0) return msg::SetupReady;
    if (index == g_connections.ownIndex) return msg::ConnStatusLocal;
    if (index == 0) return msg::ConnStatusDirect;
    if (conn.admin != 0) return msg::ConnStatusAdmin;
    return msg::ConnStatusRemote;
}

// Kick and ban on a guest row that may be kicked, the host's options on its
// own row, else an empty box.
void AddActionColumn(Screen* screen, int32_t index, float x0, float y0, float scale, float h) {
    const Conn& conn = g_connections.connections[static_cast<size_t>(index)];
    const float width = 2 * kPanelButtonWidth * scale;
    if (index == 0 && g_connections.ownIndex == 0) {
        AddControl(screen, x0, y0, x0 + width, y0 + h, 0, msg::HostOptionsButton, {}, {}, CTL_BUTTON,
                   &g_interfaceColours.titleGrey, OpenHostOptionsButton);
    } else if (index == 0 || index == g_connections.ownIndex || conn.admin != 0) {
        // The empty box spans both buttons' width, so the columns stay aligned on rows that offer
        // no action.
        AddControl(nullptr, x0, y0, x0 + width, y0 + h, {}, "", {}, {}, CTL_BUTTON,
                   &g_interfaceColours.textUnavailable, nullptr);
    } else {
        const float mid = x0 + kPanelButtonWidth * scale;
        AddControl(screen, x0, y0, mid, y0 + h, index, msg::ConnectionKick, {}, {}, CTL_BUTTON,
                   &g_interfaceColours.textUnselected, KickConnectionButton);
        AddControl(screen, mid, y0, x0 + width, y0 + h, index, msg::ConnectionBan, {}, {}, CTL_BUTTON,
                   &g_interfaceColours.textUnselected, BanConnectionButton);
    }
}

} // namespace

void AddConnectionsPanel(Screen* screen, float y0, float y1) {
    // The clamp keeps positions inside g_panelTexts.names.
    const int32_t count = std::clamp(g_connections.count, 0, kMaxConnections);
    // With 30 connections the scale is 24 / 30 = 0.8, so rows are 0.04 high and 30 of them take
    // 1.2, as 24 rows of 0.05 do.
    const float scale = count > kPanelRowsWithoutShrinking
                            ? static_cast<float>(kPanelRowsWithoutShrinking) / static_cast<float>(count)
                            : 1.0f;
    const bool actions = ConnectionButtonsOffered(CONN_LIST_BUTTONS);
    const float h = kPanelRowHeight * scale;
    const float nameRight = kPanelLeft + kPanelNameWidth * scale;
    // Without actions the status column closes up to the names: at scale 1 it starts at -0.1
    // instead of 0.1.
    const float statusLeft = nameRight + (actions ? 2 * kPanelButtonWidth * scale : 0);
    std::snprintf(g_panelTexts.heading, sizeof g_panelTexts.heading, msg::ConnectionsCountTitle,
                  msg::ConnectionsTitle, count);
    AddControl(nullptr, kPanelLeft, y0, statusLeft + kPanelStatusWidth * scale, y1, {}, g_panelTexts.heading, {},
               {}, CTL_TEXT_NO_BOX, &g_interfaceColours.titleGrey, nullptr);
    const bool ownAdmin = OwnIsAdmin();
    float y = y1;
    for (int32_t position = 0; position < count; ++position, y += h) {
        const int32_t index = ConnAtDisplayPosition(position);
        const Conn& conn = g_connections.connections[static_cast<size_t>(index)];
        auto& name = g_panelTexts.names[static_cast<size_t>(position)];
        ShownConnName(conn, name.data(), name.size());
        const bool own = index == g_connections.ownIndex;
        // Row 0 takes the plainer colour, and so do admins when this machine is an admin itself.
        const bool quiet = index == 0 || (ownAdmin && conn.admin != 0);
        AddPlainControl(own ? nullptr : screen, kPanelLeft, y, nameRight, y + h, index, name.data(), {}, {},
                        CTL_BUTTON, quiet ? &g_interfaceColours.textUnselected : &g_interfaceColours.bigText,
                        own ? nullptr : MessageConnectionButton);
        if (actions) AddActionColumn(screen, index, nameRight, y, scale, h);
        // A box without a callback: the status reads like the buttons beside it and takes no click.
        AddControl(nullptr, statusLeft, y, statusLeft + kPanelStatusWidth * scale, y + h, {},
                   StatusText(conn, index), {}, {}, CTL_BUTTON,
                   conn.ready != 0 ? &g_panelReadyGreen : &g_interfaceColours.textUnselected, nullptr);
    }
}

} // namespace qv
