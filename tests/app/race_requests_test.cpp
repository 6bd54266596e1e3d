// A driver's requests through the store loop: control flags and driver
// changes sent only when they change, the key guard and the wait for a
// connecting guest, a guest's request gap, the refusals of joining,
// qualifying, pitting and restarting, and the host taking a car beyond a
// guest's limit straight out of the race again.
#include "core/data_file.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_command.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/tcp_link.h"
#include "net/replay/spr_reader.h"
#include "net/replay/spr_recorder.h"
#include "platform/files.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/message_area.h"
#include "tests/support/store_loop.h"
#include "tests/support/test_world.h"
#include "vehicle/car_object.h"
#include "world/race_random.h"
#include "world/wind.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::StoreLoop;
using Packet = std::vector<uint8_t>;

// The packets this machine has queued for its next block.
std::vector<Packet> Queued() {
    std::vector<Packet> packets;
    for (uint32_t at = kStoreBlockHeader; at < g_storeBlock.offset;) {
        const uint32_t length = g_storeBlock.bytes[at];
        packets.emplace_back(g_storeBlock.bytes.begin() + at + 1,
                             g_storeBlock.bytes.begin() + at + 1 + length);
        at += length + 1;
    }
    return packets;
}

// One machine's race with the local driver "Ann" in an H-pattern car.
struct RequestRace {
    test::GameFolder folder;
    StoreLoop loop;
    uint8_t own = 0;
    bool wasHost = g_netTransport.isHost; // put back at the end: a test may play the guest

    explicit RequestRace(int32_t connections = 1, int32_t ownIndex = 0) : loop(connections, ownIndex) {
        g_settings = {};
        g_driverProfile = DriverProfile{};
        g_gameClock.gameMs = 100000;
        g_falseStartFlag = false; // as a session's start clears it: an earlier race's may be left
        CopyStringPadded(g_settings.selectedCar, "Tamber 2.0", sizeof g_settings.selectedCar);
        CopyStringPadded(g_settings.plyName, "Ann", sizeof g_settings.plyName);
        CopyStringPadded(g_connections.connections[ownIndex].playerName, "Ann", kPlayerNameSize);
        own = loop.AddPlayer(ownIndex, "Ann", PLAYER_LOCAL_HUMAN);
        SetPlayerControlFlags(*g_raceState->FindPlayerById(own));
        ResetHostActions();
        ClearMessageLines();
    }
    ~RequestRace() {
        g_settings = {};
        g_driverProfile = DriverProfile{};
        g_falseStartFlag = false;
        g_gameClock.gameMs = 0;
        g_netTransport.isHost = wasHost;
        ClearMessageLines();
    }
    RacePlayer& Own() { return *g_raceState->FindPlayerById(own); }
    // Runs this machine's queued packets.
    void Run() { loop.Receive(g_connections.ownIndex, {}); }
};

TEST(RaceRequests, ControlFlagsGoToEveryMachineOnlyWhenTheyChange) {
    RequestRace race;
    g_driverProfile.brakeHelpOther = g_driverProfile.autoGearShift = 0;
    g_driverProfile.clutchHSequential = 1;
    SetPlayerControlFlags(race.Own());
    EXPECT_EQ(race.Own().join.flags & kPlayerControlFlagMask, 0x200);

    RunTextCommand("/shifter sequential", ORIGIN_TYPED, false);
    EXPECT_TRUE(Queued().empty()); // nothing changed
    RunTextCommand("/shifter auto", ORIGIN_TYPED, false);
    ASSERT_EQ(Queued(), (std::vector<Packet>{{MPS_CAR_FLAGS, race.own, 0x08, 0x02}}));
    EXPECT_EQ(race.Own().join.flags & kPlayerControlFlagMask, 0x200); // not before it comes back
    race.Run();
    EXPECT_EQ(race.Own().join.flags & kPlayerControlFlagMask, 0x208);

    RunTextCommand("/shifter sequential", ORIGIN_TYPED, false);
    RunTextCommand("/autoclutch 0", ORIGIN_TYPED, false);
    race.Run();
    EXPECT_EQ(race.Own().join.flags & kPlayerControlFlagMask, 0);
}

