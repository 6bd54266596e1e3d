/*
 * Reads KXEOBJ model records into a tree of ObjectModel values, writes them back, and changes
 * models in memory. Each record goes through the same steps while loading: its fields are read,
 * its indices checked, its texture names resolved, repairs applied and its lists sorted, and then
 * its sub-models are read the same way. The later steps index lists without checks of their own,
 * so the index check has to come first. Failure travels as a false result together with the
 * stream's failed mark, and the caller's model is replaced only after the whole tree has been
 * read. The in-memory operations keep the lists consistent, because surfaces, mappings, parts and
 * triangles refer to each other by index.
 */
#include "gfx/object_model.h"

#include "core/data_file.h"
#include "core/messages.h"
#include "core/screen.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

namespace qv {

namespace {

// The smallest record a sub-model can be: its fixed fields and three empty lists.
constexpr size_t kMinModelRecordBytes = 16 + 2 + 1 + 1 + 2 + 2 + 4 + 4 * 2 + 4 * 2 + 3 * 4 + 2 * 2 + 3 * 4;

// Indexed by dashboard kind minus 1, so the order matters. The same table recognises clock faces,
// so a face set by SetClockFace is still found when the kind changes again.
constexpr std::string_view kClockFaceNames[6] = {"s_clock",      "s_clock_white", "s_clock_sport",
                                                 "s_clock_race", "s_clock_rally", "s_clock_classic"};

// Folds only A to Z, independent of any locale; every other byte passes through unchanged.
char LowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerCase(a[i]) != LowerCase(b[i])) return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The size test must come first: with a suffix longer than the text, the subtraction would wrap
// round to a huge offset.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

uint8_t ReadU8(DataFile& stream) {
    return static_cast<uint8_t>(ReadDataU8(stream));
}

// The cast undoes the sign of the 16-bit read, so a stored 0xFFFF counts as 65535 and not as -1.
uint16_t ReadU16(DataFile& stream) {
    return static_cast<uint16_t>(ReadDataI16(stream));
}

// Takes the N bytes raw, so a name that fills its field has no zero byte at the end. Read such
// fields through NameView, not as C strings.
template <size_t N> void ReadName(DataFile& stream, ModelName<N>& name) {
    ReadDataBytes(stream, name.data(), N);
}

template <size_t N> void WriteName(DataFile& stream, const ModelName<N>& name) {
    WriteDataBytes(stream, name.data(), N);
}

// Whether `count` records of `bytesEach` fit in what is left of the stream.
bool Fits(const DataFile& stream, uint64_t count, size_t bytesEach) {
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 100 bytes
    // left and 16-byte records the limit is 6, so a count of 7 is refused before memory is
    // reserved for it.
    return count <= DataFileBytesLeft(stream) / bytesEach;
}

// A damaged record: the stream is marked failed so every caller up the chain stops.
bool Refuse(DataFile& stream) {
    stream.failed = true;
    return false;
}

// Reads and discards through a small buffer, so the skipped length needs no allocation: 600 bytes
// go as 256, 256 and 88.
void SkipBytes(DataFile& stream, size_t n) {
    std::array<uint8_t, 256> scratch;
    while (n > 0) {
        const size_t chunk = std::min(n, scratch.size());
        ReadDataBytes(stream, scratch.data(), chunk);
        n -= chunk;
    }
}

// Negation that wraps like the hardware does, so a value read from a file can never overflow.
int32_t Negated(int32_t v) {
    // Unsigned subtraction wraps by definition. The one value without a positive twin,
    // -2147483648, comes back as itself.
    return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}

// For these projections FlipMapping mirrors by changing the u range; for the others it can only
// exchange the two surfaces.
bool UsesUCoordinateMirroring(uint8_t projection) {
    return projection == 1 || projection == 2 || projection == 5 || projection == 6;
}

void SetMappingLimits(ModelMapping& mapping, int32_t low, int32_t high) {
    mapping.uMin = low;
    mapping.uMax = high;
    mapping.vMin = low;
    mapping.vMax = high;
}

// Handed unchanged to every level of sub-models. The car code is borrowed, may be null, and must
// outlive the read.
struct ReadOptions {
    int32_t version;
    int32_t kind;
    const char* carCode;
};

} // namespace

void ModelNameTable::Clear() {
    groupCount = 0;
    entriesPerGroup = 0;
    entries.clear();
}

// Fills a local list and installs it together with both counts at the end, so a failure on the way
// leaves the old table whole.
bool ModelNameTable::Read(DataFile& stream) {
    const uint16_t groups = ReadU16(stream);
    const uint16_t perGroup = ReadU16(stream);
    // Widened before multiplying, because two 16-bit counts can reach 65535 x 65535, which does
    // not fit a signed 32-bit int.
    const uint64_t count = static_cast<uint64_t>(groups) * perGroup;
    if (DataFileFailed(stream) || !Fits(stream, count, kModelPartBytes)) return Refuse(stream);
    std::vector<ModelPart> read(count);
    for (ModelPart& part : read) {
        part.colour.red = ReadU8(stream);
        part.colour.green = ReadU8(stream);
        part.colour.blue = ReadU8(stream);
        part.colour.flags = ReadU8(stream);
        ReadName(stream, part.name);
        part.mapping = ReadU16(stream);
    }
    if (DataFileFailed(stream)) return false;
    groupCount = groups;
    entriesPerGroup = perGroup;
    entries = std::move(read);
    return true;
}

