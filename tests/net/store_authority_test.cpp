/*
 * Plays store packets into a simulated three-machine table and checks that the sender rule gives
 * the same verdicts, and leaves the same race state, on the host and on a guest. Session sets up
 * connections, players and cars; its Run asks the gate about one packet, feeds that packet through
 * the loop and tidies the own ring. RaceHash then boils the shared globals down to one number,
 * compared between machines or before and after a refused packet. The state lives in globals, so
 * the tests build a Session first and only then set the session state and race flags.
 */
#include "core/crc32.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "race/game_session.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "tests/support/store_loop.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qv {
namespace {

using test::StoreLoop;
using Packet = std::vector<uint8_t>;

// A hash of everything the packets may change alike on every machine (a
// player's kind is local or remote by machine and is left out).
uint32_t RaceHash() {
    uint32_t crc = 0;
    const RaceState& race = *g_raceState;
    crc = CrcAddU32(crc, static_cast<uint32_t>(race.playerCount));
    for (int32_t i = 0; i < race.playerCount; ++i) {
        // A copy, so that clearing the kind does not touch the live player. The struct is hashed
        // as raw bytes: a new join field that differs by machine has to be cleared here as well.
        PlayerJoinInfo join = race.players[i].join;
        join.kind = 0;
        crc = CrcAddBytes(crc, &join, sizeof join);
        crc = CrcAddBytes(crc, &race.players[i].carChoice, sizeof(PlayerCarChoice));
        if (const CarObject* car = race.players[i].car) {
            crc = CrcAddU32(crc, car->race.lapsDone);
            crc = CrcAddU32(crc, static_cast<uint32_t>(car->race.raceTime));
            crc = CrcAddU32(crc, static_cast<uint32_t>(car->race.bestLap));
            crc = CrcAddU32(crc, static_cast<uint32_t>(car->race.penaltyTime));
            crc = CrcAddU32(crc, car->race.penaltyKind);
            crc = CrcAddU32(crc, static_cast<uint32_t>(car->race.pitStops));
            crc = CrcAddU32(crc, static_cast<uint32_t>(car->race.nextLine));
        }
    }
    crc = CrcAddBytes(crc, race.results.data(), sizeof race.results);
    // Each value gets its own bits: length 5, wind 2 and 7 qualifying minutes give 5 + 512 +
    // 458752 = 459269. A length above 255 would run into the wind's bits.
    crc = CrcAddU32(crc, race.raceLength | race.wind << 8 | race.qualifyMinutes << 16);
    crc = CrcAddU32(crc, g_multiplayer.raceFlags);
    crc = CrcAddU32(crc, g_multiplayer.carsAllowed);
    crc = CrcAddU32(crc, static_cast<uint32_t>(g_connections.count));
    for (int32_t i = 0; i < g_connections.count; ++i) {
        const Conn& conn = g_connections.connections[i];
        // Ring positions and frame counts stay out of the hash, because Run resets them for the
        // own connection only.
        crc = CrcAddU32(crc, conn.id | conn.ready << 8 | conn.gameVote << 16 | conn.remove << 24);
    }
    return CrcAddU32(crc, static_cast<uint32_t>(g_sessionState | g_sessionKind << 8));
}

// Three machines' table: host 0, guests 1 and 2, each with a human player
// and a car; `own` is the machine the test runs as.
struct Session {
    StoreLoop loop;
    uint8_t hostPlayer = 0, ownerPlayer = 0, strangerPlayer = 0;

    // Players are added in the same order whatever `own` is, and all as local humans; RaceHash
    // leaves the kind out, so that does not upset the comparison.
    explicit Session(int32_t own) : loop(3, own) {
        g_multiplayer.hosting = own == 0;
        g_multiplayer.gameActive = true;
        g_racePath.worldLoaded = true;
        hostPlayer = loop.AddPlayer(0, "Host", PLAYER_LOCAL_HUMAN);
        ownerPlayer = loop.AddPlayer(1, "Owner", PLAYER_LOCAL_HUMAN);
        strangerPlayer = loop.AddPlayer(2, "Stranger", PLAYER_LOCAL_HUMAN);
        for (uint8_t id : {hostPlayer, ownerPlayer, strangerPlayer}) loop.GiveCar(id);
    }

