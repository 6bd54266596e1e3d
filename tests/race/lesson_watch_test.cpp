#include "race/lessons/lesson_watch.h"

#include "race/game_session.h"
#include "race/lessons/lesson_state.h"
#include "race/race_state.h"
#include "tests/support/test_bodies.h"
#include "tests/support/test_cars.h"
#include "tests/support/test_race.h"
#include "tests/support/test_world.h"
#include "tools/datagen/test_driver.h"
#include "vehicle/car_object.h"
#include "world/layout.h"
#include "world/path_follower.h"
#include "world/world_units.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv {
namespace {

constexpr int32_t kWatchFrameMs = 100;

LessonDefinition WatchedLesson(uint8_t mode) {
    LessonDefinition lesson;
    lesson.mode = mode;
    lesson.bestLimit = 4500;
    lesson.secondLimit = 5000;
    lesson.timeLimit = 6000;
    lesson.stopTimeLimit = 7000;
    return lesson;
}

LessonCarView RunningCar(int32_t timeSinceStart) {
    LessonCarView car;
    car.timeSinceStart = timeSinceStart;
    return car;
}

// Frames of kWatchFrameMs until the watch ends the game; the frames it took.
int32_t FramesUntilEnd(LessonWatch& watch, const LessonCarView* car) {
    for (int32_t frame = 1; frame <= 1000; ++frame)
        if (watch.Frame(car, kWatchFrameMs).endGame) return frame;
    return -1;
}

TEST(LessonWatch, AFinishIsTakenOnceAndEndsTheGameThreeSecondsLater) {
    LessonWatch watch(WatchedLesson(0));
    LessonCarView car = RunningCar(4000);
    EXPECT_FALSE(watch.Frame(&car, kWatchFrameMs).endGame);
    EXPECT_EQ(watch.Timer(), 0);
    car.finished = true;
    car.raceTime = 4999;
    car.speedAtLastLine = 31.5f;
    watch.Frame(&car, kWatchFrameMs);
    car.raceTime = 7000; // later frames change nothing of the finish
    EXPECT_EQ(FramesUntilEnd(watch, &car), 29);
    EXPECT_EQ(watch.Timer(), kLessonTimerExpired);
    EXPECT_EQ(watch.Figures().finishTime, 4999);
    EXPECT_FLOAT_EQ(watch.Figures().speedAtLastLine, 31.5f);
    EXPECT_FALSE(watch.Failed());
    // 49.99 s against 45, 50 and 60 s.
    EXPECT_EQ(EvaluateLesson(WatchedLesson(0), watch.Figures()).grade, LESSON_GRADE_QUICK);
}

TEST(LessonWatch, RunningPastTheLimitFailsOnceAndEndsFiveSecondsLater) {
    struct Case {
        uint8_t mode;
        int32_t limit;
    };
    for (const Case& c : {Case{0, 6000}, Case{1, 7000}, Case{3, 360000}}) {
        LessonWatch watch(WatchedLesson(c.mode));
        LessonCarView car = RunningCar(c.limit);
        EXPECT_EQ(watch.Frame(&car, kWatchFrameMs).statusText, nullptr) << int{c.mode};
        car.timeSinceStart = c.limit + 1;
        const LessonFrameOutcome outcome = watch.Frame(&car, kWatchFrameMs);
        ASSERT_NE(outcome.statusText, nullptr) << int{c.mode};
        EXPECT_STREQ(outcome.statusText, "You didn't finish in time!");
        EXPECT_EQ(watch.Frame(&car, kWatchFrameMs).statusText, nullptr) << "said twice";
        EXPECT_EQ(FramesUntilEnd(watch, &car), 48) << int{c.mode};
        const LessonVerdict verdict = EvaluateLesson(WatchedLesson(c.mode), watch.Figures());
        if (c.mode != 3) {
            EXPECT_EQ(verdict.lines, std::vector<std::string>{"You didn't finish in time!"});
        }
    }
    // A race lesson is decided by places, never by its time.
    LessonWatch race(WatchedLesson(2));
    const LessonCarView late = RunningCar(1000000);
    EXPECT_EQ(race.Frame(&late, kWatchFrameMs).statusText, nullptr);
}

TEST(LessonWatch, HitObjectsLeaveOutTheFalseStartAndNeverDecrease) {
    LessonWatch watch(WatchedLesson(0));
    LessonCarView car = RunningCar(100);
    car.falseStart = true;
    car.penaltyTime = 3000; // the false start's 30 s
    watch.Frame(&car, kWatchFrameMs);
    EXPECT_EQ(watch.Figures().objectsHit, 0);
    EXPECT_TRUE(watch.Figures().falseStart);
    car.penaltyTime = 3400;
    watch.Frame(&car, kWatchFrameMs);
    EXPECT_EQ(watch.Figures().objectsHit, 2);
    car.penaltyTime = 0;
    car.pitLaneSpeeding = true;
    car.stopDuration = 250;
    watch.Frame(&car, kWatchFrameMs);
    car.pitLaneSpeeding = false;
    car.stopDuration = 0;
    watch.Frame(&car, kWatchFrameMs);
    EXPECT_EQ(watch.Figures().objectsHit, 2);
    EXPECT_TRUE(watch.Figures().pitLaneSpeeding);
    EXPECT_EQ(watch.Figures().longestStop, 250);
}

TEST(LessonWatch, TheWrongRouteFailsOnceBeforeTheFinish) {
    LessonWatch watch(WatchedLesson(0));
    LessonCarView car = RunningCar(1000);
    watch.Frame(&car, kWatchFrameMs);
    ASSERT_NE(watch.OnWrongRoute(), nullptr);
    EXPECT_EQ(watch.OnWrongRoute(), nullptr);
    EXPECT_TRUE(watch.Figures().wrongRoute);
    EXPECT_EQ(watch.Timer(), 5000);
    EXPECT_EQ(FramesUntilEnd(watch, &car), 50);
    EXPECT_EQ(EvaluateLesson(WatchedLesson(0), watch.Figures()).lines,
              std::vector<std::string>{"You didn't finish the course!"});

    LessonWatch finished(WatchedLesson(0));
    car.finished = true;
    car.raceTime = 5500;
    finished.Frame(&car, kWatchFrameMs);
    EXPECT_EQ(finished.OnWrongRoute(), nullptr);
}

TEST(LessonWatch, ARaceLessonGoesByPlacesAndCollisions) {
    // The driver's place gives the grade.
    LessonWatch second(WatchedLesson(2));
    EXPECT_EQ(second.OnFinishRecorded(false, 1), nullptr);
    EXPECT_EQ(second.OnFinishRecorded(true, 2), nullptr);
    EXPECT_EQ(second.Figures().grade, LESSON_GRADE_QUICK);
    EXPECT_EQ(second.Timer(), 3000);
    // Three opponents home first: the lesson fails as out of time.
    LessonWatch fourth(WatchedLesson(2));
    fourth.OnFinishRecorded(false, 1);
    fourth.OnFinishRecorded(false, 2);
    ASSERT_NE(fourth.OnFinishRecorded(false, 3), nullptr);
    EXPECT_TRUE(fourth.Figures().outOfTime);
    EXPECT_EQ(fourth.Timer(), 5000);
    // A collision counts in a race lesson only, once, and leaves the timer alone.
    LessonWatch race(WatchedLesson(2));
    ASSERT_NE(race.OnCarCollision(), nullptr);
    EXPECT_EQ(race.OnCarCollision(), nullptr);
    EXPECT_TRUE(race.Figures().collision);
    EXPECT_EQ(race.Timer(), 0);
    LessonWatch timed(WatchedLesson(0));
    EXPECT_EQ(timed.OnCarCollision(), nullptr);
    EXPECT_FALSE(timed.Figures().collision);
}

TEST(LessonWatch, WithoutACarTheGameEndsAfterASecond) {
    LessonWatch watch(WatchedLesson(0));
    EXPECT_EQ(FramesUntilEnd(watch, nullptr), 10);
}

// Esc ends the attempt: within the lights and two seconds nothing is judged,
// later the attempt is judged as it stands.
TEST(LessonAttempt, EscJudgesOnlyAnAttemptPastItsStart) {
    struct NoLessonAfter {
        ~NoLessonAfter() { g_lessonState = LESSON_STATE_NONE; }
    } noLessonAfter;
    for (const int32_t steps : {100, 1200}) {
        test::TestRace race({.drivers = 1});
        ASSERT_EQ(race.error, "");
        g_lessonState = LESSON_STATE_RUNNING;
        race.RunSteps(steps);
        ASSERT_NE(g_gameSession, nullptr);
        const int32_t lights = g_raceState->startLightSeconds * 100;
        EXPECT_EQ(RaceStepCount() > lights + 200, steps == 1200) << "the race's lights: " << lights;
        EndLessonAttempt(*g_gameSession);
        EXPECT_FALSE(g_gameSession->running);
        EXPECT_EQ(g_lessonState, steps == 1200 ? LESSON_STATE_FINISHED : LESSON_STATE_ABANDONED);
    }
}

// Lays a course along +x on the race's car: its last line, a checkpoint
// (line 1) 5 m ahead; the finish (line 0) 500 m on, or none for a course
// that ends by stopping. The markers are restored when it goes.
class CourseOnCar {
public:
    CourseOnCar(const CarObject& car, bool finishLine) {
        constexpr int32_t kMetre = 65536;
        for (size_t i = 0; i < 2; ++i) {
            TimingLine& line = g_layout.markers.lines[i];
            line.point = {car.position.x + (i == 1 ? 5 : 500) * kMetre, car.position.y, car.position.z};
            line.forwardX = kMetre;
            line.forwardY = 0;
            line.acrossX = 0;
            line.acrossY = kMetre;
            line.halfWidth = i == 0 && !finishLine ? 0 : 8 * kMetre;
        }
        g_layout.markers.timingLineCount = 2;
    }
    ~CourseOnCar() { g_layout.markers = saved_; }
    CourseOnCar(const CourseOnCar&) = delete;
    CourseOnCar& operator=(const CourseOnCar&) = delete;

private:
    LayoutMarkers saved_ = g_layout.markers;
};

struct LessonStateAfter {
    ~LessonStateAfter() {
        g_lessonState = LESSON_STATE_NONE;
        g_lessonRules = {};
        SetLessonListener(nullptr);
    }
};

// Race progress without the driving path (a course on an open area): the
// car behind its next line, then `metres` on past it.
void DriveOverNextLine(CarObject& car, int32_t metres) {
    car.race.behindLine = 0;
    car.UpdateRaceProgress(0.01f, 1);
    car.position.x += metres * 65536;
    car.UpdateRaceProgress(0.01f, 1);
}

// A lesson's course on a drag strip has no driving path: the layout's own
// lines must still time the car that crosses them, and count as the world's.
TEST(LessonCourse, LayoutLinesTimeACarWithoutADrivingPath) {
    test::TestRace race({.drivers = 1});
    ASSERT_EQ(race.error, "");
    race.RunSteps(20);
    ASSERT_NE(g_raceState->players[0].car, nullptr);
    CarObject& car = *g_raceState->players[0].car;
    std::unique_ptr<PathFollower> follower = std::move(car.pathFollower);
    const int32_t trackLines = g_world->GetCheckpointCount();
    int32_t courseLines = 0, nextLine = 0;
    {
        const CourseOnCar course(car, true);
        courseLines = g_world->GetCheckpointCount(); // the layout's replace the track's
        car.race.nextLine = 2;
        DriveOverNextLine(car, 6);
        nextLine = car.race.nextLine;
    }
    car.pathFollower = std::move(follower);
    EXPECT_EQ(nextLine, 3) << "the checkpoint was not taken";
    EXPECT_EQ(courseLines, 2);
    EXPECT_EQ(g_world->GetCheckpointCount(), trackLines);
}

// A course that ends by stopping (mode 1) has no finish line: past its last
// line the car finishes the moment it stands still, in a lesson only.
TEST(LessonCourse, ACourseThatEndsByStoppingFinishesWhereTheCarStandsStill) {
    const LessonStateAfter after;
    for (const bool lesson : {true, false}) {
        test::TestRace race({.drivers = 1, .raceLength = 1});
        ASSERT_EQ(race.error, "");
        race.RunSteps(20);
        ASSERT_NE(g_raceState->players[0].car, nullptr);
        CarObject& car = *g_raceState->players[0].car;
        std::unique_ptr<PathFollower> follower = std::move(car.pathFollower);
        g_lessonState = lesson ? LESSON_STATE_RUNNING : LESSON_STATE_NONE;
        g_lessonRules.stopToFinish = lesson;
        int32_t pastLastLine = 0, rolling = 0, stopped = 0;
        {
            const CourseOnCar course(car, false);
            car.race.nextLine = 2;
            car.standstill = 0;
            DriveOverNextLine(car, 6);
            pastLastLine = car.race.nextLine;
            car.position.x += 20 * 65536;
            car.UpdateRaceProgress(0.01f, 1);
            rolling = car.race.nextLine;
            car.standstill = 1;
            car.UpdateRaceProgress(0.01f, 1);
            stopped = car.race.nextLine;
        }
        car.pathFollower = std::move(follower);
        EXPECT_EQ(pastLastLine, 3) << lesson;
        EXPECT_EQ(rolling, 3) << "a rolling car finished; lesson " << lesson;
        EXPECT_EQ(stopped, lesson ? 2 : 3) << "lesson " << lesson;
        if (lesson) {
            EXPECT_EQ(car.race.lapOrSplit, 1) << "the stop was not taken as the finish";
        }
    }
}

class CollisionCounter final : public LessonListener {
public:
    void OnCarCollision() override { ++collisions; }
    int32_t collisions = 0;
};

// Contacts are found on the physics workers; a touch between the driver's
// car (race slot 0) and another reaches the lesson from the main thread,
// while the driver's car has not finished and only in a lesson.
TEST(LessonCourse, ATouchBetweenTheDriversCarAndAnotherReachesTheLesson) {
    const LessonStateAfter after;
    test::PhysicsScene scene;
    ASSERT_TRUE(scene.Load(test::StraightTestWorld(50)));
    const std::unique_ptr<CarObject> own = test::LoadTestCar("MHA");
    const std::unique_ptr<CarObject> other = test::LoadTestCar("MHA");
    ASSERT_TRUE(own && other);
    struct SlotsBack {
        ~SlotsBack() { datagen::ReturnLentRaceSlots(); }
    } slotsBack;
    datagen::TestDriver ownDriver, otherDriver;
    // Side by side `gap` metres apart (centre to centre), at rest.
    const auto place = [&](float gap) {
        own->position = {-MetresToFixed(gap / 2), 0, 0};
        own->Reset(0, false, true);
        other->position = {MetresToFixed(gap / 2), 0, 0};
        other->Reset(0, false, true);
    };
    ownDriver.Start(*own, 0);
    otherDriver.Start(*other, 1);
    ASSERT_EQ(g_raceState->FindLocalHuman(), &g_raceState->players[0]);
    scene.list.Clear();
    scene.list.Push(own.get());
    scene.list.Push(other.get());
    CollisionCounter counter;
    SetLessonListener(&counter);

    struct Case {
        const char* what;
        float gap;
        int32_t lessonState;
        bool finished;
        bool heard;
    };
    for (const Case& c : {Case{"apart", 4, LESSON_STATE_RUNNING, false, false},
                          Case{"touching", 1, LESSON_STATE_RUNNING, false, true},
                          Case{"touching after the finish", 1, LESSON_STATE_RUNNING, true, false},
                          Case{"touching outside a lesson", 1, LESSON_STATE_NONE, false, false}}) {
        place(c.gap);
        own->race.finished = c.finished ? 1 : 0;
        g_lessonState = c.lessonState;
        counter.collisions = 0;
        scene.Step(3);
        EXPECT_EQ(counter.collisions > 0, c.heard) << c.what;
    }
}

} // namespace
} // namespace qv
