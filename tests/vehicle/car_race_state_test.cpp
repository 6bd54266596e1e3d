// The race state a car starts with, and the race group of its physics check:
// the fields of the race-state record a resynchronisation carries.
#include "core/crc32.h"
#include "net/race_state_records.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace qv {
namespace {

// The 16-byte race-state record of the car, laid out by offsets.
std::array<uint8_t, 16> RaceStateRecord(const CarObject& car) {
    std::array<uint8_t, 16> record{};
    record[0] = car.race.finished;
    record[1] = car.race.penaltyKind;
    record[2] = car.race.penaltyReason;
    record[3] = static_cast<uint8_t>(car.race.pitStops);
    std::memcpy(&record[4], &car.race.lapsDone, 2);
    record[6] = car.takeOverFrom;
    record[7] = car.takeOverTo;
    std::memcpy(&record[8], &car.race.bestLap, 4);
    std::memcpy(&record[12], &car.race.raceTime, 4);
    return record;
}

// The race group by the record: the words at 8 and 12, the counter at 4, the bytes 3, 1, 2, 6, 7, 0.
uint32_t RaceGroupOfRecord(const std::array<uint8_t, 16>& record) {
    uint32_t crc = 0;
    for (int offset : {8, 9, 10, 11, 12, 13, 14, 15, 4, 5, 3, 1, 2, 6, 7, 0}) crc = CrcAddByte(crc, record[offset]);
    return crc;
}

uint32_t RaceGroup(const CarObject& car) {
    std::array<uint32_t, 4> crc{};
    car.HashPhysicsValues(crc[0], crc[1], crc[2], crc[3]);
    return crc[3];
}

TEST(CarRaceState, TheRaceGroupHashesTheRaceStateRecord) {
    CarObject car;
    // A car that has not raced: no best lap, no take-over.
    const std::array<uint8_t, 16> fresh = RaceStateRecord(car);
    EXPECT_EQ(fresh, (std::array<uint8_t, 16>{0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0}));
    EXPECT_EQ(RaceGroup(car), RaceGroupOfRecord(fresh));

    const std::function<void(CarObject&)> changes[] = {
        [](CarObject& c) { c.race.finished = 1, c.race.TakeStoreState(); },
        [](CarObject& c) { c.race.penaltyKind = PENALTY_STOP_GO; },
        [](CarObject& c) { c.race.penaltyReason = 4; },
        [](CarObject& c) { c.race.pitStops = 2; },
        [](CarObject& c) { c.race.lapsDone = 0x1234, c.race.TakeStoreState(); },
        [](CarObject& c) { c.takeOverFrom = 7; },
        [](CarObject& c) { c.takeOverTo = 9; },
        [](CarObject& c) { c.race.bestLap = 8123; },
        [](CarObject& c) { c.race.raceTime = 0x01020304, c.race.TakeStoreState(); },
    };
    uint32_t previous = RaceGroup(car);
    for (const auto& change : changes) {
        change(car);
        const uint32_t group = RaceGroup(car);
        EXPECT_NE(group, previous);
        EXPECT_EQ(group, RaceGroupOfRecord(RaceStateRecord(car)));
        previous = group;
    }
    // Fields outside the record leave the group alone.
    car.race.lapStart = 500;
    car.wrongWayCounter = 3;
    EXPECT_EQ(RaceGroup(car), previous);
    // The own machine's lap a moment before the store packet: not yet in the group.
    ++car.race.lapsDone;
    EXPECT_EQ(RaceGroup(car), previous);
    car.race.TakeStoreState();
    EXPECT_NE(RaceGroup(car), previous);

    // A race restart takes the car back to where it started.
    car.fuel = 20;
    car.ResetRaceState();
    EXPECT_EQ(RaceStateRecord(car), fresh);
    EXPECT_EQ(car.fuel, 0);
    EXPECT_EQ(car.wrongWayCounter, 0);
}

TEST(CarRaceState, AnAppliedRecordGivesTheFieldsAndTheLapStartAfterTheLights) {
    CarObject sender;
    sender.race.finished = 1;
    sender.race.penaltyKind = PENALTY_STOP_GO;
    sender.race.penaltyReason = 4;
    sender.race.pitStops = 2;
    sender.race.lapsDone = 0x1234;
    sender.takeOverFrom = 7;
    sender.takeOverTo = 9;
    sender.race.bestLap = 8123;
    sender.race.raceTime = 45678;
    sender.race.TakeStoreState();
    const std::array<uint8_t, 16> record = RaceStateRecord(sender);
    for (const int32_t lights : {-1, 0, 6}) { // -1: no race state
        SCOPED_TRACE(lights);
        if (lights >= 0) CreateRaceState().startLightSeconds = static_cast<uint8_t>(lights);
        CarObject receiver;
        receiver.ApplyRaceStateRecord(record.data());
        EXPECT_EQ(RaceStateRecord(receiver), record);
        EXPECT_EQ(RaceGroup(receiver), RaceGroup(sender));
        EXPECT_EQ(receiver.race.lapStart, 45678 + std::max(lights, 0) * 100);
        DeleteRaceState();
    }
}

// What the host sends a joiner (packet 59) gives its cars the race group the
// host's cars have, take-over marks included: no mark (255) stays none.
TEST(CarRaceState, ThePacketSentToAJoinerGivesItsCarsTheHostsRaceGroup) {
    for (const uint8_t mark : {uint8_t{255}, uint8_t{7}}) {
        SCOPED_TRACE(int{mark});
        RaceState& host = CreateRaceState();
        CarObject raced;
        raced.race.lapsDone = 3;
        raced.race.raceTime = 45678;
        raced.race.TakeStoreState();
        raced.takeOverFrom = mark;
        raced.takeOverTo = mark;
        host.playerCount = 1;
        host.players[0].car = &raced;
        std::array<uint8_t, kRaceStatePacketSize> packet{};
        ASSERT_EQ(RaceStatePacketCount(), 1);
        BuildRaceStatePacket(0, packet.data());
        host.players[0].car = nullptr;

        RaceState& joiner = CreateRaceState();
        CarObject loaded;
        joiner.playerCount = 1;
        joiner.players[0].car = &loaded;
        ApplyRaceStateRecords(packet.data());
        joiner.players[0].car = nullptr;
        EXPECT_EQ(loaded.takeOverFrom, mark);
        EXPECT_EQ(loaded.takeOverTo, mark);
        EXPECT_EQ(RaceGroup(loaded), RaceGroup(raced));
        DeleteRaceState();
    }
}

} // namespace
} // namespace qv
