/*
 * Draws the host list and the meeting room, and turns clicks and keys into changes of the list,
 * the room and the settings. Every unblocked frame rebuilds the controls from g_hostList,
 * g_meetingRoom and g_settings, so a handler only has to change that state for the next frame to
 * show it. HostListFrame first advances the list, then deals with messages, joins and the queued
 * chat line, and draws last. A host is joined directly from the plain list, but from the room the
 * join waits until the list reports it ready. The texts formatted for a frame are kept in the
 * screen object.
 */
#include "ui/host_list_screen.h"

#include "core/car_catalogue.h"
#include "core/debug_log.h"
#include "core/keys.h"
#include "core/settings.h"
#include "net/join_guest.h"
#include "net/master_link.h"
#include "net/meeting_room.h"
#include "net/messages.h"
#include "net/multiplayer_session.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "race/driver_profile.h"
#include "race/race_setup_settings.h"
#include "scene/driver_bodies.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/join_screen.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/text_entry.h"
#include "ui/text_entry_dialog.h"
#include "ui/update_screen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kHostListLayout = 6;
constexpr float kRowHeight = 0.05f;
constexpr float kListTop = -0.72f;
constexpr float kHeaderTop = kListTop - kRowHeight;
constexpr int32_t kRoomListRows = 14;
// With 22 rows the list ends at 0.38. After a gap of 0.02, eight lines of 0.035 reach 0.68, which
// is exactly kListBottom, so these three constants have to change together.
constexpr int32_t kRoomInfoListRows = 22; // the room beside a host's info
constexpr int32_t kRoomInfoShownLines = 8;
constexpr float kListBottom = kListTop + kRowHeight * kHostListRows;
constexpr float kRoomLineHeight = 0.04f;
constexpr float kRoomInfoLineHeight = 0.035f;
constexpr float kBarX0 = 0.5f;
constexpr float kBarX1 = 0.54f;
constexpr float kPanelX0 = 0.58f;
constexpr float kPanelX1 = 0.98f;

// The columns of a row: index, version, name, label, ping, track, rules, connections.
struct ListColumn {
    float x0;
    float x1;
};
// Each column starts where the one before it ends, and the last ends at kBarX0, where the scroll
// bar begins. Widening one means moving its neighbour too.
constexpr ListColumn kIndexColumn{-0.99f, -0.93f};
constexpr ListColumn kVersionColumn{-0.93f, -0.86f};
constexpr ListColumn kNameColumn{-0.86f, -0.42f};
constexpr ListColumn kLabelColumn{-0.42f, -0.29f};
constexpr ListColumn kPingColumn{-0.29f, -0.18f};
constexpr ListColumn kTrackColumn{-0.18f, 0.26f};
constexpr ListColumn kRulesColumn{0.26f, 0.4f};
constexpr ListColumn kConnsColumn{0.4f, 0.46f};
constexpr ListColumn kInfoColumn{0.46f, 0.5f};

// The label points to the message variable and not to its text, so the text is looked up anew each
// time the button is drawn.
struct SortButton {
    ListColumn column;
    const char* const* label;
    int32_t sort;
};
// The index, label and info columns have no entry here and so can't be sorted by.
const SortButton kSortButtons[] = {
    {kVersionColumn, &msg::HostListColumnVersion, HOSTSORT_VERSION},
    {kNameColumn, &msg::HostListColumnName, HOSTSORT_NAME},
    {kPingColumn, &msg::HostListColumnPing, HOSTSORT_PING},
    {kTrackColumn, &msg::HostListColumnTrack, HOSTSORT_TRACK},
    {kRulesColumn, &msg::HostListColumnInfo, HOSTSORT_RULES},
    {kConnsColumn, &msg::HostListColumnConns, HOSTSORT_CONNECTIONS},
};

