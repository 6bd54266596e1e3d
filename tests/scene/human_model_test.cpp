/*
 * Checks human models and their keyframe animations by building small ones in memory, passing them
 * through files and looking at what comes back. Body and Part supply the pieces that SampleHumans
 * joins into one valid model; FileImage turns a model into bytes and ReadImage turns bytes into a
 * model, so a test can cut, edit or damage either side in between. The later tests turn to
 * mirrored bones, to animation files with their limit on transforms, and to vertices that follow
 * the rigid bodies of a rig. The graphics test skips the file and calls the build steps itself,
 * part records first and graphics second.
 */
#include "scene/human_model.h"

#include "core/data_file.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qv {
namespace {

// A body of `pairs` mirrored bones behind one middle bone (the head): 1 + 2 x pairs rigid bodies.
HumanBody Body(int32_t pairs) {
    HumanBody body;
    body.density = 1000;
    BodyBone head;
    head.halfExtents = {0.1f, 0.1f, 0.12f};
    head.position = {0, 0, 110000};
    body.bones.push_back(head);
    for (int32_t i = 0; i < pairs; ++i) {
        BodyBone bone;
        bone.flags = kBoneMirroredPair;
        bone.halfExtents = {0.05f, 0.05f, 0.1f};
        bone.position = {10000 + i * 1000, 0, 50000};
        bone.angles = {0.1f, 0.2f, 0.3f};
        // The head is bone 0 and pair i becomes bone i + 1, so Body(15) has bones 0 to 15 but 31
        // rigid bodies. Parts and joints name bones, while poses are counted in rigid bodies.
        body.bones.push_back(bone);
    }
    BodyJoint neck;
    neck.kind = kJointHinge;
    neck.flags = kJointMirroredPair;
    neck.limits = {-30, 45};
    neck.boneA = 0;
    // Names the first mirrored bone, so a body needs at least one pair for its joint to be valid.
    neck.boneB = 1;
    body.joints.push_back(neck);
    // One standing pose for every rigid body.
    KeyframeAnim pose;
    // The number of transforms comes from RigidBodyCount, so the pose has to be made after all
    // bones are in the list.
    pose.keys.push_back({0, std::vector<FixedTransform>(static_cast<size_t>(body.RigidBodyCount()),
                                                        kIdentityFixedTransform)});
    body.animations.push_back(pose);
    BodyAnimRecord record;
    record.kindMask = kAnimKindDefault;
    record.first = pose;
    body.records.push_back(record);
    // A copy of the first record with a second animation and a blend range added, so that records
    // with and without the optional half both pass through the file.
    BodyAnimRecord blended = record;
    blended.flags = kAnimRecordHasSecond;
    blended.kindMask = kAnimKindFigurePose1;
    blended.second = pose;
    blended.rangeStart = 0.25f;
    blended.rangeEnd = 0.75f;
    body.records.push_back(blended);
    return body;
}

// Makes the smallest usable part: one group, one texture, one surface and one mapping.
// `highestBone` must exist in the body that `bodyIndex` names, or the model is refused when read.
HumanPart Part(int32_t flags, int32_t bodyIndex, uint8_t highestBone, uint8_t variants = 1) {
    HumanPart part;
    part.flags = flags;
    part.bodyIndex = bodyIndex;
    part.value = 1;
    ObjectModel& model = part.model;
    model.groupCount = 1;
    model.flags |= kModelNoGroupData;
    model.parts.groupCount = 1;
    model.parts.entriesPerGroup = 1;
    model.parts.entries.resize(1);
    model.textures.resize(1);
    model.surfaces.resize(1);
    model.mappings.resize(1);
    // The second point hangs on the highest bone and the other two on the head, so one triangle
    // spans two bones and the skinning has to tell them apart.
    model.points = {
        {kPointMirrored, 0, {0, 0, 0}}, {0, highestBone, {kFixedOne, 0, 0}}, {0, 0, {0, kFixedOne, 0}}};
    // The triangles differ only in their second field, the variant number. Two variants give
    // triangles numbered 0 and 1, from which loading makes two part records.
    for (uint8_t v = 0; v < variants; ++v) model.triangles.push_back({0, v, 0, 1, 0, 0, {0, 2, 1}});
    return part;
}

// A male and a female driver (the second in two variants) and a figure for the track.
HumanModel SampleHumans() {
    HumanModel humans;
    humans.bodies = {Body(15), Body(16)};
    // The highest bones, 15 and 16, are the last ones of their bodies. The figure shares body 0
    // with the first driver, so a body can have more than one part.
    humans.parts = {Part(kHumanPartDriver, 0, 15), Part(kHumanPartDriver, 1, 16, 2),
                    Part(kHumanPartFigure, 0, 3)};
    return humans;
}

// SaveFile wants a path, so the bytes take a detour through a temporary file. The checks are
// EXPECTs because an ASSERT cannot leave a function that returns a value; after a failure the
// caller still gets whatever was read.
std::vector<uint8_t> FileImage(const HumanModel& humans) {
    test::TempFolder folder;
    const std::string path = folder / "hmn.hmn";
    EXPECT_TRUE(humans.SaveFile(path.c_str()));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes));
    return bytes;
}

