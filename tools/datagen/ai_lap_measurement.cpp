#include "tools/datagen/ai_lap_measurement.h"

#include "app/command_line.h"
#include "core/program_state.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"
#include "race/ai/ai_driver.h"
#include "race/race_state.h"
#include "tools/race_runner/race_runner.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qv::datagen {

namespace {

namespace fs = std::filesystem;

constexpr const char* kOutputFile = "out.txt";
constexpr int32_t kFlyingLap = 2;
constexpr int32_t kTopSkill = kAiSkillCount - 1;

// What the measuring process saw of its one car.
struct LapObservation {
    float fuelAtFirstLap = 0;
    float fuelAtFlyingLap = 0;
    int32_t flyingLapHundredths = 0;
    int32_t lapsDone = 0;
    int32_t resetRequests = 0;
    int32_t returnsToPits = 0;
    int32_t pitStops = 0;       // before the flying lap ended: a stop's time and fuel are no lap's
    bool driverStopped = false; // the driver gave up before the flying lap ended
};

LapObservation g_observation;

// The game's AI driver at the highest skill, watched from outside: it is
// stepped and reset exactly as the race would, and each step first notes the
// laps, resets, pit stops and fuel of the car so far.
class MeasuringDriver final : public SlotDriver {
public:
    MeasuringDriver() : ai_(kTopSkill) {}

    void Step(RaceState& race, int32_t slot, CarObject& car, bool debug) override {
        Observe(car);
        ai_.Step(race, slot, car, debug);
    }
    void ResetForStart(RaceState& race, int32_t slot, CarObject& car, int32_t startKind) override {
        if (startKind == AI_START_RETURNED) {
            ++g_observation.returnsToPits;
        } else {
            lastResetStep_ = car.race.lastResetStep;
            // The lap is measured from a full tank, whatever the start fuel planned.
            if (car.fuel != car.fuelCapacity) {
                car.fuel = car.fuelCapacity;
                car.UpdateMassProperties();
            }
        }
        ai_.ResetForStart(race, slot, car, startKind);
    }
    void OnTimingLine(int32_t line) override { ai_.OnTimingLine(line); }

private:
    // Runs at the start of the step after the one that crossed the line, for
    // both laps alike, so the fuel between them is one whole lap's.
    void Observe(const CarObject& car) {
        LapObservation& seen = g_observation;
        if (car.race.lastResetStep != lastResetStep_) {
            lastResetStep_ = car.race.lastResetStep;
            ++seen.resetRequests;
        }
        if (car.race.lapsDone != seen.lapsDone) {
            seen.lapsDone = car.race.lapsDone;
            if (seen.lapsDone == kFlyingLap - 1) seen.fuelAtFirstLap = car.fuel;
            if (seen.lapsDone == kFlyingLap) {
                seen.fuelAtFlyingLap = car.fuel;
                seen.flyingLapHundredths = car.race.lastTime;
            }
        }
        if (seen.lapsDone < kFlyingLap) {
            seen.pitStops = car.race.pitStops;
            if (ai_.mode == AI_MODE_STOPPED) seen.driverStopped = true;
        }
    }