void ModelNameTable::Write(DataFile& stream) const {
    // The file holds only the two counts, and the reader takes their product as the number of
    // entries. A list of another length would shift everything after it, so the stream is marked
    // failed.
    if (entries.size() != static_cast<size_t>(groupCount) * entriesPerGroup) stream.failed = true;
    WriteDataU16(stream, groupCount);
    WriteDataU16(stream, entriesPerGroup);
    for (const ModelPart& part : entries) {
        WriteDataU8(stream, part.colour.red);
        WriteDataU8(stream, part.colour.green);
        WriteDataU8(stream, part.colour.blue);
        WriteDataU8(stream, part.colour.flags);
        WriteName(stream, part.name);
        WriteDataU16(stream, part.mapping);
    }
}

// Tests the resolved name, not the stored one, so a car-code prefix counts towards the length:
// "ALPHA" alone is class 0, but "ab1_ALPHA" is class 2. The "s_" prefix matters only for blended
// names, so "s_plate_atest" stays in class 1.
int32_t TextureAlphaClass(const ModelTextureRef& texture) {
    const std::string_view name = NameView(texture.name);
    if (name.size() <= 5) return 0;
    if (EndsWithNoCase(name, "ATEST")) return 1;
    if (EndsWithNoCase(name, "ALPHA") || EndsWithNoCase(name, "ALP15") || EndsWithNoCase(name, "ALP24")) {
        return StartsWithNoCase(name, "s_") ? 3 : 2;
    }
    return 0;
}

bool IsClockFaceTextureName(std::string_view name) {
    return std::any_of(std::begin(kClockFaceNames), std::end(kClockFaceNames),
                       [&](std::string_view face) { return EqualNoCase(name, face); });
}

bool IsSpecialTextureName(std::string_view name) {
    return EqualNoCase(name, "s_mirr") || EqualNoCase(name, "s_plate") ||
           EqualNoCase(name, "s_plate_atest") || IsClockFaceTextureName(name);
}

// Assigning a default model also drops the sub-models, any originals set aside by Replicate and
// the node pointer. The node itself is not owned and is not destroyed here.
void ObjectModel::Init() {
    *this = ObjectModel();
}

