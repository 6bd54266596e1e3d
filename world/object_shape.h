// Object shapes: the reusable shapes of a world (an object model or a revolved
// shape) that placed objects and static shapes refer to by index.
//
// Shape record in the world file: u8 kind, u8 byte 1, u8 shape flags, u8 byte
// 3; f32 scale, stiffness, friction, damping, density; [two f32 skipped when
// shape flags bit 1]; u8 byte 24, u8 movable, u8 layout offer, u8 pit box;
// then an embedded object model record (kind 0) or a revolved shape record
// (kind 1).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace qv {

struct DataFile;
class ModelNode;
struct ObjectModel;
class RevolvedShape;
struct TrackMaterialTable;

enum ObjectShapeKind : uint8_t {
    SHAPE_OBJECT_MODEL = 0,
    SHAPE_REVOLVED = 1,
};

// Shape flags.
inline constexpr uint8_t kShapeBlendedFirst = 0x01; // blended parts go in the alpha pass's first list
inline constexpr uint8_t kShapeExtraFloats = 0x02;  // two more floats in the file

// Movable byte.
inline constexpr uint8_t kShapeStatic = 0;
inline constexpr uint8_t kShapeMovable = 1;
inline constexpr uint8_t kShapeMovableColliding = 2; // also collides with other bodies

struct ObjectShape {
    uint8_t kind = SHAPE_OBJECT_MODEL;
    uint8_t byte1 = 0; // kept
    uint8_t shapeFlags = 0;
    uint8_t byte3 = 0;   // kept
    float scale = 1;     // size factor; also the distance argument of the model's drawable
    float stiffness = 0; // contact values of a movable shape's body
    float friction = 0;
    float damping = 0;
    float density = 0;  // surface density for the body's mass properties
    uint8_t byte24 = 0; // kept
    uint8_t movable = kShapeStatic;
    uint8_t layoutOffer = 0;                 // non-zero: layouts may place this shape
    uint8_t pitBox = 0;                      // non-zero: placed in a speed-limit area, it marks a pit box
    std::unique_ptr<ObjectModel> model;      // kind 0
    std::unique_ptr<RevolvedShape> revolved; // kind 1
    std::unique_ptr<ModelNode> drawable;     // built for drawing moving bodies, null until then

    ObjectShape();
    ObjectShape(ObjectShape&&) noexcept;
    ObjectShape& operator=(ObjectShape&&) noexcept;
    ~ObjectShape();

    // Reads the record. False when it is damaged (an unknown kind, a float that
    // is not finite, a model or revolved shape its reader refuses) or the
    // stream ran out; the world is then refused.
    bool Read(DataFile& stream, int32_t version);
    // Writes the record as Read takes it (the two extra floats as zeros).
    void Write(DataFile& stream) const;
    // The model's name (kind 0) or the revolved shape's name (kind 1); empty
    // when the shape has neither.
    std::string_view GetName() const;
    // Builds the drawable at the origin at the shape's scale: the model's
    // first level, or the revolved shape at its ring count (textured, valid
    // to 64 m), its materials from the world's table.
    void BuildMesh(const TrackMaterialTable& materials, bool fourIndicesPerCell);
    void FreeMesh();
    // Frees the drawable and the model or the revolved shape.
    void Free();
};

} // namespace qv
