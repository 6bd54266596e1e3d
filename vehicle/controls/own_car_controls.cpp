/*
 * Turns one 10 ms step of driver input into the control words of the own car. UpdateOwnCarControls
 * runs the channel functions in turn; they read axes, keys and pointer from the driving controls,
 * take the game's situation from the step context, and keep ramps, smoothing and timers in
 * OwnCarInput. The car's current words serve as the previous values for spreading, so a word
 * changed elsewhere between steps would bend the ramp. Timers, ramps and press detection count
 * calls, which is why the update has to run once per step.
 */
#include "vehicle/controls/own_car_controls.h"

#include "core/det_math.h"
#include "core/math_constants.h"
#include "core/settings.h"
#include "net/store_send.h"
#include "race/game_session.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"
#include "vehicle/controls/driving_controls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

constexpr float kStepSeconds = 0.01f;
constexpr int32_t kStepMs = 10;
constexpr int32_t kCentre = 32768;
constexpr float kPedalDeadZone = 0.05f;
constexpr float kPedalScale = 1.1111112f;     // 5 % dead zone at each end
constexpr float kClutchScale = 1.6666666f;    // fully pressed at 65 % of the axis
constexpr float kKeyboardTargetStep = 0.016f; // radians the keyboard moves the steering target per step
constexpr int32_t kFreshTrackerFrames = 30;
constexpr float kTrackerYawUnit = 6.103888e-05f; // one part in 16383
constexpr int32_t kControllerType = 1;
constexpr int32_t kShifterMode = 2;
constexpr int32_t kHPatternGearbox = 1;
constexpr uint8_t kHornPacket = 30;
constexpr uint8_t kFlashPacket = 31;
constexpr uint16_t kNoShifterGear = 255;
constexpr size_t kKey3EventChannel = 7; // the in-race key 3's event

// (value + previous × (n - 1)) / n: the frame's input spread over its steps.
uint16_t Spread(int32_t value, uint16_t previous, int32_t stepsLeft) {
    // With 3 steps left, going from 0 to 900 gives 900 / 3 = 300, then (900 + 300) / 2 = 600, then
    // 900. The lower bound of 1 prevents a division by zero.
    const int32_t n = std::max(stepsLeft, 1);
    return static_cast<uint16_t>((value + static_cast<int32_t>(previous) * (n - 1)) / n);
}

int32_t LevelWord(float level) {
    return static_cast<int32_t>(std::lround(level * 65535.0f));
}

int32_t SteerWord(float u) {
    // Maps -1, 0 and 1 to 1, 32768 and 65535, so both sides have the same travel and the word 0 is
    // not used.
    const int32_t value = static_cast<int32_t>(std::lround(u * 32767.0f)) + kCentre;
    return std::clamp(value, 1, 65535);
}

// The keyboard's reduction of a rate or of steering with speed.
float SpeedReduction(float speed, float halfSpeed, float amount) {
    // An amount of 0 returns before halfSpeed is used as a divisor. Otherwise the part given by
    // amount is halved at halfSpeed: with 0.6 the factor there is 0.5 * 0.6 + 0.4 = 0.7, and it
    // falls towards 0.4 as speed grows.
    if (amount == 0) return 1;
    return (1 / (speed / halfSpeed + 1)) * amount + (1 - amount);
}

bool ControllersInUse() {
    return g_settings.controlType == kControllerType;
}

float MaxLockRadians(const CarObject& car) {
    // A car without a setup gets a lock of 9 degrees.
    const float degrees = car.setup != nullptr ? static_cast<float>(car.setup->maxLock) : 9.0f;
    return degrees * kPi * (1.0f / 180.0f);
}

// The steering help's limits: the front axle's slip angle and the tyres' grip
// keep the keyboard from steering past what the tyres can take.
struct SteerLimits {
    float left;
    float right;
    float offset;
};

