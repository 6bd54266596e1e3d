// A race traced from the inside: every timing line a car crosses, by race
// step, and every store packet the frames handle, by processed frame. The
// split and lap times, the results' totals and order, a penalty's moment and
// the moment the results go final are checked against the trace.
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "race/car_race_fields.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "race/slot_drivers.h"
#include "tests/support/test_race.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace qv {
namespace {

struct Crossing {
    int32_t slot;
    int32_t line;
    int32_t step;
    uint32_t frame; // the next frame to run when the car crossed
};

struct Handled {
    std::vector<uint8_t> packet;
    uint32_t frame; // the processed frame that ran it
};

std::vector<Crossing> g_crossings;
std::vector<Handled> g_handled;

// The race test driver, noting every timing line its car crosses.
class TracingDriver final : public SlotDriver {
public:
    TracingDriver(int32_t slot, std::unique_ptr<SlotDriver> driver)
        : slot_(slot), driver_(std::move(driver)) {}
    void Step(RaceState& race, int32_t slot, CarObject& car, bool debug) override {
        driver_->Step(race, slot, car, debug);
    }
    void ResetForStart(RaceState& race, int32_t slot, CarObject& car, int32_t startKind) override {
        driver_->ResetForStart(race, slot, car, startKind);
    }
    void OnTimingLine(int32_t line) override {
        g_crossings.push_back({slot_, line, RaceStepCount(), g_netFrames.processedFrame});
        driver_->OnTimingLine(line);
    }

private:
    int32_t slot_;
    std::unique_ptr<SlotDriver> driver_;
};

std::unique_ptr<SlotDriver> MakeTracingDriver(const RaceState& race, int32_t slot) {
    return std::make_unique<TracingDriver>(slot, datagen::MakeTestRaceDriver(race, slot));
}

void NoteHandled(int32_t, const uint8_t* packet, uint32_t size) {
    g_handled.push_back({{packet, packet + size}, g_netFrames.processedFrame});
}

int32_t I32At(const std::vector<uint8_t>& packet, size_t at) {
    int32_t value = 0;
    std::memcpy(&value, packet.data() + at, 4);
    return value;
}

// A traced race of the test drivers; the trace starts empty.
class TracedRace {
public:
    explicit TracedRace(test::TestRaceOptions options) {
        g_crossings.clear();
        g_handled.clear();
        options.driverMaker = &MakeTracingDriver;
        race = std::make_unique<test::TestRace>(options);
        SetStorePacketWatcher(NoteHandled);
    }
    ~TracedRace() {
        race.reset();
        SetStorePacketWatcher(nullptr);
    }

    // The handled packets of a type for a slot, in order.
    std::vector<std::vector<uint8_t>> PacketsOf(uint8_t type, int32_t slot) const {
        std::vector<std::vector<uint8_t>> packets;
        for (const Handled& h : g_handled)
            if (h.packet[0] == type && g_raceState->FindSlotIndexById(h.packet[1]) == slot)
                packets.push_back(h.packet);
        return packets;
    }

