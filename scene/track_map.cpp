/*
 * Draws the small map of a closed timing path: a band along the road, then a marker for each car.
 * FrameFor turns a request into a MapFrame, and band, markers and MapPoint all go through its Map,
 * so a point from MapPoint lands where the drawing puts it. DrawTrackMap also finds the car
 * nearest to a picked point while it draws the markers. Without a font nothing is pushed, but the
 * quads and markers are still counted and the pick still works.
 */
#include "scene/track_map.h"

#include "core/fixed_point.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"

#include <cmath>

namespace qv {

namespace {

// Half the width of the ground shown when the request has no rotation; that map is centred on the
// world's origin.
constexpr float kNorthUpMetres = 288.0f;
constexpr float kBandHalfWidth = 20.0f;      // metres
constexpr float kBandReferenceRadius = 1024.0f; // metres: wider maps get a wider band
// The band's lateral centre: a third of the outer limits' sum.
constexpr float kBandCentreShare = 21823.0f / 65536.0f;

struct MapFrame {
    float rx = 0, ry = 1;   // the map's up direction, unit
    float cx = 0, cy = 0;   // the world point at the map's middle, metres
    float scale = 0;        // screen units per metre across
    float left = 0, top = 0, halfSize = 0, stretch = 1;

    // Turns the offset from the middle into parts across and along the up direction. Screen y
    // grows downwards, so the part along it is subtracted, and the stretch acts on the vertical
    // only. With up at (0, 1) the parts are simply dx and dy.
    std::array<float, 2> Map(float x, float y) const {
        const float dx = x - cx, dy = y - cy;
        return {left + halfSize + (dx * ry - dy * rx) * scale,
                top + stretch * halfSize - (dy * ry + dx * rx) * stretch * scale};
    }
};

std::optional<MapFrame> FrameFor(const DrivePath& path, const TrackMapRequest& request) {
    MapFrame frame;
    frame.left = request.left;
    frame.top = request.top;
    frame.halfSize = request.halfSize;
    frame.stretch = request.stretch;
    float extent = kNorthUpMetres;
    if (request.rotation) {
        const float x = (*request.rotation)[0], y = (*request.rotation)[1];
        const float length = std::sqrt(x * x + y * y);
        // Written as a negated test so that a NaN length is refused as well as one too short to
        // give a direction.
        if (!(length >= 0.0001f)) return std::nullopt;
        frame.rx = x / length;
        frame.ry = y / length;
        extent = static_cast<float>(path.radius) * kFixedToMetres;
        frame.cx = static_cast<float>(path.centre.x) * kFixedToMetres;
        frame.cy = static_cast<float>(path.centre.y) * kFixedToMetres;
    }
    if (!(extent > 0)) return std::nullopt;
    // The extent, from the middle to the edge, fills half the map: a half size of 144 over 288 m
    // gives 0.5 units a metre.
    frame.scale = request.halfSize / extent;
    return frame;
}

float PathMetres(int32_t fixed) {
    return static_cast<float>(fixed) * kFixedToMetres;
}

// The marker's colour index for one car of the race order (see MapMarkerColours).
struct LapPosition {
    int32_t laps = 0;
    int32_t progress = 0;
};

LapPosition LapPositionOf(const CarObject& car, const DrivePath& path, int32_t n) {
    LapPosition at;
    const int32_t node = std::clamp(car.pathNode, 0, n - 1);
    // Nodes counted from the finish line: with 100 nodes and the finish at 90, node 5 is 15 on.
    // The caller makes sure the finish node lies in 0..n-1, which keeps the remainder from going
    // negative.
    at.progress = (node + n - path.finishNode) % n;
    at.laps = car.race.lapsDone;
    const int32_t checkpoint = path.checkpointNodes[0] >= 0 ? (path.checkpointNodes[0] + n - path.finishNode) % n : 0;
    if (car.race.nextLine == 2 && at.progress > (n + checkpoint) / 2) --at.laps;
    return at;
}

void PushMarker(const MapFrame& frame, float sx, float sy, float angle, uint32_t colour, const FontGlyph& g) {
    const float size = kMapMarkerSize;
    // The corners lie `size` from the centre, so that is half the diagonal. Starting 45 degrees
    // back puts the sides upright at angle 0, where the first corner is 0.707 of the size right of
    // and above the centre. A growing angle turns the marker anticlockwise on the screen.
    const float a = angle - 0.78539816f;
    const float s = std::sin(a), c = std::cos(a);
    const float st = frame.stretch;
    const int32_t p0 = PushVertex2D(sx - size * s, sy - size * c * st, g.leftU, g.topV, colour);
    const int32_t p1 = PushVertex2D(sx + size * c, sy - size * s * st, g.leftU, g.bottomV, colour);
    const int32_t p2 = PushVertex2D(sx + size * s, sy + size * c * st, g.rightU, g.bottomV, colour);
    const int32_t p3 = PushVertex2D(sx - size * c, sy + size * s * st, g.rightU, g.topV, colour);
    PushQuad2D(p0, p1, p2, p3);
}

} // namespace

// The finish is tested first and wins when a checkpoint shares its node. Negative checkpoint
// entries are unused slots.
uint32_t MapNodeColour(uint32_t colour, const DrivePath& path, int32_t node) {
    if (node == path.finishNode) return 0xFFFFFF80u;
    for (int32_t checkpoint : path.checkpointNodes)
        if (checkpoint >= 0 && node == checkpoint) return 0xFFE0E0E0u;
    return colour;
}

std::array<float, 2> MapPoint(const DrivePath& path, const TrackMapRequest& request, float x, float y) {
    const std::optional<MapFrame> frame = FrameFor(path, request);
    // A request that gives no frame yields (0, 0), the same value for any point.
    return frame ? frame->Map(x, y) : std::array<float, 2>{0, 0};
}

TrackMapResult DrawTrackMap(const DrivePath& path, const TrackMapRequest& request) {
    TrackMapResult result;
    const int32_t n = path.loopNodeCount;
    if (n <= 0 || !path.IsClosedLoop() || !path.IsTimingPath()) return result;
    const std::optional<MapFrame> frame = FrameFor(path, request);
    if (!frame) return result;
    result.drawn = true;
    Font* font = GameFont();

    // The band: a quad from each node to the node `step` further, the last closing to node 0.
    const float radiusMetres = PathMetres(path.radius);
    // Half the band's width in metres. On the turned map it grows with the square root of the
    // radius: 20 at 1024 m and 40 at 4096 m.
    const float w = request.rotation ? kBandHalfWidth * std::sqrt(radiusMetres / kBandReferenceRadius) : kBandHalfWidth;
    // Finish and checkpoint colours need a step of 1, since a longer step could pass over those
    // nodes.
    const bool nodeColours = request.rotation && path.IsTimingPath() && request.step == 1;
    // At least 1, or the loop below would never advance.
    const int32_t step = std::max(request.step, 1);
    const auto bandPoints = [&](int32_t i, std::array<float, 2>& a, std::array<float, 2>& b) {
        const PathNode& node = path.nodes[static_cast<size_t>(i)];
        // (ax, ay) points to the right of the node's direction, so a limit sum of 6 moves the
        // middle of the band about 2 m to the right.
        const float c = (node.leftOuterLimit + node.rightOuterLimit) * kBandCentreShare;
        const float x = PathMetres(node.position.x), y = PathMetres(node.position.y);
        const float ax = node.direction.y, ay = -node.direction.x;
        a = frame->Map(x + ax * (c - w), y + ay * (c - w));
        b = frame->Map(x + ax * (c + w), y + ay * (c + w));
    };
    const FontGlyph* band = font != nullptr ? &font->glyphs[kMapBandGlyph] : nullptr;
    if (band != nullptr) BeginGlyphSprites(kMapBandGlyph, true);
    // The glyph's middle row is stretched along the whole band, and only u changes, from one side
    // of the road to the other.
    const float v = band != nullptr ? (band->topV + band->bottomV) / 2 : 0;
    const float u0 = band != nullptr ? band->leftU : 0, u1 = band != nullptr ? band->rightU : 0;
    for (int32_t i = 0; i < n; i += step) {
        // The last quad may span fewer nodes: 10 nodes with a step of 4 give 0 to 4, 4 to 8 and 8
        // to 0.
        const int32_t next = i + step < n ? i + step : 0;
        std::array<float, 2> a{}, b{}, c{}, d{};
        bandPoints(i, a, b);
        bandPoints(next, c, d);
        const uint32_t from = nodeColours ? MapNodeColour(request.colour, path, i) : request.colour;
        const uint32_t to = nodeColours ? MapNodeColour(request.colour, path, next) : request.colour;
        ++result.bandQuads;
        if (band == nullptr) continue;
        // Clockwise on the screen, as the 2D batch keeps its faces.
        const int32_t p0 = PushVertex2D(a[0], a[1], u0, v, from);
        const int32_t p1 = PushVertex2D(c[0], c[1], u0, v, to);
        const int32_t p2 = PushVertex2D(d[0], d[1], u1, v, to);
        const int32_t p3 = PushVertex2D(b[0], b[1], u1, v, from);
        PushQuad2D(p0, p1, p2, p3);
    }
    if (band != nullptr) EndGlyphSprites(true);

    // The markers, the leaders last so they lie on top; the viewed car over all.
    const CarObject* viewed = request.viewedCar;
    const RaceState* race = request.race;
    if (viewed == nullptr || race == nullptr) return result;
    const FontGlyph* marker = font != nullptr ? &font->glyphs[kMapMarkerGlyph] : nullptr;
    if (marker != nullptr) BeginGlyphSprites(kMapMarkerGlyph, true);
    // The angle of the map's up direction, measured in the same way as a car's heading, so that
    // their difference is the marker's turn on the screen.
    const float mapAngle = std::atan2(-frame->rx, frame->ry);
    const float pickLimit = kMapPickRadius * kMapPickRadius;
    float nearest = pickLimit;
    const auto draw = [&](const CarObject& car, int32_t index) {
        const auto at = frame->Map(PathMetres(car.position.x), PathMetres(car.position.y));
        const float angle = std::atan2(-car.orientation.m[0][1], car.orientation.m[1][1]) - mapAngle;
        ++result.markers;
        if (marker != nullptr) PushMarker(*frame, at[0], at[1], angle, request.markerColours[static_cast<size_t>(index)], *marker);
        if (request.pick && &car != viewed) {
            // The vertical distance is divided by the stretch, so the pick area has the same reach
            // in map units both ways. The viewed car can never be picked.
            const float dx = (*request.pick)[0] - at[0], dy = ((*request.pick)[1] - at[1]) / frame->stretch;
            const float d = dx * dx + dy * dy;
            // Of two markers alike near, the later tested (the earlier place) wins.
            if (d < pickLimit && d <= nearest) {
                nearest = d;
                result.picked = const_cast<CarObject*>(&car);
            }
        }
    };
    // Computer-driven cars start at colour 3 and others at 1; the callers add one for the second
    // colour of each pair.
    const auto baseIndex = [](const RacePlayer& player) {
        return player.join.kind == PLAYER_LOCAL_AI || player.join.kind == PLAYER_REMOTE_AI ? 3 : 1;
    };
    // Lap comparisons need both a race order and a finish node on the loop; otherwise the simpler
    // choice further down is used.
    if (race->orderLength > 0 && path.finishNode >= 0 && path.finishNode < n) {
        const LapPosition own = LapPositionOf(*viewed, path, n);
        for (int32_t place = race->orderLength - 1; place >= 0; --place) {
            const int32_t slot = race->raceOrder[static_cast<size_t>(place)];
            if (slot < 0 || slot >= kMaxRacePlayers) continue;
            const RacePlayer& player = race->players[static_cast<size_t>(slot)];
            if (player.car == nullptr || player.car == viewed) continue;
            const LapPosition at = LapPositionOf(*player.car, path, n);
            const int32_t k = baseIndex(player);
            int32_t index;
            if (place < request.placesAhead || player.car->race.finished) {
                // More than a whole lap ahead: against an own position of lap 3, progress 40, a
                // car at lap 4, progress 50 gets colour 6, while one at lap 4, progress 30 keeps
                // its usual colour. The test for cars behind mirrors this with colour 5.
                const bool lapAhead = at.laps > own.laps + 1 || (at.laps == own.laps + 1 && at.progress > own.progress);
                index = lapAhead ? 6 : k;
            } else {
                const bool lapBehind = at.laps < own.laps - 1 || (at.laps == own.laps - 1 && at.progress < own.progress);
                index = lapBehind ? 5 : k + 1;
            }
            draw(*player.car, index);
        }
    } else {
        for (int32_t i = 0; i < race->playerCount; ++i) {
            const RacePlayer& player = race->players[static_cast<size_t>(i)];
            if (player.car == nullptr || player.car == viewed) continue;
            // With no usable order, the colour shows only whether a car has finished its first
            // lap.
            draw(*player.car, player.car->race.lapsDone == 0 ? baseIndex(player) + 1 : baseIndex(player));
        }
    }
    draw(*viewed, 0);
    if (marker != nullptr) EndGlyphSprites(true);
    return result;
}

} // namespace qv