SteerLimits SteeringHelpLimits(const CarObject& car, float lock) {
    const FloatMat3& o = car.orientation;
    const FloatVec3 right{o.m[0][0], o.m[1][0], o.m[2][0]};
    const FloatVec3 forward{o.m[0][1], o.m[1][1], o.m[2][1]};
    const FloatVec3& v = car.velocity;
    const float forwardSpeed = v.x * forward.x + v.y * forward.y + v.z * forward.z;
    // Sideways speed that the yaw rate adds at the front axle, from its distance to the centre of
    // mass. Taking it along the right vector out of the car's velocity gives the direction in
    // which the front axle itself travels.
    const float k = car.GetYawRate() * (car.frontAxleY - car.centreOfMass.y);
    float bx = v.x - k * right.x;
    float by = v.y - k * right.y;
    const float b2 = bx * bx + by * by;
    // At very low speed the direction of travel says little about slip, so the full lock applies.
    // This also keeps the division by length below away from zero.
    if (b2 < 1 || forwardSpeed < 1) return {lock, -lock, 0};

    const float length = std::sqrt(b2);
    bx /= length;
    by /= length;
    // The cross product gives the sine of the angle from the car's heading to the axle's travel,
    // positive to the left. Asin is called only for values strictly between -1 and 1.
    const float s = forward.x * by - forward.y * bx;
    const float slip = s > -1 && s < 1 ? dmath::Asin(s) : 0.0f;
    float grip = 0;
    for (const CarWheel& wheel : car.wheels)
        if (wheel.inContact) grip = std::max(grip, wheel.slipLimit);
    const float most = g_settings.kbLimitMul * dmath::Atan(grip);
    // A slide widens the limit on its own side, so the driver can steer into it. With most 0.785
    // and slip 0.2 the limits are 0.985 and -0.785 and the offset is 0.1. With no wheel in contact
    // most is 0, and the slip alone sets the limits.
    SteerLimits limits{most + std::max(slip, 0.0f), -most + std::min(slip, 0.0f), slip / 2};
    // Fades the help in between speeds 1 and 9 so the limits don't jump: at 5, l is 0.5 and each
    // limit lies halfway between full lock and the help's value.
    if (forwardSpeed < 9) {
        const float l = (forwardSpeed - 1) * 0.125f;
        limits.offset = l * limits.offset;
        limits.left = lock + l * (limits.left - lock);
        limits.right = -lock + l * (limits.right + lock);
    }
    return limits;
}

uint16_t KeyboardSteerChannel(OwnCarInput& input, const CarObject& car, const OwnCarStepContext& context) {
    const bool keys = !context.subScreenOpen;
    const bool left = IsControlDown(CONTROL_STEER_LEFT, keys);
    const bool right = IsControlDown(CONTROL_STEER_RIGHT, keys);
    const float lock = MaxLockRadians(car);

    // With both keys held keyboardSteer stays where it is. The offset also stays under the
    // steering help, and is cleared in the other modes.
    if (!(left && right)) {
        SteerLimits limits{lock, -lock, 0};
        if (g_settings.steerKb == 2) limits = SteeringHelpLimits(car, lock);
        input.steerOffset = limits.offset;
        // The offset is taken out here because it is added back to keyboardSteer below, so the sum
        // ends exactly at the limit. With no key held the target is 0, and the wheels settle at
        // the offset, half the slip angle under the help.
        const float target = left ? limits.left - limits.offset : right ? limits.right - limits.offset : 0.0f;
        float rate = left || right ? g_settings.kbSteerRate : g_settings.kbReturnRate;
        if (IsControlDown(CONTROL_STEER_FAST, true)) rate *= g_settings.kbFastMul;
        if (IsControlDown(CONTROL_STEER_SLOW, true)) rate *= g_settings.kbSlowMul;
        rate *= SpeedReduction(car.speed, g_settings.halfReduceSpeedKb, g_settings.speedSteerReductionKb);
        const float most = rate * kStepSeconds;
        // Moves towards the target without overshooting: a final rate of 0.5 allows 0.005 radians
        // per step.
        input.keyboardSteer += std::clamp(target - input.keyboardSteer, -most, most);
    } else if (g_settings.steerKb != 2) {
        input.steerOffset = 0;
    }
    const float wanted = input.steerOffset + input.keyboardSteer;
    // A second limit, measured from the car's own steering target: even when the limits or the
    // offset jump, the request stays within 0.016 radians of it.
    const float angle =
        std::clamp(wanted, car.steerTarget - kKeyboardTargetStep, car.steerTarget + kKeyboardTargetStep);
    // Radians count left as positive while the channel counts right as positive, hence the minus:
    // an angle of +lock becomes -1 and the word 1.
    return static_cast<uint16_t>(SteerWord(std::clamp(-(angle / lock), -1.0f, 1.0f)));
}

