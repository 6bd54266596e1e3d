/*
 * Keeps the next race's track in the shared settings and turns that choice into a short code,
 * whose letters come from looking the stored map name up in the track table.
 */
#include "net/track_choice.h"

#include "core/settings.h"
#include "core/string_helpers.h"
#include "world/track_table.h"

#include <cstdio>

namespace qv {

void SetDefaultTrack() {
    CopyStringPadded(g_settings.mapName, TrackTable()[0].name, sizeof g_settings.mapName);
    g_settings.config = 1;
    g_settings.flip = 0;
    g_settings.lighting = 0;
}

void FormatTrackCode(char* out, size_t size, const char* code, int32_t config, bool reversed) {
    if (size == 0) return;
    if (reversed)
        std::snprintf(out, size, "%s%dR", code, config);
    else
        std::snprintf(out, size, "%s%d", code, config);
}

void FormatCurrentTrackCode(char* out, size_t size) {
    const int track = FindTrackIndex(g_settings.mapName);
    // Without a table entry there are no letters to print; a zero size leaves the buffer
    // untouched.
    if (track < 0) {
        if (size > 0) out[0] = '\0';
        return;
    }
    FormatTrackCode(out, size, TrackTable()[track].code, g_settings.config, g_settings.flip != 0);
}

} // namespace qv
