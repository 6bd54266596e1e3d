// Results and finishing order: race finishes with their penalties, best-time
// tables, the running race order and the announcement of finishers.
#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/host_handicaps.h"
#include "net/master_reports.h"
#include "net/multiplayer_state.h"
#include "net/player_ids.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/lessons/lesson_state.h"
#include "race/messages.h"
#include "race/race_report_listener.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/interface_sound_listener.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

// Until TakeRacePathInfo replaces it, nodeCount 0 keeps UpdateRaceOrder idle and closedLap true
// leaves race lengths open to choice.
RacePathInfo g_racePath;

namespace {

// True when a new result of these laps and total goes above the entry. More laps win, then the
// lower total; on equal totals the entry stays ahead, so the earlier record keeps its place. A
// disqualified entry yields to any newcomer that is tested.
bool RanksBelow(const RaceResult& entry, uint16_t laps, uint32_t total) {
    if ((entry.flags & kResultDisqualified) != 0) return true;
    if (entry.laps < laps) return true;
    return entry.laps == laps && entry.total > total;
}

// Leaves resultCount alone: the caller raises it afterwards. In a full table the last row is
// overwritten by the shift, so nothing is written past the array.
void InsertResult(RaceState& race, int32_t at, const RaceResult& result) {
    const int32_t last = std::min<int32_t>(race.resultCount, kMaxRacePlayers - 1);
    for (int32_t i = last; i > at; --i) race.results[i] = race.results[i - 1];
    race.results[at] = result;
}

// Clears the freed row at the end, so no stale result stays behind the count.
void RemoveResult(RaceState& race, int32_t at) {
    for (int32_t i = at; i + 1 < race.resultCount; ++i) race.results[i] = race.results[i + 1];
    --race.resultCount;
    race.results[race.resultCount] = RaceResult{};
}

// The name of a result as a terminated string.
void ResultName(const RaceResult& result, char (&name)[25]) {
    // The plate follows directly after the 24 name bytes, so a name that fills them has no
    // terminator of its own.
    std::memcpy(name, result.name.data(), 24);
    name[24] = '\0';
}

// Once every car still racing has its final result, the table goes to the
// log, a line per row (colour codes dropped): the record of the race that
// tools and tests compare between machines.
void LogFinalResults(RaceState& race) {
    if (race.finalResultsLogged || race.resultCount == 0) return;
    for (int32_t r = 0; r < race.resultCount; ++r)
        if ((race.results[static_cast<size_t>(r)].flags & kResultFinal) == 0) return;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* car = race.players[static_cast<size_t>(i)].car;
        // One car without a recorded result holds back the whole log, even when every row so far
        // is final.
        if (car != nullptr && !car->race.resultRecorded) return;
    }
    race.finalResultsLogged = true;
    LogF("results : final %d", race.resultCount);
    for (int32_t r = 0; r < race.resultCount; ++r) {
        const RaceResult& result = race.results[static_cast<size_t>(r)];
        char name[25], plain[25] = {};
        ResultName(result, name);
        StripColourCodes(plain, name, sizeof plain - 1, 0);
        LogF("result : %d %s laps=%u total=%u", r + 1, plain, result.laps, result.total);
    }
}

} // namespace

// Copies what identifies the player into the row, so it can still be shown once the player has
// left. The timing fields are left to the caller.
void FillResultPlayer(RaceResult& result, const RacePlayer& player) {
    std::memcpy(result.name.data(), player.join.name.data(), 24);
    std::memcpy(result.name.data() + 24, player.join.plate.data(), 8);
    const char* code = CarCodeForName(player.carChoice.carName.data());
    uint32_t carCode = 0;
    // Only three bytes of the code are copied into the zeroed value; a car name without a code
    // leaves 0.
    if (code != nullptr) std::memcpy(&carCode, code, 3);
    result.carCode = carCode;
    result.playerFlags = player.join.flags;
    result.playerId = player.join.playerId;
    // Place 0 stands for a player who is not counted; the others get their grid index plus one, so
    // index 0 is stored as 1.
    result.gridPlace = player.join.notCounted ? 0 : static_cast<uint8_t>(player.join.gridIndex + 1);
}

