/*
 * Splits a pass of indexed tasks between the calling thread and a fixed set of workers. Run fills
 * one of two pass records, publishes a ticket and then the pass number; workers waiting on that
 * number wake and, like the caller, claim indices by advancing the ticket. Each finished task
 * lowers a shared count, and Run returns when it reaches zero. The ticket carries the pass number
 * as well as the next index, which keeps a late worker from claiming work of a pass it has not
 * read.
 */
#include "core/worker_pool.h"

#include "platform/process.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qv {
namespace {

// QV_PHYSICS_THREADS above this is taken as this.
constexpr int32_t kMostThreads = 64;
// Caps only the default; the environment variable may ask for more.
constexpr int32_t kMostDefaultThreads = 8;
// About 20 to 100 µs of pausing: the serial stretches between a step's
// passes are shorter, a frame's gap between steps longer.
constexpr int32_t kSpinRounds = 2000;

std::unique_ptr<WorkerPool> g_simulationPool;

// A ticket of (3 << 32) | 5 means pass 3 with task 5 next.
uint32_t PassOf(uint64_t ticket) {
    return static_cast<uint32_t>(ticket >> 32);
}

int32_t TaskOf(uint64_t ticket) {
    return static_cast<int32_t>(static_cast<uint32_t>(ticket));
}

} // namespace

WorkerPool::WorkerPool(int32_t threads) {
    const int32_t total = std::clamp(threads, 1, kMostThreads);
    // Must be set before the first thread starts, because workers read it without synchronisation.
    spinRounds_ = total <= platform::UsableCoreCount() ? kSpinRounds : 0;
    workers_.reserve(static_cast<size_t>(total - 1));
    for (int32_t i = 1; i < total; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool() {
    stopping_.store(true, std::memory_order_relaxed);
    // Moving the pass number releases the stop flag stored before it, so a worker that sees the
    // new number also sees the flag and leaves without taking tasks.
    pass_.fetch_add(1, std::memory_order_release);
    pass_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Run(int32_t count, TaskFunction task, void* context) {
    if (workers_.empty() || count < 2) {
        for (int32_t i = 0; i < count; ++i) task(context, i);
        return;
    }
    const uint32_t number = ++passCount_;
    Pass& pass = passes_[number & 1];
    pass.task.store(task, std::memory_order_relaxed);
    pass.context.store(context, std::memory_order_relaxed);
    pass.count.store(count, std::memory_order_relaxed);
    pass.controlWord.store(_mm_getcsr(), std::memory_order_relaxed);
    // Set before the ticket is published: a worker may claim and finish a task immediately, and
    // its decrement must apply to this pass's count.
    unfinished_.store(count, std::memory_order_relaxed);
    ticket_.store(uint64_t{number} << 32, std::memory_order_release);
    // Comes after the ticket, so a worker that sees the new number cannot load the previous pass's
    // ticket.
    pass_.store(number, std::memory_order_release);
    // No more workers wake than there are tasks beside the caller's first.
    const auto wake = std::min(static_cast<size_t>(count - 1), workers_.size());
    if (wake == workers_.size()) {
        pass_.notify_all();
    } else {
        for (size_t i = 0; i < wake; ++i) pass_.notify_one();
    }
    TakeTasks();
    int32_t rounds = 0;
    // The acquire load pairs with the decrements in TakeTasks, making everything the tasks wrote
    // visible to the caller once it reads zero.
    for (int32_t left; (left = unfinished_.load(std::memory_order_acquire)) != 0;) {
        if (rounds < spinRounds_) {
            _mm_pause();
            ++rounds;
        } else {
            unfinished_.wait(left, std::memory_order_acquire);
        }
    }
}

void WorkerPool::WorkerLoop() {
    uint32_t seen = 0;
    for (;;) {
        int32_t rounds = 0;
        for (uint32_t now; (now = pass_.load(std::memory_order_acquire)) == seen;) {
            if (rounds < spinRounds_) {
                _mm_pause();
                ++rounds;
            } else {
                pass_.wait(seen, std::memory_order_acquire);
            }
        }
        // Takes the latest number, so a worker that slept through several passes joins the current
        // one directly.
        seen = pass_.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_relaxed)) return;
        TakeTasks();
    }
}

void WorkerPool::TakeTasks() {
    uint64_t ticket = ticket_.load(std::memory_order_acquire);
    const uint32_t number = PassOf(ticket);
    const Pass& pass = passes_[number & 1];
    const TaskFunction task = pass.task.load(std::memory_order_relaxed);
    void* const context = pass.context.load(std::memory_order_relaxed);
    const int32_t count = pass.count.load(std::memory_order_relaxed);
    const uint32_t controlWord = pass.controlWord.load(std::memory_order_relaxed);
    bool controlSet = false;
    // The exchange compares pass and index together, so it fails if a new pass has begun and
    // reloads the ticket, which ends the loop. On success the local ticket keeps its old value,
    // and its low half is the index just claimed.
    while (PassOf(ticket) == number && TaskOf(ticket) < count) {
        // A ticket taken while the pass is still this one: the fields read
        // above are its own (the next pass fills the other half).
        if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            continue;
        // Done only after a claim succeeded, since only that proves the control word read above
        // belongs to this pass.
        if (!controlSet && _mm_getcsr() != controlWord) _mm_setcsr(controlWord);
        controlSet = true;
        task(context, TaskOf(ticket));
        if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) unfinished_.notify_one();
        ticket = ticket_.load(std::memory_order_acquire);
    }
}

int32_t DefaultSimulationThreads() {
    if (const char* value = std::getenv("QV_PHYSICS_THREADS"); value != nullptr && *value != '\0') {
        char* end = nullptr;
        const long threads = std::strtol(value, &end, 10);
        // The whole value must be a number of at least 1: "100" gives 64, while "0" and "4x" fall
        // through to the default.
        if (*end == '\0' && threads >= 1) return static_cast<int32_t>(std::min<long>(threads, kMostThreads));
    }
    // One core gives 0, raised to 1; 16 cores give 15, lowered to 8.
    return std::clamp(platform::UsableCoreCount() - 1, 1, kMostDefaultThreads);
}

WorkerPool& SimulationPool() {
    if (!g_simulationPool) g_simulationPool = std::make_unique<WorkerPool>(DefaultSimulationThreads());
    return *g_simulationPool;
}

void SetSimulationThreads(int32_t threads) {
    // Joins the old workers before new ones start. References obtained earlier from SimulationPool
    // are dangling from here on.
    g_simulationPool.reset();
    g_simulationPool = std::make_unique<WorkerPool>(threads);
}

} // namespace qv
