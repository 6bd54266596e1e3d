/*
 * Keeps the one light map of the track and replaces it whenever a world is loaded or its scheme
 * changes. BuildTrackLightMap tries the selected scheme's image and falls back to
 * BuildPlainLightMap; both free the old map first, and a new one is stored only after its Build
 * succeeds, so TrackLightMap can return null. The listener drops the map along with the engine's
 * other graphics resources.
 */
#include "scene/track_light_map.h"

#include "gfx/light_map.h"
#include "gfx/render_engine.h"
#include "gfx/vertex_lighting.h"
#include "world/world.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qv {

namespace {

std::unique_ptr<LightMap> g_trackLightMap;

class TrackLightMapListener final : public GraphicsResourceListener {
public:
    void ResourcesForgotten() override { ForgetTrackLightMap(); }
};
TrackLightMapListener g_resourceListener;

} // namespace

void BuildPlainLightMap() {
    FreeTrackLightMap();
    uint32_t rgba = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t light = g_lightEnvironment.sunColour[c];
        // 300 gives 150, 510 or more gives 255, and a negative component gives 0.
        const uint32_t half = light >= 510 ? 255u : static_cast<uint32_t>(std::max(light, 0) / 2);
        rgba |= half << (8 * c);
    }
    const std::vector<uint32_t> pixels(64, rgba | 0xFF000000u);
    auto map = std::make_unique<LightMap>();
    if (map->Build(true, 8, 8, pixels.data(), pixels.size(), 8, 0)) g_trackLightMap = std::move(map);
}

void BuildTrackLightMap(const World* world) {
    FreeTrackLightMap();
    if (!world) world = g_world;
    const TrackConfig* config = world ? world->SelectedConfig() : nullptr;
    // A scheme outside the image list, an empty image or a failed Build all fall through to the
    // plain map.
    if (config && world->lightScheme >= 0 &&
        world->lightScheme < static_cast<int32_t>(config->path.images.size())) {
        const LightMapImage& image = config->path.images[static_cast<size_t>(world->lightScheme)];
        if (image.width != 0 && image.height != 0) {
            auto map = std::make_unique<LightMap>();
            if (map->Build(true, image.width, image.height, image.colours.data(), image.colours.size(),
                           kTrackLightMapSide, kTrackLightMapOverlap)) {
                g_trackLightMap = std::move(map);
                return;
            }
        }
    }
    BuildPlainLightMap();
}

void FreeTrackLightMap() { g_trackLightMap.reset(); }

void RenewTrackLightMap(const World& world) {
    if (ActiveDevice()) BuildTrackLightMap(&world);
}

void ForgetTrackLightMap() {
    // The texture list is emptied first so that destroying the map finds no textures left to
    // release; they have already been freed.
    if (g_trackLightMap) g_trackLightMap->textures.clear();
    g_trackLightMap.reset();
}

const LightMap* TrackLightMap() { return g_trackLightMap.get(); }

GraphicsResourceListener& TrackLightMapResources() {
    return g_resourceListener;
}

} // namespace qv
