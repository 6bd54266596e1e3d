// Worker threads for the simulation's passes that split into independent
// tasks (the bodies' contact probes and motion, the AI drivers' steps). The
// pool starts its threads once; each Run hands out the tasks of one pass,
// the calling thread taking its share, and returns when every task is done.
//
// Which thread runs a task, and in what order tasks finish, never shows in a
// result: the tasks of one pass must not touch what another task of it
// writes. Each worker runs with the caller's floating-point control word.
// Run is called from one thread at a time, never from inside a task.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace qv {

class WorkerPool {
public:
    using TaskFunction = void (*)(void* context, int32_t index);

    // `threads` in all, the caller's counted: 1 starts none.
    explicit WorkerPool(int32_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int32_t ThreadCount() const { return static_cast<int32_t>(workers_.size()) + 1; }

    // Runs task(context, i) for every i in [0, count). With one thread, or
    // fewer than two tasks, the caller runs them in order and no worker wakes.
    void Run(int32_t count, TaskFunction task, void* context);
    template <typename Task>
    void Run(int32_t count, Task& task) {
        Run(count, [](void* c, int32_t i) { (*static_cast<Task*>(c))(i); }, &task);
    }

private:
    // What a pass runs. Two alternate, so that a worker still looking at the
    // last pass never reads one being filled; the fields are atomic for the
    // same worker, which then finds its pass over and takes nothing.
    struct Pass {
        std::atomic<TaskFunction> task{nullptr};
        std::atomic<void*> context{nullptr};
        std::atomic<int32_t> count{0};
        std::atomic<uint32_t> controlWord{0};
    };

    void WorkerLoop();
    // Takes and runs tasks of the current pass until none is left.
    void TakeTasks();

    std::vector<std::thread> workers_;
    // Workers spin this many rounds for the next pass before they sleep; none
    // when there are more threads than cores, where a spinning thread would
    // hold up one that works.
    int32_t spinRounds_ = 0;
    std::array<Pass, 2> passes_;
    uint32_t passCount_ = 0;              // the caller's count of passes started
    std::atomic<uint32_t> pass_{0};       // the current pass; workers wait for it to move
    std::atomic<uint64_t> ticket_{0};     // the current pass << 32 | the next task to take
    std::atomic<int32_t> unfinished_{0};  // tasks of the current pass not yet done
    std::atomic<bool> stopping_{false};
};

// The simulation's pool, started on first use with the thread count of
// QV_PHYSICS_THREADS (a means for tests and benchmarks, obeyed above the
// core count too), else the cores the process may run on less one, 1 to 8.
WorkerPool& SimulationPool();
// Starts the simulation's pool again with `threads` (at least 1): tests and
// benchmarks. Never while a pass runs.
void SetSimulationThreads(int32_t threads);
// The count a new simulation pool takes.
int32_t DefaultSimulationThreads();

} // namespace qv
