/*
 * Decides whether the frame needs a rear mirror, renders the scene behind the viewed car into the
 * mirror texture, and later lays that texture or the dashboard picture over the finished view. The
 * bits from RaceMirrorValue steer the frame: DrawRaceFrame runs DrawMirrorPass when they are not
 * 0, before the main picture, and DrawRearMirrorQuad after it. The pass borrows global detail
 * settings, the scenery mirror flag and the camera. Both overlays share one routine for a framed
 * textured quad.
 */
#include "scene/rear_mirror.h"

#include "core/settings.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/text/text_layers.h"
#include "race/game_session.h"
#include "scene/camera.h"
#include "scene/custom_views.h"
#include "scene/scene_drawing.h"
#include "scene/scenery_drawing.h"
#include "scene/view_modes.h"
#include "ui/interface_geometry.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr float kMirrorPi = 3.14159265f;
// The mirror target's picture: rows 128..384 of 512, a plane of width 1.
constexpr int32_t kMirrorSide = 512;
constexpr int32_t kMirrorTop = 128;
// Rows 128..384 are v 0.25..0.75 of the target, so the band that DrawRearMirrorQuad samples has to
// stay inside them.
constexpr int32_t kMirrorBottom = 384;
// Follows from the plane width of 1 at zoom 1 set in DrawMirrorPass; change them together, since
// DrawScene picks the path window from this angle.
constexpr float kMirrorHalfFov = 0.46365f; // atan(0.5)
constexpr float kMirrorBorder = 0.006f;

uint32_t MirrorOpaque(const RgbColour& c) {
    return 0xFF000000u | (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
}

// A textured quad and a frame of `colour` around it, in screen units.
void DrawFramedPicture(Material* material, float x0, float y0, float x1, float y1, float uLeft, float uRight,
                       float vTop, float vBottom, uint32_t frameColour) {
    const InterfaceGeometry& g = GetInterfaceGeometry();
    const float aspect = g.aspect > 0 ? g.aspect : 0.75f;
    // Blending is off so that the picture's alpha cannot let the scene show through.
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    BeginBatch2D(material);
    const int32_t a = PushVertex2D(x0, y0, uLeft, vTop, 0xFFFFFFFFu);
    const int32_t b = PushVertex2D(x1, y0, uRight, vTop, 0xFFFFFFFFu);
    const int32_t c = PushVertex2D(x1, y1, uRight, vBottom, 0xFFFFFFFFu);
    const int32_t d = PushVertex2D(x0, y1, uLeft, vBottom, 0xFFFFFFFFu);
    PushQuad2D(a, b, c, d);
    FlushBatch2D();

    float u = 0, v = 0;
    Material* solid = SolidPatch(u, v);
    if (!solid) return;
    // The border is a vertical measure; times the aspect it looks equally thick at the sides.
    const float bx = FrameBorder(kMirrorBorder * aspect, g.pixelWidth > 0 ? g.pixelWidth : 2.0f / 1024);
    const float by = FrameBorder(kMirrorBorder, g.pixelHeight > 0 ? g.pixelHeight : 2.0f / 768);
    BeginBatch2D(solid);
    const auto rect = [&](float l, float t, float r, float bottom) {
        const int32_t i = PushVertex2D(l, t, u, v, frameColour), j = PushVertex2D(r, t, u, v, frameColour);
        const int32_t k = PushVertex2D(r, bottom, u, v, frameColour), m = PushVertex2D(l, bottom, u, v, frameColour);
        PushQuad2D(i, j, k, m);
    };
    // Top and bottom bars run over the corners and the side bars fit between them, so no part of
    // the frame is drawn twice.
    rect(x0 - bx, y0 - by, x1 + bx, y0); // top
    rect(x0 - bx, y1, x1 + bx, y1 + by); // bottom
    rect(x0 - bx, y0, x0, y1);           // left
    rect(x1, y0, x1 + bx, y1);           // right
    FlushBatch2D();
}

} // namespace

int32_t RaceMirrorValue(const GameSession& session) {
    if (session.freeView || session.viewedCar == nullptr || session.lookState == LOOK_BACK) return 0;
    int32_t value = 0;
    if (session.viewMode == VIEW_DRIVER) {
        value = g_settings.mirrorInternal;
    } else if (session.viewMode == VIEW_CUSTOM) {
        value = g_customViews.mirrorMode;
        // A custom pass type below 2 loses the in-car bit, and looking aside loses the on-screen
        // bit below. With both at once a mode of 3 becomes 2, then 0, and no mirror pass runs.
        if (g_viewCamera.customPassType < 2) value &= kMirrorOnScreen;
    }
    if (session.lookState != LOOK_STRAIGHT) value &= kMirrorInCar;
    return value & (kMirrorInCar | kMirrorOnScreen);
}

