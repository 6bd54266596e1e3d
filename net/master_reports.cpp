/*
 * Packs race events into small fixed-size reports and sends them over the master link while this
 * host is listed. A report function looks up the user's master id through the player's connection,
 * fills a byte array on the stack and passes it to SendConnReportToMaster, which also postpones
 * that connection's next periodic report. The track, car and course helpers decide beforehand
 * whether an event is worth sending. SendUserTextToMaster differs: it builds a complete frame of
 * its own and sends it without the tagged header. Nothing is queued, so an event that occurs while
 * the host is not listed is dropped.
 */
#include "net/master_reports.h"

#include "core/car_catalogue.h"
#include "core/game_clock.h"
#include "core/string_helpers.h"
#include "net/connections.h"
#include "net/master_host.h"
#include "net/master_link.h"
#include "net/wire_bytes.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "world/track_table.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qv {

namespace {

constexpr int32_t kOpenAreaTrack = 3;       // its drag strips (configurations above 2) count for records
// In hundredths of a second: 360000 / 100 = 3600 s. PutMinSecHundredths caps every time here, so
// the minutes byte is at most 60.
constexpr int32_t kReportedTimeLimit = 360000; // an hour: untimed
constexpr int32_t kUserTextSize = 64;
// An 8-byte head followed by the 64 bytes of text. Both text senders use this size, though their
// heads differ.
constexpr int32_t kUserWordSize = 72;
constexpr uint16_t kDistanceLimit = 2048;
// Replaces a distance above the limit. It differs from 0xFFFF and 0xFFFE, which
// ReportDistanceToMaster passes on unchanged.
constexpr uint16_t kDistanceTooFar = 0xFFFD;

bool IsPerson(const RacePlayer& player) {
    return player.join.kind == PLAYER_LOCAL_HUMAN || player.join.kind == PLAYER_REMOTE_HUMAN;
}

// Null for an index outside the current connections, including the -1 that stands for a result
// whose player is gone.
const Conn* ConnAt(int32_t connection) {
    if (connection < 0 || connection >= g_connections.count) return nullptr;
    return &g_connections.connections[static_cast<size_t>(connection)];
}

// 0 means no id, whether the connection does not exist or has none. Some reports stop on 0, others
// send it as it is.
uint32_t MasterIdOf(int32_t connection) {
    const Conn* conn = ConnAt(connection);
    return conn != nullptr ? conn->masterId : 0;
}

// A person's master id; 0 for an AI driver.
uint32_t PlayerMasterId(const RacePlayer& player) {
    return IsPerson(player) ? MasterIdOf(player.join.connectionIndex) : 0;
}

// {minutes, seconds, hundredths, 0}, an hour at most.
void PutMinSecHundredths(uint8_t* out, int32_t time) {
    // Clamping first turns a negative time into 0 and keeps each part within a byte. Example: 8345
    // gives 8345 / 6000 = 1 minute, 2345 / 100 = 23 seconds and 45 hundredths.
    const int32_t t = std::clamp(time, 0, kReportedTimeLimit);
    out[0] = static_cast<uint8_t>(t / 6000);
    out[1] = static_cast<uint8_t>(t % 6000 / 100);
    out[2] = static_cast<uint8_t>(t % 100);
    out[3] = 0;
}

// The race's track as the master knows it: its row, configuration and direction.
struct RecordTrack {
    // Negative while there is no race or the track is not in the table; such a track does not
    // count for records either.
    int32_t index = -1;
    bool countsForRecords = false;
};
// Looks the track up by name on each call, so the answer follows the current race state. The
// lookup also fills the flags that say whether the track counts for records.
RecordTrack RaceRecordTrack() {
    RecordTrack track;
    if (g_raceState == nullptr) return track;
    int flags = 0;
    track.index = FindTrackByName(g_raceState->trackName.data(), flags);
    track.countsForRecords = track.index >= 0 && ((flags & kTrackCountsForRecords) != 0 ||
                                                  (track.index == kOpenAreaTrack && g_raceState->config > 2));
    return track;
}

// Writes four bytes. The configuration is 1-based in the race state and 0-based on the wire, so
// configuration 3 is sent as 2. A car of 255, meaning none, still fits its byte.
void PutTrackAndCar(uint8_t* out, int32_t track, int32_t config, bool reversed, int32_t car) {
    out[0] = static_cast<uint8_t>(track);
    out[1] = static_cast<uint8_t>(config - 1);
    out[2] = reversed ? 1 : 0;
    out[3] = static_cast<uint8_t>(car);
}

// Laps and splits count only on the track's own course.
bool OnRecordCourse() {
    // A layout that moves the start or brings its own timing lines changes the course, so its
    // times can't be compared with the track's records.
    return !LayoutSetsStartPosition() && LayoutTimingLineCount() == 0 && RaceRecordTrack().countsForRecords;
}

// Callers treat a negative index as an unknown car and send nothing.
int32_t PlayerCarIndex(const RacePlayer& player) {
    return CarIndexForName(player.carChoice.carName.data());
}

// A result holds only the player's id, and the player may have left since. Null then, and callers
// must still be able to send the result.
const RacePlayer* ResultPlayer(const RaceResult& result) {
    return g_raceState != nullptr ? g_raceState->FindPlayerById(result.playerId) : nullptr;
}

uint32_t ResultMasterId(const RaceResult& result) {
    const RacePlayer* player = ResultPlayer(result);
    return player != nullptr ? PlayerMasterId(*player) : 0;
}

} // namespace