struct FilterButton {
    const char* const* label;
    int32_t bit;
};
const FilterButton kFilterButtons[] = {
    {&msg::HostListFilterPrivate, HOSTFILTER_PRIVATE}, {&msg::HostListFilterPublic, HOSTFILTER_PUBLIC},
    {&msg::HostListFilterEmpty, HOSTFILTER_EMPTY},     {&msg::HostListFilterCanReset, HOSTFILTER_CAN_RESET},
    {&msg::HostListFilterCruise, HOSTFILTER_CRUISE},
};

RgbColour* ListTextColour() { return &g_interfaceColours.textUnselected; }

// With no screen and no handler the control is plain text that takes no clicks. The colour is a
// pointer into g_interfaceColours unless the caller gives another.
void AddListText(float x0, float y0, float x1, float y1, const char* text, RgbColour* colour = ListTextColour()) {
    AddPlainControl(nullptr, x0, y0, x1, y1, {}, text, {}, {}, CTL_TEXT_NO_BOX, colour, nullptr);
}

// Scrolling goes back to the top because the old offset would point at unrelated rows once the
// order or the choice of hosts has changed.
void RefilterShownHosts() {
    RefilterHostList();
    g_hostList.scroll = 0;
}

void SortButtonClicked(Screen*, const ControlWord&, const ControlWord& value) {
    g_hostList.sortColumn = value.As<int32_t>();
    RefilterShownHosts();
}

void FilterButtonClicked(Screen*, const ControlWord&, const ControlWord& value) {
    // The button's value is its filter bit, so the exclusive or switches that one filter and
    // leaves the others alone.
    g_settings.mpFilter ^= value.As<int32_t>();
    RefilterShownHosts();
}

// Left: neutral -> required -> excluded -> neutral; right: the other way round.
void CarButtonClicked(Screen*, const ControlWord& click, const ControlWord& value) {
    const int32_t bit = 1 << value.As<int32_t>();
    ConfigSettings& s = g_settings;
    // State 0 is neutral, 1 required and 2 excluded. A right click adds 2 modulo 3, which is one
    // step back: from neutral (0 + 2) % 3 gives 2, excluded.
    const int32_t state = (s.carsY & bit) ? 1 : (s.carsN & bit) ? 2 : 0;
    const int32_t next = (click.As<int32_t>() & 3) == 2 ? (state + 2) % 3 : (state + 1) % 3;
    // Both masks are written on each click, so a car's bit ends up in at most one of them.
    s.carsY = next == 1 ? s.carsY | bit : s.carsY & ~bit;
    s.carsN = next == 2 ? s.carsN | bit : s.carsN & ~bit;
    RefilterShownHosts();
}

void RefreshButtonClicked(Screen*, const ControlWord&, const ControlWord&) {
    RefreshHostList();
}

void RoomButtonClicked(Screen*, const ControlWord&, const ControlWord&) {
    EnterMeetingRoom(1);
}

void LeaveRoomClicked(Screen*, const ControlWord&, const ControlWord&) {
    LeaveMeetingRoom();
}

// Only stores the line. HostListFrame sends it and empties the buffer, and an empty buffer means
// that nothing is waiting.
void RoomLineEntered(Screen* screen, const char* text, int32_t) {
    auto* list = static_cast<HostListScreen*>(screen);
    CopyCodedText(list->chatLine, text, sizeof list->chatLine);
}

// The room's entry line, begun with `start`; the line goes out in the next frame.
void OpenRoomEntry(Screen* screen, const char* start) {
    // The limit is one below kRoomTextSize to leave room for the terminator.
    OpenTextEntry(screen, RoomLineEntered, msg::RoomTitle, kRoomTextSize - 1, kRoomTextSize - 1, start, 0,
                  ENTRY_ANY_TEXT, nullptr);
}

// The master answers a search typed after "/find ".
void FindInRoomClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    OpenRoomEntry(screen, "/find ");
}

