// The track map: the driving path drawn flat as a band, north up or turned
// with the viewed car, with a marker per car coloured by its race relation
// to the viewed car; a click near a marker picks that car. The in-race
// display draws it beside the race, the track preview large without cars.
//
// Screen units (x -1..1 across, y -1..1 down). Main thread only, with graphics.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qv {

class CarObject;
struct DrivePath;
struct RaceState;

inline constexpr int32_t kMapBandGlyph = 411;
inline constexpr int32_t kMapMarkerGlyph = 415;
inline constexpr float kMapMarkerSize = 0.012f;
inline constexpr float kMapPickRadius = 0.012f;

// The marker colours by index: 0 the viewed car, 1 car ahead, 2 car behind,
// 3 AI ahead, 4 AI behind, 5 a lap or more behind, 6 a lap or more ahead.
using MapMarkerColours = std::array<uint32_t, 7>;

struct TrackMapRequest {
    float left = 0, top = 0, halfSize = 0.22f;
    // The map's up direction in the world (x, y); none: north up at 288 m.
    std::optional<std::array<float, 2>> rotation;
    uint32_t colour = 0xFFFFFFFFu; // the band
    int32_t step = 1;              // nodes per band quad
    // Markers: none without a viewed car.
    const CarObject* viewedCar = nullptr;
    const RaceState* race = nullptr;
    int32_t placesAhead = 0; // race places counted as ahead of the viewed car
    MapMarkerColours markerColours{};
    // The pointer, screen units: the marker nearest it (within the pick radius) is returned.
    std::optional<std::array<float, 2>> pick;
    // The screen's width over its height (distances across are that much shorter in y units).
    float stretch = 1;
};

struct TrackMapResult {
    bool drawn = false;
    int32_t bandQuads = 0;
    int32_t markers = 0;
    CarObject* picked = nullptr;
};

// Nothing unless the path is a closed timing loop with nodes and the rotation
// is at least 0.0001 long.
TrackMapResult DrawTrackMap(const DrivePath& path, const TrackMapRequest& request);

// A world point (metres) on the map, for tests and picks.
std::array<float, 2> MapPoint(const DrivePath& path, const TrackMapRequest& request, float x, float y);

// The band colour of a node: the finish white, checkpoints light grey, the rest `colour`.
uint32_t MapNodeColour(uint32_t colour, const DrivePath& path, int32_t node);

} // namespace qv