uint16_t SteerChannel(OwnCarInput& input, const CarObject& car, const OwnCarStepContext& context,
                      uint16_t previous) {
    if (input.frozen) return kCentre;
    const bool controllers = ControllersInUse();
    // The keyboard's word is returned without Spread, since its ramp already advances by one step
    // per call.
    if (!controllers && g_settings.steerKb != 0) return KeyboardSteerChannel(input, car, context);

    float u0 = g_drivingControls.values.steer;
    if (!controllers) {
        const int32_t width = g_drivingControls.pointerWidth;
        if (context.subScreenOpen || width <= 0) return kCentre;
        const int32_t x = std::clamp(g_drivingControls.pointerX, 0, width - 1);
        // The middle of the window is 0: at a width of 1000, pointer 0 gives -1, 500 gives 0 and
        // 999 gives 0.998.
        u0 = static_cast<float>(x - width / 2) * 2.0f / static_cast<float>(width);
    }
    const float smooth = g_settings.steerSmooth;
    float u = u0 * (1 - smooth) + smooth * input.smoothedSteer;
    // Stored before the speed reduction and the response curve, so those don't feed back into the
    // next step's smoothing. With smooth 0.5 an input jumping from 0 to 1 gives 0.5, then 0.75.
    input.smoothedSteer = u;
    u *= SpeedReduction(car.speed, g_settings.halfReduceSpeedWm, g_settings.speedSteerReductionWm);

    if (!controllers) {
        u = ApplyCubicResponse(u, g_settings.mouseNonLinear);
    } else if (const float compensation = g_settings.turnCompensation; compensation != 0) {
        // The car's steering wheel lock to lock against the controller's.
        const float carTurn = 360 / kPi * car.steeringWheelTurn;
        const float controllerTurn = g_drivingControls.wheelTurn;
        if (controllerTurn >= carTurn) {
            // The controller turns at least as far as the car's wheel, so its inner part is mapped
            // one to one and the rest is cut off. For a controller of 900 degrees and a car of
            // 450, w is 0.5: an input of 0.25 becomes 0.5, and from 0.5 on it is full lock.
            const float w = carTurn / controllerTurn;
            u = std::clamp(u, -w, w) / w;
        } else {
            // The controller turns less than the car's wheel, so a curve is used instead of a cut.
            // A controller of 270 degrees against 540 passes half of the compensation setting.
            u = ApplyCubicResponse(u, (1 - controllerTurn / carTurn) * compensation);
        }
    }
    return Spread(SteerWord(u), previous, context.stepsLeft);
}

// Throttle, brake and handbrake: an axis with a dead zone at both ends, or a
// key ramp.
uint16_t PedalChannel(float& level, bool fromAxis, float axisValue, int32_t control, uint16_t previous,
                      const OwnCarInput& input, const CarObject* car, const OwnCarStepContext& context) {
    // Releases the pedal at once, without spreading. The stored level is kept, so a key ramp goes
    // on from it when driving is allowed again.
    if (input.frozen || car == nullptr) return 0;
    if (fromAxis) {
        // Axis values of 0.05, 0.5 and 0.95 give levels of 0, 0.5 and 1.
        level = std::clamp((axisValue - kPedalDeadZone) * kPedalScale, 0.0f, 1.0f);
        return Spread(LevelWord(level), previous, context.stepsLeft);
    }
    // The rate is in full travels per second: 5 moves the level by 0.05 per step, so a pedal needs
    // 20 steps, or 200 ms. The result is not spread, as the ramp already runs per step.
    const float step = g_settings.thrBrkRate * kStepSeconds;
    level = IsControlDown(control, !context.subScreenOpen) ? std::min(level + step, 1.0f)
                                                           : std::max(level - step, 0.0f);
    return static_cast<uint16_t>(LevelWord(level));
}

uint16_t ClutchChannel(OwnCarInput& input, const CarObject* car, const OwnCarStepContext& context,
                       uint16_t previous) {
    if (input.frozen || car == nullptr) return 0;
    if (!ControllersInUse() || g_drivingControls.clutchOnKey != 0) {
        // A key presses the clutch fully at once, and releasing it ramps down at the pedal rate.
        input.clutch = IsControlDown(CONTROL_CLUTCH, !context.subScreenOpen)
                           ? 1.0f
                           : std::max(input.clutch - g_settings.thrBrkRate * kStepSeconds, 0.0f);
    } else {
        input.clutch =
            std::clamp((g_drivingControls.values.clutch - kPedalDeadZone) * kClutchScale, 0.0f, 1.0f);
    }
    return Spread(LevelWord(input.clutch), previous, context.stepsLeft);
}

