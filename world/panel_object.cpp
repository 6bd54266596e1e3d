/*
 * Loads flat vertical panels, ties them to their material and neighbours, and derives the geometry
 * that drawing and curved surfaces use. Read fills the points and triangles, LinkObjects then
 * resolves the material and the linked panels, and UpdateBounds works out position, offsets,
 * facing sides, bounds and texture coordinates from them. A linked panel copies from its two
 * source panels, so those must be up to date before its own UpdateBounds runs. The point queries
 * share one numbering, which can be walked in either direction.
 */
#include "world/panel_object.h"

#include "core/data_file.h"
#include "core/det_math.h"
#include "world/world.h"
#include "world/world_units.h"

#include <algorithm>
#include <utility>

namespace qv {

namespace {

// Sizes in the file, not in memory: four 4-byte values, a tag and 3 kept bytes make 20; three
// corner numbers and a flags byte make 4.
constexpr size_t kPanelPointBytes = 20;
constexpr size_t kPanelTriangleBytes = 4;

// A texture coordinate x 65535, rounded and kept modulo 65536 (coordinates beyond 1 wrap).
uint16_t WrappedCoordinate(float value) {
    // For example 1.5 becomes 98302 and is stored as 32766, while -0.25 becomes -16384 and is
    // stored as 49152.
    return static_cast<uint16_t>(std::llrint(value * 65535.0f));
}

int32_t Midpoint(int32_t a, int32_t b) {
    // The sum is taken in 64 bits so that two far positions cannot overflow; the shift rounds
    // down, so -3 and 0 give -2.
    return static_cast<int32_t>((int64_t{a} + b) >> 1);
}

// The difference of two positions; positions that far apart wrap as 32-bit sums do.
int32_t Difference(int32_t a, int32_t b) {
    return static_cast<int32_t>(int64_t{a} - b);
}

// The point (offset, 0, height) of a panel turned by its heading and placed at its position.
FixedVec3 PanelPlanePoint(const WorldObject& panel, float heading, int32_t offset, int32_t height) {
    FixedMat3 turn;
    FixedRotationZ(turn, RadiansToAngle(heading));
    FixedVec3 point;
    MulFixedMat3Vec(turn, {offset, 0, height}, point);
    // Only x and y are shifted by the panel's position, because point heights already count from
    // the world's zero level.
    point.x = static_cast<int32_t>(int64_t{point.x} + panel.x);
    point.y = static_cast<int32_t>(int64_t{point.y} + panel.y);
    return point;
}

} // namespace

int32_t CountTaggedPoints(const PanelObject& panel, uint8_t tag) {
    return static_cast<int32_t>(std::count_if(panel.points.begin(), panel.points.end(),
                                              [tag](const PanelPoint& p) { return p.tag == tag; }));
}

bool PanelObject::Read(DataFile& stream, int32_t /*version*/) {
    panelFlags = static_cast<uint8_t>(ReadDataU8(stream));
    endTag = static_cast<uint8_t>(ReadDataU8(stream));
    material = static_cast<uint16_t>(ReadDataI16(stream));
    // The value is not kept, but reading it keeps the following fields aligned.
    if (panelFlags & kPanelExtraFloat) ReadDataFloat(stream);
    heading = ReadDataFloat(stream);
    const int32_t pointCount = ReadDataU8(stream);
    const int32_t triangleCount = ReadDataU8(stream);
    linkTag1 = static_cast<uint8_t>(ReadDataU8(stream));
    linkTag2 = static_cast<uint8_t>(ReadDataU8(stream));
    if (panelFlags & kPanelLinked) {
        linkedIndex1 = static_cast<uint16_t>(ReadDataI16(stream));
        linkedIndex2 = static_cast<uint16_t>(ReadDataI16(stream));
    }
    if (DataFileFailed(stream) || !IsWorldRadians(heading)) return false;
    // Checks the counts against the remaining bytes before any list is sized; 4 points and 2
    // triangles, for instance, need 88 bytes.
    if (pointCount * kPanelPointBytes + triangleCount * kPanelTriangleBytes > DataFileBytesLeft(stream)) {
        return false;
    }

    points.assign(static_cast<size_t>(pointCount), PanelPoint{});
    for (PanelPoint& point : points) {
        point.height = ReadDataI32(stream);
        point.offset = ReadDataI32(stream);
        point.gradient = ReadDataFloat(stream);
        point.sideAngle = ReadDataFloat(stream);
        point.tag = static_cast<uint8_t>(ReadDataU8(stream));
        for (uint8_t& byte : point.kept) byte = static_cast<uint8_t>(ReadDataU8(stream));
        if (!IsFiniteFloat(point.gradient) || !IsWorldRadians(point.sideAngle)) return false;
    }
    triangles.assign(static_cast<size_t>(triangleCount), PanelTriangle{});
    for (PanelTriangle& triangle : triangles) {
        for (uint8_t& corner : triangle.points) {
            corner = static_cast<uint8_t>(ReadDataU8(stream));
            // UpdateBounds indexes the points with these numbers unchecked, so a corner beyond the
            // list has to be refused here. A panel without points can therefore have no triangles.
            if (corner >= pointCount) return false;
        }
        triangle.flags = static_cast<uint8_t>(ReadDataU8(stream));
    }
    return !DataFileFailed(stream);
}

void PanelObject::Write(DataFile& stream) const {
    WriteDataU8(stream, panelFlags);
    WriteDataU8(stream, endTag);
    WriteDataU16(stream, material);
    // A zero stands in for the skipped float, so the record still matches its flag.
    if (panelFlags & kPanelExtraFloat) WriteDataFloat(stream, 0);
    WriteDataFloat(stream, heading);
    WriteDataU8(stream, static_cast<uint32_t>(points.size()));
    WriteDataU8(stream, static_cast<uint32_t>(triangles.size()));
    WriteDataU8(stream, linkTag1);
    WriteDataU8(stream, linkTag2);
    if (panelFlags & kPanelLinked) {
        WriteDataU16(stream, linkedIndex1);
        WriteDataU16(stream, linkedIndex2);
    }
    for (const PanelPoint& point : points) {
        WriteDataU32(stream, static_cast<uint32_t>(point.height));
        WriteDataU32(stream, static_cast<uint32_t>(point.offset));
        WriteDataFloat(stream, point.gradient);
        WriteDataFloat(stream, point.sideAngle);
        WriteDataU8(stream, point.tag);
        for (const uint8_t byte : point.kept) WriteDataU8(stream, byte);
    }
    for (const PanelTriangle& triangle : triangles) {
        for (const uint8_t corner : triangle.points) WriteDataU8(stream, corner);
        WriteDataU8(stream, triangle.flags);
    }
}

bool PanelObject::LinkObjects(World& world, int32_t selfIndex) {
    if (!world.materials.Find(material)) return false;
    // Kept because SetTextureCoordinates looks the material up again in this world's table.
    world_ = &world;
    if (!IsLinked()) return true;

    const auto earlierPanel = [&](int32_t index) -> const PanelObject* {
        // Links may only lead to lower indices, so a panel can neither link to itself nor be part
        // of a loop.
        if (index >= selfIndex) return nullptr;
        const WorldObject* object = world.Object(index);
        // The type check is what makes the cast below valid.
        if (!object || object->TypeId() != WOT_PANEL) return nullptr;
        return static_cast<const PanelObject*>(object);
    };
    linked1_ = earlierPanel(linkedIndex1);
    linked2_ = earlierPanel(linkedIndex2);
    if (!linked1_ || !linked2_) return false;
    // Every point of a linked panel is copied from a tagged point of its panels.
    return PointCount() == CountTaggedPoints(*linked1_, linkTag1) + CountTaggedPoints(*linked2_, linkTag2);
}

void PanelObject::GetPlacement(FixedVec3& position, float& headingOut) const {
    // The height is 0 because a panel has no height of its own; each point carries its full
    // height.
    position = {x, y, 0};
    headingOut = heading;
}

// The height of the position is ignored. The bounds still describe the old place until
// UpdateBounds runs, and for a linked panel that call replaces this placement with the one its
// source panels give.
void PanelObject::SetPlacement(const FixedVec3& position, float newHeading) {
    x = position.x;
    y = position.y;
    heading = newHeading;
}

// Turns a walk number into a stored one, or -1 when it is out of range. With 4 points, backward
// number 0 is stored point 3, and number 4 gives -1 in both directions.
int32_t PanelObject::StoredIndex(int32_t direction, int32_t i) const {
    const int32_t stored = direction == kPanelForwards ? i : PointCount() - 1 - i;
    return stored >= 0 && stored < PointCount() ? stored : -1;
}

int32_t PanelObject::GetPointHeight(int32_t direction, int32_t i) const {
    const int32_t stored = StoredIndex(direction, i);
    return stored < 0 ? 0 : points[stored].height;
}

int32_t PanelObject::GetPointOffset(int32_t direction, int32_t i) const {
    const int32_t stored = StoredIndex(direction, i);
    if (stored < 0) return 0;
    const int32_t offset = points[stored].offset;
    // Negated in 64 bits because the smallest 32-bit value has no positive counterpart.
    return direction == kPanelForwards ? offset : static_cast<int32_t>(-int64_t{offset});
}

float PanelObject::GetPointGradient(int32_t direction, int32_t i) const {
    const int32_t stored = StoredIndex(direction, i);
    if (stored < 0) return 0;
    // Walked the other way, a rise becomes a fall of the same steepness, so the sign flips.
    return direction == kPanelForwards ? points[stored].gradient : -points[stored].gradient;
}

float PanelObject::GetPointSideAngle(int32_t direction, int32_t i) const {
    const int32_t stored = StoredIndex(direction, i);
    return stored < 0 ? 0 : points[stored].sideAngle;
}

uint8_t PanelObject::GetPointTag(int32_t direction, int32_t i) const {
    const int32_t stored = StoredIndex(direction, i);
    return stored < 0 ? kPanelTagNone : points[stored].tag;
}

FixedVec3 PanelObject::PositionOnPanel(const PanelObject& from, const PanelPoint& point) {
    const float offset = static_cast<float>(point.offset);
    return {static_cast<int32_t>(int64_t{from.x} + RoundToInt(dmath::Cos(from.heading) * offset)),
            static_cast<int32_t>(int64_t{from.y} + RoundToInt(dmath::Sin(from.heading) * offset)),
            point.height};
}

const PanelPoint* PanelObject::LinkedPoint(int32_t n, const PanelObject*& from) const {
    if (!linked1_ || !linked2_ || n < 0) return nullptr;
    for (const auto& [panel, tag] : {std::pair{linked1_, linkTag1}, std::pair{linked2_, linkTag2}}) {
        for (const PanelPoint& point : panel->points) {
            // The count only drops on points with the right tag, because the tag test comes first.
            // If panel 1 has two matching points, n = 2 passes over both, reaches 0, and the first
            // match on panel 2 is returned.
            if (point.tag != tag || n-- > 0) continue;
            from = panel;
            return &point;
        }
    }
    return nullptr;
}

bool PanelObject::GetPointPosition(int32_t direction, int32_t i, FixedVec3& position) const {
    // StoredIndex is not used here since a linked panel's number runs over its source panels'
    // points. LinkedPoint itself refuses a negative number or one past the last match.
    const int32_t stored = direction == kPanelForwards ? i : PointCount() - 1 - i;
    if (IsLinked()) {
        const PanelObject* from = nullptr;
        const PanelPoint* point = LinkedPoint(stored, from);
        if (!point) return false;
        // Taken from the source panel's own point, so the result does not depend on this panel
        // having been stretched already.
        position = PositionOnPanel(*from, *point);
        return true;
    }
    if (stored < 0 || stored >= PointCount()) return false;
    const PanelPoint& point = points[stored];
    position = PanelPlanePoint(*this, heading, point.offset, point.height);
    return true;
}

// Position and triangles stay this panel's own. Bounds, sides and texture coordinates derive from
// the points, so UpdateBounds has to follow for them to fit the new profile.
void PanelObject::CopyProfileFrom(const PanelObject& other) {
    heading = other.heading;
    const size_t n = std::min(points.size(), other.points.size());
    std::copy_n(other.points.begin(), n, points.begin());
}

void PanelObject::StretchBetweenLinkedPanels() {
    if (!linked1_ || !linked2_) return;
    // Copies the heights of a panel's tagged points into this panel's next
    // points; the last of them is that end of the panel (the linked panel's
    // position when it has none).
    size_t next = 0;
    const auto takeHeights = [&](const PanelObject& from, uint8_t tag) {
        FixedVec3 end{from.x, from.y, 0};
        for (const PanelPoint& point : from.points) {
            if (point.tag != tag) continue;
            if (next < points.size()) points[next++].height = point.height;
            end = PositionOnPanel(from, point);
        }
        return end;
    };
    const FixedVec3 end1 = takeHeights(*linked1_, linkTag1);
    // Marks where panel 2's points begin; those before it lie at the first end and the rest at the
    // second.
    const size_t firstFromPanel2 = next;
    const FixedVec3 end2 = takeHeights(*linked2_, linkTag2);

    x = Midpoint(end1.x, end2.x);
    y = Midpoint(end1.y, end2.y);
    const int32_t dx = Difference(end2.x, end1.x);
    const int32_t dy = Difference(end2.y, end1.y);
    // The position is the middle of the two ends, so they lie half a length to either side. Ends
    // at (0, 0) and (6 m, 8 m) are 10 m apart, giving position (3 m, 4 m) and offsets of -5 m and
    // 5 m.
    const int32_t halfLength = IntLength2D(dx, dy) >> 1;
    for (size_t i = 0; i < next; ++i) points[i].offset = i < firstFromPanel2 ? -halfLength : halfLength;
    // The axis points from end 1 to end 2, which is why panel 1's points take the negative offset.
    heading = dmath::Atan2(static_cast<float>(dy), static_cast<float>(dx));
}

void PanelObject::UpdateBounds() {
    // Stretching comes first, since it sets the position, heading and offsets that the later steps
    // read.
    if (IsLinked()) StretchBetweenLinkedPanels();
    SetPointBox();
    boundRadius = 0;

    if (!points.empty()) {
        const auto [low, high] =
            std::minmax_element(points.begin(), points.end(),
                                [](const PanelPoint& a, const PanelPoint& b) { return a.offset < b.offset; });
        // The extremes are copied out before the loop because it can move the points they came
        // from: the lowest point may itself carry the high tag. With offsets -3, -2 and 4, a
        // low-tagged point at -2 moves to -3.
        const int32_t lowOffset = low->offset;
        const int32_t highOffset = high->offset;
        for (PanelPoint& point : points) {
            if (point.tag == kPanelTagLow && point.offset > lowOffset) point.offset = lowOffset;
            if (point.tag == kPanelTagHigh && point.offset < highOffset) point.offset = highOffset;
            point.u = 0;
            point.v = 0;
        }
    }
    // The sides are gathered afresh from the triangles below, so a side that no triangle faces any
    // more must not linger.
    panelFlags &= static_cast<uint8_t>(~kPanelSideBits);
    if (triangles.empty()) {
        boundCentre = {x, y, 0};
        return;
    }

    // The limits start inverted so that the first corner replaces them all. Only triangle corners
    // count, so a point used by no triangle does not widen the bounds.
    int32_t offsetMin = INT32_MAX, offsetMax = INT32_MIN, heightMin = INT32_MAX, heightMax = INT32_MIN;
    for (PanelTriangle& triangle : triangles) {
        const PanelPoint& c0 = points[triangle.points[0]];
        const PanelPoint& c1 = points[triangle.points[1]];
        const PanelPoint& c2 = points[triangle.points[2]];
        // Which way the corners turn in the (offset, height) plane decides the side it faces.
        const __int128 cross =
            static_cast<__int128>(int64_t{c1.offset} - c0.offset) * (int64_t{c2.height} - c0.height) +
            static_cast<__int128>(int64_t{c0.offset} - c2.offset) * (int64_t{c1.height} - c0.height);
        // Corners (0, 0), (1, 0), (0, 1) give a cross of 1 and face right; swapping the last two
        // gives -1 and left. A triangle without area counts as right. The products need 128 bits
        // because each factor can itself take 33.
        const uint8_t side = cross >= 0 ? kPanelSideRight : kPanelSideLeft;
        triangle.flags |= side;
        panelFlags |= side;
        for (const PanelPoint* corner : {&c0, &c1, &c2}) {
            offsetMin = std::min(offsetMin, corner->offset);
            offsetMax = std::max(offsetMax, corner->offset);
            heightMin = std::min(heightMin, corner->height);
            heightMax = std::max(heightMax, corner->height);
        }
    }
    // The radius is half the diagonal of the rectangle around the corners: 6 m by 8 m gives 5 m.
    // The spans are taken in 64 bits because they can exceed the 32-bit range before halving.
    boundRadius = IntLength2D(static_cast<int32_t>((int64_t{offsetMax} - offsetMin) >> 1),
                              static_cast<int32_t>((int64_t{heightMax} - heightMin) >> 1));
    boundCentre =
        PanelPlanePoint(*this, heading, Midpoint(offsetMin, offsetMax), Midpoint(heightMin, heightMax));

    // Both spans are divisors in SetTextureCoordinates, so a panel with no width or no height
    // keeps the zero coordinates set above.
    if ((panelFlags & kPanelTextured) && offsetMax > offsetMin && heightMax > heightMin) {
        SetTextureCoordinates(offsetMin, offsetMax, heightMin, heightMax);
    }
}

void PanelObject::SetTextureCoordinates(int32_t offsetMin, int32_t offsetMax, int32_t heightMin,
                                        int32_t heightMax) {
    const TrackMaterial* surface = world_ ? world_->materials.Find(material) : nullptr;
    if (!surface) return;
    // Sizes and offsets count in 64ths, so a size of 64 lays the texture once across the panel's
    // full width.
    const float scaleU = surface->TextureUSize() / 64.0f;
    const float scaleV = surface->TextureVSize() / 64.0f;
    const float startU = surface->TextureUOffset() / 64.0f;
    const float startV = 1.0f - surface->TextureVOffset() / 64.0f;
    const float width = static_cast<float>(int64_t{offsetMax} - offsetMin);
    const float height = static_cast<float>(int64_t{heightMax} - heightMin);
    for (PanelPoint& point : points) {
        const float su = static_cast<float>(int64_t{point.offset} - offsetMin) * scaleU / width + startU;
        // v falls as height rises: with size 64 and offset 0, the lowest corner gets 1 and the
        // highest 0, before the material's turn is applied.
        const float sv = startV - static_cast<float>(int64_t{point.height} - heightMin) * scaleV / height;
        float u = 0, v = 0;
        surface->TurnTexturePoint(su, sv, u, v);
        point.u = WrappedCoordinate(u);
        point.v = WrappedCoordinate(v);
    }
}

bool PanelObject::BuiltOn(const WorldObject& panel) const {
    // Compares identity, not content, and matches nothing until LinkObjects has resolved the
    // links.
    return static_cast<const WorldObject*>(linked1_) == &panel ||
           static_cast<const WorldObject*>(linked2_) == &panel;
}

} // namespace qv
