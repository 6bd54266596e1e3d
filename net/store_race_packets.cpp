// The handlers of the store packets that carry race and car events: they
// change the race state and the cars identically on every machine.
#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "net/connections.h"
#include "net/host_handicaps.h"
#include "net/master_reports.h"
#include "net/multiplayer_state.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/wire_bytes.h"
#include "net/store_send.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_report_listener.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "vehicle/car_dashboard_block.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/race_random.h"
#include "world/wind.h"
#include "world/world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// memcpy is used because the field may sit at any alignment in the packet. The four bytes are
// taken as they are, so NaN and infinity come through; both callers test with std::isfinite before
// using the value.
float ReadFloat(const uint8_t* bytes) {
    float value = 0;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Race steps count hundredths of a second: with 3 seconds of start lights the race has started
// from step 300 on. Without a race state the answer is false, so split, lap and lap-state packets
// are then dropped.
bool Started() {
    return g_raceState != nullptr && g_raceState->step >= g_raceState->startLightSeconds * 100;
}

// The format may take one text or two: snprintf ignores an argument that the format does not use,
// so b can stay empty. A line longer than 127 characters is cut.
void ShowLine(const char* format, const char* a, const char* b = "") {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    AddSystemLine(line, kColourInfo);
}

// The answer differs from machine to machine for the same player, so use it only for what is shown
// or sent here, not to decide state that must be equal everywhere.
bool IsOwnCar(const RacePlayer& player) {
    return player.join.kind == PLAYER_LOCAL_HUMAN || player.join.kind == PLAYER_LOCAL_AI;
}

// The host gives the missing-pit-stop penalty at line 2 of the last lap.
void CheckMissingPitStop(RacePlayer& player, bool split, int32_t nextLine) {
    // Issued by the active host, or by the machine that owns connection 0 while no game is active.
    // The penalty is not set here: it is queued as a packet and takes effect when HandlePenalty
    // runs it.
    if (!IsActiveHost() && !(g_connections.ownIndex == 0 && !g_multiplayer.gameActive)) return;
    CarObject* car = player.car;
    if (!IsPitStopRequired() || car->race.pitStops != 0) return;
    if (car->race.lapsDone != GetRaceLaps() - 1) return;
    if (split ? nextLine != 3 : car->race.nextLine == 2) return;
    const uint8_t kind = car->race.penaltyKind == PENALTY_NONE ? PENALTY_30_SECONDS : PENALTY_STOP_GO;
    const uint8_t packet[4] = {MPS_PENALTY, player.join.playerId, kind, 6};
    AddStorePacket(packet, sizeof packet);
}

// Stores the new car choice first, then acts by session state. When idle, the car is only reported
// to the master. In a live session a player without a car is put into the race, while one who has
// a car keeps it and gets a message if the chosen model differs. A car name that the catalogue
// does not know stops after the choice is stored, so no car is built from it.
void HandleCarInfo(RacePlayer& player, const uint8_t* packet) {
    player.carChangeSent = 0;
    player.ApplyCarChange(packet);
    if (CarIndexForName(player.carChoice.carName.data()) < 0) return;
    if (g_sessionState == SESSION_STATE_IDLE) return ReportCarToMaster(player);
    if (g_sessionState != SESSION_STATE_LIVE || g_gameSession == nullptr) return;
    if (player.car != nullptr) {
        // The same car: a new requested setup from the pit instructions.
        if (CarIndexForCode(player.car->fileCode.data()) == CarIndexForName(player.carChoice.carName.data())) return;
        return ShowLine(msg::AlreadyHasCar, player.join.name.data());
    }
    // A driver joining the running race: its car on every machine at this frame.
    if (g_raceState == nullptr) return;
    AddPlayerCarToRace(g_raceState->FindSlotIndexById(player.join.playerId));
    // The pointer is tested again because the call above is what fills it; the master hears of the
    // car only if it is there.
    if (player.car != nullptr) ReportCarToMaster(player);
}

void HandleSplit(RacePlayer& player, const uint8_t* packet) {
    if (!Started() || player.car == nullptr) return;
    GetRaceReportListener().SplitApplied(player, packet);
    ReportSplitToMaster(player, packet);
    CarObject& car = *player.car;
    car.race.MakePenaltyServable();
    // Timing fields are written for remote cars only; a car driven on this machine keeps the
    // values it already has. The steps around this block run for both.
    if (car.isRemote) {
        car.race.lapOrSplit = 0;
        car.race.lastTime = GetI32(packet + 4);
        car.race.nextLine = packet[2];
        car.race.timingDisplayOn = 1;
    }
    CheckMissingPitStop(player, true, packet[2]);
}

// The order matters: best lap, race time and lap count are stored before the finish tests, because
// those read the car, and the fastest lap is settled last.
void HandleLap(RacePlayer& player, const uint8_t* packet) {
    if (!Started() || player.car == nullptr || g_raceState == nullptr) return;
    RaceState& race = *g_raceState;
    CarObject& car = *player.car;
    uint16_t laps = 0;
    std::memcpy(&laps, packet + 2, 2);
    const int32_t lapTime = GetI32(packet + 4);
    const int32_t raceTime = GetI32(packet + 8);
    const int32_t slot = race.FindSlotIndexById(player.join.playerId);
    GetRaceReportListener().LapApplied(player, packet);
    ReportLapToMaster(player, packet);
    // Only a timed lap counts. A lap time of 0 or less, or of kUntimedLap or more, is kept out of
    // the qualifying times here and out of the best lap below.
    if (g_sessionKind == SESSION_QUALIFY && lapTime < kUntimedLap && lapTime > 0)
        race.RecordQualifyingTime(slot, lapTime, 0, 0);
    bool candidate = false;
    // A bestLap below 0 means that no lap has been timed yet. A personal best is a candidate for
    // the fastest lap of the race only with more than one player and from the second lap on.
    if (lapTime > 0 && lapTime < kUntimedLap && (car.race.bestLap < 0 || lapTime < car.race.bestLap)) {
        car.race.bestLap = lapTime;
        candidate = race.playerCount > 1 && laps > 1;
    }
    car.race.raceTime = raceTime;
    car.race.lapsDone = laps;
    if (car.isRemote) {
        car.race.lapOrSplit = 1;
        car.race.lastTime = lapTime;
        // raceTime leaves out the start lights while lapStart includes them: with 3 seconds of
        // lights, a raceTime of 9000 gives a lapStart of 9300.
        car.race.lapStart = raceTime + race.startLightSeconds * 100;
        car.race.timeSinceRaceStart = raceTime;
        car.race.nextLine = 2;
        car.race.timingDisplayOn = 1;
        car.race.StartLapTimeDisplay();
    }
    if (!IsLengthLimitedRace()) return;
    // With layoutStart the result is recorded at exactly the needed lap count, so other laps
    // record nothing. The total carries the penalty time, and the division turns hundredths into
    // seconds: a penaltyTime of 3000 is passed as 30. This branch returns before the fastest-lap
    // check.
    if (g_racePath.layoutStart) {
        const int32_t needed = race.raceLength > 190 ? 1 : GetRaceLaps();
        if (laps != needed) return;
        car.race.recordedResult = 1;
        MarkFinished(car, race.step);
        race.RecordQualifyingTime(slot, car.race.bestLap, raceTime + car.race.penaltyTime,
                                  car.race.penaltyTime / 100);
        return;
    }
    if (!car.race.resultRecorded) {
        // Once a result exists, a car with a longer race time than the first entry finishes at
        // this line, however many laps it has done: with a first total of 60000, a lapped car
        // arriving at 60500 is finished.
        const bool firstBeaten =
            race.resultCount > 0 && static_cast<int32_t>(race.results[0].total) < raceTime;
        if (IsFinishingLap(laps, raceTime, &car) || firstBeaten) {
            car.race.resultRecorded = 1;
            MarkFinished(car, race.step);
            race.RecordFinish(slot, raceTime, laps);
        }
    }
    if (!candidate) return;
    // The lap must beat the best of each other car; an equal time leaves the earlier holder in
    // place. Cars without a timed lap are passed over.
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* other = race.players[i].car;
        if (other == nullptr || other == &car || other->race.bestLap <= 0) continue;
        if (other->race.bestLap <= lapTime) return;
    }
    // EndStoreFrame counts this down by one per frame and prints the line at zero. A faster lap
    // within the 400 frames starts the count again with its own driver, so a run of quick laps
    // gives one line, for the last of them.
    g_netFrames.fastestLapCountdown = 400;
    g_netFrames.fastestLapPlayerId = player.join.playerId;
}

