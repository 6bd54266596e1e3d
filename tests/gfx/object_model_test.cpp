/*
 * These tests build small ObjectModel records in memory, write them to a model file, read them
 * back and compare bytes or fields. SampleModel supplies the record, each test alters its own
 * copy, FileImage turns it into file bytes and ReadImage or LoadFile parses them. The file tests
 * cover refusal of damaged input, the repairs made on reading and the sorted order of the lists.
 * The operation tests call mirroring, clock faces, the bounding sphere and replication directly on
 * a model in memory. Expected numbers lean on the exact values in SampleModel, so a change there
 * has to be traced through every test that uses it.
 */
#include "gfx/object_model.h"

#include "core/data_file.h"
#include "core/trig_tables.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qv {
namespace {

// Both names start equal. Reading may change name, for example to add a car code, while storedName
// keeps the text that is written to a file.
ModelTextureRef Texture(const char* name, uint8_t flags = 0) {
    ModelTextureRef texture;
    texture.flags = flags;
    SetName(texture.storedName, name);
    SetName(texture.name, name);
    return texture;
}

ModelSurface Surface(const char* name, uint8_t texture, uint8_t flags = 0) {
    ModelSurface surface;
    SetName(surface.name, name);
    surface.texture = texture;
    surface.flags = flags;
    return surface;
}

// The u range is symmetric about 0, so negating both ends gives the same numbers as swapping them.
// Tests that have to tell the two apart set an uneven range of their own. The last two arguments
// are indices into the model's surfaces.
ModelMapping Mapping(const char* name, uint8_t projection, int32_t plain, int32_t mirrored) {
    ModelMapping mapping;
    SetName(mapping.name, name);
    mapping.projection = projection;
    mapping.uMin = -kFixedOne;
    mapping.uMax = kFixedOne;
    mapping.vMin = 0;
    mapping.vMax = kFixedOne;
    mapping.plainSurface = plain;
    mapping.mirroredSurface = mirrored;
    return mapping;
}

ModelPart Part(const char* name, uint16_t mapping) {
    ModelPart part;
    part.colour = {200, 100, 50, 0};
    SetName(part.name, name);
    part.mapping = mapping;
    return part;
}

// A small model with a bit of everything, already in the order the reader keeps.
ObjectModel SampleModel() {
    ObjectModel model;
    SetName(model.name, "sample");
    // The reader can add flags of its own, so the sample carries them from the start; otherwise
    // the bytes written after a read would differ from the first image.
    model.flags = kModelInitialFlags | kModelNoGroupData | kModelLightNamesRepaired;
    model.lodCount = 2;
    model.groupCount = 1;
    // With lodCount 2 only the first two distances go into the file, which the offsets in the
    // count test rely on.
    model.lodDistances = {40 * kFixedOne, 300 * kFixedOne, 0, 0};
    model.rotation = {100, 200, 300, 7};
    model.position = {kFixedOne, -2 * kFixedOne, 3};
    model.parts.groupCount = 1;
    model.parts.entriesPerGroup = 2;
    // A triangle reaches its picture through a chain of indices. Triangle 1 has part 1, which is
    // "l_head"; that has mapping 1, "U_LAMP", which shows surface 1, "LAMP", which uses texture 1.
    model.parts.entries = {Part("body", 0), Part("l_head", 1)};
    // Each point is flags, part index and position. The first three have a mirrored twin at -x and
    // the last has none, so both kinds are present.
    model.points = {{kPointMirrored, 0, {kFixedOne, 0, 0}},
                    {kPointMirrored | kPointSharedMirror, 0, {0, kFixedOne, 0}},
                    {kPointMirrored, 3, {kFixedOne / 2, kFixedOne / 2, kFixedOne}},
                    {0, 0, {-kFixedOne, -kFixedOne, -kFixedOne}}};
    // The second triangle has variant 3, part 1 and level of detail 1. These are nonzero so that a
    // field lost or misplaced in the file shows up when it is read back.
    model.triangles = {{kTriangleMirrored, 0, 0, 1, 0, 0, {0, 1, 2}}, {0, 3, 1, 2, 1, 0, {1, 2, 3}}};
    model.textures = {Texture("DEFAULT", kTexturePlainColour), Texture("")};
    model.surfaces = {Surface("C1_BODY", 0), Surface("LAMP", 1, kSurfaceOwnTexture)};
    model.mappings = {Mapping("SIDE", 3, 0, 0), Mapping("U_LAMP", 2, 1, 1)};
    SetName(model.partNames[0], "main");
    SetName(model.partNames[1], "door");

    ObjectModel wheel;
    SetName(wheel.name, "steer");
    wheel.type = kModelTypeSteeringWheel;
    wheel.symmetry = kSymmetryPosition;
    wheel.flags = kModelInitialFlags | kModelNoGroupData;
    wheel.lodDistances[0] = 40 * kFixedOne;
    wheel.groupCount = 1;
    wheel.parts.groupCount = 1;
    wheel.parts.entriesPerGroup = 1;
    wheel.parts.entries = {Part("rim", 0)};
    wheel.points = {{0, 0, {0, 0, 0}}, {0, 0, {kFixedOne, 0, 0}}, {0, 0, {0, kFixedOne, 0}}};
    wheel.triangles = {{0, 0, 0, 1, 0, 0, {0, 2, 1}}};
    wheel.textures = {Texture("")};
    wheel.surfaces = {Surface("GRIP", 0, kSurfaceOwnTexture)};
    wheel.mappings = {Mapping("GRIP", 0, 0, 0)};
    wheel.position = {0, kFixedOne / 2, kFixedOne / 3};
    model.subModels.push_back(wheel);
    return model;
}

// The version goes only into CreateDataFile; Write is not told it, so an image with another
// version number carries the same record. The checks are EXPECT because the ASSERT macros cannot
// be used in a function that returns a value.
std::vector<uint8_t> FileImage(const ObjectModel& model, int32_t version = kObjectModelVersion) {
    test::TempFolder folder;
    const std::string path = folder / "model.vob";
    DataFile stream;
    EXPECT_TRUE(CreateDataFile(stream, nullptr, path.c_str(), kObjectModelMagic, version));
    model.Write(stream, true);
    EXPECT_TRUE(CloseDataFile(stream));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes));
    return bytes;
}

