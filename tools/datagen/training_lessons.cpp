// The training lessons: data\training\lessons.lll and, per lesson, its
// definition (.lsn), texts (.txt), course layout (.lyt) and a plan of the
// course (.jpg). A lesson's target times come from the lesson car driven
// over its course here: best and second grade at 1.05 and 1.25 times that
// run. Every file is read back with the program's own reader.
#include "tools/datagen/content_set.h"
#include "tools/datagen/test_driver.h"
#include "tools/datagen/track/layout_sample.h"
#include "tools/datagen/track/track_picture.h"

#include "core/data_file.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/trig_tables.h"
#include "platform/files.h"
#include "platform/image.h"
#include "race/lessons/lesson_files.h"
#include "race/race_state.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_loading.h"
#include "vehicle/physics_object_list.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/world.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qv::datagen {

namespace {

using track::SampleLayoutItem;

constexpr int32_t kStepsPerSecond = 100;
constexpr double kEastDegrees = -90; // a line crossed along +x
constexpr uint16_t kFacingEast = 49152;
constexpr int32_t kPlanSide = 256;
constexpr int32_t kLessonLineHalfWidth = 8; // metres: a line across the whole drag strip

// A lesson driven straight along +x from its start marker to its finish.
struct LessonDesign {
    const char* name;
    uint8_t difficulty;
    uint8_t mode;
    const char* track;
    const char* trackCode;
    uint8_t configuration;
    const char* car;
    double startX, startY, finishX; // metres
    int32_t timeLimit;              // hundredths
    const char* text;
};

// Openfield's drag strips (Drag Strip along y = -170, Eight Lane Drag along
// y = -260): their start lines are 120 m from their beginning at x = -350.
const LessonDesign kLessons[] = {
    {"launch", 0, 0, "Openfield", "OP", 3, "Moray Hatch", -230, -170, -230 + 400, 9000,
     "@Launch\n"
     "Drive 400 metres down the drag strip from a standing start.\n"
     "\\\n"
     "A good launch wins more time than any other part of a short sprint: the car is slowest "
     "there, so every tenth lost off the line stays lost to the finish.\n"
     "\\\n"
     "Go at the green light, not before: an early start costs 30 seconds.\n"
     "Keep the car straight and the throttle down all the way.\n"
     "Shift up just before the engine reaches its limit.\n"},
    {"wheelspin", 1, 0, "Openfield", "OP", 3, "Tamber Turbo", -230, -170, -230 + 400, 6000,
     "@Wheelspin\n"
     "Drive 400 metres down the drag strip from a standing start.\n"
     "\\\n"
     "A car with more power than grip spins its wheels away from the line. Tyres that spin "
     "push the car along less than tyres that grip.\n"
     "\\\n"
     "Go at the green light, not before: an early start costs 30 seconds.\n"
     "Ease the throttle when the engine note rises without the car speeding up.\n"
     "Give it full throttle again as the tyres bite.\n"},
    {"power", 2, 0, "Openfield", "OP", 4, "Falco GTR", -230, -260, -230 + 400, 4500,
     "@Power\n"
     "Drive 400 metres down the eight lane drag strip from a standing start.\n"
     "\\\n"
     "The more power a car has, the more a clean launch and clean shifts are worth: the car "
     "gains speed so quickly that any hesitation costs metres.\n"
     "\\\n"
     "Go at the green light, not before: an early start costs 30 seconds.\n"
     "Feed the throttle in until the tyres grip, then hold it down.\n"
     "Keep the car straight: the strip is wide, the walls are hard.\n"},
};

std::string LoadWorld(World& world, const LessonDesign& lesson) {
    ClearMessageLines();
    if (!world.Open(lesson.track, lesson.trackCode, false, 0, lesson.configuration, false, 0))
        return "the track does not open";
    WorldLoadResult result = LOAD_CONTINUES;
    while (result == LOAD_CONTINUES) result = world.LoadStep();
    return result == LOAD_FINISHED ? "" : "the track does not load";
}

FixedVec3 Fixed(double x, double y) {
    return {static_cast<int32_t>(std::lrint(x * 65536)), static_cast<int32_t>(std::lrint(y * 65536)), 0};
}

// Hundredths the car takes with full throttle from a standstill at the
// start to the finish; 0 when it does not get there within the time limit.
int32_t FullThrottleRun(CarObject& car, const LessonDesign& lesson) {
    PhysicsObjectList list;
    g_currentPhysicsList = &list;
    ReturnLentRaceSlots();
    LentRaceState().step = 1;
    PutCarDown(car, Fixed(lesson.startX, lesson.startY), kFacingEast);
    list.Push(&car);
    TestDriver driver;
    driver.Start(car, 0);
    auto step = [&] {
        driver.Step();
        list.Step(0);
        ++LentRaceState().step;
    };
    driver.brakeOnly = true;
    for (int32_t i = 0; i < kStepsPerSecond; ++i) step();
    driver.brakeOnly = false;
    driver.course = TestDriver::COURSE_LINE;
    driver.origin = Fixed(lesson.startX, lesson.startY);
    driver.direction = {1, 0, 0};
    driver.lookAhead = 15;
    driver.targetSpeed = 1000;
    int32_t hundredths = 0;
    for (int32_t i = 1; i <= lesson.timeLimit && !car.resetWaiting; ++i) {
        step();
        if (static_cast<double>(car.position.x) / 65536 >= lesson.finishX) {
            hundredths = i;
            break;
        }
    }
    list.Clear();
    g_currentPhysicsList = nullptr;
    ReturnLentRaceSlots();
    return hundredths;
}

std::string WriteDefinition(const LessonDesign& lesson, int32_t run) {
    LessonDefinition definition;
    definition.mode = lesson.mode;
    definition.configuration = lesson.configuration;
    definition.bestLimit = static_cast<int32_t>(std::lround(run * 1.05));
    definition.secondLimit = static_cast<int32_t>(std::lround(run * 1.25));
    definition.timeLimit = lesson.timeLimit;
    DataFile stream;
    const std::string path = MakeDataPath("data\\training", lesson.name, ".lsn");
    if (!CreateDataFile(stream, nullptr, path.c_str(), "QVRLSN", 3)) return "cannot write " + path;
    for (uint8_t byte :
         {definition.mode, definition.configuration, definition.minimumStop, definition.reserved})
        WriteDataU8(stream, byte);
    for (int32_t limit :
         {definition.bestLimit, definition.secondLimit, definition.timeLimit, definition.stopTimeLimit})
        WriteDataU32(stream, static_cast<uint32_t>(limit));
    WriteDataFloat(stream, definition.minimumSpeed);
    WriteDataString(stream, lesson.car, 32);
    WriteDataString(stream, lesson.track, 32);
    WriteDataString(stream, lesson.name, 32); // the lesson's own layout
    WriteDataZeros(stream, 16);
    if (!CloseDataFile(stream)) return "cannot write " + path;

    LessonDefinition read;
    if (!read.Read(lesson.name) || read.bestLimit != definition.bestLimit ||
        read.secondLimit != definition.secondLimit || read.timeLimit != definition.timeLimit)
        return path + " does not read back";
    std::printf("quivra-datagen:   %s: run %.2f s, limits %.2f / %.2f / %.2f s\n", lesson.name, run / 100.0,
                definition.bestLimit / 100.0, definition.secondLimit / 100.0, definition.timeLimit / 100.0);
    return {};
}

std::string WriteLayout(World& world, const LessonDesign& lesson) {
    const SampleLayoutItem start{SampleLayoutItem::START, lesson.startX, lesson.startY, kEastDegrees, 0};
    // A finish alone times nothing: a timed course has a checkpoint before it.
    const SampleLayoutItem checkpoint{SampleLayoutItem::CHECKPOINT1, (lesson.startX + lesson.finishX) / 2,
                                      lesson.startY, kEastDegrees, kLessonLineHalfWidth};
    const SampleLayoutItem finish{SampleLayoutItem::FINISH, lesson.finishX, lesson.startY, kEastDegrees,
                                  kLessonLineHalfWidth};
    for (const SampleLayoutItem& item : {start, checkpoint, finish})
        if (!track::AddSampleLayoutItem(world, item)) return "the layout refused its markers";
    if (!SaveTrainingLayout(lesson.name)) return "cannot write the layout";
    world.RemoveLayoutObjects(); // read back as the lesson screen reads it
    if (!LoadTrainingLayout(lesson.name) || world.layoutObjectCount != 3)
        return "the layout does not read back";
    return {};
}

// The course from above: the track's picture with the start line in green
// and the finish in red across the road.
std::string WritePlan(const World& world, const LessonDesign& lesson) {
    track::TrackPicture picture;
    track::DrawTrackPicture(world, kPlanSide, picture);
    auto line = [&](double x, uint8_t r, uint8_t g, uint8_t b) {
        const auto column =
            static_cast<int32_t>(std::lround((x - picture.centreX) * picture.scaleX + kPlanSide / 2.0));
        const auto row = static_cast<int32_t>(
            std::lround(kPlanSide / 2.0 - (lesson.startY - picture.centreY) * picture.scaleY));
        for (int32_t dy = -6; dy <= 6; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t px = column + dx, py = row + dy;
                if (px < 0 || py < 0 || px >= kPlanSide || py >= kPlanSide) continue;
                uint8_t* pixel = &picture.image.pixels[static_cast<size_t>((py * kPlanSide + px) * 3)];
                pixel[0] = r;
                pixel[1] = g;
                pixel[2] = b;
            }
        }
    };
    line(lesson.startX, 40, 220, 40);
    line(lesson.finishX, 230, 30, 30);
    const std::string path = MakeDataPath("data\\training", lesson.name, ".jpg");
    platform::Image read;
    if (!platform::SaveJpegFile(path, picture.image, 90) || !platform::LoadJpegFile(path, read))
        return "cannot write " + path;
    return {};
}