int32_t RaceState::GetRaceLapCount() const {
    // Codes above kRaceLengthHoursBase mean hours, not laps, so a timed race answers 1 here, where
    // GetRaceLaps goes by LapsFromLengthCode alone.
    if (raceLength > kRaceLengthHoursBase) return 1;
    return LapsFromLengthCode(raceLength);
}

void RaceState::ScheduleResultsCheck() {
    // A car that leaves can be the last one the final table waited for.
    bool pending = resultCount > 0 && !finalResultsLogged;
    for (int32_t i = 0; i < resultCount; ++i)
        if ((results[i].flags & kResultFinal) == 0) pending = true;
    // Each call moves the check to 100 frames after the latest processed one, so several
    // departures close together share one check.
    if (pending) resultsCheckStep = g_netFrames.processedFrame + 100;
}

// Turns a finish into a row: the open penalty becomes flags and added time, the row is put at its
// rank, and the results check is scheduled. The first finish of a race also records other cars
// through a nested call, so the table can grow by several rows in one call.
void RaceState::RecordFinish(int32_t slot, int32_t totalTime, int32_t laps) {
    // A full table or a slot without a player drops the finish without a trace on the car.
    if (resultCount >= kMaxRacePlayers || slot < 0 || slot >= playerCount) return;
    RacePlayer& player = players[slot];
    CarObject* car = player.car;
    if (car == nullptr) return;
    CarRaceFields& fields = car->race;
    uint8_t flags = 0;
    uint16_t penaltySeconds = 0;
    // A drive-through or stop-go still open at the finish costs the result itself, while the time
    // penalties only lengthen the total.
    switch (fields.penaltyKind) {
    case PENALTY_DRIVE_THROUGH:
    case PENALTY_DRIVE_THROUGH_VALID:
        flags = kResultDriveThroughDq;
        break;
    case PENALTY_STOP_GO:
    case PENALTY_STOP_GO_VALID:
        flags = kResultStopGoDq;
        break;
    case PENALTY_30_SECONDS:
        flags = kResult30Seconds, penaltySeconds = 30;
        break;
    case PENALTY_45_SECONDS:
        flags = kResult45Seconds, penaltySeconds = 45;
        break;
    default:
        break;
    }
    // A car already disqualified keeps its first reason; the missing stop is looked at only for
    // the others.
    if ((flags & kResultDisqualified) == 0 && IsPitStopRequired() && fields.pitStops == 0)
        flags |= kResultMissingPitStopDq;
    if ((flags & kResultDisqualified) != 0) {
        fields.disqualified = 1;
        SetDisqualifiedStatus(*car, step);
    }
    // Totals are in hundredths of a second: a time of 57500 with a 30 second penalty becomes 57500
    // + 3000 = 60500.
    const uint32_t total = static_cast<uint32_t>(totalTime) + penaltySeconds * 100u;
    // A disqualified result stays at the end. Any other takes the first row it beats: with equal
    // laps and totals 60000 and 61000 in the table, 60500 passes over the first and goes in at
    // index 1.
    int32_t at = resultCount;
    if ((flags & kResultDisqualified) == 0 && resultCount > 0) {
        for (int32_t i = 0; i < resultCount; ++i)
            if (RanksBelow(results[i], static_cast<uint16_t>(laps), total)) {
                at = i;
                break;
            }
    }
    RaceResult result;
    FillResultPlayer(result, player);
    result.total = total;
    result.bestLap = static_cast<uint32_t>(fields.bestLap);
    result.flags = flags;
    result.laps = static_cast<uint16_t>(laps);
    // The row keeps one byte for the stops, so larger counts are held at 255 instead of wrapping
    // round.
    result.pitStops = static_cast<uint8_t>(std::min(fields.pitStops, 255));
    result.penaltySeconds = penaltySeconds;
    const int carIndex = CarIndexForName(player.carChoice.carName.data());
    // An unknown car name gives a negative index, which must not reach the handicap table.
    if (carIndex >= 0) {
        result.handicapMass = g_hostHandicaps[static_cast<size_t>(carIndex)].addedMass;
        result.handicapRestriction = g_hostHandicaps[static_cast<size_t>(carIndex)].restriction;
    }
    InsertResult(*this, at, result);
    // From here on AnnounceResults no longer waits for this car and CheckRetirements passes it
    // over.
    fields.resultRecorded = 1;
    fields.recordedResult = 1;
    resultsCheckStep = g_netFrames.processedFrame + 100;
    ++resultCount;
    // The listener gets the index from 0, the lesson listener below the place from 1.
    GetRaceReportListener().PlayerFinished(at);
    if (LessonRuns()) {
        // The lesson car's finish is the lesson's end, to be judged.
        if (player.join.kind == PLAYER_LOCAL_HUMAN && g_lessonState == LESSON_STATE_RUNNING)
            g_lessonState = LESSON_STATE_FINISHED;
        GetLessonListener().OnFinishRecorded(*this, slot, at + 1);
    }
    // Only the call that filled the first row goes on. The nested calls below find two or more
    // rows and return here, so the recursion is one level deep.
    if (resultCount != 1) return;
    // The first finisher ends the race of every car that has already run longer.
    // Every copy judges by the laps the store has run: the owner of a car
    // counts its lap as it crosses the line, before the lap's packet (and its
    // best lap) reaches the others.
    for (int32_t i = 0; i < playerCount; ++i) {
        CarObject* other = players[i].car;
        if (i == slot || other == nullptr || other->race.resultRecorded || other->race.retired) continue;
        // Compares with the finisher's time without its penalty. If that is 60000, a car at 60250
        // is recorded now with the laps it has, while one at 60000 or less races on.
        if (other->race.storeRaceTime <= totalTime) continue;
        other->race.resultRecorded = 1;
        MarkFinished(*other, step);
        RecordFinish(i, other->race.storeRaceTime, other->race.storeLapsDone);
    }
}