// Reads a file image the way LoadFile does; false when the header or the record is refused.
bool ReadImage(const std::vector<uint8_t>& bytes, ObjectModel& model, const char* carCode = nullptr,
               int32_t kind = 0) {
    DataFile stream;
    int32_t version = 0;
    // A nonzero result means the header was refused, and the record is then not read at all. On
    // success version holds the number found in the file, which Read needs for its
    // version-dependent steps.
    if (OpenDataFileFromMemory(stream, bytes.data(), bytes.size(), kObjectModelMagic, version,
                               kObjectModelVersion)) {
        return false;
    }
    const bool read = model.Read(stream, version, false, kind, true, carCode);
    // The result and the stream have to agree: a refused record also leaves the stream marked as
    // failed, and an accepted one does not.
    EXPECT_EQ(read, !DataFileFailed(stream));
    return read;
}

// Equality here means equal file bytes. Fields that are not written, such as a texture's changed
// name, are not compared.
void ExpectSameModel(const ObjectModel& a, const ObjectModel& b) {
    EXPECT_EQ(FileImage(a), FileImage(b));
}

// Equal bytes are possible only because the sample's lists are already sorted; the reader would
// move the entries of an unsorted model.
TEST(ObjectModelFile, WrittenModelReadsBackToTheSameBytes) {
    const ObjectModel model = SampleModel();
    const std::vector<uint8_t> image = FileImage(model);
    ObjectModel read;
    ASSERT_TRUE(ReadImage(image, read));
    EXPECT_EQ(FileImage(read), image);
    EXPECT_EQ(NameView(read.name), "sample");
    EXPECT_EQ(read.rotation[3], 7);
    EXPECT_EQ(read.points[2].partIndex, 3);
    EXPECT_EQ(read.triangles[1].variant, 3);
    EXPECT_EQ(read.triangles[1].lod, 1);
    ASSERT_EQ(read.subModels.size(), 1u);
    EXPECT_EQ(read.subModels[0].type, kModelTypeSteeringWheel);
    EXPECT_EQ(NameView(read.partNames[1]), "door");
}

// One step above the current version is the smallest version that must fail. The second image has
// a good version and only its first byte changed, so the magic alone causes the refusal.
TEST(ObjectModelFile, LaterVersionAndWrongMagicAreRefused) {
    std::vector<uint8_t> image = FileImage(SampleModel(), kObjectModelVersion + 1);
    ObjectModel model;
    EXPECT_FALSE(ReadImage(image, model));
    image = FileImage(SampleModel());
    image[0] = 'X';
    EXPECT_FALSE(ReadImage(image, model));
}

