/*
 * Takes in store blocks and forwarded frames, keeps a guest's clock in step with the host and
 * measures how far the received blocks run ahead of processing. ReceiveStoreBlock is the hub: on
 * the host it first passes the block on, then it notes both lags, on a guest feeds the host's lags
 * to AdjustClockFromHost, and fills the sender's ring. UpdateStoreLag compares the ring counts
 * with the processed frame, and SendLagReport sends the smoothed result. The state lies in
 * g_clockAdjust and g_storeLag, which ResetPayloadReceive clears for a new session.
 */
#include "net/payload_receive.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/net_framing.h"
#include "net/net_session.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

ClockAdjustState g_clockAdjust;
StoreLagState g_storeLag;

namespace {

// Must equal the length of the sample arrays: PushSample does not check its index, so a larger
// value would write past their end.
constexpr int32_t kSamples = 5;
constexpr int32_t kRoundSamples = 20;
constexpr int32_t kRoundLength = 24;
constexpr int32_t kWarmUpRounds = 4;
constexpr uint32_t kRestartAnnounceLag = 4000;
constexpr uint32_t kRestartLag = 4100;
constexpr int32_t kFrameDelayPasses = 400;
constexpr int32_t kLagReportCalls = 800;
constexpr uint32_t kMaxFrameDelay = 100;


void LogInt(const char* format, int32_t n) {
    char line[kMessageLineSize];
    std::snprintf(line, sizeof line, format, n);
    LogLine(line);
}

// The average of five samples without the first largest, rounded toward minus infinity.
int32_t AverageWithoutLargest(const std::array<int16_t, 5>& samples) {
    size_t largest = 0;
    int32_t sum = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        sum += samples[i];
        if (samples[i] > samples[largest]) largest = i;
    }
    sum -= samples[largest];
    // Plain division would round a negative sum toward zero: -5 must give -2. Samples 10, 20, 30,
    // 40 and 100 leave 100 and give 25.
    return sum >= 0 ? sum / 4 : -((-sum + 3) / 4);
}

// During the first four rounds only the time is noted.
bool ClockSpeedAllowed() {
    if (g_clockAdjust.warmUpRounds < kWarmUpRounds) {
        ++g_clockAdjust.warmUpRounds;
        g_clockAdjust.lastAdjustMs = g_gameClock.gameMs;
        return false;
    }
    return true;
}

// Adds in 64 bits, so that a negative move larger than the start time stops at 0 instead of
// wrapping.
void MoveSessionStart(int32_t ms) {
    const int64_t start = static_cast<int64_t>(g_netFrames.sessionStartTime) + ms;
    g_netFrames.sessionStartTime = static_cast<uint32_t>(std::max<int64_t>(start, 0));
}

// A full ring of samples of one kind: `direction` +1 when the host is ahead
// (the own clock must run faster), -1 when this machine is.
void AdjustFromSamples(const std::array<int16_t, 5>& samples, int32_t direction) {
    const int32_t average = AverageWithoutLargest(samples);
    // Ends the sampling at once: the next four blocks only run the counter to 24, and then both
    // rings are emptied.
    g_clockAdjust.sampleCounter = kRoundSamples;
    const uint32_t elapsed = g_gameClock.gameMs - g_clockAdjust.lastAdjustMs;
    // With no game time passed the division below would be by zero; the start time still moves,
    // and no warm-up round is used up.
    if (elapsed != 0 && ClockSpeedAllowed()) {
        const int32_t before = g_gameClock.correction;
        // The correction counts ms over 5000 ms, so average * 5000 / elapsed would cancel the
        // whole drift; half is applied. An average of 20 over 10000 ms changes it by 5.
        const auto change = static_cast<int32_t>(std::lround(average * 2500.0 / elapsed));
        g_gameClock.correction =
            std::clamp(before + direction * change, -kMaxClockCorrection, kMaxClockCorrection);
        // A correction that stayed put, by rounding or at its limit, records a step with the sign
        // of the start time's move, so that four in a row can still change it by one. A changed
        // correction records 0, which breaks the run.
        RecordClockStep(static_cast<int8_t>(g_gameClock.correction == before ? -direction : 0));
    }
    g_clockAdjust.lastAdjustMs = g_gameClock.gameMs;
    MoveSessionStart(-direction * average);
    LogInt(direction > 0 ? msg::InitTimeMinus : msg::InitTimePlus, average);
}