namespace {

// The record's own fields, in file order; sub-models are only counted here.
bool ReadRecordFields(ObjectModel& model, DataFile& stream, int32_t version, bool readPartNames,
                      uint16_t& subModelCount) {
    ReadName(stream, model.name);
    model.flags = ReadU16(stream);
    model.type = ReadU8(stream);
    model.symmetry = ReadU8(stream);
    model.lodCount = ReadU16(stream);
    model.groupCount = ReadU16(stream);
    // The LOD count must be checked before the loop below, which fills an array of only four
    // distances.
    if (DataFileFailed(stream) || model.lodCount < 1 || model.lodCount > kMaxModelLods) return Refuse(stream);
    // Clearing the low 16 bits drops the fraction: 25.5 m is 0x00198000 and becomes 0x00190000, 25
    // m.
    for (int32_t i = 0; i < model.lodCount; ++i) {
        // Switch distances are whole metres.
        model.lodDistances[i] =
            static_cast<int32_t>(static_cast<uint32_t>(ReadDataI32(stream)) & 0xFFFF0000u);
    }
    // The point and triangle counts stand here, but their records follow only after the part
    // table, so they are kept in locals until then.
    const uint16_t pointCount = ReadU16(stream);
    const uint16_t triangleCount = ReadU16(stream);
    subModelCount = ReadU16(stream);
    ReadU16(stream); // unused
    for (uint16_t& angle : model.rotation) angle = ReadU16(stream);
    ReadFixedVec(model.position, stream);
    if (DataFileFailed(stream) || !model.parts.Read(stream)) return Refuse(stream);

    // Each count is checked against the bytes left before its list is resized, so a damaged count
    // cannot ask for far more memory than the file could fill.
    if (!Fits(stream, pointCount, kModelPointBytes)) return Refuse(stream);
    model.points.resize(pointCount);
    for (ModelPoint& point : model.points) {
        point.flags = ReadU8(stream);
        point.partIndex = ReadU8(stream);
        ReadU16(stream); // unused
        ReadFixedVec(point.position, stream);
    }
    if (!Fits(stream, triangleCount, kModelTriangleBytes)) return Refuse(stream);
    model.triangles.resize(triangleCount);
    for (ModelTriangle& triangle : model.triangles) {
        triangle.flags = ReadU8(stream);
        triangle.variant = ReadU8(stream);
        triangle.part = ReadU8(stream);
        triangle.smoothing = ReadU8(stream);
        triangle.lod = static_cast<int8_t>(ReadU8(stream));
        triangle.group = ReadU8(stream);
        for (uint16_t& corner : triangle.corners) corner = ReadU16(stream);
    }
    // Four bytes per group, present unless the flag says otherwise. The content is not kept, and
    // Write puts zeros in its place.
    if (!(model.flags & kModelNoGroupData)) {
        if (!Fits(stream, model.groupCount, 4)) return Refuse(stream);
        SkipBytes(stream, static_cast<size_t>(model.groupCount) * 4);
    }

    // From here on the counts are signed 32-bit values, so a negative one is refused as well as
    // one that does not fit.
    const int32_t textureCount = ReadDataI32(stream);
    if (textureCount < 0 || !Fits(stream, static_cast<uint64_t>(textureCount), kModelTextureBytes)) {
        return Refuse(stream);
    }
    model.textures.resize(static_cast<size_t>(textureCount));
    for (ModelTextureRef& texture : model.textures) {
        texture.flags = ReadU8(stream);
        ReadDataBytes(stream, texture.spare.data(), texture.spare.size());
        ReadName(stream, texture.storedName);
    }
    const int32_t surfaceCount = ReadDataI32(stream);
    if (surfaceCount < 0 || !Fits(stream, static_cast<uint64_t>(surfaceCount), kModelSurfaceBytes)) {
        return Refuse(stream);
    }
    model.surfaces.resize(static_cast<size_t>(surfaceCount));
    for (ModelSurface& surface : model.surfaces) {
        ReadName(stream, surface.name);
        surface.flags = ReadU8(stream);
        surface.orientation = ReadU8(stream);
        surface.texture = ReadU8(stream);
        surface.materialByte = ReadU8(stream);
        surface.uExtent = ReadU8(stream);
        surface.vExtent = ReadU8(stream);
        surface.uOffset = ReadU8(stream);
        surface.vOffset = ReadU8(stream);
    }
    const int32_t mappingCount = ReadDataI32(stream);
    if (mappingCount < 0 || !Fits(stream, static_cast<uint64_t>(mappingCount), kModelMappingBytes)) {
        return Refuse(stream);
    }
    model.mappings.resize(static_cast<size_t>(mappingCount));
    for (ModelMapping& mapping : model.mappings) {
        ReadName(stream, mapping.name);
        mapping.projection = ReadU8(stream);
        mapping.extra = ReadU8(stream);
        mapping.mirrored = ReadU8(stream);
        mapping.rotation = static_cast<int8_t>(ReadU8(stream));
        mapping.uMin = ReadDataI32(stream);
        mapping.uMax = ReadDataI32(stream);
        mapping.vMin = ReadDataI32(stream);
        mapping.vMax = ReadDataI32(stream);
        mapping.plainSurface = ReadDataI32(stream);
        mapping.mirroredSurface = ReadDataI32(stream);
    }
    // Part names sit between the top record's mappings and its first sub-model. Nothing in the
    // record says whether they are there, so the caller must know. Files older than version 249
    // have none, and part 0 is then called "main".
    if (readPartNames) {
        if (version >= kFirstVersionWithPartNames) {
            for (ModelName<8>& partName : model.partNames) ReadName(stream, partName);
        } else {
            SetName(model.partNames[0], "main");
        }
    }
    return !DataFileFailed(stream);
}

// Every index of the record against what it indexes, so nothing that builds
// from the model reads outside a list.
bool IndicesValid(const ObjectModel& model) {
    // Later code such as RepairNearWheelPart indexes with these values directly and relies on this
    // check having passed.
    const size_t pointCount = model.points.size();
    for (const ModelTriangle& triangle : model.triangles) {
        // A triangle names only an entry, while its group is chosen later by the caller, so the
        // entry has to exist within a group of any number. A table without groups cannot serve any
        // triangle.
        if (triangle.variant > kMaxTriangleVariant || triangle.part >= model.parts.entriesPerGroup ||
            model.parts.groupCount == 0) {
            return false;
        }
        for (uint16_t corner : triangle.corners) {
            // The top two bits of a corner are flags: 0x8005 means the mirrored side of point 5,
            // and only the 5 is compared with the list.
            if ((corner & kCornerPointMask) >= pointCount) return false;
        }
    }
    // Every entry needs a valid mapping, even one that no triangle uses, because repairs and later
    // code walk the whole table.
    for (const ModelPart& part : model.parts.entries) {
        if (part.mapping >= model.mappings.size()) return false;
    }
    for (const ModelSurface& surface : model.surfaces) {
        if (surface.texture >= model.textures.size() || surface.orientation >= kTextureOrientationCount) {
            return false;
        }
    }
    const int64_t surfaceCount = static_cast<int64_t>(model.surfaces.size());
    for (const ModelMapping& mapping : model.mappings) {
        if (mapping.projection > kMaxProjectionType) return false;
        // Both sides are checked even when nothing is mirrored, since FlipMapping may exchange
        // them later.
        if (mapping.plainSurface < 0 || mapping.plainSurface >= surfaceCount || mapping.mirroredSurface < 0 ||
            mapping.mirroredSurface >= surfaceCount) {
            return false;
        }
    }
    return true;
}

// Derives the working name and leaves the stored one alone, so writing the model does not put the
// prefix into the file. With car code "ab12", a plain-colour texture stored as "CAR" becomes
// "ab1_CAR". The longest result, 3 + 1 + 16 = 20 characters, fits the 24-byte field with its
// terminator.
void ResolveTextureNames(ObjectModel& model, const char* carCode) {
    for (ModelTextureRef& texture : model.textures) {
        const std::string_view stored = NameView(texture.storedName);
        if ((texture.flags & kTexturePlainColour) && carCode) {
            std::string named;
            // Takes at most three characters and stops at the terminator, so a shorter code is not
            // read past its end.
            for (size_t i = 0; i < 3 && carCode[i] != '\0'; ++i) named += carCode[i];
            named += '_';
            named += stored;
            SetName(texture.name, named);
        } else {
            SetName(texture.name, stored);
        }
    }
}

// Old wheel models named nothing for their first texture: they were all drawn
// with the shiny plain rim texture.
void RepairOldWheel(ObjectModel& model) {
    // A first texture that already has a name marks a model that needs no repair.
    if (model.textures.empty() || !NameView(model.textures[0].name).empty()) return;
    SetName(model.textures[0].name, "WHEEL");
    // The stored name is set too, so the repair survives writing the model.
    SetName(model.textures[0].storedName, "WHEEL");
    if (!model.surfaces.empty()) {
        ModelSurface& surface = model.surfaces[0];
        SetName(surface.name, "PLAIN SHINY");
        // In 64ths of the texture this is a 2 by 2 patch with v from 62 to 64, right at the
        // texture's edge.
        surface.uExtent = 2;
        surface.vExtent = 2;
        surface.uOffset = 0;
        surface.vOffset = 62;
    }
    if (!model.mappings.empty()) {
        ModelMapping& mapping = model.mappings[0];
        SetName(mapping.name, "RIM");
        mapping.projection = 3;
        SetMappingLimits(mapping, -kFixedOne / 2, kFixedOne / 2);
    }
    if (!model.parts.entries.empty()) SetName(model.parts.entries[0].name, "M2spoke");
}

// Near wheel parts draw their brake disc themselves: the disc's own triangles
// go, and no surface of the part ever takes a skin.
void RepairNearWheelPart(ObjectModel& model) {
    int32_t discSurface = -1;
    for (size_t s = 0; s < model.surfaces.size(); ++s) {
        ModelSurface& surface = model.surfaces[s];
        if (EqualNoCase(NameView(surface.name), "Disc")) {
            surface.uExtent = 64;
            surface.vExtent = 64;
            surface.uOffset = 0;
            surface.vOffset = 0;
            // The first surface with this name is the one whose triangles are removed; further
            // ones only get the full texture rectangle.
            if (discSurface < 0) discSurface = static_cast<int32_t>(s);
        }
        surface.flags |= kSurfaceOwnTexture;
    }
    if (discSurface < 0) return;
    // Marks entries, not group and entry pairs, because a triangle does not name a group. If entry
    // 2 uses the disc in group 1 only, triangles of part 2 still go for every group.
    std::vector<bool> discPart(model.parts.entriesPerGroup, false);
    for (int32_t g = 0; g < model.parts.groupCount; ++g) {
        for (int32_t e = 0; e < model.parts.entriesPerGroup; ++e) {
            if (model.mappings[model.parts.Entry(g, e).mapping].plainSurface == discSurface)
                discPart[e] = true;
        }
    }
    // The last triangle moves into the place of a removed one.
    for (size_t t = 0; t < model.triangles.size();) {
        // The index stays put after a removal, because the triangle moved in from the end has not
        // been tested yet. The remaining triangles may therefore change order.
        if (discPart[model.triangles[t].part]) {
            model.triangles[t] = model.triangles.back();
            model.triangles.pop_back();
        } else {
            ++t;
        }
    }
}

// Runs on each record, sub-models included, after its indices were checked. The repairs address
// surfaces and textures by their place in the file, so the sorting has to come last.
void ApplyRepairs(ObjectModel& model, const ReadOptions& options) {
    // Symmetry 0 means that the file gave none, and the type then decides. A record with any other
    // value keeps both its symmetry and its type.
    if (model.symmetry == 0) {
        switch (model.type) {
        case kModelTypeSteeringWheel:
            model.symmetry = kSymmetryPosition;
            break;
        case kModelTypeOldCockpitPart:
            model.type = kModelTypeCockpitPart;
            model.symmetry = kSymmetryWhole;
            break;
        case kModelTypeInteriorMirror:
            model.symmetry = kSymmetryWhole;
            break;
        default:
            model.symmetry = kSymmetryNone;
            break;
        }
    }
    // The old light-name, advertisement-name and tyre-brand repairs rename parts
    // and textures of content that never existed for this program; there is
    // nothing for them to do.
    if (options.kind == kModelKindWheel && options.version < kFirstUnrepairedVersion) RepairOldWheel(model);
    if (model.type == kModelTypeNearWheelPart) RepairNearWheelPart(model);
    // Must be set before the lists are sorted, because this flag is part of the surface sort key.
    if (model.type == kModelTypeInteriorMirror) {
        for (ModelSurface& surface : model.surfaces) surface.flags |= kSurfaceOwnTexture;
    }
    model.NormaliseLists();
}

// Sub-model records follow their parent's directly, depth first. A failure at any level returns at
// once and leaves a half-built tree, which ObjectModel::Read discards.
bool ReadModelRecord(ObjectModel& model, DataFile& stream, const ReadOptions& options, bool readPartNames,
                     int32_t depth) {
    uint16_t subModelCount = 0;
    if (!ReadRecordFields(model, stream, options.version, readPartNames, subModelCount)) return false;
    if (!IndicesValid(model)) return Refuse(stream);
    ResolveTextureNames(model, options.carCode);
    ApplyRepairs(model, options);

    // The top record has depth 0, so records at depth 8 are accepted but may not have sub-models
    // of their own; this bounds the recursion. The smallest record is 72 bytes, so with 7200 bytes
    // left at most 100 sub-models are believed.
    if (subModelCount > 0 &&
        (depth >= kMaxSubModelDepth || !Fits(stream, subModelCount, kMinModelRecordBytes))) {
        return Refuse(stream);
    }
    model.subModels.resize(subModelCount);
    for (ObjectModel& subModel : model.subModels) {
        if (!ReadModelRecord(subModel, stream, options, false, depth + 1)) return false;
    }
    return true;
}

// Some textures must not be turned into their mirror image: those whose mapping name starts with
// "U_", plain-colour textures and the specially drawn ones. The rest are mirrored along with the
// shape.
void FlipMapping(ObjectModel& model, ModelMapping& mapping) {
    bool keepsSides = StartsWithNoCase(NameView(mapping.name), "U_");
    // Checked again here because Mirror and FixMirroredTriangles can also be called on models that
    // did not come from the reader.
    if (mapping.plainSurface >= 0 && static_cast<size_t>(mapping.plainSurface) < model.surfaces.size()) {
        const uint8_t texture = model.surfaces[mapping.plainSurface].texture;
        if (texture < model.textures.size()) {
            const ModelTextureRef& ref = model.textures[texture];
            keepsSides |= (ref.flags & kTexturePlainColour) || IsSpecialTextureName(NameView(ref.name));
        }
    }
    if (UsesUCoordinateMirroring(mapping.projection)) {
        if (keepsSides) {
            // Negates the range and exchanges its ends, so it still runs the same way: 1 to 3
            // becomes -3 to -1. The inner negation uses the old uMin, which is overwritten only
            // afterwards.
            mapping.uMin = Negated(std::exchange(mapping.uMax, Negated(mapping.uMin)));
        } else {
            // Without the exchange the range runs backwards, 1 to 3 becoming -1 to -3, and the
            // rotation changes sign with it.
            mapping.rotation = static_cast<int8_t>(-mapping.rotation);
            mapping.uMin = Negated(mapping.uMin);
            mapping.uMax = Negated(mapping.uMax);
        }
    } else if (keepsSides) {
        std::swap(mapping.plainSurface, mapping.mirroredSurface);
    }
}

} // namespace

