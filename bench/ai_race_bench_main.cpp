// ai_race_bench: a whole race of the game's AI drivers through the race
// runner (virtual clock, fixed seed, no per-step output), run from the game
// folder, and what it cost. The headline figure is the last line: car-seconds
// raced per CPU-second of the whole process, loading included (the race alone
// beside it); the line before gives them per wall-second.
//
//   ai_race_bench [--cars N] [--car CODE] [--laps L] [--track NAME] [--config C]
//                 [--reversed] [--seed S] [--no-required-stop] [--no-resets]
//                 [--results FILE] [--profile] [--park] [--lap-times] [--full-tank]
//                 [--threads N] [--steps S]
//
// --threads steps the physics and the AI drivers on N threads (default 1; 0
// the program's own count); the race and its results are the same bits for
// any N. Up to 32 cars race (the program and the runner allow 20: the bench
// lets more join). --steps ends the race at that race step; the line "race
// step" gives the CPU and wall time of one step of the race, averaged from the
// first car's start to the end.
// Defaults: 20 cars, one of each catalogue car in catalogue order; 5 laps of
// Harbour Ring 1 forwards; seed 1; a pit stop required; resets allowed; no
// wind. --profile splits the race's time between the physics, the AI drivers
// and the race rules (meant for one thread). --park steps on after the
// results until every car stands in its garage and counts those that do.
// --lap-times prints each car's best lap, its stops in the race, its resets
// and the laps it stopped on (a lone car's second lap is its flying lap);
// --full-tank starts every car with a full tank instead of the fuel its
// strategy planned.
//
// A pass for position: a car ahead of another at one timing line (split or
// lap) is behind it at the next, and neither stopped in the pits, was put
// down by a reset or left the race in between.
#include "core/car_catalogue.h"
#include "core/exit_codes.h"
#include "core/worker_pool.h"
#include "platform/clock.h"
#include "race/ai/ai_driver.h"
#include "race/race_state.h"
#include "race/race_step_profile.h"
#include "tools/race_runner/race_runner.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/track_table.h"
#include "world/world.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace qv;

struct BenchOptions {
    int32_t cars = 20;
    std::string car; // a one-make field
    int32_t laps = 5;
    std::string track = "Harbour Ring";
    int32_t config = 1;
    bool reversed = false;
    int32_t seed = 1;
    bool requiredStop = true;
    bool resets = true;
    std::string results;
    bool profile = false;
    bool park = false;
    bool lapTimes = false;
    bool fullTank = false;
    int32_t threads = 1;
    int32_t steps = 0; // the race step cap, 0 the runner's own
};

// What the race saw; the drivers keep their own counts (their steps may run
// side by side), summed at the end.
struct BenchCounts {
    double raceCpuStart = -1;
    double raceWallStart = -1;
    bool profile = false;
    bool park = false;
    bool fullTank = false;
};

BenchCounts g_counts;

constexpr double kGarageReach = 2.5; // m from the garage's point

// One timing line a car crossed in the race: the race step, and whether it
// stopped in the pits or was put down since the line before.
struct LineCrossing {
    int32_t step = 0;
    bool interrupted = false;
};

// The game's AI driver, counted from outside: resets put down, a driver that
// stops for good before its car finished, the timing lines it crossed and
// the laps it stopped on, and (profiling) its CPU time.
class CountingDriver final : public SlotDriver {
public:
    explicit CountingDriver(int32_t skill) : ai_(skill) {}