TEST(RaceRequests, APlayerCommandRenamesTheDriverUnlessAnotherDriverHasTheName) {
    RequestRace race(2, 0);
    std::filesystem::create_directories(race.folder.Path() / "data" / "misc");
    for (const char* name : {"Bob", "Cid", "Ann"}) {
        CopyStringPadded(g_settings.plyName, name, sizeof g_settings.plyName);
        ASSERT_TRUE(SaveDriverProfile());
    }
    CopyStringPadded(g_connections.connections[1].playerName, "^1CID", kPlayerNameSize);

    RunTextCommand("/player Bob", ORIGIN_TYPED, false);
    race.Run();
    EXPECT_EQ(test::LiveLineTexts().back(), "Ann^8 renamed to Bob");
    EXPECT_STREQ(g_connections.connections[0].playerName, "Bob");
    EXPECT_STREQ(race.Own().join.name.data(), "Bob");

    // Another connection's driver: colour codes and case do not make a new name.
    ClearMessageLines();
    RunTextCommand("/player Cid", ORIGIN_TYPED, false);
    EXPECT_TRUE(Queued().empty());
    EXPECT_STREQ(g_settings.plyName, "Bob");
    EXPECT_EQ(test::LiveLineTexts().back(), "Can't have the same name as another driver");
}

TEST(RaceRequests, KeyRequestsAreGuardedAndWaitForAConnectingGuest) {
    RequestRace race;
    EXPECT_TRUE(RequestHostAction(HOST_ACTION_END_RACE, true));
    EXPECT_EQ(Queued().size(), 1u);
    g_gameClock.gameMs += 999;
    EXPECT_FALSE(RequestHostAction(HOST_ACTION_END_RACE, true));
    EXPECT_EQ(Queued().size(), 1u);
    g_gameClock.gameMs += 1;
    g_netFrames.guestConnecting = true;
    EXPECT_TRUE(RequestHostAction(HOST_ACTION_SPECTATE, true));
    EXPECT_TRUE(HostActionPending());
    EXPECT_EQ(Queued().size(), 1u);
    RunPendingHostAction(); // still connecting
    EXPECT_EQ(Queued().size(), 1u);
    g_netFrames.guestConnecting = false;
    RunPendingHostAction();
    EXPECT_FALSE(HostActionPending());
    EXPECT_EQ(Queued().back(), (Packet{MPS_RACE_CONTROL, 7, race.own, 0}));
}

TEST(RaceRequests, RaceKeysNeedTheHostOrADriverInTheRace) {
    {
        RequestRace race; // the host, with a driver
        EXPECT_TRUE(RequestRaceAction(HOST_ACTION_END_RACE));
        EXPECT_EQ(Queued().back(), (Packet{MPS_RACE_CONTROL, 0, 0, 0}));
    }
    RequestRace race(2, 1); // a guest whose driver then leaves the race
    g_raceState->RemovePlayer(g_raceState->FindSlotIndexById(race.own));
    EXPECT_FALSE(RequestRaceAction(HOST_ACTION_RESTART));
    EXPECT_EQ(test::LiveLineTexts(), (std::vector<std::string>{"No vote - no local drivers in race"}));
}

TEST(RaceRequests, AGuestAsksAtMostOncePer4000Ms) {
    RequestRace race(2, 1);
    EXPECT_TRUE(RequestEndRace());
    g_gameClock.gameMs += 3999;
    EXPECT_FALSE(RequestRestart());
    g_gameClock.gameMs += 1;
    EXPECT_TRUE(RequestRestart());
    EXPECT_EQ(Queued(), (std::vector<Packet>{{MPS_RACE_CONTROL, 0, 0, 0}, {MPS_RACE_CONTROL, 1, 0, 0}}));
}

