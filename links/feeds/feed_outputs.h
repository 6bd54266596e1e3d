// The MotionFeed and DashFeed outputs: one UDP socket each, sending the
// viewed car's packets (links/feeds/feed_packets.h) to a configured dotted
// IPv4 address every Delay race steps, from the race frame after its steps.
//
// An output is on by its cfg.txt mode (1 live games, 2 live games and
// replays) or started by a RaceLink program (mode 3, towards the program's
// address and UDP port; cfg.txt never keeps it). A game session opens the
// outputs whose mode is set (the intro's never) and closes both at its end;
// closing RaceLink stops those a program started.
//
// Main thread only.
#pragma once

#include "links/feeds/feed_packets.h"
#include "platform/net.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

struct GameSession;

// Where an output's settings live and how its lines are labelled.
struct FeedSettings {
    int32_t* mode;
    int32_t* delay;
    char* ip;
    size_t ipSize;
    char* port;
    size_t portSize;
    int32_t* id;
    const char* const* label;        // "MotionFeed :"
    const char* const* connectLabel; // "MotionFeed::UDPConnect :"
};

class FeedOutput {
public:
    FeedOutput(FeedSettings settings, size_t packetSize) : settings_(settings), packetSize_(packetSize) {}
    FeedOutput(const FeedOutput&) = delete;
    FeedOutput& operator=(const FeedOutput&) = delete;

    // Closes first, then opens the socket towards IP:Port (a dotted address
    // other than 0.0.0.0 and a port 1..65535, else "connect failed");
    // true when open. The next packet may go at once.
    bool UDPConnect();
    void Close();
    bool Enabled() const { return enabled_; }
    int32_t Mode() const { return *settings_.mode; }
    const platform::NetEndpoint& Destination() const { return destination_; }
    const FeedSettings& Settings() const { return settings_; }

    // Whether a packet is due at `raceStep` (a restarted race counts again from 0).
    bool Due(int32_t raceStep);
    // The packet to fill (its first 64 or 92 bytes), and its sending:
    // one datagram of the packet and the ID, send errors ignored.
    uint8_t* Packet() { return packet_.data(); }
    void Send(int32_t raceStep);
    // The bytes the next Send puts on the wire.
    size_t WireSize() const { return packetSize_ + (id_ != 0 ? kFeedIdSize : 0); }

private:
    FeedSettings settings_;
    size_t packetSize_;
    int32_t socket_ = platform::kNoSocket;
    bool enabled_ = false;
    platform::NetEndpoint destination_;
    int32_t lastStep_ = 0;
    uint32_t id_ = 0;
    std::array<uint8_t, kDashFeedPacketSize + kFeedIdSize> packet_{};
};

FeedOutput& MotionFeed();
FeedOutput& DashFeed();

// What the sending rules read of the running game.
struct FeedScene {
    bool multiplayer = false;       // a multiplayer game is active
    bool multiplayerReplay = false; // a multiplayer replay plays
    bool singleReplay = false;      // a single-player replay plays
    bool live = false;              // a live game runs
    int32_t viewMode = 0;
    bool viewingOwnCar = false;
};
FeedScene CurrentFeedScene(const GameSession& session);
// MotionFeed: mode 3, or the cockpit and custom views; then in multiplayer
// only for the own car, else in a live game, or in a single-player replay
// with mode 2 or 3. DashFeed: outside replays, or with mode 2 or 3.
bool MotionFeedMaySend(int32_t mode, const FeedScene& scene);
bool DashFeedMaySend(int32_t mode, const FeedScene& scene);

// A game session was made: opens the outputs its modes ask for (none for
// the intro's; no MotionFeed while a multiplayer replay plays).
void OpenFeedsForGame(const GameSession& session);
// After a frame's race steps: each output's packet of the viewed car when due.
void SendFeeds(const GameSession& session);
// The game session ended.
void CloseFeeds();

// A RaceLink program's SMALL_MOTIONFEED / SMALL_DASHFEED: a nonzero `value`
// starts the output towards `program`'s address and UDP port (0: none given)
// with Delay `value` (1..100), 0 stops it. Refused while cfg.txt has it on.
void StartFeedFromRaceLink(FeedOutput& output, int32_t value, const platform::NetEndpoint& program,
                           uint16_t udpPort);
// RaceLink closed: the outputs its programs started stop.
void CloseRaceLinkFeeds();

} // namespace qv
