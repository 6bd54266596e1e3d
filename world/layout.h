// Layouts: objects a user adds to a loaded track on top of its own (cones,
// tyres and the other shapes the track offers), the markers that turn an open
// area into a timed course (a start position, a finish line, checkpoints 1 to
// 3) and circles that check the route (route checkers) or forbid an area
// (restricted areas).
//
// Every change reaches the world as a store packet (layout edit, type 45):
// the machine that edits sends it, and every machine, the sender included,
// applies it when it comes back through the store. The added objects are
// placed objects at the end of the world's object table; the circles and the
// markers derived from the added markers are kept here.
//
// LayoutObject, the 8-byte record of files, packets and replays
// (little-endian):
//   i16 X, i16 Y (1/16 m: the 16.16 position shifted right by 12),
//   i8 Z (1/4 m: round(height x 65536) >> 14, so heights are floored),
//   u8 flags, u8 object index (a shape; 0 a marker; 255 a circle),
//   u8 heading (round((heading + pi) x 256 / 2 pi) mod 256), or a route
//   checker's route index.
// Flags: plain object 0. Marker: 0x80 | half-width (0..15 m) << 2 | timing
// line (0 finish, 1..3 checkpoints); half-width 0 is the start position.
// Circle: 0x80 for a restricted area | radius (0..15 m) << 2 | marshal kind.
//
// Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "net/store_packets.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

class PlacedObject;

inline constexpr int32_t kMaxLayoutObjects = 512;
inline constexpr int32_t kMaxLayoutCircles = 96;
inline constexpr int32_t kMaxLayoutNameLength = 31;
inline constexpr uint8_t kLayoutMarkerIndex = 0;
inline constexpr uint8_t kLayoutCircleIndex = 255;
inline constexpr uint8_t kLayoutFlagMarker = 0x80; // also a circle's restricted-area bit
// The interface sound of a refused layout edit.
inline constexpr int32_t kLayoutRefusalSound = 3;

// What stands in a restricted area (its flags' low two bits).
enum MarshalKind : int32_t {
    MARSHAL_INVISIBLE = 0,
    MARSHAL_STANDING = 1,
    MARSHAL_POINT_LEFT = 2,
    MARSHAL_POINT_RIGHT = 3,
};

// Store packet types of layouts.
// (MPS_TRACK_LOADED, MPS_RACE_LENGTH, MPS_LAYOUT_OBJECT, MPS_LAYOUT_CHUNK: net/store_packets.h.)
inline constexpr uint8_t MPS_LAYOUT_LAPS = MPS_RACE_LAPS;
inline constexpr size_t kLayoutEditPacketSize = 12;
inline constexpr size_t kLayoutChunkPacketSize = 132;
inline constexpr int32_t kLayoutChunkRecords = 16;
inline constexpr int32_t kLayoutRecordSize = 8;

enum LayoutEditKind : uint8_t {
    LAYOUT_EDIT_ADD = 0,
    LAYOUT_EDIT_REMOVE = 1,
    LAYOUT_EDIT_CLEAR = 2,
};

enum LayoutState : int32_t {
    LAYOUT_NONE = 0,      // no layout loaded or known
    LAYOUT_UNCHANGED = 1, // loaded or saved
    LAYOUT_MODIFIED = 2,  // edited since
};

enum MarkerKind : int32_t {
    MARKER_NONE = 0,
    MARKER_START = 1,
    MARKER_FINISH = 2,
    MARKER_CHECKPOINT1 = 3,
    MARKER_CHECKPOINT2 = 4,
    MARKER_CHECKPOINT3 = 5,
};

struct LayoutObject {
    int16_t x = 0; // 1/16 m
    int16_t y = 0;
    int8_t z = 0; // 1/4 m
    uint8_t flags = 0;
    uint8_t index = 0;
    uint8_t heading = 0;

    friend bool operator==(const LayoutObject&, const LayoutObject&) = default;

    bool IsCircle() const { return index == kLayoutCircleIndex; }
    bool IsMarker() const { return index == kLayoutMarkerIndex && flags != 0; }
    bool IsRouteChecker() const { return IsCircle() && !(flags & kLayoutFlagMarker); }
    // Half-width of a marker, radius of a circle: whole metres.
    int32_t Size() const { return (flags >> 2) & 15; }

    // The 8 bytes as files and packets hold them, and back.
    void Pack(uint8_t* bytes) const;
    static LayoutObject Unpack(const uint8_t* bytes);

