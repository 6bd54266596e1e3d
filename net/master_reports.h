// What a listed host tells the master server as its races and guests go on:
// laps, splits and results for the records, bans, cars taken, pits and
// spectators, take-overs, distance driven, and its users' words to the master
// ("/m", "/find", "/w", "/ws"). Each goes out only while the host is listed
// (nothing otherwise) as a tagged report that starts with the user's master
// id. A report about a connection's user moves that connection's next
// "still here" report 240 s on. The byte layouts are in docs/network.md.
#pragma once

#include <cstdint>

namespace qv {

struct RacePlayer;
struct RaceResult;

// Tagged report types.
enum MasterReportType : uint8_t {
    MASTER_REPORT_LAP = 1,
    MASTER_REPORT_BAN = 3,
    MASTER_REPORT_QUALIFYING = 6,
    MASTER_REPORT_DISTANCE = 7,
    MASTER_REPORT_STILL_HERE = 8,
    MASTER_REPORT_FIRST_SPLIT = 13, // 14 the second, 15 the third and later
    MASTER_REPORT_PITTED = 17,
    MASTER_REPORT_SPECTATING = 18,
    MASTER_REPORT_CAR = 19,
    MASTER_REPORT_USER_TEXT = 20,
    MASTER_REPORT_TAKE_OVER = 31,
    MASTER_REPORT_RESULT = 32,
};

// A tagged report about the user of `connection` (its deadline moves on).
bool SendConnReportToMaster(int32_t connection, const uint8_t* payload, uint8_t type, int32_t size);
// A 4-byte report with the connection's master id; nothing for a connection without one.
void ReportConnToMaster(int32_t connection, uint8_t type);
// A person left the race for the spectators, or was taken off the grid.
void ReportSpectatorToMaster(const RacePlayer& player);
// The guest of that user name (case ignored) was banned.
void ReportBannedUserToMaster(const char* userName);
// A lap (MPS_LAP) or split (MPS_SPLIT) just applied, on a track and car the
// records count; not on a layout's course. Splits of people only.
void ReportLapToMaster(const RacePlayer& player, const uint8_t* lapPacket);
void ReportSplitToMaster(const RacePlayer& player, const uint8_t* splitPacket);
// A person's known car was taken (in the race setup, or out on the track).
void ReportCarToMaster(const RacePlayer& player);
// The car of `oldConnection`'s user is driven by `newConnection`'s now.
void ReportTakeOverToMaster(int32_t newConnection, int32_t oldConnection);
// A guest's distance report (immediate 48) passed on.
void ReportDistanceToMaster(int32_t connection, const uint8_t* packet);
// A result that became final, with a known car on a track the master knows;
// not on a layout's course.
void ReportResultToMaster(const RaceResult& result);
// A qualifying session that a restart vote ends: every result with its place.
void ReportQualifyingResultsToMaster();

// "/m" and "/find": the user's text to the master ("UMP"), at most 63 characters.
void SendUserTextToMaster(int32_t connection, const char* text);
// "/w" and "/ws": the user's text about a track and car (255: no car).
struct MasterRecordChoice {
    int32_t track = -1; // the track table's row
    int32_t config = 1; // 1-based
    bool reversed = false;
    int32_t car = 255;
};
void ReportUserWordToMaster(int32_t connection, const MasterRecordChoice& choice, const char* text);

} // namespace qv