// Needs a player with a car, which HandleRaceStorePacket has tested before the call.
void HandlePenalty(RacePlayer& player, const uint8_t* packet) {
    CarObject& car = *player.car;
    // Cleared before the start test, so it is cleared even when the packet is then dropped. Before
    // the start only reason 3 goes further.
    car.race.issuedPenaltyKind = PENALTY_NONE;
    if (!Started() && packet[3] != 3) return;
    GetRaceReportListener().PlayerPacketApplying(player, packet);
    const uint8_t kind = packet[2], reason = packet[3];
    const char* name = player.join.name.data();
    const char* text = nullptr;
    // The text depends on the penalty the car still has, so this chain must run before penaltyKind
    // is overwritten below. Kind none with reason 1 announces a cleared penalty; with reason 0 it
    // announces a served one, but only if the old kind was one of the _VALID kinds.
    if (kind == PENALTY_NONE && reason == 1 && car.race.penaltyKind != PENALTY_NONE)
        text = msg::PenaltyCleared;
    else if (kind == PENALTY_NONE && reason == 0 && car.race.penaltyKind == PENALTY_DRIVE_THROUGH_VALID)
        ShowLine(msg::CompletedPenalty, name, msg::DriveThroughPenalty);
    else if (kind == PENALTY_NONE && reason == 0 && car.race.penaltyKind == PENALTY_STOP_GO_VALID)
        ShowLine(msg::CompletedPenalty, name, msg::StopGoPenalty);
    else if (kind == 1 || kind == 2)
        text = msg::DriveThroughUpper;
    else if (kind == 3 || kind == 4)
        text = msg::StopGoUpper;
    else if (kind == 5)
        text = msg::Penalty30Upper;
    else if (kind == 6)
        text = msg::Penalty45Upper;
    if (text != nullptr) ShowLine("%s : %s", name, text);
    car.race.penaltyKind = kind;
    car.race.penaltyReason = reason;
    // A local car that gets a _VALID kind while in the pit lane has its penalty sent again with
    // the kind one lower and the same reason, so all machines go back to the kind before it. The
    // lower kind fails this test, so the repeat does not cause another.
    if (!car.isRemote && car.race.pitLaneState != PIT_LANE_OUTSIDE &&
        (kind == PENALTY_DRIVE_THROUGH_VALID || kind == PENALTY_STOP_GO_VALID)) {
        const uint8_t again[4] = {MPS_PENALTY, player.join.playerId, static_cast<uint8_t>(kind - 1), reason};
        AddStorePacket(again, sizeof again);
        SendStoreFrame();
    }
}