TEST(RaceRequests, Refusals) {
    RequestRace race;
    g_raceSetup.qualifyingMinutes = 10;
    g_raceState->raceLength = g_raceSetup.raceLength = 5;
    g_racePath.closedLap = true;
    const auto refusal = [](bool (*request)()) {
        ClearMessageLines();
        EXPECT_FALSE(request());
        const std::vector<std::string> lines = test::LiveLineTexts();
        return lines.empty() ? std::string() : lines.back();
    };
    g_racePath.layoutStart = true;
    EXPECT_EQ(refusal(RequestQualify), "Can't qualify - Autocross");
    g_racePath.layoutStart = false;
    g_raceState->raceLength = 0;
    EXPECT_EQ(refusal(RequestQualify), "Can't qualify - Practice session");
    g_raceState->raceLength = 5;
    g_raceSetup.qualifyingMinutes = 0;
    EXPECT_EQ(refusal(RequestQualify), "Can't qualify - Not enabled");

    EXPECT_EQ(refusal(TryJoinRace), "Driver already in race");
    g_raceState->RemovePlayer(0);
    g_falseStartFlag = true;
    EXPECT_EQ(refusal(TryJoinRace), "FALSE START");
    g_falseStartFlag = false;
    g_singlePlayerLimit = 0;
    EXPECT_EQ(refusal(TryJoinRace), "Race is full");
    g_singlePlayerLimit = kSinglePlayerLimit;
    g_netFrames.guestConnecting = true;
    EXPECT_EQ(refusal(RequestSpectate), "Can't spectate - a guest is connecting");
    EXPECT_EQ(refusal(RequestPits), "Can't enter pits - a guest is connecting");
    EXPECT_TRUE(Queued().empty());
}

TEST(RaceRequests, PitsWithAnotherDriversCarAndARestartOfALayoutRunSpectateFirst) {
    RequestRace race;
    race.loop.GiveCar(race.own);
    EXPECT_TRUE(RequestPits());
    std::memcpy(g_driverProfile.plate.data(), "OTHER", 5);
    EXPECT_TRUE(RequestPits());
    EXPECT_EQ(Queued(), (std::vector<Packet>{{MPS_TO_PITS, 0, 0, 0}, {MPS_RACE_CONTROL, 7, race.own, 0}}));

    ResetStoreBlock();
    race.loop.AddPlayer(0, "Bot", PLAYER_LOCAL_AI);
    g_sessionState = SESSION_STATE_LIVE;
    g_racePath.layoutStart = true;
    EXPECT_TRUE(RequestRestart());
    EXPECT_TRUE(g_restartAfterSpectate);
    EXPECT_EQ(Queued(), (std::vector<Packet>{{MPS_RACE_CONTROL, 7, race.own, 0}}));
    g_sessionState = SESSION_STATE_IDLE;
}

// The store packets of the closed single-player recording, type and first byte each.
std::vector<Packet> RecordedStorePackets() {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile("data/spr/temp_spr.spr", bytes));
    DataFile file;
    SprHeader header;
    std::vector<Packet> packets;
    const char* error = nullptr;
    if (OpenSprImage(file, bytes.data(), bytes.size(), header, &error) != SPR_OPEN_OK) {
        ADD_FAILURE() << "the recording is refused: " << (error ? error : "") << ", " << bytes.size() << " bytes";
        return packets;
    }
    SprRecord record;
    SprReadResult result = SPR_READ_RECORD;
    while ((result = ReadSprRecord(file, header.playerCount, record)) == SPR_READ_RECORD)
        if (record.kind == SPR_STORE) packets.push_back({record.packet[0], record.packet[1]});
    EXPECT_EQ(result, SPR_READ_END) << "the recording is closed";
    return packets;
}

