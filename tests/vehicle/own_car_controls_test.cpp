// The own car's control channels: the filters from keys, axes and mouse to
// the 18 words, and a drive on Openfield whose recorded words drive a fresh
// car the same way in every build.
#include "vehicle/controls/own_car_controls.h"

#include "core/keys.h"
#include "core/settings.h"
#include "net/store_send.h"
#include "race/race_state.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/bits_hash.h"
#include "tests/support/test_cars.h"
#include "tools/datagen/test_driver.h"
#include "tools/datagen/track/openfield.h"
#include "tools/datagen/track/track_files.h"
#include "vehicle/car_object.h"
#include "vehicle/controls/driving_controls.h"
#include "vehicle/physics_object_list.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

// Hash of the car's position after each of the 3000 steps of the drive. A change of a single bit
// in any of them changes it, so a deliberate change to the filters or the car's physics needs a
// new value here.
constexpr uint64_t kControlsDriveHash = 0xdff01ecd3999fc31ull;

// The simulated controller: an empty entry is an axis that gives no reading.
std::array<std::optional<AxisReading>, 8> g_axes;

std::optional<AxisReading> ReadAxis(int32_t axis) {
    // The range check comes before the cast, so a negative axis number yields no reading instead
    // of a huge index.
    return axis >= 0 && axis < 8 ? g_axes[static_cast<size_t>(axis)] : std::nullopt;
}

uint8_t NoButton(int32_t) {
    return 0;
}

// The driving controls, keys and settings of one test, put back afterwards.
class ControlsScope {
public:
    // The initialisers copy the globals before the body overwrites them. In the body the two read
    // functions are set after the fresh DrivingControls, which would otherwise wipe them.
    ControlsScope() : controls(g_drivingControls), settings(g_settings) {
        g_axes.fill(std::nullopt);
        g_keys = {};
        g_storeBlock = {};
        g_drivingControls = DrivingControls{};
        ResetControlAssignments();
        g_drivingControls.readAxis = ReadAxis;
        g_drivingControls.readButton = NoButton;
        ConfigSettings& s = g_settings;
        s.controlType = 0;
        s.steerKb = 1;
        // With this rate the keyboard throttle case expects full travel on the 20th step.
        s.thrBrkRate = 5;
        s.kbSteerRate = 0.4f;
        s.kbReturnRate = 0.2f;
        s.kbFastMul = 2;
        s.kbSlowMul = 0.5f;
        s.speedSteerReductionKb = 0;
        s.speedSteerReductionWm = 0;
        s.steerSmooth = 0;
        s.mouseNonLinear = 0;
        s.turnCompensation = 0;
        s.combinedNonLinear = 0;
        s.debounce = 100;
        s.steerLook = 0;
    }
    // Controls and settings get their saved values back, while the keys and the store block are
    // emptied, not restored.
    ~ControlsScope() {
        g_drivingControls = controls;
        g_settings = settings;
        g_keys = {};
        g_storeBlock = {};
    }

private:
    DrivingControls controls;
    ConfigSettings settings;
};

// One car and its input, stepped without physics.
struct Channels {
    std::unique_ptr<CarObject> car = test::LoadTestCar("TA2");
    OwnCarInput input;
    OwnCarStepContext context;

    // Runs one step of the filters and returns the word of one channel; the other words stay
    // readable in the car. The steps left count down to 1 at the last step of a frame, so the
    // default makes each step a frame of its own.
    uint16_t Step(int32_t channel, int32_t stepsLeft = 1) {
        context.stepsLeft = stepsLeft;
        UpdateOwnCarControls(input, car.get(), context);
        return car->controls[static_cast<size_t>(channel)];
    }
    static void Key(int32_t key, bool down) { g_keys.keyDown[static_cast<size_t>(key)] = down ? 1 : 0; }
};