bool ObjectModel::Read(DataFile& stream, int32_t version, bool ignoreRotation, int32_t kind,
                       bool readPartNames, const char* carCode) {
    // Everything is read into a local model and moved over at the end, so a damaged record leaves
    // the current one as it was. Success replaces all of it, including the node pointer and any
    // replicated state.
    ObjectModel read;
    if (!ReadModelRecord(read, stream, {version, kind, carCode}, readPartNames, 0)) return false;
    if (ignoreRotation) {
        // Only the top record is affected; sub-models keep their rotations and flags, and the
        // fourth angle stays as read.
        read.rotation[0] = read.rotation[1] = read.rotation[2] = 0;
        read.flags &= static_cast<uint16_t>(~kModelMirroredCopy);
    }
    *this = std::move(read);
    return true;
}

// Passes kind 0, so the old-wheel repair does not apply to models loaded this way; it needs a
// direct call of Read with the wheel kind.
bool ObjectModel::LoadFile(Screen* screen, const char* path, bool ignoreRotation, const char* carCode) {
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, screen, path, kObjectModelMagic, version, kObjectModelVersion)) return false;
    if (!Read(stream, version, ignoreRotation, 0, true, carCode)) {
        if (screen) ShowScreenMessagePair(screen, msg::CouldNotOpenFile, path);
        return false;
    }
    return true;
}