void SoundInRoomClicked(Screen*, const ControlWord&, const ControlWord&) {
    // The bit means that sounds are off, so setting it silences the room. It is flipped before the
    // line is built, so that the line reports the new state. The line has id 0, which
    // AddMeetingRoom prints without a name.
    g_settings.editorOptions ^= kEditorNoRoomSounds;
    char line[kRoomTextSize];
    std::snprintf(line, sizeof line, "%s : %s", msg::RoomSound, RoomSoundsOn() ? msg::AudioCycleOn : msg::AudioCycleOff);
    AddRoomChatLine(0, ROOMLINE_PLAIN, line);
}

bool RoomOpen() {
    // The state comparison relies on the order of the enum: the room counts as open only in states
    // after HOSTLIST_LIST_DONE. Until then T and Enter keep their usual meaning.
    return g_meetingRoom.mode != 0 && g_masterLink.open.load() && g_hostList.state > HOSTLIST_LIST_DONE;
}

void BackButtonClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    CloseScreen(screen);
}

// The list ends and the join screen joins the host through the master.
void JoinHost(Screen* screen, const HostListEntry& host) {
    // Sixteen bytes hold the longest dotted address, 15 characters, and its terminator.
    char address[16];
    char port[8];
    platform::FormatDottedAddress(host.address, address);
    std::snprintf(port, sizeof port, "%u", host.port);
    LogF(msg::HostListJoining, host.name, address, port);
    CloseHostList();
    CloseScreen(screen);
    RequestJoinOfListedHost(host.name);
}

// The local driver's body flags byte, which tells the room "her" from "his".
uint8_t DriverBodyFlags() {
    return static_cast<uint8_t>(g_driverBodies.GetBodyFlags(static_cast<int32_t>(g_driverProfile.profileValue)));
}

// A click on a host's name: joined at once from the list, through the master's room from the room.
void JoinListedHost(Screen* screen, const ControlWord&, const ControlWord& value) {
    const int32_t index = value.As<int32_t>();
    // The value is a position in the filtered list and not a lasting identity, so it is checked
    // against the state and size the list has now.
    if (g_hostList.state != HOSTLIST_SHOWN || index < 0 || index >= static_cast<int32_t>(g_hostList.shown.size()))
        return;
    // From the room this screen stays open after the click. The join goes on in HostListFrame once
    // joinReady is set.
    if (g_meetingRoom.mode != 0) {
        JoinHostFromRoom(index, DriverBodyFlags());
        return;
    }
    JoinHost(screen, g_hostList.shown[static_cast<size_t>(index)]);
}

void InfoButtonClicked(Screen*, const ControlWord&, const ControlWord& value) {
    SelectListedHost(value.As<int32_t>());
}

void RefreshInfoClicked(Screen*, const ControlWord&, const ControlWord&) {
    HostInfoPanel& panel = g_meetingRoom.panel;
    // The host is looked up by name because its position may have changed since the panel was
    // opened. If the filters hide it now, or its check was rejected, nothing is asked and the
    // panel stays as it is.
    const auto shown = std::find_if(g_hostList.shown.begin(), g_hostList.shown.end(), [&](const HostListEntry& e) {
        return e.checkState != HOSTCHECK_REJECTED && std::strcmp(e.name, panel.hostName) == 0;
    });
    if (shown == g_hostList.shown.end()) return;
    // The name is copied out first because the field it comes from is emptied before the request
    // is made.
    char name[sizeof panel.hostName];
    std::memcpy(name, panel.hostName, sizeof name);
    panel.hostName[0] = 0; // asked again, not closed
    RequestHostInfo(name, shown->address, shown->port, g_hostList.nowMs);
}