bool ReadImage(const std::vector<uint8_t>& bytes, HumanModel& humans) {
    DataFile stream;
    int32_t version = 0;
    // A nonzero result means failure here, the opposite of OpenDataFile further down, which
    // returns true on success. A wrong magic or a later version ends at this point, before the
    // model is touched.
    if (OpenDataFileFromMemory(stream, bytes.data(), bytes.size(), kHumanModelMagic, version,
                               kHumanModelVersion)) {
        return false;
    }
    const bool read = humans.Read(stream, version);
    // The result of Read and the stream's failure flag must agree, so a refusal is also seen by
    // code that looks only at the stream.
    EXPECT_EQ(read, !DataFileFailed(stream));
    return read;
}

TEST(HumanModelFile, WrittenBodiesReadBackToTheSameBytes) {
    const std::vector<uint8_t> image = FileImage(SampleHumans());
    HumanModel read;
    ASSERT_TRUE(ReadImage(image, read));
    // Writing the model again and comparing all bytes catches any stored field that reading loses
    // or changes, without a check for each. The lines after it guard against both sides being
    // wrong in the same way.
    EXPECT_EQ(FileImage(read), image);
    ASSERT_EQ(read.bodies.size(), 2u);
    EXPECT_EQ(read.bodies[1].RigidBodyCount(), 33);
    EXPECT_FLOAT_EQ(read.bodies[0].records[1].rangeEnd, 0.75f);
    EXPECT_EQ(read.bodies[0].animations[0].keys[0].transforms.size(), 31u);
}

TEST(HumanModelFile, EveryTruncationIsRefused) {
    const std::vector<uint8_t> image = FileImage(SampleHumans());
    // Lengths run 0, 7, 14 and so on below the full size, so the cuts start with an empty image
    // and fall in the header as well as in the data behind it.
    for (size_t length = 0; length < image.size(); length += 7) {
        HumanModel read;
        // One part is put in beforehand as a marker: a refused read must leave the model as it
        // was, neither emptied nor half filled.
        read.parts.resize(1);
        EXPECT_FALSE(ReadImage({image.begin(), image.begin() + length}, read)) << length;
        EXPECT_EQ(read.parts.size(), 1u);
        EXPECT_TRUE(read.bodies.empty());
    }
}

TEST(HumanModelFile, LaterVersionAndWrongMagicAreRefused) {
    std::vector<uint8_t> later = FileImage(SampleHumans());
    // The header is edited in place: index 7 gets a version one above the newest the reader knows,
    // and index 0 below spoils the magic.
    later[7] = kHumanModelVersion + 1;
    std::vector<uint8_t> wrongMagic = FileImage(SampleHumans());
    wrongMagic[0] = 'X';
    for (const std::vector<uint8_t>& image : {later, wrongMagic}) {
        HumanModel read;
        read.parts.resize(1);
        EXPECT_FALSE(ReadImage(image, read));
        EXPECT_EQ(read.parts.size(), 1u);
    }
}

