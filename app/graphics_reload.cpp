#include "app/graphics_reload.h"

#include "core/program_state.h"
#include "gfx/interface_textures.h"
#include "gfx/text/character_caches.h"
#include "gfx/render_engine.h"
#include "race/game_session.h"
#include "scene/driver_bodies.h"
#include "scene/helmet_model.h"
#include "scene/sky.h"
#include "scene/track_light_map.h"
#include "sound/music_stream.h"
#include "ui/car_select_screen.h"
#include "ui/driver_options_page.h"
#include "ui/garage_screen.h"
#include "ui/grid_skins.h"
#include "ui/lesson_screen.h"
#include "ui/track_screen.h"
#include "world/world.h"

#include <array>

namespace qv {

namespace {

// Screens that keep a preview of their own add theirs here.
constexpr std::array kPreviewReloaders{
    PreviewReloader{"race setup", ForgetGridSkins},
    PreviewReloader{"garage", RebuildGaragePreviewGraphics},
    PreviewReloader{"car selection", ReloadCarPictures},
    PreviewReloader{"track selection", ReloadTrackPictures},
    PreviewReloader{"driver options", ReloadDriverPreview},
    PreviewReloader{"lesson", ReloadLessonPicture},
};

} // namespace

const PreviewReloader* PreviewReloaders(int& count) {
    count = static_cast<int>(kPreviewReloaders.size());
    return kPreviewReloaders.data();
}

void ReloadGraphicsAssets() {
    const bool musicPaused = PauseMusic();
    BeginSceneFrame();
    LoadInterfaceTextures();
    // The light map's textures went with the resources; the world builds it again with its meshes.
    ForgetTrackLightMap();
    ResetHelmetModels();
    if (g_world != nullptr && g_world->IsLoaded()) {
        // Its sky and material textures first: the meshes are lit and textured by them.
        g_world->ReloadSchemeGraphics();
        g_world->FreeShapeMeshes();
        g_world->StartMeshRebuild(1);
    }
    ForgetSkyMeshes(); // built again when next drawn
    RebuildDriverModels();
    RebuildHelmet();
    for (const PreviewReloader& preview : kPreviewReloaders) preview.reload();
    ReloadAllGraphics();
    // Double-byte characters' cells are drawn again into new textures when next met.
    ReleaseCharacterCacheTextures();
    DiscardCharacterCaches();
    if (musicPaused) ResumeMusic();
    g_noDrawThisFrame = 1;
}

} // namespace qv
