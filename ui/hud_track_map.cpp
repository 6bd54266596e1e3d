/*
 * Fills a request with the map's place, turn, colours and cars, and has DrawTrackMap draw it. A
 * click takes two frames: MapClicked only notes where it fell, and the next drawing passes that
 * point on as the pick and views the car that comes back. The clickable area is added after each
 * successful drawing, over the same rectangle as the map.
 */
#include "ui/hud_track_map.h"

#include "core/settings.h"
#include "gfx/render_engine.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/track_map.h"
#include "ui/control_list.h"
#include "ui/in_race_display.h"
#include "ui/interface_colours.h"
#include "vehicle/car_object.h"
#include "world/world.h"

#include <cstdint>
#include <optional>

namespace qv {

namespace {

// "Screen Flags ": the map turns with the viewed car.
constexpr int32_t kRotateMapFlag = 0x40000;
constexpr float kMapMargin = 0.02f;

// The click noted on the map, picked in the next frame.
std::optional<std::array<float, 2>> g_mapClick;

void MapClicked(Screen* /*owner*/, const ControlWord& /*param*/, const ControlWord& /*value*/) {
    g_mapClick = std::array<float, 2>{g_controlPress.x, g_controlPress.y};
}

MapMarkerColours MarkerColours() {
    const auto& packed = g_interfaceColours.packedMarkers; // lap ahead, ahead, AI ahead, own, AI behind, behind, lap behind
    // Filled by position, in the order own, ahead, behind, AI ahead, AI behind, lap behind, lap
    // ahead; the indices must follow any change in the order of the fields.
    return {packed[3], packed[1], packed[5], packed[2], packed[4], packed[6], packed[0]};
}

} // namespace

bool DrawHudTrackMap(const CarObject& viewedCar, int32_t viewMode, Screen* owner) {
    const int32_t where = g_settings.showMap;
    const RaceState* race = g_raceState;
    if (where == 0 || g_world == nullptr || race == nullptr) return false;
    // The timing path is preferred; the configuration's path stands in when there is none.
    const DrivePath* path = g_world->timingPath != nullptr ? g_world->timingPath : g_world->configPath;
    if (path == nullptr) return false;
    TrackMapRequest request;
    // Screen units are longer across than down on a wide screen, so the height is stretched to
    // keep the map square: 1920 by 1080 gives 1.78 and a height of about 0.78 for a width of 0.44.
    request.stretch = g_renderEngine.height > 0
                          ? static_cast<float>(g_renderEngine.width) / static_cast<float>(g_renderEngine.height)
                          : 1.0f;
    request.halfSize = kHudMapHalfSize;
    const float height = 2 * kHudMapHalfSize * request.stretch;
    if (where == 1) {
        request.left = NarrowHudLayout() ? -0.75f : -1.0f;
        request.top = -1;
    } else {
        // 1 - 0.44 - 0.02 puts the left edge at 0.54; any setting other than 0 and 1 lands here.
        request.left = 1 - 2 * kHudMapHalfSize - kMapMargin;
        request.top = 1 - height - kMapMargin;
    }
    // Takes x and y of the orientation's second column. An unturned car gives 0, 1, the same as
    // the fixed map.
    if ((g_settings.screenFlags & kRotateMapFlag) != 0)
        request.rotation = std::array<float, 2>{viewedCar.orientation.m[0][1], viewedCar.orientation.m[1][1]};
    else
        request.rotation = std::array<float, 2>{0, 1};
    const bool outside = viewMode == VIEW_FOLLOW || viewMode == VIEW_HELI || viewMode == VIEW_CAM;
    request.colour = outside ? g_interfaceColours.packedMapLight : g_interfaceColours.packedMapDark;
    request.step = 4;
    request.viewedCar = &viewedCar;
    request.race = race;
    const int32_t slot = race->FindSlotOfCar(&viewedCar);
    for (int32_t i = 0; i < race->orderLength; ++i)
        if (race->raceOrder[static_cast<size_t>(i)] == slot) request.placesAhead = i;
    request.markerColours = MarkerColours();
    request.pick = g_mapClick;
    // Cleared once handed over, so one click picks in one frame only.
    g_mapClick.reset();
    const TrackMapResult result = DrawTrackMap(*path, request);
    if (!result.drawn) return false;
    if (result.picked != nullptr) RequestViewedCar(result.picked);
    if (owner != nullptr)
        AddControl(owner, request.left, request.top, request.left + 2 * kHudMapHalfSize, request.top + height, {}, {},
                   {}, {}, CTL_HOT_AREA, nullptr, MapClicked);
    return true;
}

} // namespace qv