// Keeps one row per driver name, sorted by the lower time. A slower or equal time changes nothing;
// a better one removes the driver's old row and inserts a new one.
void RaceState::RecordQualifyingTime(int32_t slot, int32_t bestLap, int32_t totalTime, int32_t value) {
    if (slot < 0 || slot >= playerCount) return;
    RacePlayer& player = players[slot];
    // A row is ranked by its total time if it has one, otherwise by its best lap; newKey follows
    // the same rule so that the two compare.
    const auto key = [](const RaceResult& r) { return r.total != 0 ? r.total : r.bestLap; };
    const uint32_t newKey =
        totalTime != 0 ? static_cast<uint32_t>(totalTime) : static_cast<uint32_t>(bestLap);
    for (int32_t i = 0; i < resultCount; ++i) {
        // Rows are matched by name, not by player id. The exact bytes are tried first, then
        // terminated copies ignoring case.
        if (std::strncmp(results[i].name.data(), player.join.name.data(), 24) != 0) {
            char a[25], b[25] = {};
            ResultName(results[i], a);
            std::memcpy(b, player.join.name.data(), 24);
            if (!EqualsNoCase(a, b)) continue;
        }
        if (newKey >= key(results[i])) return;
        // The old row goes before the place is searched. With keys 6100, 6250 and 6400, the driver
        // of 6400 setting 6150 leaves two rows and goes in at index 1, giving 6100, 6150, 6250.
        RemoveResult(*this, i);
        break;
    }
    // A full table takes only a time better than its last row. Lowering the count gives that row
    // up, and the insertion then overwrites it.
    if (resultCount >= kMaxRacePlayers) {
        if (newKey >= key(results[kMaxRacePlayers - 1])) return;
        --resultCount;
    }
    int32_t at = resultCount;
    // Only a strictly lower time moves ahead, so of two equal times the one set first stays in
    // front.
    for (int32_t i = 0; i < resultCount; ++i)
        if (newKey < key(results[i])) {
            at = i;
            break;
        }
    RaceResult result;
    FillResultPlayer(result, player);
    result.total = static_cast<uint32_t>(totalTime);
    result.bestLap = static_cast<uint32_t>(bestLap);
    result.penaltySeconds = static_cast<uint16_t>(value);
    InsertResult(*this, at, result);
    // A total time is marked by where it lands: nothing beaten, first of several, or between.
    if (totalTime != 0) {
        // The count does not include the new row yet. First place ahead of a single other time
        // therefore still gets SMP_FINISH_RACE; SMP_WIN_RACE needs two beaten rows.
        if (at == resultCount)
            GetInterfaceSoundListener().Play(SMP_SYS_MESSAGE);
        else
            GetInterfaceSoundListener().StartMixedVoice(at == 0 && resultCount >= 2 ? SMP_WIN_RACE
                                                                                    : SMP_FINISH_RACE);
    }
    ++resultCount;
}

