// The host list that guests browse: the master's pages of listed hosts, the
// direct check of each host (a connection, its name, two pings; four hosts at
// a time) and the list shown, filtered and sorted.
//
// The screen (ui/host_list_screen) runs one step a frame (RunHostList) and
// draws what the list holds. The exchange with the master is one link opened
// on a thread (net/master_link.h) with the login of the list request; the
// checks are the session's connect slots and links, each link keyed by its
// check slot.
//
// Everything from outside is bounds-checked: at most 1024 hosts are kept (a
// larger total: the first 1024, one line); an address of 0.0.0.0,
// 255.255.255.255 or multicast, or a port 0, is never contacted (counted as no
// reply); a host's name and texts are peer text, made printable; a frame of a
// size its state does not know changes nothing but a message.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr int32_t kMaxListedHosts = 1024;
inline constexpr int32_t kHostListPageSize = 116;
inline constexpr int32_t kHostListPageHosts = 16;
inline constexpr int32_t kHostCheckSlots = 4;
inline constexpr uint32_t kHostCheckWaitMs = 4000;
inline constexpr uint32_t kMasterListWaitMs = 20000;
// The links of the checks carry connId base + check slot.
inline constexpr uint8_t kHostCheckConnBase = 200;

enum HostCheckState : uint8_t {
    HOSTCHECK_NONE = 0,
    HOSTCHECK_CONNECTING = 1,
    HOSTCHECK_NAME_ASKED = 2,
    HOSTCHECK_PING_ASKED = 3,
    HOSTCHECK_DONE = 4,
    HOSTCHECK_FAILED = 5,
    HOSTCHECK_REJECTED = 6, // the host refused this version: its name is the refusal
};

// Bits of the master's flags byte of a listed host.
inline constexpr uint8_t kListedHostPrivate = 0x01;  // a game password
inline constexpr uint8_t kListedHostModified = 0x04; // car data of its own

// Bits of "MP Filter " that hide hosts.
enum HostListFilterBits : uint32_t {
    HOSTFILTER_PRIVATE = 4,
    HOSTFILTER_PUBLIC = 8,
    HOSTFILTER_EMPTY = 16,
    HOSTFILTER_CAN_RESET = 64, // race flag 0x80
    HOSTFILTER_CRUISE = 128,   // race flag 0x200
};
inline constexpr uint16_t kRaceFlagCanReset = 0x80;
inline constexpr uint16_t kRaceFlagCruise = 0x200;

struct HostListEntry {
    char name[32] = {};        // the host's name; a rejected host's refusal text
    char versionText[4] = {};  // "Z18": the version letter and number
    char trackText[48] = {};   // "^L" + track + configuration (+ " REV")
    uint32_t allowedCars = 0;
    uint32_t address = 0; // host byte order
    uint32_t checkMs = 0; // the last check step
    uint8_t checkState = HOSTCHECK_NONE;
    uint8_t previousCheckState = HOSTCHECK_NONE;
    uint16_t ping = 0;
    uint16_t port = 0; // a rejected row of the shown list: how many hosts have its name
    uint16_t raceFlags = 0;
    uint16_t versionKey = 0; // letter * 256 + number
    uint8_t masterFlags = 0;
    uint8_t connections = 0;
    uint8_t connectionLimit = 0;
    uint8_t freeAdminSlots = 0;
};

enum HostListState : int32_t {
    HOSTLIST_CONNECT = 0,      // start the master link
    HOSTLIST_CONNECTING = 1,   // its thread runs
    HOSTLIST_WAIT_LIST = 2,    // the first page
    HOSTLIST_WAIT_PAGE = 3,    // a further page
    HOSTLIST_LIST_DONE = 4,    // every page came
    HOSTLIST_CHECKING = 5,     // the hosts are checked
    HOSTLIST_NO_HOSTS = 6,     // the master lists none
    HOSTLIST_SHOWN = 7,        // the list is complete
    HOSTLIST_JOIN_PENDING = 8, // a host chosen in the room: until the master closes the room
};

enum HostSortColumn : int32_t {
    HOSTSORT_VERSION = 0,
    HOSTSORT_NAME = 1,
    HOSTSORT_PING = 2,
    HOSTSORT_TRACK = 3,
    HOSTSORT_RULES = 4,
    HOSTSORT_CONNECTIONS = 5,
};

struct HostCheckSlot {
    uint8_t state = 0; // 0 free, 1 connecting, 2 checking
    int8_t connectSlot = -1;
    uint16_t host = 0;
};

