/*
 * Places a text tag over a car in the current camera's view axes and later draws it. Preparing
 * fills the tag kept in the car's visual state, and drawing reads it back, so preparing must come
 * first in each pass. An empty text is the only sign that there is nothing to draw: every rejected
 * tag is left empty, and drawing empties the tag again.
 */
#include "scene/name_tags.h"

#include "core/fixed_point.h"
#include "core/keys.h"
#include "gfx/draw_object.h"
#include "gfx/messages.h"
#include "gfx/text/text_3d.h"
#include "gfx/text/text_walk.h"
#include "net/connections.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/scene_drawing.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr uint32_t kTagRgb = 0xA0F050u;
constexpr int32_t kNearestDepth = 16385; // 0.25 m
constexpr float kTagRise = 1.5f;          // metres over the car
constexpr float kTagMargin = 0.225f;      // metres round the text for the view test

} // namespace

uint32_t NameTagColour(float d, float reach) {
    if (d <= 0.8f * reach) return 0xFF000000u | kTagRgb;
    // Alpha falls linearly over the last fifth of the reach. With a reach of 60 m, a tag at 57 m
    // gives 9 * 255 / 12, rounded to 191, so alpha is 64.
    const long fade = std::lround((d - 0.8f * reach) * 255 / (0.2f * reach));
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(255L - fade, 0L, 255L));
    return alpha << 24 | kTagRgb;
}

int32_t NameTagState(const CarObject& car) {
    return car.isRemote != 0 && car.stateLate == 1 ? 1 : 0;
}

void PrepareNameTag(RacePlayer& place, bool mirrorPass) {
    if (place.car == nullptr) return;
    CarObject& car = *place.car;
    CarNameTag& tag = car.visual.nameTag;
    // Emptied before any test, so an early return cannot leave the text of an earlier pass to be
    // drawn.
    tag.text[0] = '\0';

    // The tag point in view axes.
    const FixedVec3 relative{car.position.x - g_camera.position.x, car.position.y - g_camera.position.y,
                             car.position.z + static_cast<int32_t>(kTagRise * 65536) - g_camera.position.z};
    FixedVec3 view;
    MulFixedMat3Vec(g_camera.view, relative, view);
    if (view.z < kNearestDepth) return;
    // The distance is the depth along the view axis, not the straight line to the car, scaled by
    // the zoom factor; both the reach test and the fade use it.
    const float d = static_cast<float>(view.z) * kFixedToMetres * g_zoomLodFactor;
    const float reach = mirrorPass ? kMirrorNameTagReach : kNameTagReach;
    if (d >= reach) return;

    const char* name = place.join.name.data();
    // The name may fill its array without a terminator, so its length is searched for within the
    // array and later limits the formatted copy.
    size_t nameLength = std::find(place.join.name.begin(), place.join.name.end(), '\0') - place.join.name.begin();
    // Ctrl and Shift held: the connection's user name, where it has one.
    if (g_keys.ctrlDown != 0 && g_keys.shiftDown != 0 && place.join.connectionIndex < g_connections.count) {
        const Conn& connection = g_connections.connections[place.join.connectionIndex];
        const size_t length = strnlen(connection.userName, sizeof connection.userName);
        if (length > 0) {
            name = connection.userName;
            nameLength = length;
        }
    }
    if (NameTagState(car) != 0) {
        // A lag figure that is not a number shows 0.
        float lag = static_cast<float>(car.stepCount - car.lastStateStep) * 0.01f;
        if (!std::isfinite(lag) || lag < 0) lag = 0;
        std::snprintf(tag.text.data(), tag.text.size(), msg::NameTagLag, lag);
        tag.codePage = 0;
    } else {
        std::snprintf(tag.text.data(), tag.text.size(), "%.*s", static_cast<int>(nameLength), name);
        tag.codePage = 0;
    }

    const float aspect = g_textAspectFactor > 0 ? g_textAspectFactor : 1.0f;
    // Half the width of the text, used both as the base of the view test's radius and to centre
    // the text on the tag point.
    const float h = MeasureText(tag.text.data(), kNameTagCharacterWidth, tag.codePage) / aspect / 2;
    const int32_t radius = static_cast<int32_t>((h + kTagMargin) * 65536);
    if (CullSphereAgainstView(view, radius) == kCullInvisible) {
        tag.text[0] = '\0';
        return;
    }
    tag.colour = NameTagColour(d, reach);
    // The mirror's picture is flipped: its text runs leftwards from the right end.
    const float x = static_cast<float>(view.x) * kFixedToMetres;
    tag.x = mirrorPass ? x + h : x - h;
    tag.y = static_cast<float>(view.y) * kFixedToMetres;
    tag.z = static_cast<float>(view.z) * kFixedToMetres;
    tag.mirror = mirrorPass;
}

// Emptying the text after drawing means one preparation gives at most one drawing.
void DrawNameTag(CarObject& car) {
    CarNameTag& tag = car.visual.nameTag;
    if (tag.text[0] == '\0') return;
    DrawText3D(tag.text.data(), tag.x, tag.y, tag.z, kNameTagCharacterWidth, kNameTagHeight, tag.colour, tag.mirror,
               tag.codePage);
    tag.text[0] = '\0';
}

} // namespace qv