// Must run before the setup is clamped: comparisons with NaN are false, so an ordinary range clamp
// can let one through.
bool SetupFloatsFinite(const CarSetup& setup) {
    if (!std::isfinite(setup.maxBrakeTorque)) return false;
    for (const CarSetupAxle& axle : setup.axle)
        for (float v : {axle.rideHeight, axle.spring, axle.bump, axle.rebound, axle.antiRoll, axle.spare})
            if (!std::isfinite(v)) return false;
    return true;
}

void HandleSetup(RacePlayer& player, const uint8_t* packet) {
    CarSetup setup;
    std::memcpy(&setup, packet + 4, sizeof setup);
    if (!SetupFloatsFinite(setup)) return;
    setup.Clamp();
    // The choice is updated even when the car has no setup block to change, in which case nothing
    // below runs.
    player.carChoice.setup = setup;
    CarObject& car = *player.car;
    if (car.setup == nullptr) return;
    // Compares with the setup still on the car, so it must come before that is overwritten. An
    // axle whose tyre type stays the same is not given new tyres here.
    for (int32_t axle = 0; axle < 2; ++axle)
        if (car.setup->axle[axle].tyreType != setup.axle[axle].tyreType)
            car.ChangeAxleTyres(axle, setup.axle[axle].tyreType);
    *car.setup = setup;
    car.Repair(3, true);
    car.ApplySetup(false);
    car.ApplyPlayerFlags(player.join.flags);
    if (IsOwnCar(player) && player.join.kind == PLAYER_LOCAL_HUMAN)
        AddSystemLine(msg::UpdatedSettings, kColourInfo);
}

