/*
 * Reads, checks and writes the human model file, and lists its parts for lookup. A file holds
 * parts, each a model tied to a body, followed by the bodies with their bones, joints, animations
 * and animation records. Load goes through ReadFile and Read, then BuildPartRecords expands the
 * parts into one record per variant, which the finders at the end search. Read fills a temporary
 * model and hands it over once the whole file has passed. The write functions mirror the read
 * functions field by field, so a change to one side needs the same change on the other.
 */
#include "scene/human_model.h"

#include "core/data_file.h"
#include "core/det_math.h"
#include "core/messages.h"
#include "core/screen.h"
#include "gfx/colour_record.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

// The fixed fields ahead of a part's model: flags, body index and value, 4 bytes each.
constexpr size_t kMinPartBytes = 12;
// A body with nothing in it: its density and four counts, 20 bytes.
constexpr size_t kMinBodyBytes = 4 + 4 * 4;

// Marks the stream as failed and returns false, so that a reader can refuse bad content in a
// single return.
bool Refuse(DataFile& stream) {
    stream.failed = true;
    return false;
}

// A count read from the stream that `bytesEach` records of the rest can hold.
bool ReadCount(DataFile& stream, size_t bytesEach, int32_t& count) {
    // The bound stops a damaged count from causing a huge allocation in the resize that follows.
    // With 120 bytes left and 12 a record, 10 passes and 11 is refused. Dividing the bytes left,
    // rather than multiplying the count, cannot overflow. After a false return the count must not
    // be used.
    count = ReadDataI32(stream);
    return !DataFileFailed(stream) && count >= 0 &&
           static_cast<size_t>(count) <= DataFileBytesLeft(stream) / bytesEach;
}

bool AllFinite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool ReadBone(DataFile& stream, BodyBone& bone) {
    bone.flags = ReadDataI32(stream);
    bone.halfExtents.x = ReadDataFloat(stream);
    bone.halfExtents.y = ReadDataFloat(stream);
    bone.halfExtents.z = ReadDataFloat(stream);
    ReadFixedVec(bone.position, stream);
    for (float& angle : bone.angles) angle = ReadDataFloat(stream);
    bone.colour = ReadColourRecord(stream);
    // A box without size has no inertia to invert.
    const FloatVec3& h = bone.halfExtents;
    return !DataFileFailed(stream) &&
           AllFinite({h.x, h.y, h.z, bone.angles[0], bone.angles[1], bone.angles[2]}) && h.x > 0 && h.y > 0 &&
           h.z > 0;
}

// The bones must be read first, as both bone numbers are checked against their count: with 15
// bones, 0 to 14 are accepted.
bool ReadJoint(DataFile& stream, BodyJoint& joint, int32_t boneCount) {
    joint.kind = ReadDataI32(stream);
    joint.flags = ReadDataI32(stream);
    ReadFixedVec(joint.position, stream);
    for (float& angle : joint.angles) angle = ReadDataFloat(stream);
    for (float& limit : joint.limits) limit = ReadDataFloat(stream);
    joint.boneA = ReadDataI32(stream);
    joint.boneB = ReadDataI32(stream);
    return !DataFileFailed(stream) &&
           AllFinite({joint.angles[0], joint.angles[1], joint.angles[2], joint.limits[0], joint.limits[1]}) &&
           joint.boneA >= 0 && joint.boneA < boneCount && joint.boneB >= 0 && joint.boneB < boneCount;
}

bool ReadAnimRecord(DataFile& stream, BodyAnimRecord& record, int32_t rigidBodies, int32_t version,
                    size_t& transformBudget) {
    record.flags = ReadDataI32(stream);
    record.kindMask = ReadDataI32(stream);
    ReadDataBytes(stream, record.name.data(), record.name.size());
    if (DataFileFailed(stream) || !record.first.Read(stream, rigidBodies, version, transformBudget)) {
        return false;
    }
    // The second animation and the range are in the file just when this flag is set.
    // WriteAnimRecord tests the same flag, which keeps the two in step.
    if (record.flags & kAnimRecordHasSecond) {
        if (!record.second.Read(stream, rigidBodies, version, transformBudget)) return false;
        record.rangeStart = ReadDataFloat(stream);
        record.rangeEnd = ReadDataFloat(stream);
    }
    return !DataFileFailed(stream) && AllFinite({record.rangeStart, record.rangeEnd});
}