    // Packs an added object: a marker (start position or timing line) or a
    // plain object of its shape.
    static LayoutObject FromWorldObject(const PlacedObject& object);
    // Decodes the record and settles it on the surface under it (height,
    // pitch and roll from the surface); without 3D graphics (host level 2
    // and above) the decoded values stand. False when no surface lies within
    // reach: the decoded values are then in the outputs.
    bool ToPlacement(FixedVec3& point, float& height, float& heading, float& pitch, float& roll) const;
    // ToPlacement, then z 1/8 m above the settled height.
    bool ToDrawPoint(FixedVec3& point, float& heading) const;
};

// The record's encodings, on their own.
int16_t EncodeLayoutXY(int32_t fixed);
int8_t EncodeLayoutHeight(float metres);
uint8_t EncodeLayoutHeading(float radians);
float DecodeLayoutHeading(uint8_t byte);

struct LayoutCircle {
    LayoutObject record;
    FixedTransform transform; // the placed point; turned by the heading for a restricted area
};

// The circle of a record placed at `point` (16.16).
LayoutCircle MakeLayoutCircle(const LayoutObject& record, const FixedVec3& point);

struct TimingLine {
    FixedVec3 point;
    int32_t forwardX = 0; // (-sin h, cos h), 16.16
    int32_t forwardY = 0;
    int32_t acrossX = 0; // (cos h, sin h), 16.16
    int32_t acrossY = 0;
    int32_t halfWidth = 0; // 16.16; 0 when no marker set the line
};

struct LayoutMarkers {
    FixedVec3 startPosition;
    float startHeading = 0;
    bool hasStartPosition = false;
    std::array<TimingLine, 4> lines{}; // 0 the finish line, 1..3 the checkpoints
    int32_t timingLineCount = 0;       // 0 when the lines form no timed course
};

struct LayoutGlobals {
    std::array<LayoutCircle, kMaxLayoutCircles> circles{};
    int32_t circleCount = 0;
    LayoutMarkers markers;
    std::array<char, kMaxLayoutNameLength + 1> name{};
    int32_t state = LAYOUT_NONE;
    int32_t loadMark = 0; // the multiplayer game's layout-load mark: 2 while a layout is shared
};
extern LayoutGlobals g_layout;

// --- Markers ----------------------------------------------------------------------

int32_t GetMarkerKind(const PlacedObject& object);
// An added object already has the marker kind.
bool LayoutMarkerExists(int32_t kind);
// An added object is the start position (false without a world).
bool LayoutHasStartPosition();
int32_t CountRouteCheckers();
void ResetLayoutMarkers();
// Rebuilds the markers from the added objects; with `report`, tells what
// the course is ("Autocross : 2 checkpoints") or what it lacks.
void DeriveLayoutMarkers(bool report);
// Circles and markers gone (the world's added objects are its own to remove).
void ClearLayoutCircles();

// --- Adding and removing ------------------------------------------------------------

// Adds a record to the world (AddLayoutObject's refusals return false
// without a message). `own`: the record comes from this machine's edit, so an
// object that cannot stand where it is put is reported and its removal sent;
// `derive`: derive the markers after a marker. The out flags are only ever set.
bool AddLayoutObject(const LayoutObject& record, bool own, bool derive, bool* movableAdded,
                     bool* startPositionAdded, int32_t sender);
// The new object's body overlaps a movable object a layout may place.
bool LayoutObjectIntersects(PlacedObject& object);
// The layout edit packet (type 45) as it comes back through the store.
void ApplyLayoutEdit(const uint8_t* packet, size_t size, int32_t sender);
// Removes the first circle or added object whose record matches (Z not compared).
bool RemoveLayoutRecord(const LayoutObject& record);

// --- The store -------------------------------------------------------------------

// Where layout packets go: the program wires in the race's store loop
// (net/store_layout.h). Without it, as in tools that run no store loop,
// packets come back at once (the loop below).
class LayoutPacketSink {
public:
    virtual ~LayoutPacketSink() = default;
    // Appends a store packet to this machine's next store block.
    virtual void AddStorePacket(const uint8_t* packet, size_t size) = 0;
    // Sends the store block (`now`: at once).
    virtual void SendStoreFrame(bool now) = 0;
    // This machine's connection id as store packets name their sender.
    virtual int32_t OwnConnection() const = 0;
};
// Returns the sink it replaces; null restores the loop.
LayoutPacketSink* SetLayoutPacketSink(LayoutPacketSink* sink);
void AddLayoutStorePacket(const uint8_t* packet, size_t size);
void SendLayoutStoreFrame(bool now);
int32_t OwnLayoutConnection();
// Dispatch of the layout packets the race's store loop applies after its
// sender rule: 45 and 46 (46 also continues this machine's own transfer).
// False for any other type or a wrong size.
bool DispatchLayoutPacket(const uint8_t* packet, size_t size, int32_t sender);

} // namespace qv