void HandleBrakeAdjust(RacePlayer& player, const uint8_t* packet) {
    const float rear = ReadFloat(packet + 8), front = ReadFloat(packet + 12);
    // One value that is not finite refuses the whole packet, brake balance included.
    if (!std::isfinite(rear) || !std::isfinite(front)) return;
    CarObject& car = *player.car;
    if (car.setup == nullptr) return;
    float springLow = 0, springHigh = 0, damperLow = 0, damperHigh = 0, antiRollHigh = 0;
    // Only antiRollHigh is used below. With a limit of 50, a request of 70 becomes 50 and one of
    // -5 becomes 0. Axle 0 is the rear and axle 1 the front.
    car.GetSuspensionLimits(springLow, springHigh, damperLow, damperHigh, antiRollHigh);
    // Only what the car lets its driver change on the move.
    if ((car.flags & kCarFlagLiveBrakeBalance) != 0) car.setup->brakeBalance = std::clamp<uint8_t>(packet[4], 5, 95);
    if ((car.flags & kCarFlagLiveAntiRoll) != 0) {
        if ((car.flags & CARFLAG_NO_REAR_ANTIROLL) == 0)
            car.setup->axle[0].antiRoll = std::clamp(rear, 0.0f, antiRollHigh);
        if ((car.flags & CARFLAG_NO_FRONT_ANTIROLL) == 0)
            car.setup->axle[1].antiRoll = std::clamp(front, 0.0f, antiRollHigh);
    }
    car.ApplyBrakeBalance();
    car.ApplySuspensionToWheels();
}

void HandleCarReset(RacePlayer& player, const uint8_t* packet) {
    player.car->resetPending = 0; // the asked reset has come: put back below, or not at all
    // Inside a game the race flags must allow resets; with no game active this test does not
    // apply.
    if (g_multiplayer.gameActive && (g_multiplayer.raceFlags & kRaceFlagResetsAllowed) == 0) return;
    const DrivePath* path = g_world != nullptr ? g_world->pathWithNodes : nullptr;
    const int32_t node = GetI32(packet + 4);
    const float lateral = ReadFloat(packet + 8);
    // All refusals come before the car is touched, so a refused reset leaves it where it stands.
    if (path == nullptr || node < 0 || node >= path->loopNodeCount || !std::isfinite(lateral)) return;
    GetRaceReportListener().PlayerPacketApplying(player, packet);
    CarObject& car = *player.car;
    car.position = {GetI32(packet + 12), GetI32(packet + 16), GetI32(packet + 20)};
    const float heading = path->nodes[static_cast<size_t>(node)].ReturnHeadingAt(lateral);
    // Turns radians into a 16-bit angle with 65536 to the full turn: a quarter turn gives about
    // 16384. Going through int32_t lets a negative heading wrap, minus a quarter turn becoming
    // about 49152; converting a negative float straight to uint16_t would be undefined.
    const auto angle = static_cast<uint16_t>(static_cast<int32_t>(heading * (32768.0f / 3.14159265f)));
    car.Reset(angle, false, true);
    car.Repair(3, true);
    car.engine.StartAtIdle();
    // The car's place along the path starts again where it was put.
    if (car.pathFollower) {
        // g_world needs no test here, since path came from it and is not null. Locate must follow
        // the change of position, and pathNode must be copied after Locate, or both would keep the
        // old place.
        const FollowerWorld context = g_world->FollowerContext();
        car.pathFollower->Locate(&context, car.position, true);
        car.pathNode = car.pathFollower->node;
    }
}

} // namespace

