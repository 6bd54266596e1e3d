// The objects that drive the race start and the track's zones: start lights,
// the start grid or numbered start places, pit places, pit boxes, speed-limit
// areas and camera areas, picked for the selected configuration.
#include "core/det_math.h"
#include "gfx/object_model.h"
#include "world/area_object.h"
#include "world/layout.h"
#include "world/path_follower.h"
#include "world/placed_object.h"
#include "world/start_grid_object.h"
#include "world/world.h"
#include "world/world_listener.h"
#include "world/world_units.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace qv {

namespace {

// Placed-object flags that belong to the start selection.
constexpr uint32_t kPlacedPitPlace = 0x0080;      // a start-position marker that is a pit place
constexpr uint32_t kPlacedOwnPitHeading = 0x0200; // a pit place that keeps its own heading
constexpr float kPitPlaceTurn = 0.5235988f;       // 30 degrees
// Compared with the red component as well as the green one when lamp colours are dimmed.
constexpr uint8_t kLightGreenLimit = 96;
constexpr RgbColour kDimGreen{20, 50, 20, 0};
constexpr RgbColour kDimRed{50, 20, 20, 0};
// The position in this list is the light group number. The start sequence switches groups 0, 1 and
// 2 as the red lights, so the order must stay.
constexpr std::array<std::string_view, kStartLightGroups> kLightMaterialNames = {"l_red1", "l_red2", "l_red3",
                                                                                 "l_green"};

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts are needed since std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

int32_t LightGroupOfMaterial(std::string_view name) {
    for (int32_t g = 0; g < kStartLightGroups; ++g) {
        if (SameNameIgnoringCase(name, kLightMaterialNames[static_cast<size_t>(g)])) return g;
    }
    return -1;
}

// The distance in metres between two 16.16 points, across the ground.
float FlatDistance(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    // Subtracted in 64 bits, as two points on opposite sides of the world can differ by more than
    // 32 bits hold.
    const float dx = static_cast<float>(int64_t{ax} - bx) * kFixedToMetres;
    const float dy = static_cast<float>(int64_t{ay} - by) * kFixedToMetres;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

void World::ResetStartLightGroups() {
    for (int32_t g = 0; g < kStartLightGroups; ++g) {
        // The group is switched off while its colour pointers are still set; they are cleared
        // afterwards.
        GetWorldListener().StartLightGroupSwitched(*this, g, false);
        startLightGroups[static_cast<size_t>(g)].lightMaterials.fill(nullptr);
    }
}

// Rebuilds the selection from empty lists in one pass over the track's objects, then derives what
// depends on the full lists. Without a selected configuration the lists stay empty, but the solid
// box, centre and extent are still computed.
void World::SelectObjects() {
    const bool configSelected = SelectedConfig() != nullptr;
    if (configSelected) BindConfigPaths();

    // -1 means no start light found yet, and PickStartObject sets -2 once it gives up on the
    // lights.
    startLightShape = -1;
    startLightCount = 0;
    speedLimitAreaCount = 0;
    cameraAreaCount = 0;
    startGrid = nullptr;
    startPlaceCount = pitPlaceCount = pitBoxCount = 0;
    startPlaces.fill(nullptr);
    pitPlaces.fill(nullptr);
    pitBoxes.fill(nullptr);
    startLights.fill(nullptr);
    speedLimitAreas.fill(nullptr);
    cameraAreas.fill(nullptr);

    // Objects added by layouts come after the track's own and are not picked.
    const int32_t trackObjects = ObjectCount() - layoutObjectCount;
    const uint32_t mask = ConfigMaskBit();
    const FollowerWorld followerWorld = FollowerContext();
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0; // the solid box always holds the origin
    for (int32_t i = 0; i < trackObjects; ++i) {
        WorldObject& object = *objects[static_cast<size_t>(i)];
        // Placed before the configuration test on purpose of the result: solid objects of other
        // configurations count towards the box too.
        if (object.IsSolid()) {
            minX = std::min(minX, object.boxMinX);
            maxX = std::max(maxX, object.boxMaxX);
            minY = std::min(minY, object.boxMinY);
            maxY = std::max(maxY, object.boxMaxY);
        }
        if (!configSelected || !object.InConfiguration(mask)) continue;
        switch (object.TypeId()) {
        case WOT_PLACED:
            PickStartObject(static_cast<PlacedObject&>(object));
            break;
        case WOT_AREA:
            if (configPath && configPath->HasNodes())
                PickArea(static_cast<AreaObject&>(object), followerWorld);
            break;
        case WOT_START_GRID:
            // The first grid of the configuration wins; later ones are ignored.
            if (!startGrid) startGrid = &static_cast<StartGridObject&>(object);
            break;
        default:
            break;
        }
    }

    FixedVec3 position;
    float heading = 0;
    // Asks for the plain place, so a start position in a layout does not affect the default
    // matrix. With neither a grid nor a first place the heading stays 0 and the matrix is the
    // identity.
    GetStartPlace(position, heading, 0, kStartPlacePlain);
    const float c = dmath::Cos(heading);
    const float s = dmath::Sin(heading);
    defaultStartMatrix.m = {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};

    // Has to come before PickPitBoxes, which calls FindSpeedLimitArea, and that rejects points by
    // this circle.
    ComputeSpeedLimitCircle();
    PickPitBoxes(trackObjects);

    centre = {Wrap32((int64_t{minX} + maxX) / 2), Wrap32((int64_t{minY} + maxY) / 2), 0};
    // The extent is the farthest box side measured from the origin, not from the centre. The
    // absolute values are taken in 64 bits because that of INT32_MIN does not fit in 32.
    const int64_t largest = std::max(
        {std::abs(int64_t{minX}), std::abs(int64_t{maxX}), std::abs(int64_t{minY}), std::abs(int64_t{maxY})});
    extent = static_cast<int32_t>(std::min<int64_t>(largest, INT32_MAX));
    ComputeGridBounds(minX, maxX, minY, maxY);

    // All three red groups share the colours of group 0, replacing any off colour picked for
    // groups 1 and 2.
    for (int32_t g = 1; g <= 2; ++g) {
        startLightGroups[static_cast<size_t>(g)].offColour = startLightGroups[0].offColour;
        startLightGroups[static_cast<size_t>(g)].onColour = startLightGroups[0].onColour;
    }
}

// Enters an area as a speed-limit area, a camera area or both. A full speed-limit list does not
// stop the area from becoming a camera area.
void World::PickArea(AreaObject& area, const FollowerWorld& followerWorld) {
    // Clears the mark of an earlier selection; it returns only if the camera point is located
    // again below.
    area.areaFlags &= ~kAreaLocated;
    if (area.speedLimit != 0 && speedLimitAreaCount < kMaxSpeedLimitAreas) {
        // Ordered by half length, largest first; a new area goes before equal ones.
        int32_t at = 0;
        while (at < speedLimitAreaCount &&
               speedLimitAreas[static_cast<size_t>(at)]->halfLength > area.halfLength)
            ++at;
        // Shifts the tail up by one. Copying backward is needed because the ranges overlap, and
        // the count check above leaves room for the extra entry.
        std::copy_backward(speedLimitAreas.begin() + at, speedLimitAreas.begin() + speedLimitAreaCount,
                           speedLimitAreas.begin() + speedLimitAreaCount + 1);
        speedLimitAreas[static_cast<size_t>(at)] = &area;
        ++speedLimitAreaCount;
    }
    if (!area.IsCameraArea() || cameraAreaCount >= kMaxCameraAreas) return;
    // The follower serves this one lookup and is gone on return, so its visibility data is copied
    // into the area.
    auto follower = std::make_unique<PathFollower>();
    const int32_t n = follower->Locate(&followerWorld, area.cameraPoint, true);
    if (n < 0) return;
    cameraAreas[static_cast<size_t>(cameraAreaCount++)] = &area;
    area.areaFlags |= kAreaLocated;
    area.visibility.assign(follower->visibility[1].begin(), follower->visibility[1].end());
    const PathNode& node = configPath->nodes[static_cast<size_t>(n)];
    const float lateral = node.Lateral(area.cameraPoint);
    const float width = node.rightRoadLimit - node.leftRoadLimit;
    // Divides the road's width into eight bands from the left. For limits -4 and 4 a lateral of 1
    // gives 5 x 8 / 8 = band 5. The right edge itself gives 8, which the clamp turns into 7, and a
    // road without width gives band 0.
    const float band = width != 0 ? (lateral - node.leftRoadLimit) * 8.0f / width : 0.0f;
    area.band = IsFiniteFloat(band) ? static_cast<int32_t>(std::clamp(band, 0.0f, 7.0f)) : 0;
}

// Sorts one object into the start lights, pit places or start places. An object flagged as a start
// light that has a shape is not looked at as a marker.
void World::PickStartObject(PlacedObject& object) {
    if ((object.placedFlags & kPlacedStartLight) && object.shape != -1) {
        if (startLightShape == -2) return;
        // The lights must all have one shape, since one set of lamp colours is kept. A second
        // shape or one light too many sets -2, and later lights are then skipped.
        if ((startLightShape != -1 && startLightShape != object.shape) ||
            startLightCount >= kMaxStartLights) {
            startLightShape = -2;
            return;
        }
        if (startLightShape == -1) {
            startLightShape = object.shape;
            PickStartLightMaterials(object.shape);
        }
        startLights[static_cast<size_t>(startLightCount++)] = &object;
        return;
    }
    // Marker numbers count from 1: marker 1 fills slot 0. Number 0 and numbers above the list size
    // are ignored.
    const int32_t n = object.markerNumber;
    if (!(object.placedFlags & kPlacedStartPosition) || n < 1 || n > kStartListSize) return;
    auto& list = (object.placedFlags & kPlacedPitPlace) ? pitPlaces : startPlaces;
    int32_t& count = (object.placedFlags & kPlacedPitPlace) ? pitPlaceCount : startPlaceCount;
    // The first object with a number keeps the slot. The count is therefore the number of filled
    // slots, which can be lower than the highest marker number.
    if (list[static_cast<size_t>(n - 1)]) return;
    list[static_cast<size_t>(n - 1)] = &object;
    ++count;
}

// Finds the lamp parts of the model by name and keeps pointers to their colours. The colours
// belong to the shared model, so a change through them reaches all lights of this shape, and the
// pointers hold only while the model's parts stay in place.
void World::PickStartLightMaterials(int32_t shapeIndex) {
    const ObjectShape* shape = Shape(shapeIndex);
    if (!shape || !shape->model) return;
    std::array<int32_t, kStartLightGroups> found{};
    for (ModelPart& part : shape->model->parts.entries) {
        const int32_t g = LightGroupOfMaterial(NameView(part.name));
        if (g < 0) continue;
        StartLightGroup& group = startLightGroups[static_cast<size_t>(g)];
        int32_t& count = found[static_cast<size_t>(g)];
        if (count == 0) {
            // Bright lights in the model would look lit while off: dim them.
            if (g == kStartLightGreenGroup && part.colour.green > kLightGreenLimit) part.colour = kDimGreen;
            if (g == 0 && part.colour.red > kLightGreenLimit) part.colour = kDimRed;
            // Taken after the dimming, so the off colour is the dimmed one. The first part found
            // for a group decides it.
            group.offColour = part.colour;
        }
        // A group colours at most four materials; further ones keep their own colour.
        if (count < static_cast<int32_t>(group.lightMaterials.size())) {
            group.lightMaterials[static_cast<size_t>(count)] = &part.colour;
        }
        ++count;
    }
}

// Computes one circle around all picked speed-limit areas, centred on their mean position, for the
// quick test in FindSpeedLimitArea.
void World::ComputeSpeedLimitCircle() {
    const int32_t n = speedLimitAreaCount;
    speedLimitCentreX = speedLimitCentreY = 0;
    speedLimitRadiusSquared = 0;
    if (n == 0) return;
    int64_t sumX = 0, sumY = 0;
    for (int32_t i = 0; i < n; ++i) {
        sumX += speedLimitAreas[static_cast<size_t>(i)]->x / n;
        sumY += speedLimitAreas[static_cast<size_t>(i)]->y / n;
    }
    speedLimitCentreX = Wrap32(sumX);
    speedLimitCentreY = Wrap32(sumY);
    for (int32_t i = 0; i < n; ++i) {
        const AreaObject& area = *speedLimitAreas[static_cast<size_t>(i)];
        // The half diagonal covers an area whatever way it is turned. Half sides of 3 m and 4 m
        // add 5 m, so at 10 m from the centre the reach is 15 m and its square 225.
        const float reach = FlatDistance(area.x, area.y, speedLimitCentreX, speedLimitCentreY) +
                            std::sqrt(area.halfWidth * area.halfWidth + area.halfLength * area.halfLength);
        speedLimitRadiusSquared = std::max(speedLimitRadiusSquared, reach * reach);
    }
}

void World::PickPitBoxes(int32_t trackObjects) {
    // Pit boxes are ordered along the start grid's heading; without a grid there are none.
    if (!startGrid) return;
    // The grid's forward direction in unit length, which makes each key a distance in metres.
    const float forwardX = -dmath::Sin(startGrid->heading);
    const float forwardY = dmath::Cos(startGrid->heading);
    std::array<float, kStartListSize> keys{};
    for (int32_t i = 0; i < trackObjects && pitBoxCount < kStartListSize; ++i) {
        WorldObject& object = *objects[static_cast<size_t>(i)];
        if (object.TypeId() != WOT_PLACED) continue;
        auto& placed = static_cast<PlacedObject&>(object);
        const ObjectShape* shape = Shape(placed.shape);
        // The box is not tested for its configuration, but it must stand in a picked speed-limit
        // area, and those belong to the selected one.
        if (!shape || !shape->pitBox || !FindSpeedLimitArea(placed.x, placed.y)) continue;
        // Distance ahead of the grid's position along its heading, negative behind it. Keys 5 and
        // 20 followed by 12 end up as 5, 12, 20; boxes with equal keys keep their object order.
        const float key = static_cast<float>(int64_t{placed.x} - startGrid->x) * kFixedToMetres * forwardX +
                          static_cast<float>(int64_t{placed.y} - startGrid->y) * kFixedToMetres * forwardY;
        int32_t at = 0;
        while (at < pitBoxCount && keys[static_cast<size_t>(at)] <= key) ++at;
        std::copy_backward(pitBoxes.begin() + at, pitBoxes.begin() + pitBoxCount,
                           pitBoxes.begin() + pitBoxCount + 1);
        // The keys shift together with the boxes, so both arrays keep matching by index.
        std::copy_backward(keys.begin() + at, keys.begin() + pitBoxCount, keys.begin() + pitBoxCount + 1);
        pitBoxes[static_cast<size_t>(at)] = &placed;
        keys[static_cast<size_t>(at)] = key;
        ++pitBoxCount;
    }
}

// --- Start and pit places -----------------------------------------------------------

int32_t World::GetStartPlaceCount() const {
    if (startGrid) return std::min(startGrid->PlaceCount(), kStartListSize);
    // At least one place is reported even when no marker was picked; GetStartPlace then gives the
    // origin with heading 0.
    return std::clamp(startPlaceCount, 1, kStartListSize);
}

// Chooses between the layout's start position, the grid and the numbered places, in that order.
// The plain position is written only when the layout's start position applies, so a caller must
// not expect it otherwise.
void World::GetStartPlace(FixedVec3& position, float& heading, int32_t n, uint32_t options,
                          FixedVec3* plainPosition) const {
    const LayoutMarkers& markers = g_layout.markers;
    if (markers.hasStartPosition && !(options & kStartPlacePlain)) {
        // The layout's start position takes the first car and any car added
        // to a running session; the others wait at their pit places.
        if (n == 0 || (options & kStartPlaceAddedCar)) {
            position = markers.startPosition;
            heading = markers.startHeading;
            if (plainPosition) {
                float plainHeading = 0;
                // The plain option skips this branch, so the call nests just once.
                GetStartPlace(*plainPosition, plainHeading, n, kStartPlacePlain);
            }
        } else {
            // This cannot loop back here: without a pit place GetPitPlace asks for the plain start
            // place.
            GetPitPlace(position, heading, n);
            if (plainPosition) *plainPosition = position;
        }
        return;
    }
    position = {};
    heading = 0;
    if (startGrid) {
        // A grid hides the numbered places entirely: a number beyond its places gives the origin.
        if (n >= 0 && n < startGrid->PlaceCount()) startGrid->GetPlace(n, position, heading);
        return;
    }
    if (n < 0 || n >= kStartListSize) return;
    if (const PlacedObject* place = startPlaces[static_cast<size_t>(n)]) {
        position = {place->x, place->y, 0};
        heading = place->heading;
    }
}

// Gives pit place n, or the plain start place where there is none. The result tells whether the
// follower was dealt with, not whether a pit place exists: without a follower or a timing path it
// is false, though position and heading are set.
bool World::GetPitPlace(FixedVec3& position, float& heading, int32_t n, PathFollower* carFollower,
                        bool located) const {
    const PlacedObject* place = n >= 0 && n < kStartListSize ? pitPlaces[static_cast<size_t>(n)] : nullptr;
    if (place) {
        position = {place->x, place->y, 0};
        heading = place->heading;
    } else {
        GetStartPlace(position, heading, n, kStartPlacePlain);
    }
    if (!carFollower || !timingPath) return false;
    // A caller that has already located its follower passes true and saves the search.
    if (!located) {
        const FollowerWorld followerWorld = FollowerContext();
        carFollower->EnsureLocated(&followerWorld, position);
    }
    const DrivePath* path = carFollower->path;
    // Start places used as a substitute keep their heading, as do pit places flagged for it and
    // cars with no valid path node.
    if (place && !(place->placedFlags & kPlacedOwnPitHeading) && path && carFollower->node >= 0 &&
        carFollower->node < path->NodeCount()) {
        // Facing along the path, turned 30 degrees away from the side the place is on.
        const PathNode& node = path->nodes[static_cast<size_t>(carFollower->node)];
        // Direction (0, 1) gives angle 0. Lateral grows to the right and a growing heading turns
        // left, so a place to the right gets 30 degrees added.
        const float along = dmath::Atan2(-node.direction.x, node.direction.y);
        heading = node.Lateral(position) > 0 ? along + kPitPlaceTurn : along - kPitPlaceTurn;
    }
    return true;
}

// Finds the triangle with the highest floor below the point and gives its camera object, or -1
// when no triangle qualifies.
int32_t World::FindCameraZone(const FixedVec3& p) const {
    const float height = static_cast<float>(p.z) * kFixedToMetres;
    int32_t found = -1;
    float highest = 0;
    for (const CameraZoneTriangle& triangle : cameraZoneTriangles) {
        // The floor must lie strictly below the point. Written as a negation, the test also drops
        // a floor height that is not a number.
        if (!(triangle.floorHeight < height)) continue;
        const FixedVec3& v0 = cameraZonePoints[static_cast<size_t>(triangle.points[0])];
        const FixedVec3& v1 = cameraZonePoints[static_cast<size_t>(triangle.points[1])];
        const FixedVec3& v2 = cameraZonePoints[static_cast<size_t>(triangle.points[2])];
        const auto outside = [&p](const FixedVec3& s, const FixedVec3& e) {
            // Doubles, because the product of two coordinate differences can exceed 64 bits.
            const double px = p.x, py = p.y;
            return (px - s.x) * (static_cast<double>(e.y) - s.y) -
                       (py - s.y) * (static_cast<double>(e.x) - s.x) >
                   0;
        };
        // A point is outside when it lies to the right of an edge, so the corners must run
        // counter-clockwise seen from above. A point exactly on an edge counts as inside.
        if (outside(v2, v0) || outside(v0, v1) || outside(v1, v2)) continue;
        // The test for -1 lets the first match through even when its floor is below zero, where
        // highest starts.
        if (found == -1 || triangle.floorHeight > highest) {
            found = triangle.cameraObject;
            highest = triangle.floorHeight;
        }
    }
    return found;
}

// --- Areas ------------------------------------------------------------------------------

int32_t World::GetLowestSpeedLimit() const {
    // Also the result when no speed-limit area was picked.
    int32_t lowest = 255;
    for (int32_t i = 0; i < speedLimitAreaCount; ++i) {
        lowest = std::min<int32_t>(lowest, speedLimitAreas[static_cast<size_t>(i)]->speedLimit);
    }
    return lowest;
}

// The circle rejects distant points before the areas are tested one by one. As the list runs from
// the longest area down, the longest one wins where areas overlap.
AreaObject* World::FindSpeedLimitArea(int32_t px, int32_t py) const {
    if (speedLimitAreaCount == 0) return nullptr;
    const float d = FlatDistance(px, py, speedLimitCentreX, speedLimitCentreY);
    if (d * d > speedLimitRadiusSquared) return nullptr;
    for (int32_t i = 0; i < speedLimitAreaCount; ++i) {
        if (speedLimitAreas[static_cast<size_t>(i)]->Holds(px, py))
            return speedLimitAreas[static_cast<size_t>(i)];
    }
    return nullptr;
}

// Camera areas are kept in object order, so where they overlap the one picked first wins.
AreaObject* World::FindCameraArea(int32_t px, int32_t py) const {
    for (int32_t i = 0; i < cameraAreaCount; ++i) {
        if (cameraAreas[static_cast<size_t>(i)]->Holds(px, py)) return cameraAreas[static_cast<size_t>(i)];
    }
    return nullptr;
}

} // namespace qv
