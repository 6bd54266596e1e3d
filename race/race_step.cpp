// One 10 ms step of the whole race: the AI drivers, the wind and start
// lights, the tyre particles, the physics of every body, the look-around
// spring, then the race step count.
// Every machine of a race runs the same sequence of steps, so nothing here
// depends on the frame rate.
#include "core/keys.h"
#include "core/worker_pool.h"
#include "core/screen.h"
#include "core/settings.h"
#include "net/multiplayer_state.h"
#include "net/replay/spr_player.h"
#include "net/replay/spr_recorder.h"
#include "race/car_trace.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "race/replay_control.h"
#include "race/race_step_profile.h"
#include "race/race_report_listener.h"
#include "race/race_view_listener.h"
#include "race/slot_drivers.h"
#include "vehicle/car_marks.h"
#include "vehicle/car_object.h"
#include "vehicle/controls/head_tracker.h"
#include "world/wind.h"
#include "world/world.h"

#include <array>
#include <numbers>

namespace qv {

namespace {

constexpr int32_t kWarmUpSteps = 100;     // a car's standstill warm-up (its first steps)
// A mask works because 128 is a power of two: step & 127 is 0 at steps 128, 256 and so on.
constexpr int32_t kRaceOrderMask = 127;   // the race order is rebuilt every 128 steps
constexpr float kLookStiffness = 500;
constexpr float kLookDamping = 40;
constexpr float kSpringSeconds = 0.01f;
constexpr float kDegree = std::numbers::pi_v<float> / 180;

// The angle is in radians, left positive and right negative.
float LookTarget(const GameSession& session, int32_t lookMode) {
    switch (session.lookState) {
    // The sign comes from the previous step's target, which UpdateLookSpring stores back, so the
    // side holds while both keys stay down: with buttonLook 90, right (-90 degrees) becomes -180
    // and stays there.
    case LOOK_BOTH:
        // Both keys: look back over the shoulder the look was turning to.
        return session.lookTarget < 0 ? -g_settings.buttonLook * 2 * kDegree : g_settings.buttonLook * 2 * kDegree;
    case LOOK_LEFT:
        return g_settings.buttonLook * kDegree;
    case LOOK_RIGHT:
        return -g_settings.buttonLook * kDegree;
    case LOOK_BACK:
        return 0;
    default:
        // Without a viewed car there is no steering angle to follow, so look mode 1 also takes the
        // custom view's heading.
        if (lookMode == 1 && session.viewedCar != nullptr)
            return g_settings.steerLookAmount * session.viewedCar->steerAngle;
        return -GetCustomViewOffsets()[3];
    }
}

} // namespace

RaceStepProfile g_raceStepProfile;

// Returns 1 when the session is idle or PlaySprRecords stops the step, else 0. The step count
// rises after the physics, so the AI, wind and recording work on the same step number.
int32_t StepRace(GameSession& session, int32_t lastStepKind, int32_t stepsLeft) {
    if (g_sessionState == SESSION_STATE_IDLE) return 1;
    const SprStepScope recordedAtThisStep;
    if (!session.replayPlayback && g_raceState != nullptr) StepAiDrivers(*g_raceState, nullptr);
    if (session.ownCar != nullptr && !AutopilotOn()) session.UpdateOwnCarControls(stepsLeft);
    // Set by OnReplayEndedInStep in an earlier step of the seek; until it is cleared, further
    // steps leave the step count where the replay ended.
    if (CurrentReplaySeek().endedDuringSeek) return 0;
    if (g_world != nullptr) g_world->StepWind(g_raceState);
    if (g_raceState != nullptr && g_sessionState == SESSION_STATE_REPLAY) {
        // Read before playing, so the end is reported once, on the step that reaches it, and not
        // again on later ones.
        const bool endedBefore = SprPlaybackState().ended;
        if (PlaySprRecords(*g_raceState)) {
            if (!endedBefore) OnReplayEndedInStep();
            return 1;
        }
        // Must come before the count rises: from start step 0, step 499 makes the known length
        // 500.
        NoteReplayStepPlayed(g_raceState->step);
    } else if (g_raceState != nullptr) {
        RecordSprStep(*g_raceState);
    }
    GetWheelMarkListener().UpdateParticles(WindVelocity());
    // A session that is not running still advances the race step, but not its own stepCount, and
    // it skips the physics and the race order.
    if (!session.running) {
        if (g_raceState != nullptr) ++g_raceState->step;
        return 0;
    }
    {
        const RaceProfileScope profile(g_raceStepProfile.physicsSeconds);
        session.physicsList.Step(lastStepKind);
    }
    if (g_raceState != nullptr) TakeSprRecordedControls(*g_raceState);
    UpdateLookSpring(session, kSpringSeconds);
    if (session.freeView) GetRaceViewListener().StepFreeCamera(kPhysicsStepSeconds);
    CountStep(session);
    GetRaceReportListener().RaceStepEnded();
    return 0;
}

void GameSession::UpdateOwnCarControls(int32_t stepsLeft) {
    OwnCarStepContext context;
    context.stepsLeft = stepsLeft;
    context.keysToCar = keysToCar != 0;
    context.subScreenOpen = screen != nullptr && screen->subScreen != nullptr;
    context.shiftHeld = g_keys.shiftDown != 0;
    context.ownCarViewed = viewedCar == ownCar;
    context.customView = viewMode == VIEW_CUSTOM;
    context.customViewHeading = GetCustomViewOffsets()[3];
    context.lookTarget = lookTarget;
    context.look = look;
    context.lookMode = CockpitLookMode(*this);
    context.mouseLook = MouseLookOn(*this);
    HeadTrackerData tracker;
    // The data is fetched only while the tracker runs, and the yaw below is used only if that
    // fetch returned 0.
    context.headTracking = g_headTrackerState == HEAD_TRACKER_RUNNING && GetHeadTrackerData(tracker) == 0;
    if (context.headTracking) {
        context.trackerAge = HeadTrackerPoseFresh() ? 0 : kHeadTrackerStaleFrames;
        context.trackerYaw = tracker.yaw;
    }
    context.gearShiftMode = g_driverProfile.gearShiftMode;
    context.sendsHornPackets = g_multiplayer.gameActive && !g_multiplayer.replayPlaying;
    // The qv:: is needed: the bare name would find this method itself.
    qv::UpdateOwnCarControls(ownInput, ownCar, context);
}

void CountStep(GameSession& session) {
    ++session.stepCount;
    if (g_raceState == nullptr) return;
    if ((++g_raceState->step & kRaceOrderMask) == 0) g_raceState->UpdateRaceOrder();
    TraceCarPositions(g_raceState->step);
}

void UpdateLookSpring(GameSession& session, float) {
    const int32_t lookMode = CockpitLookMode(session);
    session.lookTarget = LookTarget(session, lookMode);
    // On the step a look key is released the previous state is not yet straight, so instant look
    // snaps back to the steering angle; from the next step the spring follows it.
    const bool smoothed = lookMode == 1 && session.lookState == LOOK_STRAIGHT &&
                          session.previousLookState == LOOK_STRAIGHT;
    if (g_settings.instantLook != 0 && !smoothed) {
        session.look = session.lookTarget;
        session.lookRate = 0;
    } else {
        // The rate is updated first and the new rate moves the look: from rest, 1 radian off
        // target, the rate becomes 5 and the look moves 0.05.
        session.lookRate +=
            ((session.lookTarget - session.look) * kLookStiffness - session.lookRate * kLookDamping) * kSpringSeconds;
        session.look += session.lookRate * kSpringSeconds;
    }
    session.previousLookState = session.lookState;
}

void StepAiDrivers(RaceState& race, const CarObject* debugCar) {
    // Drivers whose steps stay with their cars run side by side in runs of
    // slots; the others alone, in the slots' order, between the runs.
    WorkerPool& pool = SimulationPool();
    std::array<int32_t, kMaxRacePlayers> run{};
    int32_t runLength = 0;
    auto step = [&](int32_t slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        player.ai->Step(race, slot, *player.car, player.car == debugCar);
    };
    auto stepRun = [&](int32_t i) { step(run[static_cast<size_t>(i)]); };
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        if (player.ai == nullptr || player.car == nullptr || player.car->standstillWarmUp < kWarmUpSteps)
            continue;
        // With a single thread the run stays empty and every ready driver steps alone in slot
        // order.
        if (pool.ThreadCount() > 1 && player.ai->StepStaysWithItsCar(race, *player.car)) {
            run[static_cast<size_t>(runLength++)] = slot;
            continue;
        }
        // Earlier slots must finish before this driver steps, and before the run array is reused.
        // If only slot 2 of 0 to 3 must step alone, 0 and 1 run together, then 2, then 3 in the
        // final run.
        pool.Run(runLength, stepRun);
        runLength = 0;
        step(slot);
    }
    pool.Run(runLength, stepRun);
}

} // namespace qv
