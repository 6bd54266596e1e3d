// A car's driver: the steering animation of its driver body, read from
// data\move\steer_<animation code>[_F].ban ("_F" for a body of index 1 and
// up), and the pose it is blended into for the steering; and its passengers,
// each in the sitting pose of its body. The car loads them when it is first
// drawn, the passengers again when the setup seats others; a missing, empty
// or damaged file leaves the car without a driver pose (then no driver and no
// passenger is drawn), or that passenger out. Main thread only.
#pragma once

#include "gfx/keyframe_anim.h"
#include "scene/body_pose.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

class CarObject;
struct HumanModel;

// A passenger in one of the car's four passenger places, seated as
// data\move\sit_<animation code>[_F].ban poses the body.
struct SeatedPassenger {
    int32_t record = -1; // the part record drawn; -1 for an empty place or a body without a sitting pose
    BodyPose pose;
    FloatVec3 seat;      // the place's seat point, car axes (metres)
};
inline constexpr int32_t kPassengerPlaces = 4;

struct DriverAnimations {
    bool tried = false;   // the files were looked for: not again every picture
    int32_t record = -1;  // the part record drawn; -1 none
    KeyframeAnim steer;
    BodyPose pose;        // empty without a steering animation
    bool eyeTaken = false;
    FloatVec3 eye;        // the head at the middle key, car axes (metres)
    int32_t seatedFor = -1; // the setup's passenger byte the passengers were seated for
    std::array<SeatedPassenger, kPassengerPlaces> passengers;
};

// The part record a body byte (profile, peer, replay) names: one past the
// records, or one that is not a driver, becomes the first driver of body 0;
// -1 when the model has no driver at all.
int32_t DriverRecordFor(const HumanModel& model, int32_t bodyByte);

// The part record a passenger's two-bit field in the setup seats: the first
// driver of body 0 for an odd field, of body 1 for an even one, record 0
// when that body has none.
int32_t PassengerRecordFor(const HumanModel& model, int32_t field);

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