    void Step(RaceState& race, int32_t slot, CarObject& car, bool debug) override {
        car_ = &car;
        if (car.resetStep != resetStep_) {
            resetStep_ = car.resetStep;
            ++resets_;
            interrupted_ = true;
        }
        if (car.race.pitStops != pitStops_) {
            pitStops_ = car.race.pitStops;
            if (!car.race.finished) stopLaps_.push_back(car.race.lapsDone + 1);
            interrupted_ = true;
        }
        finished_ = car.race.finished != 0;
        if (!profiled()) {
            ai_.Step(race, slot, car, debug);
        } else {
            const auto start = std::chrono::steady_clock::now();
            ai_.Step(race, slot, car, debug);
            seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        if (ai_.mode == AI_MODE_STOPPED && car.race.finished == 0) disabled_ = true;
    }
    bool StepStaysWithItsCar(const RaceState& race, const CarObject& car) const override {
        return ai_.StepStaysWithItsCar(race, car);
    }
    void ResetForStart(RaceState& race, int32_t slot, CarObject& car, int32_t startKind) override {
        if (g_counts.raceCpuStart < 0) {
            g_counts.raceCpuStart = platform::ProcessCpuSeconds();
            g_counts.raceWallStart = platform::WallSeconds();
        }
        resetStep_ = car.resetStep;
        pitStops_ = car.race.pitStops;
        if (g_counts.fullTank && startKind != AI_START_RETURNED && car.fuel != car.fuelCapacity) {
            car.fuel = car.fuelCapacity;
            car.UpdateMassProperties();
        }
        ai_.ResetForStart(race, slot, car, startKind);
    }
    void OnTimingLine(int32_t line) override {
        ai_.OnTimingLine(line);
        if (finished_) return; // on to its garage
        crossings_.push_back({RaceStepCount(), interrupted_ || (car_ && car_->race.pitWorkIndex != 0)});
        interrupted_ = false;
    }

    const AiDriver& Driver() const { return ai_; }
    int32_t Resets() const { return resets_; }
    bool Disabled() const { return disabled_; }
    double Seconds() const { return seconds_; }
    const std::vector<LineCrossing>& Crossings() const { return crossings_; }
    const std::vector<int32_t>& StopLaps() const { return stopLaps_; }

private:
    static bool profiled() { return g_counts.profile; }

    AiDriver ai_;

    uint32_t resetStep_ = 0; // the car's step when it was last put down
    int32_t resets_ = 0;
    int32_t pitStops_ = 0;
    bool disabled_ = false; // stopped for good before its car finished
    double seconds_ = 0;    // stepping, with --profile
    bool interrupted_ = false; // a stop or reset since the last line crossed
    bool finished_ = false;
    const CarObject* car_ = nullptr;
    std::vector<LineCrossing> crossings_;
    std::vector<int32_t> stopLaps_;
};

// Passes for position between two cars: the one that crossed its k-th timing
// line first is ahead there; a pass is the order turned over from one line
// to the next with neither car stopped or put down in between. A car that
// left the race crosses no more lines.
int32_t PassesBetween(const std::vector<LineCrossing>& a, const std::vector<LineCrossing>& b) {
    int32_t passes = 0;
    const size_t lines = std::min(a.size(), b.size());
    for (size_t k = 1; k < lines; ++k) {
        if (a[k].interrupted || b[k].interrupted) continue;
        const int32_t before = a[k - 1].step - b[k - 1].step, after = a[k].step - b[k].step;
        if ((before < 0 && after > 0) || (before > 0 && after < 0)) ++passes;
    }
    return passes;
}

std::unique_ptr<SlotDriver> MakeCountingDriver(const RaceState& race, int32_t) {
    return std::make_unique<CountingDriver>(race.aiSkill);
}

bool ParseOptions(int argc, char** argv, BenchOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool hasValue = i + 1 < argc;
        const auto number = [&](int32_t& into) {
            if (!hasValue) return false;
            into = std::atoi(argv[++i]);
            return true;
        };
        const auto text = [&](std::string& into) {
            if (!hasValue) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (word == "--cars")
            ok = number(options.cars);
        else if (word == "--car")
            ok = text(options.car);
        else if (word == "--laps")
            ok = number(options.laps);
        else if (word == "--track")
            ok = text(options.track);
        else if (word == "--config")
            ok = number(options.config);
        else if (word == "--reversed")
            options.reversed = true;
        else if (word == "--seed")
            ok = number(options.seed);
        else if (word == "--no-required-stop")
            options.requiredStop = false;
        else if (word == "--no-resets")
            options.resets = false;
        else if (word == "--results")
            ok = text(options.results);
        else if (word == "--profile")
            options.profile = true;
        else if (word == "--park")
            options.park = true;
        else if (word == "--lap-times")
            options.lapTimes = true;
        else if (word == "--full-tank")
            options.fullTank = true;
        else if (word == "--threads")
            ok = number(options.threads) && options.threads >= 0;
        else if (word == "--steps")
            ok = number(options.steps) && options.steps >= 0;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "ai_race_bench: cannot use %s\n", word.c_str());
            return false;
        }
    }
    return true;
}

