// The driver bodies, data\hmn\hmn.hmn: a man's and a woman's body, each a rig
// of 31 box-shaped rigid bodies (seven down the middle, twelve mirrored pairs)
// joined at the joints of a human frame, with a standing pose, two poses for
// figures beside the track and two for crowds (kCrowdWatching, fixed, and
// kCrowdCheering, blended from arms low to arms high over its range); and the
// visible parts skinned to them: a driver in a race suit of each body, a
// marshal in overalls, and spectators of both bodies in several outfits.
//
// Body axes and units: metres, x to the right, y forward, z up, the origin at
// the hip point (the seat point of a car); the rest pose stands upright with
// the arms hanging. Points of the parts are stored in the rest pose and name
// the bone that carries them.
#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "platform/files.h"
#include "scene/human_model.h"
#include "tools/datagen/car_body_designs.h"
#include "tools/datagen/car_designs.h"
#include "tools/datagen/content_set.h"
#include "tools/datagen/model_builder.h"
#include "world/figure_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qv::datagen {

namespace {

// Bones in file order; the head and neck come first, as the car's drawing turns them.
enum Bone : uint8_t {
    HEAD,
    NECK,
    UPPER_CHEST,
    LOWER_CHEST,
    BELLY,
    WAIST,
    PELVIS,
    CLAVICLE,
    SHOULDER,
    UPPER_ARM,
    FOREARM,
    HAND,
    FINGERS,
    THUMB,
    HIP,
    THIGH,
    SHIN,
    FOOT,
    TOES,
    kBoneCount
};

struct BoneDesign {
    const char* name;
    bool pair;   // mirrored: this is the right one, at +x
    Vec3 centre; // of the box, a man's size
    Vec3 half;   // half extents
};

// A man 1.78 m tall, standing, his hip point 0.92 m above the ground.
constexpr std::array<BoneDesign, kBoneCount> kBones = {{
    {"head", false, {0, 0.01, 0.78}, {0.080, 0.095, 0.110}},
    {"neck", false, {0, 0, 0.63}, {0.050, 0.050, 0.050}},
    {"chest", false, {0, 0, 0.48}, {0.160, 0.100, 0.090}},
    {"ribs", false, {0, 0, 0.32}, {0.150, 0.095, 0.080}},
    {"belly", false, {0, 0.005, 0.18}, {0.140, 0.095, 0.070}},
    {"waist", false, {0, 0, 0.06}, {0.150, 0.095, 0.060}},
    {"pelvis", false, {0, -0.01, -0.05}, {0.170, 0.105, 0.065}},
    {"clavicl", true, {0.09, 0, 0.55}, {0.070, 0.040, 0.030}},
    {"shouldr", true, {0.19, 0, 0.52}, {0.050, 0.050, 0.050}},
    {"uparm", true, {0.21, 0, 0.35}, {0.045, 0.045, 0.140}},
    {"forearm", true, {0.21, 0, 0.08}, {0.040, 0.040, 0.130}},
    {"hand", true, {0.21, 0, -0.11}, {0.016, 0.045, 0.050}},
    {"fingers", true, {0.21, 0, -0.20}, {0.014, 0.040, 0.040}},
    {"thumb", true, {0.215, 0.045, -0.13}, {0.014, 0.014, 0.030}},
    {"hip", true, {0.10, -0.02, -0.10}, {0.080, 0.080, 0.060}},
    {"thigh", true, {0.10, 0, -0.32}, {0.070, 0.070, 0.200}},
    {"shin", true, {0.10, 0, -0.72}, {0.050, 0.050, 0.200}},
    {"foot", true, {0.10, 0.05, -0.885}, {0.045, 0.100, 0.035}},
    {"toes", true, {0.10, 0.17, -0.90}, {0.045, 0.035, 0.020}},
}};

struct JointDesign {
    Bone a, b;
    bool pair;
    int32_t kind;    // kJointHinge or a ball joint (0)
    Vec3 at;         // a man's size
    float low, high; // limits, degrees
};

constexpr std::array<JointDesign, 18> kJoints = {{
    {HEAD, NECK, false, 0, {0, 0, 0.68}, 45, 40},
    {NECK, UPPER_CHEST, false, 0, {0, 0, 0.59}, 30, 30},
    {UPPER_CHEST, LOWER_CHEST, false, 0, {0, 0, 0.40}, 15, 15},
    {LOWER_CHEST, BELLY, false, 0, {0, 0, 0.25}, 15, 15},
    {BELLY, WAIST, false, 0, {0, 0, 0.12}, 15, 15},
    {WAIST, PELVIS, false, 0, {0, 0, 0.01}, 20, 20},
    {UPPER_CHEST, CLAVICLE, true, 0, {0.04, 0, 0.55}, 15, 10},
    {CLAVICLE, SHOULDER, true, 0, {0.15, 0, 0.54}, 20, 15},
    {SHOULDER, UPPER_ARM, true, 0, {0.21, 0, 0.49}, 170, 60},
    {UPPER_ARM, FOREARM, true, kJointHinge, {0.21, 0, 0.21}, 145, 0},
    {FOREARM, HAND, true, 0, {0.21, 0, -0.06}, 70, 70},
    {HAND, FINGERS, true, kJointHinge, {0.21, 0, -0.16}, 90, 10},
    {HAND, THUMB, true, 0, {0.21, 0.03, -0.10}, 60, 20},
    {PELVIS, HIP, true, 0, {0.09, -0.02, -0.05}, 10, 10},
    {HIP, THIGH, true, 0, {0.10, 0, -0.12}, 120, 30},
    {THIGH, SHIN, true, kJointHinge, {0.10, 0, -0.52}, 140, 0},
    {SHIN, FOOT, true, 0, {0.10, 0, -0.88}, 40, 30},
    {FOOT, TOES, true, kJointHinge, {0.10, 0.14, -0.90}, 40, 20},
}};

// A body type: scales of a man's frame and the density that gives its mass.
struct BodyType {
    double height;  // scales lengths
    double breadth; // scales widths and depths
    float density;
};
constexpr BodyType kMan{1.0, 1.0, 800};
constexpr BodyType kWoman{0.935, 0.90, 790};

Vec3 Scaled(Vec3 v, const BodyType& body) {
    return {v.x * body.breadth, v.y * body.breadth, v.z * body.height};
}

FixedVec3 Fixed(Vec3 v) {
    return {ToFixed(v.x), ToFixed(v.y), ToFixed(v.z)};
}

// Rigid body transforms of a pose: each arm may be raised sideways about its shoulder (radians).
std::vector<FixedTransform> Pose(const BodyType& body, double rightArm, double leftArm) {
    std::vector<FixedTransform> transforms;
    const Vec3 shoulder = Scaled(kJoints[8].at, body);
    for (int32_t b = 0; b < kBoneCount; ++b) {
        const BoneDesign& bone = kBones[b];
        const bool arm = b >= SHOULDER && b <= THUMB;
        for (int copy = 0; copy < (bone.pair ? 2 : 1); ++copy) {
            const double side = copy == 0 ? 1 : -1;
            Vec3 centre = Scaled(bone.centre, body);
            centre.x *= side;
            // Raising the arm turns it about y, away from the body on its own side.
            const double raise = arm ? (copy == 0 ? rightArm : leftArm) : 0;
            const double angle = -side * raise;
            const double c = Cos(angle), s = Sin(angle);
            const Vec3 pivot{side * shoulder.x, shoulder.y, shoulder.z};
            const Vec3 d = centre - pivot;
            const Vec3 moved = raise != 0 ? pivot + Vec3{c * d.x + s * d.z, d.y, -s * d.x + c * d.z} : centre;
            FixedTransform transform = kIdentityFixedTransform;
            if (raise != 0) {
                SetFixedMat3(transform.matrix, ToFixed(c), 0, ToFixed(s), 0, kFixedOne, 0, ToFixed(-s), 0,
                             ToFixed(c));
            }
            transform.position = Fixed(moved);
            transforms.push_back(transform);
        }
    }
    return transforms;
}

KeyframeAnim StillAnimation(const std::vector<FixedTransform>& pose) {
    KeyframeAnim animation;
    animation.keys.push_back({0, pose});
    return animation;
}

BodyAnimRecord Record(const char* name, int32_t kindMask, const std::vector<FixedTransform>& pose) {
    BodyAnimRecord record;
    record.kindMask = kindMask;
    for (size_t i = 0; name[i] && i < record.name.size() - 1; ++i)
        record.name[i] = static_cast<uint8_t>(name[i]);
    record.first = StillAnimation(pose);
    return record;
}

HumanBody MakeBody(const BodyType& type) {
    HumanBody body;
    body.density = type.density;
    for (const BoneDesign& design : kBones) {
        BodyBone bone;
        bone.flags = design.pair ? kBoneMirroredPair : 0;
        const Vec3 half = {design.half.x * type.breadth, design.half.y * type.breadth,
                           design.half.z * type.height};
        bone.halfExtents = {static_cast<float>(half.x), static_cast<float>(half.y),
                            static_cast<float>(half.z)};
        bone.position = Fixed(Scaled(design.centre, type));
        bone.colour = {200, 200, 200, 0};
        body.bones.push_back(bone);
    }
    for (const JointDesign& design : kJoints) {
        BodyJoint joint;
        joint.kind = design.kind;
        joint.flags = design.pair ? kJointMirroredPair : 0;
        joint.position = Fixed(Scaled(design.at, type));
        joint.limits = {design.low, design.high};
        joint.boneA = design.a;
        joint.boneB = design.b;
        body.joints.push_back(joint);
    }
    const std::vector<FixedTransform> standing = Pose(type, 0, 0);
    body.animations.push_back(StillAnimation(standing));
    body.records.push_back(Record("stand", kAnimKindDefault, standing));
    body.records.push_back(Record("wave", kAnimKindFigurePose1, Pose(type, 2.6, 0)));
    body.records.push_back(Record("cheer", kAnimKindFigurePose2, Pose(type, 2.7, 2.7)));
    // The crowds' poses: standing and watching, and cheering from arms held
    // low to both arms up as the row's pose parameter rises.
    body.records.push_back(Record("watch", 1 << kCrowdWatching, Pose(type, 0.12, 0.12)));
    BodyAnimRecord cheering = Record("cheering", 1 << kCrowdCheering, Pose(type, 0.5, 0.4));
    cheering.flags = kAnimRecordHasSecond;
    cheering.second = StillAnimation(Pose(type, 2.8, 2.6));
    cheering.rangeStart = 0;
    cheering.rangeEnd = 1.2f;
    body.records.push_back(std::move(cheering));
    return body;
}

struct Outfit {
    RgbColour suit, trim, gloves, boots, skin;
    bool racer; // a race suit's shoulder stripes and a balaclava; else bare head and hi-vis bands
};

// A person's visible shape: rounded boxes a little inside each bone's box.
ObjectModel MakeFigure(const BodyType& type, const Outfit& outfit, const char* name, std::string& error) {
    ObjectModel model;
    ModelBuilder builder(model, name);
    const int32_t plain = builder.AddTexture("");
    const int32_t matte =
        builder.AddPlainMapping("MATTE", builder.AddSurface("MATTE", plain, kSurfaceOwnTexture));
    const int32_t suit = builder.AddPart("suit", outfit.suit, matte);
    const int32_t trim = builder.AddPart("trim", outfit.trim, matte);
    const int32_t gloves = builder.AddPart("gloves", outfit.gloves, matte);
    const int32_t boots = builder.AddPart("boots", outfit.boots, matte);
    const int32_t skin = builder.AddPart("skin", outfit.skin, matte);
    const int32_t head =
        builder.AddPart("head", outfit.racer ? RgbColour{24, 24, 26, 0} : outfit.skin, matte);
    // Round edges close up (the cockpit, a close chase), fewer steps round
    // them at a car's length or two, a single bevel beyond.
    constexpr std::array<int32_t, 3> kArcSteps = {3, 2, 1};
    model.lodCount = static_cast<int32_t>(kArcSteps.size());
    model.lodDistances = {5 * kFixedOne, 12 * kFixedOne, 150 * kFixedOne, 0};
    for (int32_t b = 0; b < kBoneCount; ++b) {
        const BoneDesign& bone = kBones[b];
        const Vec3 centre = Scaled(bone.centre, type);
        // Each shape reaches a little past its bone's box, so neighbours meet without gaps.
        const double overlap = (b >= UPPER_CHEST && b <= PELVIS) ? 1.35 : 1.12;
        const Vec3 half = {bone.half.x * type.breadth, bone.half.y * type.breadth,
                           bone.half.z * type.height * overlap};
        int32_t part = suit;
        if (b == HEAD) part = head;
        if (b == NECK) part = outfit.racer ? head : skin;
        if (b == HAND || b == FINGERS || b == THUMB) part = gloves;
        if (b == FOOT || b == TOES) part = boots;
        if ((b == CLAVICLE || b == SHOULDER) && outfit.racer) part = trim;
        if (b == WAIST && !outfit.racer) part = trim; // the overalls' reflective band
        const double radius = std::min({half.x, half.y, half.z}) * 0.85;
        for (int32_t lod = 0; lod < model.lodCount; ++lod) {
            MeshPiece piece = RoundedBox(centre, half, radius, part, !bone.pair, 1, kArcSteps[static_cast<size_t>(lod)]);
            builder.Add(piece, lod, Side::Mirrored, static_cast<uint8_t>(b));
        }
    }
    for (int32_t b = 0; b < kBoneCount; ++b) SetName(model.partNames[b], kBones[b].name);
    error = builder.Finish();
    return model;
}

void GenerateDriverBodies(ContentSet& content) {
    if (!platform::CreateFolders("data\\hmn")) {
        content.Fail("cannot make data\\hmn");
        return;
    }
    HumanModel humans;
    humans.bodies = {MakeBody(kMan), MakeBody(kWoman)};
    const RgbColour skinTone{214, 170, 140, 0};
    const Outfit raceSuit{{226, 226, 230, 0}, {196, 36, 36, 0}, {28, 28, 30, 0},
                          {30, 30, 34, 0},    skinTone,         true};
    const Outfit overalls{{240, 124, 20, 0}, {220, 230, 200, 0}, {60, 60, 64, 0},
                          {40, 40, 44, 0},   skinTone,           false};
    struct PartDesign {
        int32_t flags;
        int32_t body;
        const BodyType* type;
        const Outfit* outfit;
        const char* name;
    };
    // Spectators dress as they like: shirts and trousers of a few colours.
    const std::array<Outfit, 3> casual = {{{{40, 70, 150, 0}, {200, 200, 205, 0}, skinTone, {50, 40, 35, 0}, skinTone, false},
                                           {{190, 40, 40, 0}, {45, 50, 70, 0}, skinTone, {30, 30, 30, 0}, skinTone, false},
                                           {{230, 200, 60, 0}, {90, 70, 50, 0}, skinTone, {70, 50, 40, 0}, skinTone, false}}};
    std::vector<PartDesign> designs = {PartDesign{kHumanPartDriver, 0, &kMan, &raceSuit, "driver_m"},
                                       PartDesign{kHumanPartDriver, 1, &kWoman, &raceSuit, "driver_f"},
                                       PartDesign{kHumanPartFigure, 0, &kMan, &overalls, "marshal"}};
    constexpr std::array<std::array<const char*, 2>, 3> kFanNames = {{{"fan_m1", "fan_f1"}, {"fan_m2", "fan_f2"}, {"fan_m3", "fan_f3"}}};
    for (size_t k = 0; k < casual.size(); ++k) {
        designs.push_back({kHumanPartSpectator, 0, &kMan, &casual[k], kFanNames[k][0]});
        designs.push_back({kHumanPartSpectator, 1, &kWoman, &casual[k], kFanNames[k][1]});
    }
    for (const PartDesign& design : designs) {
        HumanPart part;
        part.flags = design.flags;
        part.bodyIndex = design.body;
        part.value = 1;
        std::string error;
        part.model = MakeFigure(*design.type, *design.outfit, design.name, error);
        if (!error.empty()) {
            content.Fail(std::string(design.name) + ": " + error);
            return;
        }
        humans.parts.push_back(std::move(part));
    }
    HumanModel read;
    if (!humans.SaveFile(kHumanModelPath) || !read.Load(nullptr)) {
        content.Fail(std::string("cannot write and read back ") + kHumanModelPath);
        return;
    }
    if (read.records.size() != designs.size() || read.FindFirstDriver(1) != 1 || read.FindFigureBody() == nullptr) {
        content.Fail("the driver bodies read back wrong");
    }
}

// --- The steering and sitting animations, data\move -------------------------------------------

// Keys from +lock (key 0) to -lock; the hands follow the rim this far (radians)
// and slide on it beyond, as hands do when the wheel turns far.
constexpr int32_t kSteerKeys = 5;
constexpr double kHandsFollowRim = 1.0;
// The wheel's rim counts as reached within this of a hand's centre.
constexpr double kRimReach = 0.03;
// How far the torso leans back (radians): lying in a single-seater, sitting
// up in other cars, and less where the arms would not reach the wheel.
constexpr double kSingleSeaterRecline = 0.45;
constexpr double kRoadRecline = 0.15;
constexpr double kLeastRecline = -0.2;
constexpr double kReclineStep = 0.05;

struct Frame {
    double m[3][3];
    Vec3 Apply(Vec3 v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
};

Frame TurnX(double a) {
    const double c = Cos(a), s = Sin(a);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

// The shortest turn taking straight down (a limb's rest direction) to `to` (unit).
Frame TurnFromDown(Vec3 to) {
    const Vec3 from{0, 0, -1};
    const Vec3 axis = Cross(from, to);
    const double s = Length(axis), c = Dot(from, to);
    if (s < 1e-9) return c > 0 ? Frame{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}} : TurnX(kPi);
    const Vec3 k = axis * (1 / s);
    const double t = 1 - c;
    return {{{t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y},
             {t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x},
             {t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c}}};
}

FixedTransform Placed(const Frame& f, Vec3 centre) {
    FixedTransform t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.matrix.m[static_cast<size_t>(r)][static_cast<size_t>(c)] = ToFixed(f.m[r][c]);
    t.position = Fixed(centre);
    return t;
}

// The car as the driver meets it, in the driver body's axes (its origin at
// the car's seat point): the hip point, the wheel's hub and frame.
struct Cockpit {
    Vec3 hip;
    Vec3 hub;
    double radius;
    double tilt;
    double fullTurn; // the wheel's turn at full lock, radians
    bool lyingDown;  // a single-seater's driver lies back further, legs out
};

// The point of the rim at `angle` (0 at the right of the hub, seen from the
// seat) with the wheel turned by `turn`.
Vec3 RimPoint(const Cockpit& car, double angle, double turn) {
    const Vec3 flat{car.radius * Cos(angle + turn), car.radius * Sin(angle + turn), 0};
    return car.hub + TurnX(car.tilt).Apply(flat);
}

// Where the elbow bends for a shoulder at s reaching w with arm segments a
// and b, bowing toward `pole`; a target out of reach straightens the arm.
Vec3 Elbow(Vec3 s, Vec3& w, double a, double b, Vec3 pole) {
    Vec3 d = w - s;
    double l = Length(d);
    const Vec3 u = d * (1 / l);
    if (l > a + b - 1e-4) {
        l = a + b - 1e-4;
        w = s + u * l;
    }
    const double along = (a * a - b * b + l * l) / (2 * l);
    const double across = std::sqrt(std::max(0.0, a * a - along * along));
    Vec3 side = pole - u * Dot(pole, u);
    side = Normalised(side);
    return s + u * along + side * across;
}

// Where a seated figure's hands go: on the wheel's rim, or resting on the thighs.
enum class Hands { OnWheel, OnLap };

// How far along the thigh from the hip a resting hand lies, and how far above its middle.
constexpr double kLapAlongThigh = 0.65;
constexpr double kLapAboveThigh = 0.09;

// The rigid bodies of a figure seated in `car`: the driver with the wheel
// turned by `turn`, or a passenger with the hands on the lap.
std::vector<FixedTransform> SeatedPose(const BodyType& body, const Cockpit& car, double turn, double recline,
                                       Hands hands = Hands::OnWheel) {
    const double thighRise = car.lyingDown ? 1.45 : 1.3; // from hanging down
    const double shinRise = car.lyingDown ? 1.25 : 0.75;
    const Frame torso = TurnX(recline); // the head goes back
    const auto at = [&](const Vec3& v) { return Scaled(v, body); };
    std::vector<FixedTransform> out;
    for (int32_t b = 0; b < kBoneCount; ++b) {
        const BoneDesign& bone = kBones[b];
        for (int copy = 0; copy < (bone.pair ? 2 : 1); ++copy) {
            const double side = copy == 0 ? 1 : -1;
            const auto mirrored = [side](Vec3 v) { return Vec3{v.x * side, v.y, v.z}; };
            const Vec3 centre = mirrored(at(bone.centre));
            // A limb segment: turned by `f` about its rest joint, which now stands at `joint`.
            const auto limb = [&](const Frame& f, Vec3 restJoint, Vec3 joint) {
                return Placed(f, car.hip + joint + f.Apply(centre - restJoint));
            };
            if (b >= THIGH && b <= TOES) {
                const Vec3 hipJoint = mirrored(at(kJoints[14].at));
                const Vec3 kneeRest = mirrored(at(kJoints[15].at));
                const Vec3 ankleRest = mirrored(at(kJoints[16].at));
                const Frame thigh = TurnX(thighRise);
                const Vec3 knee = hipJoint + thigh.Apply(kneeRest - hipJoint);
                const Frame shin = TurnX(shinRise);
                const Vec3 ankle = knee + shin.Apply(ankleRest - kneeRest);
                if (b == THIGH) out.push_back(limb(thigh, hipJoint, hipJoint));
                else if (b == SHIN) out.push_back(limb(shin, kneeRest, knee));
                else out.push_back(limb(TurnX(shinRise - 0.35), ankleRest, ankle));
                continue;
            }
            if (b >= UPPER_ARM && b <= THUMB) {
                const Vec3 shoulderRest = mirrored(at(kJoints[8].at));
                const Vec3 elbowRest = mirrored(at(kJoints[9].at));
                const Vec3 wristRest = mirrored(at(kJoints[10].at));
                const Vec3 shoulder = torso.Apply(shoulderRest);
                const double grip = copy == 0 ? 0 : kPi;
                const double follow = std::clamp(turn, -kHandsFollowRim, kHandsFollowRim);
                const Vec3 hipJoint = mirrored(at(kJoints[14].at));
                const Vec3 kneeRest = mirrored(at(kJoints[15].at));
                const Vec3 lap = hipJoint + TurnX(thighRise).Apply(kneeRest - hipJoint) * kLapAlongThigh +
                                 Vec3{0, 0, kLapAboveThigh};
                const Vec3 hand = hands == Hands::OnLap ? lap : RimPoint(car, grip, follow) - car.hip;
                // The hand's centre lies along the forearm from the wrist: aim, bend, aim again.
                const double beyond = Length(mirrored(at(kBones[HAND].centre)) - wristRest);
                Vec3 wrist{}, elbow = shoulder;
                Vec3 along = Normalised(hand - shoulder);
                for (int pass = 0; pass < 4; ++pass) {
                    wrist = hand - along * beyond;
                    elbow = Elbow(shoulder, wrist, Length(elbowRest - shoulderRest), Length(wristRest - elbowRest),
                                  Vec3{side, 0, -1});
                    along = Normalised(hand - elbow);
                }
                const Frame upper = TurnFromDown(Normalised(elbow - shoulder));
                const Frame fore = TurnFromDown(Normalised(wrist - elbow));
                if (b == UPPER_ARM) out.push_back(limb(upper, shoulderRest, shoulder));
                else if (b == FOREARM) out.push_back(limb(fore, elbowRest, elbow));
                else out.push_back(limb(fore, wristRest, wrist));
                continue;
            }
            out.push_back(Placed(torso, car.hip + torso.Apply(centre)));
        }
    }
    return out;
}

// How far a hand's centre (rigid body `index` of the pose) lies from the rim.
double HandFromRim(const std::vector<FixedTransform>& pose, size_t index, const Cockpit& car, double turn) {
    const FixedVec3& p = pose[index].position;
    const Vec3 hand{p.x / 65536.0, p.y / 65536.0, p.z / 65536.0};
    double nearest = 1e9;
    for (int32_t step = 0; step < 360; ++step)
        nearest = std::min(nearest, Length(hand - RimPoint(car, step * kPi / 180, turn)));
    return nearest;
}

// The rigid body index of the right hand: bones before HAND, pairs counting two.
size_t RightHandBody() {
    size_t index = 0;
    for (int32_t b = 0; b < HAND; ++b) index += kBones[b].pair ? 2 : 1;
    return index;
}

Cockpit CockpitOf(const CarBodyDesign& b, float fullTurn) {
    // The body's origin sits at the car's seat point, 0.1 m behind and 0.05 m below the hip point.
    const Vec3 seat{b.seatX, b.seatY - 0.1, b.seatZ - 0.05};
    const bool lyingDown =
        b.style == BodyStyle::Formula || b.style == BodyStyle::OpenWheelV8 || b.style == BodyStyle::StudentFormula;
    return {Vec3{b.seatX, b.seatY, b.seatZ} - seat, Vec3{b.seatX, b.steeringY, b.steeringZ} - seat,
            b.steeringRadius, b.columnTilt, fullTurn, lyingDown};
}

bool WriteAnimation(ContentSet& content, const std::string& path, const KeyframeAnim& animation) {
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, path.c_str(), kKeyframeAnimMagic, kKeyframeAnimVersion)) {
        content.Fail("cannot write " + path);
        return false;
    }
    animation.Write(stream);
    if (CloseDataFile(stream)) return true;
    content.Fail("cannot write " + path);
    return false;
}

