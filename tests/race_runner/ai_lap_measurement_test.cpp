// The content kit's AI laps, driven through the race runner in processes of
// the built kit on the built content.
#include "tools/datagen/ai_lap_measurement.h"
#include "tools/datagen/ai_lap_table.h"

#include "core/car_catalogue.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace qv::datagen {
namespace {

const std::filesystem::path kBuild = QV_BUILD_DIR;

// The lap time and fuel per lap a built knowledge file holds (offsets 24 and 16).
struct FileFigures {
    float lapTime = 0, fuelPerLap = 0;
};
FileFigures ReadFileFigures(const std::string& name) {
    std::ifstream file(kBuild / "game/data/knw" / name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    FileFigures figures;
    if (bytes.size() < 28) return figures;
    std::memcpy(&figures.fuelPerLap, bytes.data() + 16, 4);
    std::memcpy(&figures.lapTime, bytes.data() + 24, 4);
    return figures;
}

AiLapJob Job(const char* track, const char* car) {
    AiLapJob job;
    job.trackCode = track;
    job.carCode = car;
    return job;
}

class AiLapMeasurement : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kBuild / "quivra-datagen") ||
            !std::filesystem::exists(kBuild / "game/data/knw/HA1_VV8.knw"))
            GTEST_SKIP() << "only the main build makes the kit and the content";
        folder = std::make_unique<test::GameFolder>();
        std::filesystem::create_directory_symlink(kBuild / "game/data", "data");
    }

    // The jobs measured; every run could start.
    std::vector<AiLapJob> Measure(std::vector<AiLapJob> jobs) {
        std::string error;
        EXPECT_TRUE(MeasureAiLaps((kBuild / "quivra-datagen").string(), jobs, error)) << error;
        return jobs;
    }

    std::unique_ptr<test::GameFolder> folder;
};

// Each job's figures are its own run's: the same bits alone as after
// another car raced from the same loaded track, a configuration that does
// not load and an unknown car named without figures, and the lap and fuel
// the kit wrote into the file from the measured laps' table.
TEST_F(AiLapMeasurement, EachRunGivesItsOwnFlyingLapWhateverRunsBesideIt) {
    const std::vector<AiLapJob> together =
        Measure({Job("HA1", "VV8"), Job("HA1", "MHA"), Job("HA9", "VV8"), Job("HA1", "XYZ")});
    ASSERT_EQ(together.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        const AiLapJob& lap = together[i];
        EXPECT_EQ(lap.failure, "") << lap.carCode;
        const FileFigures file = ReadFileFigures("HA1_" + lap.carCode + ".knw");
        EXPECT_EQ(lap.lapTime, file.lapTime) << lap.carCode;
        EXPECT_EQ(lap.fuelPerLap, file.fuelPerLap) << lap.carCode;
    }
    EXPECT_LT(together[0].lapTime, together[1].lapTime); // the Vortex V8 before the Moray Hatch
    EXPECT_NE(together[2].failure, "");
    EXPECT_EQ(together[2].lapTime, 0.0f);
    // A car the command line refuses races nothing, not the first car again.
    EXPECT_NE(together[3].failure.find("refused"), std::string::npos) << together[3].failure;
    EXPECT_EQ(together[3].lapTime, 0.0f);

    const std::vector<AiLapJob> alone = Measure({Job("HA1", "MHA")});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].lapTime, together[1].lapTime);
    EXPECT_EQ(alone[0].fuelPerLap, together[1].fuelPerLap);
}

// The sample CI drives again: every catalogue car and every track of the
// table, each run once and in the table's order (runs of a configuration
// share a process), about two dozen runs.
TEST(AiLapSample, TakesEveryCarAndEveryTrackOfTheTableOnce) {
    const std::vector<AiLapJob> sample = AiLapSample();
    EXPECT_GE(sample.size(), CarCatalogue().size());
    EXPECT_LE(sample.size(), 30u);
    std::set<std::string> cars, tracks;
    const MeasuredAiLap* previous = nullptr;
    for (const AiLapJob& job : sample) {
        const MeasuredAiLap* row = FindMeasuredAiLap(job.trackCode, job.carCode);
        ASSERT_NE(row, nullptr) << job.trackCode << " " << job.carCode;
        EXPECT_LT(previous, row) << job.trackCode << " " << job.carCode;
        previous = row;
        cars.insert(job.carCode);
        tracks.insert(job.trackCode.substr(0, 2));
    }
    for (const CarCatalogueEntry& car : CarCatalogue()) EXPECT_EQ(cars.count(car.code), 1u) << car.code;
    for (const MeasuredAiLap& row : MeasuredAiLaps())
        EXPECT_EQ(tracks.count(std::string(row.trackCode).substr(0, 2)), 1u) << row.trackCode;
}

} // namespace
} // namespace qv::datagen
