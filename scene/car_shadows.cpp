/*
 * Works in two stages that meet in each car's visual. While a car is drawn, ComputeShadowRequests
 * raises its request flags and stores light points, fade and receiver lists. The later pass in
 * DrawCarShadows ranks the cars that have requests, fits them into the caster slots and has
 * SetShadowCaster copy the stored values into g_shadowCasters under a running index. That index is
 * also the bit set in each receiver's shadowMask, so slot order and masks have to agree. The first
 * stage must have run for a car before the second reads it, and the second may withdraw a ground
 * request when slots run out.
 */
#include "scene/car_shadows.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/card_settings.h"
#include "gfx/mesh.h"
#include "gfx/messages.h"
#include "gfx/render_engine.h"
#include "gfx/shadow_textures.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "vehicle/car_object.h"
#include "world/mesh_object.h"
#include "world/probe_record.h"
#include "world/world.h"
#include "world/world_units.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

// The car definitions carry no shadow probe offset: the probe starts below the car's origin.
constexpr float kProbeForward = 0;
// Both offsets are in the car's own axes, so a non-zero value would turn with its orientation.
constexpr float kProbeVertical = 0;
// The sun point lies this far from the probe point towards the sun (metres).
constexpr float kSunPointDistance = 100;
// A ground shadow fades out between half of this share of the car's length above the ground and all of it.
constexpr float kGroundShadowHeightShare = 0.333f;
// The palest a ground shadow starts: under an overcast sky, else in sunshine.
constexpr float kOvercastShadowBase = 0.4f;
constexpr float kSunnyShadowBase = 0.6f;
// A sun whose horizontal part is at most this (squared) stands overhead: its shadow falls on the car's own receivers.
constexpr float kOverheadSunSquared = 0.01f;
// High-quality sun shadows for this many nearest cars with "Shadow Mode " 2.
constexpr int32_t kHighQualityCars = 4;
constexpr int32_t kShadowModeHighQuality = 2;
constexpr int32_t kSimpleTrackNoMeshes = 2;
// Tile size classes of RenderShadowTiles.
constexpr int32_t kLargeTiles = 64;
constexpr int32_t kNormalTiles = 32;

// Without a world, or with a scheme number outside the list, the sky counts as not overcast and
// sun shadows stay possible.
bool SchemeIsOvercast() {
    const World* world = g_world;
    if (world == nullptr) return false;
    const int32_t scheme = world->lightScheme;
    return scheme >= 0 && scheme < static_cast<int32_t>(world->lightSchemes.size()) &&
           world->lightSchemes[static_cast<size_t>(scheme)].weather == WEATHER_OVERCAST;
}

// No map, or the object's byte of it has the viewer's bit.
bool ViewerSees(const WorldObject& object, const uint8_t* map, int32_t bit) {
    // With a map the object must have a valid index in the world, since the index selects its
    // byte; one without is treated as unseen.
    if (map == nullptr) return true;
    const World* world = g_world;
    return world != nullptr && object.index >= 0 && object.index < world->ObjectCount() &&
           (map[object.index] & (1u << bit)) != 0;
}

// Compares addresses over the first count entries only; what lies behind them in the array is not
// part of the list.
bool Holds(const CarObjectList& list, const WorldObject& object) {
    return std::find(list.objects.begin(), list.objects.begin() + list.count, &object) !=
           list.objects.begin() + list.count;
}

} // namespace

