// Lap data: the text entry's four answers, a lap of a race written whole
// from one finish line to the next, a frame a step, its header completed, and
// the car info file.
#include "core/data_file.h"
#include "core/message_lines.h"
#include "net/replay/lap_data.h"
#include "platform/files.h"
#include "race/car_race_fields.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_race.h"
#include "vehicle/car_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

std::string NewestLine() {
    char text[128] = {};
    int32_t codePage = 0;
    RecallOlderLine(text, -1, sizeof text, codePage);
    return text;
}

template <typename T> T LapDataField(const std::vector<uint8_t>& bytes, size_t at) {
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

TEST(LapData, TheNextFileIsArmedDisarmedOrRefusedWithItsAnswer) {
    CarObject car;
    SetNextLapDataFile(nullptr, "lap");
    EXPECT_EQ(NewestLine(), "no cars in race");

    SetNextLapDataFile(&car, "fast/lap");
    EXPECT_EQ(NewestLine(), "Next lap data output to file fast_lap.raf"); // the name made plain
    EXPECT_EQ(car.race.lapDataState, LAPDATA_ARMED);
    EXPECT_STREQ(car.race.lapDataName.data(), "fast_lap");

    SetNextLapDataFile(&car, "");
    EXPECT_EQ(NewestLine(), "No data will be output to file");
    EXPECT_EQ(car.race.lapDataState, LAPDATA_OFF);

    car.race.lapDataState = LAPDATA_WRITING;
    SetNextLapDataFile(&car, "other");
    EXPECT_EQ(NewestLine(), "Already outputting lap data");
    EXPECT_EQ(car.race.lapDataState, LAPDATA_WRITING);
    car.race.lapDataState = LAPDATA_OFF;
}

TEST(LapData, ALapIsWrittenFromFinishLineToFinishLine) {
    test::GameFolder folder;
    test::TestRaceOptions options;
    options.drivers = 1;
    options.raceLength = 3;
    options.cars = {"Falco GT"};
    test::TestRace race(options);
    ASSERT_EQ(race.error, "");
    CarObject* car = g_raceState->players[0].car;
    ASSERT_NE(car, nullptr);
    SetNextLapDataFile(car, "one lap");

    const std::string path = folder / "data/raf/one lap.raf";
    int32_t lapTime = 0, frames = 0;
    for (int32_t step = 0; step < 40000 && car->race.lapsDone < 2; ++step) {
        race.RunSteps(1);
        if (car->race.lapDataState == LAPDATA_WRITING) frames = static_cast<int32_t>(LapDataFrameCount(*car));
        if (car->race.lapsDone == 1) {
            EXPECT_FALSE(FileExists(path.c_str())) << "written before the lap ended";
        }
        lapTime = car->race.lastTime;
    }
    ASSERT_EQ(car->race.lapsDone, 2);
    EXPECT_EQ(car->race.lapDataState, LAPDATA_OFF);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
    ASSERT_GE(bytes.size(), static_cast<size_t>(kLapDataHeaderSize));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "QVRRAF");
    EXPECT_EQ(bytes[6] * 256 + bytes[7], 246);
    EXPECT_EQ(bytes[8], 2);
    EXPECT_EQ(bytes[9], 10); // ms a frame
    EXPECT_EQ(LapDataField<uint16_t>(bytes, 12), kLapDataHeaderSize);
    EXPECT_EQ(LapDataField<uint16_t>(bytes, 14), kLapDataFrameSize);
    const auto count = LapDataField<uint32_t>(bytes, 20);
    EXPECT_EQ(bytes.size(), kLapDataHeaderSize + static_cast<size_t>(kLapDataFrameSize) * count);
    EXPECT_EQ(static_cast<int32_t>(count), frames);
    // A frame a step of the lap, less the few the car spends off its path's span.
    EXPECT_GT(static_cast<int32_t>(count), lapTime * 9 / 10);
    EXPECT_LE(static_cast<int32_t>(count), lapTime + 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 64), "Falco GT");
    EXPECT_EQ(bytes[208], car->gearCount - 2); // forward gears
    EXPECT_EQ(bytes[169], 4); // wheels
    const int32_t lines = bytes[171];
    ASSERT_GE(lines, 1);
    EXPECT_EQ(LapDataField<uint32_t>(bytes, 172 + 4 * static_cast<size_t>(lines - 1)),
              static_cast<uint32_t>(lapTime * 10)); // the lap time in ms
    // The last frame: the car at speed, in a forward gear.
    const size_t last = bytes.size() - kLapDataFrameSize;
    EXPECT_GT(LapDataField<float>(bytes, last + 24), 10.0f);
    EXPECT_GE(bytes[last + 20], 2);
}

// The car info file: its size for four wheels, the car's own figures where
// they belong, and the wheels rear left, rear right, front left, front right.
TEST(LapData, TheCarInfoFileHoldsTheCarsFiguresAndItsWheelsRearFirst) {
    test::GameFolder folder;
    test::TestRaceOptions options;
    options.drivers = 1;
    options.cars = {"Falco GT"};
    test::TestRace race(options);
    ASSERT_EQ(race.error, "");
    const CarObject& car = *g_raceState->players[0].car;
    ASSERT_TRUE(RafCarInfoFile(car));

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(folder / ("data/raf/" + std::string(car.fileCode.data()) + "_info.bin"), bytes));
    ASSERT_EQ(bytes.size(), 896u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "QVR_CI");
    EXPECT_EQ(bytes[6] * 256 + bytes[7], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 8)), std::string(car.fileCode.data()));
    EXPECT_EQ(LapDataField<float>(bytes, 276), car.mass);
    EXPECT_EQ(LapDataField<float>(bytes, 280), car.wheelbase);
    EXPECT_EQ(bytes[288], car.gearCount - 2); // forward gears: no reverse, no neutral
    EXPECT_EQ(LapDataField<float>(bytes, 308), car.gearRatio[0]); // first gear, after reverse
    EXPECT_EQ(LapDataField<float>(bytes, 304 + 4 * 7), car.gearCount - 2 < 7 ? 0.0f : car.gearRatio[6]);
    EXPECT_EQ(LapDataField<float>(bytes, 336), car.finalDrive);
    EXPECT_GT(LapDataField<float>(bytes, 256), 0.0f); // peak torque
    // Each wheel's contact point from the centre of mass (x right, y forward).
    const float x[4] = {LapDataField<float>(bytes, 384 + 16), LapDataField<float>(bytes, 512 + 16),
                        LapDataField<float>(bytes, 640 + 16), LapDataField<float>(bytes, 768 + 16)};
    const float y[4] = {LapDataField<float>(bytes, 384 + 20), LapDataField<float>(bytes, 512 + 20),
                        LapDataField<float>(bytes, 640 + 20), LapDataField<float>(bytes, 768 + 20)};
    EXPECT_LT(x[0], 0.0f);
    EXPECT_GT(x[1], 0.0f);
    EXPECT_LT(x[2], 0.0f);
    EXPECT_GT(x[3], 0.0f);
    EXPECT_LT(y[0], y[2]);
    EXPECT_LT(y[1], y[3]);
}

} // namespace
} // namespace qv