// Going to the pits and to the spectators are the interface's, between
// steps: the recording holds them, a replay's interface queues nothing, and
// the recorded packet pits the driver during playback as in the race.
TEST(RaceRequests, PitsAndSpectatingAreRecordedAndAReplayCarriesThemOut) {
    RequestRace race;
    race.loop.GiveCar(race.own);
    // What the file's reader asks of a race: a track of the table, the catalogue's cars.
    CopyStringPadded(g_raceState->trackName.data(), "Harbour Ring", g_raceState->trackName.size());
    RacePlayer& ann = *g_raceState->FindPlayerById(race.own);
    CopyStringPadded(ann.carChoice.carName.data(), "Tamber 2.0", ann.carChoice.carName.size());
    ASSERT_TRUE(StartSprRecording());
    EXPECT_TRUE(RequestPits());
    EXPECT_TRUE(RequestSpectate());
    CloseSprFile();
    EXPECT_EQ(RecordedStorePackets(), (std::vector<Packet>{{MPS_TO_PITS, 0}, {MPS_RACE_CONTROL, 7}}));

    ResetStoreBlock();
    g_sessionState = SESSION_STATE_REPLAY;
    EXPECT_TRUE(RequestPits());
    EXPECT_TRUE(Queued().empty());
    race.loop.Receive(0, {{MPS_TO_PITS, 0, 0, 0}});
    EXPECT_EQ(ann.car, nullptr);
    EXPECT_NE(ann.join.flags & kPlayerFlagInPits, 0);
    g_sessionState = SESSION_STATE_IDLE;
}

// A single-player replay keeps the players its race started with: a driver
// joining the running race ends the recording there, and the file reads to
// its end record.
TEST(RaceRequests, AJoinDuringTheRaceEndsTheSinglePlayerRecording) {
    RequestRace race;
    race.loop.GiveCar(race.own);
    CopyStringPadded(g_raceState->trackName.data(), "Harbour Ring", g_raceState->trackName.size());
    RacePlayer& ann = *g_raceState->FindPlayerById(race.own);
    CopyStringPadded(ann.carChoice.carName.data(), "Tamber 2.0", ann.carChoice.carName.size());
    g_sessionState = SESSION_STATE_LIVE;
    g_sessionKind = SESSION_RACE;
    ASSERT_TRUE(StartSprRecording());
    RunTextCommand("/spec", ORIGIN_TYPED, false);
    race.Run();
    EXPECT_TRUE(SprRecordingActive()) << "spectating is recorded";
    g_sessionState = SESSION_STATE_LIVE; // this race has no other car: the game runs on as a race with AI cars does
    CopyStringPadded(g_settings.selectedCar, "Tamber 2.0", sizeof g_settings.selectedCar);
    g_netTransport.isHost = true;
    RunTextCommand("/join", ORIGIN_TYPED, false);
    g_netTransport.isHost = false;
    race.Run();
    ASSERT_NE(g_raceState->FindLocalHuman(), nullptr);
    EXPECT_FALSE(SprRecordingActive());
    EXPECT_EQ(RecordedStorePackets(), (std::vector<Packet>{{MPS_RACE_CONTROL, 7}}));
    g_sessionState = SESSION_STATE_IDLE;
    g_sessionKind = SESSION_NONE;
}

TEST(RaceRequests, APlayerBeyondAGuestsCarLimitJoinsAndLeavesAtOnce) {
    RequestRace race(2, 0);
    g_multiplayer.hosting = true;
    g_settings.carsPerGuest = 1;
    const uint8_t guest = race.loop.AddPlayer(1, "Gus", PLAYER_LOCAL_HUMAN);
    g_sessionState = SESSION_STATE_LIVE;
    g_sessionKind = SESSION_RACE;
    ClearMessageLines();
    const uint8_t extra = race.loop.AddPlayer(1, "Gus AI", PLAYER_LOCAL_AI);
    ASSERT_NE(g_raceState->FindPlayerById(extra), nullptr);
    race.Run();
    EXPECT_EQ(g_raceState->FindPlayerById(extra), nullptr);
    EXPECT_NE(g_raceState->FindPlayerById(guest), nullptr);
    EXPECT_EQ(g_raceState->playerCount, 2);
    g_sessionState = SESSION_STATE_IDLE;
}

