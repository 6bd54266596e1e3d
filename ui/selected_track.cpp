/*
 * Owns the single world built from the settings' map name and carries its load forward one stage
 * at a time. A changed selection goes through ApplyTrackSelectionToWorld, which either replaces
 * the world or adjusts the loaded one. When the last stage ends, the race path is taken from the
 * world and its configuration, direction and light scheme go back into the settings. A flag shared
 * by StepSelectedTrackLoad and FinishTrackLoadPass keeps the pass end from adding a stage when one
 * already ran.
 */
#include "ui/selected_track.h"

#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/multiplayer_state.h"
#include "net/status_file.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "sound/music_stream.h"
#include "ui/track_screen.h"
#include "world/track_table.h"
#include "world/world.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace qv {

namespace {

// Pointers handed out from here go stale at the next load, at a failed stage or in
// FreeSelectedTrack.
std::unique_ptr<World> g_selectedWorld;
bool g_steppedThisPass = false;

void TakeWorldFacts() {
    TakeRacePathInfo(*g_selectedWorld);
}

// The selection as the world holds it.
void CopyWorldChoiceBack(const World& world) {
    g_settings.config = world.configuration;
    g_settings.flip = world.reversed ? 1 : 0;
    g_settings.lighting = world.lightScheme;
}

void RewriteStatusFileInSession() {
    if (g_multiplayer.gameActive && g_selectedWorld) WriteStatusFile();
}

} // namespace

World* LoadSelectedTrack() {
    const bool paused = g_selectedWorld && PauseMusic();
    if (g_raceState != nullptr)
        CopyStringPadded(g_raceState->trackName.data(), g_settings.mapName, g_raceState->trackName.size());
    // The old world goes before the new one is opened, so a failed open leaves no world selected.
    FreeSelectedTrack();
    World* opened = nullptr;
    const int track = FindTrackIndex(g_settings.mapName);
    if (track >= 0) {
        const TrackTableEntry& entry = TrackTable()[static_cast<size_t>(track)];
        auto world = std::make_unique<World>();
        if (world->Open(entry.name, entry.code, g_graphicsOn != 0, 0, g_settings.config, g_settings.flip != 0,
                        g_settings.lighting)) {
            g_selectedWorld = std::move(world);
            opened = g_selectedWorld.get();
        }
    }
    if (paused) ResumeMusic();
    return opened;
}

World* LoadSelectedTrackToEnd() {
    if (!LoadSelectedTrack()) return nullptr;
    while (IsSelectedTrackLoading()) StepSelectedTrackLoad();
    // A failed stage has freed the world by now, so this is null then and not the pointer the load
    // began with.
    return g_selectedWorld.get();
}

bool StepSelectedTrackLoad() {
    if (!IsSelectedTrackLoading()) return false;
    g_steppedThisPass = true;
    switch (g_selectedWorld->LoadStep()) {
    case LOAD_FINISHED:
        TakeWorldFacts();
        CopyWorldChoiceBack(*g_selectedWorld);
        break;
    case LOAD_FAILED:
        FreeSelectedTrack(); // the world said why; no track is loaded
        break;
    default:
        break;
    }
    return true;
}

void FinishTrackLoadPass() {
    if (!g_steppedThisPass) StepSelectedTrackLoad();
    g_steppedThisPass = false;
}

bool IsSelectedTrackLoading() {
    return g_selectedWorld && g_selectedWorld->LoadState() != WLS_IDLE;
}

void ApplyTrackSelectionToWorld() {
    World* world = g_selectedWorld.get();
    if (!world || !EqualsNoCase(world->trackName.data(), g_settings.mapName)) {
        LoadSelectedTrack();
        RefreshTrackScreen();
        RewriteStatusFileInSession();
        return;
    }
    if (IsSelectedTrackLoading()) return;
    // At least 1, so that clamp's upper bound is never below its lower one; configurations count
    // from 1, light schemes from 0.
    const int32_t configs = std::max(static_cast<int32_t>(world->configs.size()), 1);
    const int32_t schemes = std::max(static_cast<int32_t>(world->lightSchemes.size()), 1);
    const int32_t config = std::clamp(g_settings.config, 1, configs);
    const bool reversed = g_settings.flip != 0;
    const int32_t scheme = std::clamp(g_settings.lighting, 0, schemes - 1);
    if (config == world->configuration && reversed == world->reversed && scheme == world->lightScheme) {
        // The settings may still be out of range: configuration 7 on a track with 3 clamps to the
        // 3 already loaded, and has to be stored as 3.
        CopyWorldChoiceBack(*world);
        return;
    }
    RefreshTrackScreen();
    world->SelectConfig(config, reversed);
    world->SelectLightScheme(scheme);
    CopyWorldChoiceBack(*world);
    TakeWorldFacts();
    RewriteStatusFileInSession();
}

void UnloadTrack() {
    if (!g_selectedWorld) return;
    const bool paused = PauseMusic();
    FreeSelectedTrack();
    if (paused) ResumeMusic();
}

void FreeSelectedTrack() {
    g_selectedWorld.reset();
    g_racePath = {};
    g_worldStartPlaces = 1;
}

} // namespace qv