// Finds the ground first, since the light points, the fade and the sun's landing spot all depend
// on its height. Requests are raised when their conditions hold and dropped again if no receiver
// is left; returning early leaves them as they were on entry.
void CarObject::ComputeShadowRequests(const uint8_t* visibilityMap, int32_t visibilityBit) {
    CarVisual& v = visual;
    const float length = boxMaxY - boxMinY;
    FixedVec3 probe;
    orientation.TransformToFixed({0, kProbeForward, kProbeVertical}, position, probe);
    // Kept before the probe is lowered: height and sun point are measured from here.
    const int32_t probeTop = probe.z; // the car's probe point itself
    probe.z = WrapSub(probe.z, MetresToFixed(length));

    ProbeRecord record;
    const FixedVec3 down{0, 0, -MetresToFixed(length)};
    for (int32_t i = 0; i < nearObjects.count; ++i) {
        const WorldObject& object = *nearObjects.objects[static_cast<size_t>(i)];
        if (object.BoxHolds(probe.x, probe.y)) object.ProbeCollision(probe, down, record, nullptr);
    }
    // A fraction still at zero after all near objects is taken as no ground found. The receiver
    // lists then keep their former content.
    if (record.fraction == 0) return;

    const int32_t hitZ = record.hitPoint.z;
    groundShadowObjects.count = 0;
    v.groundHeight = static_cast<float>(hitZ) * kFixedToMetres;
    const bool overcast = SchemeIsOvercast();
    const FixedVec3& sun = g_camera.sunDirection;
    // A sun at or below the horizon casts nothing.
    if (!overcast && sun.z > 0) {
        v.sunShadowRequest = 1;
        v.sunPoint = {static_cast<float>(probe.x) * kFixedToMetres + kSunPointDistance * sun.x * kFixedToMetres,
                      static_cast<float>(probe.y) * kFixedToMetres + kSunPointDistance * sun.y * kFixedToMetres,
                      static_cast<float>(probeTop) * kFixedToMetres + kSunPointDistance * sun.z * kFixedToMetres};
    }
    // For a 4 m car the limit is 1.332 m and half of it 0.666 m. In sunshine a height of 0.999 m
    // gives 0.6 + 0.4 * 0.333 / 0.666 = 0.8; at 0.666 m or less the fade stays at 0.6.
    const float height = MetresBetween(probeTop, hitZ);
    const float limit = length * kGroundShadowHeightShare;
    if (height < limit) {
        v.groundShadowRequest = 1;
        v.groundShadowPoint = {static_cast<float>(probe.x) * kFixedToMetres,
                               static_cast<float>(probe.y) * kFixedToMetres, v.groundHeight - (2 * height + length)};
        const float base = overcast ? kOvercastShadowBase : kSunnyShadowBase;
        const float half = limit / 2;
        v.groundShadowFade = height < half ? base : base + (1 - base) * (height - half) / half;
    }
    // The first flag lets the body cast, the second the wheels; SetShadowCaster reads them
    // separately.
    v.shadowMeshFlags = {1, 1};

    for (int32_t i = 0; i < nearObjects.count; ++i) {
        const WorldObject* object = nearObjects.objects[static_cast<size_t>(i)];
        if (ViewerSees(*object, visibilityMap, visibilityBit))
            groundShadowObjects.objects[static_cast<size_t>(groundShadowObjects.count++)] = object;
    }
    // A shadow nobody can see landing must not use up one of the limited caster slots.
    if (groundShadowObjects.count == 0) v.groundShadowRequest = 0;

    if (!v.sunShadowRequest) return;
    // The objects under the car can catch the sun shadow as well; those farther along the ray are
    // added to this copy.
    sunShadowObjects = groundShadowObjects;
    const float sx = static_cast<float>(sun.x) * kFixedToMetres, sy = static_cast<float>(sun.y) * kFixedToMetres;
    // The threshold 0.01 corresponds to a horizontal part of 0.1. Below it the shadow hardly moves
    // away from the car, and the map search is skipped.
    if (sx * sx + sy * sy > kOverheadSunSquared) {
        // Where the sun's ray over the car's top meets the probed surface.
        const float k = (MetresBetween(position.z, hitZ) + boxMaxZ) * 65536.0f / static_cast<float>(sun.z);
        // The shift is subtracted because sunDirection points towards the sun. With equal x and z
        // parts and a car top 1.5 m above the ground, k times sun.x is 1.5 * 65536, so the search
        // centre moves by 1.5 m. Dividing by sun.z relies on it being positive, the condition for
        // raising the request.
        GatherSunShadowObjects(WrapSub(position.x, RoundToInt(k * static_cast<float>(sun.x))),
                               WrapSub(position.y, RoundToInt(k * static_cast<float>(sun.y))), visibilityMap,
                               visibilityBit);
    }
    if (sunShadowObjects.count == 0) v.sunShadowRequest = 0;
}