struct HostList {
    int32_t state = HOSTLIST_CONNECT;
    bool active = false;
    bool sessionOpen = false;  // the list's network side runs (CloseHostList ends it once)
    bool stopped = false;      // ended: the screen closes (after showing `message`)
    bool pendingClose = false; // the master link closes at the next frame
    bool paused = false;       // SPACE: no further host is checked
    bool noFreeConnectSlot = false;
    std::string message;       // a message box to show (and clear)
    uint32_t nowMs = 0;        // the time of this frame's step
    uint32_t stateMs = 0;
    int32_t total = 0;         // hosts the master lists (at most 1024)
    std::vector<HostListEntry> received;
    int32_t nextCheck = 0;
    std::array<HostCheckSlot, kHostCheckSlots> slots{};
    char masterText[100] = {}; // the master's line under the list
    int32_t roomUsers = -1;    // users in the meeting room (-1: no page yet)
    int32_t sortColumn = HOSTSORT_PING;
    int32_t scroll = 0;
    // The checked hosts in check order, and those shown.
    std::vector<HostListEntry> stored;
    std::vector<HostListEntry> shown;
    int32_t canJoin = 0;
    int32_t noReply = 0;
    int32_t wrongVersion = 0;
    uint32_t checkStartMs = 0;
    int32_t checkFrames = 0;
    // The host chosen in the room; `joinReady` once the room has closed and
    // the screen joins it.
    HostListEntry joinTarget;
    bool joinReady = false;
};
extern HostList g_hostList;

// Starts the network side as a guest and the list from its first state (in
// the meeting room when `roomMode` is nonzero: the link stays open for it);
// false (with the message) when the session could not start.
bool StartHostList(uint32_t nowMs, int32_t roomMode = 0);
// The meeting room over the list: only while the master link is closed, it
// connects again with the room's login. Leaving closes the link.
void EnterMeetingRoom(int32_t mode);
void LeaveMeetingRoom();
// A row's "?": the host's info in the room's panel; outside the room the room
// opens beside a longer list and asks for it once it is open.
void SelectListedHost(int32_t shownIndex);
// A host chosen in the room: the master is told, then closes the room, and
// the list joins the host (`joinReady`).
bool JoinHostFromRoom(int32_t shownIndex, uint8_t bodyFlags);
// One frame of the list's work.
void RunHostList(uint32_t nowMs);
// The list ends: the checks' connects are cancelled, the link closes.
void StopHostList();
// The screen closes: the list stops, the master link's thread is joined and
// the link closed, the network side stopped and the lists freed.
void CloseHostList();
// The list from the master again: on the open link, else from a new one.
void RefreshHostList();
void FreeHostList();

// Frames from the master and from a checked host.
void HandleHostListPacket(int32_t size, const uint8_t* bytes);
// The master's update records (136-byte files, 144-byte mirrors) go to the
// updater, and the list's login carries the updater's "Update " value (0: no
// offers); filled in by app/. Until then records are logged and ignored. An
// offer takes the place of the list (the list is shown empty under the update
// screen), and the next record goes out only when asked for ("AUI", "MIR").
struct UpdateRecordReply {
    bool offerBegun = false;
    const char* askNext = nullptr; // a 3-letter tag, sent as 4 bytes
};
//
// Before its list the screen may run an update check on a link of its own
// (request 6): the master asks with "SUT" for each local file record (128
// bytes) and answers with an offer or closes the check; the list then starts.
inline constexpr int32_t kLocalFileRecordSize = 128;
inline constexpr uint32_t kUpdateCheckWaitMs = 12000;
struct UpdateOfferHooks {
    UpdateRecordReply (*takeRecord)(int32_t size, const uint8_t* bytes) = nullptr;
    int32_t (*updateValue)() = nullptr;
    // True when a check is to run now (once a run, updates wanted and signed).
    bool (*checkDue)() = nullptr;
    // The next local file record; false when none is left.
    bool (*nextLocalRecord)(uint8_t (&record)[kLocalFileRecordSize]) = nullptr;
};
extern UpdateOfferHooks g_updateOfferHooks;
void HandleHostCheckReply(int32_t checkSlot, int32_t size, const uint8_t* bytes);
// The 12-byte requests of a host check on the established link; false when
// the send closed it.
bool SendNameRequest(int32_t link);
bool SendPingRequest(int32_t link);

// The shown list from the stored one under "MP Filter ", "Cars Y " and
// "Cars N " and the sort column.
void RefilterHostList();
void InsertShownHost(const HostListEntry& entry);
void InsertWrongVersionHost(const HostListEntry& entry);
// The rule letters of a race-flags word ("VSQMPRFC" order).
std::string FormatRuleLetters(uint16_t raceFlags);
// The status line of the list as it stands.
std::string HostListStatusText();
// An address the checks may contact: not 0.0.0.0, 255.255.255.255 or multicast.
bool IsContactableHost(uint32_t address, uint16_t port);

} // namespace qv
