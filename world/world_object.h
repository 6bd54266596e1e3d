// World objects: everything placed on a track that is not the road mesh itself
// (placed shapes, panels, curved driving surfaces, trees, figures, crowds,
// cloth, trackside cameras, areas and the start grid).
//
// They share one abstract base with eleven virtual operations and are created
// from the world file by one factory, CreateWorldObject, which reads the
// common part of an object record and lets the object's class read the rest.
// The world owns every object; deleting one through the base runs the class's
// destructor, which frees what the object owns (the record's `Destroy`).
//
// Object record, version 251 (version 250 in docs/world-format.md):
//   u8 type, u8 record flags (bit 2 copied into the object's flags, bit 7 a
//   configuration mask follows), u8 radius byte, u8 reserved,
//   [u32 configuration mask], [i32 x, i32 y (16.16) - not for curved
//   surfaces], then the type's own record.
//
// Main thread only.
#pragma once

#include "core/fixed_point.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qv {

struct DataFile;
struct ProbeRecord;
class World;

// The type byte of an object record and `TypeId`. Types 0 to 3 and 12 do not exist.
enum WorldObjectType : int32_t {
    WOT_PLACED = 4,
    WOT_STATIC_SHAPE = 5,
    WOT_HUMAN_FIGURE = 6,
    WOT_AREA = 7,
    WOT_PANEL = 8,
    WOT_CURVED_SURFACE = 9,
    WOT_CAMERA = 10,
    WOT_TREE = 11,
    WOT_CROWD = 13,
    WOT_CLOTH = 14,
    WOT_START_GRID = 15,
};
inline constexpr int32_t kWorldObjectTypeCount = 16;

inline constexpr int32_t kMaxWorldObjects = 16384;

// Configuration masks: bit n present in configuration n driven forwards, bit
// n + 16 driven reversed. Bits 0 and 16 (no configuration selected) are set
// in every mask read from a file.
inline constexpr uint32_t kAllConfigurations = 0xFFFFFFFFu;
inline constexpr uint32_t kNoConfigurationBits = 0x00010001u;

// Object flags.
inline constexpr uint8_t kObjectFlagBounds =
    0x04; // copied from the record; set by the simple types' UpdateBounds

// Record flags of the common record.
inline constexpr uint8_t kRecordFlagCopied = 0x04;
inline constexpr uint8_t kRecordFlagHasMask = 0x80; // version 251: a configuration mask follows
// Version 250.
inline constexpr uint8_t kOldRecordForwardMask = 0x01;
inline constexpr uint8_t kOldRecordReversedMask = 0x02;
inline constexpr uint8_t kOldRecordHasRadius = 0x80;

// The mask bit of a configuration (1-based; 0 when none is selected).
inline uint32_t ConfigurationMaskBit(int32_t configuration, bool reversed) {
    return 1u << ((configuration + (reversed ? 16 : 0)) & 31);
}

// The three bump cells a wheel hands to a surface probe: the bump word of the
// material it last touched, a blend weight and the bump height.
struct WheelBumpCells {
    uint32_t key = 0;
    int32_t weight = 0;
    int32_t height = 0;
};

class WorldObject {
public:
    WorldObject() = default;
    explicit WorldObject(const FixedVec3& position) : x(position.x), y(position.y) {}
    WorldObject(const WorldObject&) = delete;
    WorldObject& operator=(const WorldObject&) = delete;
    virtual ~WorldObject() = default;

    // The virtual operations in slot order (`Destroy` is the destructor). The
    // first, drawing, is the scene's: it draws each type by its type id
    // (scene/world_object_drawing.h).
    // True when the object's footprint meets the circle (16.16 centre and radius).
    virtual bool TouchesCircle(int32_t /*cx*/, int32_t /*cy*/, int32_t /*radius*/) const { return false; }
    // Tests the segment from `point` back along `vector`; true when a hit was
    // stored in `result`. Bodies pass no bump cells; wheels pass theirs.
    virtual bool ProbeCollision(const FixedVec3& /*point*/, const FixedVec3& /*vector*/,
                                ProbeRecord& /*result*/, WheelBumpCells* /*bumps*/) const {
        return false;
    }
    // Reads the type's own record. False refuses the world: the record is
    // damaged (a count, an index or a float that cannot be right) or the stream
    // ran out. Counts are checked against the bytes left before anything is
    // allocated.
    virtual bool Read(DataFile& stream, int32_t version) = 0;
    // Placement on the ground plane; objects without a heading of their own
    // are placed by their point alone and report heading 0.
    virtual void GetPlacement(FixedVec3& position, float& heading) const {
        position = {x, y, 0};
        heading = 0;
    }
    virtual void SetPlacement(const FixedVec3& position, float /*heading*/) {
        x = position.x;
        y = position.y;
    }
    virtual int32_t TypeId() const = 0;
    virtual bool IsMeshObject() const { return false; }
    virtual void UpdateBounds() = 0;
    // Solid objects enter the map squares' collision lists and the world's solid box.
    virtual bool IsSolid() const { return false; }
    // The lowest height the object reaches (16.16): here the bottom of its bounding sphere.
    virtual int32_t LowestZ() const {
        return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, int64_t{boundCentre.z} - boundRadius));
    }

    // Called by the loader once every object is read (`selfIndex` is this
    // object's index): objects that name other objects by index check them
    // and take their pointers. False refuses the world.
    virtual bool LinkObjects(World& /*world*/, int32_t /*selfIndex*/) { return true; }

    bool InConfiguration(uint32_t maskBit) const { return (configMask & maskBit) != 0; }
    // The box becomes the single point (x, y).
    void SetPointBox() {
        boxMinX = boxMaxX = x;
        boxMinY = boxMaxY = y;
    }
    bool BoxHolds(int32_t px, int32_t py) const {
        return boxMinX < px && px < boxMaxX && boxMinY < py && py < boxMaxY;
    }

    int32_t x = 0; // 16.16 position on the ground plane
    int32_t y = 0;
    FixedVec3 boundCentre;   // centre of the bounding sphere (UpdateBounds)
    int32_t boundRadius = 0; // 16.16; 0 for point-like objects
    uint8_t flags = 0;
    uint8_t radiusByte = 0; // round-obstacle radius in 1/100 m; 0 = not a round obstacle
    uint8_t noShadow = 0;   // takes no car shadows: never one of a car's near objects
    uint32_t configMask = kAllConfigurations;
    int32_t boxMinX = 0; // ground-plane box, 16.16
    int32_t boxMaxX = 0;
    int32_t boxMinY = 0;
    int32_t boxMaxY = 0;
    int32_t index = -1; // in the world's object list: the object's byte of the visibility maps
};

// Makes a new object of a type from its position (curved surfaces ignore it).
using WorldObjectCreator = std::unique_ptr<WorldObject> (*)(const FixedVec3& position);

// The class of each type number (world/world_object_types.cpp); null for a
// number no class answers to, and for any number outside 0..15.
WorldObjectCreator WorldObjectCreatorFor(int32_t type);

// Writes the common part of an object record in the newest form: the type,
// the record flags (bit 2 from the object's flags, bit 7 when its mask is not
// all ones), the radius byte, the mask when it is written, and the position
// (not for curved surfaces). The type's own Write follows it.
void WriteWorldObjectHeader(DataFile& stream, const WorldObject& object);

// Reads one object record: the common part, then the type's own record. Null
// for an unknown type, a damaged record or a stream that ran out; the caller
// refuses the world.
std::unique_ptr<WorldObject> CreateWorldObject(DataFile& stream, int32_t version);

} // namespace qv