// A row has room for one label, so the first match wins: a private host that also runs cruise is
// shown as private. A host with none of the flags gets an empty text.
const char* RowLabel(const HostListEntry& host) {
    if (host.masterFlags & kListedHostPrivate) return msg::HostListLabelPrivate;
    if (host.masterFlags & kListedHostModified) return msg::HostListLabelModified;
    if (host.raceFlags & kRaceFlagCruise) return msg::HostListLabelCruise;
    if (host.raceFlags & kRaceFlagCanReset) return msg::HostListLabelCanReset;
    return "";
}

// The row gives the place on the page and the index gives the host in the filtered list; they
// differ by the scroll offset. Each row formats into its own set of buffers in the screen, so rows
// don't overwrite each other's texts.
void AddHostRow(HostListScreen* screen, int32_t row, int32_t index) {
    const HostListEntry& host = g_hostList.shown[static_cast<size_t>(index)];
    const float y0 = kListTop + kRowHeight * static_cast<float>(row);
    const float y1 = y0 + kRowHeight;
    auto& texts = screen->rowTexts[row];
    std::snprintf(texts[0], sizeof texts[0], "%d", index + 1);
    AddListText(kIndexColumn.x0, y0, kIndexColumn.x1, y1, texts[0]);
    // A rejected host gets a short red row without a join or info button. The notice spans the
    // label and ping columns, and the port stands where the track would be.
    if (host.checkState == HOSTCHECK_REJECTED) {
        AddListText(kNameColumn.x0, y0, kNameColumn.x1, y1, host.name, &g_interfaceColours.buttonRed);
        AddListText(kLabelColumn.x0, y0, kTrackColumn.x0, y1, msg::HostListWrongVersion, &g_interfaceColours.buttonRed);
        std::snprintf(texts[1], sizeof texts[1], "[%d]", host.port);
        AddListText(kTrackColumn.x0, y0, kTrackColumn.x1, y1, texts[1], &g_interfaceColours.buttonRed);
        return;
    }
    AddListText(kVersionColumn.x0, y0, kVersionColumn.x1, y1, host.versionText);
    // The name becomes a button only once the list is fully shown; before that JoinListedHost
    // would turn the click away anyway.
    if (g_hostList.state == HOSTLIST_SHOWN)
        AddPlainControl(screen, kNameColumn.x0, y0, kNameColumn.x1, y1, index, host.name, {}, {}, CTL_BUTTON,
                        &g_interfaceColours.bigText, JoinListedHost);
    else
        AddListText(kNameColumn.x0, y0, kNameColumn.x1, y1, host.name);
    AddListText(kLabelColumn.x0, y0, kLabelColumn.x1, y1, RowLabel(host));
    std::snprintf(texts[2], sizeof texts[2], msg::HostListPing, host.ping);
    AddListText(kPingColumn.x0, y0, kPingColumn.x1, y1, texts[2]);
    AddListText(kTrackColumn.x0, y0, kTrackColumn.x1, y1, host.trackText);
    std::snprintf(texts[3], sizeof texts[3], "%s", FormatRuleLetters(host.raceFlags).c_str());
    AddListText(kRulesColumn.x0, y0, kRulesColumn.x1, y1, texts[3]);
    // The admin slots are taken off the limit: 10 connections with a limit of 32 and 2 such slots
    // read "10/30". The floor of 0 keeps the second number from going negative.
    std::snprintf(texts[4], sizeof texts[4], "%d/%d", host.connections,
                  std::max(0, host.connectionLimit - host.freeAdminSlots));
    AddListText(kConnsColumn.x0, y0, kConnsColumn.x1, y1, texts[4]);
    if (g_hostList.state != HOSTLIST_SHOWN) return;
    // The "?" of the host whose info is in the panel is drawn in the selected colour, matched by
    // name.
    const bool shownInPanel = std::strcmp(g_meetingRoom.panel.hostName, host.name) == 0;
    AddPlainControl(screen, kInfoColumn.x0, y0, kInfoColumn.x1, y1, index, "?", {}, {}, CTL_BUTTON,
                    shownInPanel ? &g_interfaceColours.textSelected : &g_interfaceColours.bigText, InfoButtonClicked);
}