TEST(HumanModelFile, DamagedBodiesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each entry is a label and one change to a valid sample. The bad indices are the first ones
    // past the end: body 2 of two bodies, bone 16 where body 0 stops at 15, and bone 17 where body
    // 1 stops at 16.
    const std::vector<std::pair<const char*, std::function<void(HumanModel&)>>> damages = {
        {"30 rigid bodies", [](HumanModel& h) { h.bodies[0].bones.pop_back(); }},
        {"no bones", [](HumanModel& h) { h.bodies[0].bones.clear(); }},
        {"part of a missing body", [](HumanModel& h) { h.parts[2].bodyIndex = 2; }},
        {"point naming a missing bone", [](HumanModel& h) { h.parts[0] = Part(kHumanPartDriver, 0, 16); }},
        {"joint to a missing bone", [](HumanModel& h) { h.bodies[1].joints[0].boneB = 17; }},
        {"19 animations",
         [](HumanModel& h) { h.bodies[0].animations.resize(19, h.bodies[0].animations[0]); }},
        {"NaN half extent", [nan](HumanModel& h) { h.bodies[0].bones[3].halfExtents.y = nan; }},
        {"flat bone", [](HumanModel& h) { h.bodies[0].bones[3].halfExtents.z = 0; }},
        {"no density", [](HumanModel& h) { h.bodies[1].density = 0; }},
        {"NaN joint limit", [nan](HumanModel& h) { h.bodies[0].joints[0].limits[1] = nan; }},
        {"NaN part value", [nan](HumanModel& h) { h.parts[1].value = nan; }},
        {"infinite key time",
         [](HumanModel& h) {
             // This key sits in a record's own copy of the pose, so it is refused only if the
             // animations inside records are checked too.
             h.bodies[1].records[0].first.keys[0].time = std::numeric_limits<float>::infinity();
         }},
        {"NaN blend range", [nan](HumanModel& h) { h.bodies[0].records[1].rangeStart = nan; }},
    };
    // Every damage starts from a new sample, so one cannot hide behind another. Saving still
    // succeeds, as FileImage expects, so the refusal has to come from reading.
    for (const auto& [what, damage] : damages) {
        HumanModel humans = SampleHumans();
        damage(humans);
        HumanModel read;
        EXPECT_FALSE(ReadImage(FileImage(humans), read)) << what;
    }
}

TEST(HumanModelFile, LoadMakesOneRecordPerVariant) {
    test::TempFolder folder;
    const std::filesystem::path start = std::filesystem::current_path();
    // The model path is relative, so the working folder is moved to the temporary one for the save
    // and the load.
    std::filesystem::current_path(folder.Path());
    ASSERT_TRUE(platform::CreateFolders("data/hmn"));
    ASSERT_TRUE(SampleHumans().SaveFile(kHumanModelPath));
    HumanModel humans;
    const bool loaded = humans.Load(nullptr);
    // Moved back before the loaded model is checked, because a failed ASSERT below returns at once
    // and would leave later tests in the wrong folder.
    std::filesystem::current_path(start);
    ASSERT_TRUE(loaded);
    // One record for part 0, two for the variants of part 1 and one for part 2. Records 1 and 2
    // are thus the drivers of body 1, and record 3 is the figure.
    ASSERT_EQ(humans.records.size(), 4u);
    EXPECT_EQ(humans.records[2].part, 1);
    EXPECT_EQ(humans.records[2].variant, 1);
    EXPECT_EQ(humans.GetBodyFlags(1), 1);
    // Index 4 is one past the last record and -1 is before the first. Both give 2, as does asking
    // an empty model for record 0.
    EXPECT_EQ(humans.GetBodyFlags(4), 2);
    EXPECT_EQ(humans.GetBodyFlags(-1), 2);
    EXPECT_EQ(humans.FindFirstDriver(1), 1);
    EXPECT_EQ(humans.FindLastDriver(1), 2);
    // Record 0 is never tested from the end; a body without drivers finds none.
    EXPECT_EQ(humans.FindLastDriver(0), 0);
    // "None found" differs by direction: the record count, 4, from the front, but 0 from the end.
    // A 0 from FindLastDriver therefore does not tell record 0 from no driver at all.
    EXPECT_EQ(humans.FindFirstDriver(5), 4);
    EXPECT_EQ(humans.FindLastDriver(5), 0);
    ASSERT_NE(humans.FindFigureBody(), nullptr);
    EXPECT_EQ(humans.FindFigureBody()->part, 2);
    EXPECT_EQ(HumanModel().GetBodyFlags(0), 2);
}

