// The training lessons: data\training\lessons.lll and, per lesson, its
// definition (.lsn), texts (.txt), a plan of the course (.jpg) and, for a
// course on an open area, its layout (.lyt). A timed course's target times
// come from the lesson car driven over it here: best and second grade at
// 1.05 and 1.25 times that run (a course that ends by stopping: from its last
// line to the stop). Every file is read back with the program's own reader.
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
constexpr int32_t kUntimedLimit = 360000;   // hundredths: a course without a time limit
constexpr int32_t kRaceLessonLimit = 60000; // hundredths: kept, a race lesson goes by places
// A course that ends by stopping: the whole run may take this long, and the
// car must cross the last line at this share of the kit's speed there.
constexpr int32_t kStopCourseLimit = 6000;
constexpr double kStopCourseSpeedShare = 0.8;

// Modes: 0 a timed course, 1 a timed course that ends by stopping, 2 a race
// against three AI opponents, 3 a course without a time limit. Courses of
// modes 0 and 1 run straight along +x on an open area, with a layout of their
// own; modes 2 and 3 use the track's own grid and path.
struct LessonDesign {
    const char* name;
    uint8_t difficulty;
    uint8_t mode;
    const char* track;
    const char* trackCode;
    uint8_t configuration;
    const char* car;
    double startX, startY, lineX; // metres: the start and the last line (modes 0 and 1)
    int32_t timeLimit;            // hundredths (mode 1: from the last line to the stop)
    uint8_t minimumStop;          // seconds of a pit stop; 0 none
    const char* text;

    bool HasCourse() const { return mode <= 1; }
};

