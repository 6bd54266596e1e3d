// Panels (world object type 8): flat vertical polygon meshes in the plane
// through the object's position along its heading, drawn with one world
// material. Walls, fences, signs and barriers, visible from one side or both.
//
// Panels are also the cross-sections that curved surfaces are lofted between:
// a surface reads its curves' end points from two panels through the point
// queries below. A panel can be stretched between two other panels (linked):
// its end points are then the tagged points of those panels.
//
// Panel record (after the common object record; docs/world-format.md):
//   u8 flags, u8 end tag, i16 material, [f32 skipped, when flags bit 1],
//   f32 heading, u8 point count, u8 triangle count, u8 link tag 1,
//   u8 link tag 2, [i16 linked panel 1, i16 linked panel 2, when linked],
//   per point: i32 height, i32 offset (16.16), f32 curve gradient,
//     f32 curve side angle, u8 tag, 3 x u8 kept;
//   per triangle: 3 x u8 point numbers, u8 flags.
//
// Main thread only.
#pragma once

#include "world/world_object.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

struct TrackMaterial;

// Panel flags.
inline constexpr uint8_t kPanelLinked = 0x01;     // stretched between two other panels
inline constexpr uint8_t kPanelExtraFloat = 0x02; // the record holds a float that is skipped
inline constexpr uint8_t kPanelTextured = 0x08;
inline constexpr uint8_t kPanelSideBits = 0xE0; // cleared before the triangles set their sides
// The two sides a triangle can face (also panel flags: some triangle faces it).
inline constexpr uint8_t kPanelSideLeft = 0x40;  // towards (-sin heading, cos heading)
inline constexpr uint8_t kPanelSideRight = 0x80; // towards (sin heading, -cos heading)

// Point tags: any non-zero tag marks an edge point that linked panels and
// curved surfaces can refer to.
inline constexpr uint8_t kPanelTagNone = 0;
inline constexpr uint8_t kPanelTagLow = 1;  // snapped to the panel's smallest offset
inline constexpr uint8_t kPanelTagHigh = 2; // snapped to its largest offset

// Point walks of the queries: forwards in stored order, anything else backwards.
inline constexpr int32_t kPanelForwards = 1;

struct PanelPoint {
    int32_t height = 0;  // 16.16 metres above the world's zero level
    int32_t offset = 0;  // 16.16 metres along the panel's axis from its position
    float sideAngle = 0; // radians; for curved surfaces that start or end here
    float gradient = 0;  // rise per metre; for curved surfaces that start or end here
    uint8_t tag = kPanelTagNone;
    std::array<uint8_t, 3> kept{};
    uint16_t u = 0; // texture coordinates x 65535
    uint16_t v = 0;
};

struct PanelTriangle {
    std::array<uint8_t, 3> points{};
    uint8_t flags = 0; // kPanelSideLeft or kPanelSideRight: the side it faces
};

class PanelObject : public WorldObject {
public:
    using WorldObject::WorldObject;

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the panel's own record as Read takes it.
    void Write(DataFile& stream) const;
    void GetPlacement(FixedVec3& position, float& heading) const override;
    void SetPlacement(const FixedVec3& position, float heading) override;
    int32_t TypeId() const override { return WOT_PANEL; }
    void UpdateBounds() override;
    // Draws the triangles facing the camera's side of the panel, in one lit
    // colour: the material's base colour over its texture (textured panels)
    // or its lit colour. Nothing when the sphere is out of view.
    // (Drawing is the scene's: scene/world_object_drawing.cpp.)
    void Draw();
    // Takes the material and, for a linked panel, the two panels it is
    // stretched between. False when the material is not in the world's table,
    // a linked panel is not an earlier panel, or the panel's point count is not
    // the number of tagged points it takes from them.
    bool LinkObjects(World& world, int32_t selfIndex) override;

    bool IsLinked() const { return (panelFlags & kPanelLinked) != 0; }
    // The panel is stretched between `panel` and another.
    bool BuiltOn(const WorldObject& panel) const;
    int32_t PointCount() const { return static_cast<int32_t>(points.size()); }

    // Point queries of the curved surfaces: point i of a walk (see
    // kPanelForwards). Offsets and gradients are negated on a backward walk;
    // side angles are not. A point number outside the panel gives 0.
    int32_t GetPointHeight(int32_t direction, int32_t i) const;
    int32_t GetPointOffset(int32_t direction, int32_t i) const;
    float GetPointGradient(int32_t direction, int32_t i) const;
    float GetPointSideAngle(int32_t direction, int32_t i) const;
    uint8_t GetPointTag(int32_t direction, int32_t i) const;
    // The point's world position (16.16). A linked panel numbers its points
    // over the tagged points of its two panels. False, leaving `position`
    // unchanged, for a number beyond the points.
    bool GetPointPosition(int32_t direction, int32_t i, FixedVec3& position) const;

    // Gives panel 1's heading and points to this panel (a curved surface whose
    // panels share one profile). The caller checked that this panel holds at
    // least as many points.
    void CopyProfileFrom(const PanelObject& other);

    uint8_t panelFlags = 0;
    uint8_t endTag = 0; // kept
    uint16_t material = 0;
    float heading = 0; // radians; the panel's axis is (cos heading, sin heading, 0)
    uint8_t linkTag1 = 0;
    uint8_t linkTag2 = 0;
    uint16_t linkedIndex1 = 0; // world object indices of the panels a linked panel is stretched between
    uint16_t linkedIndex2 = 0;
    std::vector<PanelPoint> points;
    std::vector<PanelTriangle> triangles;

private:
    int32_t StoredIndex(int32_t direction, int32_t i) const;
    // Point n of a linked panel: the n-th tagged point of its two panels, and the panel it lies on.
    const PanelPoint* LinkedPoint(int32_t n, const PanelObject*& from) const;
    // The world position of a point that lies on panel `from`.
    static FixedVec3 PositionOnPanel(const PanelObject& from, const PanelPoint& point);
    void StretchBetweenLinkedPanels();
    void SetTextureCoordinates(int32_t offsetMin, int32_t offsetMax, int32_t heightMin, int32_t heightMax);

    World* world_ = nullptr; // the world whose material table holds `material`
    const PanelObject* linked1_ = nullptr;
    const PanelObject* linked2_ = nullptr;
};

// The number of points of `panel` that carry `tag`.
int32_t CountTaggedPoints(const PanelObject& panel, uint8_t tag);

} // namespace qv