// Must put out the fields in exactly the order ReadRecordFields takes them. It writes the lists as
// they stand, so a model holding replicated copies is written with those copies unless
// RestoreReplicated is called first.
void ObjectModel::Write(DataFile& stream, bool writePartNames) const {
    // A count the file cannot hold would leave a file that reads as something else.
    if (points.size() > UINT16_MAX || triangles.size() > UINT16_MAX || subModels.size() > UINT16_MAX ||
        lodCount < 1 || lodCount > kMaxModelLods) {
        stream.failed = true;
        return;
    }
    WriteName(stream, name);
    WriteDataU16(stream, flags);
    WriteDataU8(stream, type);
    WriteDataU8(stream, symmetry);
    WriteDataU16(stream, lodCount);
    WriteDataU16(stream, groupCount);
    for (int32_t i = 0; i < lodCount; ++i) WriteDataU32(stream, static_cast<uint32_t>(lodDistances[i]));
    WriteDataU16(stream, static_cast<uint32_t>(points.size()));
    WriteDataU16(stream, static_cast<uint32_t>(triangles.size()));
    WriteDataU16(stream, static_cast<uint32_t>(subModels.size()));
    WriteDataU16(stream, 0);
    for (uint16_t angle : rotation) WriteDataU16(stream, angle);
    WriteFixedVec(position, stream);
    parts.Write(stream);
    for (const ModelPoint& point : points) {
        WriteDataU8(stream, point.flags);
        WriteDataU8(stream, point.partIndex);
        WriteDataU16(stream, 0);
        WriteFixedVec(point.position, stream);
    }
    for (const ModelTriangle& triangle : triangles) {
        WriteDataU8(stream, triangle.flags);
        WriteDataU8(stream, triangle.variant);
        WriteDataU8(stream, triangle.part);
        WriteDataU8(stream, triangle.smoothing);
        WriteDataU8(stream, static_cast<uint8_t>(triangle.lod));
        WriteDataU8(stream, triangle.group);
        for (uint16_t corner : triangle.corners) WriteDataU16(stream, corner);
    }
    if (!(flags & kModelNoGroupData)) WriteDataZeros(stream, static_cast<size_t>(groupCount) * 4);
    WriteDataU32(stream, static_cast<uint32_t>(textures.size()));
    for (const ModelTextureRef& texture : textures) {
        WriteDataU8(stream, texture.flags);
        WriteDataBytes(stream, texture.spare.data(), texture.spare.size());
        // The stored name goes out, not the resolved one; otherwise the next read would add the
        // car code a second time, as in "ab1_ab1_CAR".
        WriteName(stream, texture.storedName);
    }
    WriteDataU32(stream, static_cast<uint32_t>(surfaces.size()));
    for (const ModelSurface& surface : surfaces) {
        WriteName(stream, surface.name);
        for (uint8_t byte : {surface.flags, surface.orientation, surface.texture, surface.materialByte,
                             surface.uExtent, surface.vExtent, surface.uOffset, surface.vOffset}) {
            WriteDataU8(stream, byte);
        }
    }
    WriteDataU32(stream, static_cast<uint32_t>(mappings.size()));
    for (const ModelMapping& mapping : mappings) {
        WriteName(stream, mapping.name);
        WriteDataU8(stream, mapping.projection);
        WriteDataU8(stream, mapping.extra);
        WriteDataU8(stream, mapping.mirrored);
        WriteDataU8(stream, static_cast<uint8_t>(mapping.rotation));
        for (int32_t value : {mapping.uMin, mapping.uMax, mapping.vMin, mapping.vMax, mapping.plainSurface,
                              mapping.mirroredSurface}) {
            WriteDataU32(stream, static_cast<uint32_t>(value));
        }
    }
    // Whoever reads the record back must pass the matching readPartNames value, or every sub-model
    // after this point is read from the wrong place.
    if (writePartNames) {
        for (const ModelName<8>& partName : partNames) WriteName(stream, partName);
    }
    for (const ObjectModel& subModel : subModels) subModel.Write(stream, false);
}