// Adds the visible solid objects within the car's radius of a landing point, going through the map
// squares that the circle's bounding square covers. Cheap tests run before the exact circle test.
void CarObject::GatherSunShadowObjects(int32_t x, int32_t y, const uint8_t* visibilityMap, int32_t visibilityBit) {
    const World* world = g_world;
    if (world == nullptr) return;
    const int32_t r = MetresToFixed(radius);
    int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    if (!world->GetSquareRange(firstColumn, lastColumn, firstRow, lastRow, x, y, r)) return;
    // Widened to 64 bits so that adding the radius near the end of the int32_t range can't
    // overflow.
    const int64_t left = int64_t{x} - r, right = int64_t{x} + r, bottom = int64_t{y} - r, top = int64_t{y} + r;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            for (const WorldObject* object : world->SolidObjects(row * kMapSquaresPerSide + column)) {
                if (!ViewerSees(*object, visibilityMap, visibilityBit)) continue;
                if (!(object->boxMinX < right && left < object->boxMaxX && object->boxMinY < top &&
                      bottom < object->boxMaxY))
                    continue;
                // An object may be listed in several squares or have come over from the ground
                // list; it is kept once.
                if (Holds(sunShadowObjects, *object)) continue;
                if (object->TouchesCircle(x, y, r)) AddSunShadowObject(*object);
            }
        }
    }
}

// Fills one slot for either kind of shadow. Slots are reused from picture to picture, so each
// value is written again and the mesh count goes back to zero before meshes are added.
void CarObject::SetShadowCaster(int32_t index, bool ground, bool highQuality) {
    if (index < 0 || index >= kMaxShadowCasters) return;
    const CarVisual& v = visual;
    const uint32_t mask = 1u << index;
    const CarObjectList& receivers = ground ? groundShadowObjects : sunShadowObjects;
    for (int32_t i = 0; i < receivers.count; ++i) {
        const WorldObject* object = receivers.objects[static_cast<size_t>(i)];
        // The bit is OR-ed in so that several casters can darken one object. Receivers that aren't
        // mesh objects have no mask and are passed over.
        if (object->IsMeshObject()) static_cast<const MeshWorldObject*>(object)->shadowMask |= mask;
    }

    ShadowCaster& caster = g_shadowCasters[static_cast<size_t>(index)];
    caster.ownTexture = 0;
    caster.sizeClass = ground ? 1 : 0;
    caster.meshCount = 0;
    caster.fitAll = highQuality ? 1 : 0;
    caster.groundHeight = v.groundHeight;
    if (v.shadowMeshFlags[0] && v.shadowMesh != nullptr) {
        caster.AddMesh(v.shadowMesh, 0);
        // The matrix is stored in the mesh, not in the caster; a car's sun and ground casters
        // share the mesh and write the same matrix.
        v.shadowMesh->world = v.worldMatrix;
    }
    if (v.shadowMeshFlags[1]) {
        for (CarWheel& wheel : wheels) {
            if (wheel.visual.shadowMesh == nullptr) continue;
            caster.AddMesh(wheel.visual.shadowMesh, 0);
            wheel.visual.shadowMesh->world = wheel.visual.worldMatrix;
        }
    }
    if (ground) {
        caster.lightX = v.groundShadowPoint.x;
        caster.lightY = v.groundShadowPoint.y;
        caster.lightZ = v.groundShadowPoint.z;
        // The fade lies between 0.4 and 1, so the grey runs from 102 to 255 and fits a byte; 0.8
        // gives 204.
        const auto grey = static_cast<uint8_t>(RoundToInt(v.groundShadowFade * 255.0f));
        caster.red = caster.green = caster.blue = grey;
        caster.directionX = orientation.m[0][1];
        caster.directionY = orientation.m[1][1];
    } else {
        caster.lightX = v.sunPoint.x;
        caster.lightY = v.sunPoint.y;
        caster.lightZ = v.sunPoint.z;
        const RgbColour black = NamedColour(1);
        caster.red = black.red;
        caster.green = black.green;
        caster.blue = black.blue;
        // Negated to point from the sun to the ground.
        caster.directionX = -static_cast<float>(g_camera.sunDirection.x) * kFixedToMetres;
        caster.directionY = -static_cast<float>(g_camera.sunDirection.y) * kFixedToMetres;
    }
}