    std::unique_ptr<test::TestRace> race;
};

// What a car's crossings say its split and lap times are, timed from the
// green light, in crossing order: {line, time, time since green}.
struct TracedTime {
    int32_t line;
    int32_t time;
    int32_t sinceGreen;
};

std::vector<TracedTime> TracedTimes(int32_t slot, int32_t green) {
    std::vector<TracedTime> times;
    int32_t lapStart = green;
    for (const Crossing& c : g_crossings) {
        if (c.slot != slot) continue;
        times.push_back({c.line, c.step - lapStart, c.step - green});
        if (c.line == 1) lapStart = c.step;
    }
    return times;
}

TEST(RaceTrace, TimesOrderPenaltyAndFinalResultsFollowTheTrace) {
    test::TestRaceOptions options;
    options.drivers = 3;
    options.raceLength = 2;
    TracedRace traced(options);
    ASSERT_TRUE(traced.race->error.empty()) << traced.race->error;
    RaceState& race = *g_raceState;
    const int32_t green = race.startLightSeconds * 100;

    constexpr int32_t kPenalisedSlot = 1;
    constexpr int32_t kPenaltyQueuedAt = 2000; // race step, after green
    uint32_t queuedFrame = 0;                  // the frame due when the penalty was queued
    uint32_t penaltyFrame = 0;                 // the frame whose pass changed the penalty
    uint32_t checkStep = 0, finalFrame = 0;
    for (int32_t pass = 0; pass < 60000 && g_gameSession != nullptr; ++pass) {
        if (RaceStepCount() == kPenaltyQueuedAt && queuedFrame == 0) {
            queuedFrame = g_netFrames.processedFrame;
            traced.race->Queue({MPS_TIME_PENALTY, race.players[kPenalisedSlot].join.playerId, 5, 0});
        }
        const int32_t penaltyBefore = race.players[kPenalisedSlot].car->race.penaltyTime;
        const uint32_t frame = g_netFrames.processedFrame; // the one frame this pass runs
        traced.race->RunSteps(1);
        if (race.players[kPenalisedSlot].car->race.penaltyTime != penaltyBefore) {
            EXPECT_EQ(penaltyFrame, 0u) << "the penalty acts once";
            penaltyFrame = frame;
        }
        if (finalFrame == 0 && race.resultCount > 0 && (race.results[0].flags & kResultFinal) != 0)
            finalFrame = frame;
        if (finalFrame == 0 && race.resultsCheckStep != 0) checkStep = race.resultsCheckStep;
        bool allFinal = race.resultCount == race.playerCount;
        for (int32_t r = 0; r < race.resultCount; ++r)
            allFinal = allFinal && (race.results[r].flags & kResultFinal);
        if (allFinal) break;
    }
    ASSERT_EQ(race.resultCount, 3) << "every car finished";

    // The penalty acts in the frame that ran its packet, not before.
    const auto penalty = std::find_if(g_handled.begin(), g_handled.end(),
                                      [](const Handled& h) { return h.packet[0] == MPS_TIME_PENALTY; });
    ASSERT_NE(penalty, g_handled.end());
    EXPECT_EQ(penalty->frame, penaltyFrame);
    EXPECT_GE(penaltyFrame, queuedFrame) << "run with the frames, never at once";
    EXPECT_EQ(race.players[kPenalisedSlot].car->race.penaltyTime, 500);

    // The results go final once every machine has run the finish's frame.
    EXPECT_EQ(finalFrame, checkStep + g_netFrames.storeLead);

    std::map<uint8_t, int32_t> raceTimeAtResult; // by player id, from the lap packets
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        SCOPED_TRACE(slot);
        const uint8_t id = race.players[static_cast<size_t>(slot)].join.playerId;
        int32_t resultLaps = 0;
        for (int32_t r = 0; r < race.resultCount; ++r)
            if (race.results[r].playerId == id) resultLaps = race.results[r].laps;
        const auto splits = traced.PacketsOf(MPS_SPLIT, slot);
        const auto laps = traced.PacketsOf(MPS_LAP, slot);
        ASSERT_GE(laps.size(), 1u);
        // Every packet handled matches its crossing; a crossing of the last
        // frame may still wait for its packet.
        size_t split = 0, lap = 0;
        for (const TracedTime& t : TracedTimes(slot, green)) {
            if (t.line != 1) {
                if (split == splits.size()) break;
                EXPECT_EQ(I32At(splits[split++], 4), t.time) << "split at line " << t.line;
                continue;
            }
            if (lap == laps.size()) break;
            const std::vector<uint8_t>& packet = laps[lap++];
            EXPECT_EQ(I32At(packet, 4), t.time) << "lap " << lap;
            uint16_t lapsDone = 0;
            std::memcpy(&lapsDone, packet.data() + 2, 2);
            EXPECT_EQ(lapsDone, lap);
            // The race time stops at the lap the result counts.
            if (lapsDone <= resultLaps) {
                EXPECT_EQ(I32At(packet, 8), t.sinceGreen) << "race time at lap " << lap;
            }
            if (lapsDone == resultLaps) raceTimeAtResult[id] = I32At(packet, 8);
        }
        EXPECT_EQ(split, splits.size());
        EXPECT_EQ(lap, laps.size());
    }

    // Each split and lap runs within a frame or two of its crossing, to the
    // end of the race: the blocks sent at once never pile up in the own ring.
    std::map<int32_t, std::vector<uint32_t>> crossed, handled; // frames, by slot
    for (const Crossing& c : g_crossings) crossed[c.slot].push_back(c.frame);
    for (const Handled& h : g_handled)
        if (h.packet[0] == MPS_SPLIT || h.packet[0] == MPS_LAP)
            handled[race.FindSlotIndexById(h.packet[1])].push_back(h.frame);
    for (const auto& [slot, frames] : handled)
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_LT(i, crossed[slot].size());
            EXPECT_LE(frames[i] - crossed[slot][i], 2u) << "slot " << slot << ", crossing " << i;
        }

    // Each total is the race time of its lap plus its penalty; the order is
    // laps, then total, with disqualified results last.
    std::vector<const RaceResult*> expected;
    for (int32_t r = 0; r < race.resultCount; ++r) {
        const RaceResult& result = race.results[r];
        ASSERT_TRUE(raceTimeAtResult.contains(result.playerId)) << r;
        EXPECT_EQ(result.total,
                  static_cast<uint32_t>(raceTimeAtResult[result.playerId]) + result.penaltySeconds * 100u);
        expected.push_back(&result);
    }
    std::stable_sort(expected.begin(), expected.end(), [](const RaceResult* a, const RaceResult* b) {
        const bool aOut = (a->flags & kResultDisqualified) != 0, bOut = (b->flags & kResultDisqualified) != 0;
        if (aOut != bOut) return bOut;
        if (a->laps != b->laps) return a->laps > b->laps;
        return a->total < b->total;
    });
    for (int32_t r = 0; r < race.resultCount; ++r)
        EXPECT_EQ(expected[static_cast<size_t>(r)], &race.results[r]) << r;
}

TEST(RaceTrace, TheFirstPracticeLapIsUntimedAndTheNextIsItsSteps) {
    test::TestRaceOptions options;
    options.drivers = 1;
    options.raceLength = 0;
    TracedRace traced(options);
    ASSERT_TRUE(traced.race->error.empty()) << traced.race->error;
    for (int32_t pass = 0; pass < 40000 && traced.PacketsOf(MPS_LAP, 0).size() < 2; ++pass)
        traced.race->RunSteps(1);
    const auto laps = traced.PacketsOf(MPS_LAP, 0);
    ASSERT_EQ(laps.size(), 2u);
    EXPECT_EQ(I32At(laps[0], 4), kUntimedLap);
    std::vector<int32_t> finishes;
    for (const Crossing& c : g_crossings)
        if (c.line == 1) finishes.push_back(c.step);
    ASSERT_EQ(finishes.size(), 2u);
    EXPECT_EQ(I32At(laps[1], 4), finishes[1] - finishes[0]);
}

} // namespace
} // namespace qv
