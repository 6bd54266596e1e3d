// The 3D object model: every shaped thing the program draws (car bodies and
// their parts, wheels, driver bodies, helmets, track objects) is a named tree of
// sub-models, each with 16.16 points, triangles, level-of-detail numbers, a part
// table (colours and mappings), textures, surfaces and mappings.
//
// Models come from KXEOBJ data files or are embedded in other files (the driver
// body file, car definitions, worlds) in the same record form. This unit holds
// the record, its reader (with the repairs for files of older versions) and
// writer, and the model-level operations other code calls. Building drawable
// nodes from a model and resolving its textures into materials belong to the
// graphics engine; the record only keeps a pointer to the node built from it
// and each surface a pointer to its resolved material.
//
// Positions are signed 16.16 metres with x to the right, y forward, z up;
// angles are 16-bit (65536 per turn).
//
// A triangle's corners are stored clockwise as seen from outside: the node
// builder walks them backwards, so a built triangle's (second - first) x
// (third - first) points out of the model, as the collision mesh expects.
//
// Main thread only.
#pragma once

#include "core/colours.h"
#include "core/fixed_point.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv {

struct DataFile;
struct Material;
struct Screen;
class ModelNode;
class RigidBody;

inline constexpr char kObjectModelMagic[] = "KXEOBJ";
inline constexpr int32_t kObjectModelVersion = 251; // the newest version read and the one written
// Files before this version hold no part names.
inline constexpr int32_t kFirstVersionWithPartNames = 249;
// Files before this version go through the repairs of old files.
inline constexpr int32_t kFirstUnrepairedVersion = 252;

inline constexpr int32_t kMaxModelLods = 4;
// Sub-models nest at most this deep below the top record; a deeper file is damaged.
inline constexpr int32_t kMaxSubModelDepth = 8;
inline constexpr int32_t kModelPartNameCount = 32;

// Kinds passed to ObjectModel::Read by the caller.
inline constexpr int32_t kModelKindWheel = 2;

// Model flags.
inline constexpr uint16_t kModelMirroredCopy = 0x0001;       // also build a copy mirrored at x = 0
inline constexpr uint16_t kModelNoGroupData = 0x0040;        // the file holds no per-group data
inline constexpr uint16_t kModelLightNamesRepaired = 0x0080; // the old light-name repair is done
inline constexpr uint16_t kModelInitialFlags = 0x0022;

// Model types (a sub-model's type is also the kind of the node built from it).
inline constexpr uint8_t kModelTypeNearWheelPart = 1; // drawn with its wheel, near the camera
inline constexpr uint8_t kModelTypeSteeringWheel = 2;
inline constexpr uint8_t kModelTypeCockpitPart = 3;
inline constexpr uint8_t kModelTypeOldCockpitPart = 4; // read as a cockpit part mirrored as a whole
inline constexpr uint8_t kModelTypeWheelPart = 5;      // drawn with its wheel up to 32 m
// Empty records that mark where a car takes its aerodynamic forces.
inline constexpr uint8_t kModelTypeRearWing = 6;
inline constexpr uint8_t kModelTypeFrontWing = 7;
inline constexpr uint8_t kModelTypeUnderbody = 8;
inline constexpr uint8_t kModelTypeAeroBody = 9;
inline constexpr uint8_t kModelTypeInteriorMirror = 10;

// Symmetry of a sub-model when its parent is mirrored.
inline constexpr uint8_t kSymmetryNone = 1;
inline constexpr uint8_t kSymmetryWhole = 2;    // mirrored as a whole
inline constexpr uint8_t kSymmetryPosition = 3; // only its position is mirrored

// Point flags.
inline constexpr uint8_t kPointMirrored = 0x01;     // the point also exists mirrored at -x
inline constexpr uint8_t kPointSharedMirror = 0x02; // both sides share one built vertex
inline constexpr uint8_t kPointDarkenMask = 0xC0;   // darkens the built vertices

// Triangle flags.
inline constexpr uint8_t kTriangleMirrored = 0x01;  // also drawn mirrored at -x
inline constexpr uint8_t kTriangleWrongSide = 0x10; // stored on the wrong side (see FixMirroredTriangles)

// Corner bits.
inline constexpr uint16_t kCornerPointMask = 0x3FFF;
inline constexpr uint16_t kCornerOnAxis = 0x4000;       // replicated copies only
inline constexpr uint16_t kCornerMirroredSide = 0x8000; // the point's mirrored side

// Part colour flags.
inline constexpr uint8_t kPartColourUnlit = 0x01;
inline constexpr uint8_t kPartColourUpNormal = 0x04;

// Texture flags.
inline constexpr uint8_t kTexturePlainColour = 0x01; // named after the car: its skin or colour texture

