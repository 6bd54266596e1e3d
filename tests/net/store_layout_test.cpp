// Layout packets through the store loop and its sender rule, on a small road
// with a cone offered to layouts: what a connection without the admin mark
// sends changes nothing on any machine, and a layout shared by this machine
// comes back through its own ring with the race length of its file.
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_layout.h"
#include "net/store_send.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/store_loop.h"
#include "tests/support/test_world.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace qv {
namespace {

using Packet = std::vector<uint8_t>;

// Three connections (host 0 with the admin mark, guests 1 and 2), the
// machine under test at `own`, and the road loaded.
struct LayoutSession {
    test::GameFolder folder;
    test::StoreLoop loop;
    World world;
    uint8_t cone = 0;

    explicit LayoutSession(int32_t own) : loop(3, own) {
        test::TestWorld source = test::RoadTestWorld();
        cone = static_cast<uint8_t>(source.AddLayoutConeShape("cone"));
        source.WriteFiles(folder);
        std::filesystem::create_directories(folder.Path() / "data" / "layout");
        EXPECT_EQ(test::LoadTestWorld(world), LOAD_FINISHED);
        g_racePath.worldLoaded = true;
        g_racePath.closedLap = true;
        g_raceState->raceLength = g_raceSetup.raceLength = 5;
    }
    ~LayoutSession() {
        StopLayoutTransfer();
        g_layout = {};
    }

    Packet Cone(int32_t yMetres) const {
        Packet bytes(8);
        LayoutObject{0, static_cast<int16_t>(yMetres * 16), 0, 0, cone, 128}.Pack(bytes.data());
        return bytes;
    }
    Packet Edit(LayoutEditKind kind, int32_t yMetres) const {
        Packet packet{MPS_LAYOUT_OBJECT, kind, 0, 0};
        const Packet record = Cone(yMetres);
        packet.insert(packet.end(), record.begin(), record.end());
        return packet;
    }
    Packet Chunk(int32_t yMetres) const {
        Packet packet(kLayoutChunkPacketSize, 0);
        packet[0] = MPS_LAYOUT_CHUNK;
        packet[1] = 1;
        packet[2] = 1;
        const Packet record = Cone(yMetres);
        std::copy(record.begin(), record.end(), packet.begin() + 4);
        return packet;
    }
    // Runs the packet from connection `from`; what this machine queued in
    // answer goes to the others, not into this test.
    void Run(int32_t from, const Packet& packet) {
        loop.Receive(from, {packet});
        ResetStoreBlock();
    }
};

TEST(StoreAuthority, LayoutPacketsWithoutAdminRightChangeNothingAnywhere) {
    for (int32_t own : {0, 1}) {
        LayoutSession session(own);
        const Packet packets[] = {session.Edit(LAYOUT_EDIT_ADD, 5),
                                  session.Chunk(10),
                                  {MPS_RACE_LAPS, 9, 0, 0},
                                  {MPS_RACE_LENGTH, 0, 12, 0}};
        for (const Packet& packet : packets) session.Run(2, packet);
        EXPECT_EQ(session.world.layoutObjectCount, 0) << "machine " << own;
        EXPECT_EQ(g_raceState->raceLength, 5) << "machine " << own;

        // A guest the host made an admin, and the host itself, may.
        g_connections.connections[2].admin = 1;
        session.Run(2, session.Edit(LAYOUT_EDIT_ADD, 5));
        session.Run(2, session.Chunk(10));
        session.Run(0, {MPS_RACE_LAPS, 9, 0, 0});
        EXPECT_EQ(session.world.layoutObjectCount, 2) << "machine " << own;
        EXPECT_EQ(g_raceState->raceLength, 9) << "machine " << own;

        // A clear from a guest without the mark leaves the layout; the host's clears it.
        g_connections.connections[2].admin = 0;
        session.Run(2, session.Edit(LAYOUT_EDIT_CLEAR, 0));
        EXPECT_EQ(session.world.layoutObjectCount, 2) << "machine " << own;
        session.Run(0, session.Edit(LAYOUT_EDIT_CLEAR, 0));
        EXPECT_EQ(session.world.layoutObjectCount, 0) << "machine " << own;
    }
}

TEST(StoreAuthority, ASharedLayoutComesBackThroughTheOwnRingWithItsRaceLength) {
    LayoutSession session(0);
    // The program's sink: a shared layout goes out through the store.
    struct ProgramSink {
        LayoutPacketSink* previous = SetLayoutPacketSink(&StoreLayoutPacketSink());
        ~ProgramSink() { SetLayoutPacketSink(previous); }
    } sink;
    g_connections.count = 1; // single player
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(AddLayoutObject({static_cast<int16_t>((i % 4 - 2) * 16), static_cast<int16_t>(i / 4 * 48),
                                     0, 0, session.cone, 128},
                                    false, false, nullptr, nullptr, 0));
    ASSERT_TRUE(
        AddLayoutObject({0, 16, 0, 0x80, 0, 128}, false, true, nullptr, nullptr, 0)); // start position
    g_raceSetup.raceLength = 3;
    ASSERT_TRUE(SaveLayout("HA1_store"));
    RemoveLayoutRecord({0, 16, 0, 0x80, 0, 128});
    g_raceState->results[0].total = 100;
    g_raceState->resultCount = 1;
    g_raceState->raceLength = g_raceSetup.raceLength = 7;

    ASSERT_TRUE(LoadAndShareLayout("HA1_store"));
    // Nothing applies before the packets come back out of the ring.
    EXPECT_EQ(session.world.layoutObjectCount, 20);
    EXPECT_EQ(g_layout.loadMark, 2);
    session.loop.RunFrames(10);
    EXPECT_EQ(session.world.layoutObjectCount, 21);
    EXPECT_TRUE(g_layout.markers.hasStartPosition);
    EXPECT_TRUE(g_racePath.layoutStart);    // the race starts from the layout's start position
    EXPECT_EQ(g_layout.loadMark, 0);        // "track loaded" came back
    EXPECT_EQ(g_raceState->resultCount, 0); // the clear cleared the results
    EXPECT_EQ(g_raceState->raceLength, 3);  // the file's race length, sent as a race-length packet
    EXPECT_EQ(g_raceSetup.raceLength, 3);
}

} // namespace
} // namespace qv
