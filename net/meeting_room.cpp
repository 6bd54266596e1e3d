/*
 * Keeps the state of the master server's chat room in g_meetingRoom: its users, its latest lines
 * and the panel about one host. HandleMeetingRoomPacket recognises an incoming frame by its size
 * and passes it to a Take function or SetHostInfo, which update that state. Users and panel
 * players arrive as bare ids; names come from the name cache or are requested one at a time, each
 * answer prompting the next request. Chat lines, host info requests and the keep-alive share
 * lastLineMs, which spaces out what is sent. ClearMeetingRoom sets that clock so that the first
 * line may go out at once.
 */
#include "net/meeting_room.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/settings.h"
#include "core/text_codes.h"
#include "net/host_list.h"
#include "net/master_link.h"
#include "net/messages.h"
#include "net/user_name_cache.h"
#include "net/wire_bytes.h"
#include "world/interface_sound_listener.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

MeetingRoom g_meetingRoom;

namespace {

// First bytes of the room's frames. 3, 2, 6 and 7 are received here, while 1, 11, 5 and 8 are
// sent.
constexpr uint8_t kRoomEntered = 3;
constexpr uint8_t kRoomLeft = 2;
constexpr uint8_t kRoomGoesToHost = 6;
constexpr uint8_t kRoomName = 7;
constexpr uint8_t kRoomNameRequest = 1;
constexpr uint8_t kRoomKeepAlive = 11;
constexpr uint8_t kRoomJoinViaMaster = 5;
constexpr uint8_t kRoomHostInfoRequest = 8;
constexpr uint8_t kHostInfoFirstPage = 9;
// Must cover the 4-byte head and the kRoomUsers ids of 4 bytes each that TakeUserList reads
// without a further size check.
constexpr int32_t kRoomUserListSize = 132;
constexpr int32_t kRoomNameSize = 32;

void PlayRoomSound(int32_t sound) {
    if (RoomSoundsOn()) GetInterfaceSoundListener().Play(sound);
}

// Null when the id is not in the room. The pointer is good only until the list shifts, as it does
// when a user is removed or the oldest is pushed out.
RoomUser* FindRoomUser(uint32_t id) {
    MeetingRoom& room = g_meetingRoom;
    for (int32_t i = 0; i < room.userCount; ++i)
        if (room.users[static_cast<size_t>(i)].id == id) return &room.users[static_cast<size_t>(i)];
    return nullptr;
}

// strncpy leaves no terminator when the source is too long, so the last byte is set by hand; at
// most 23 characters remain. Cleaning comes last, on the text as it will be kept.
void CopyName(char (&to)[24], const char* from) {
    std::strncpy(to, from, sizeof to - 1);
    to[sizeof to - 1] = 0;
    MakePeerTextPrintable(to, sizeof to);
}

// {u32 id, text}: a user's line, or the master's (id 0).
void TakeChatFrame(int32_t size, const uint8_t* bytes) {
    char text[kRoomTextSize + 1] = {};
    // The size is 28, 68 or 100 here, so the subtraction can't go negative: a 28-byte frame
    // carries 24 bytes of text. The zeroed buffer, one byte longer than needed, keeps the text
    // terminated.
    std::memcpy(text, bytes + 4, std::min<size_t>(static_cast<size_t>(size - 4), kRoomTextSize - 1));
    MakePeerTextPrintable(text, sizeof text);
    const uint32_t id = GetU32(bytes);
    if (id != 0) return AddRoomChatLine(id, ROOMLINE_CHAT, text);
    // The master's own text is swapped for its translation when the table knows it and then shown
    // as a plain line; otherwise it is marked as the master's.
    bool found = false;
    const char* translated = TranslateKnownText(text, found);
    AddRoomChatLine(0, found ? ROOMLINE_PLAIN : ROOMLINE_MASTER, translated);
}

void TakeUserEvent(const uint8_t* bytes, bool& stop) {
    const uint32_t id = GetU32(bytes + 4);
    if (bytes[0] == kRoomEntered) {
        // The cache may not know the id; the user then joins nameless and RequestUnknownName below
        // asks for the name.
        AddRoomUser(id, FindUserName(id));
        AddRoomChatLine(id, ROOMLINE_PLAIN, msg::RoomEntered);
        PlayRoomSound(SMP_SYS_MESSAGE);
        return RequestUnknownName();
    }
    if (bytes[0] == kRoomLeft) {
        PlayRoomSound(SMP_BUTTON_CLICK);
        // The line must be added before the user is removed, because AddRoomChatLine copies the
        // name from the user's entry.
        AddRoomChatLine(id, ROOMLINE_PLAIN, msg::RoomLeft);
        return RemoveRoomUser(id);
    }
    // Any other code in an 8-byte frame is left to the caller through this flag; the frame still
    // counts as handled.
    stop = true;
}

void TakeGoesToHost(const uint8_t* bytes) {
    if (bytes[0] != kRoomGoesToHost) return;
    const uint16_t port = GetU16(bytes + 2);
    // The first address byte is the highest: bytes 1, 2, 3, 4 give 0x01020304. SendHostWords
    // writes the same order.
    const uint32_t address = uint32_t{bytes[4]} << 24 | uint32_t{bytes[5]} << 16 | uint32_t{bytes[6]} << 8 | bytes[7];
    const uint32_t id = GetU32(bytes + 8);
    const char* host = msg::RoomSomeHost;
    // Both address and port must match an entry that was not rejected. With several matches the
    // last one wins, and with none the general wording stays.
    for (const HostListEntry& e : g_hostList.shown)
        if (e.address == address && e.port == port && e.checkState != HOSTCHECK_REJECTED) host = e.name;
    char name[48];
    std::snprintf(name, sizeof name, "^L%s^8", host);
    char text[kRoomTextSize];
    std::snprintf(text, sizeof text, bytes[1] != 0 ? msg::RoomGoesHer : msg::RoomGoesHis, name);
    PlayRoomSound(SMP_BUTTON_CLICK);
    // As with a plain departure, the line comes before the removal so that it still carries the
    // name.
    AddRoomChatLine(id, ROOMLINE_PLAIN, text);
    RemoveRoomUser(id);
}

void TakeName(const uint8_t* bytes) {
    if (bytes[0] != kRoomName) return;
    const uint32_t id = GetU32(bytes + 4);
    char name[kCachedNameSize] = {};
    std::memcpy(name, bytes + 8, kCachedNameSize - 1);
    MakePeerTextPrintable(name, sizeof name);
    if (name[0] != 0) {
        // The cache is only filled when it lacks the id, but the room takes the name just received
        // in either case.
        if (FindUserName(id) == nullptr) AddUserName(id, name);
        SetRoomUserName(id, name);
    }
    // Runs even after an empty answer, so one user without a name doesn't hold up the requests for
    // the others. That user was marked as asked and is not asked again.
    RequestUnknownName();
}

void TakeUserList(const uint8_t* bytes) {
    MeetingRoom& room = g_meetingRoom;
    for (int32_t i = 0; i < kRoomUsers; ++i) {
        // A zero id is an empty slot, and an id already in the room is skipped, so a repeated list
        // adds no duplicates.
        const uint32_t id = GetU32(bytes + 4 + 4 * i);
        if (id != 0 && FindRoomUser(id) == nullptr) AddRoomUser(id, FindUserName(id));
    }
    RequestUnknownName();
    char line[kRoomTextSize];
    // A count below 2 means nobody else is in the room yet; otherwise the count goes into the
    // text.
    if (room.userCount < 2) std::snprintf(line, sizeof line, "%s", msg::RoomWelcomeFirst);
    else std::snprintf(line, sizeof line, msg::RoomWelcomeMany, room.userCount);
    AddRoomChatLine(0, ROOMLINE_PLAIN, line);
    room.welcomed = true;
}

// The size decides how much of the 8-byte frame is sent: 8 includes the id, 4 sends only the code
// and three zero bytes.
bool SendRoomWords(uint8_t code, uint32_t id, int32_t size) {
    uint8_t frame[8] = {code};
    PutU32(frame + 4, id);
    return SendToMaster(frame, size);
}

// {code, byte, u16 port, u32 address in the order of its dotted form}
bool SendHostWords(uint8_t code, uint8_t byte, uint32_t address, uint16_t port) {
    uint8_t frame[8] = {code, byte};
    PutU16(frame + 2, port);
    for (int32_t i = 0; i < 4; ++i) frame[4 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
    return SendToMaster(frame, sizeof frame);
}

} // namespace

void ClearMeetingRoom(int32_t mode, uint32_t nowMs) {
    g_meetingRoom = {};
    g_meetingRoom.mode = mode;
    // Puts the last line just over one gap into the past. The difference is then gap + 1, which
    // passes the test for a new line, and unsigned arithmetic keeps this true near zero.
    g_meetingRoom.lastLineMs = nowMs - kRoomLineGapMs - 1;
}

void AddRoomUser(uint32_t id, const char* name) {
    MeetingRoom& room = g_meetingRoom;
    if (room.userCount == kRoomUsers) { // the oldest makes room
        // Announced while the oldest user is still listed, so the line gets that user's name. The
        // shift then frees the last slot for the newcomer.
        AddRoomChatLine(room.users[0].id, ROOMLINE_PLAIN, msg::RoomLeft);
        std::move(room.users.begin() + 1, room.users.end(), room.users.begin());
        --room.userCount;
    }
    RoomUser& user = room.users[static_cast<size_t>(room.userCount++)];
    user = {};
    user.id = id;
    if (name != nullptr) CopyName(user.name, name);
}

void RemoveRoomUser(uint32_t id) {
    MeetingRoom& room = g_meetingRoom;
    // remove_if keeps the order of the others, so the first entry remains the oldest. The freed
    // slots are blanked afterwards.
    const auto end = std::remove_if(room.users.begin(), room.users.begin() + room.userCount,
                                    [id](const RoomUser& u) { return u.id == id; });
    room.userCount = static_cast<int32_t>(end - room.users.begin());
    std::fill(end, room.users.end(), RoomUser{});
}

// The list has a fixed length: the oldest line drops off the front and the new one goes last. The
// name is copied into the line, so it survives the user's departure.
void AddRoomChatLine(uint32_t id, uint8_t kind, const char* text) {
    MeetingRoom& room = g_meetingRoom;
    std::move(room.lines.begin() + 1, room.lines.end(), room.lines.begin());
    RoomLine& line = room.lines.back();
    line = {};
    line.id = id;
    line.kind = kind;
    // Setting bit 0x20 makes the letter test ignore case, and the chain stops at the terminator of
    // a short text. Example: "/Me waves" becomes an action line with the text "waves".
    if (kind == ROOMLINE_CHAT && text[0] == '/' && (text[1] | 0x20) == 'm' && (text[2] | 0x20) == 'e' &&
        text[3] == ' ') {
        text += 4;
        line.kind = ROOMLINE_ACTION;
    }
    std::strncpy(line.text, text, sizeof line.text - 1);
    if (const RoomUser* user = FindRoomUser(id)) std::memcpy(line.name, user->name, sizeof line.name);
    if (line.kind == ROOMLINE_CHAT || line.kind == ROOMLINE_ACTION) {
        char history[kMessageLineSize];
        std::snprintf(history, sizeof history, line.kind == ROOMLINE_ACTION ? "%s %s" : "%s : %s",
                      line.name[0] ? line.name : "?", line.text);
        AddSystemLine(history, kColourInfo);
        ClearMessageLines(); // kept in the history; the room shows its own lines
        // The user's own lines, recognised by name, make no sound.
        if (std::strcmp(line.name, MasterUserName()) != 0) PlayRoomSound(SMP_MESSAGE);
    }
}

// Lines and panel entries hold copies of the name, so a name that arrives late has to be written
// into each place that shows this id.
void SetRoomUserName(uint32_t id, const char* name) {
    MeetingRoom& room = g_meetingRoom;
    if (RoomUser* user = FindRoomUser(id)) CopyName(user->name, name);
    for (RoomLine& line : room.lines)
        if (line.id == id) CopyName(line.name, name);
    HostInfoPanel& panel = room.panel;
    for (int32_t i = 0; i < panel.count; ++i)
        if (panel.players[static_cast<size_t>(i)].id == id) CopyName(panel.players[static_cast<size_t>(i)].name, name);
}

// Sends at most one request per call, for room users first and then for the panel's players.
// nameAsked is set before sending, so no entry is asked about twice even if no answer comes.
void RequestUnknownName() {
    MeetingRoom& room = g_meetingRoom;
    for (int32_t i = 0; i < room.userCount; ++i) {
        RoomUser& user = room.users[static_cast<size_t>(i)];
        if (user.name[0] != 0 || user.nameAsked) continue;
        user.nameAsked = true;
        SendRoomWords(kRoomNameRequest, user.id, 8);
        return;
    }
    HostInfoPanel& panel = room.panel;
    for (int32_t i = 0; i < panel.count; ++i) {
        HostInfoPlayer& player = panel.players[static_cast<size_t>(i)];
        if (player.name[0] != 0 || player.nameAsked) continue;
        player.nameAsked = true;
        if (RoomUser* user = FindRoomUser(player.id)) user->nameAsked = true;
        SendRoomWords(kRoomNameRequest, player.id, 8);
        return;
    }
}

void SetHostInfo(const uint8_t* page) {
    HostInfoPanel& panel = g_meetingRoom.panel;
    // Only the first page empties the player list; later pages append to it.
    if (page[0] == kHostInfoFirstPage) {
        panel.count = 0;
        panel.players = {};
    }
    panel.raceLength = page[1];
    panel.qualifyMinutes = page[2];
    for (int32_t i = 0; i < kHostInfoPagePlayers && panel.count < kHostInfoPlayers; ++i) {
        // Entries of 8 bytes follow a 4-byte head, so the third one starts at 4 + 16 = 20. An
        // entry holds the id, the car and the laps; its last two bytes are not read.
        const uint8_t* entry = page + 4 + 8 * i;
        const uint32_t id = GetU32(entry);
        if (id == 0) continue;
        HostInfoPlayer& player = panel.players[static_cast<size_t>(panel.count++)];
        player = {};
        player.id = id;
        player.car = entry[4];
        player.laps = entry[5];
        if (const char* name = FindUserName(id)) CopyName(player.name, name);
    }
    // A nonzero byte means more pages follow. The panel is complete, and missing names are
    // requested, only after the last one.
    if (page[3] != 0) return;
    panel.complete = true;
    RequestUnknownName();
}

bool RequestHostInfo(const char* hostName, uint32_t address, uint16_t port, uint32_t nowMs) {
    MeetingRoom& room = g_meetingRoom;
    HostInfoPanel& panel = room.panel;
    if (room.infoRequest.pending || nowMs - room.lastLineMs <= kRoomLineGapMs) return false;
    // Asking for the host already in the panel closes the panel instead. That returns false, as
    // nothing was sent.
    if (panel.hostName[0] != 0 && std::strcmp(panel.hostName, hostName) == 0) {
        panel = {};
        return false;
    }
    // The request counts as a line, so chat has to wait out the same gap after it. The old players
    // stay in the panel until the first page of the answer clears them.
    room.lastLineMs = nowMs;
    panel.complete = false;
    std::snprintf(panel.hostName, sizeof panel.hostName, "%s", hostName);
    return SendHostWords(kRoomHostInfoRequest, 0, address, port);
}

void SendPendingHostInfoRequest(uint32_t nowMs) {
    MeetingRoom& room = g_meetingRoom;
    if (!room.infoRequest.pending) return;
    // Copied and cleared first, because RequestHostInfo refuses while a request is pending. Moving
    // the clock back next lets it pass the gap test as well.
    const HostInfoRequest request = room.infoRequest;
    room.infoRequest = {};
    room.lastLineMs = nowMs - kRoomLineGapMs - 1;
    RequestHostInfo(request.hostName, request.address, request.port, nowMs);
}

bool SendJoinViaMaster(uint8_t bodyFlags, uint32_t address, uint16_t port) {
    return SendHostWords(kRoomJoinViaMaster, bodyFlags, address, port);
}

// Returns whether the frame belonged to the room, so the caller can offer it elsewhere when false.
// The stop flag is reset on each call and can be set only by an 8-byte frame.
bool HandleMeetingRoomPacket(int32_t size, const uint8_t* bytes, bool& stop) {
    stop = false;
    switch (size) {
    case 8: TakeUserEvent(bytes, stop); return true;
    case 12: TakeGoesToHost(bytes); return true;
    case 28:
    case 68:
    case 100: TakeChatFrame(size, bytes); return true;
    case kRoomNameSize:
        if (bytes[0] != kRoomName) return false; // a refusal: the list's
        TakeName(bytes);
        return true;
    case kRoomUserListSize: TakeUserList(bytes); return true;
    case kHostInfoPageSize: SetHostInfo(bytes); return true;
    default: return false;
    }
}

bool SendLobbyChat(const char* text, uint32_t nowMs) {
    MeetingRoom& room = g_meetingRoom;
    // The view jumps to the newest lines even when the text is then refused as too soon or empty.
    room.scroll = kRoomLines - kRoomShownLines;
    if (nowMs - room.lastLineMs <= kRoomLineGapMs) return false;
    std::string line = text;
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) return false;
    line.resize(std::min<size_t>(line.size(), kRoomTextSize - 1));
    // Picks the smallest frame that leaves at least one zero after the text: 23 characters fit the
    // 24 bytes of a 28-byte frame, 24 need 68, and 64 need 100. The first four bytes stay zero.
    const int32_t size = line.size() < 24 ? 28 : line.size() < 64 ? 68 : 100;
    uint8_t frame[100] = {};
    std::memcpy(frame + 4, line.data(), line.size());
    room.lastLineMs = nowMs;
    return SendToMaster(frame, size);
}

bool RoomSoundsOn() {
    return (g_settings.editorOptions & kEditorNoRoomSounds) == 0;
}

void KeepMeetingRoomAlive(uint32_t nowMs) {
    MeetingRoom& room = g_meetingRoom;
    if (nowMs - room.lastLineMs < kRoomKeepAliveMs) return;
    // Set back by one gap so that the keep-alive doesn't hold up chat: a line is accepted from the
    // next millisecond on.
    room.lastLineMs = nowMs - kRoomLineGapMs;
    SendRoomWords(kRoomKeepAlive, 0, 4);
}

} // namespace qv