// Runs once 20 blocks of a round had no negative lag, so both minima are set. At 10 ms a frame, d
// is half their difference in ms: minima of 3 and 2 give d = 5 and a step of 1, a difference of
// two frames gives 2.
void AdjustFromMinima() {
    const int32_t d = (g_clockAdjust.minHostLag - g_clockAdjust.minOwnLag) * 5;
    if (d >= 4) {
        const int32_t step = std::min(d / 4, 2);
        MoveSessionStart(step);
        LogInt(msg::AverageTimePlus, step);
        RecordClockStep(1);
    } else if (d <= -4) {
        const int32_t step = std::max(d / 4, -2);
        MoveSessionStart(step);
        LogInt(msg::AverageTimeMinus, -step);
        RecordClockStep(-1);
    } else {
        RecordClockStep(0);
    }
}

// Turns a negative frame lag into positive ms, 10 to a frame: -3 is stored as 30. The floor of
// -3000 keeps the result within int16_t.
void PushSample(std::array<int16_t, 5>& ring, int32_t& count, int16_t lag) {
    ring[static_cast<size_t>(count++)] = static_cast<int16_t>(-10 * std::max<int32_t>(lag, -3000));
}

// A guest's empty block for a connection its blocks do not reach yet.
void ForwardRequest(int32_t sender, const uint8_t* payload, int32_t size) {
    const uint8_t senderId = g_connections.connections[static_cast<size_t>(sender)].id;
    const uint8_t targetId = payload[1];
    const int32_t senderLink = FindNetClientByConn(senderId);
    const int32_t targetIndex = FindGuestConnIndex(targetId);
    int32_t target = -1;
    if (targetIndex > 0) {
        target = FindNetClientByConn(targetId);
    } else if (g_netTransport.joinState >= JS_ADMITTING && g_netClients.established > 0) {
        target = g_netClients.established - 1; // the guest being admitted
    } else {
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, msg::NoGuestWithId, targetId);
        AddNetDebugLine(line, kColourError);
        return;
    }
    if (targetIndex > 0 && g_connections.connections[static_cast<size_t>(targetIndex)].leaving) {
        const uint8_t bye[4] = {MPI_BYE, targetId, 0, 0};
        SendImmediatePacket(senderLink, bye, sizeof bye);
        LogLine(msg::SentLeaveAgain);
        return;
    }
    if (target < 0 || senderLink < 0) return;
    if (ClientSlot(target).failed) {
        LogLine(msg::WontForwardToFailed);
        return;
    }
    if (target < ClientSlot(senderLink).forwardCount) { // its blocks reach it already: a request to repeat them
        RejectInvalidPacket(sender, NETCH_FORWARD);
        return;
    }
    ClientSlot(senderLink).forwardCount = g_netClients.established;
    NetClient& to = ClientSlot(target);
    const uint8_t inUse = to.sendEnabled;
    // The link may not be enabled for sending yet; the flag is raised for this one block and then
    // put back.
    to.sendEnabled = 1;
    ForwardToClient(target, senderId, payload + 2, size - 2);
    to.sendEnabled = inUse;
}

// The host passes a guest's block on to the links its forward count reaches.
void ForwardStoreBlock(uint8_t senderId, const uint8_t* payload, int32_t size) {
    const int32_t senderLink = FindNetClientByConn(senderId);
    if (senderLink < 0) return;
    // A reference, so a lowered count is kept for later blocks. Without the cap the loop would
    // reach slots past the established links.
    int32_t& count = ClientSlot(senderLink).forwardCount;
    if (count > g_netClients.established) {
        count = g_netClients.established;
        LogInt(msg::CorrectedForwardCount, senderId);
    }
    for (int32_t i = 0; i < count; ++i) {
        const NetClient& to = ClientSlot(i);
        const Conn* conn = FindConnById(to.connId);
        if (to.connId != senderId && !to.failed && (conn == nullptr || !conn->leaving))
            ForwardToClient(i, senderId, payload, size);
    }
}

} // namespace