// Rebuilds raceOrder as slot numbers: final results first, in table order, then the other cars by
// laps and by distance past the finish node. RacePlayer::work marks the slots already placed.
void RaceState::UpdateRaceOrder() {
    const int32_t n = g_racePath.nodeCount;
    const int32_t f = g_racePath.finishNode;
    // Without a usable path or a limited length the previous order is left standing; the modulo
    // below also needs n above 0.
    if (!IsLengthLimited() || n <= 0 || f < 0 || f >= n) return;
    orderLength = 0;
    for (RacePlayer& player : players) player.work = 0;
    for (int32_t r = 0; r < resultCount; ++r) {
        if ((results[r].flags & kResultFinal) == 0) continue;
        const int32_t slot = FindSlotIndexById(results[r].playerId);
        // Skips results whose player is gone, and a slot that an earlier row has already placed.
        if (slot < 0 || players[slot].work) continue;
        players[slot].work = 1;
        raceOrder[orderLength++] = static_cast<uint8_t>(slot);
    }
    const int32_t firstRanked = orderLength;
    const int32_t marker =
        g_racePath.markerNode >= 0 && g_racePath.markerNode < n ? g_racePath.markerNode : -1;
    // Distances are counted in nodes from the finish. With 100 nodes, finish 10 and marker 60, m
    // is 50.
    const int32_t m = marker < 0 ? 0 : (marker - f + n) % n;
    int32_t laps[kMaxRacePlayers] = {}, nodes[kMaxRacePlayers] = {};
    for (int32_t i = 0; i < playerCount; ++i) {
        const CarObject* car = players[i].car;
        if (players[i].work || car == nullptr) continue;
        const int32_t node = car->pathNode; // where the car step last located it
        // Adding n keeps the value positive across the end of the loop: node 5 with finish 10 of
        // 100 gives 95. A car without a valid node counts as at the finish.
        const int32_t p = node >= 0 && node < n ? (node - f + n) % n : 0;
        int32_t carLaps = car->race.lapsDone;
        if (car->race.nextLine == 2 && p > (m + n) / 2) --carLaps;
        laps[i] = carLaps;
        nodes[i] = p;
        int32_t at = orderLength;
        // The insertion starts after the final results, so no running car can displace them. Full
        // ties keep slot order.
        for (int32_t k = firstRanked; k < orderLength; ++k) {
            const int32_t other = raceOrder[k];
            if (carLaps > laps[other] || (carLaps == laps[other] && p > nodes[other])) {
                at = k;
                break;
            }
        }
        for (int32_t k = orderLength; k > at; --k) raceOrder[k] = raceOrder[k - 1];
        raceOrder[at] = static_cast<uint8_t>(i);
        ++orderLength;
    }
}

namespace {

// Finishing sounds are for this machine's own drivers.
bool IsLocalHumanResult(const RaceState& race, const RaceResult& result) {
    // A result whose player has no slot any more counts as not local, so it makes no sound.
    const int32_t slot = race.FindSlotIndexById(result.playerId);
    return slot >= 0 && race.players[slot].join.kind == PLAYER_LOCAL_HUMAN;
}

} // namespace

