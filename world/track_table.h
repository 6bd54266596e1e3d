// The built-in track table: the seven tracks that come with the program.
//
// A track's row is its identity in packets, master-server reports and the host
// list; its two-letter code names its files (world, pictures, path previews,
// layouts). Configurations are numbered from 1 in the interface and in track
// codes ("HA2", "PI4R"), and from 0 in the per-configuration columns here.
// The table's meaning, row by row, is described in docs/content-tables.md.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int kTrackCount = 7;
inline constexpr int kMaxTrackConfigs = 12;
inline constexpr int kMaxTrackLightSchemes = 4;

// trackFlags: laps and splits on this track count for records. The open area
// has no racing path, so it does not (its drag strips are the exception the
// record report makes).
inline constexpr uint8_t kTrackCountsForRecords = 1;

struct TrackTableEntry {
    const char* name; // the key a track is chosen by
    const char* code; // two letters
    uint8_t configCount;
    uint8_t weatherCount; // light schemes
    uint8_t trackFlags;
    uint8_t reserved;
    // The text variables of the configurations' messages, so a translation
    // loaded later is what the reader sees.
    std::array<const char* const*, kMaxTrackConfigs> configNames;
    std::array<uint8_t, kMaxTrackConfigs> hasPathPreview; // a path preview file exists
    std::array<uint8_t, kMaxTrackConfigs> reversible;     // may be driven the other way round
    // Per light scheme: time of day 0..7 (dawn, sunrise, morning, day,
    // afternoon, sunset, dusk, night) and sky 0..2 (clear, cloudy, overcast).
    std::array<uint8_t, kMaxTrackLightSchemes> weatherTime;
    std::array<uint8_t, kMaxTrackLightSchemes> weatherSky;
};

const std::array<TrackTableEntry, kTrackCount>& TrackTable();

// The row of a track name (case ignored) and its trackFlags, or -1 and 0.
int FindTrackByName(const char* name, int& flags);
int FindTrackIndex(const char* name);
// The row of a two-letter track code (case ignored), or -1.
int FindTrackByCode(const char* code);

} // namespace qv
