/*
 * Reads time from the steady clock and from the process's resource usage, with one replaceable
 * source behind the millisecond reading. g_clockSource is shared by Milliseconds and
 * SetClockSource alone, so SleepMilliseconds and WallSeconds keep to real time while a test drives
 * the clock.
 */
#include "platform/clock.h"

#include <sys/resource.h>

#include <chrono>
#include <thread>

namespace qv::platform {

namespace {
std::function<uint32_t()> g_clockSource;

uint32_t SteadyMilliseconds() {
    using namespace std::chrono;
    const auto sinceStart = duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; unsigned
    // subtraction of two readings still gives the interval across one wrap.
    return static_cast<uint32_t>(sinceStart.count());
}
} // namespace

uint32_t Milliseconds() {
    return g_clockSource ? g_clockSource() : SteadyMilliseconds();
}

void SetClockSource(std::function<uint32_t()> source) {
    g_clockSource = std::move(source);
}

void SleepMilliseconds(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double WallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double ProcessCpuSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace qv::platform
