// The driver bodies, data\hmn\hmn.hmn: a man's and a woman's body, each a rig
// of 31 box-shaped rigid bodies (seven down the middle, twelve mirrored pairs)
// joined at the joints of a human frame, with a standing pose and two poses for
// figures beside the track; and three visible parts skinned to them: a driver
// in a race suit of each body and a marshal in overalls.
//
// Body axes and units: metres, x to the right, y forward, z up, the origin at
// the hip point (the seat point of a car); the rest pose stands upright with
// the arms hanging. Points of the parts are stored in the rest pose and name
// the bone that carries them.
#include "platform/files.h"
#include "scene/human_model.h"
#include "tools/datagen/content_set.h"
#include "tools/datagen/model_builder.h"

#include <array>
#include <cmath>
#include <string>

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
    model.lodCount = 2;
    model.lodDistances = {25 * kFixedOne, 150 * kFixedOne, 0, 0};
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
        for (int32_t lod = 0; lod < 2; ++lod) {
            const int32_t arc = lod == 0 ? 3 : 1;
            MeshPiece piece = RoundedBox(centre, half, radius, part, !bone.pair, 1, arc);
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
    for (const PartDesign& design : {PartDesign{kHumanPartDriver, 0, &kMan, &raceSuit, "driver_m"},
                                     PartDesign{kHumanPartDriver, 1, &kWoman, &raceSuit, "driver_f"},
                                     PartDesign{kHumanPartFigure, 0, &kMan, &overalls, "marshal"}}) {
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
    if (read.records.size() != 3 || read.FindFirstDriver(1) != 1 || read.FindFigureBody() == nullptr) {
        content.Fail("the driver bodies read back wrong");
    }
}

} // namespace

QV_DATAGEN_STEP(220, "driver bodies", GenerateDriverBodies);

} // namespace qv::datagen