void ReceiveStoreBlock(int32_t index, const uint8_t* payload, int32_t size) {
    if (index < 0 || index >= g_connections.count) {
        AddNetDebugLine(msg::PlayerOutOfBounds, kColourError);
        return;
    }
    Conn& sender = g_connections.connections[static_cast<size_t>(index)];
    if (sender.leaving) return;
    const uint16_t frame = GetU16(payload + 1);
    // The block carries 16 bits of the frame number, so the difference wraps and is read as
    // signed: send frame 65538 (low bits 2) against 65535 gives 3. A sender that is ahead gives a
    // negative lag.
    sender.blockFrameLag = static_cast<int16_t>(static_cast<uint16_t>(g_netFrames.sendFrame) - frame);
    if (g_netTransport.isHost) ForwardStoreBlock(sender.id, payload, size);
    sender.lagSeenByPeer = static_cast<int16_t>(GetU16(payload + 3));
    // Before any frame is processed, a sender's first block sets where its count starts, so the
    // gap below is not measured from 0.
    if (g_netFrames.processedFrame == 0 && sender.storeFrameCount == 0) {
        sender.firstFrame = frame;
        sender.storeFrameCount = frame;
        LogInt(msg::SetDeduct, frame);
    }
    // The frames needed to bring the count to storeLead past this block's number. With lead 10,
    // count 107 and frame 100 the gap is 3: the block itself and two blanks. At 1 or less the
    // block goes in alone.
    const auto gap = static_cast<int16_t>(g_netFrames.storeLead - sender.storeFrameCount + frame);
    if (!g_netTransport.isHost && index == 0) AdjustClockFromHost(sender.blockFrameLag, sender.lagSeenByPeer);
    PushStoreFrame(sender, payload + kStoreBlockHeaderSize,
                   static_cast<uint32_t>(size - kStoreBlockHeaderSize));
    // A full ring marks the connection failed; the blanks stop there.
    for (int32_t n = 1; n < gap && sender.fatalState == 0; ++n) PushBlankStoreFrame(sender);
}

void ReceiveForward(int32_t sender, const uint8_t* payload, int32_t size) {
    if (g_netTransport.isHost) return ForwardRequest(sender, payload, size);
    const uint8_t fromId = payload[1];
    const int32_t from = FindConnIndexById(fromId);
    if (sender != 0 || from < 0 || from == g_connections.ownIndex) {
        AddNetDebugLine(msg::PacketForUnknownConnection, kColourError);
        return;
    }
    if (g_netFrames.processedFrame == 0) LogInt(msg::GotForwardedPacket, fromId);
    // Skips the two outer bytes. A store block is handed on with its channel byte, since
    // ReceiveStoreBlock reads the frame from byte 1; an immediate packet goes without it, hence
    // size - 3.
    const uint8_t* inner = payload + 2;
    switch (inner[0] & 0x7F) {
    case NETCH_IMMEDIATE:
        return HandleImmediatePacket(inner + 1, from, size - 3, true);
    case NETCH_STORE:
        // The host's own blocks come on channel 0: one forwarded in its name is false.
        if (from == 0) break;
        return ReceiveStoreBlock(from, inner, size - 2);
    default:
        break;
    }
    AddNetDebugLine(msg::UnknownPacketType, kColourError);
}

void RecordClockStep(int8_t step) {
    std::array<int8_t, 4>& steps = g_clockAdjust.steps;
    steps[0] = steps[1];
    steps[1] = steps[2];
    steps[2] = steps[3];
    steps[3] = step;
    const int32_t sum = steps[0] + steps[1] + steps[2] + steps[3];
    // Four steps of -1 mean the start time kept moving earlier, so this clock runs too slow. The 0
    // put in the newest place must be shifted out again, which takes four more steps before
    // another change.
    if (sum == -4) {
        g_gameClock.correction = std::min(g_gameClock.correction + 1, kMaxClockCorrection);
        steps[3] = 0;
    } else if (sum == 4) {
        g_gameClock.correction = std::max(g_gameClock.correction - 1, -kMaxClockCorrection);
        steps[3] = 0;
    }
}