TEST(ObjectModelFile, EveryTruncationIsRefusedAndLeavesTheModelAsItWas) {
    const std::vector<uint8_t> image = FileImage(SampleModel());
    ObjectModel kept;
    SetName(kept.name, "kept");
    // The lengths run from an empty file to one byte short of the whole, so the cut falls once at
    // each position in the header, the lists and the sub-model. A fresh copy of kept is used each
    // time, so one failed read cannot hide the effects of another.
    for (size_t length = 0; length < image.size(); ++length) {
        ObjectModel model = kept;
        EXPECT_FALSE(ReadImage({image.begin(), image.begin() + length}, model)) << length;
        EXPECT_EQ(NameView(model.name), "kept");
        EXPECT_TRUE(model.points.empty());
    }
}

TEST(ObjectModelFile, DamagedRecordsAreRefused) {
    // Most entries use the first value out of range. The sample has four points, so corner 4 is
    // one too many; its sub-model has three, so there corner 3 is. Each damage touches one thing
    // in an otherwise valid model, which ties the refusal to that check.
    const std::vector<std::pair<const char*, std::function<void(ObjectModel&)>>> damages = {
        {"corner past the points", [](ObjectModel& m) { m.triangles[0].corners[1] = 4; }},
        {"corner past the points in a sub-model",
         [](ObjectModel& m) { m.subModels[0].triangles[0].corners[0] = 3; }},
        {"triangle part past the group", [](ObjectModel& m) { m.triangles[0].part = 2; }},
        {"variant bit 32", [](ObjectModel& m) { m.triangles[0].variant = 32; }},
        {"part mapping past the list", [](ObjectModel& m) { m.parts.entries[1].mapping = 2; }},
        {"surface texture past the list", [](ObjectModel& m) { m.surfaces[1].texture = 2; }},
        {"texture orientation 8", [](ObjectModel& m) { m.surfaces[0].orientation = 8; }},
        {"projection type 7", [](ObjectModel& m) { m.mappings[0].projection = 7; }},
        {"mapping surface past the list", [](ObjectModel& m) { m.mappings[0].mirroredSurface = 2; }},
        {"negative mapping surface", [](ObjectModel& m) { m.mappings[1].plainSurface = -1; }},
        {"triangles without part groups",
         [](ObjectModel& m) {
             // The triangles stay, so their part numbers now have no table to point into.
             m.parts.groupCount = 0;
             m.parts.entries.clear();
         }},
        {"sub-models nested too deep",
         [](ObjectModel& m) {
             // The leaf is copied before the chain grows, so each level gets a sub-model without
             // children. The first sub-model is already one level down and the loop adds
             // kMaxSubModelDepth more below it, which puts the deepest one level past the limit.
             const ObjectModel leaf = m.subModels[0];
             ObjectModel* level = &m.subModels[0];
             for (int32_t depth = 1; depth <= kMaxSubModelDepth; ++depth) {
                 level->subModels.push_back(leaf);
                 level = &level->subModels[0];
             }
         }},
    };
    for (const auto& [what, damage] : damages) {
        ObjectModel model = SampleModel();
        damage(model);
        ObjectModel read;
        EXPECT_FALSE(ReadImage(FileImage(model), read)) << what;
    }
}