// Common exit of the tagged reports. The deadline moves before the send and whatever its outcome.
// An index out of range, such as -1, only skips the deadline; the report still goes out.
bool SendConnReportToMaster(int32_t connection, const uint8_t* payload, uint8_t type, int32_t size) {
    if (!IsHostOnMaster()) return false;
    if (connection >= 0 && connection < g_connections.count)
        g_connections.connections[static_cast<size_t>(connection)].masterReportMs =
            g_gameClock.gameMs + kMasterReportIntervalMs;
    return SendTaggedToMaster(payload, type, size);
}

// Checks only the id here; whether the host is listed is checked in SendConnReportToMaster.
void ReportConnToMaster(int32_t connection, uint8_t type) {
    const uint32_t id = MasterIdOf(connection);
    if (id == 0) return;
    uint8_t payload[4];
    PutU32(payload, id);
    SendConnReportToMaster(connection, payload, type, sizeof payload);
}

void ReportSpectatorToMaster(const RacePlayer& player) {
    if (IsPerson(player)) ReportConnToMaster(player.join.connectionIndex, MASTER_REPORT_SPECTATING);
}

void ReportBannedUserToMaster(const char* userName) {
    if (!IsHostOnMaster() || userName == nullptr || userName[0] == '\0') return;
    // Starts at 1, so the entry at index 0 is never matched by a ban.
    for (int32_t i = 1; i < g_connections.count; ++i) {
        const Conn& conn = g_connections.connections[static_cast<size_t>(i)];
        // strnlen bounds the read to the array, so a name that fills it without a terminator is
        // still compared correctly.
        if (!EqualsNoCase(std::string_view(conn.userName, strnlen(conn.userName, sizeof conn.userName)), userName))
            continue;
        if (conn.masterId != 0) ReportConnToMaster(i, MASTER_REPORT_BAN);
        // The first connection with the name settles it: the search ends even when that user has
        // no master id and nothing was sent.
        return;
    }
}

// Unlike a split, a lap is not limited to people: an AI driver's lap goes out with id 0. The lap
// time is read from offset 4 of the packet, so the packet must hold at least 8 bytes.
void ReportLapToMaster(const RacePlayer& player, const uint8_t* lapPacket) {
    if (!IsHostOnMaster() || !OnRecordCourse() || g_raceState == nullptr) return;
    const int32_t car = PlayerCarIndex(player);
    if (car < 0) return;
    uint8_t payload[12];
    PutU32(payload, PlayerMasterId(player));
    PutTrackAndCar(payload + 4, RaceRecordTrack().index, g_raceState->config, g_raceState->reversed != 0, car);
    PutMinSecHundredths(payload + 8, GetI32(lapPacket + 4));
    SendConnReportToMaster(player.join.connectionIndex, payload, MASTER_REPORT_LAP, sizeof payload);
}

void ReportSplitToMaster(const RacePlayer& player, const uint8_t* splitPacket) {
    if (!IsHostOnMaster() || !IsPerson(player) || !OnRecordCourse() || PlayerCarIndex(player) < 0) return;
    uint8_t payload[8];
    PutU32(payload, PlayerMasterId(player));
    PutMinSecHundredths(payload + 4, GetI32(splitPacket + 4));
    // The packet names the line the car must cross next: the split just timed plus one.
    const auto type = static_cast<uint8_t>(std::clamp(10 + splitPacket[2], 13, 15));
    SendConnReportToMaster(player.join.connectionIndex, payload, type, sizeof payload);
}

// Needs both a known car and a master id. The last three payload bytes stay 0.
void ReportCarToMaster(const RacePlayer& player) {
    if (!IsHostOnMaster() || !IsPerson(player)) return;
    const int32_t car = PlayerCarIndex(player);
    const uint32_t id = PlayerMasterId(player);
    if (car < 0 || id == 0) return;
    uint8_t payload[8] = {};
    PutU32(payload, id);
    payload[4] = static_cast<uint8_t>(car);
    SendConnReportToMaster(player.join.connectionIndex, payload, MASTER_REPORT_CAR, sizeof payload);
}

void ReportTakeOverToMaster(int32_t newConnection, int32_t oldConnection) {
    if (!IsHostOnMaster()) return;
    uint8_t payload[8];
    // The new driver's id comes first, then the old one's. Either may be 0, and the report is sent
    // all the same.
    PutU32(payload, MasterIdOf(newConnection));
    PutU32(payload + 4, MasterIdOf(oldConnection));
    SendConnReportToMaster(newConnection, payload, MASTER_REPORT_TAKE_OVER, sizeof payload);
}