// The room's lines under the short list (a host's info above them), and its users beside it.
void AddMeetingRoom(HostListScreen* screen) {
    const MeetingRoom& room = g_meetingRoom;
    const bool infoMode = room.mode == 3;
    const int32_t listRows = infoMode ? kRoomInfoListRows : kRoomListRows;
    const float lineHeight = infoMode ? kRoomInfoLineHeight : kRoomLineHeight;
    // Gives 0 while no complete panel exists, and the chat then takes all the lines.
    const int32_t infoLines = FormatHostInfoLines(room.panel, screen->hostInfo);
    float y = kListTop + kRowHeight * static_cast<float>(listRows) + 0.02f;
    for (int32_t i = 0; i < infoLines; ++i, y += lineHeight)
        AddListText(kIndexColumn.x0, y, kBarX1, y + lineHeight, screen->hostInfo[i], &g_interfaceColours.bigText);
    // Info lines take their space from the chat, so the block keeps its height: in mode 3 with
    // three info lines, five chat lines remain. The texts go into roomLines, which has 16 entries,
    // so kRoomShownLines must not exceed that.
    const int32_t chatLines = std::max(0, (infoMode ? kRoomInfoShownLines : kRoomShownLines) - infoLines);
    // When fewer lines fit, the start of the scrolled window is dropped and its end kept. With
    // five chat lines the last one is still scroll + kRoomShownLines - 1.
    const int32_t first = room.scroll + kRoomShownLines - chatLines;
    for (int32_t i = 0; i < chatLines; ++i, y += lineHeight) {
        const RoomLine& line = room.lines[static_cast<size_t>(first + i)];
        // An empty line still moves y on in the loop header, so it leaves a gap and the other
        // lines keep their places.
        if (line.text[0] == 0) continue;
        char* text = screen->roomLines[i];
        const char* name = line.name[0] != 0 ? line.name : "?";
        // Lines with id 0 stand alone, without a sender's name. The others are set apart by kind:
        // "* name text" for an action, "name : text" for chat and "name text" for the rest.
        if (line.id == 0) std::snprintf(text, sizeof screen->roomLines[i], "%s", line.text);
        else if (line.kind == ROOMLINE_ACTION) std::snprintf(text, sizeof screen->roomLines[i], "* %s %s", name, line.text);
        else if (line.kind == ROOMLINE_CHAT) std::snprintf(text, sizeof screen->roomLines[i], "%s : %s", name, line.text);
        else std::snprintf(text, sizeof screen->roomLines[i], "%s %s", name, line.text);
        RgbColour* colour = line.kind == ROOMLINE_CHAT     ? &g_interfaceColours.bigText
                            : line.kind == ROOMLINE_ACTION ? &g_interfaceColours.buttonGreen
                                                           : ListTextColour();
        AddListText(kIndexColumn.x0, y, kBarX1, y + lineHeight, text, colour);
    }
    y = kListTop;
    const float third = (kPanelX1 - kPanelX0) / 3;
    AddControl(screen, kPanelX0, y, kPanelX0 + third, y + kRowHeight, 0, msg::RoomLeave, {}, {}, CTL_BUTTON,
               &g_interfaceColours.bigText, LeaveRoomClicked);
    AddControl(screen, kPanelX0 + third, y, kPanelX1 - third, y + kRowHeight, 0, msg::RoomFind, {}, {}, CTL_BUTTON,
               &g_interfaceColours.bigText, FindInRoomClicked);
    AddControl(screen, kPanelX1 - third, y, kPanelX1, y + kRowHeight, 0, msg::RoomSound, {}, {}, CTL_BUTTON,
               &g_interfaceColours.bigText, SoundInRoomClicked);
    // The refresh button appears only while the panel names a host; it pushes the user names down
    // by one row.
    if (room.panel.hostName[0] != 0) {
        y += kRowHeight;
        AddControl(screen, kPanelX0, y, kPanelX1, y + kRowHeight, 0, msg::RoomRefresh, {}, {}, CTL_BUTTON,
                   &g_interfaceColours.bigText, RefreshInfoClicked);
    }
    y += kRowHeight * 1.5f;
    for (int32_t i = 0; i < room.userCount; ++i) {
        const RoomUser& user = room.users[static_cast<size_t>(i)];
        AddListText(kPanelX0, y, kPanelX1, y + kRoomLineHeight, user.name[0] != 0 ? user.name : "?");
        y += kRoomLineHeight;
    }
}