// Write has no result of its own and reports trouble only by marking the stream, so the caller's
// answer comes from closing it. The lists are not sorted here; a caller who wants that runs
// NormaliseLists first.
bool ObjectModel::SaveFile(Screen* screen, const char* path) const {
    DataFile stream;
    if (!CreateDataFile(stream, screen, path, kObjectModelMagic, kObjectModelVersion)) return false;
    Write(stream, true);
    return CloseDataFile(stream);
}

// Works on this record alone and does not enter sub-models; the reader calls it once for each
// record. Duplicates go first, then textures are sorted, then surfaces, since the surface order
// depends on the final texture indices.
void ObjectModel::NormaliseLists() {
    // A repeated texture (same flags, same name but for case) gives way to the first.
    for (size_t first = 0; first < textures.size(); ++first) {
        for (size_t later = first + 1; later < textures.size();) {
            // Compares resolved names, so textures that differ only in their spare bytes still
            // count as the same.
            if (textures[later].flags != textures[first].flags ||
                !EqualNoCase(NameView(textures[later].name), NameView(textures[first].name))) {
                ++later;
                continue;
            }
            textures.erase(textures.begin() + static_cast<std::ptrdiff_t>(later));
            // Closes the gap in the surface indices. If texture 2 repeats texture 0, a surface
            // using 2 now uses 0, and one using 3 uses 2. The loop index stays, because the next
            // texture has moved into this place.
            for (ModelSurface& surface : surfaces) {
                if (surface.texture == later) {
                    surface.texture = static_cast<uint8_t>(first);
                } else if (surface.texture > later) {
                    --surface.texture;
                }
            }
        }
    }

    // Textures in alpha-class order, so blended ones draw last; a stable sort
    // keeps the order of equals, surfaces follow their textures.
    std::vector<size_t> order(textures.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorts indices rather than textures, so the inverse table can be built below. Classes 2, 0, 1
    // give the order 1, 2, 0, and old textures 0, 1, 2 then move to places 2, 0, 1.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return TextureAlphaClass(textures[a]) < TextureAlphaClass(textures[b]);
    });
    std::vector<ModelTextureRef> sortedTextures(textures.size());
    std::vector<size_t> newTextureIndex(textures.size());
    for (size_t k = 0; k < order.size(); ++k) {
        sortedTextures[k] = textures[order[k]];
        newTextureIndex[order[k]] = k;
    }
    textures = std::move(sortedTextures);
    for (ModelSurface& surface : surfaces) {
        if (surface.texture < newTextureIndex.size()) {
            surface.texture = static_cast<uint8_t>(newTextureIndex[surface.texture]);
        }
    }

    // Surfaces by texture, those that keep their own texture before those that may take a skin.
    const auto surfaceKey = [&](size_t s) {
        // The flag is bit 0, so it yields 0 or 1 and the key is unique for each texture and flag
        // pair: texture 3 gives 6 with its own texture and 7 without.
        return surfaces[s].texture * 2 + (1 - (surfaces[s].flags & kSurfaceOwnTexture));
    };
    std::vector<size_t> surfaceOrder(surfaces.size());
    std::iota(surfaceOrder.begin(), surfaceOrder.end(), size_t{0});
    std::stable_sort(surfaceOrder.begin(), surfaceOrder.end(),
                     [&](size_t a, size_t b) { return surfaceKey(a) < surfaceKey(b); });
    std::vector<ModelSurface> sortedSurfaces(surfaces.size());
    std::vector<int32_t> newSurfaceIndex(surfaces.size());
    for (size_t k = 0; k < surfaceOrder.size(); ++k) {
        sortedSurfaces[k] = surfaces[surfaceOrder[k]];
        newSurfaceIndex[surfaceOrder[k]] = static_cast<int32_t>(k);
    }
    surfaces = std::move(sortedSurfaces);
    const auto remap = [&](int32_t& index) {
        // An index outside the list is left as it is instead of being looked up.
        if (index >= 0 && static_cast<size_t>(index) < newSurfaceIndex.size()) index = newSurfaceIndex[index];
    };
    // The mappings keep their own order, so the part table's mapping indices need no change.
    for (ModelMapping& mapping : mappings) {
        remap(mapping.plainSurface);
        remap(mapping.mirroredSurface);
    }
}

