// A host's listing on the master server: its registration, the duties of
// every frame (what the master hears, keep-alive, time-out, reconnection)
// and what the master sends a listed host.
//
// The registration runs on a thread of its own: it opens the link with the
// host's login, waits up to 12 s for the master's answer, and once accepted
// sends the hello ("HVP"), the host's info ("HIP") and, when connections
// hold players, their master ids ("HP2" up to 24, else "HP3"). Everything it
// sends is prepared by the main thread before it starts; it shows nothing.
// The main thread joins it and then owns the link: each frame it reads the
// master's frames, sends "HIP" whenever the host's info changed, sends a
// keep-alive after 80 s of silence and closes the link after 120 s. A lost
// link is tried again 30..90 s later, then on a schedule that slows down
// (every minute for 10 tries, every 5 minutes up to 20, every 20 minutes up
// to 60, every hour up to 400, then only an hourly message), each delay
// 0.5..1.5 times at random.
//
// Without "Master Server " a host is a local host whatever "Conn To Master "
// says. Text from the master is peer text: shown with its control bytes
// replaced, never run.
#pragma once

#include "net/master_link.h"

#include <array>
#include <cstdint>

namespace qv {

inline constexpr uint32_t kMasterReplyWaitMs = 12000;
inline constexpr uint32_t kMasterKeepAliveMs = 80000;
inline constexpr uint32_t kMasterSilenceLimitMs = 120000;
inline constexpr uint32_t kMasterReportIntervalMs = 240000;
inline constexpr int32_t kHostInfoSize = 20;
inline constexpr int32_t kMasterPlayerIdsShort = 24; // "HP2"; more take "HP3" (48)
inline constexpr int32_t kMasterPlayerIdsLong = 48;

enum MasterRegisterState : int32_t {
    REGISTER_WAITING = 0,
    REGISTER_RECEIVE_ERROR = 1,
    REGISTER_NAME_IN_USE = 2,
    REGISTER_UNEXPECTED_REPLY = 3,
    REGISTER_REFUSED = 4, // the master's own text
    REGISTER_UNEXPECTED_SIZE = 5,
    REGISTER_NO_REPLY = 6,
};

// Where the host's listing stands (main thread, after the thread ended).
struct HostMasterStatus {
    bool listed = false;        // registered and the link open: reports go out
    bool everTried = false;     // the first registration's outcome was handled
    bool userDisconnected = false; // the host's user closed the link: no reconnection
    uint32_t silenceMs = 0;
    bool keepAliveSent = false;
    uint32_t nextReconnectMs = 0;
    int32_t reconnectAttempts = 0;
    uint32_t ownMasterId = 0; // the user's id, from a host that is not dedicated
    uint32_t gameSettings = 0; // the master's word ("MGS")
    std::array<uint8_t, kHostInfoSize> lastHostInfo{};
    std::array<uint16_t, 16> acceptedVersions{}; // "HAV": nonzero values first
    int32_t acceptedVersionCount = 0;
};
extern HostMasterStatus g_hostMaster;

// The host wants a listing: "Conn To Master " is nonzero and a master is set.
bool HostWantsMaster();
// A host that was just started: logs that it hosts on the local network
// without a master, else starts its registration.
void StartHostListing();
// Starts the registration thread (false when one runs). The host's info and
// player ids are taken now.
bool StartMasterRegisterThread();
bool MasterRegisterRunning();
// Running, or ended and not yet taken by the frame's duties.
bool MasterRegisterPending();
// The host's user connects to the master again (false when the registration
// thread could not start: the link is closed then), or closes the link and
// keeps it closed until then.
bool ConnectMasterByUser();
void DisconnectMasterByUser();
// A lost link will be tried again (the host wants a listing and its user did not close it).
bool MasterReconnectPending();
// The registration's state, and the master's refusal text (state 4).
int32_t MasterRegisterState();
// The text of the registration's state, or of the connect's result; empty when accepted.
const char* MasterRegisterStatusText();
// Shows it as a system line.
void ShowMasterRegisterStatus();
// Every frame of a host session: game time now and this frame's milliseconds.
void RunHostMasterDuties(uint32_t nowMs, uint32_t frameMs);
// Ends the listing: joins the thread, closes the link, clears the state.
void StopHostListing();
bool IsHostOnMaster();

// The 20-byte "HIP" of the host as it stands.
std::array<uint8_t, kHostInfoSize> BuildHostInfo();
// "HP2" or "HP3" with the master ids of the connections that hold a player
// (from slot 1 on a dedicated host); size 0 when there are none.
struct MasterPlayerIds {
    int32_t size = 0;
    std::array<uint8_t, 4 + 4 * kMasterPlayerIdsLong> bytes{};
};
MasterPlayerIds BuildMasterPlayerIds();

// What a listed host tells the master (nothing when it is not listed):
// "HRS" at a race's start, the race-length code (0 in qualifying) and the
// qualifying minutes (0 in a race); "HCL" when the race's players were cleared.
void ReportRaceStartToMaster(uint8_t raceLength, uint8_t qualifyMinutes);
void ReportPlayersClearedToMaster();
// "HUF": the login's flags again (a game password, car data of its own,
// hidden) after the console changed the game password.
void ReportHostFlagsToMaster();

// A frame from the master to a listed host (main thread).
void HandleMasterPacket(int32_t size, const uint8_t* bytes);
// A frame answering the registration (the registration thread).
void HandleRegisterReply(int32_t size, const uint8_t* bytes);

} // namespace qv