TEST(ObjectModelFile, CountsBeyondTheFileAndBadLodCountsAreRefused) {
    const ObjectModel model = SampleModel();
    const std::vector<uint8_t> image = FileImage(model);
    // Header, name, flags, type, symmetry, LOD count, group count, two distances.
    const size_t lodCountAt = 8 + 16 + 2 + 1 + 1;
    // lodCountAt is 28, and two 16-bit counts and two 4-byte distances follow it, so this is 40. A
    // change to the sample's lodCount moves this offset and the ones built on it.
    const size_t pointCountAt = lodCountAt + 2 + 2 + 2 * 4;
    const std::vector<std::pair<size_t, uint16_t>> patches = {{pointCountAt, 0xFFFF},
                                                              {pointCountAt + 2, 0x4000},
                                                              {pointCountAt + 4, 300},
                                                              {lodCountAt, 0},
                                                              {lodCountAt, 5}};
    for (const auto& [offset, value] : patches) {
        std::vector<uint8_t> damaged = image;
        // The low byte goes first, as in the file: 0x4000 is stored as 00 and then 40.
        damaged[offset] = static_cast<uint8_t>(value);
        damaged[offset + 1] = static_cast<uint8_t>(value >> 8);
        ObjectModel read;
        EXPECT_FALSE(ReadImage(damaged, read)) << offset << " " << value;
    }
    // The texture count: after the part table, the points and the triangles.
    const size_t textureCountAt = pointCountAt + 8 + 4 * 2 + 3 * 4 + 4 + 2 * kModelPartBytes +
                                  4 * kModelPointBytes + 2 * kModelTriangleBytes;
    // This confirms that the computed offset really lands on the texture count, which is 2 in the
    // sample. Without it a wrong offset could damage some other field and the refusals below would
    // prove nothing about the count.
    ASSERT_EQ(image[textureCountAt], 2);
    for (uint8_t top : {0x7F, 0xFF}) {
        std::vector<uint8_t> damaged = image;
        // Only the highest byte of the 32-bit count changes. 0x7F gives 0x7F000002, a huge
        // positive number, and 0xFF gives 0xFF000002, which is negative as a signed value, so both
        // ends of the range check are tried.
        damaged[textureCountAt + 3] = top;
        ObjectModel read;
        EXPECT_FALSE(ReadImage(damaged, read));
    }
}

TEST(ObjectModelFile, LodDistancesKeepWholeMetres) {
    ObjectModel model = SampleModel();
    // The extra 0x8123 units are a fraction of a metre. They are dropped rather than rounded up,
    // so the distance comes back as 40 and not 41.
    model.lodDistances[0] = 40 * kFixedOne + 0x8123;
    ObjectModel read;
    ASSERT_TRUE(ReadImage(FileImage(model), read));
    EXPECT_EQ(read.lodDistances[0], 40 * kFixedOne);
}

TEST(ObjectModelFile, SymmetryZeroFollowsTheType) {
    struct Case {
        uint8_t type;
        uint8_t readType;
        uint8_t readSymmetry;
    };
    // A stored symmetry of 0 means that the type decides. Type 4 is also changed to type 3 on
    // reading, yet keeps whole symmetry, while a stored type 3 gets none; the symmetry therefore
    // has to be chosen from the stored type, before it is replaced.
    for (const Case& c : {Case{0, 0, kSymmetryNone}, Case{2, 2, kSymmetryPosition}, Case{3, 3, kSymmetryNone},
                          Case{4, 3, kSymmetryWhole}, Case{10, 10, kSymmetryWhole}}) {
        ObjectModel model = SampleModel();
        model.subModels[0].type = c.type;
        model.subModels[0].symmetry = 0;
        ObjectModel read;
        ASSERT_TRUE(ReadImage(FileImage(model), read));
        EXPECT_EQ(read.subModels[0].type, c.readType) << int(c.type);
        EXPECT_EQ(read.subModels[0].symmetry, c.readSymmetry) << int(c.type);
    }
}

TEST(ObjectModelFile, PlainColourTexturesTakeTheCarCode) {
    ObjectModel read;
    // Only texture 0 has the plain-colour flag, so only it gains the code and an underscore. The
    // unnamed texture 1 stays as it is.
    ASSERT_TRUE(ReadImage(FileImage(SampleModel()), read, "MHA"));
    EXPECT_EQ(NameView(read.textures[0].name), "MHA_DEFAULT");
    EXPECT_EQ(NameView(read.textures[0].storedName), "DEFAULT");
    EXPECT_EQ(NameView(read.textures[1].name), "");
    // The stored name is what goes back into a file.
    EXPECT_EQ(FileImage(read), FileImage(SampleModel()));
}

