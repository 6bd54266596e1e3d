#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace qv::platform {

namespace {
std::function<uint32_t()> g_clockSource;

uint32_t SteadyMilliseconds() {
    using namespace std::chrono;
    const auto sinceStart = duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(sinceStart.count());
}
} // namespace

uint32_t Milliseconds() { return g_clockSource ? g_clockSource() : SteadyMilliseconds(); }

void SetClockSource(std::function<uint32_t()> source) { g_clockSource = std::move(source); }

void SleepMilliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace qv::platform
