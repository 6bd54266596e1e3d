// Who drives the cars of local AI slots. The race never drives a car itself:
// a slot driver reads the race and its car and writes only the car's control
// channels. The game's AI drivers fill this interface; so do the race runner,
// the tests and the benchmarks, with their own test driver.
#pragma once

#include <cstdint>
#include <memory>

namespace qv {

class CarObject;
struct RaceState;

class SlotDriver {
public:
    virtual ~SlotDriver() = default;
    // Writes the car's control channels for the coming 10 ms step. `debug` is
    // set for the viewed car while the AI display is on.
    virtual void Step(RaceState& race, int32_t slot, CarObject& car, bool debug) = 0;
    // The car stands on its start place: forget what was learnt of the last
    // run. `startKind` 0 is a grid start (session start, restart, the path
    // changed), 1 a session starting in the pits, 2 a car returned to the pits
    // or joining a race there.
    virtual void ResetForStart(RaceState& race, int32_t slot, CarObject& car, int32_t startKind) = 0;
    // Whether the coming Step reads only the race as it stands and writes only
    // its car's control channels and the driver's own state: such steps run
    // side by side with other drivers' (StepAiDrivers). One that may draw from
    // a shared random sequence, ask for a reset, load a file or show a line
    // says no, and runs alone in the slots' order.
    virtual bool StepStaysWithItsCar(const RaceState& race, const CarObject& car) const {
        (void)race;
        (void)car;
        return false;
    }
    // The car crossed timing line `line` (1 the finish: a lap; else a split),
    // inside its step.
    virtual void OnTimingLine(int32_t line) { (void)line; }
    // A restart or qualifying vote passed: the coming session's start fuel,
    // announced for the slot when it changes.
    virtual void ReportStartFuel(int32_t slot, bool qualifying) {
        (void)slot;
        (void)qualifying;
    }
};

// Makes the driver of a local AI slot when its car is loaded; null leaves the
// slot undriven. Without a maker installed no AI slot is driven.
using SlotDriverMaker = std::unique_ptr<SlotDriver> (*)(const RaceState& race, int32_t slot);
void SetSlotDriverMaker(SlotDriverMaker maker);
SlotDriverMaker GetSlotDriverMaker();

// A test aid (QV_AUTOPILOT=1): the local human's car is driven by the slot
// maker's driver, through the same control channels, instead of the driving
// controls. The car's AI knowledge must exist, or the car gets no input
// ("autopilot : no knowledge for <track> <car>").
void SetAutopilot(bool on);
bool AutopilotOn();

} // namespace qv