void AddSidePanel(Screen* screen) {
    const ConfigSettings& s = g_settings;
    float y = kListTop;
    for (const FilterButton& f : kFilterButtons) {
        // Red marks a filter whose bit is set.
        RgbColour* colour = (s.mpFilter & f.bit) ? &g_interfaceColours.buttonRed : &g_interfaceColours.bigText;
        AddControl(screen, kPanelX0, y, kPanelX1, y + kRowHeight, f.bit, *f.label, {}, {}, CTL_BUTTON, colour,
                   FilterButtonClicked);
        y += kRowHeight;
    }
    y += kRowHeight / 2;
    const float half = (kPanelX1 - kPanelX0) / 2;
    for (int32_t car = 0; car < kCarCount; ++car) {
        const CarCatalogueEntry& entry = CarCatalogue()[static_cast<size_t>(car)];
        // The place on the page comes from listPosition, while the bit and the click value come
        // from the catalogue index, as CarButtonClicked expects. Place 5 lands in the right column
        // (5 % 2 = 1) of the third row (5 / 2 = 2).
        const int32_t place = entry.listPosition;
        const float x0 = kPanelX0 + half * static_cast<float>(place % 2);
        const float y0 = y + kRowHeight * static_cast<float>(place / 2);
        const int32_t bit = 1 << car;
        RgbColour* colour = (s.carsY & bit)   ? &g_interfaceColours.buttonGreen
                            : (s.carsN & bit) ? &g_interfaceColours.buttonRed
                                              : &g_interfaceColours.bigText;
        AddPlainControl(screen, x0, y0, x0 + half, y0 + kRowHeight, car, entry.code, {}, {}, CTL_BUTTON, colour,
                        CarButtonClicked);
    }
}

Screen* HostListFrame(Screen* base) {
    auto* screen = static_cast<HostListScreen*>(base);
    // The screen is freed here, at the start of the frame after it has been closed, and not in the
    // handlers, which may still be using it. The null result tells the caller that the pointer is
    // gone.
    if (!screen->alive) {
        CloseHostList();
        delete screen;
        return nullptr;
    }
    AddPageBackdrop();
    RunSubScreen(screen);
    RunHostList(platform::Milliseconds());
    HostList& list = g_hostList;
    if (!list.message.empty()) {
        // The text is copied and cleared before it is shown, so each message opens one box and not
        // another in every frame.
        const std::string message = list.message;
        list.message.clear();
        ShowScreenMessage(screen, message.c_str());
    }
    if (UpdateOfferWaiting()) CreateUpdateScreen(screen);
    // While something lies over the screen the list has already been advanced above, but no
    // controls are added, and a ready join or a typed line waits.
    if (ScreenIsBlocked(screen)) return screen;
    if (list.stopped) {
        CloseScreen(screen);
        return screen;
    }
    if (list.joinReady) { // the room has closed on its way to the host
        // Cleared before joining so that one answer leads to one join.
        list.joinReady = false;
        JoinHost(screen, list.joinTarget);
        return screen;
    }
    if (screen->chatLine[0] != 0) {
        SendLobbyChat(screen->chatLine, platform::Milliseconds()); // a second line within a second is dropped
        screen->chatLine[0] = 0;
    }
    AddHostListControls(screen);
    return screen;
}