// A debounced request: at least "Debounce " ms from the press, and as long as it is held.
uint16_t ShiftRequest(int32_t& timer, int32_t control, const OwnCarStepContext& context) {
    const bool down = IsControlDown(control, context.keysToCar);
    // Arms only from 0, so pressing again while the timer runs does not lengthen the request.
    if (down && timer == 0) timer = g_settings.debounce;
    // While the control is held the timer stops at 1 instead of 0, so holding it can't arm the
    // debounce again.
    timer = std::max(down ? 1 : 0, timer - kStepMs);
    return timer > 0 ? 1 : 0;
}

// 1 in the step in which the control goes down.
uint16_t PressEvent(uint8_t& held, int32_t control, const OwnCarStepContext& context) {
    const bool down = IsControlDown(control, context.keysToCar);
    const bool pressed = down && !held;
    // Stored on every call; otherwise a held control would count as a new press in each step.
    held = down ? 1 : 0;
    return pressed ? 1 : 0;
}

uint16_t ShifterGearChannel(const CarObject* car, const OwnCarStepContext& context) {
    if (!ControllersInUse() || context.gearShiftMode != kShifterMode || car == nullptr ||
        car->gearboxType != kHPatternGearbox)
        return kNoShifterGear;
    // Reverse is tested first and then the gears upwards, so with several controls down reverse
    // wins, then the lowest gear.
    if (IsControlDown(CONTROL_REVERSE, context.keysToCar)) return 0;
    for (int32_t gear = 1; gear <= 7; ++gear)
        if (IsControlDown(CONTROL_GEAR_1 + gear - 1, context.keysToCar))
            return static_cast<uint16_t>(std::min(gear + 1, car->gearCount - 1));
    return 1;
}

float LookAngle(const OwnCarStepContext& context) {
    const AxisFunctionValues& values = g_drivingControls.values;
    const auto hasAxis = [](int32_t function) {
        return g_drivingControls.axes[static_cast<size_t>(function)].axis != kNoInput;
    };
    switch (context.lookMode) {
    case 0:
        // A tracker in use takes precedence over the look axes; once its data is 30 frames old the
        // look target takes over. A yaw of 16383 adds half a turn to the left.
        if (context.headTracking) {
            return context.trackerAge < kFreshTrackerFrames
                       ? context.look + kPi * context.trackerYaw * kTrackerYawUnit
                       : context.lookTarget;
        }
        if (hasAxis(AXIS_LOOK_H)) {
            // A horizontal axis on its own turns the view relative to the current look. With a
            // pitch or roll axis assigned too, it gives the whole angle by itself.
            if (!hasAxis(AXIS_LOOK_P) && !hasAxis(AXIS_LOOK_R)) return context.look - kPi * values.lookH;
            return -kPi * values.lookH;
        }
        // A target that exactly cancels the custom view's heading counts as looking straight
        // ahead.
        if (context.customView && context.lookTarget == -context.customViewHeading) return 0;
        return context.lookTarget;
    case 1:
        return context.look;
    case 2:
    case 3: {
        const int32_t width = g_drivingControls.pointerWidth;
        if (!context.mouseLook || width <= 0) return 0;
        // Negated because a positive look is to the left: at a width of 1000 and an amount of 1,
        // pointer 250 gives 0.5.
        const float m = std::clamp(-static_cast<float>(g_drivingControls.pointerX - width / 2) * 2.0f /
                                       static_cast<float>(width) * g_settings.steerLookAmount,
                                   -1.0f, 1.0f);
        return ApplyCubicResponse(m, g_settings.steerLookReduce) * kPi + context.look;
    }
    default:
        return 0;
    }
}

uint16_t LookDirectionChannel(const OwnCarStepContext& context) {
    if (!context.ownCarViewed) return 0;
    const float a = LookAngle(context);
    // Tested from far left to far right, each test relying on those before it. Positive is left:
    // 45 degrees gives 4, -45 gives 6, and exactly 30 either way still counts as ahead.
    if (a > kLookFarSideAngle) return 5;
    if (a > kLookSideAngle) return 4;
    if (a >= -kLookSideAngle) return 0;
    if (a >= -kLookFarSideAngle) return 6;
    return 7;
}

bool HornOrFlashPressed(int32_t control, const OwnCarStepContext& context) {
    if (!ControllersInUse() && context.subScreenOpen) return false;
    return IsControlDown(control, !context.subScreenOpen && !context.shiftHeld);
}

