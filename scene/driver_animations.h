// A car's driver: the steering animation of its driver body, read from
// data\move\steer_<animation code>[_F].ban ("_F" for a body of index 1 and
// up), and the pose it is blended into for the steering. The car loads it
// when it is first drawn; a missing, empty or damaged file leaves the car
// without a driver pose, and then no driver is drawn. Main thread only.
#pragma once

#include "gfx/keyframe_anim.h"
#include "scene/body_pose.h"

#include <cstdint>
#include <string>

namespace qv {

class CarObject;
struct HumanModel;

struct DriverAnimations {
    bool tried = false;   // the files were looked for: not again every picture
    int32_t record = -1;  // the part record drawn; -1 none
    KeyframeAnim steer;
    BodyPose pose;        // empty without a steering animation
    bool eyeTaken = false;
    FloatVec3 eye;        // the head at the middle key, car axes (metres)
};

// The part record a body byte (profile, peer, replay) names: one past the
// records, or one that is not a driver, becomes the first driver of body 0;
// -1 when the model has no driver at all.
int32_t DriverRecordFor(const HumanModel& model, int32_t bodyByte);

// data\move\<animation>_<code><_F>.ban, or empty when the code is not a plain name.
std::string DriverAnimationPath(const char* animation, const char* code, bool secondBody);

// The head point of a pose in the pose's axes (metres): the head bone's
// place, 2 cm lower.
FloatVec3 PosedHead(const BodyPose& pose);

// Turns a posed driver's head for the car's lateral g and its driver's look
// (the race's smoothed look angle, positive to the left): the head leans
// into the bend (against it in a class 0 car), at most as far as 1.5 g leans
// it, and turns with the look about the neck, which turns half as far.
void TurnDriversHead(const CarObject& car, BodyPose& pose);

// The car's driver's head from the seat point (metres, car axes): with the
// wheel straight, or with `posed` as the steering poses it now. False for a
// car without a driver pose.
bool DriverHeadPoint(const CarObject& car, bool posed, FloatVec3& head);

} // namespace qv