// Goes over the rows that are not yet final. A row that a running car could still change gets an
// early message and stays open; the rest become final, are reported to the master and get their
// place.
void RaceState::AnnounceResults() {
    // Clears the appointment that led here; a later RecordFinish or ScheduleResultsCheck makes the
    // next one.
    resultsCheckStep = 0;
    stillRacing = 0;
    bool anyFinal = false;
    const bool qualifying = g_sessionKind == SESSION_QUALIFY;
    for (int32_t r = 0; r < resultCount; ++r) {
        RaceResult& result = results[r];
        if ((result.flags & kResultFinal) != 0) continue;
        char name[25];
        ResultName(result, name);
        const bool disqualified = (result.flags & kResultDisqualified) != 0;
        if (!qualifying && !g_racePath.layoutStart && !disqualified) {
            // A time penalty lowers the bar by one lap, because a car one lap short can still
            // match the laps and beat the longer total. A result of 10 laps waits for cars with 10
            // or more, with 30 seconds added also for those on 9.
            const int32_t need =
                result.laps - ((result.flags & (kResult30Seconds | kResult45Seconds)) ? 1 : 0);
            bool waiting = false;
            for (int32_t i = 0; i < playerCount; ++i) {
                const CarObject* car = players[i].car;
                if (car != nullptr && !car->race.resultRecorded && !car->race.retired &&
                    car->race.lapsDone >= need)
                    waiting = true;
            }
            if (waiting) {
                stillRacing = 1;
                // The flag keeps the early line and its sound to one time, however often the row
                // is checked again.
                if ((result.flags & kResultShownEarly) == 0) {
                    result.flags |= kResultShownEarly;
                    char line[128];
                    // Laps are compared with the leading row: 9 against 10 there gives the one-lap
                    // text, 8 the text with the number 2.
                    const int32_t behind = results[0].laps - result.laps;
                    if (behind <= 0)
                        std::snprintf(line, sizeof line, msg::Finished, name);
                    else if (behind == 1)
                        std::snprintf(line, sizeof line, msg::FinishedLapBehind, name);
                    else
                        std::snprintf(line, sizeof line, msg::FinishedLapsBehind, name, behind);
                    AddSystemLine(line, kColourInfo);
                    if (IsLocalHumanResult(*this, result))
                        GetInterfaceSoundListener().StartMixedVoice(SMP_FINISH_RACE);
                }
                continue;
            }
        }
        // Later calls pass over a final row, so it is reported and announced once.
        result.flags |= kResultFinal;
        anyFinal = true;
        ReportResultToMaster(result);
        char line[128];
        // No place or sound here; the car's status text was already set in RecordFinish.
        if (disqualified) {
            std::snprintf(line, sizeof line, msg::IsDisqualified, name);
            AddSystemLine(line, kColourInfo);
            continue;
        }
        // A row announced early gets the final-position wording and no second finishing sound.
        const bool show = (result.flags & kResultShownEarly) == 0;
        if (playerCount <= 1)
            std::snprintf(line, sizeof line, msg::Finished, name);
        else if (r == 0)
            std::snprintf(line, sizeof line, msg::WonTheRace, name);
        else {
            char place[16];
            GetPlaceText(place, sizeof place, r + 1);
            std::snprintf(line, sizeof line, show ? msg::FinishedPlace : msg::FinalPosition, name, place);
        }
        AddSystemLine(line, kColourInfo);
        if (show && IsLocalHumanResult(*this, result))
            GetInterfaceSoundListener().StartMixedVoice(r == 0 && playerCount > 1 ? SMP_WIN_RACE
                                                                                  : SMP_FINISH_RACE);
        const int32_t slot = FindSlotIndexById(result.playerId);
        // The status text needs the car, which may have left while its result waited.
        if (playerCount > 1 && slot >= 0 && players[slot].car != nullptr) {
            char place[16];
            GetPlaceText(place, sizeof place, r + 1);
            SetCarStatusText(*players[slot].car, r == 0 ? msg::Winner : place, step);
        }
    }
    if (anyFinal) GetInterfaceSoundListener().Play(SMP_SYS_MESSAGE);
    // Called on every check; it returns until all rows are final and writes the table once.
    LogFinalResults(*this);
}

namespace {

// A track that is not a closed lap takes length 1 whatever the code, even 0; elsewhere the code is
// clamped to the known range.
int32_t AllowedRaceLength(int32_t code) {
    return !g_racePath.closedLap ? 1 : std::clamp(code, 0, kMaxRaceLengthCode);
}

} // namespace

// Writes the limited value to both the race and its set-up, so the two do not drift apart.
void RaceState::SetRaceLength(int32_t code) {
    const int32_t value = AllowedRaceLength(code);
    raceLength = static_cast<uint8_t>(value);
    g_raceSetup.raceLength = value;
}

// Before a race state exists the set-up alone holds the length, under the same limit.
void SetRaceLengthSetting(int32_t code) {
    if (g_raceState != nullptr)
        g_raceState->SetRaceLength(code);
    else
        g_raceSetup.raceLength = AllowedRaceLength(code);
}

