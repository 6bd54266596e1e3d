// What a car keeps for being drawn: its own model copy and node trees, the
// batched body meshes and lamp meshes, the undamaged shape the dents start
// from, and the fields the drawing fills every picture (transforms, lighting,
// shadow requests). The simulation never reads these; a car without graphics
// keeps them empty. Built by scene/car_model*.cpp, drawn by
// scene/car_drawing*.cpp, wheels by scene/car_wheel_model*.cpp and
// scene/wheel_drawing*.cpp, shadows by scene/car_shadows*.cpp.
//
// Main thread only.
#pragma once

#include "core/colours.h"
#include "core/fixed_point.h"
#include "core/float_math.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"
#include "gfx/transforms.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class Mesh;
struct BodyPose;
struct DriverAnimations;

// A car's hold on its driver's animations (scene/driver_animations.h): freed through the visual listener.
struct DriverAnimationsRelease {
    void operator()(DriverAnimations* animations) const;
};
struct CarSetup;
struct ColourConfig;
struct Material;
struct TextureObject;

// A driver's helmet skin "HEL_<skin>" as the helmet wears it
// (scene/helmet_model.cpp): environment-mapped and plain; none on a dedicated
// host or without a helmet.
struct HelmetTexture {
    Material* environmentMaterial = nullptr;
    Material* plainMaterial = nullptr;
    std::array<char, 20> name{};
    void Clear() { *this = HelmetTexture(); }
    void Load(const char* skin, int32_t skinTime);
    // The environment-mapped material takes the current environment picture.
    void ApplyEnvironment();
    // The picture the helmet's skin surfaces show; null for none.
    TextureObject* Texture() const;
};

// The lamp kinds, one LampGroup each.
enum LampKind : int32_t {
    LAMP_BRAKE = 0,
    LAMP_HEAD = 1,
    LAMP_TAIL = 2,
    LAMP_INDICATOR_LEFT = 3,  // parts at negative x
    LAMP_INDICATOR_RIGHT = 4, // parts at positive x
    LAMP_REAR_FOG = 5,
    LAMP_FRONT_FOG = 6,
    LAMP_REVERSE = 7,
    kLampGroupCount = 8,
};

// Which points of a lamp group's parts it takes.
enum LampSide : uint8_t {
    LAMP_SIDE_ALL = 0,
    LAMP_SIDE_NEGATIVE_X = 1,
    LAMP_SIDE_POSITIVE_X = 2,
};

inline constexpr int32_t kLampGroupParts = 4;

struct LampGroup {
    uint8_t side = LAMP_SIDE_ALL;
    uint8_t hasOwnTexture = 0; // a lamp part's material has a texture
    RgbColour colour;          // the definition's lamp colour
    // The named parts found in the car's model (its part table); null when absent.
    std::array<const ModelPart*, kLampGroupParts> parts{};
    Material* material = nullptr; // the first textured part's, else the plain white one
    Mesh* mesh = nullptr;         // "PRT<n>": one group per level; null when no part was found
};

// The undamaged shape of one level's node tree: its vertices' positions and
// normals and its children's positions (16.16).
struct UndamagedLevel {
    std::vector<FixedVec3> positions;
    std::vector<FixedVec3> normals;
    std::vector<FixedVec3> childPositions;
    bool made = false;
};

// The name tag waiting for the car's transparent pass (scene/name_tags.h);
// empty text = none.
struct CarNameTag {
    std::array<char, 64> text{}; // a name (24) with its note or lag figure, never cut
    int32_t codePage = 0;
    uint32_t colour = 0xFFFFFFFF;
    float x = 0, y = 0, z = 0; // view space of the pass, metres: the text's left, its top, the depth
    bool mirror = false;       // drawn in the mirror's flipped picture
};

// Slots of CarVisual::wheelPartNodes: x < 0, x = 0, x > 0, each plus 3 when y > 0.
inline constexpr int32_t kWheelPartSlots = 6;

struct CarVisual {
    // --- Model build (scene/car_model*.cpp) -------------------------------------------------
    // The car's own copy of its body model: texture names with the car's
    // skin, colours, plate mapping; its node trees point into it.
    std::unique_ptr<ObjectModel> model;
    // One tree per level (null past the model's level count); the level-0
    // tree's children carry the cockpit and wheel parts. Dents move them.
    std::array<std::unique_ptr<ModelNode>, kMaxModelLods> lodNodes;
    Mesh* bodyMesh = nullptr;   // "SOL<n>": the solid parts, one draw group per level
    Mesh* alphaMesh = nullptr;  // "ALP<n>": the blended parts; null when there are none
    Mesh* shadowMesh = nullptr; // level 1 in shadow form, with a kept vertex copy
    uint32_t meshGeneration = 0; // of the mesh registry the body and lamp meshes were made in
    std::array<LampGroup, kLampGroupCount> lamps{};
    // Level-0 children of kind 1 ([0]) and kind 5 ([1]) by their wheel's side.
    std::array<std::array<ModelNode*, kWheelPartSlots>, 2> wheelPartNodes{};
    uint8_t wheelMeshesBuilt = 0;
    uint32_t wheelMeshGeneration = 0; // of the mesh registry the wheels' shadow meshes were made in
    int32_t skinTimeStamp = 0;       // the skin's time in file minutes as known for the car, 0 none
    std::array<char, 24> skinName{}; // "<car code>_<skin>" as last set on the model's skin textures
    HelmetTexture helmetTexture;
    uint8_t helmetMissing = 0;
    int32_t helmetFlags = 0; // the helmet skin's time in file minutes as known for the car
    std::array<UndamagedLevel, kMaxModelLods> undamaged;
    const char* physicsStatus = nullptr; // of the collision mesh build