TEST(ObjectModelFile, RepeatedTexturesMergeAndListsAreSorted) {
    ObjectModel model = SampleModel();
    // The two spellings of "rim" have equal flags and are compared without regard to case, so they
    // become one entry. Texture indices therefore shift, and surface 2 has to move from texture 2
    // to the merged one.
    model.textures = {Texture("glassALPHA"), Texture("rim"), Texture("RIM"), Texture("meshATEST"),
                      Texture("rim", kTexturePlainColour)};
    // Surface k uses texture k; mapping k shows surface k on both sides.
    model.surfaces = {Surface("S0", 0), Surface("S1", 1, kSurfaceOwnTexture), Surface("S2", 2),
                      Surface("S3", 3), Surface("S4", 4)};
    model.mappings.clear();
    for (int32_t s = 0; s < 5; ++s)
        model.mappings.push_back(Mapping(("M" + std::to_string(s)).c_str(), 3, s, s));
    ObjectModel read;
    ASSERT_TRUE(ReadImage(FileImage(model), read));

    // "RIM" merged into "rim" (the plain-colour "rim" differs in flags), then alpha classes in order.
    std::vector<std::string> textures;
    for (const ModelTextureRef& t : read.textures) textures.emplace_back(NameView(t.name));
    EXPECT_EQ(textures, (std::vector<std::string>{"rim", "rim", "meshATEST", "glassALPHA"}));
    EXPECT_EQ(read.textures[1].flags, kTexturePlainColour);
    // Surfaces by texture, one that keeps its own texture before one that may take a skin.
    std::vector<std::string> surfaces;
    for (const ModelSurface& s : read.surfaces) surfaces.emplace_back(NameView(s.name));
    // S1 and S2 share the merged texture 0, and S1 comes first because it keeps its own texture.
    // S4 uses texture 1, S3 texture 2 and S0 texture 3.
    EXPECT_EQ(surfaces, (std::vector<std::string>{"S1", "S2", "S4", "S3", "S0"}));
    EXPECT_EQ(read.surfaces[0].texture, 0);
    EXPECT_EQ(read.surfaces[1].texture, 0);
    // Mappings follow their surfaces.
    for (size_t m = 0; m < read.mappings.size(); ++m) {
        // The digit in the names links the pairs: mapping "M3" must still show surface "S3"
        // although that surface is now at index 3 by sorting and others have moved. Comparing
        // names makes the check independent of where either entry ended up.
        const std::string_view surface = NameView(read.surfaces[read.mappings[m].plainSurface].name);
        EXPECT_EQ(surface.substr(1), NameView(read.mappings[m].name).substr(1)) << m;
    }
    // A sorted model reads back unchanged.
    ObjectModel again;
    ASSERT_TRUE(ReadImage(FileImage(read), again));
    ExpectSameModel(again, read);
}

TEST(ObjectModelFile, TextureAlphaClasses) {
    // The class comes from the end of the name in either case, so "paintALPHAx" is 0, and so is a
    // name that is nothing but the suffix. A leading "s_" lifts the blended class from 2 to 3 but
    // leaves the alpha-test class at 1.
    const std::vector<std::pair<const char*, int32_t>> cases = {
        {"ALPHA", 0},      {"glass", 0},         {"fenceATEST", 1},  {"treeatest", 1},
        {"glassALPHA", 2}, {"smokeALP15", 2},    {"lensALP24", 2},   {"s_skyALPHA", 3},
        {"S_envalp24", 3}, {"s_plate_atest", 1}, {"paintALPHAx", 0},
    };
    for (const auto& [name, alphaClass] : cases)
        EXPECT_EQ(TextureAlphaClass(Texture(name)), alphaClass) << name;
}

TEST(ObjectModelFile, KindRepairs) {
    // A near wheel part loses the triangles drawn with its disc surface, and no surface takes a skin.
    ObjectModel part = SampleModel();
    part.type = kModelTypeNearWheelPart;
    part.surfaces[0] = Surface("Disc", 0);
    part.surfaces[0].uExtent = 10;
    // Triangle 0 has part 0, which leads through mapping 0 to the disc and is dropped. The
    // sample's second triangle and this one have part 1, so two of the three remain.
    part.triangles.push_back({0, 0, 1, 1, 0, 0, {0, 1, 3}});
    ObjectModel read;
    ASSERT_TRUE(ReadImage(FileImage(part), read));
    ASSERT_EQ(read.triangles.size(), 2u);
    EXPECT_EQ(read.triangles[0].part, 1);
    EXPECT_EQ(read.triangles[1].part, 1);
    for (const ModelSurface& surface : read.surfaces) EXPECT_TRUE(surface.flags & kSurfaceOwnTexture);
    // The disc is found through its mapping because sorting may have moved the surface. Its extent
    // of 10 comes back as 64.
    const ModelSurface& disc = read.surfaces[read.mappings[0].plainSurface];
    EXPECT_EQ(NameView(disc.name), "Disc");
    EXPECT_EQ(disc.uExtent, 64);

    // An interior mirror never takes a skin.
    ObjectModel mirror = SampleModel();
    mirror.subModels[0].type = kModelTypeInteriorMirror;
    mirror.subModels[0].surfaces[0].flags = 0;
    ASSERT_TRUE(ReadImage(FileImage(mirror), read));
    EXPECT_TRUE(read.subModels[0].surfaces[0].flags & kSurfaceOwnTexture);

    // An old wheel whose first texture has no name is the plain shiny rim.
    ObjectModel wheel = SampleModel();
    // The first texture is now the unnamed one. The rename depends on the kind passed to the
    // reader: version 250 and the current version both give "WHEEL" for a wheel, while kind 0
    // leaves the name empty.
    wheel.textures = {Texture(""), Texture("DEFAULT", kTexturePlainColour)};
    ASSERT_TRUE(ReadImage(FileImage(wheel, 250), read, nullptr, kModelKindWheel));
    EXPECT_EQ(NameView(read.textures[0].name), "WHEEL");
    EXPECT_EQ(NameView(read.parts.entries[0].name), "M2spoke");
    ASSERT_TRUE(ReadImage(FileImage(wheel, kObjectModelVersion), read, nullptr, kModelKindWheel));
    EXPECT_EQ(NameView(read.textures[0].name), "WHEEL");
    ASSERT_TRUE(ReadImage(FileImage(wheel, kObjectModelVersion), read, nullptr, 0));
    EXPECT_EQ(NameView(read.textures[0].name), "");
}