bool DrawMirrorPass(GameSession& session) {
    Material* mirror = g_interfaceMaterials.mirror;
    CarObject* car = session.viewedCar;
    if (mirror == nullptr || mirror->texture == nullptr || car == nullptr || !ActiveDevice()) return false;
    const bool sceneWasOpen = g_renderEngine.sceneOpen;
    // This is the last early return; it comes before the settings are changed, so a failed pass
    // cannot leave them altered.
    if (!BeginRenderToTexture(mirror->texture, true)) return false;

    // Less detail behind: the masks drop more trees, flags and rubber.
    ConfigSettings& s = g_settings;
    const int32_t trees = s.noTrees, flags = s.noFlags, rubber = s.noRubber;
    const float savedScale = g_lodDistanceScale;
    s.noTrees = trees << 1;
    s.noFlags = flags << 1;
    s.noRubber = rubber << 1;
    // A larger scale means less detail: a mirrLod of 0.5 doubles it, up to kMostLodScale. The
    // floor of 0.01 keeps a zero setting from dividing by zero.
    g_lodDistanceScale = std::min(kMostLodScale, g_lodDistanceScale / std::max(s.mirrLod, 0.01f));

    ClearRenderTarget(MirrorOpaque(g_camera.ambientColour), CLEAR_TARGET | CLEAR_ZBUFFER);
    BeginSceneFrame();
    ApplyTextureFilterSetting();
    // The camera is not put back here; DrawRaceFrame calls UpdateViewCamera after this pass.
    PlaceMirrorCamera(session, *car);
    SetViewportAndProjection(0, kMirrorTop, kMirrorSide, kMirrorBottom, 0, 0, 1, 1);
    g_sceneryPass.mirror = true;
    DrawScene(session, true, false, false, false, false, kMirrorHalfFov);
    g_sceneryPass.mirror = false;
    EndSceneFrame();
    EndRenderToTexture();

    s.noTrees = trees;
    s.noFlags = flags;
    s.noRubber = rubber;
    g_lodDistanceScale = savedScale;
    // The pass closed its own scene, so a caller that had one open gets it reopened.
    if (sceneWasOpen) BeginSceneFrame();
    return true;
}

MirrorStrip RearMirrorStrip(float viewPitch, bool letterbox) {
    if (letterbox) return {-0.65f, 0.075f};
    // A pitch of -pi/16 gives c = 0.5 and a centre of about -0.8666; level or upward pitches clamp
    // to 0.
    const float c = std::clamp(viewPitch / -(kMirrorPi / 8), 0.0f, 1.0f);
    return {-0.8333f - 0.0666f * c, 0.08333f};
}

float FrameBorder(float size, float pixel) {
    if (!(pixel > 0)) return size;
    // Rounds to whole pixels, strictly above the size: 0.006 at 2/768 per pixel is 2.3 pixels and
    // becomes 3. An exact multiple also gains one.
    return pixel * (std::floor(size / pixel) + 1);
}

void DrawRearMirrorQuad(Material* mirrorMaterial, float viewPitch) {
    if (mirrorMaterial == nullptr || mirrorMaterial->texture == nullptr) return;
    const InterfaceGeometry& g = GetInterfaceGeometry();
    const float aspect = g.aspect > 0 ? g.aspect : 0.75f;
    const MirrorStrip strip = RearMirrorStrip(viewPitch, (g_settings.screenFlags & kScreenFlagLetterbox) != 0);
    // 1.6666666 is 1 / 0.6, the strip's width, which keeps the picture's proportions. At aspect
    // 0.75 and half height 0.08333, dv is about 0.104, so v runs from 0.396 to 0.604. The u ends
    // sit half a texel inside the 512 wide texture.
    const float dv = strip.halfHeight * aspect * 1.6666666f;
    // Flipped left to right: what lies behind on the left shows on the left.
    DrawFramedPicture(mirrorMaterial, -0.3f, strip.centreY - strip.halfHeight, 0.3f,
                      strip.centreY + strip.halfHeight, 0.99902344f, 0.0009765625f, 0.5f - dv, 0.5f + dv,
                      0xFF000000u);
}

void DrawClocksPanel(Material* clocksMaterial) {
    if (clocksMaterial == nullptr || clocksMaterial->texture == nullptr) return;
    DrawFramedPicture(clocksMaterial, -0.2f, 0.38f, 0.2f, 0.62f, 0, 1, 0, 0.5f, 0xFF808080u);
}

} // namespace qv
