/*
 * Loads the steering animation of a car's driver and the sitting poses of its passengers, and
 * poses the driver for the current steering angle. CarObject::LoadDriverAnimations does the file
 * work once, keeps the result in the car's visual state and measures the cockpit eye with the
 * wheel straight; later calls only reseat passengers when the setup's byte changes. PoseDriver
 * then blends the steering keys into the kept pose, which visual.driverPose points to, and
 * TurnDriversHead can adjust a posed head afterwards. The body model must be loaded first, or the
 * car's animations are dropped.
 */
#include "scene/driver_animations.h"

#include "core/file_names.h"
#include "core/fixed_point.h"
#include "core/math_constants.h"
#include "scene/driver_bodies.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

constexpr char kDriverAnimationFolder[] = "data\\move";
constexpr float kHeadBelowBone = 0.02f;
// The head's lean in 16-bit angle units per g of lateral acceleration, held
// to 1.5 g; its turn per radian of look, the neck's half of it.
constexpr float kMostLeanG = 1.5f;
// With 65536 units to a full turn, this is about 14.3 degrees per g and the next value about 7.2,
// so the 1.5 g limit stops the lean near 21.5 and 10.7 degrees.
constexpr float kLeanUnitsClass0 = 2607.5f;
constexpr float kLeanUnits = 1303.75f;
constexpr float kHeadTurnUnits = 10430.0f;
constexpr float kNeckTurnUnits = 5215.0f;

int32_t HeadAngleUnits(float value) {
    return static_cast<int32_t>(std::lround(value));
}

// The product goes through a temporary, so m is not overwritten while it is still an operand.
void PremultiplyBone(const FixedMat3& turn, FixedMat3& m) {
    FixedMat3 turned;
    MulFixedMat3(turn, m, turned);
    m = turned;
}

// Reads the named animation of the record's body for the car's animation
// code; false, with `animation` empty, when the file is missing, damaged or
// has no keys.
bool LoadBodyAnimation(const HumanModel& model, int32_t record, const char* name, const CarObject& car,
                       KeyframeAnim& animation) {
    const int32_t bodyIndex = model.GetBodyFlags(record);
    if (bodyIndex < 0 || static_cast<size_t>(bodyIndex) >= model.bodies.size()) return false;
    // One byte longer than the code and zero-filled, so a code that fills its whole array is still
    // terminated.
    char code[sizeof car.animationCode + 1] = {};
    std::memcpy(code, car.animationCode.data(), car.animationCode.size());
    const std::string path = DriverAnimationPath(name, code, bodyIndex != 0);
    const int32_t parts = model.bodies[static_cast<size_t>(bodyIndex)].RigidBodyCount();
    // Success guarantees at least one key, which lets the callers take keys.front() unchecked.
    if (path.empty() || !animation.LoadFile(path.c_str(), nullptr, parts) || animation.keys.empty()) {
        animation.Reset();
        return false;
    }
    return true;
}

// Each taken passenger place gets the body its field in the setup names,
// posed by that body's sitting animation; a body without one stays out.
void SeatPassengers(const HumanModel& model, const CarObject& car, DriverAnimations& a) {
    const int32_t byte = car.setup != nullptr ? car.setup->passengers : 0;
    // Recorded even if no passenger can be seated, so the same byte does not cause the files to be
    // read again.
    a.seatedFor = byte;
    const uint8_t taken = car.TakenPassengerPlaces();
    for (int32_t place = 0; place < kPassengerPlaces; ++place) {
        SeatedPassenger& passenger = a.passengers[static_cast<size_t>(place)];
        // Clears the former occupant first, so a place skipped below ends with record -1.
        passenger = SeatedPassenger();
        if (!(taken & (1 << place))) continue;
        // Two bits per place, place 0 lowest: byte 0x24 gives place 1 field 1 (body 0) and place 2
        // field 2 (body 1).
        const int32_t record = PassengerRecordFor(model, (byte >> (2 * place)) & 3);
        KeyframeAnim sit;
        if (!LoadBodyAnimation(model, record, "sit", car, sit)) continue;
        passenger.record = record;
        passenger.pose.bones = sit.keys.front().transforms;
        passenger.seat = car.passengerSeats[static_cast<size_t>(place)];
    }
}

} // namespace

int32_t PassengerRecordFor(const HumanModel& model, int32_t field) {
    const int32_t record = model.FindFirstDriver(1 - (field & 1));
    return record < static_cast<int32_t>(model.records.size()) ? record : 0;
}

int32_t DriverRecordFor(const HumanModel& model, int32_t bodyByte) {
    const int32_t count = static_cast<int32_t>(model.records.size());
    if (bodyByte >= 0 && bodyByte < count && (model.records[static_cast<size_t>(bodyByte)].flags & kHumanPartDriver))
        return bodyByte;
    const int32_t first = model.FindFirstDriver(0);
    return first < count ? first : -1;
}

std::string DriverAnimationPath(const char* animation, const char* code, bool secondBody) {
    // An animation code becomes part of a file name, so one that fails this check yields an empty
    // path, which LoadBodyAnimation treats as a failed load.
    if (!IsPlainFileName(code, 8)) return {};
    std::string name = std::string(animation) + "_" + code + (secondBody ? "_F" : "");
    return MakeDataPath(kDriverAnimationFolder, name, ".ban");
}