void HostListKey(Screen* base, int32_t key) {
    auto* screen = static_cast<HostListScreen*>(base);
    HostList& list = g_hostList;
    if (RoomOpen() && (key == 'T' || key == kVkEnter)) {
        OpenRoomEntry(screen, "");
        return;
    }
    // While hosts are being checked, Space and Escape only ask the check to stop. Returning here
    // keeps Escape from also reaching the default keys.
    if (list.state == HOSTLIST_CHECKING && (key == kVkSpace || key == kVkEscape)) {
        list.paused = true;
        return;
    }
    DefaultScreenKeys(screen, key);
}

} // namespace

void AddHostListControls(HostListScreen* screen) {
    HostList& list = g_hostList;
    const bool inRoom = g_meetingRoom.mode != 0;
    BeginOptionPage(inRoom ? msg::RoomTitle : msg::HostListTitle, kHostListLayout);
    for (const SortButton& b : kSortButtons) {
        RgbColour* colour = list.sortColumn == b.sort ? &g_interfaceColours.textSelected : &g_interfaceColours.bigText;
        AddControl(screen, b.column.x0, kHeaderTop, b.column.x1, kListTop, b.sort, *b.label, {}, {}, CTL_BUTTON,
                   colour, SortButtonClicked);
    }
    const int32_t rows = !inRoom ? kHostListRows : g_meetingRoom.mode == 3 ? kRoomInfoListRows : kRoomListRows;
    const auto total = static_cast<int32_t>(list.shown.size());
    // Clamped in every frame because filtering or opening the room changes either number. With 40
    // hosts and 28 rows the largest offset is 12; with fewer hosts than rows it is 0.
    list.scroll = std::clamp(list.scroll, 0, std::max(0, total - rows));
    for (int32_t row = 0; row < rows && list.scroll + row < total; ++row)
        AddHostRow(screen, row, list.scroll + row);
    // The bar is as tall as the rows in use, so it shrinks together with the list when the room is
    // open.
    if (total > rows)
        AddScrollBar(screen, kIndexColumn.x0, kBarX0, kListTop, kBarX1, kListTop + kRowHeight * rows, &list.scroll,
                     rows, total);
    if (inRoom) AddMeetingRoom(screen);
    else AddSidePanel(screen);
    std::snprintf(screen->status, sizeof screen->status, "%s", HostListStatusText().c_str());
    AddListText(kIndexColumn.x0, kListBottom + 0.01f, kPanelX1, kListBottom + 0.06f, screen->status);
    // The second status line holds the hint for stopping while hosts are checked, and otherwise
    // the master's text if there is one.
    if (list.state == HOSTLIST_CHECKING)
        AddListText(kIndexColumn.x0, kListBottom + 0.06f, kPanelX1, kListBottom + 0.11f,
                list.paused ? msg::HostListStopping : msg::HostListSpaceToStop);
    else if (list.masterText[0] != 0)
        AddListText(kIndexColumn.x0, kListBottom + 0.06f, kPanelX1, kListBottom + 0.11f, list.masterText);
    if (list.state == HOSTLIST_SHOWN) {
        AddLowerRightButton(screen, 0, RefreshButtonClicked, msg::HostListRefresh, &g_interfaceColours.buttonGreen);
        // The room is offered only while it is closed and no link to the master is open.
        if (!inRoom && !g_masterLink.open.load()) {
            // A negative roomUsers means that no count is known, and the button then shows the
            // title alone.
            if (list.roomUsers >= 0) std::snprintf(screen->roomButton, sizeof screen->roomButton, "%s (%d)",
                                                   msg::RoomTitle, list.roomUsers);
            else std::snprintf(screen->roomButton, sizeof screen->roomButton, "%s", msg::RoomTitle);
            AddControl(screen, kPanelX0, kListBottom - kRowHeight, kPanelX1, kListBottom, 0, screen->roomButton, {},
                       {}, CTL_BUTTON, &g_interfaceColours.bigText, RoomButtonClicked);
        }
    }
    AddBackButton(screen, 0, BackButtonClicked);
}

