// Microseconds per PollControllers with 8 controllers of 8 axes, 32 buttons
// and 4 hats (the most the tables hold) on the input service's test backend:
// what the devices cost the frame. No target; the poll allocates nothing
// (checked by the unit tests). Figures only: nothing here is a test.
#include "platform/input.h"
#include "vehicle/controls/controllers.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void PollControllers(benchmark::State& state) {
    qv::platform::SetInputBackend(qv::platform::INPUT_BACKEND_TEST);
    qv::platform::TestInputReset();
    for (int32_t i = 0; i < qv::kMaxControllers; ++i) {
        qv::platform::InputDeviceInfo info;
        std::snprintf(info.name, sizeof info.name, "Device %d", i);
        std::snprintf(info.guid, sizeof info.guid, "%032d", i);
        info.type = qv::platform::INPUT_TYPE_WHEEL;
        info.axes = qv::platform::kInputAxes;
        info.buttons = qv::platform::kInputButtons;
        info.hats = qv::platform::kInputHats;
        const int32_t slot = qv::platform::TestInputAttach(info);
        qv::platform::InputDeviceState s;
        for (int32_t a = 0; a < qv::platform::kInputAxes; ++a)
            s.axes[a] = static_cast<int16_t>(100 * a - 350);
        for (int32_t b = 0; b < qv::platform::kInputButtons; b += 3) s.buttons[b] = qv::platform::kButtonHeld;
        s.hats = {0, 9000, 4500, qv::platform::kHatCentred};
        qv::platform::TestInputSetState(slot, s);
    }
    qv::InitControllerInput();
    for (auto _ : state) {
        qv::PollControllers();
        benchmark::DoNotOptimize(qv::g_controllerTables.buttons.data());
    }
    qv::ShutdownControllerInput();
    qv::platform::TestInputReset();
    qv::platform::SetInputBackend(qv::platform::INPUT_BACKEND_NULL);
}
BENCHMARK(PollControllers)->Name("BM_PollControllers")->Unit(benchmark::kMicrosecond);

} // namespace
