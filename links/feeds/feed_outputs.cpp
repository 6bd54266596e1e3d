/*
 * Drives the two UDP outputs from opening to closing. A game session opens the outputs whose mode
 * is set; after a frame's race steps SendFeeds takes one view of the game and, for each output,
 * fills and sends a packet only if it is open, allowed and due. Mode and delay are read through
 * pointers into g_settings at each use, while address, port and ID are taken over only by
 * UDPConnect. A RaceLink request writes the same settings, so it acts at once in a running game or
 * else when the next session opens its feeds.
 */
#include "links/feeds/feed_outputs.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "links/messages.h"
#include "net/multiplayer_state.h"
#include "net/wire_bytes.h"
#include "race/game_session.h"
#include "race/race_state.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kFeedModeOff = 0;
// Mode 3 must stay above this value: the replay tests use >=, so a RaceLink output feeds replays
// too.
constexpr int32_t kFeedModeLiveAndReplays = 2;
constexpr int32_t kFeedModeRaceLink = 3;
constexpr int32_t kFeedDelayMax = 100;

FeedOutput g_motionFeed({&g_settings.motionFeedMode, &g_settings.motionFeedDelay, g_settings.motionFeedIp,
                         sizeof g_settings.motionFeedIp, g_settings.motionFeedPort, sizeof g_settings.motionFeedPort,
                         &g_settings.motionFeedId, &msg::MotionFeedLabel, &msg::MotionFeedConnectLabel},
                        kMotionFeedPacketSize);
FeedOutput g_dashFeed({&g_settings.dashFeedMode, &g_settings.dashFeedDelay, g_settings.dashFeedIp,
                       sizeof g_settings.dashFeedIp, g_settings.dashFeedPort, sizeof g_settings.dashFeedPort,
                       &g_settings.dashFeedId, &msg::DashFeedLabel, &msg::DashFeedConnectLabel},
                      kDashFeedPacketSize);

void SayFeed(const char* label, const char* text, const RgbColour& colour) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %s", label, text);
    AddSystemLine(line, colour);
}

// A destination as the settings hold it: dotted digits only (no name is
// looked up), not 0.0.0.0, and a port 1..65535.
bool ParseFeedDestination(const char* ip, const char* port, platform::NetEndpoint& to) {
    uint32_t address = 0;
    if (!platform::ParseDottedAddress(ip, address) || address == platform::kAnyAddress) return false;
    const char* end = port + std::strlen(port);
    uint32_t number = 0;
    // The whole text must be digits: an empty port, "80x" or a number beyond 32 bits fails here,
    // while "70000" parses and is refused by the range.
    const auto [last, error] = std::from_chars(port, end, number);
    if (error != std::errc{} || last != end || number < 1 || number > 65535) return false;
    to = {address, static_cast<uint16_t>(number)};
    return true;
}

// A game or a single-player replay runs now (not the intro's background race).
bool GameRunsForFeeds() {
    return g_gameSession != nullptr && g_gameSession->kind != GAME_SESSION_INTRO &&
           (g_sessionState == SESSION_STATE_LIVE || g_sessionState == SESSION_STATE_REPLAY);
}

// An output held back by its view keeps its last step, so it sends as soon as it is allowed again
// if its delay has passed. Step 250 is stamped 2500 ms.
void SendIfDue(FeedOutput& output, bool allowed, const CarObject& car, int32_t raceStep,
               void (*fill)(const CarObject&, uint32_t, uint8_t*)) {
    if (!output.Enabled() || !allowed || !output.Due(raceStep)) return;
    fill(car, static_cast<uint32_t>(raceStep) * 10, output.Packet());
    output.Send(raceStep);
}

} // namespace

bool FeedOutput::UDPConnect() {
    Close();
    const char* label = *settings_.connectLabel;
    platform::NetEndpoint to;
    if (!ParseFeedDestination(settings_.ip, settings_.port, to)) {
        SayFeed(label, msg::FeedConnectFailed, kColourError);
        return false;
    }
    platform::NetEndpoint bound;
    platform::NetError error = platform::NETERR_NONE;
    socket_ = platform::Net().OpenUdp({platform::kAnyAddress, 0}, bound, error);
    if (socket_ == platform::kNoSocket) {
        SayFeed(label, msg::FeedNoSocket, kColourError);
        return false;
    }
    destination_ = to;
    enabled_ = true;
    // Counting from 0 lets a feed opened at step 500 with delay 10 send at once, while a new race
    // waits until step 10.
    lastStep_ = 0;
    id_ = static_cast<uint32_t>(*settings_.id);
    // The ID sits behind the packet, where the fill functions do not write, so once per connection
    // is enough. With an ID of 0 WireSize leaves these four bytes out.
    PutU32(packet_.data() + packetSize_, id_);
    return true;
}

void FeedOutput::Close() {
    if (socket_ != platform::kNoSocket) platform::Net().Close(socket_);
    socket_ = platform::kNoSocket;
    enabled_ = false;
}

// A step below the last one sent means the race started over: after step 900, step 5 counts from 0
// and is due with a delay of 5. A delay below 1 counts as 1, so one step never sends twice.
bool FeedOutput::Due(int32_t raceStep) {
    if (raceStep < lastStep_) lastStep_ = 0;
    return raceStep >= lastStep_ + std::max(*settings_.delay, 1);
}