int32_t FormatHostInfoLines(const HostInfoPanel& panel, char (&lines)[kHostInfoLines][kHostInfoLineSize]) {
    if (!panel.complete || panel.hostName[0] == 0) return 0;
    // A nonzero qualifyMinutes marks qualifying and takes precedence over the race length.
    const std::string race = panel.qualifyMinutes != 0 ? FormatQualifyText(panel.qualifyMinutes)
                                                       : FormatRaceLengthText(panel.raceLength);
    char connections[32];
    std::snprintf(connections, sizeof connections, msg::ConnectionsCount, panel.count);
    std::snprintf(lines[0], kHostInfoLineSize, "^L%s^8 : %s (%s)", panel.hostName, race.c_str(), connections);
    if (panel.count == 0) return 1;
    // The lap letter is the first byte of the translated word. A byte above 127 is not a plain
    // letter, so "L" stands in. The unsigned cast matters because toupper is undefined for
    // negative values.
    const auto lapByte = static_cast<uint8_t>(msg::TimingLap[0]);
    const char lapLetter = lapByte > 127 ? 'L' : static_cast<char>(std::toupper(lapByte));
    // Both divisions round up. With 20 players there are 19 / 8 + 1 = 3 lines of up to 19 / 3 + 1
    // = 7 names, so 7, 7 and 6. The array has six lines below the title, so the count must not
    // exceed 48.
    const int32_t lineCount = (panel.count - 1) / 8 + 1;
    const int32_t perLine = (panel.count - 1) / lineCount + 1;
    for (int32_t line = 0; line < lineCount; ++line) {
        char* text = lines[line + 1];
        size_t used = 0;
        text[0] = 0;
        const int32_t end = std::min(panel.count, (line + 1) * perLine);
        for (int32_t i = line * perLine; i < end; ++i) {
            const HostInfoPlayer& p = panel.players[static_cast<size_t>(i)];
            const char* name = p.name[0] != 0 ? p.name : "?";
            const char* separator = i + 1 == end ? "^8 " : ", ";
            int written;
            // A car number outside the catalogue can't be looked up, so such a player is listed by
            // name alone, without car and laps.
            if (p.car >= kCarCount) {
                written = std::snprintf(text + used, kHostInfoLineSize - used, "%s%s", name, separator);
            } else {
                // Applies to races only. With raceLength 5, a player at 5 laps gets colour 3 and
                // one at 6 laps gets colour 6.
                const bool pastRace = panel.qualifyMinutes == 0 && panel.raceLength >= 1 && p.laps > panel.raceLength;
                written = std::snprintf(text + used, kHostInfoLineSize - used, "%s ^%c(%s-%c%d)%s", name,
                                        pastRace ? '6' : '3', CarCatalogue()[p.car].code, lapLetter, p.laps,
                                        separator);
            }
            // snprintf returns the length it wanted and not what fitted, so the sum is capped at
            // 335. At 330 used and 20 wanted, the next call gets one byte and writes only a
            // terminator; without the cap the remaining size would wrap to a huge number. A
            // negative result counts as 0.
            used = std::min(kHostInfoLineSize - 1, used + static_cast<size_t>(std::max(written, 0)));
        }
    }
    return lineCount + 1;
}

// The new screen belongs to its own frame function, which deletes it after it is closed, so
// callers must not free the returned pointer.
Screen* CreateHostListScreen(Screen* parent) {
    auto* screen = new HostListScreen;
    InitScreen(screen, parent, HostListFrame, HostListKey, DefaultScreenMouse, nullptr, true);
    StartHostList(platform::Milliseconds());
    SetCurrentScreen(screen);
    return screen;
}

} // namespace qv