TEST(HumanModelBones, MirrorCopiesStandAtMinusXWithMirroredAngles) {
    BodyBone bone;
    bone.flags = kBoneMirroredPair;
    bone.position = {20000, 3000, 40000};
    bone.angles = {0.3f, -0.2f, 0.5f};
    FloatMat3 plain, mirrored;
    BodyBoneOrientation(bone, false, plain);
    BodyBoneOrientation(bone, true, mirrored);
    // The mirror image of a rotation R is M R M with M = diag(-1, 1, 1).
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Multiplying by M on both sides negates the elements with exactly one index equal to
            // 0, such as m[0][1] and m[2][0]. m[0][0] is negated twice and keeps its sign.
            const float sign = ((r == 0) != (c == 0)) ? -1.0f : 1.0f;
            EXPECT_NEAR(mirrored.m[r][c], sign * plain.m[r][c], 1e-6) << r << c;
        }
    }
    // Rows are a turn about z, then x, then y: the y axis leans by the x angle and turns by the z angle.
    EXPECT_NEAR(plain.m[2][1], std::sin(-0.2f), 1e-6);
    // With these angles the value is about -0.290, and the one above about -0.199.
    EXPECT_NEAR(plain.m[0][1], -std::sin(0.3f) * std::cos(-0.2f), 1e-6);
    EXPECT_EQ(BodyBonePosition(bone, true), (FixedVec3{-20000, 3000, 40000}));
    EXPECT_EQ(BodyBonePosition(bone, false), bone.position);
}

TEST(KeyframeAnimRead, MissingTransformsAreIdentityAndEmptyAnimationsRead) {
    test::TempFolder folder;
    const std::string path = folder / "steer.ban";
    KeyframeAnim stored;
    stored.rate = 2;
    FixedTransform moved = kIdentityFixedTransform;
    moved.position = {1, 2, 3};
    stored.keys = {{0.0f, {moved, moved}}, {0.5f, {moved, kIdentityFixedTransform}}};
    DataFile out;
    ASSERT_TRUE(CreateDataFile(out, nullptr, path.c_str(), kKeyframeAnimMagic, kKeyframeAnimVersion));
    stored.Write(out);
    // An empty animation follows the first in the same file. The reads below must keep this order,
    // as each starts where the one before stopped.
    KeyframeAnim().Write(out);
    ASSERT_TRUE(CloseDataFile(out));

    DataFile in;
    int32_t version = 0;
    ASSERT_TRUE(OpenDataFile(in, nullptr, path.c_str(), kKeyframeAnimMagic, version, kKeyframeAnimVersion));
    KeyframeAnim read;
    size_t budget = kMaxAnimTransformsPerFile;
    ASSERT_TRUE(read.Read(in, 4, version, budget));
    // Two keys of four parts cost 8 transforms, although the file stores only two per key: the
    // ones filled in with identity count against the budget too.
    EXPECT_EQ(budget, kMaxAnimTransformsPerFile - 8);
    ASSERT_EQ(read.keys.size(), 2u);
    EXPECT_FLOAT_EQ(read.rate, 2);
    EXPECT_EQ(read.keys[0].transforms[1], moved);
    EXPECT_EQ(read.keys[1].transforms[3], kIdentityFixedTransform);
    KeyframeAnim empty;
    // Leftover keys are put in on purpose, so the read has to clear them and not just add nothing.
    empty.keys.resize(3);
    ASSERT_TRUE(empty.Read(in, 4, version, budget));
    EXPECT_TRUE(empty.keys.empty());
    EXPECT_FLOAT_EQ(empty.rate, 1);

    // A model of one part takes the first transform of each key; the second
    // key is still read from its own place.
    KeyframeAnim onePart;
    // The file stores two transforms per key and the model wants one. The spare one must still be
    // passed over, or its bytes would be taken for the next key's time.
    ASSERT_TRUE(onePart.LoadFile(path.c_str(), nullptr, 1));
    ASSERT_EQ(onePart.keys.size(), 2u);
    ASSERT_EQ(onePart.keys[1].transforms.size(), 1u);
    EXPECT_FLOAT_EQ(onePart.keys[1].time, 0.5f);
    EXPECT_EQ(onePart.keys[1].transforms[0], moved);
    EXPECT_FALSE(onePart.LoadFile((folder / "missing.ban").c_str(), nullptr, 2));
}

