// The meeting room: the master server's chat room that the host list opens
// (login request 5) — the users in the room, their chat, who leaves for which
// host, and the program's own lines. Names come from the user-name cache or
// are asked of the master once per user; every text is peer text, made
// printable, and a line of the master is shown, never run.
//
// Frames (on the master link, [size][bytes]):
//   from the master: 8 {3 entered | 2 left, 0, 0, 0, u32 id}; 12 {6, her flag,
//   u16 port, u32 address (dotted order), u32 id} a user goes to a host;
//   28/68/100 {u32 id (0: the master), text}; 32 {7, 0, 0, 0, u32 id, name 24};
//   132 {4 bytes, 32 u32 ids} the users in the room; 196 a page of a host's
//   info {kind (9: the first page), race-length code, qualifying minutes,
//   more pages, 24 x {u32 id, car index, lap count, 2 bytes}};
//   to the master: 28/68/100 {u32 0, text} a line; 8 {1, 0, 0, 0, u32 id} a
//   name request; 8 {8, 0, u16 port, u32 address} a host's info; 8 {5, the
//   driver's body flags, u16 port, u32 address} the user goes to that host
//   (the master then closes the room); 4 {11, 0, 0, 0} the keep-alive after
//   60 s without a line.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kRoomUsers = 32;
inline constexpr int32_t kRoomLines = 60;
inline constexpr int32_t kRoomShownLines = 16;
inline constexpr int32_t kRoomTextSize = 96;
inline constexpr uint32_t kRoomLineGapMs = 1000;
inline constexpr uint32_t kRoomKeepAliveMs = 60000;
inline constexpr int32_t kHostInfoPlayers = 48; // a host has at most 48 connections
inline constexpr int32_t kHostInfoPageSize = 196;
inline constexpr int32_t kHostInfoPagePlayers = 24;
inline constexpr uint8_t kNoCar = 255; // a car index above 19: none

enum RoomLineKind : uint8_t {
    ROOMLINE_PLAIN = 0,  // the room's own texts, the master's known texts
    ROOMLINE_MASTER = 1, // a text of the master
    ROOMLINE_CHAT = 2,
    ROOMLINE_ACTION = 3, // "/me ..."
};

struct RoomUser {
    uint32_t id = 0;
    char name[24] = {};
    bool nameAsked = false;
};

struct RoomLine {
    uint32_t id = 0;
    uint8_t kind = ROOMLINE_PLAIN;
    char name[24] = {};
    char text[kRoomTextSize] = {};
};

// A host's race and players, asked with a row's "?".
struct HostInfoPlayer {
    uint32_t id = 0;
    uint8_t car = kNoCar;
    uint8_t laps = 0;
    char name[24] = {};
    bool nameAsked = false;
};

struct HostInfoPanel {
    char hostName[32] = {}; // empty: no panel
    bool complete = false;  // the last page came
    uint8_t raceLength = 0;
    uint8_t qualifyMinutes = 0;
    int32_t count = 0;
    std::array<HostInfoPlayer, kHostInfoPlayers> players{};
};

// Where the room's link goes next: a host's info asked before the room opened.
struct HostInfoRequest {
    bool pending = false;
    char hostName[32] = {};
    uint32_t address = 0;
    uint16_t port = 0;
};

struct MeetingRoom {
    int32_t mode = 0; // 0 off; 1 the room beside the list; 3 a host's info beside a longer list
    int32_t userCount = 0;
    std::array<RoomUser, kRoomUsers> users{};
    std::array<RoomLine, kRoomLines> lines{}; // the newest last
    int32_t scroll = kRoomLines - kRoomShownLines;
    uint32_t lastLineMs = 0; // the last line sent (or the room's start)
    bool welcomed = false;
    HostInfoPanel panel;
    HostInfoRequest infoRequest;
};
extern MeetingRoom g_meetingRoom;

// The room from empty, in `mode` (0: off).
void ClearMeetingRoom(int32_t mode, uint32_t nowMs);
void AddRoomUser(uint32_t id, const char* name);
void RemoveRoomUser(uint32_t id);
void AddRoomChatLine(uint32_t id, uint8_t kind, const char* text);
void SetRoomUserName(uint32_t id, const char* name);
// Asks the master for the first user name not known and not asked yet: of
// the room's users, else of the panel's players.
void RequestUnknownName();
// A page of a host's info: the first empties the panel; the last completes it.
void SetHostInfo(const uint8_t* page);
// The info of a listed host into the panel: the panel closes instead when it
// shows that host; nothing within 1 s of the last line or request, nor while
// a request waits. True when the request went out.
bool RequestHostInfo(const char* hostName, uint32_t address, uint16_t port, uint32_t nowMs);
// The request kept while the room's link opened, sent now.
void SendPendingHostInfoRequest(uint32_t nowMs);
// The user goes to that host: the master tells the room and closes it.
bool SendJoinViaMaster(uint8_t bodyFlags, uint32_t address, uint16_t port);
// A frame from the master while the room is open: false when its size is
// none of the room's (the caller decides); `stop` is set for a frame the room
// cannot take ("Unexpected reply").
bool HandleMeetingRoomPacket(int32_t size, const uint8_t* bytes, bool& stop);
// The typed line to the room: false (dropped) within 1 s of the last one.
bool SendLobbyChat(const char* text, uint32_t nowMs);
// The keep-alive after 60 s without a line.
void KeepMeetingRoomAlive(uint32_t nowMs);
// The room's sounds (a user comes, leaves, speaks) are on unless the setting turns them off.
bool RoomSoundsOn();

} // namespace qv
