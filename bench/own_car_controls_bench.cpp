// The own car's control channels, per 10 ms step, in the three ways a driver
// steers: a controller (axes spread over a frame of three steps), the mouse,
// and the keyboard with the steering help (its asin and atan every step).
// Figures only: nothing here is a test.
#include "core/keys.h"
#include "core/settings.h"
#include "vehicle/car_object.h"
#include "vehicle/controls/driving_controls.h"
#include "vehicle/controls/own_car_controls.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

namespace {

std::optional<qv::AxisReading> SteadyAxis(int32_t) {
    return qv::AxisReading{0.3f, 0.65f};
}

uint8_t NoButton(int32_t) {
    return 0;
}

enum Mode : int64_t { CONTROLLER = 0, MOUSE = 1, KEYBOARD_HELP = 2 };

void BM_OwnCarControls(benchmark::State& state) {
    const qv::DrivingControls savedControls = qv::g_drivingControls;
    const qv::ConfigSettings savedSettings = qv::g_settings;
    qv::g_drivingControls.readAxis = SteadyAxis;
    qv::g_drivingControls.readButton = NoButton;
    qv::g_drivingControls.pointerWidth = 1024;
    qv::g_drivingControls.pointerX = 700;
    const auto mode = static_cast<Mode>(state.range(0));
    qv::g_settings.controlType = mode == CONTROLLER ? 1 : 0;
    qv::g_settings.steerKb = mode == KEYBOARD_HELP ? 2 : 0;
    qv::g_settings.turnCompensation = 1;
    qv::g_settings.debounce = 40;
    qv::g_keys.keyDown['J'] = mode == KEYBOARD_HELP ? 1 : 0;
    qv::ReadControllerControls();

    qv::CarObject car;
    car.velocity = {3, 12, 0};
    car.orientation.m = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    car.wheels.resize(4);
    for (qv::CarWheel& wheel : car.wheels) wheel.inContact = 1;
    qv::OwnCarInput input;
    qv::OwnCarStepContext context;
    int32_t step = 0;
    for (auto _ : state) {
        context.stepsLeft = 3 - step % 3;
        qv::UpdateOwnCarControls(input, &car, context);
        benchmark::DoNotOptimize(car.controls);
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
    qv::g_keys = {};
    qv::g_drivingControls = savedControls;
    qv::g_settings = savedSettings;
}
BENCHMARK(BM_OwnCarControls)->ArgName("mode")->Arg(CONTROLLER)->Arg(MOUSE)->Arg(KEYBOARD_HELP);

} // namespace