// Openfield's drag strips (Drag Strip along y = -170, Eight Lane Drag along
// y = -260): their start lines are 120 m from their beginning at x = -350.
const LessonDesign kLessons[] = {
    {"launch", 0, 0, "Openfield", "OP", 3, "Moray Hatch", -230, -170, -230 + 400, 9000, 0,
     "@Launch\n"
     "Drive 400 metres down the drag strip from a standing start.\n"
     "\\\n"
     "A good launch wins more time than any other part of a short sprint: the car is slowest "
     "there, so every tenth lost off the line stays lost to the finish.\n"
     "\\\n"
     "Go at the green light, not before: an early start costs 30 seconds.\n"
     "Keep the car straight and the throttle down all the way.\n"
     "Shift up just before the engine reaches its limit.\n"},
    {"wheelspin", 1, 0, "Openfield", "OP", 3, "Tamber Turbo", -230, -170, -230 + 400, 6000, 0,
     "@Wheelspin\n"
     "Drive 400 metres down the drag strip from a standing start.\n"
     "\\\n"
     "A car with more power than grip spins its wheels away from the line. Tyres that spin "
     "push the car along less than tyres that grip.\n"
     "\\\n"
     "Go at the green light, not before: an early start costs 30 seconds.\n"
     "Ease the throttle when the engine note rises without the car speeding up.\n"
     "Give it full throttle again as the tyres bite.\n"},
    {"power", 2, 0, "Openfield", "OP", 4, "Falco GTR", -230, -260, -230 + 400, 4500, 0,
     "@Power\n"
     "Drive 400 metres down the eight lane drag strip from a standing start.\n"
     "\\\n"
     "The more power a car has, the more a clean launch and clean shifts are worth: the car "
     "gains speed so quickly that any hesitation costs metres.\n"
     "\\\n"
     "Go at the green light, not before: an early start costs 30 seconds.\n"
     "Feed the throttle in until the tyres grip, then hold it down.\n"
     "Keep the car straight: the strip is wide, the walls are hard.\n"},
    {"braking", 0, 1, "Openfield", "OP", 3, "Moray Hatch", -230, -170, -230 + 200, 800, 0,
     "@Braking\n"
     "Drive 200 metres down the drag strip, then stop as quickly as you can once past the line.\n"
     "\\\n"
     "Stopping is part of every lap: a driver who stops in a shorter distance can brake later "
     "for every corner.\n"
     "\\\n"
     "Cross the line at full speed: a car too slow there fails.\n"
     "Press the brake hard at once, then ease it if the wheels lock.\n"
     "Keep the car straight until it stands still.\n"},
    {"hard-stop", 2, 1, "Openfield", "OP", 4, "Falco GTR", -230, -260, -230 + 250, 700, 0,
     "@Hard Stop\n"
     "Drive 250 metres down the eight lane drag strip, then stop as quickly as you can once past the line.\n"
     "\\\n"
     "A fast car carries a great deal of speed into the braking zone: brakes, tyres and "
     "downforce all change as it slows.\n"
     "\\\n"
     "Cross the line at full speed: a car too slow there fails.\n"
     "Brake hardest at the highest speed, and ease off as the car slows.\n"
     "Keep the car straight until it stands still.\n"},
    {"pit-stop", 1, 3, "Harbour Ring", "HA", 1, "Moray Hatch", 0, 0, 0, kUntimedLimit, 5,
     "@Pit Stop\n"
     "Drive into the pit lane, stop in your pit box for at least five seconds, then press Esc.\n"
     "\\\n"
     "A race is often won in the pit lane: the limit must be kept, and the car stopped in "
     "the right place for the crew.\n"
     "\\\n"
     "Slow to the speed limit before the pit lane starts.\n"
     "Your pit box is marked on the lane: stop in it.\n"
     "Exceeding the pit lane speed limit fails the lesson.\n"},
    {"first-race", 1, 2, "Harbour Ring", "HA", 1, "Moray Hatch", 0, 0, 0, kRaceLessonLimit, 0,
     "@First Race\n"
     "Race one lap against three drivers in the same car, and finish in the first three.\n"
     "\\\n"
     "Racing means sharing the road: a driver who touches another car ruins two races.\n"
     "\\\n"
     "Go at the green light, not before: an early start costs 30 seconds.\n"
     "Pass where there is room, and leave room when you are passed.\n"
     "Any contact with another car fails the lesson.\n"},
    {"race-craft", 2, 2, "Pinecrest", "PI", 1, "Tamber 2.0", 0, 0, 0, kRaceLessonLimit, 0,
     "@Race Craft\n"
     "Race one lap of Pinecrest against three drivers in the same car, and win.\n"
     "\\\n"
     "The narrow forest roads leave few places to pass: a place is won by planning the "
     "corner before it, not by diving in.\n"
     "\\\n"
     "Go at the green light, not before: an early start costs 30 seconds.\n"
     "A good exit from a slow corner is worth more than a late braking point.\n"
     "Any contact with another car fails the lesson.\n"},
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

// The lesson car's measured run over a course.
struct CourseRun {
    int32_t hundredths = 0;  // graded time: to the last line, or from it to the stop; 0 not reached
    float speedAtLine = 0;   // m/s
};

// Full throttle from a standstill at the start to the last line; for a
// course that ends by stopping, full brakes from there to a standstill.
CourseRun MeasureRun(CarObject& car, const LessonDesign& lesson) {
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
    const int32_t allowed = lesson.mode == 1 ? kStopCourseLimit : lesson.timeLimit;
    CourseRun run;
    int32_t i = 1;
    for (; i <= allowed && !car.resetWaiting; ++i) {
        step();
        if (static_cast<double>(car.position.x) / 65536 >= lesson.lineX) {
            run.hundredths = i;
            run.speedAtLine = car.speed;
            break;
        }
    }
    if (lesson.mode == 1 && run.hundredths > 0) {
        driver.brakeOnly = true;
        const int32_t atLine = i;
        run.hundredths = 0;
        for (++i; i <= allowed && !car.resetWaiting; ++i) {
            step();
            if (car.standstill != 0) {
                run.hundredths = i - atLine;
                break;
            }
        }
    }
    list.Clear();
    g_currentPhysicsList = nullptr;
    ReturnLentRaceSlots();
    return run;
}

std::string WriteDefinition(const LessonDesign& lesson, const CourseRun& run) {
    LessonDefinition definition;
    definition.mode = lesson.mode;
    definition.configuration = lesson.configuration;
    definition.minimumStop = lesson.minimumStop;
    if (lesson.HasCourse()) {
        definition.bestLimit = static_cast<int32_t>(std::lround(run.hundredths * 1.05));
        definition.secondLimit = static_cast<int32_t>(std::lround(run.hundredths * 1.25));
    }
    definition.timeLimit = lesson.timeLimit;
    if (lesson.mode == 1) {
        definition.stopTimeLimit = kStopCourseLimit;
        definition.minimumSpeed = std::floor(static_cast<float>(run.speedAtLine * kStopCourseSpeedShare));
    }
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
    WriteDataString(stream, lesson.HasCourse() ? lesson.name : "", 32); // the lesson's own layout
    WriteDataZeros(stream, 16);
    if (!CloseDataFile(stream)) return "cannot write " + path;

    LessonDefinition read;
    if (!read.Read(lesson.name) || read.bestLimit != definition.bestLimit ||
        read.secondLimit != definition.secondLimit || read.timeLimit != definition.timeLimit ||
        read.minimumSpeed != definition.minimumSpeed)
        return path + " does not read back";
    if (lesson.HasCourse() && !(0 < read.bestLimit && read.bestLimit < read.secondLimit &&
                                read.secondLimit < read.timeLimit))
        return "the measured run leaves no room under the time limit";
    if (lesson.HasCourse()) {
        std::printf("quivra-datagen:   %s: run %.2f s, limits %.2f / %.2f / %.2f s", lesson.name,
                    run.hundredths / 100.0, definition.bestLimit / 100.0, definition.secondLimit / 100.0,
                    definition.timeLimit / 100.0);
        if (lesson.mode == 1) std::printf(", at least %.0f m/s at the line", definition.minimumSpeed);
        std::printf("\n");
    } else {
        std::printf("quivra-datagen:   %s: mode %d on %s\n", lesson.name, lesson.mode, lesson.track);
    }
    return {};
}

// Start, a checkpoint halfway (a finish alone times nothing) and the finish;
// a course that ends by stopping has the checkpoint as its last line.
std::string WriteLayout(World& world, const LessonDesign& lesson) {
    std::vector<SampleLayoutItem> items{
        {SampleLayoutItem::START, lesson.startX, lesson.startY, kEastDegrees, 0}};
    if (lesson.mode == 1) {
        items.push_back({SampleLayoutItem::CHECKPOINT1, lesson.lineX, lesson.startY, kEastDegrees,
                         kLessonLineHalfWidth});
    } else {
        items.push_back({SampleLayoutItem::CHECKPOINT1, (lesson.startX + lesson.lineX) / 2, lesson.startY,
                         kEastDegrees, kLessonLineHalfWidth});
        items.push_back(
            {SampleLayoutItem::FINISH, lesson.lineX, lesson.startY, kEastDegrees, kLessonLineHalfWidth});
    }
    for (const SampleLayoutItem& item : items)
        if (!track::AddSampleLayoutItem(world, item)) return "the layout refused its markers";
    if (!SaveTrainingLayout(lesson.name)) return "cannot write the layout";
    world.RemoveLayoutObjects(); // read back as the lesson screen reads it
    if (!LoadTrainingLayout(lesson.name) || world.layoutObjectCount != static_cast<int32_t>(items.size()))
        return "the layout does not read back";
    return {};
}

// The course from above: the track's picture, on an open area with the
// start line in green and the last line in red across the road.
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
    if (lesson.HasCourse()) {
        line(lesson.startX, 40, 220, 40);
        line(lesson.lineX, 230, 30, 30);
    }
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
    CourseRun run;
    if (lesson.HasCourse()) {
        run = MeasureRun(car, lesson);
        if (run.hundredths == 0) return "the lesson car does not reach the end of its course in time";
    }
    std::string error = WriteDefinition(lesson, run);
    if (error.empty() && lesson.HasCourse()) error = WriteLayout(world, lesson);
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