// The order matters: the bones give the rigid body count that reading the animations and records
// needs. The transform budget is passed by reference and shared with the other bodies, so it
// limits the file as a whole.
bool ReadBody(DataFile& stream, HumanBody& body, int32_t version, size_t& transformBudget) {
    body.density = ReadDataFloat(stream);
    int32_t count = 0;
    if (!std::isfinite(body.density) || body.density <= 0 || !ReadCount(stream, kBodyBoneBytes, count)) {
        return false;
    }
    body.bones.resize(static_cast<size_t>(count));
    for (BodyBone& bone : body.bones) {
        if (!ReadBone(stream, bone)) return false;
    }
    // Too few rigid bodies for the skeleton that drawing and posing expect.
    const int32_t rigidBodies = body.RigidBodyCount();
    if (body.bones.empty() || rigidBodies < kMinBodyRigidBodies) return false;

    if (!ReadCount(stream, kBodyJointBytes, count)) return false;
    body.joints.resize(static_cast<size_t>(count));
    for (BodyJoint& joint : body.joints) {
        if (!ReadJoint(stream, joint, static_cast<int32_t>(body.bones.size()))) return false;
    }
    if (!ReadCount(stream, 12, count) || count > kMaxBodyAnimations) return false;
    body.animations.resize(static_cast<size_t>(count));
    for (KeyframeAnim& animation : body.animations) {
        if (!animation.Read(stream, rigidBodies, version, transformBudget)) return false;
    }
    // Counted at 36 bytes a record at the least, so with 360 bytes left no more than 10 are
    // accepted.
    if (!ReadCount(stream, 24 + 12, count)) return false;
    body.records.resize(static_cast<size_t>(count));
    for (BodyAnimRecord& record : body.records) {
        if (!ReadAnimRecord(stream, record, rigidBodies, version, transformBudget)) return false;
    }
    return true;
}

// Every point of a part names a bone of the part's body.
bool PointsNameBones(const ObjectModel& model, size_t boneCount) {
    for (const ModelPoint& point : model.points) {
        if (point.partIndex >= boneCount) return false;
    }
    return std::all_of(model.subModels.begin(), model.subModels.end(),
                       [&](const ObjectModel& subModel) { return PointsNameBones(subModel, boneCount); });
}

void WriteAnimRecord(DataFile& stream, const BodyAnimRecord& record) {
    WriteDataU32(stream, static_cast<uint32_t>(record.flags));
    WriteDataU32(stream, static_cast<uint32_t>(record.kindMask));
    WriteDataBytes(stream, record.name.data(), record.name.size());
    record.first.Write(stream);
    if (record.flags & kAnimRecordHasSecond) {
        record.second.Write(stream);
        WriteDataFloat(stream, record.rangeStart);
        WriteDataFloat(stream, record.rangeEnd);
    }
}

// Writes each count ahead of its records, in the order ReadBody expects: bones, joints,
// animations, records.
void WriteBody(DataFile& stream, const HumanBody& body) {
    WriteDataFloat(stream, body.density);
    WriteDataU32(stream, static_cast<uint32_t>(body.bones.size()));
    for (const BodyBone& bone : body.bones) {
        WriteDataU32(stream, static_cast<uint32_t>(bone.flags));
        WriteDataFloat(stream, bone.halfExtents.x);
        WriteDataFloat(stream, bone.halfExtents.y);
        WriteDataFloat(stream, bone.halfExtents.z);
        WriteFixedVec(bone.position, stream);
        for (float angle : bone.angles) WriteDataFloat(stream, angle);
        WriteColourRecord(stream, bone.colour);
    }
    WriteDataU32(stream, static_cast<uint32_t>(body.joints.size()));
    for (const BodyJoint& joint : body.joints) {
        WriteDataU32(stream, static_cast<uint32_t>(joint.kind));
        WriteDataU32(stream, static_cast<uint32_t>(joint.flags));
        WriteFixedVec(joint.position, stream);
        for (float angle : joint.angles) WriteDataFloat(stream, angle);
        for (float limit : joint.limits) WriteDataFloat(stream, limit);
        WriteDataU32(stream, static_cast<uint32_t>(joint.boneA));
        WriteDataU32(stream, static_cast<uint32_t>(joint.boneB));
    }
    WriteDataU32(stream, static_cast<uint32_t>(body.animations.size()));
    for (const KeyframeAnim& animation : body.animations) animation.Write(stream);
    WriteDataU32(stream, static_cast<uint32_t>(body.records.size()));
    for (const BodyAnimRecord& record : body.records) WriteAnimRecord(stream, record);
}