// Each key holds a transform for every part of the model, so a short file of
// many keys could ask for gigabytes: a file makes at most
// kMaxAnimTransformsPerFile transforms, and a body file shares one such budget
// among all its animations.
TEST(KeyframeAnimRead, TransformsAreBoundedPerFile) {
    test::TempFolder folder;
    const std::string path = folder / "many.ban";
    KeyframeAnim stored;
    stored.keys.resize(UINT16_MAX); // keys without stored transforms: four bytes each
    DataFile out;
    ASSERT_TRUE(CreateDataFile(out, nullptr, path.c_str(), kKeyframeAnimMagic, kKeyframeAnimVersion));
    stored.Write(out);
    ASSERT_TRUE(CloseDataFile(out));
    // The division rounds down, so this many parts for each of the 65535 keys stays within the
    // limit and one part more goes over it.
    const int32_t partsThatFit = static_cast<int32_t>(kMaxAnimTransformsPerFile / UINT16_MAX);
    KeyframeAnim read;
    EXPECT_FALSE(read.LoadFile(path.c_str(), nullptr, partsThatFit + 1));
    EXPECT_TRUE(read.keys.empty());

    DataFile in;
    int32_t version = 0;
    ASSERT_TRUE(OpenDataFile(in, nullptr, path.c_str(), kKeyframeAnimMagic, version, kKeyframeAnimVersion));
    // Two parts for 65535 keys need 131070 transforms and the budget is one short. A refused read
    // must take nothing from the budget and leave no keys behind.
    size_t budget = size_t{UINT16_MAX} * 2 - 1;
    EXPECT_FALSE(read.Read(in, 2, version, budget));
    EXPECT_EQ(budget, size_t{UINT16_MAX} * 2 - 1);
    EXPECT_TRUE(read.keys.empty());
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Where the node's vertices stand when each is carried by its rigid body's transform.
std::vector<FixedVec3> Carried(const ModelNode& node, const std::vector<FixedTransform>& bodies) {
    // A vertex's `bone` is used directly as an index into the rigid bodies, so `bodies` must hold
    // one transform for each body of the rig.
    std::vector<FixedVec3> out;
    for (const ModelVertex& v : node.vertices) {
        FixedVec3 p;
        TransformFixedPoint(bodies[v.bone], v.position, p);
        out.push_back(p);
    }
    return out;
}

TEST(HumanModelGraphics, PartsAreSkinnedToTheRigAndFollowAPose) {
    HumanModel humans = SampleHumans();
    // The sample was never loaded from a file, so the flag is set by hand. The records are built
    // next, because the graphics step puts its nodes into them.
    humans.loaded = true;
    humans.BuildPartRecords();
    humans.BuildGraphics();
    ASSERT_EQ(humans.rigs.size(), 2u);
    EXPECT_EQ(humans.rigs[0].bodies.bodyCount, 31);
    const ModelNode* node = humans.records[0].nodes[0];
    ASSERT_NE(node, nullptr);
    ASSERT_FALSE(node->vertices.empty());
    // At rest every vertex stands where the model put it (the mirrored copy at -x).
    const std::vector<FixedTransform> rest = RigTransforms(humans.rigs[0]);
    bool pairBody = false;
    for (size_t i = 0; i < node->vertices.size(); ++i) {
        const FixedVec3 p = Carried(*node, rest)[i];
        // The allowed places are x = 1 m or -1 m, y = 1 m, or the origin. The slack of 2
        // fixed-point units covers rounding on the way into a body's space and back.
        const bool nearAPoint = std::abs(std::abs(p.x) - kFixedOne) <= 2 || std::abs(p.y - kFixedOne) <= 2 ||
                                (std::abs(p.x) <= 2 && std::abs(p.y) <= 2);
        EXPECT_TRUE(nearAPoint) << i << ": " << p.x << " " << p.y << " " << p.z;
        EXPECT_LE(std::abs(p.z), 2) << i;
        pairBody |= node->vertices[i].bone == 29; // bone 15, the 14th pair after the head: rigid body 1 + 2 x 14
    }
    EXPECT_TRUE(pairBody) << "a vertex names its rigid body, not its bone";
    // A key that moves every body 1 m up moves every vertex 1 m up.
    std::vector<FixedTransform> raised = rest;
    // Only the position is changed and the rotation stays, so the vertices must rise by exactly
    // this much and the check below needs no tolerance.
    for (FixedTransform& t : raised) t.position.z += kFixedOne;
    const std::vector<FixedVec3> before = Carried(*node, rest), after = Carried(*node, raised);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].z, before[i].z + kFixedOne) << i;
    // Built again after a reset, the same vertices on the same bodies.
    std::vector<ModelVertex> first = node->vertices;
    // The old node must not be used after this call; its vertices were copied, and the new node is
    // fetched from the record.
    humans.Rebuild();
    const ModelNode* again = humans.records[0].nodes[0];
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->vertices.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again->vertices[i].position, first[i].position) << i;
        EXPECT_EQ(again->vertices[i].bone, first[i].bone) << i;
    }
    // Frees the nodes and the rigs but keeps the records themselves, whose node pointers go back
    // to null.
    humans.FreeInstances();
    EXPECT_EQ(humans.records[0].nodes[0], nullptr);
    EXPECT_TRUE(humans.rigs.empty());
}

} // namespace
} // namespace qv