// The steering animations, data\move\steer_<car>[_F].ban, and the passengers'
// seated poses, data\move\sit_<car>[_F].ban, for each catalogue car and body.
void GenerateSeatedAnimations(ContentSet& content) {
    if (!platform::CreateFolders("data\\move")) {
        content.Fail("cannot make data\\move");
        return;
    }
    for (size_t i = 0; i < CarCatalogue().size(); ++i) {
        const CarCatalogueEntry& entry = CarCatalogue()[i];
        const CarBodyDesign* design = FindCarBodyDesign(CarBodyModelCodes()[entry.bodyModel]);
        if (design == nullptr) {
            content.Fail(std::string(entry.code) + ": no body design");
            return;
        }
        const Cockpit car = CockpitOf(*design, SteeringWheelTurn(CarDesigns()[i].vehicleClass));
        for (const auto& [type, suffix] : {std::pair{&kMan, ""}, std::pair{&kWoman, "_F"}}) {
            // The driver sits up from the cockpit's lean until both hands reach the rim at every key.
            KeyframeAnim steer;
            double miss = 0;
            for (double recline = car.lyingDown ? kSingleSeaterRecline : kRoadRecline;
                 recline >= kLeastRecline && steer.keys.size() < kSteerKeys; recline -= kReclineStep) {
                steer.Reset();
                for (int32_t k = 0; k < kSteerKeys; ++k) {
                    const double turn = car.fullTurn * (1 - 2.0 * k / (kSteerKeys - 1));
                    std::vector<FixedTransform> pose = SeatedPose(*type, car, turn, recline);
                    const double follow = std::clamp(turn, -kHandsFollowRim, kHandsFollowRim);
                    miss = std::max(HandFromRim(pose, RightHandBody(), car, follow),
                                    HandFromRim(pose, RightHandBody() + 1, car, follow));
                    if (miss > kRimReach) break;
                    steer.keys.push_back({static_cast<float>(k), std::move(pose)});
                }
            }
            if (steer.keys.size() < kSteerKeys) {
                content.Fail(std::string(entry.code) + suffix + ": a hand misses the wheel's rim by " +
                             std::to_string(miss) + " m");
                return;
            }
            // A passenger sits as the driver does, the hands resting on the lap.
            KeyframeAnim sit;
            sit.keys.push_back({0, SeatedPose(*type, car, 0, kRoadRecline, Hands::OnLap)});
            if (!WriteAnimation(content, std::string("data\\move\\steer_") + entry.code + suffix + ".ban", steer) ||
                !WriteAnimation(content, std::string("data\\move\\sit_") + entry.code + suffix + ".ban", sit))
                return;
        }
    }
}

} // namespace

QV_DATAGEN_STEP(220, "driver bodies", GenerateDriverBodies);
QV_DATAGEN_STEP(221, "driver and passenger animations", GenerateSeatedAnimations);

} // namespace qv::datagen