// Gives -1 when neither the model nor its sub-models have a triangle, which lets ModelVariantCount
// add one without a special case.
int32_t HighestVariant(const ObjectModel& model) {
    int32_t highest = -1;
    for (const ModelTriangle& triangle : model.triangles)
        highest = std::max<int32_t>(highest, triangle.variant);
    for (const ObjectModel& subModel : model.subModels) highest = std::max(highest, HighestVariant(subModel));
    return highest;
}

} // namespace

int32_t HumanBody::RigidBodyCount() const {
    int32_t count = 0;
    for (const BodyBone& bone : bones) count += bone.RigidBodyCount();
    return count;
}

// Variants count from 0, so the highest number plus one is the count. Triangles of variants 0 and
// 2 give 3, with the unused 1 included; a model without triangles still counts as 1.
int32_t ModelVariantCount(const ObjectModel& model) {
    return std::max(1, HighestVariant(model) + 1);
}

// The matrix is the product Rz(a) Rx(b) Ry(c) for column vectors: c turns about y first, then b
// about x, then a about z. With a at 90 degrees and the others 0, the rows are (0, -1, 0), (1, 0,
// 0), (0, 0, 1). A mirror across the plane x = 0 reverses turns about y and z but not about x, so
// the copy negates a and c and keeps b.
void BodyBoneOrientation(const BodyBone& bone, bool mirrorCopy, FloatMat3& orientation) {
    const float a = mirrorCopy ? -bone.angles[0] : bone.angles[0];
    const float b = bone.angles[1];
    const float c = mirrorCopy ? -bone.angles[2] : bone.angles[2];
    const float sa = dmath::Sin(a), ca = dmath::Cos(a);
    const float sb = dmath::Sin(b), cb = dmath::Cos(b);
    const float sc = dmath::Sin(c), cc = dmath::Cos(c);
    orientation.m = {{{ca * cc - sa * sb * sc, -sa * cb, ca * sc + sa * sb * cc},
                      {sa * cc + ca * sb * sc, ca * cb, sa * sc - ca * sb * cc},
                      {-cb * sc, sb, cb * cc}}};
}

FixedVec3 BodyBonePosition(const BodyBone& bone, bool mirrorCopy) {
    FixedVec3 position = bone.position;
    // Negated as unsigned so that the lowest int32 value wraps to itself instead of overflowing;
    // 65536 becomes -65536 as usual.
    if (mirrorCopy) position.x = static_cast<int32_t>(0u - static_cast<uint32_t>(position.x));
    return position;
}

// Until the final moves this object is untouched, so a refused file leaves the earlier parts,
// bodies and records in place.
bool HumanModel::Read(DataFile& stream, int32_t version) {
    HumanModel read;
    int32_t count = 0;
    if (!ReadCount(stream, kMinPartBytes, count)) return Refuse(stream);
    read.parts.resize(static_cast<size_t>(count));
    for (HumanPart& part : read.parts) {
        part.flags = ReadDataI32(stream);
        part.bodyIndex = ReadDataI32(stream);
        part.value = ReadDataFloat(stream);
        if (DataFileFailed(stream) || !std::isfinite(part.value)) return Refuse(stream);
        if (!part.model.Read(stream, version, false, 0, true, nullptr)) return false;
    }
    if (!ReadCount(stream, kMinBodyBytes, count)) return Refuse(stream);
    read.bodies.resize(static_cast<size_t>(count));
    size_t transformBudget = kMaxAnimTransformsPerFile;
    for (HumanBody& body : read.bodies) {
        if (!ReadBody(stream, body, version, transformBudget)) return Refuse(stream);
    }
    // Parts come before bodies in the file, so their body numbers can be checked only now. The
    // range test stands ahead of the bone test because the latter indexes the bodies.
    for (const HumanPart& part : read.parts) {
        if (part.bodyIndex < 0 || static_cast<size_t>(part.bodyIndex) >= read.bodies.size() ||
            !PointsNameBones(part.model, read.bodies[part.bodyIndex].bones.size())) {
            return Refuse(stream);
        }
    }
    parts = std::move(read.parts);
    bodies = std::move(read.bodies);
    // The old records hold indices into the replaced parts. Whoever calls Read directly has to run
    // BuildPartRecords before using the finders.
    records.clear();
    return true;
}