// "/spec" and "/join" typed during a race: the driver leaves through the
// store, and joins again by asking the host, whose answer adds it through
// the store; each refuses what cannot be.
TEST(RaceRequests, SpecAndJoinTakeTheDriverOutOfTheRaceAndBackIn) {
    RequestRace race;
    g_sessionState = SESSION_STATE_LIVE;
    g_sessionKind = SESSION_RACE;
    const auto reply = [](const char* line) {
        ClearMessageLines();
        RunTextCommand(line, ORIGIN_TYPED, false);
        const std::vector<std::string> lines = test::LiveLineTexts();
        return lines.empty() ? std::string() : lines.back();
    };
    EXPECT_EQ(reply("/join"), "Driver already in race");
    EXPECT_TRUE(Queued().empty());

    RunTextCommand("/spec", ORIGIN_TYPED, false);
    EXPECT_EQ(Queued(), (std::vector<Packet>{{MPS_RACE_CONTROL, 7, race.own, 0}}));
    race.Run();
    EXPECT_EQ(g_raceState->FindLocalHuman(), nullptr);
    EXPECT_EQ(reply("/spec"), "Driver is not in race");

    g_settings.selectedCar[0] = '\0';
    EXPECT_EQ(reply("/join"), "No car selected");
    CopyStringPadded(g_settings.selectedCar, "Tamber 2.0", sizeof g_settings.selectedCar);
    g_netTransport.isHost = true; // the request goes to this machine's own host side
    RunTextCommand("/join", ORIGIN_TYPED, false);
    g_netTransport.isHost = false;
    race.Run();
    ASSERT_NE(g_raceState->FindLocalHuman(), nullptr);
    EXPECT_STREQ(g_raceState->FindLocalHuman()->join.name.data(), "Ann");
    g_sessionState = SESSION_STATE_IDLE;
    g_sessionKind = SESSION_NONE;
}

TEST(RaceRequests, AGuestsSeedsRequestGetsTheBaseWindAgainOnEveryMachine) {
    RequestRace race(2, 0);
    test::RoadTestWorld().WriteFiles(race.folder);
    World world;
    ASSERT_EQ(test::LoadTestWorld(world), LOAD_FINISHED);
    SetWind(5, 1);
    for (int32_t i = 0; i < 200; ++i) StepWind();
    ASSERT_NE(g_wind.strength, 5.0f);
    const uint32_t sent = g_storeBlock.blockCounter;
    HandleRaceSeedsRequest(nullptr, 4, 1); // only while the race runs
    EXPECT_EQ(g_storeBlock.blockCounter, sent);

    g_sessionState = SESSION_STATE_LIVE;
    HandleRaceSeedsRequest(nullptr, 4, 1);
    race.Run();
    EXPECT_EQ(g_wind.strength, 5.0f);
    EXPECT_EQ(g_wind.direction, 1.0f);
    EXPECT_EQ(g_raceRandom, g_gameClock.seed & 0xFFFF);
    g_sessionState = SESSION_STATE_IDLE;
    ClearWind();
}

TEST(RaceSetupTexts, LengthQualifyingAndWind) {
    const std::vector<std::pair<int32_t, std::string>> lengths = {
        {0, "practice"},         {1, "race 1 lap"},    {100, "race 100 laps"}, {101, "race 110 laps"},
        {190, "race 1000 laps"}, {191, "race 1 hour"}, {238, "race 48 hours"},
    };
    for (const auto& [code, text] : lengths) EXPECT_EQ(FormatRaceLengthText(code), text) << code;
    EXPECT_EQ(FormatQualifyText(0), "no qualify");
    EXPECT_EQ(FormatQualifyText(1), "qual 1 min");
    EXPECT_EQ(FormatQualifyText(20), "qual 20 mins");
    EXPECT_EQ(FormatWindText(0), "no wind");
    EXPECT_EQ(FormatWindText(1), "low wind");
    EXPECT_EQ(FormatWindText(2), "high wind");
}

} // namespace
} // namespace qv