void AdjustClockFromHost(int16_t hostLag, int16_t ownLag) {
    ClockAdjustState& state = g_clockAdjust;
    const int32_t before = g_gameClock.correction;
    if (state.sampleCounter < kRoundSamples) {
        // The host being ahead takes precedence: ownLag is looked at only when hostLag is not
        // negative. Negative lags do not advance the counter, so a round samples until one ring
        // fills or 20 blocks had none.
        if (hostLag < 0) {
            PushSample(state.hostAhead, state.hostAheadCount, hostLag);
            if (state.hostAheadCount == kSamples) AdjustFromSamples(state.hostAhead, 1);
        } else if (ownLag < 0) {
            PushSample(state.ownAhead, state.ownAheadCount, ownLag);
            if (state.ownAheadCount == kSamples) AdjustFromSamples(state.ownAhead, -1);
        } else {
            state.minHostLag = std::min<int32_t>(state.minHostLag, hostLag);
            state.minOwnLag = std::min<int32_t>(state.minOwnLag, ownLag);
            if (++state.sampleCounter == kRoundSamples) AdjustFromMinima();
        }
        if (NetDebugLinesOn() && g_gameClock.correction != before) {
            char line[kMessageLineSize];
            std::snprintf(line, sizeof line, msg::TimeSpeedAdjust, g_gameClock.correction * 0.2);
            AddNetDebugLine(line, kColourInfo);
        }
        return;
    }
    if (++state.sampleCounter >= kRoundLength) {
        state.sampleCounter = 0;
        state.minHostLag = 32767;
        state.minOwnLag = 32767;
        state.hostAheadCount = 0;
        state.ownAheadCount = 0;
    }
}

void UpdateStoreLag() {
    if (!g_netTransport.started || !g_multiplayer.gameActive || g_multiplayer.replayPlaying) return;
    const uint32_t processed = g_netFrames.processedFrame;
    uint32_t sum = 0;
    for (int32_t i = 0; i < g_connections.count; ++i) {
        Conn& conn = g_connections.connections[i];
        // The comparison guards the unsigned subtraction: a count behind the processed frame gives
        // 0 instead of wrapping.
        conn.storeLag = conn.storeFrameCount > processed ? conn.storeFrameCount - processed : 0;
        if (i != g_connections.ownIndex) sum += conn.storeLag;
    }
    const Conn* own = OwnConn();
    // The host's own blocks have piled up unprocessed. Past 4000 the links are told once, past
    // 4100 the session ends; meanwhile the return skips the smoothing and the frame delay.
    if (g_netTransport.isHost && own != nullptr && own->storeLag > kRestartAnnounceLag) {
        if (!g_storeLag.restartAnnounced) {
            g_storeLag.restartAnnounced = true;
            char text[64];
            std::snprintf(text, sizeof text, msg::EmergencyRestart, 155);
            SendMessageToLinks(text, -1, 0);
        }
        if (own->storeLag > kRestartLag) g_sessionLinks.ended = SESSION_END_EMERGENCY_RESTART;
        return;
    }
    const double average =
        g_connections.count >= 2 ? static_cast<double>(sum) / (g_connections.count - 1) : 0.0;
    g_storeLag.smoothed = g_storeLag.smoothed * 0.98 + average * 0.02;
    if (!g_netTransport.isHost) return;
    if (processed + g_netFrames.minFrameDelay < g_netFrames.sendFrame) ++g_storeLag.waits;
    // While a guest is connecting the counters run on, so the next decision may cover more than
    // 400 passes.
    if (++g_storeLag.passes < kFrameDelayPasses || g_netFrames.guestConnecting) return;
    // Over 25 waits raise the delay by one, under 5 lower it by one, and 5 to 25 keep it. The new
    // value is queued as a store packet, not set here.
    uint32_t delay = g_netFrames.minFrameDelay;
    if (g_storeLag.waits > 25)
        delay = std::min(delay + 1, kMaxFrameDelay);
    else if (g_storeLag.waits < 5 && delay > 0)
        delay -= 1;
    if (delay != g_netFrames.minFrameDelay) {
        const uint8_t packet[4] = {MPS_FRAME_DELAY, static_cast<uint8_t>(delay), 0, 0};
        AddStorePacket(packet, sizeof packet);
    }
    g_storeLag.passes = 0;
    g_storeLag.waits = 0;
}

void SendLagReport() {
    // The counter comes last in the condition, so calls outside a running game or during a replay
    // do not count.
    if (!g_netTransport.started || !g_multiplayer.gameActive || g_multiplayer.replayPlaying ||
        ++g_storeLag.reportCalls % kLagReportCalls != 0)
        return;
    const auto lag = static_cast<uint8_t>(std::clamp<long>(std::lround(g_storeLag.smoothed), 0, 255));
    const uint8_t packet[4] = {MPS_LAG_REPORT, lag, 0, 0};
    AddStorePacket(packet, sizeof packet);
}

// The defaults matter for the two minima: they must restart at 32767, since lags of 0 or more
// could not undercut a 0.
void ResetPayloadReceive() {
    g_clockAdjust = ClockAdjustState{};
    g_storeLag = StoreLagState{};
}

} // namespace qv
