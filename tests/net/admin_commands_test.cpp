// The host's admin words: who may use which, the limits they clamp to, the
// words for the host's own files, the name-and-number argument, and the
// race-control words acting on a named driver through the store.
#include "core/message_table.h"
#include "core/settings.h"
#include "net/admin_commands.h"
#include "net/connections.h"
#include "net/join_handshake.h"
#include "net/multiplayer_options.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/store_ring.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "tests/support/net_fixture.h"
#include "tests/support/store_loop.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv {
namespace {

// A host with two guests: connection 0 is the host itself, 1 a guest with admin rights and 2 a
// guest without. The tests tell by these numbers who sends a word.
class AdminCommands : public test::MemoryNetTest {
protected:
    void SetUp() override {
        MemoryNetTest::SetUp();
        // Copied before the ASSERT below: if the session does not start, SetUp returns early, but
        // TearDown still runs and writes these copies back.
        savedSettings = g_settings;
        savedOptions = g_multiplayerOptions;
        ResetJoinHandshake();
        ASSERT_TRUE(StartNetSession(true, "127.0.0.1", "0"));
        ResetNetGame(3, 0);
        // The connections are filled in after ResetNetGame, as a later reset could wipe them.
        g_connections.connections[1].id = 4;
        g_connections.connections[1].admin = 1;
        std::strcpy(g_connections.connections[1].playerName, "Admin");
        g_connections.connections[2].id = 5;
        std::strcpy(g_connections.connections[2].playerName, "Guest");
        g_multiplayer.gameActive = true;
        g_multiplayer.raceFlags = 0; // guests may not choose the track
    }
    // The commands write to the real global settings, so these are restored here, before the base
    // class takes down what its own SetUp made.
    void TearDown() override {
        ResetNetGame(0, 0);
        g_multiplayer = {};
        g_settings = savedSettings;
        g_multiplayerOptions = savedOptions;
        ResetJoinHandshake();
        MemoryNetTest::TearDown();
    }
    ConfigSettings savedSettings;
    MultiplayerOptions savedOptions;
};

// Takes the expected wording from the message table, so a changed text there does not break these
// tests.
std::string Refusal(int32_t number) {
    return GetNumberedDefaultText(number);
}

TEST_F(AdminCommands, WhoMayUseWhichWord) {
    struct Case {
        const char* line;
        int32_t connection;
        CommandOrigin origin;
        AdminCommandResult result;
        // Left empty where the word succeeds or is no command, as it is then not compared.
        std::string error; // when failed
    };
    const std::string noRights = "You do not have admin rights";
    const std::string localOnly = "Command is for local use only";
    // The same "/maxguests 6" fails from connection 2 and works from 1, which shows the admin flag
    // at work. For the host's files the origin decides and not the connection: "/hrun start" is
    // refused on connection 0 when it came from a network peer, and the admin guest may not use
    // "/welcome". Even typed at the host, a path with ".." is refused as a bad parameter.
    const Case cases[] = {
        {"/me waves", 2, ORIGIN_NETWORK_PEER, ADMIN_NOT_A_COMMAND, ""},
        {"/laps 9", 2, ORIGIN_NETWORK_PEER, ADMIN_FAILED, noRights},
        {"/maxguests 6", 2, ORIGIN_NETWORK_PEER, ADMIN_FAILED, noRights},
        {"/maxguests 6", 1, ORIGIN_NETWORK_PEER, ADMIN_DONE, ""},
        {"/ndebug yes", 0, ORIGIN_TYPED, ADMIN_DONE, ""},
        {"/ndebug maybe", 0, ORIGIN_TYPED, ADMIN_FAILED, Refusal(MSGNUM_PARAMETER_INVALID)},
        {"/maxguests", 0, ORIGIN_TYPED, ADMIN_FAILED, Refusal(MSGNUM_NEEDS_PARAMETER)},
        // The host's files: its own keyboard, console and scripts alone.
        {"/welcome cfg.txt", 1, ORIGIN_NETWORK_PEER, ADMIN_FAILED, localOnly},
        {"/hlog admin.log", 0, ORIGIN_RACELINK, ADMIN_FAILED, localOnly},
        {"/hrun start", 0, ORIGIN_NETWORK_PEER, ADMIN_FAILED, localOnly},
        {"/tracks list.txt", 0, ORIGIN_MASTER_SERVER, ADMIN_FAILED, localOnly},
        {"/hrun ../../etc/passwd", 0, ORIGIN_TYPED, ADMIN_FAILED, Refusal(MSGNUM_PARAMETER_INVALID)},
        {"/tracks ../tracks.txt", 0, ORIGIN_TYPED, ADMIN_FAILED, Refusal(MSGNUM_PARAMETER_INVALID)},
        // "i" hands its text to the RaceLink programs; the master words need a master server.
        {"/i hello", 2, ORIGIN_NETWORK_PEER, ADMIN_DONE, ""},
        {"/i", 0, ORIGIN_TYPED, ADMIN_FAILED, Refusal(MSGNUM_NEEDS_PARAMETER)},
        {"/m hello", 2, ORIGIN_NETWORK_PEER, ADMIN_DONE, ""},
        {"/frobnicate", 0, ORIGIN_TYPED, ADMIN_FAILED, Refusal(MSGNUM_UNKNOWN_COMMAND)},
        {"/save_mpr race", 0, ORIGIN_TYPED, ADMIN_FAILED, Refusal(MSGNUM_FILE_NOT_FOUND)},
    };
    // Emptied first, so that the check after the loop shows whether a refused "/tracks" left its
    // argument behind.
    g_multiplayerOptions.trackListFile[0] = '\0';
    for (const Case& c : cases) {
        EXPECT_EQ(RunAdminCommand(c.line, c.connection, c.origin), c.result) << c.line << " from " << c.connection;
        if (c.result == ADMIN_FAILED) {
            EXPECT_EQ(std::string(AdminErrorText()), c.error) << c.line;
        }
    }
    EXPECT_STREQ(g_multiplayerOptions.trackListFile, "") << "a refused track list is not kept";
}

TEST_F(AdminCommands, LimitsAreClampedIntoTheirRanges) {
    struct Case {
        const char* line;
        // Points at the global the word changes. Several rows share one field, so it has to be
        // read right after its own command.
        const int32_t* value;
        int32_t expected;
    };
    // The word counts guests while maxConns counts the host too, so 6 gives 7, and 0 gives 2
    // because one guest is the least. Out-of-range numbers are pulled to the nearest limit and
    // still report success. The words "ban" and "reverse" are stored as the number 2.
    const Case cases[] = {
        {"/maxguests 6", &g_settings.maxConns, 7},
        {"/maxguests 0", &g_settings.maxConns, 2},
        {"/maxguests 999", &g_settings.maxConns, kMaxConnections},
        {"/carsmax 0", &g_settings.carsInRace, 1},
        {"/carsmax 99", &g_settings.carsInRace, kMaxRacePlayers},
        {"/carshost 9", &g_settings.carsPerHost, kMaxLocalPlayersPerConn},
        {"/carsguest -3", &g_settings.carsPerGuest, 0},
        {"/pps 1", &g_settings.packsPerSec, 3},
        {"/rstmin 99999", &g_multiplayerOptions.restartMinSeconds, 300},
        {"/rstend -5", &g_multiplayerOptions.restartEndSeconds, 0},
        {"/autokick ban", &g_settings.autoKick, 2},
        {"/start reverse", &g_settings.raceStart, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunAdminCommand(c.line, 0), ADMIN_DONE) << c.line << ": " << AdminErrorText();
        EXPECT_EQ(*c.value, c.expected) << c.line;
    }
    // Admin slots never take every place.
    RunAdminCommand("/maxguests 4", 0);
    // Four guests make maxConns 5, so the 10 asked for is cut to 5 - 2 = 3: the host's place and
    // one for an ordinary guest are kept back.
    RunAdminCommand("/adminslots 10", 0);
    EXPECT_EQ(g_settings.adminSlots, g_settings.maxConns - 2);
    // Unlike the limits above, a choice that is not on the list is refused and not moved to the
    // nearest one.
    for (const char* refused : {"/autokick sometimes", "/start backwards", "/autosave 3"})
        EXPECT_EQ(RunAdminCommand(refused, 0), ADMIN_FAILED) << refused;
}

TEST_F(AdminCommands, ANameAndANumber) {
    struct Case {
        const char* argument;
        int32_t error;
        const char* name;
        int32_t number;
    };
    // The number is the last word and the name is everything before it, so a name may contain
    // blanks, and the extra blank before 12 is not part of it. In "^312" the "^3" is the colour
    // code and 12 the number. Seven digits are too many for a number. A name of two letters is too
    // short and one of 24 too long.
    const Case cases[] = {
        {"BarD 1", 0, "BarD", 1},
        {"Bar D  12", 0, "Bar D", 12},
        {"BarD ^312", 0, "BarD", 12}, // a colour code before the number
        {"BarD", MSGNUM_NEEDS_2_PARAMETERS, "", 0},
        {"BarD 1x", MSGNUM_NEEDS_2_PARAMETERS, "", 0},
        {"BarD 1234567", MSGNUM_NEEDS_2_PARAMETERS, "", 0},
        {"Bo 1", MSGNUM_USER_NAME_INVALID, "", 0},
        {"ABCDEFGHIJKLMNOPQRSTUVWX 1", MSGNUM_USER_NAME_INVALID, "", 0},
    };
    for (const Case& c : cases) {
        // Room for 23 characters and the terminating zero, which is why the 24-letter name cannot
        // pass.
        char name[24] = {};
        // Starts at -1, a value no case expects, so a parse that leaves the number unset is
        // noticed.
        int32_t number = -1;
        EXPECT_EQ(ParseNameAndNumber(c.argument, name, number), c.error) << c.argument;
        // After an error the name and number are not looked at; those columns are mere fillers in
        // the table.
        if (c.error != 0) continue;
        EXPECT_STREQ(name, c.name) << c.argument;
        EXPECT_EQ(number, c.number) << c.argument;
    }
}

// The host's race-control words name a driver; what they send runs through
// the store at its frame, so every machine does the same to that driver's
// car and no other's.
TEST_F(AdminCommands, RaceControlWordsActOnTheNamedDriverAlone) {
    test::StoreLoop loop(3, 0);
    // AddPlayer returns the player's id, which the lookups below use. Ann sits on connection 1 and
    // Bob on 2.
    const uint8_t ann = loop.AddPlayer(1, "Ann", PLAYER_REMOTE_HUMAN);
    const uint8_t bob = loop.AddPlayer(2, "Bob", PLAYER_REMOTE_HUMAN);
    // Penalties and messages are kept in the car's race fields, so both drivers need a car before
    // any word is run.
    loop.GiveCar(ann).isRemote = 1;
    loop.GiveCar(bob).isRemote = 1;
    // A race that has started: race control acts only while one runs.
    g_raceState->step = g_raceState->startLightSeconds * 100;
    // Sets the session state through an object, so it returns to idle even when an ASSERT ends the
    // test halfway.
    struct LiveSession {
        LiveSession() { g_sessionState = SESSION_STATE_LIVE; }
        ~LiveSession() { g_sessionState = SESSION_STATE_IDLE; }
    } live;
    // Looks the player up afresh on every call and follows the pointers unchecked, so it must not
    // be used for a driver who has left the race.
    const auto race = [](uint8_t id) -> const CarRaceFields& { return g_raceState->FindPlayerById(id)->car->race; };
    const auto message = [&](uint8_t id) { return std::string(race(id).raceControlMessage.data()); };
    // The command merely sends; Receive then lets the store run what was sent. Without that step
    // the checks would still see the state from before. The result returned is the command's own,
    // taken before the store runs.
    const auto run = [&](const char* line) {
        const AdminCommandResult result = RunAdminCommand(line, 0);
        loop.Receive(0, {});
        return result;
    };

    struct Penalty {
        const char* line;
        uint8_t annKind, bobKind;
    };
    // Each row builds on those before it: Bob's stop-go from the second row must still stand when
    // Ann gets her 30 seconds in the third. A later penalty replaces the earlier one, as Ann's
    // drive-through gives way to 30 seconds.
    const Penalty penalties[] = {
        {"/p_dt Ann", PENALTY_DRIVE_THROUGH_VALID, PENALTY_NONE},
        {"/p_sg bob", PENALTY_DRIVE_THROUGH_VALID, PENALTY_STOP_GO_VALID}, // names match without case
        {"/p_30 Ann", PENALTY_30_SECONDS, PENALTY_STOP_GO_VALID},
        {"/p_45 Bob", PENALTY_30_SECONDS, PENALTY_45_SECONDS},
        {"/p_clear Ann", PENALTY_NONE, PENALTY_45_SECONDS},
    };
    for (const Penalty& p : penalties) {
        // An ASSERT, because one failed word would make the expectations of every later row wrong.
        ASSERT_EQ(run(p.line), ADMIN_DONE) << p.line << ": " << AdminErrorText();
        EXPECT_EQ(race(ann).penaltyKind, p.annKind) << p.line;
        EXPECT_EQ(race(bob).penaltyKind, p.bobKind) << p.line;
    }

    // The message is set once, then shown to one driver or to all, and cleared the same ways.
    ASSERT_EQ(run("/rcm Slow down in the pits"), ADMIN_DONE);
    // The two texts are joined, so a message shown to either driver makes the check fail.
    EXPECT_EQ(message(ann) + message(bob), ""); // nobody sees it yet
    run("/rcm_ply Bob");
    EXPECT_EQ(message(ann), "");
    EXPECT_EQ(message(bob), "Slow down in the pits");
    run("/rcm_all");
    EXPECT_EQ(message(ann), "Slow down in the pits");
    run("/rcc_ply Bob");
    // Clearing Bob's copy must leave Ann's on show: each car holds its own text.
    EXPECT_EQ(message(ann), "Slow down in the pits");
    EXPECT_EQ(message(bob), "");
    run("/rcc_all");
    EXPECT_EQ(message(ann), "");
    // 64 characters are too long, and the text is refused rather than cut short.
    EXPECT_EQ(run("/rcm 0123456789012345678901234567890123456789012345678901234567890123"), ADMIN_FAILED);

    // Refusals: no such driver, no name.
    EXPECT_EQ(run("/p_dt Nobody"), ADMIN_FAILED);
    EXPECT_EQ(std::string(AdminErrorText()), Refusal(MSGNUM_PARAMETER_INVALID));
    EXPECT_EQ(run("/spec"), ADMIN_FAILED);
    EXPECT_EQ(std::string(AdminErrorText()), Refusal(MSGNUM_NEEDS_PARAMETER));

    // The named driver leaves the race, the other races on.
    EXPECT_EQ(run("/spec Bob"), ADMIN_DONE);
    // Bob is gone from the race state altogether, so the race and message lambdas cannot be used
    // for him from here on.
    EXPECT_EQ(g_raceState->FindPlayerById(bob), nullptr);
    EXPECT_NE(g_raceState->FindPlayerById(ann), nullptr);
}

} // namespace
} // namespace qv
