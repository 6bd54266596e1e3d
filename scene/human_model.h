// The driver body system: drivers in the cars and human figures beside the
// track, loaded once at start-up from data\hmn\hmn.hmn (a KXHSYS data file).
//
// The file holds a few bodies, each a rig of box-shaped rigid bodies (bones,
// mirrored in pairs) joined by joints and carrying keyframe animations, and a
// list of visible parts: object models whose points name the bone that carries
// them. Every variant of a part becomes a part record, which the player's driver
// choice and the track's figures select.
//
// File body:
//   i32 part count; per part: i32 flags, i32 body index, f32 value, an embedded
//       object model record (gfx/object_model.h) with its part names;
//   i32 body count; per body: f32 density; i32 bone count and the bones (44
//       bytes each); i32 joint count and the joints (48 bytes each); i32
//       animation count (at most 18) and the animations; i32 record count and
//       the animation records. Animations hold one transform per rigid body.
//
// This unit reads and writes the file and answers which record is which;
// scene/human_model_graphics.cpp builds the rigs and the part records' model
// nodes, skinned to the rigs' rest poses (scene/body_pose.h).
#pragma once

#include "core/colours.h"
#include "core/float_math.h"
#include "gfx/keyframe_anim.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"
#include "scene/body_pose.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

struct DataFile;
struct Screen;

inline constexpr char kHumanModelPath[] = "data\\hmn\\hmn.hmn";
inline constexpr char kHumanModelMagic[] = "KXHSYS";
inline constexpr int32_t kHumanModelVersion = 251;
// A body's bones must give at least this many rigid bodies.
inline constexpr int32_t kMinBodyRigidBodies = 31;
inline constexpr int32_t kMaxBodyAnimations = 18;
inline constexpr int32_t kHumanPartLods = 4;
inline constexpr size_t kBodyBoneBytes = 44;
inline constexpr size_t kBodyJointBytes = 48;

// Part flags.
inline constexpr int32_t kHumanPartDriver = 0x01;    // a driver that can be chosen
inline constexpr int32_t kHumanPartSpectator = 0x02; // a model a crowd may use
inline constexpr int32_t kHumanPartFigure = 0x04; // a human figure for the track

inline constexpr int32_t kBoneMirroredPair = 0x01;  // two rigid bodies, at x and -x
inline constexpr int32_t kJointMirroredPair = 0x01; // two joints, the second between the mirror copies
inline constexpr int32_t kJointHinge = 1;           // takes its axes from its second angle

// Animation record flags and kinds.
inline constexpr int32_t kAnimRecordHasSecond = 0x04;
inline constexpr int32_t kAnimKindDefault = 0x001;
inline constexpr int32_t kAnimKindFigurePose1 = 0x100;
inline constexpr int32_t kAnimKindFigurePose2 = 0x200;

// Pose bones that the car drawing turns with the driver's look.
inline constexpr int32_t kHeadBone = 0;
inline constexpr int32_t kNeckBone = 1;

struct BodyBone {
    int32_t flags = 0;
    FloatVec3 halfExtents; // metres
    FixedVec3 position;    // of the box's centre, body axes
    // Orientation: a turn about z by angles[0], then about x by angles[1], then about y by angles[2]
    // (radians).
    std::array<float, 3> angles{};
    RgbColour colour;
    int32_t firstRigidBody = 0; // set when the rig is built

    int32_t RigidBodyCount() const { return (flags & kBoneMirroredPair) ? 2 : 1; }
};

struct BodyJoint {
    int32_t kind = 0;
    int32_t flags = 0;
    FixedVec3 position;
    std::array<float, 3> angles{};
    std::array<float, 2> limits{}; // degrees
    int32_t boneA = 0;
    int32_t boneB = 0;
};

struct BodyAnimRecord {
    int32_t flags = 0;
    int32_t kindMask = 0;
    std::array<uint8_t, 16> name{};
    KeyframeAnim first;
    KeyframeAnim second;
    float rangeStart = 0;
    float rangeEnd = 1;
};

struct HumanBody {
    float density = 0; // kg/m³
    std::vector<BodyBone> bones;
    std::vector<BodyJoint> joints;
    std::vector<KeyframeAnim> animations; // at most kMaxBodyAnimations
    std::vector<BodyAnimRecord> records;

    // Mirrored bones count twice.
    int32_t RigidBodyCount() const;
};

struct HumanPart {
    int32_t flags = 0;
    int32_t bodyIndex = 0;
    float value = 0;
    ObjectModel model;
};

// One per variant of a part, in part order.
struct HumanPartRecord {
    int32_t flags = 0;
    int32_t bodyIndex = 0;
    float value = 0;
    int32_t part = 0;
    int32_t variant = 0;
    std::array<ModelNode*, kHumanPartLods> nodes{}; // built with the scene's graphics; not owned
};

struct HumanModel {
    bool loaded = false;
    std::vector<HumanBody> bodies;
    std::vector<HumanPart> parts;
    std::vector<HumanPartRecord> records;
    // The graphics: one rig per body and the records' nodes.
    bool graphicsBuilt = false;
    std::vector<BodyRig> rigs;
    std::vector<std::unique_ptr<ModelNode>> nodes;

    // Reads data\hmn\hmn.hmn and makes the part records. False when the file
    // cannot be opened, fails its header check (both shown by the data-file
    // layer over `screen`) or is damaged (shown as a file that could not be opened).
    bool Load(Screen* screen);
    void Free() { *this = HumanModel(); }

    // Reads the bodies and parts; the model is unchanged unless the whole file reads.
    bool ReadFile(const char* path, Screen* screen);
    // False, with the stream marked failed and the model unchanged, when a count
    // does not fit in the rest of the stream, an index lies outside what it
    // indexes (a part's body, a joint's bones, a point's bone), a float is not
    // finite, a bone or body has no size or density, a body gives fewer than 31
    // rigid bodies or holds more than 18 animations, or the animations together
    // would make more transforms than a file may (kMaxAnimTransformsPerFile).
    bool Read(DataFile& stream, int32_t version);
    void Write(DataFile& stream) const;
    bool SaveFile(const char* path) const;

    // One record per variant of every part, in part order.
    void BuildPartRecords();
    // A rig per body and, per record, a node for each level the part's model
    // has, its vertices carried by the rig's rigid bodies (in their axes).
    // Nothing unless loaded; its materials only with graphics.
    void BuildGraphics();
    void FreeInstances();
    // After a graphics reset: the rigs and nodes built again.
    void Rebuild();
    // The first record that is a driver of that body, or the record count when none is.
    int32_t FindFirstDriver(int32_t bodyIndex) const;
    // The last such record; 0 when none is (record 0 is never tested).
    int32_t FindLastDriver(int32_t bodyIndex) const;
    // The body index of record n (0 male, 1 female); 2 when not loaded or n is out of range.
    int32_t GetBodyFlags(int32_t n) const;
    // The first record that is a figure for the track, or null.
    const HumanPartRecord* FindFigureBody() const;
};

// The number of variants of a model: one more than the highest variant bit its
// triangles (and those of its sub-models) use; 1 for a model without triangles.
int32_t ModelVariantCount(const ObjectModel& model);

// The rest orientation and place of a bone's rigid body; the mirror copy of a
// mirrored pair stands at -x with its first and third angles negated.
void BodyBoneOrientation(const BodyBone& bone, bool mirrorCopy, FloatMat3& orientation);
FixedVec3 BodyBonePosition(const BodyBone& bone, bool mirrorCopy);

} // namespace qv