    AiDriver ai_;
    int32_t lastResetStep_ = 0;
};

std::unique_ptr<SlotDriver> MakeMeasuringDriver(const RaceState&, int32_t) {
    return std::make_unique<MeasuringDriver>();
}

// Why the observed run gives no figures, or empty.
std::string FailureOf(int32_t exitCode, const std::string& end) {
    const LapObservation& seen = g_observation;
    if (seen.resetRequests > 0) return "asked for " + std::to_string(seen.resetRequests) + " reset(s)";
    if (seen.returnsToPits > 0)
        return "returned to the pits " + std::to_string(seen.returnsToPits) + " time(s)";
    if (seen.driverStopped) return "the driver stopped";
    if (seen.pitStops > 0) return "made " + std::to_string(seen.pitStops) + " pit stop(s)";
    if (end.empty()) return "the race did not run (exit code " + std::to_string(exitCode) + ")";
    if (end != "finished" || seen.lapsDone < kFlyingLap) return "the car did not finish (" + end + ")";
    const float fuel = seen.fuelAtFirstLap - seen.fuelAtFlyingLap;
    if (seen.flyingLapHundredths <= 0 || !(fuel > 0)) return "the flying lap gave no figures";
    return {};
}

// The runner's words for `carCode` alone on `trackCode`; `text` keeps them.
std::vector<const char*> RaceWords(const char* trackCode, const char* carCode,
                                   std::vector<std::string>& text) {
    text = {"/race=lap",
            std::string("/track=") + trackCode,
            std::string("/cars=") + carCode,
            "/laps=2",
            "/drivers=1",
            "/seed=1",
            "/wind=0",
            "/mustpit=no",
            "/qual=0"};
    std::vector<const char*> words;
    for (const std::string& word : text) words.push_back(word.c_str());
    return words;
}

constexpr int32_t kLoadingProcess = -1;

// Forks one process per car, one after another, each from the state the
// track has loaded into. Returns the car's index in its own process, and
// kLoadingProcess in this one once they have all ended; a car whose process
// could not be forked leaves no figures.
int32_t RaceEachCarInAProcessOfItsOwn(size_t carCount) {
    for (size_t car = 0; car < carCount; ++car) {
        std::fflush(nullptr); // nothing buffered so far is written twice
        const pid_t pid = fork();
        if (pid == 0) return static_cast<int32_t>(car);
        int status = 0;
        while (pid > 0 && waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    }
    return kLoadingProcess;
}

// The figures file of the `car`th car of a measuring process.
std::string FiguresFile(size_t car) {
    return "lap-" + std::to_string(car) + ".txt";
}

// Leaves the `car`th car's figures, or its failure, in `folder`; returns the exit code.
int WriteFigures(const std::string& folder, int32_t car, const std::string& failure) {
    std::FILE* file = std::fopen((folder + "/" + FiguresFile(static_cast<size_t>(car))).c_str(), "w");
    if (!file) return 2;
    const LapObservation& seen = g_observation;
    if (failure.empty())
        std::fprintf(file, "lap %d %a\n", seen.flyingLapHundredths,
                     seen.fuelAtFirstLap - seen.fuelAtFlyingLap);
    else
        std::fprintf(file, "failed %s\n", failure.c_str());
    return std::fclose(file) == 0 && failure.empty() ? 0 : 1;
}

// Reads the figures one car's run left in `folder` into its job.
void ReadFigures(const fs::path& folder, size_t car, AiLapJob& job) {
    std::ifstream figures(folder / FiguresFile(car));
    std::string word, value;
    if (!(figures >> word)) {
        job.failure = "the measuring run left no figures";
    } else if (word == "failed") {
        std::getline(figures >> std::ws, job.failure);
    } else {
        int32_t hundredths = 0;
        figures >> hundredths >> value;
        job.lapTime = static_cast<float>(hundredths) / 100;
        job.fuelPerLap = std::strtof(value.c_str(), nullptr);
        if (!(job.lapTime > 0 && job.fuelPerLap > 0)) job.failure = "the measuring run left broken figures";
    }
}

// The jobs of one configuration, measured by one process.
struct TrackRun {
    std::string trackCode;
    std::vector<size_t> jobs; // indices into the jobs, in their order
};

std::vector<TrackRun> GroupByTrack(const std::vector<AiLapJob>& jobs) {
    std::vector<TrackRun> runs;
    for (size_t i = 0; i < jobs.size(); ++i) {
        auto run = std::find_if(runs.begin(), runs.end(),
                                [&](const TrackRun& r) { return r.trackCode == jobs[i].trackCode; });
        if (run == runs.end()) run = runs.insert(runs.end(), TrackRun{jobs[i].trackCode, {}});
        run->jobs.push_back(i);
    }
    return runs;
}

// Runs one configuration's measurements in `folder` and reads what they left there.
bool RunMeasuringProcess(const std::string& program, const fs::path& folder, const TrackRun& run,
                         std::vector<AiLapJob>& jobs) {
    const std::string folderText = folder.string(), output = (folder / kOutputFile).string();
    std::vector<std::string> words = {program, kAiLapRunOption, folderText, run.trackCode};
    for (size_t job : run.jobs) words.push_back(jobs[job].carCode);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The runner's own lines go to the folder, not to the kit's terminal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    for (size_t car = 0; car < run.jobs.size(); ++car) ReadFigures(folder, car, jobs[run.jobs[car]]);
    return true;
}

// A run's private folder: its own data folder, whose entries link to the
// kit's, so that what the program makes at its start (the English text file,
// empty folders) stays out of the content set. The language folder is the
// run's own: the program writes into it.
bool MakeRunFolder(const fs::path& folder, const fs::path& data, std::error_code& error) {
    if (!fs::create_directory(folder, error) ||
        (fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error), error) ||
        !fs::create_directory(folder / "data", error))
        return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(data, error)) {
        const fs::path name = entry.path().filename();
        if (name == "language") continue;
        fs::create_symlink(entry.path(), folder / "data" / name, error);
        if (error) return false;
    }
    return !error;
}