// On the active host, finds a car that keeps a result from becoming final by standing still. It
// sends a race control packet for the car instead of changing its fields here.
void RaceState::CheckRetirements() {
    if (!IsActiveHost() || g_sessionKind == SESSION_QUALIFY || g_racePath.layoutStart) return;
    for (int32_t r = 0; r < resultCount; ++r) {
        if ((results[r].flags & (kResultDisqualified | kResultFinal)) != 0) continue;
        for (int32_t i = 0; i < playerCount; ++i) {
            const CarObject* car = players[i].car;
            // Only cars with no more laps than this result are looked at; a car further on is left
            // to another row.
            if (car == nullptr || car->race.resultRecorded || car->race.retired ||
                car->race.lapsDone > results[r].laps)
                continue;
            // Exactly 800 standing steps are still allowed. Pit work excuses a car only when it is
            // not remote.
            if (car->race.standingSteps <= 800 || (!car->isRemote && car->race.pitWork != 0)) continue;
            const uint8_t packet[4] = {MPS_RACE_CONTROL, 9, players[i].join.playerId, 1};
            AddStorePacket(packet, sizeof packet);
            SendStoreFrame();
            return; // one car per call
        }
    }
}

// Brings length, player count and local AI cars into line with the loaded track before a start.
void RaceState::CheckPlayersBeforeStart() {
    const int32_t places = g_racePath.layoutStart ? 1 : std::min(g_worldStartPlaces, kMaxRacePlayers);
    // Looks useless but applies the track's limit again: a lap count chosen on a closed lap
    // becomes 1 on an open track.
    SetRaceLength(raceLength);
    if (playerCount > places) ClearRacePlayers();
    bool queued = false;
    for (int32_t i = 0; i < playerCount; ++i) {
        const RacePlayer& player = players[i];
        if (player.join.kind != PLAYER_LOCAL_AI) continue;
        uint8_t packet[4] = {0, player.join.playerId, 0, 0};
        // The dirt test comes first, so an AI car unfit for the surface gets the grid edit
        // whatever the set-up option says.
        if (g_racePath.mostlyUnpaved && !AiCanDriveCarOnDirt(player.carChoice.carName.data())) {
            packet[0] = MPS_GRID_EDIT;
            // The two packets carry the player id in different bytes: MPS_GRID_EDIT in the third,
            // with the second zeroed, MPS_CLEAR_CAR in the second.
            packet[2] = player.join.playerId;
            packet[1] = 0;
        } else if (g_settings.aiUsePlySetup == 0) {
            packet[0] = MPS_CLEAR_CAR;
        } else {
            continue;
        }
        AddStorePacket(packet, sizeof packet);
        queued = true;
    }
    // The packets are gathered in the loop and sent together in one frame.
    if (queued) SendStoreFrame();
}

// Only a value of 1 turns to 2, so a second offence on the same lap finds nothing to change and
// prints no further line. Wrong-way driving spares the next lap; the other reasons spoil it too.
void RaceState::InvalidateHotLap(int32_t reason) {
    bool changed = false;
    if (lapValid == 1) lapValid = 2, changed = true;
    if (reason != HOTLAP_INVALID_WRONG_WAY && nextLapValid == 1) nextLapValid = 2, changed = true;
    if (!changed) return;
    // Indexed by reason, so the order must follow the HOTLAP_INVALID values. It holds the
    // addresses of the text pointers, so each call reads the current text.
    static const char* const* const kReasons[] = {&msg::HotLapGround, &msg::HotLapWall, &msg::HotLapObject,
                                                  &msg::HotLapWrongWay, &msg::HotLapSpeeding};
    const char* text = reason >= 0 && reason < 5 ? *kReasons[reason] : "";
    char line[128];
    std::snprintf(line, sizeof line, msg::HotLapInvalid, text);
    AddSystemLine(line, kColourError);
}

void GetPlaceText(char* buffer, size_t size, int32_t place) {
    if (place < 1 || place > kMaxRacePlayers) {
        CopyStringPadded(buffer, msg::Unclassified, size);
        return;
    }
    const int32_t lastDigit = place % 10;
    // 11 to 13 take "th" despite their last digit, while 21, 22 and 23 become 21st, 22nd and 23rd.
    const bool teen = place >= 11 && place <= 13;
    const char* suffix = teen || lastDigit == 0 || lastDigit > 3 ? "th"
                         : lastDigit == 1                        ? "st"
                         : lastDigit == 2                        ? "nd"
                                                                 : "rd";
    std::snprintf(buffer, size, "%d%s", place, suffix);
}

} // namespace qv