// Works in stages: types that need no known player come first and return, then those that need a
// player, then those that need the player's car. Put a new type in the stage whose checks it
// relies on. Without a race state the packet has no effect.
void HandleRaceStorePacket(int32_t index, const uint8_t* packet) {
    (void)index;
    const uint8_t type = packet[0];
    if (g_raceState == nullptr) return;
    // Byte 1 is a player id only for some types; for the horn, the flash and the side swap it is a
    // value, and this result is then not used.
    RacePlayer* player = g_raceState->FindPlayerById(packet[1]);
    if (type == MPS_CAR_INFO) {
        // Done before the player is looked at, so the check is postponed even for an unknown id.
        PostponeSyncCheck();
        if (player == nullptr)
            AddSystemLine(msg::CarInfoUnknownId, kColourError);
        else {
            HandleCarInfo(*player, packet);
            GetRaceReportListener().PlayerChanged(*player);
        }
        return;
    }
    if (type == MPS_SWAP_SIDE || type == MPS_HORN || type == MPS_FLASH) {
        // About the sender's own player.
        for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
            RacePlayer& own = g_raceState->players[i];
            // The player is found through the sender's connection, not through the packet. AI
            // drivers are passed over, and the loop ends at the first human.
            if (own.join.connectionIndex != index) continue;
            if (own.join.kind != PLAYER_LOCAL_HUMAN && own.join.kind != PLAYER_REMOTE_HUMAN) continue;
            if (type == MPS_SWAP_SIDE) {
                if (own.car != nullptr) {
                    if (index == g_connections.ownIndex) ShowLine(msg::CantCarOnTrack, msg::ActionSwapSide);
                } else {
                    own.join.flags =
                        static_cast<uint16_t>((own.join.flags & ~kPlayerFlagSwapSide) | (packet[1] & 1));
                }
            } else if (own.car != nullptr && index != g_connections.ownIndex) {
                if (type == MPS_HORN)
                    own.car->race.horn = std::min<uint8_t>(packet[1], 5);
                else
                    own.car->race.flash = std::min<uint8_t>(packet[1], 1);
            }
            break;
        }
        return;
    }
    if (type == MPS_HANDICAPS) {
        // Entries past the catalogue's 20 cars are ignored.
        for (size_t model = 0; model < g_hostHandicaps.size(); ++model)
            g_hostHandicaps[model] = {packet[4 + model * 2], packet[5 + model * 2]};
        // Cars already in the race take the new handicaps in this same frame.
        for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
            CarObject* car = g_raceState->players[i].car;
            if (car != nullptr && car->setup != nullptr) car->ApplyAddedMassAndRestriction();
        }
        return;
    }
    if (type == MPS_RC_MESSAGE) {
        for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
            RacePlayer& each = g_raceState->players[i];
            // Id 0 addresses every car; any other id only the car of that player.
            if (each.car == nullptr || (packet[1] != 0 && each.join.playerId != packet[1])) continue;
            std::memcpy(each.car->race.raceControlMessage.data(), packet + 4, 63);
            each.car->race.raceControlMessage[63] = '\0';
        }
        return;
    }
    if (type == MPS_RACE_SEEDS) {
        // The race's wind and the start delay's seed.
        if (g_world == nullptr) return;
        const float strength = std::bit_cast<float>(GetU32(packet + 4));
        const float direction = std::bit_cast<float>(GetU32(packet + 8));
        // Wind no pick gives (negative or not finite) would poison every body: still air instead.
        if (std::isfinite(strength) && strength >= 0 && std::isfinite(direction))
            SetWind(strength, direction);
        else
            SetWind(0, 0);
        // The seed must be set before the start delay is drawn from it, or machines could draw
        // different delays.
        g_raceRandom = GetU16(packet + 2);
        g_world->RandomiseStartDelay(*g_raceState);
        return;
    }
    if (player == nullptr) return;
    switch (type) {
    case MPS_DRIVER_BODY:
        player->join.body = packet[2];
        return;
    case MPS_CAR_FLAGS: {
        GetRaceReportListener().PlayerPacketApplying(*player, packet);
        uint16_t flags = 0;
        std::memcpy(&flags, packet + 2, 2);
        // Only the bits inside kPlayerControlFlagMask come from the packet; the player's other
        // flags stay as they were.
        player->join.flags = static_cast<uint16_t>((player->join.flags & ~kPlayerControlFlagMask) |
                                                   (flags & kPlayerControlFlagMask));
        if (player->car != nullptr) player->car->ApplyPlayerFlags(player->join.flags);
        SetConnControlLabel(*player);
        return;
    }
    case MPS_HELMET:
        std::memcpy(player->join.helmet.data(), packet + 8, 16);
        player->join.TerminateTexts();
        std::memcpy(&player->join.helmetPresent, packet + 4, 4);
        return;
    case MPS_STRATEGY:
        for (int32_t i = 0; i < 4; ++i) player->join.strategy[i] = std::min<uint8_t>(packet[4 + i], 100);
        return;
    case MPS_CLEAR_CAR:
        player->ClearCarChoice();
        return;
    default:
        break;
    }
    // From here on the types act on the car, so they have no effect for a player without one.
    if (player->car == nullptr) return;
    CarObject& car = *player->car;
    switch (type) {
    case MPS_CAR_DAMAGE:
        if (car.isRemote) car.ApplyDamagePacket(packet);
        break;
    case MPS_DENT:
        if (car.isRemote) {
            CarDent dent;
            std::memcpy(dent.bytes.data(), packet + 4, 4);
            car.AddDent(dent);
        }
        break;
    case MPS_SPLIT:
        HandleSplit(*player, packet);
        break;
    case MPS_LAP:
        HandleLap(*player, packet);
        car.race.TakeStoreState();
        break;
    case MPS_TIME_PENALTY:
        // Reason 3 also counts before the start. The packet holds whole seconds: 30 adds 3000
        // hundredths.
        if (Started() || packet[3] == 3) {
            GetRaceReportListener().PlayerPacketApplying(*player, packet);
            car.race.penaltyTime += packet[2] * 100;
            if (car.isRemote) PlayViewedCarSound(&car, packet[3]);
        }
        break;
    case MPS_PITTED: {
        car.race.pitRequest = 0;
        ++car.race.pitStops;
        if (!IsOwnCar(*player)) ShowLine(msg::MadePitStop, player->join.name.data());
        if (car.race.pitStops == 1) CheckMissingPitStop(*player, false, car.race.nextLine);
        if (car.race.lastTime != 0) car.race.hasStopped = 1;
        // A zero byte 2 means no repair. Otherwise bit 0 of strategy[3] selects the player's own
        // repair setting in strategy[2], and 1 is used without it.
        if (packet[2] != 0) car.Repair((player->join.strategy[3] & 1) ? player->join.strategy[2] : 1, false);
        break;
    }
    case MPS_PENALTY:
        HandlePenalty(*player, packet);
        break;
    case MPS_SETUP:
        HandleSetup(*player, packet);
        break;
    case MPS_BRAKE_ADJUST:
        HandleBrakeAdjust(*player, packet);
        break;
    case MPS_FLAG:
        GetRaceReportListener().PlayerPacketApplying(*player, packet);
        // Bit 7 chooses between setting and clearing, and the low four bits say which flags: 0x82
        // sets bit 1 and 0x02 clears it, with the others unchanged.
        if (packet[2] & 0x80)
            car.race.flagBits |= packet[2] & 0x0F;
        else
            car.race.flagBits &= static_cast<uint8_t>(~(packet[2] & 0x0F));
        break;
    case MPS_LAP_STATE:
        if (!Started()) break;
        // Unlike a split, this replaces the timing of local cars too. lapStart is taken as sent,
        // not worked out from the race time as in HandleLap.
        car.race.nextLine = packet[2];
        car.race.lapOrSplit = packet[3];
        std::memcpy(&car.race.lapsDone, packet + 6, 2);
        car.race.lastTime = GetI32(packet + 8);
        car.race.lapStart = GetI32(packet + 12);
        car.race.raceTime = GetI32(packet + 16);
        car.race.timingDisplayOn = 1;
        car.race.TakeStoreState();
        break;
    case MPS_PIT_STOP:
        GetRaceReportListener().PlayerPacketApplying(*player, packet);
        std::memcpy(&car.race.pitWork, packet + 4, 4);
        break;
    case MPS_PIT_DONE:
        GetRaceReportListener().PlayerPacketApplying(*player, packet);
        break;
    case MPS_RESET_REFUSED:
        car.resetPending = 0; // the refusal is shown by the car step's reset display
        break;
    case MPS_CAR_RESET:
        HandleCarReset(*player, packet);
        break;
    case MPS_VIEW:
        GetRaceReportListener().PlayerPacketApplying(*player, packet);
        if (car.isRemote) car.race.view = packet[2];
        break;
    default:
        break;
    }
}

} // namespace qv