void ObjectModel::Mirror() {
    // A reflection in x reverses turns about y and z but leaves turns about x alone. The 16-bit
    // wrap is intended: a quarter turn, 0x4000, becomes 0xC000.
    rotation[1] = static_cast<uint16_t>(-rotation[1]);
    rotation[2] = static_cast<uint16_t>(-rotation[2]);
    position.x = Negated(position.x);
    for (ModelPoint& point : points) point.position.x = Negated(point.position.x);
    // A reflection turns clockwise corners anticlockwise; exchanging two of them makes the
    // triangle face outwards again.
    for (ModelTriangle& triangle : triangles) std::swap(triangle.corners[1], triangle.corners[2]);
    for (ModelMapping& mapping : mappings) FlipMapping(*this, mapping);
    // Sub-models follow whatever their symmetry says; it is FixMirroredTriangles that looks at
    // that value.
    for (ObjectModel& subModel : subModels) subModel.Mirror();
}

// Meant to run once per model: the wrong-side flag stays set and sub-models are mirrored on every
// call, so a second call would turn the corners back.
void ObjectModel::FixMirroredTriangles() {
    for (ModelTriangle& triangle : triangles) {
        // A triangle that is drawn on both sides anyway has no wrong side and is left alone.
        if (!(triangle.flags & kTriangleWrongSide) || (triangle.flags & kTriangleMirrored)) continue;
        // Toggles only the side bit, so a corner on point 5 becomes 0x8005. The winding is then
        // reversed to suit the mirrored position.
        for (uint16_t& corner : triangle.corners) corner ^= kCornerMirroredSide;
        std::swap(triangle.corners[1], triangle.corners[2]);
        // The group is not known yet, so the mapping of this entry is marked in every group.
        // Marking first and flipping afterwards makes a mapping shared by many triangles flip just
        // once.
        for (int32_t g = 0; g < parts.groupCount; ++g) {
            if (triangle.part >= parts.entriesPerGroup) continue;
            const uint16_t mapping = parts.Entry(g, triangle.part).mapping;
            if (mapping < mappings.size()) mappings[mapping].mirrored = 1;
        }
    }
    for (ModelMapping& mapping : mappings) {
        if (!mapping.mirrored) continue;
        FlipMapping(*this, mapping);
        mapping.mirrored = 0;
    }
    // With position symmetry the sub-model moves across but keeps its own shape and rotation.
    // Wrong-side triangles inside sub-models are not handled here.
    for (ObjectModel& subModel : subModels) {
        if (subModel.symmetry == kSymmetryWhole) {
            subModel.Mirror();
        } else if (subModel.symmetry == kSymmetryPosition) {
            subModel.position.x = Negated(subModel.position.x);
        }
    }
}

// Kinds outside 1 to 6 change nothing. Only the working name changes, so a written file keeps its
// original face, and no face name has an alpha suffix, so the texture order stays valid.
void ObjectModel::SetClockFace(int32_t kind) {
    if (kind < 1 || kind > 6) return;
    const std::string_view face = kClockFaceNames[kind - 1];
    for (ModelTextureRef& texture : textures) {
        if (IsClockFaceTextureName(NameView(texture.name))) SetName(texture.name, face);
    }
    for (ObjectModel& subModel : subModels) subModel.SetClockFace(kind);
}