FloatVec3 PosedHead(const BodyPose& pose) {
    if (pose.bones.empty()) return {};
    const FixedVec3& head = pose.bones[kHeadBone].position;
    return {head.x * kFixedToMetres, head.y * kFixedToMetres, head.z * kFixedToMetres - kHeadBelowBone};
}

void TurnDriversHead(const CarObject& car, BodyPose& pose) {
    if (pose.bones.size() <= static_cast<size_t>(kNeckBone)) return;
    const float g = std::clamp(car.gForce.x, -kMostLeanG, kMostLeanG);
    const float lean = car.vehicleClass == 0 ? -g * kLeanUnitsClass0 : g * kLeanUnits;
    const float look = car.race.lookFilter.value;
    FixedMat3 leaning;
    FixedMat3 looking;
    FixedMat3 turn;
    FixedRotationY(leaning, HeadAngleUnits(lean));
    FixedRotationZ(looking, HeadAngleUnits(look * kHeadTurnUnits));
    MulFixedMat3(leaning, looking, turn);
    FixedTransform& head = pose.bones[kHeadBone];
    FixedTransform& neck = pose.bones[kNeckBone];
    PremultiplyBone(turn, head.matrix);
    // The head swings about the neck: its offset from the neck is rotated by the full turn and
    // added back, while the neck's own position stays put.
    const FixedVec3 fromNeck{head.position.x - neck.position.x, head.position.y - neck.position.y,
                             head.position.z - neck.position.z};
    FixedVec3 moved;
    MulFixedMat3Vec(turn, fromNeck, moved);
    head.position = {neck.position.x + moved.x, neck.position.y + moved.y, neck.position.z + moved.z};
    FixedMat3 neckTurn;
    FixedRotationZ(neckTurn, HeadAngleUnits(look * kNeckTurnUnits));
    PremultiplyBone(neckTurn, neck.matrix);
}

bool DriverHeadPoint(const CarObject& car, bool posed, FloatVec3& head) {
    const DriverAnimations* a = car.visual.driverAnimations.get();
    if (a == nullptr || car.visual.driverPose == nullptr || !a->eyeTaken) return false;
    if (!posed) {
        head = a->eye;
        return true;
    }
    // Blends into a local pose, so asking for the head point leaves the car's kept pose as it was.
    BodyPose pose;
    const float lock = car.setup != nullptr ? static_cast<float>(car.setup->maxLock) : 0.0f;
    if (!PoseBySteering(a->steer, car.steerAngle, lock, pose)) return false;
    head = PosedHead(pose);
    return true;
}

void CarObject::LoadDriverAnimations() {
    HumanModel& model = g_driverBodies;
    // Dropping everything also drops the tried flag, so the first call after the bodies are loaded
    // starts afresh.
    if (!model.loaded) {
        FreeDriverAnimations();
        return;
    }
    CarVisual& v = visual;
    if (v.driverAnimations != nullptr && v.driverAnimations->tried) {
        DriverAnimations& a = *v.driverAnimations;
        if (v.driverPose != nullptr && a.seatedFor != (setup != nullptr ? setup->passengers : 0))
            SeatPassengers(model, *this, a);
        return;
    }
    v.driverAnimations.reset(new DriverAnimations());
    DriverAnimations& a = *v.driverAnimations;
    // Set before the early returns below, so a failed load is not repeated at each call.
    a.tried = true;
    if (driverBody < 0) return;
    a.record = DriverRecordFor(model, driverBody);
    // A missing or damaged file leaves the animation empty: no driver is drawn.
    if (a.record < 0 || !LoadBodyAnimation(model, a.record, "steer", *this, a.steer)) return;
    a.pose.bones = a.steer.keys.front().transforms;
    // Points into the object driverAnimations owns, and must be set before PoseDriver, which fails
    // while it is null.
    v.driverPose = &a.pose;
    // The eye of the cockpit: the head with the wheel straight.
    const float steer = steerAngle;
    // PoseDriver reads steerAngle itself, so the angle is zeroed for this one call and restored
    // after it.
    steerAngle = 0;
    a.eyeTaken = PoseDriver(a.eye);
    steerAngle = steer;
    SeatPassengers(model, *this, a);
}

// Overwrites the kept pose from the steering keys, so a head turn applied earlier does not build
// up; on failure headOut is left untouched.
bool CarObject::PoseDriver(FloatVec3& headOut) {
    DriverAnimations* a = visual.driverAnimations.get();
    if (a == nullptr || visual.driverPose == nullptr) return false;
    const float lock = setup != nullptr ? static_cast<float>(setup->maxLock) : 0.0f;
    if (!PoseBySteering(a->steer, steerAngle, lock, a->pose)) return false;
    headOut = PosedHead(a->pose);
    return true;
}

void CarObject::FreeDriverAnimations() {
    // Cleared along with its owner, since it would otherwise point into the freed animations.
    visual.driverPose = nullptr;
    visual.driverAnimations.reset();
}

} // namespace qv