TEST(ObjectModelFile, OldFilesHaveOnlyTheMainPartName) {
    std::vector<uint8_t> image = FileImage(SampleModel(), kFirstVersionWithPartNames);
    ObjectModel read;
    ASSERT_TRUE(ReadImage(image, read));
    EXPECT_EQ(NameView(read.partNames[1]), "door");
    // An older file has no names: the same record without them reads the same.
    ObjectModel model = SampleModel();
    DataFile stream;
    test::TempFolder folder;
    const std::string path = folder / "old.vob";
    ASSERT_TRUE(
        CreateDataFile(stream, nullptr, path.c_str(), kObjectModelMagic, kFirstVersionWithPartNames - 1));
    model.subModels.clear();
    // Passing false leaves the part names out, as a file of the version before they were
    // introduced needs.
    model.Write(stream, false);
    ASSERT_TRUE(CloseDataFile(stream));
    // read still holds "door" from the first image, so the empty name checked below also shows
    // that nothing from the earlier model survives a successful load.
    ASSERT_TRUE(read.LoadFile(nullptr, path.c_str(), false, nullptr));
    EXPECT_EQ(NameView(read.partNames[0]), "main");
    EXPECT_EQ(NameView(read.partNames[1]), "");
}

TEST(ObjectModelFile, LoadFileKeepsTheModelWhenItFails) {
    test::TempFolder folder;
    ObjectModel model = SampleModel();
    EXPECT_FALSE(model.LoadFile(nullptr, (folder / "missing.vob").c_str(), false, nullptr));
    std::vector<uint8_t> image = FileImage(SampleModel());
    // With a single byte missing, almost the whole record parses before the failure, which is the
    // hardest case for keeping the old model intact.
    image.resize(image.size() - 1);
    folder.Write("short.vob", std::string(image.begin(), image.end()));
    EXPECT_FALSE(model.LoadFile(nullptr, (folder / "short.vob").c_str(), false, nullptr));
    ExpectSameModel(model, SampleModel());

    // Ignoring the rotation clears the top record's angles and mirrored copy, not its sub-models'.
    ObjectModel turned = SampleModel();
    turned.flags |= kModelMirroredCopy;
    turned.subModels[0].rotation = {5, 6, 7, 8};
    folder.Write("turned.vob", [&] {
        const std::vector<uint8_t> bytes = FileImage(turned);
        return std::string(bytes.begin(), bytes.end());
    }());
    ASSERT_TRUE(model.LoadFile(nullptr, (folder / "turned.vob").c_str(), true, nullptr));
    // The sample's rotation is 100, 200, 300, 7. The first three values are the angles and are
    // cleared; the fourth is kept.
    EXPECT_EQ(model.rotation, (std::array<uint16_t, 4>{0, 0, 0, 7}));
    EXPECT_FALSE(model.flags & kModelMirroredCopy);
    EXPECT_EQ(model.subModels[0].rotation, (std::array<uint16_t, 4>{5, 6, 7, 8}));
}

