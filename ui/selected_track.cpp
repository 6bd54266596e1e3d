#include "ui/selected_track.h"

#include "core/program_state.h"
#include "core/settings.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "world/track_table.h"
#include "world/world.h"

#include <memory>

namespace qv {

namespace {

std::unique_ptr<World> g_selectedWorld;

} // namespace

World* LoadSelectedTrack() {
    FreeSelectedTrack();
    const int track = FindTrackIndex(g_settings.mapName);
    if (track < 0) return nullptr;
    auto world = std::make_unique<World>();
    if (!world->Open(TrackTable()[static_cast<size_t>(track)].name, TrackTable()[static_cast<size_t>(track)].code,
                     g_graphicsOn != 0, 0, g_settings.config, g_settings.flip != 0, g_settings.lighting))
        return nullptr;
    WorldLoadResult result = LOAD_CONTINUES;
    while (result == LOAD_CONTINUES) result = world->LoadStep();
    if (result == LOAD_FAILED) return nullptr;
    g_selectedWorld = std::move(world);
    TakeRacePathInfo(*g_selectedWorld);
    return g_selectedWorld.get();
}

void FreeSelectedTrack() {
    g_selectedWorld.reset();
    g_racePath = {};
    g_worldStartPlaces = 1;
}

} // namespace qv