std::string WriteTexts(const LessonDesign& lesson) {
    const std::string path = MakeDataPath("data\\training", lesson.name, ".txt");
    if (!platform::SaveWholeFile(path, lesson.text, std::strlen(lesson.text))) return "cannot write " + path;
    std::array<char, 48> title{};
    if (!ReadLessonTitle(lesson.name, title)) return path + " gives no title";
    return {};
}

std::string WriteList() {
    const char* path = "data\\training\\lessons.lll";
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, path, "QVRLLL", 3)) return "cannot write lessons.lll";
    WriteDataU32(stream, static_cast<uint32_t>(std::size(kLessons)));
    for (const LessonDesign& lesson : kLessons) {
        WriteDataString(stream, lesson.name, 32);
        for (uint8_t byte : {lesson.difficulty, uint8_t{0}, uint8_t{0}, uint8_t{0}})
            WriteDataU8(stream, byte);
    }
    if (!CloseDataFile(stream)) return "cannot write lessons.lll";
    LessonList list;
    list.Load();
    if (list.entries.size() != std::size(kLessons)) return "lessons.lll does not read back";
    return {};
}

std::string MakeLesson(const LessonDesign& lesson, CarObject& car) {
    World world;
    if (std::string error = LoadWorld(world, lesson); !error.empty()) return error;
    const int32_t run = FullThrottleRun(car, lesson);
    if (run == 0) return "the lesson car does not reach the finish in time";
    std::string error = WriteDefinition(lesson, run);
    if (error.empty()) error = WriteLayout(world, lesson);
    if (error.empty()) error = WritePlan(world, lesson);
    if (error.empty()) error = WriteTexts(lesson);
    world.RemoveLayoutObjects();
    world.Clear();
    return error;
}

void GenerateTrainingLessons(ContentSet& content) {
    if (!platform::CreateFolders("data\\training")) return content.Fail("cannot make data\\training");
    std::string failed;
    if (!LoadCarBodyModels(failed)) return content.Fail("cannot load " + failed);
    BuildTrigTables();
    for (const LessonDesign& lesson : kLessons) {
        auto car = std::make_unique<CarObject>();
        if (!LoadCarDefinition(*car, lesson.car, 0, 0, 0, nullptr, 0, nullptr, 0, "", false)) {
            content.Fail(std::string(lesson.name) + ": " + lesson.car + " does not load");
            break;
        }
        car->UpdateMassProperties();
        if (std::string error = MakeLesson(lesson, *car); !error.empty()) {
            content.Fail(std::string(lesson.name) + ": " + error);
            break;
        }
    }
    FreeCarBodyModels();
    if (content.Failed()) return;
    if (std::string error = WriteList(); !error.empty()) content.Fail(error);
}

} // namespace

QV_DATAGEN_STEP(460, "training lessons", GenerateTrainingLessons);

} // namespace qv::datagen