void ReportDistanceToMaster(int32_t connection, const uint8_t* packet) {
    const uint32_t id = MasterIdOf(connection);
    if (!IsHostOnMaster() || id == 0) return;
    uint16_t distance = GetU16(packet + 2);
    // Up to 2048 the distance passes as it is, and so do the two special values 0xFFFF and 0xFFFE.
    // Example: 5000 is sent as 0xFFFD.
    if (distance > kDistanceLimit && distance != 0xFFFF && distance != 0xFFFE) distance = kDistanceTooFar;
    uint8_t payload[8] = {};
    PutU32(payload, id);
    PutU16(payload + 4, distance);
    payload[6] = packet[1];
    SendConnReportToMaster(connection, payload, MASTER_REPORT_DISTANCE, sizeof payload);
}

// Looser than the lap report: the track only has to be in the table, not count for records, and
// extra timing lines don't matter. A layout that sets the start position still rules the result
// out.
void ReportResultToMaster(const RaceResult& result) {
    if (!IsHostOnMaster() || g_raceState == nullptr || LayoutSetsStartPosition()) return;
    const RecordTrack track = RaceRecordTrack();
    char code[4] = {};
    // Copies three bytes into a zeroed array of four, so the code is a terminated string for the
    // lookup.
    std::memcpy(code, &result.carCode, 3);
    const int32_t car = CarIndexForCode(code);
    if (track.index < 0 || car < 0) return;
    const RaceState& race = *g_raceState;
    uint8_t payload[20] = {};
    PutU32(payload, ResultMasterId(result));
    PutTrackAndCar(payload + 4, track.index, race.config, race.reversed != 0, car);
    payload[8] = static_cast<uint8_t>(race.playerCount);
    payload[9] = race.raceLength;
    PutU16(payload + 10, result.laps);
    PutU32(payload + 12, result.total);
    payload[16] = result.pitStops;
    payload[17] = result.flags;
    PutU16(payload + 18, result.penaltySeconds);
    const RacePlayer* player = ResultPlayer(result);
    // When the player is gone, the result is sent with id 0 and connection -1, so no deadline
    // moves.
    SendConnReportToMaster(player != nullptr ? player->join.connectionIndex : -1, payload, MASTER_REPORT_RESULT,
                           sizeof payload);
}

void ReportQualifyingResultsToMaster() {
    if (!IsHostOnMaster() || g_raceState == nullptr) return;
    const RaceState& race = *g_raceState;
    // Takes the larger count so that the field size is not below the number of results. Example: 5
    // results with 8 players still in give 8; 8 results with 5 players left also give 8.
    const int32_t entries = std::max<int32_t>(race.resultCount, race.playerCount);
    for (int32_t r = 0; r < race.resultCount; ++r) {
        const RaceResult& result = race.results[static_cast<size_t>(r)];
        uint8_t payload[8] = {};
        PutU32(payload, ResultMasterId(result));
        payload[4] = static_cast<uint8_t>(r + 1);
        payload[5] = static_cast<uint8_t>(entries);
        const RacePlayer* player = ResultPlayer(result);
        // A failed send closes the link, so the remaining results are not tried.
        if (!SendConnReportToMaster(player != nullptr ? player->join.connectionIndex : -1, payload,
                                    MASTER_REPORT_QUALIFYING, sizeof payload))
            return;
    }
}

// The frame is the letters UMP, a zero byte, the id and the padded text. It goes straight to
// SendToMaster, so the connection's periodic report is not postponed.
void SendUserTextToMaster(int32_t connection, const char* text) {
    const uint32_t id = MasterIdOf(connection);
    if (!IsHostOnMaster() || id == 0) return;
    uint8_t frame[kUserWordSize] = {'U', 'M', 'P', 0};
    PutU32(frame + 4, id);
    CopyStringPadded(reinterpret_cast<char*>(frame + 8), text, kUserTextSize);
    SendToMaster(frame, sizeof frame);
}

// Same size as the plain text frame, but bytes 4 to 7 hold the chosen track and car, and it
// travels as a tagged report that postpones the periodic one.
void ReportUserWordToMaster(int32_t connection, const MasterRecordChoice& choice, const char* text) {
    const uint32_t id = MasterIdOf(connection);
    if (!IsHostOnMaster() || id == 0) return;
    uint8_t payload[kUserWordSize] = {};
    PutU32(payload, id);
    PutTrackAndCar(payload + 4, choice.track, choice.config, choice.reversed, choice.car);
    CopyStringPadded(reinterpret_cast<char*>(payload + 8), text, kUserTextSize);
    SendConnReportToMaster(connection, payload, MASTER_REPORT_USER_TEXT, sizeof payload);
}

} // namespace qv