// Fewer than two copies counts as success with nothing done, while a model already holding copies
// is refused until RestoreReplicated is called. Corner indices must be valid beforehand, as they
// are used unchecked.
bool ObjectModel::Replicate(int32_t copies, float angle) {
    // One copy is the model itself; no copies at all would leave nothing to restore from.
    if (copies < 2 || replicated.copies != 0) return copies < 2;
    const size_t pointCount = points.size();
    const size_t newPointCount = pointCount * static_cast<size_t>(copies);
    // A 14-bit corner can name 16384 points: 5 copies of 3000 points fit, 6 do not. The triangle
    // limit is what the 16-bit count in a file can hold. Nothing has been changed yet at this
    // point.
    if (newPointCount > size_t{kCornerPointMask} + 1 ||
        triangles.size() * static_cast<size_t>(copies) > UINT16_MAX) {
        return false;
    }
    std::vector<ModelPoint> newPoints(newPointCount);
    std::vector<ModelTriangle> newTriangles;
    newTriangles.reserve(triangles.size() * static_cast<size_t>(copies));

    // Corners of the first copy: points on the axis stay shared by every copy;
    // mirrored-side corners take the point of the second copy.
    std::vector<ModelTriangle> firstCopy = triangles;
    // A point with y and z both 0 does not move when turned about the x axis, so later copies can
    // keep using the first copy's point.
    for (ModelTriangle& triangle : firstCopy) {
        for (uint16_t& corner : triangle.corners) {
            const FixedVec3& p = points[corner & kCornerPointMask].position;
            if (p.y == 0 && p.z == 0) {
                corner |= kCornerOnAxis;
            } else if (corner & kCornerMirroredSide) {
                // Adding the point count moves the corner to the same point one copy further on,
                // with its flag bits kept. With 10 points, 0x8003 becomes 0x800D, point 13.
                corner = static_cast<uint16_t>((corner & ~kCornerPointMask) |
                                               ((corner & kCornerPointMask) + pointCount));
            }
        }
    }
    for (int32_t k = 0; k < copies; ++k) {
        FixedMat3 turn;
        // 10430 is about 65536 / (2 x pi) and turns radians into 16-bit angle units. For 4 copies
        // over a full turn, copy 1 gets about 16383, a quarter turn, and copy 0 is not turned.
        FixedRotationX(turn, static_cast<int32_t>(static_cast<float>(k) * angle / static_cast<float>(copies) *
                                                  10430.0f));
        for (size_t i = 0; i < pointCount; ++i) {
            ModelPoint& point = newPoints[static_cast<size_t>(k) * pointCount + i];
            // The whole point is copied first to carry over its flags and part index; only the
            // position is then turned.
            point = points[i];
            MulFixedMat3Vec(turn, points[i].position, point.position);
        }
        // Taken by value, because each copy must start from the corners of the first one.
        for (ModelTriangle triangle : firstCopy) {
            for (uint16_t& corner : triangle.corners) {
                if (corner & kCornerOnAxis) continue;
                // The remainder closes the ring: with 4 copies of 10 points, corner 13 in copy 3
                // gives 43 and wraps to 3, back in the first copy.
                const size_t index =
                    ((corner & kCornerPointMask) + static_cast<size_t>(k) * pointCount) % newPointCount;
                corner = static_cast<uint16_t>((corner & ~kCornerPointMask) | index);
            }
            newTriangles.push_back(triangle);
        }
    }
    replicated.copies = copies;
    // Moves the original lists aside without copying them. The nonzero copy count is what marks
    // the model as replicated.
    replicated.points = std::exchange(points, std::move(newPoints));
    replicated.triangles = std::exchange(triangles, std::move(newTriangles));
    return true;
}

// Does nothing on a model without copies. Changes made to the copied points or triangles in the
// meantime are lost.
void ObjectModel::RestoreReplicated() {
    if (replicated.copies == 0) return;
    points = std::move(replicated.points);
    triangles = std::move(replicated.triangles);
    replicated = ReplicatedOriginal();
}

// Covers this model's own triangles only, not those of sub-models, and ignores points that no
// triangle uses.
void ObjectModel::ComputeBoundingSphere(FixedVec3& centre, int32_t& radius) const {
    centre = kZeroFixedVec;
    radius = 0;
    bool any = false;
    // Kept in 64 bits because the distance between two 32-bit coordinates, or the negation of one,
    // may not fit in 32.
    int64_t low[3] = {0, 0, 0};
    int64_t high[3] = {0, 0, 0};
    const auto include = [&](int64_t x, int64_t y, int64_t z) {
        const int64_t v[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            // The first point sets both bounds, so the zeros they start with do not pull the
            // origin into the box.
            low[i] = any ? std::min(low[i], v[i]) : v[i];
            high[i] = any ? std::max(high[i], v[i]) : v[i];
        }
        any = true;
    };
    for (const ModelTriangle& triangle : triangles) {
        for (uint16_t corner : triangle.corners) {
            const size_t index = corner & kCornerPointMask;
            if (index >= points.size()) continue;
            const FixedVec3& p = points[index].position;
            include(p.x, p.y, p.z);
            // The mirrored twin is added beside the plain point, even for a corner that uses only
            // the mirrored side.
            if ((triangle.flags & kTriangleMirrored) || (corner & kCornerMirroredSide)) {
                include(-static_cast<int64_t>(p.x), p.y, p.z);
            }
        }
    }
    if (!any) return;
    centre = {static_cast<int32_t>((low[0] + high[0]) / 2), static_cast<int32_t>((low[1] + high[1]) / 2),
              static_cast<int32_t>((low[2] + high[2]) / 2)};
    // Half the box diagonal, so the sphere reaches the box corners and may be larger than the
    // points need: half sizes 3, 4 and 0 give a radius of 5.
    radius = IntLength3D(static_cast<int32_t>((high[0] - low[0]) / 2),
                         static_cast<int32_t>((high[1] - low[1]) / 2),
                         static_cast<int32_t>((high[2] - low[2]) / 2));
}

} // namespace qv