// The length of the timing path's driven loop, metres.
double LapLength() {
    const DrivePath* path = g_world != nullptr ? g_world->timingPath : nullptr;
    if (path == nullptr || path->loopNodeCount < 2) return 0;
    double length = 0;
    for (int32_t i = 0; i < path->loopNodeCount; ++i) {
        const FixedVec3& a = path->nodes[static_cast<size_t>(i)].position;
        const FixedVec3& b = path->nodes[static_cast<size_t>((i + 1) % path->loopNodeCount)].position;
        length += std::hypot(WrapSub(b.x, a.x) / 65536.0, WrapSub(b.y, a.y) / 65536.0);
    }
    return length;
}

// A driver stopped for good (after its race) within reach of its garage:
// the pit place of its grid index.
bool ParkedInGarage(const RacePlayer& player) {
    const auto* counting = dynamic_cast<const CountingDriver*>(player.ai);
    if (counting == nullptr || player.car == nullptr || counting->Driver().mode != AI_MODE_STOPPED)
        return false;
    FixedVec3 garage;
    float heading = 0;
    g_world->GetPitPlace(garage, heading, player.join.gridIndex);
    const double dx = WrapSub(player.car->position.x, garage.x) / 65536.0;
    const double dy = WrapSub(player.car->position.y, garage.y) / 65536.0;
    return dx * dx + dy * dy < kGarageReach * kGarageReach;
}

// Where a car that did not park stands, on stderr.
void NameUnparked(const RacePlayer& player) {
    const auto* counting = dynamic_cast<const CountingDriver*>(player.ai);
    if (counting == nullptr || player.car == nullptr) return;
    FixedVec3 garage;
    float heading = 0;
    g_world->GetPitPlace(garage, heading, player.join.gridIndex);
    const double dx = WrapSub(player.car->position.x, garage.x) / 65536.0;
    const double dy = WrapSub(player.car->position.y, garage.y) / 65536.0;
    std::fprintf(stderr, "not parked: grid place %d, driver mode %d, %.1f m from its garage, %.2f l of fuel\n",
                 player.join.gridIndex + 1, counting->Driver().mode, std::hypot(dx, dy),
                 static_cast<double>(player.car->fuel));
}

// After the results: on while a car with its driver still moves.
bool StepOnToGarages(const RaceState& race) {
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const RacePlayer& player = race.players[static_cast<size_t>(i)];
        const auto* counting = dynamic_cast<const CountingDriver*>(player.ai);
        if (counting != nullptr && (counting->Driver().mode != AI_MODE_STOPPED || !player.car->standstill))
            return true;
    }
    return false;
}

// One car's run, for --lap-times.
struct CarLap {
    std::string code;
    double bestLap = 0; // s, 0 without a timed lap
    int32_t laps = 0, stops = 0, resets = 0;
    std::vector<int32_t> stopLaps;
};

// The stop laps as "a,b,...", "-" for none.
std::string StopLapList(const std::vector<int32_t>& laps) {
    if (laps.empty()) return "-";
    std::string list;
    for (const int32_t lap : laps) list += (list.empty() ? "" : ",") + std::to_string(lap);
    return list;
}

struct RaceFigures {
    int32_t cars = 0, finished = 0, pitted = 0, parked = 0, resets = 0, disabled = 0, passes = 0;
    double aiSeconds = 0; // with --profile
    std::vector<CarLap> laps;
    uint32_t hash = 0;
    int32_t raceSteps = 0;
    uint64_t carSteps = 0;
    double lapLength = 0, winnerKmh = 0, raceCpu = 0, raceWall = 0;
};

RaceFigures g_figures;