bool CarShadowsWanted() {
    return g_settings.shadowMode >= 1 && g_cardSettings.simpleTrack != kSimpleTrackNoMeshes && g_world != nullptr &&
           g_world->generatedMeshes > 0;
}

int32_t DrawCarShadows(const GameSession& session, TextureObject* mirrorTexture) {
    const bool mirrorPass = mirrorTexture != nullptr;
    struct Candidate {
        CarObject* car;
        float distanceSquared;
    };
    std::vector<Candidate> order;
    if (g_raceState != nullptr) {
        for (RacePlayer& player : g_raceState->players) {
            CarObject* car = player.car;
            if (car == nullptr || (mirrorPass && car == session.viewedCar)) continue;
            // Every candidate now needs at least one caster, which is why the list can be cut to
            // kMaxShadowCasters below.
            if (!car->visual.sunShadowRequest && !car->visual.groundShadowRequest) continue;
            const float dx = MetresBetween(car->position.x, g_camera.position.x);
            const float dy = MetresBetween(car->position.y, g_camera.position.y);
            const float dz = MetresBetween(car->position.z, g_camera.position.z);
            order.push_back({car, dx * dx + dy * dy + dz * dz});
        }
    }
    // Squared distances order the same as real ones. The stable sort keeps player order among
    // equals, so ties are settled alike in each picture.
    std::stable_sort(order.begin(), order.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distanceSquared < b.distanceSquared; });
    if (order.size() > static_cast<size_t>(kMaxShadowCasters)) order.resize(kMaxShadowCasters);

    // Count along the order, each car's sun shadow before its ground shadow, up to the casters there are.
    int32_t casters = 0;
    size_t cars = 0;
    while (cars < order.size() && casters < kMaxShadowCasters) {
        CarVisual& v = order[cars++].car->visual;
        // With 31 casters counted and a car that wants both shadows, its sun shadow takes the last
        // slot and its ground request is cleared. The loops below then can't run past the slots.
        if (v.sunShadowRequest && ++casters == kMaxShadowCasters) v.groundShadowRequest = 0;
        if (v.groundShadowRequest) ++casters;
    }
    // Cars beyond the last slot are cut off although their requests are still raised.
    order.resize(cars);

    const bool highQuality = g_settings.shadowMode == kShadowModeHighQuality && !mirrorPass;
    int32_t index = 0;
    // Sun shadows take the lowest indices, so sunCasters alone separates the two kinds. The
    // high-quality limit counts cars by distance rank, including those without a sun shadow.
    for (size_t i = 0; i < order.size(); ++i) {
        CarObject& car = *order[i].car;
        if (car.visual.sunShadowRequest)
            car.SetShadowCaster(index++, false, highQuality && i < static_cast<size_t>(kHighQualityCars));
    }
    const int32_t sunCasters = index;
    for (const Candidate& c : order) {
        if (c.car->visual.groundShadowRequest) c.car->SetShadowCaster(index++, true, false);
    }
    if (index == 0) return 0;

    const Viewport saved = g_renderEngine.viewport;
    // The tiles are drawn in between the mirror's own drawing, so its frame is closed first.
    // Afterwards the mirror texture is made the target again with the saved viewport before a new
    // frame begins.
    if (mirrorPass) EndSceneFrame();
    RenderShadowTiles(index, highQuality && sunCasters > 0 ? kLargeTiles : kNormalTiles);
    if (mirrorPass) {
        EndSceneFrame();
        BeginRenderToTexture(mirrorTexture, true);
        RestoreViewport(saved);
        BeginSceneFrame();
    }
    return sunCasters;
}

int32_t DrawSceneCarShadows(const GameSession& session, TextureObject* mirrorTexture) {
    if (!CarShadowsWanted() || g_shadowError != 0) return 0;
    const int32_t sunCasters = DrawCarShadows(session, mirrorTexture);
    // Reached only if the error arose in this call, as one already standing returns at the top.
    if (g_shadowError != 0) AddSystemLineInt(msg::ShadowError, g_shadowError, kColourError);
    return sunCasters;
}

} // namespace qv