// Removes the links without following them, then the run's own files.
void RemoveRunFolder(const fs::path& folder) {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "data", ignored))
        if (entry.is_symlink(ignored)) fs::remove(entry.path(), ignored);
    fs::remove_all(folder, ignored);
}

} // namespace

bool MeasureAiLaps(const std::string& program, std::vector<AiLapJob>& jobs, std::string& error) {
    std::error_code code;
    const fs::path data = fs::canonical("data", code);
    if (code) {
        error = "cannot start the measuring runs: " + code.message();
        return false;
    }
    const std::vector<TrackRun> runs = GroupByTrack(jobs);
    const size_t workers =
        std::min(static_cast<size_t>(platform::UsableCoreCount()), std::max<size_t>(runs.size(), 1));
    std::atomic<size_t> next{0};
    std::atomic<bool> notStarted{false};
    const auto work = [&](size_t worker) {
        // A fresh private folder per process: the runner's log, settings and
        // running-copy socket never meet another process's, nor what an
        // earlier one of the same worker left.
        const fs::path folder = fs::absolute("ai-lap-" + std::to_string(worker));
        for (size_t i; !notStarted && (i = next++) < runs.size();) {
            std::error_code made;
            if (!MakeRunFolder(folder, data, made) || !RunMeasuringProcess(program, folder, runs[i], jobs))
                notStarted = true;
            RemoveRunFolder(folder);
        }
    };
    std::vector<std::thread> threads;
    for (size_t worker = 0; worker < workers; ++worker) threads.emplace_back(work, worker);
    for (std::thread& thread : threads) thread.join();
    if (notStarted) error = "a measuring run could not be started";
    return !notStarted;
}

double MeasuringCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int RunAiLapMeasurement(const char* folder, const char* trackCode, std::span<const char* const> carCodes) {
    if (carCodes.empty() || !platform::ChangeWorkingFolder(folder)) return 2;
    const std::string here = platform::AbsolutePath(".");
    platform::SetProgramFolderOverride(here);
    platform::SetInstanceFolder(here);

    int32_t car = kLoadingProcess;
    bool trackLoaded = false;
    RaceRunHooks hooks;
    hooks.writeResults = false; // the data folder is the kit's
    std::string end;
    // A car's process leaves its figures and ends as soon as its race has:
    // freeing the loaded world would only copy the pages it shares.
    hooks.atEnd = [&](const RaceState&, const char* how) {
        end = how;
        if (car == kLoadingProcess) return;
        std::fflush(nullptr);
        std::_Exit(WriteFigures(here, car, FailureOf(0, end)));
    };
    hooks.atTrackLoaded = [&](RaceRunOptions& options) {
        trackLoaded = true;
        car = RaceEachCarInAProcessOfItsOwn(carCodes.size());
        if (car == kLoadingProcess) return false;
        // The command line of a process started for this car alone.
        std::vector<std::string> words, carOptions;
        std::string noFile;
        CommandLineFromArguments(RaceWords(trackCode, carCodes[car], words), carOptions, noFile);
        ParseCommandLineOptions(carOptions, "", &options);
        if (g_startMode == START_ERROR)
            std::_Exit(
                WriteFigures(here, car, std::string("its command line was refused: ") + g_commandLineError));
        return true;
    };
    g_observation = {};
    std::vector<std::string> words;
    const int exitCode =
        RunRaceRunner(RaceWords(trackCode, carCodes[0], words), MakeMeasuringDriver, std::move(hooks));

    if (car != kLoadingProcess) return WriteFigures(here, car, FailureOf(exitCode, end));
    if (trackLoaded) return 0;
    // No car raced: each is told why.
    for (size_t i = 0; i < carCodes.size(); ++i)
        WriteFigures(here, static_cast<int32_t>(i), FailureOf(exitCode, {}));
    return exitCode == 0 ? 2 : exitCode;
}

} // namespace qv::datagen