void TakeFigures(const RaceState& race, const char*) {
    RaceFigures& f = g_figures;
    f.raceCpu = platform::ProcessCpuSeconds() - g_counts.raceCpuStart;
    f.raceWall = platform::WallSeconds() - g_counts.raceWallStart;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* car = race.players[static_cast<size_t>(i)].car;
        if (car == nullptr) continue;
        ++f.cars;
        f.carSteps += car->stepCount;
        // Stops in the race: the results' count once the car has one.
        int32_t stops = car->race.pitStops;
        for (int32_t r = 0; r < race.resultCount; ++r)
            if (race.results[static_cast<size_t>(r)].playerId ==
                race.players[static_cast<size_t>(i)].join.playerId)
                stops = race.results[static_cast<size_t>(r)].pitStops;
        if (stops > 0) ++f.pitted;
        const RacePlayer& player = race.players[static_cast<size_t>(i)];
        const auto* counting = dynamic_cast<const CountingDriver*>(player.ai);
        if (counting != nullptr) {
            f.resets += counting->Resets();
            f.disabled += counting->Disabled() ? 1 : 0;
            f.aiSeconds += counting->Seconds();
        }
        const char* code = CarCodeForName(player.carChoice.carName.data());
        f.laps.push_back({code != nullptr ? code : "?",
                          car->race.bestLap > 0 ? car->race.bestLap / 100.0 : 0.0, car->race.lapsDone, stops,
                          counting != nullptr ? counting->Resets() : 0,
                          counting != nullptr ? counting->StopLaps() : std::vector<int32_t>{}});
        if (ParkedInGarage(race.players[static_cast<size_t>(i)]))
            ++f.parked;
        else if (g_counts.park)
            NameUnparked(race.players[static_cast<size_t>(i)]);
    }
    for (int32_t i = 0; i < race.playerCount; ++i)
        for (int32_t j = i + 1; j < race.playerCount; ++j) {
            const auto* a = dynamic_cast<const CountingDriver*>(race.players[static_cast<size_t>(i)].ai);
            const auto* b = dynamic_cast<const CountingDriver*>(race.players[static_cast<size_t>(j)].ai);
            if (a != nullptr && b != nullptr) f.passes += PassesBetween(a->Crossings(), b->Crossings());
        }
    for (int32_t i = 0; i < race.resultCount; ++i)
        if (race.results[static_cast<size_t>(i)].flags & kResultFinal) ++f.finished;
    f.hash = race.HashCarPositions();
    f.raceSteps = race.step;
    f.lapLength = LapLength();
    if (race.resultCount > 0) {
        const RaceResult& winner = race.results[0];
        const double seconds = winner.total / 100.0;
        if (seconds > 0) f.winnerKmh = f.lapLength * winner.laps / seconds * 3.6;
    }
}

} // namespace