TEST(ObjectModelOperations, MirroringTwiceGivesTheModelBack) {
    ObjectModel model = SampleModel();
    // This mapping shows surface 1, whose texture is unnamed and not plain colour, so Mirror
    // treats its picture as an ordinary one.
    model.mappings.push_back(Mapping("SKIN_TOP", 5, 1, 1));
    model.mappings.back().rotation = 30;
    model.Mirror();
    EXPECT_EQ(model.points[0].position.x, -kFixedOne);
    EXPECT_EQ(model.position.x, -kFixedOne);
    // Negating x turns a triangle inside out, so its last two corners change places to keep the
    // same side facing outwards.
    EXPECT_EQ(model.triangles[0].corners, (std::array<uint16_t, 3>{0, 2, 1}));
    // A mapping of an ordinary texture turns its u range and rotation.
    EXPECT_EQ(model.mappings[2].rotation, -30);
    EXPECT_EQ(model.mappings[2].uMin, kFixedOne);
    EXPECT_EQ(model.subModels[0].position.x, 0);
    model.Mirror();
    // The expected model is built afresh instead of copied beforehand, so both Mirror calls are
    // checked against values they never touched.
    ExpectSameModel(model, [] {
        ObjectModel original = SampleModel();
        original.mappings.push_back(Mapping("SKIN_TOP", 5, 1, 1));
        original.mappings.back().rotation = 30;
        return original;
    }());
}

TEST(ObjectModelOperations, MirroringKeepsSpecialAndPlainColourPicturesTheRightWayRound) {
    ObjectModel model = SampleModel();
    model.textures[1] = Texture("s_plate");
    model.mappings[1] = Mapping("PLATE", 2, 1, 1);
    // The range from -1/4 to 1/2 is uneven on purpose. For an "s_" texture the ends are negated
    // and also swapped, giving -1/2 to 1/4, so the range still runs upwards and the picture is not
    // reversed.
    model.mappings[1].uMin = -kFixedOne / 4;
    model.mappings[1].uMax = kFixedOne / 2;
    model.mappings[0] = Mapping("SIDE", 3, 0, 1);
    model.Mirror();
    EXPECT_EQ(model.mappings[1].uMin, -kFixedOne / 2);
    EXPECT_EQ(model.mappings[1].uMax, kFixedOne / 4);
    EXPECT_EQ(model.mappings[0].plainSurface, 1); // plain colour: the sides change places
    EXPECT_EQ(model.mappings[0].mirroredSurface, 0);
}

TEST(ObjectModelOperations, FixMirroredTrianglesMovesWrongSideTriangles) {
    ObjectModel model = SampleModel();
    model.triangles[1].flags = kTriangleWrongSide;
    // Each corner changes side and then the last two swap. 1, 2 and mirrored 3 become mirrored 1,
    // mirrored 2 and 3, and after the swap mirrored 1, 3 and mirrored 2.
    model.triangles[1].corners = {1, 2, kCornerMirroredSide | 3};
    model.triangles[1].part = 1; // mapping U_LAMP, projection 2
    // A range from 0 to 1 makes the change visible, since it turns into -1 to 0. The default range
    // would look the same afterwards.
    model.mappings[1].uMin = 0;
    model.subModels.push_back(model.subModels[0]);
    // Whole symmetry flips the x of the sub-model's points, while position symmetry flips only the
    // x of its position. The two sub-models separate these cases.
    model.subModels[0].symmetry = kSymmetryWhole;
    model.subModels[0].points[1].position.x = kFixedOne;
    model.subModels[1].symmetry = kSymmetryPosition;
    model.subModels[1].position.x = kFixedOne / 4;
    model.FixMirroredTriangles();
    EXPECT_EQ(model.triangles[1].corners,
              (std::array<uint16_t, 3>{kCornerMirroredSide | 1, 3, kCornerMirroredSide | 2}));
    EXPECT_EQ(model.triangles[0].corners, (std::array<uint16_t, 3>{0, 1, 2}));
    EXPECT_EQ(model.mappings[1].uMin, -kFixedOne);
    EXPECT_EQ(model.mappings[1].uMax, 0);
    EXPECT_EQ(model.mappings[1].mirrored, 0);
    EXPECT_EQ(model.subModels[0].points[1].position.x, -kFixedOne);
    EXPECT_EQ(model.subModels[1].position.x, -kFixedOne / 4);
}