// The step is recorded whether or not the send works, so a failing destination is tried once per
// delay and not every frame.
void FeedOutput::Send(int32_t raceStep) {
    lastStep_ = raceStep;
    platform::NetError error = platform::NETERR_NONE;
    platform::Net().SendTo(socket_, destination_, packet_.data(), WireSize(), error);
}

FeedOutput& MotionFeed() {
    return g_motionFeed;
}

FeedOutput& DashFeed() {
    return g_dashFeed;
}

FeedScene CurrentFeedScene(const GameSession& session) {
    FeedScene scene;
    scene.multiplayer = g_multiplayer.gameActive;
    scene.multiplayerReplay = g_multiplayer.replayPlaying;
    scene.singleReplay = g_sessionState == SESSION_STATE_REPLAY;
    scene.live = g_sessionState == SESSION_STATE_LIVE && !g_multiplayer.replayPlaying;
    scene.viewMode = session.viewMode;
    // Two null pointers must not count as viewing the own car.
    scene.viewingOwnCar = session.viewedCar != nullptr && session.viewedCar == session.ownCar;
    return scene;
}

// Only mode 3 escapes the view rule; multiplayer then depends on the viewed car alone, whatever
// the mode. In a single-player replay mode 1 gives false, since live is false and 1 is below 2.
bool MotionFeedMaySend(int32_t mode, const FeedScene& scene) {
    if (mode != kFeedModeRaceLink && scene.viewMode != VIEW_DRIVER && scene.viewMode != VIEW_CUSTOM) return false;
    if (scene.multiplayer) return scene.viewingOwnCar;
    return scene.live || (scene.singleReplay && mode >= kFeedModeLiveAndReplays);
}

bool DashFeedMaySend(int32_t mode, const FeedScene& scene) {
    return !(scene.multiplayerReplay || scene.singleReplay) || mode >= kFeedModeLiveAndReplays;
}

void OpenFeedsForGame(const GameSession& session) {
    if (session.kind == GAME_SESSION_INTRO) return;
    if (MotionFeed().Mode() != kFeedModeOff && !g_multiplayer.replayPlaying) MotionFeed().UDPConnect();
    if (DashFeed().Mode() != kFeedModeOff) DashFeed().UDPConnect();
}

void SendFeeds(const GameSession& session) {
    const CarObject* car = session.viewedCar;
    if (car == nullptr || (!MotionFeed().Enabled() && !DashFeed().Enabled())) return;
    // The frame that ends a game (a replay's end, a quit) has already left the
    // live and replay states: it is neither, and feeds nothing.
    if (!session.running || !GameRunsForFeeds()) return;
    const FeedScene scene = CurrentFeedScene(session);
    const int32_t step = RaceStepCount();
    SendIfDue(MotionFeed(), MotionFeedMaySend(MotionFeed().Mode(), scene), *car, step, FillMotionFeedPacket);
    SendIfDue(DashFeed(), DashFeedMaySend(DashFeed().Mode(), scene), *car, step, FillDashFeedPacket);
}

void CloseFeeds() {
    MotionFeed().Close();
    DashFeed().Close();
}

void StartFeedFromRaceLink(FeedOutput& output, int32_t value, const platform::NetEndpoint& program,
                           uint16_t udpPort) {
    const FeedSettings& settings = output.Settings();
    const char* label = *settings.label;
    // Modes 1 and 2 are the user's own choice, so a program can neither redirect nor stop such an
    // output.
    if (*settings.mode != kFeedModeOff && *settings.mode != kFeedModeRaceLink) {
        SayFeed(label, msg::FeedEnabledByConfig, kColourError);
        return;
    }
    // A dedicated host has no viewed car to feed.
    if (value == 0 || g_hostLevel != HOST_LEVEL_ORDINARY) {
        SayFeed(label, msg::FeedClosed, kColourInfo);
        output.Close();
        *settings.mode = kFeedModeOff;
        return;
    }
    if (udpPort == 0) {
        SayFeed(label, msg::FeedNoUdpPort, kColourError);
        return;
    }
    // The delay changes even for an output already open: 250 becomes 100 and a negative value 1.
    SayFeed(label, msg::FeedEnabled, kColourInfo);
    *settings.delay = std::clamp(value, 1, kFeedDelayMax);
    // An open output keeps its destination, so a repeated request changes the delay alone.
    if (output.Enabled()) return;
    char dotted[16];
    platform::FormatDottedAddress(program.address, dotted);
    std::snprintf(settings.ip, settings.ipSize, "%s", dotted);
    std::snprintf(settings.port, settings.portSize, "%d", udpPort);
    *settings.mode = kFeedModeRaceLink;
    if (GameRunsForFeeds()) output.UDPConnect();
}

// The mode goes back to off as well, or the next game session would open the output again after
// RaceLink has closed.
void CloseRaceLinkFeeds() {
    for (FeedOutput* output : {&MotionFeed(), &DashFeed()}) {
        if (output->Mode() != kFeedModeRaceLink) continue;
        output->Close();
        *output->Settings().mode = kFeedModeOff;
    }
}

} // namespace qv