// Tells the other players when the horn or the flash changes; the frame
// sends the store block at once.
void AnnounceChange(uint8_t type, uint8_t value, uint8_t state, uint8_t& sent) {
    // Compares the on/off state and not the value, so a horn type that changes while the horn
    // sounds sends nothing until the next change.
    if (state == sent) return;
    const uint8_t packet[4] = {type, value, 0, 0};
    AddStorePacket(packet, sizeof packet);
    sent = state;
    g_storeBlock.sendNow = true;
}

} // namespace

void UpdateOwnCarControls(OwnCarInput& input, CarObject* car, const OwnCarStepContext& context) {
    if (car == nullptr) return;
    std::array<uint16_t, kCarControlCount>& channels = car->controls;
    const AxisFunctionValues& values = g_drivingControls.values;
    const bool controllers = ControllersInUse();
    const bool pedalAxes = controllers && g_drivingControls.pedalMode != PEDALS_KEYS;
    const bool handbrakeAxis = controllers && g_drivingControls.handbrakeOnKey == 0;

    // Each channel passes in its own old word, which is read before the new one replaces it.
    channels[CTRL_STEER] = SteerChannel(input, *car, context, channels[CTRL_STEER]);
    channels[CTRL_THROTTLE] = PedalChannel(input.throttle, pedalAxes, values.throttle, CONTROL_THROTTLE,
                                           channels[CTRL_THROTTLE], input, car, context);
    channels[CTRL_BRAKE] = PedalChannel(input.brake, pedalAxes, values.brake, CONTROL_BRAKE,
                                        channels[CTRL_BRAKE], input, car, context);
    channels[CTRL_CLUTCH] = ClutchChannel(input, car, context, channels[CTRL_CLUTCH]);
    channels[CTRL_HANDBRAKE] = PedalChannel(input.handbrake, handbrakeAxis, values.handbrake,
                                            CONTROL_HANDBRAKE, channels[CTRL_HANDBRAKE], input, car, context);

    if (input.frozen) {
        // The debounce timers don't run while frozen; a request cut off here goes on afterwards
        // with the time it had left.
        channels[CTRL_SHIFT_UP] = channels[CTRL_SHIFT_DOWN] = 0;
    } else {
        channels[CTRL_SHIFT_UP] = ShiftRequest(input.shiftUpTimer, CONTROL_SHIFT_UP, context);
        channels[CTRL_SHIFT_DOWN] = ShiftRequest(input.shiftDownTimer, CONTROL_SHIFT_DOWN, context);
    }

    // Outside the frozen test above: reset, pit limiter, traction, ignition, look, horn and flash
    // keep working while the car can't be driven.
    if (PressEvent(input.resetHeld, CONTROL_RESET, context)) car->RequestReset(true);
    channels[CTRL_PIT_LIMITER] = PressEvent(input.pitHeld, CONTROL_PIT_SPEED, context);
    channels[CTRL_TRACTION] = PressEvent(input.tractionHeld, CONTROL_TC_DISABLE, context);
    channels[CTRL_IGNITION] = PressEvent(input.ignitionHeld, CONTROL_IGNITION, context);

    channels[kKey3EventChannel] = input.key3Event;
    channels[CTRL_KEY_EVENT] = input.keyEvent;
    channels[CTRL_GEAR] = ShifterGearChannel(car, context);
    channels[CTRL_LOOK] = LookDirectionChannel(context);

    const bool horn = car->IsRoadCarType() && HornOrFlashPressed(CONTROL_HORN, context);
    const bool flash = HornOrFlashPressed(CONTROL_FLASH, context);
    // Shifted by one so that 0 can mean silent: horn types 0 to 4 travel as 1 to 5.
    const uint8_t hornValue = horn ? static_cast<uint8_t>(input.hornType + 1) : 0;
    channels[CTRL_HORN] = hornValue;
    channels[CTRL_FLASH] = flash ? 1 : 0;
    if (context.sendsHornPackets) {
        AnnounceChange(kHornPacket, hornValue, horn ? 1 : 0, input.hornSent);
        AnnounceChange(kFlashPacket, flash ? 1 : 0, flash ? 1 : 0, input.flashSent);
    }
    // Cleared after being copied to the channels, so a key event isn't repeated in the next step.
    input.key3Event = input.keyEvent = 0;
}

} // namespace qv