// The store packets of one type queued so far.
int32_t QueuedPackets(uint8_t type) {
    int32_t count = 0;
    // Each packet is a length byte followed by that many bytes, the type first. A length of 3 at
    // offset 10 therefore puts the type at 11 and the next packet at 14.
    for (uint32_t at = kStoreBlockHeader; at < g_storeBlock.offset; at += 1u + g_storeBlock.bytes[at])
        if (g_storeBlock.bytes[at + 1] == type) ++count;
    return count;
}

TEST(OwnCarControls, ChannelEdgeCases) {
    struct Case {
        const char* name;
        std::function<void(Channels&)> run;
    };
    const Case cases[] = {
        {"frozen controls give neutral channels",
         [](Channels& c) {
             // The keys below are held down so that the neutral words come from the freeze and not
             // from idle input.
             c.input.frozen = 1;
             for (int32_t key : std::initializer_list<int32_t>{'J', 'Q', 'C', 'S', KEYSTATE_MOUSE_LEFT,
                                                               KEYSTATE_MOUSE_RIGHT})
                 Channels::Key(key, true);
             c.Step(CTRL_STEER);
             const auto& ch = c.car->controls;
             EXPECT_EQ(ch[CTRL_STEER], 32768);
             for (int32_t channel : {CTRL_THROTTLE, CTRL_BRAKE, CTRL_CLUTCH, CTRL_HANDBRAKE, CTRL_SHIFT_UP})
                 EXPECT_EQ(ch[static_cast<size_t>(channel)], 0) << channel;
         }},
        {"a steer jump spreads over the frame's three steps",
         [](Channels& c) {
             g_settings.controlType = 1;
             g_drivingControls.values.steer = 1;
             c.car->controls[CTRL_STEER] = 32768;
             // Each step covers an equal share of what remains: 32767 / 3 gives 43690, then 21845
             // / 2 gives 54612, and the last step lands on the target whatever was rounded away
             // before.
             EXPECT_EQ(c.Step(CTRL_STEER, 3), 43690);
             EXPECT_EQ(c.Step(CTRL_STEER, 2), 54612);
             EXPECT_EQ(c.Step(CTRL_STEER, 1), 65535);
         }},
        {"the keyboard throttle ramps in 20 steps each way",
         [](Channels& c) {
             Channels::Key(KEYSTATE_MOUSE_LEFT, true);
             // Full travel must come on the 20th step exactly: the loop rules out an earlier
             // arrival and the next line a later one.
             for (int32_t step = 1; step < 20; ++step) EXPECT_LT(c.Step(CTRL_THROTTLE), 65535) << step;
             EXPECT_EQ(c.Step(CTRL_THROTTLE), 65535);
             Channels::Key(KEYSTATE_MOUSE_LEFT, false);
             for (int32_t step = 1; step < 20; ++step) EXPECT_GT(c.Step(CTRL_THROTTLE), 0) << step;
             EXPECT_EQ(c.Step(CTRL_THROTTLE), 0);
         }},
        {"axis pedals have a dead zone at each end; the clutch is full at 65 %",
         [](Channels& c) {
             g_settings.controlType = 1;
             g_drivingControls.values.throttle = 0.03f;
             EXPECT_EQ(c.Step(CTRL_THROTTLE), 0);
             g_drivingControls.values.throttle = 0.96f;
             EXPECT_EQ(c.Step(CTRL_THROTTLE), 65535);
             g_drivingControls.values.clutch = 0.65f;
             EXPECT_EQ(c.Step(CTRL_CLUTCH), 65535);
         }},
        {"both steering keys hold the keyboard angle",
         [](Channels& c) {
             Channels::Key('J', true);
             for (int32_t step = 0; step < 10; ++step) c.Step(CTRL_STEER);
             // Left is positive in the keyboard angle but below 32768 in the steer word, so the
             // two checks on this case have opposite signs.
             const float angle = c.input.keyboardSteer;
             EXPECT_GT(angle, 0);
             Channels::Key('K', true);
             for (int32_t step = 0; step < 10; ++step) c.Step(CTRL_STEER);
             EXPECT_EQ(c.input.keyboardSteer, angle);
             EXPECT_LT(c.car->controls[CTRL_STEER], 32768); // left of centre
         }},
        {"a shift tap lasts the debounce time at one and at three steps a frame",
         [](Channels& c) {
             for (int32_t stepsPerFrame : {1, 3}) {
                 // Clears the filter's memory of the first pass, so that the second one sees a new
                 // press.
                 c.input = {};
                 std::vector<uint16_t> requests;
                 for (int32_t step = 0; step < 15; ++step) {
                     Channels::Key('S', step == 0);
                     // With three steps a frame the steps left run 3, 2, 1, 3 and so on. The key
                     // is down in step 0 alone, so the later ones in the expected row come from
                     // the debounce, and the row is the same for both frame lengths.
                     requests.push_back(c.Step(CTRL_SHIFT_UP, stepsPerFrame - step % stepsPerFrame));
                 }
                 const std::vector<uint16_t> expected = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
                 EXPECT_EQ(requests, expected) << stepsPerFrame;
             }
         }},
        {"the pit limiter is one step per press",
         [](Channels& c) {
             Channels::Key('L', true);
             EXPECT_EQ(c.Step(CTRL_PIT_LIMITER), 1);
             for (int32_t step = 0; step < 20; ++step) EXPECT_EQ(c.Step(CTRL_PIT_LIMITER), 0);
             Channels::Key('L', false);
             // This step with the key up is needed: without it the filter would not see the
             // release, and the next press would look like the same one held.
             c.Step(CTRL_PIT_LIMITER);
             Channels::Key('L', true);
             EXPECT_EQ(c.Step(CTRL_PIT_LIMITER), 1);
         }},
        {"a 900 degree wheel reaches a 450 degree car's lock at half travel",
         [](Channels& c) {
             g_settings.controlType = 1;
             g_settings.turnCompensation = 1;
             g_drivingControls.wheelTurn = 900;
             // Radians from centre to lock, half of the 450 degrees. The 900 degree wheel turns
             // 450 each way, so a reading of 0.5 is 225 degrees and reaches the lock, and 0.8 and
             // -0.6 are held at it. A reading of 0.25 is half lock: 32768 + 16383 = 49151.
             c.car->steeringWheelTurn = 225 * 3.14159265f / 180;
             for (auto [steer, word] : {std::pair{0.5f, 65535}, {0.8f, 65535}, {-0.6f, 1}, {0.25f, 49151}}) {
                 g_drivingControls.values.steer = steer;
                 EXPECT_NEAR(c.Step(CTRL_STEER), word, 1) << steer;
             }
         }},
        {"the horn is silent while shift is held",
         [](Channels& c) {
             c.input.hornType = 2;
             Channels::Key('B', true);
             c.context.shiftHeld = true;
             EXPECT_EQ(c.Step(CTRL_HORN), 0);
             c.context.shiftHeld = false;
             // The word for horn type 2 is 3, which leaves 0 to mean silence.
             EXPECT_EQ(c.Step(CTRL_HORN), 3);
         }},
        {"in multiplayer a horn press and release queue two packets",
         [](Channels& c) {
             c.context.sendsHornPackets = true;
             // Two steps down and two up: a packet goes out when the horn changes, not for each
             // step it is held, so four steps queue two.
             for (bool down : {true, true, false, false}) {
                 Channels::Key('B', down);
                 c.Step(CTRL_HORN);
             }
             EXPECT_EQ(QueuedPackets(30), 2);
             EXPECT_EQ(QueuedPackets(31), 0);
         }},
        {"the look channel follows the look target beyond the thresholds",
         [](Channels& c) {
             // Positive targets give 4, then 5 further out; negative ones give 6, then 7. A target
             // of 0.3 lies inside the first threshold.
             for (auto [target, look] : {std::pair{0.3f, 0}, {0.6f, 4}, {2.0f, 5}, {-0.6f, 6}, {-2.0f, 7}}) {
                 c.context.lookTarget = target;
                 EXPECT_EQ(c.Step(CTRL_LOOK), look) << target;
             }
             c.context.ownCarViewed = false;
             // The target is still -2 from the loop, so the 0 comes from the car not being viewed.
             EXPECT_EQ(c.Step(CTRL_LOOK), 0);
         }},
        {"a fresh head tracker pose turns the look; a stale one gives the look target",
         [](Channels& c) {
             c.context.headTracking = true;
             // On this scale 16383 is half a turn, so a quarter of it is 45 degrees.
             c.context.trackerYaw = 16383 * 0.25f; // 45 degrees left
             EXPECT_EQ(c.Step(CTRL_LOOK), 4);
             c.context.trackerAge = 30;
             // The yaw is unchanged; its age alone makes the channel fall back to the look target,
             // which this case never sets.
             EXPECT_EQ(c.Step(CTRL_LOOK), 0);
         }},
        {"mouse steering with no window is centred",
         [](Channels& c) {
             g_settings.steerKb = 0;
             EXPECT_EQ(c.Step(CTRL_STEER), 32768);
             g_drivingControls.pointerWidth = 800;
             g_drivingControls.pointerX = 799;
             // The last pixel is 399 of 400 from the middle, and 0.9975 * 32767 is 32685.
             EXPECT_EQ(c.Step(CTRL_STEER), 32768 + 32685);
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Declared before the car, so the settings are in place when it loads and are put back
        // after it is gone.
        const ControlsScope scope;
        Channels channels;
        ASSERT_NE(channels.car, nullptr);
        testCase.run(channels);
    }
}

float HeadingOf(const CarObject& car) {
    // The angle of the matrix's second column, the car's forward axis, in the ground plane. It
    // differs from the grid's heading by a constant, which is harmless since Drive uses
    // differences alone.
    return dmath::Atan2(car.orientation.m[1][1], car.orientation.m[0][1]);
}

// 30 s on Openfield's apron from a scripted wheel and keyboard.
struct Script {
    float steer = 0;
    float throttle = 0;
    float brake = 0;
    bool shiftKey = false;
    bool hornKey = false;
};

Script ScriptAt(int32_t step) {
    const float t = static_cast<float>(step) * 0.01f;
    Script s;
    if (t >= 1 && t < 12) s.throttle = 0.7f;
    if (t >= 12 && t < 20) {
        s.throttle = 0.35f;
        s.steer = 0.5f;
    }
    if (t >= 20) s.brake = 1;
    // The tap is seen by three frames, those read at 6.00, 6.02 and 6.04 s.
    s.shiftKey = t >= 6 && t < 6.05f;
    s.hornKey = t >= 3 && t < 4;
    return s;
}

struct DriveRecord {
    std::vector<std::array<uint16_t, kCarControlCount>> words;
    uint64_t hash = 0;
    float turned = 0; // radians the heading turned while steering, anticlockwise positive
    float distance = 0;
    float endSpeed = 0;
};

// Drives a fresh car: live from the script through the driving controls, or
// from recorded words alone.
DriveRecord Drive(const World& world, const DriveRecord* replay) {
    auto car = test::LoadTestCar("TA2");
    // A fatal assertion can't be used in a function that returns a value, so a failed load is
    // reported here and an empty record returned below.
    EXPECT_NE(car, nullptr);
    DriveRecord record;
    if (!car) return record;
    FixedVec3 place;
    float heading = 0;
    world.GetStartPlace(place, heading, 0);
    // Turns radians into 16-bit units, 65536 to the circle: a quarter turn becomes 16384.
    datagen::PutCarDown(*car, place, static_cast<uint16_t>(std::lrint(heading * (65536 / 6.28318531f))));
    datagen::TestDriver driver;
    // The driver is started but never stepped here, so the control words come from the filters or
    // the replay.
    driver.Start(*car, 0);
    PhysicsObjectList list;
    // The global points at a local list, so it has to be cleared before this function returns.
    g_currentPhysicsList = &list;
    datagen::LentRaceState().step = 1;
    list.AddRaceCars();
    const FixedVec3 start = car->position;

    OwnCarInput input;
    OwnCarStepContext context;
    test::BitsHash hash;
    float lastHeading = 0;
    constexpr int32_t kSteps = 3000;
    for (int32_t step = 0; step < kSteps; ++step) {
        if (replay != nullptr) {
            // The replay bypasses the filters and sets the words directly, so equal hashes show
            // that the words alone determine the drive.
            car->controls = replay->words[static_cast<size_t>(step)];
        } else {
            // Frames of two steps: the input is read once a frame.
            context.stepsLeft = 2 - step % 2;
            if (step % 2 == 0) {
                const Script s = ScriptAt(step);
                // The same position in two ranges, -1 to 1 and 0 to 1: a steer of 0.5 is also
                // 0.75.
                g_axes[0] = AxisReading{s.steer, (s.steer + 1) / 2};
                g_axes[1] = AxisReading{0, 1 - s.throttle}; // pedals read inverted
                g_axes[2] = AxisReading{0, 1 - s.brake};
                g_keys.keyDown['S'] = s.shiftKey ? 1 : 0;
                g_keys.keyDown['B'] = s.hornKey ? 1 : 0;
            }
            {
                // The counter's block closes before the words are recorded, because growing that
                // vector allocates.
                const test::AllocationCounter allocations;   // the controls allocate nothing
                if (step % 2 == 0) ReadControllerControls(); // once a frame
                UpdateOwnCarControls(input, car.get(), context);
                EXPECT_EQ(allocations.Count(), 0) << step;
            }
            record.words.push_back(car->controls);
        }
        list.Step(step % 2);
        ++g_raceState->step;
        hash.Add(car->position);
        const float heading = HeadingOf(*car);
        // Covers the 8 s of steering. The previous heading is that of step 1200 when the window
        // opens, so its initial 0 never enters the sum.
        if (step > 1200 && step <= 2000) {
            float change = heading - lastHeading;
            // Undoes the jump at half a turn: from 3.1 to -3.1 the raw change is -6.2, and adding
            // a full turn gives the true 0.08.
            if (change > 3.14159265f) change -= 6.28318531f;
            if (change < -3.14159265f) change += 6.28318531f;
            record.turned += change;
        }
        lastHeading = heading;
    }
    const float dx = static_cast<float>(car->position.x - start.x) / 65536;
    const float dy = static_cast<float>(car->position.y - start.y) / 65536;
    record.distance = std::sqrt(dx * dx + dy * dy);
    record.endSpeed = car->speed;
    record.hash = hash.value;
    list.Clear();
    g_currentPhysicsList = nullptr;
    datagen::ReturnLentRaceSlots();
    return record;
}

TEST(OwnCarControls, ControlsDriveDeterminism) {
    World world;
    std::string error;
    ASSERT_TRUE(datagen::track::LoadDesignFromMemory(world, datagen::track::OpenfieldDesign(), 3, 1, error))
        << error;
    const ControlsScope scope;
    g_settings.controlType = 1;
    g_settings.turnCompensation = 1;
    g_drivingControls.pedalMode = PEDALS_SEPARATE;
    g_drivingControls.wheelTurn = 540;
    // The axis numbers must match the entries of g_axes that Drive fills.
    AssignAxis(AXIS_STEER, 0);
    AssignAxis(AXIS_THROTTLE, 1);
    AssignAxis(AXIS_BRAKE, 2);

    const DriveRecord live = Drive(world, nullptr);
    // Fatal on purpose: the replay indexes the recorded words once for each of the 3000 steps.
    ASSERT_EQ(live.words.size(), 3000u);
    EXPECT_GT(live.distance, 30);
    EXPECT_LT(live.turned, -1.0f) << "steering right turns the car clockwise";
    EXPECT_LT(live.endSpeed, 0.3f);

    // Clears the live input, so that nothing left from the first drive can steer the second.
    g_axes.fill(std::nullopt);
    g_keys = {};
    const DriveRecord replayed = Drive(world, &live);
    // Compares two drives in one process; the stored hash below extends the check to other builds.
    EXPECT_EQ(replayed.hash, live.hash);
    EXPECT_EQ(live.hash, kControlsDriveHash) << std::hex << live.hash;
}

} // namespace
} // namespace qv