// Surface flags.
inline constexpr uint8_t kSurfaceOwnTexture = 0x01;    // keeps its own texture, never takes a skin
inline constexpr uint8_t kSurfaceDrawGroupMask = 0xE0; // passed on to draw groups
inline constexpr uint8_t kSurfaceMayTakeSkin = 0x40;   // set when materials are resolved
inline constexpr uint8_t kSurfacePlainColour = 0x80;   // set when materials are resolved

inline constexpr int32_t kMaxProjectionType = 6;
inline constexpr int32_t kTextureOrientationCount = 8;
inline constexpr int32_t kMaxTriangleVariant = 31;
inline constexpr uint32_t kAllVariants = 0xFFFFFFFFu;
// The most a model's collision mesh may hold.
inline constexpr int32_t kMaxPhysicsMeshPoints = 24;
inline constexpr int32_t kMaxPhysicsMeshTriangles = 42;

// Sizes of the records in a file.
inline constexpr size_t kModelPartBytes = 16;
inline constexpr size_t kModelPointBytes = 16;
inline constexpr size_t kModelTriangleBytes = 12;
inline constexpr size_t kModelTextureBytes = 20;
inline constexpr size_t kModelSurfaceBytes = 24;
inline constexpr size_t kModelMappingBytes = 44;

template <size_t N> using ModelName = std::array<char, N>;

// The text of a fixed name field: up to its first zero byte, never past its end.
template <size_t N> std::string_view NameView(const ModelName<N>& name) {
    size_t length = 0;
    while (length < N && name[length] != '\0') ++length;
    return {name.data(), length};
}
// Copies at most N - 1 characters and zero-fills the rest.
template <size_t N> void SetName(ModelName<N>& name, std::string_view text) {
    name.fill('\0');
    for (size_t i = 0; i < text.size() && i + 1 < N; ++i) name[i] = text[i];
}

struct ModelPoint {
    uint8_t flags = 0;
    uint8_t partIndex = 0; // the body part that moves the point when a skeleton is given
    FixedVec3 position;
};

struct ModelTriangle {
    uint8_t flags = 0;
    uint8_t variant = 0;   // bit number 0-31: used when the caller's variant mask has that bit
    uint8_t part = 0;      // entry within the selected group of the part table
    uint8_t smoothing = 1; // 0 flat, 1 normal, above 1 weighs the triangle more in vertex normals
    int8_t lod = 0;
    uint8_t group = 0; // drawing order: groups 0 to the model's group count - 1
    std::array<uint16_t, 3> corners{};
};

// An entry of the part table: the colour that lights its triangles and the mapping that textures them.
struct ModelPart {
    RgbColour colour;
    ModelName<10> name{};
    uint16_t mapping = 0;
};

// The part table: `groupCount` groups of `entriesPerGroup` entries; a caller
// selects one group (a car's variant) and triangles name an entry within it.
struct ModelNameTable {
    uint16_t groupCount = 0;
    uint16_t entriesPerGroup = 0;
    std::vector<ModelPart> entries; // groupCount x entriesPerGroup, group by group

    void Clear();
    // Replaces the table with the one at the stream's position. A table that
    // does not fit in the rest of the stream marks it failed and leaves the
    // table as it was.
    bool Read(DataFile& stream);
    void Write(DataFile& stream) const;
    ModelPart& Entry(int32_t group, int32_t index) { return entries[group * entriesPerGroup + index]; }
    const ModelPart& Entry(int32_t group, int32_t index) const {
        return entries[group * entriesPerGroup + index];
    }
};

struct ModelTextureRef {
    uint8_t flags = 0;
    std::array<uint8_t, 3> spare{}; // kept as read
    ModelName<16> storedName{};     // as the file holds it
    // The name used: the stored one, or for a plain colour with a car code
    // "<code>_<stored name>". Always terminated.
    ModelName<24> name{};
};

struct ModelSurface {
    ModelName<16> name{};
    uint8_t flags = 0;
    uint8_t orientation = 0;  // texture orientation 0-7
    uint8_t texture = 0;      // index into the texture list
    uint8_t materialByte = 0; // set by material resolution
    // Texture rectangle in 1/64 of the texture.
    uint8_t uExtent = 64;
    uint8_t vExtent = 64;
    uint8_t uOffset = 0;
    uint8_t vOffset = 0;
    Material* material = nullptr; // resolved by the graphics engine; not owned
};

// How texture coordinates are projected from positions (see gfx/model_mapping.h).
struct ModelMapping {
    ModelName<16> name{};
    uint8_t projection = 0; // 0-6
    uint8_t extra = 0;      // kept as read
    uint8_t mirrored = 0;   // work mark of FixMirroredTriangles and the node builder
    int8_t rotation = 0;    // degrees
    int32_t uMin = 0;
    int32_t uMax = 0;
    int32_t vMin = 0;
    int32_t vMax = 0;
    int32_t plainSurface = 0;    // surface of the plain side
    int32_t mirroredSurface = 0; // surface of the mirrored side
};