    // Runs one packet from connection `from`; true when it passed the gate.
    bool Run(int32_t from, const Packet& packet) {
        // The verdict is taken before the packet runs, since running it may change the state the
        // gate judges by.
        const bool allowed = StorePacketAllowed(from, packet.data());
        loop.Receive(from, {packet});
        // What this machine queued in answer goes to the others, not into this test.
        ResetStoreBlock();
        // Drops what is still unread in the own ring and sets its frame count level with the last
        // processed frame, so the next Run starts with nothing pending from this one.
        Conn& own = g_connections.connections[g_connections.ownIndex];
        own.readPosition = own.writePosition;
        own.storeFrameCount = g_netFrames.processedFrame;
        return allowed;
    }
};

// Every catalogue packet about the owner's player (subtypes and kinds of 17
// and 11 spelt out), in a row of idle and live frames.
std::vector<Packet> EveryPacket(uint8_t playerId) {
    std::vector<Packet> packets;
    for (uint32_t type = 1; type <= kMaxStorePacketType; ++type) {
        const uint32_t size = StorePacketSize(type);
        if (size == 0 || type == MPS_CONN_LEAVE || type == MPS_NEW_USER) continue;
        // Packets start zero-filled at their catalogue size, with the type in byte 0 and the
        // player in byte 1; the types handled below place the player elsewhere or need real
        // contents.
        Packet packet(size, 0);
        packet[0] = static_cast<uint8_t>(type);
        packet[1] = playerId;
        if (type == MPS_RACE_CONTROL) {
            // The subtype sits in byte 1 here, which moves the player to byte 2. One type yields
            // 13 packets.
            for (uint8_t subtype = 0; subtype <= 12; ++subtype) packets.push_back({17, subtype, playerId, 1});
            continue;
        }
        if (type == MPS_GRID_EDIT) {
            // Both player bytes name the owner, so the verdict turns on the sender alone.
            for (uint8_t kind : {1, 0}) packets.push_back({11, kind, playerId, playerId});
            continue;
        }
        // Read low byte first, 0x10 0x27 is 10000 and 0x30 0x75 is 30000.
        if (type == MPS_LAP) packet = {39, playerId, 3, 0, 0x10, 0x27, 0, 0, 0x30, 0x75, 0, 0};
        if (type == MPS_TIME_PENALTY) packet = {50, playerId, 30, 3};
        if (type == MPS_RACE_LENGTH) packet = {28, 0, 9, 0};
        packets.push_back(packet);
    }
    return packets;
}

TEST(StoreAuthority, HostAndGuestRefuseTheSamePacketsAndAgree) {
    std::vector<bool> verdicts[2];
    uint32_t hashes[2] = {};
    // One Session takes the whole run of packets, so effects pile up and a single differing
    // verdict early on can also show in the final hash.
    for (int32_t own : {0, 1}) {
        Session session(own);
        const std::vector<Packet> packets = EveryPacket(session.ownerPlayer);
        for (int32_t phase = 0; phase < 2; ++phase) {
            // The live pass follows the idle one in the same session and repeats the same packets,
            // as the gate may answer differently during a race.
            if (phase == 1) {
                g_sessionState = SESSION_STATE_LIVE;
                g_sessionKind = SESSION_RACE;
                g_raceState->step = 1000;
            }
            for (const Packet& packet : packets)
                for (int32_t from : {1, 2}) verdicts[own].push_back(session.Run(from, packet));
        }
        hashes[own] = RaceHash();
    }
    // Compared entry by entry; both runs push verdicts in the same order of phase, packet and
    // sender, so equal indexes mean the same attempt.
    EXPECT_EQ(verdicts[0], verdicts[1]);
    EXPECT_EQ(hashes[0], hashes[1]);
    // Two machines that let everything through would agree as well, hence the demand for more than
    // 40 refusals.
    EXPECT_GT(std::count(verdicts[0].begin(), verdicts[0].end(), false), 40);
}

// Connection 2 sends packets that name the player of connection 1. The templates hold 0 where the
// player id belongs, and it is filled in per session because ids are known only once the players
// exist.
TEST(StoreAuthority, AGuestCannotActForAnotherConnectionsPlayer) {
    const std::vector<std::pair<const char*, std::vector<Packet>>> attempts = {
        {"lap", {{39, 0, 5, 0, 0x10, 0x27, 0, 0, 0x30, 0x75, 0, 0}}},
        {"time penalty", {{50, 0, 30, 3}}},
        {"penalty", {{66, 0, PENALTY_STOP_GO, 3}}},
        {"reset", {{80, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}}},
        {"race exit", {{17, 9, 0, 1}}},
        {"spectate", {{17, 7, 0, 0}}},
        {"grid swap", {{11, 1, 0, 0}}},
    };
    for (const auto& [name, packets] : attempts) {
        for (int32_t own : {0, 1}) {
            Session session(own);
            g_sessionState = SESSION_STATE_LIVE;
            g_sessionKind = SESSION_RACE;
            g_raceState->step = 1000;
            g_raceState->raceLength = 5;
            // Taken after the state and kind are set, because the hash includes both.
            const uint32_t before = RaceHash();
            for (Packet packet : packets) {
                // Types 17 and 11 carry the player in byte 2, the others in byte 1: {17, 9, 0, 1}
                // becomes {17, 9, owner, 1}. The loop works on a copy, so the second machine
                // starts from the same template.
                packet[packet[0] == 17 || packet[0] == 11 ? 2 : 1] = session.ownerPlayer;
                // The swap partner is the host's player, so neither of the two belongs to the
                // sender.
                if (packet[0] == 11) packet[3] = session.hostPlayer;
                EXPECT_FALSE(session.Run(2, packet)) << name;
            }
            EXPECT_EQ(RaceHash(), before) << name << " on machine " << own;
            EXPECT_EQ(g_raceState->playerCount, 3) << name;
        }
    }
}

TEST(StoreAuthority, AGuestChoosesTheRaceLengthOnlyWhenTheHostLetsIt) {
    struct Case {
        int32_t state;
        uint32_t raceFlags;
        bool taken;
    };
    // The flag alone is not enough: the third case has it set, but the session is live.
    const Case cases[] = {{SESSION_STATE_IDLE, kRaceFlagGuestsChooseTrack, true},
                          {SESSION_STATE_IDLE, 0, false},
                          {SESSION_STATE_LIVE, kRaceFlagGuestsChooseTrack, false}};
    for (const Case& c : cases) {
        for (int32_t own : {0, 1}) {
            Session session(own);
            g_sessionState = c.state;
            g_multiplayer.raceFlags = c.raceFlags;
            session.Run(2, {MPS_RACE_LENGTH, 0, 12, 0});
            // A refused packet leaves 5, the length already in place when the Session is built.
            EXPECT_EQ(g_raceState->raceLength, c.taken ? 12 : 5) << c.state << " " << c.raceFlags;
            session.Run(0, {MPS_RACE_LENGTH, 0, 20, 0}); // the host always may
            EXPECT_EQ(g_raceState->raceLength, 20);
        }
    }
}

} // namespace
} // namespace qv