int main(int argc, char** argv) {
    const double wallStart = platform::WallSeconds();
    BenchOptions options;
    if (!ParseOptions(argc, argv, options)) return 2;
    // A track's name, or its two-letter code.
    int track = FindTrackIndex(options.track.c_str());
    if (track < 0) track = FindTrackByCode(options.track.c_str());
    if (track < 0) {
        std::fprintf(stderr, "ai_race_bench: no track %s\n", options.track.c_str());
        return 2;
    }
    std::string trackWord = std::string("/track=") + TrackTable()[static_cast<size_t>(track)].code +
                            std::to_string(options.config) + (options.reversed ? "R" : "");
    std::vector<std::string> words = {"/race=ai_race_bench",
                                            trackWord,
                                            "/laps=" + std::to_string(options.laps),
                                            "/drivers=" + std::to_string(std::min(options.cars, kSinglePlayerLimit)),
                                            "/cars=" +
                                                (options.car.empty() ? std::string("ALL") : options.car),
                                            "/seed=" + std::to_string(options.seed),
                                            std::string("/mustpit=") + (options.requiredStop ? "yes" : "no"),
                                            std::string("/canreset=") + (options.resets ? "yes" : "no"),
                                            "/wind=0",
                                            "/qual=0"};
    if (options.steps > 0) words.push_back("/maxsteps=" + std::to_string(options.steps));
    std::vector<const char*> pointers;
    for (const std::string& word : words) pointers.push_back(word.c_str());

    if (options.cars < 1 || options.cars > kMaxRacePlayers) {
        std::fprintf(stderr, "ai_race_bench: from 1 to %d cars\n", kMaxRacePlayers);
        return 2;
    }
    SetSimulationThreads(options.threads > 0 ? options.threads : DefaultSimulationThreads());
    g_counts.profile = options.profile;
    g_raceStepProfile.on = options.profile;
    g_counts.park = options.park;
    g_counts.fullTank = options.fullTank;
    RaceRunHooks hooks;
    hooks.writeResults = !options.results.empty();
    hooks.resetsAllowed = options.resets;
    hooks.atEnd = TakeFigures;
    // More cars than a single-player race takes join all the same.
    if (options.cars > kSinglePlayerLimit) {
        g_singlePlayerLimit = options.cars;
        hooks.atTrackLoaded = [cars = options.cars](RaceRunOptions& run) {
            run.drivers = cars;
            return true;
        };
    }
    if (options.park) hooks.stepOnAfterFinish = StepOnToGarages;
    const int code = RunRaceRunner(pointers, MakeCountingDriver, std::move(hooks));
    // A race that did not end (a signal, a failed setup) has no figures; the runner said why.
    if (code != kExitOk && code != kExitRaceStepCap) return code;
    if (!options.results.empty() && code == kExitOk) {
        std::error_code error;
        std::filesystem::rename("data/results/ai_race_bench.json", options.results, error);
        if (error)
            std::filesystem::copy_file("data/results/ai_race_bench.json", options.results,
                                       std::filesystem::copy_options::overwrite_existing, error);
        if (error) std::fprintf(stderr, "ai_race_bench: cannot write %s\n", options.results.c_str());
    }

    const RaceFigures& f = g_figures;
    const double cpu = platform::ProcessCpuSeconds(), wall = platform::WallSeconds() - wallStart;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double carSeconds = static_cast<double>(f.carSteps) / 100;
    std::printf("cars: %d\n", f.cars);
    std::printf("finished: %d\n", f.finished);
    std::printf("cars that pitted: %d\n", f.pitted);
    std::printf("resets: %d\n", f.resets);
    std::printf("disabled: %d\n", f.disabled);
    if (options.park) std::printf("parked in their garages: %d\n", f.parked);
    std::printf("passes: %d\n", f.passes);
    std::printf("final hash: %08x\n", f.hash);
    std::printf("race seconds: %.2f\n", f.raceSteps / 100.0);
    std::printf("CPU seconds: %.3f\n", cpu);
    std::printf("wall seconds: %.3f\n", wall);
    std::printf("peak RSS: %.1f MB\n", usage.ru_maxrss / 1024.0);
    std::printf("us per car-step: %.2f\n",
                f.carSteps > 0 ? cpu * 1e6 / static_cast<double>(f.carSteps) : 0.0);
    if (f.raceSteps > 0)
        std::printf("race step: CPU %.1f us, wall %.1f us\n", f.raceCpu * 1e6 / f.raceSteps,
                    f.raceWall * 1e6 / f.raceSteps);
    std::printf("lap length: %.1f m\n", f.lapLength);
    std::printf("winner's average speed: %.1f km/h\n", f.winnerKmh);
    if (options.profile) {
        // Wall seconds of the race: the car steps' race bookkeeping counts
        // with the race rules, and so does the rest of the race frame.
        const RaceStepProfile& p = g_raceStepProfile;
        const double physics = p.physicsSeconds - p.rulesSeconds;
        const double rules = f.raceWall - f.aiSeconds - physics;
        const auto share = [&](double seconds) { return f.raceWall > 0 ? 100 * seconds / f.raceWall : 0.0; };
        std::printf("profile physics: %.3f s (%.1f %%)\n", physics, share(physics));
        std::printf("profile AI: %.3f s (%.1f %%)\n", f.aiSeconds, share(f.aiSeconds));
        std::printf("profile race rules: %.3f s (%.1f %%)\n", rules, share(rules));
    }
    if (options.lapTimes)
        for (const CarLap& lap : f.laps)
            std::printf("lap %s: best %.2f s, laps %d, stops %d, resets %d, stop laps %s\n", lap.code.c_str(),
                        lap.bestLap, lap.laps, lap.stops, lap.resets, StopLapList(lap.stopLaps).c_str());
    std::printf("car-seconds per wall-second: %.1f (race only %.1f)\n", wall > 0 ? carSeconds / wall : 0.0,
                f.raceWall > 0 ? carSeconds / f.raceWall : 0.0);
    std::printf("car-seconds per CPU-second: %.1f (race only %.1f)\n", cpu > 0 ? carSeconds / cpu : 0.0,
                f.raceCpu > 0 ? carSeconds / f.raceCpu : 0.0);
    return code;
}