bool HumanModel::ReadFile(const char* path, Screen* screen) {
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, screen, path, kHumanModelMagic, version, kHumanModelVersion)) return false;
    if (!Read(stream, version)) {
        if (screen) ShowScreenMessagePair(screen, msg::CouldNotOpenFile, path);
        return false;
    }
    return true;
}

// Reads the file once; later calls return at the first line. The flag is set last, so a failed
// load can be tried again.
bool HumanModel::Load(Screen* screen) {
    if (loaded) return true;
    if (!ReadFile(kHumanModelPath, screen)) return false;
    BuildPartRecords();
    loaded = true;
    return true;
}

// The records are not written, as BuildPartRecords derives them from the parts.
void HumanModel::Write(DataFile& stream) const {
    WriteDataU32(stream, static_cast<uint32_t>(parts.size()));
    for (const HumanPart& part : parts) {
        WriteDataU32(stream, static_cast<uint32_t>(part.flags));
        WriteDataU32(stream, static_cast<uint32_t>(part.bodyIndex));
        WriteDataFloat(stream, part.value);
        part.model.Write(stream, true);
    }
    WriteDataU32(stream, static_cast<uint32_t>(bodies.size()));
    for (const HumanBody& body : bodies) WriteBody(stream, body);
}

bool HumanModel::SaveFile(const char* path) const {
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, path, kHumanModelMagic, kHumanModelVersion)) return false;
    Write(stream);
    // The result of closing is the result of the save, so a caller should not take the file as
    // written before this returns true.
    return CloseDataFile(stream);
}

// Lists the variants of a part next to each other, in part order. Parts with 1 and 3 variants give
// the pairs (0, 0), (1, 0), (1, 1), (1, 2) of part and variant. It must run again whenever the
// parts or their variants change.
void HumanModel::BuildPartRecords() {
    records.clear();
    for (size_t p = 0; p < parts.size(); ++p) {
        const HumanPart& part = parts[p];
        const int32_t variants = ModelVariantCount(part.model);
        for (int32_t variant = 0; variant < variants; ++variant) {
            records.push_back({part.flags, part.bodyIndex, part.value, static_cast<int32_t>(p), variant, {}});
        }
    }
}

// Returns the record count when the body has no driver part, an index past the end that the caller
// must test before use.
int32_t HumanModel::FindFirstDriver(int32_t bodyIndex) const {
    for (size_t n = 0; n < records.size(); ++n) {
        if ((records[n].flags & kHumanPartDriver) && records[n].bodyIndex == bodyIndex) {
            return static_cast<int32_t>(n);
        }
    }
    return static_cast<int32_t>(records.size());
}

int32_t HumanModel::FindLastDriver(int32_t bodyIndex) const {
    // Tests the last record down to record 1; record 0 needs no test because 0 is the fallback.
    // With 3 records it looks at 2, then 1. A result of 0 can therefore mean either record 0 or no
    // match.
    for (size_t n = records.size(); n-- > 1;) {
        if ((records[n].flags & kHumanPartDriver) && records[n].bodyIndex == bodyIndex) {
            return static_cast<int32_t>(n);
        }
    }
    return 0;
}

// Returns the record's body index, or 2 when the model is not loaded or the number is out of
// range.
int32_t HumanModel::GetBodyFlags(int32_t n) const {
    if (!loaded || n < 0 || static_cast<size_t>(n) >= records.size()) return 2;
    return records[n].bodyIndex;
}

// The pointer goes into the record list, so it is good until BuildPartRecords or a successful Read
// changes that list. Null means no part carries the figure flag.
const HumanPartRecord* HumanModel::FindFigureBody() const {
    for (const HumanPartRecord& record : records) {
        if (record.flags & kHumanPartFigure) return &record;
    }
    return nullptr;
}

} // namespace qv