    // --- Drawing, refreshed every picture (scene/car_drawing*.cpp) --------------------------
    FixedTransform worldTransform = kIdentityFixedTransform;
    FixedTransform viewTransform = kIdentityFixedTransform;
    uint8_t drawWeight = 0;   // 4, 2 or 1; the race frame sums and clears them
    int32_t wantedInFull = 0; // came within the multiplayer draw distance
    Matrix4x4 worldMatrix;    // the body's device world matrix
    // First colour term 1, 1, 1, 0; lower and upper colours 1; direction (0, 0, 1).
    ShaderConstantBlock lightingBlock;
    std::array<float, 2> lightCoords{0.5f, 0.5f}; // across and along the path's environment image
    const TextureObject* shineTexture = nullptr;  // the world's environment textures
    int32_t pendingAlphaLod = -1;                 // the blended parts still to draw, -1 none
    std::array<uint8_t, 4> brakeDiscQuads{};      // per wheel: 0 none, 1 or 2 the winding
    CarNameTag nameTag;
    BodyPose* driverPose = nullptr; // null until drivers are posed, and for a car without a steering animation
    std::unique_ptr<DriverAnimations, DriverAnimationsRelease> driverAnimations;
    FixedTransform driverViewTransform = kIdentityFixedTransform;
    bool helmetDrawn = false; // the last picture drew the helmet, its centre at helmetPoint (world)
    FixedVec3 helmetPoint;

    // --- Shadows (scene/car_shadows*.cpp); the receiver lists are the car's ---------------
    int32_t sunShadowRequest = 0;
    int32_t groundShadowRequest = 0;
    std::array<uint8_t, 2> shadowMeshFlags{}; // body shadow mesh used, wheel meshes used
    FloatVec3 sunPoint;                       // metres
    FloatVec3 groundShadowPoint;              // metres
    float groundShadowFade = 1;
    float groundHeight = 0; // metres
};

// Colours the parts whose mapping shows a colour surface: a surface name
// whose first character is C, M, D or E (either case) and whose second is a
// digit 1-4 (k): C and M take colour k whole, D three fifths and E two fifths
// of its red, green and blue. Sub-models too (scene/car_model_colours.cpp).
void ApplyColoursToMaterials(ObjectModel& model, const std::array<RgbColour, 4>& colours);
// Marks the colours (1-4 as 0-3) that parts of the model and its sub-models show by that rule.
void FindColoursShown(const ObjectModel& model, std::array<bool, 4>& shown);

// --- Wheels (scene/car_wheel_model*.cpp, scene/wheel_drawing*.cpp) ---------------------------

// A point of an axle's wheel cross-section: lateral x from the wheel's
// mid-plane and radius y (metres).
struct WheelProfilePoint {
    float x = 0;
    float y = 0;
    std::array<float, 2> normal{};
    float v = 0; // texture row
    RgbColour colour;
    uint8_t kind = 0; // 0 rim, 1 bead, 2 sidewall and shoulder, 3 tread
    std::array<uint8_t, 2> neighbours{};
    float weight = 1;
};

// A band of the revolved wheel between two profile points.
struct WheelProfileRing {
    int32_t a = 0;
    int32_t b = 0;
    std::array<float, 2> normal{};
    float apex = 0;  // where the band's line meets the wheel axis (lateral x)
    float slope = 0; // signed: positive when the band rises from a to b
};

// An axle's drawing state: its wheel profile and the rim nodes built from it.
struct CarAxleVisual {
    std::vector<WheelProfilePoint> profile;
    std::vector<WheelProfileRing> rings;
    std::unique_ptr<ModelNode> rimNode;    // the rim model, built for the axle
    std::unique_ptr<ModelNode> barrelNode; // the rim barrel turned from the profile
    int32_t boundingRadius = 0;            // 16.16
    int32_t sideSize = 0;                  // 16.16
    int32_t tyreKind = 0;                  // the row of the tyre texture
    uint8_t road = 0;
    uint8_t rimModelAlways = 0;
};

// A wheel's drawing state, written by the wheel drawing every picture.
struct CarWheelVisual {
    Matrix4x4 worldMatrix;                  // steered, not spinning; read by the shadow casters
    std::array<FixedVec3, 4> discCorners{}; // the brake disc quad, view axes
    uint32_t discColour = 0;
    Mesh* shadowMesh = nullptr; // "WHL<n>"
};

} // namespace qv