TEST(ObjectModelOperations, ClockFacesFollowTheDashboard) {
    ObjectModel model = SampleModel();
    model.textures[1] = Texture("S_CLOCK");
    model.subModels[0].textures[0] = Texture("s_clock_white");
    model.SetClockFace(3);
    EXPECT_EQ(NameView(model.textures[1].name), "s_clock_sport");
    EXPECT_EQ(NameView(model.subModels[0].textures[0].name), "s_clock_sport");
    EXPECT_EQ(NameView(model.textures[0].name), "DEFAULT");
    model.SetClockFace(7);
    // The sport face set by 3 has to be in place after 7 as well.
    EXPECT_EQ(NameView(model.textures[1].name), "s_clock_sport");
}

TEST(ObjectModelOperations, BoundingSphereCoversMirroredTwins) {
    ObjectModel model = SampleModel();
    FixedVec3 centre;
    int32_t radius = 0;
    model.ComputeBoundingSphere(centre, radius);
    // Points 0-3 with the twins of 0-2: x -1..1, y -1..1, z -1..1.
    EXPECT_EQ(centre, (FixedVec3{0, 0, 0}));
    EXPECT_EQ(radius, IntLength3D(kFixedOne, kFixedOne, kFixedOne));
    // Only points used by triangles count. Without triangle 0, point 0 and its twin drop out and
    // points 1 to 3 are left, with x from -1 to 1/2, so the centre is at -1/4. The y and z ranges
    // are still -1 to 1.
    model.triangles.erase(model.triangles.begin());
    model.ComputeBoundingSphere(centre, radius);
    EXPECT_EQ(centre, (FixedVec3{-kFixedOne / 4, 0, 0}));
    // The points are still there, but with no triangle using them both the centre and the radius
    // are zero.
    model.triangles.clear();
    model.ComputeBoundingSphere(centre, radius);
    EXPECT_EQ(centre, kZeroFixedVec);
    EXPECT_EQ(radius, 0);
}

TEST(ObjectModelOperations, ReplicatedCopiesTurnAboutTheAxisAndRestore) {
    // Replicate turns the points with the trig tables, so they have to be built first.
    BuildTrigTables();
    ObjectModel model;
    model.points = {{0, 0, {kFixedOne, 0, 0}}, {0, 0, {0, kFixedOne, 0}}, {0, 0, {0, 0, kFixedOne}}};
    model.triangles = {{0, 0, 0, 1, 0, 0, {0, 1, kCornerMirroredSide | 2}}};
    // The angle is the whole sweep, shared among the copies: 2 pi over 4 copies is a quarter turn
    // each. Point 0 lies on the x axis, which is the axis of the turn.
    ASSERT_TRUE(model.Replicate(4, 6.2831853f));
    ASSERT_EQ(model.points.size(), 12u);
    ASSERT_EQ(model.triangles.size(), 4u);
    // Copy 1 is a quarter turn: +y goes to +z.
    EXPECT_NEAR(model.points[4].position.z, kFixedOne, 8);
    EXPECT_NEAR(model.points[4].position.y, 0, 8);
    // The point on the axis is shared; the mirrored-side corner starts in the second copy.
    for (int32_t k = 0; k < 4; ++k) {
        const auto& corners = model.triangles[k].corners;
        EXPECT_EQ(corners[0], kCornerOnAxis | 0) << k;
        EXPECT_EQ(corners[1], 1 + 3 * k) << k;
        // A mirrored-side corner belongs to the next copy. Copy 0 refers to point 5, and copy 3
        // would refer to 14, which wraps round to point 2 of the first copy and closes the ring.
        EXPECT_EQ(corners[2], kCornerMirroredSide | ((2 + 3 + 3 * k) % 12)) << k;
    }
    model.RestoreReplicated();
    EXPECT_EQ(model.points.size(), 3u);
    // The original corners come back too, including corner 0 without its axis flag.
    EXPECT_EQ(model.triangles[0].corners, (std::array<uint16_t, 3>{0, 1, kCornerMirroredSide | 2}));
    // Copies that would not fit the corner indices are refused.
    model.points.resize(5000);
    // Four copies of 5000 points make 20000. A corner is 16 bits and also holds the side and axis
    // flags, so such indices do not fit. The refusal has to come before anything is changed, hence
    // the check of the size afterwards.
    EXPECT_FALSE(model.Replicate(4, 1.0f));
    EXPECT_EQ(model.points.size(), 5000u);
}

} // namespace
} // namespace qv