// The points and triangles set aside while a model holds replicated copies.
struct ReplicatedOriginal {
    int32_t copies = 0;
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
};

struct ObjectModel {
    ModelName<16> name{};
    uint8_t type = 0;
    uint8_t symmetry = kSymmetryNone;
    uint16_t lodCount = 1;
    uint16_t flags = kModelInitialFlags;
    uint16_t groupCount = 0;
    // LOD i is drawn from distance i - 1 (0 for LOD 0) up to distance i; whole metres in 16.16.
    std::array<int32_t, kMaxModelLods> lodDistances{};
    // Applied as Rz(rotation[2]) x Rx(rotation[0]) x Ry(rotation[1]); rotation[3] is kept as read.
    std::array<uint16_t, 4> rotation{};
    FixedVec3 position;
    ModelNameTable parts;
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    std::vector<ModelTextureRef> textures;
    std::vector<ModelSurface> surfaces;
    std::vector<ModelMapping> mappings;
    std::vector<ObjectModel> subModels;
    ModelNode* node = nullptr; // the node built from the model; not owned
    // Names of the body parts that points name; only in the top model of a file.
    std::array<ModelName<8>, kModelPartNameCount> partNames{};
    ReplicatedOriginal replicated;

    // Empties the record: type 0, symmetry 1, one LOD, the initial flags.
    void Init();
    void Free() { Init(); }

    // Reads a KXEOBJ file. False when it cannot be opened, is of a later
    // version or is damaged; the model is then unchanged. Open and header
    // failures are shown over `screen` by the data-file layer; a damaged body is
    // shown as the file that could not be opened. With `ignoreRotation` the top
    // record's first three rotation angles read as 0 and its mirrored-copy flag
    // is cleared. `carCode` (or null) prefixes plain-colour texture names.
    bool LoadFile(Screen* screen, const char* path, bool ignoreRotation, const char* carCode);
    // Reads one model record (and its sub-models) at the stream's position; the
    // reader of embedded models too. `kind` 2 is a wheel. False, with the stream
    // marked failed and the model unchanged, when the record is damaged: a count
    // or list that does not fit in the rest of the stream, an index outside what
    // it indexes, a LOD count outside 1-4, or sub-models nested too deep.
    bool Read(DataFile& stream, int32_t version, bool ignoreRotation, int32_t kind, bool readPartNames,
              const char* carCode);
    // Writes the record and its sub-models in the form of kObjectModelVersion.
    void Write(DataFile& stream, bool writePartNames) const;
    bool SaveFile(Screen* screen, const char* path) const;

    // The sorting the reader applies: repeated textures merged, textures in
    // alpha-class order and surfaces by texture, each list carrying its users
    // along. A writer applies it first so the file reads back unchanged.
    void NormaliseLists();

    // Mirrors the model and its sub-models at x = 0.
    void Mirror();
    // Moves triangles stored on the wrong side to the mirrored side and mirrors
    // the sub-models that follow their parent's mirroring.
    void FixMirroredTriangles();
    // Gives every clock-face texture the face of dashboard kind 1-6, sub-models too.
    void SetClockFace(int32_t kind);
    // Holds `copies` copies of the points and triangles, copy k turned about the
    // x axis by k x angle / copies (radians). False (and nothing changed) when the
    // copies would not fit the 14-bit corner indices.
    bool Replicate(int32_t copies, float angle);
    void RestoreReplicated();
    // Centre of the bounding box of the points the triangles use (mirrored twins
    // included) and half its diagonal; (0, 0, 0) and 0 without triangles.
    void ComputeBoundingSphere(FixedVec3& centre, int32_t& radius) const;
    // Replaces the body's collision mesh with the lowest LOD of this model
    // (its own triangles of the variants in `variantMask`, mirrored copies
    // included), scaled: its corners become the contact points. Returns the
    // status text; the body is left without a mesh when the LOD has no
    // points or triangles, 25 points or more, or 43 triangles or more.
    const char* BuildPhysicsMesh(RigidBody& body, float scale, uint32_t variantMask) const;
};

// 0 none, 1 alpha-tested ("ATEST"), 2 blended ("ALPHA", "ALP15", "ALP24"), 3
// blended and special ("s_" names). Names of 5 characters or less have none.
int32_t TextureAlphaClass(const ModelTextureRef& texture);

// The names the graphics engine draws itself rather than loading a file:
// mirror, clock faces and number plates.
bool IsSpecialTextureName(std::string_view name);
bool IsClockFaceTextureName(std::string_view name);

} // namespace qv
