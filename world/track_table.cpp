#include "world/track_table.h"

#include "world/messages.h"

#include <cstddef>

namespace qv {

namespace {

// Times of day and skies of the light schemes.
enum : uint8_t { MORNING = 2, DAY = 3, AFTERNOON = 4, SUNSET = 5, DUSK = 6 };
enum : uint8_t { CLEAR = 0, CLOUDY = 1, OVERCAST = 2 };

// One row per track, its fields grouped by the columns of TrackTableEntry.
// clang-format off
constexpr std::array<TrackTableEntry, kTrackCount> kTrackTable = {{
    // A waterfront road circuit in two lengths, and the car park beside it.
    {"Harbour Ring", "HA", 3, 3, kTrackCountsForRecords, 0,
     {&msg::ConfigFullCircuit, &msg::ConfigShortCircuit, &msg::ConfigCarPark},
     {1, 1, 0},
     {1, 1, 0},
     {DAY, AFTERNOON, SUNSET},
     {CLEAR, CLOUDY, CLOUDY}},
    // Six routes over one hilly road network in a forest.
    {"Pinecrest", "PI", 6, 3, kTrackCountsForRecords, 0,
     {&msg::ConfigClassic, &msg::ConfigSprint, &msg::ConfigLongRoute, &msg::ConfigValleyLoop,
      &msg::ConfigRidgeLoop, &msg::ConfigForestLoop},
     {1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1},
     {AFTERNOON, DAY, SUNSET},
     {CLEAR, OVERCAST, CLOUDY}},
    // A speedway: the oval, the infield road course and courses using both.
    {"Cobalt Park", "CO", 6, 3, kTrackCountsForRecords, 0,
     {&msg::ConfigOval, &msg::ConfigInfield, &msg::ConfigInfieldShort, &msg::ConfigGrandPrix,
      &msg::ConfigRoadCourse, &msg::ConfigOvalChicanes},
     {1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1},
     {DAY, SUNSET, DUSK},
     {CLEAR, CLOUDY, OVERCAST}},
    // An open area for layouts: no racing path, so no previews and no reversing.
    {"Openfield", "OP", 4, 3, 0, 0,
     {&msg::ConfigAutocross, &msg::ConfigSkidPad, &msg::ConfigDragStrip, &msg::ConfigEightLaneDrag},
     {0, 0, 0, 0},
     {0, 0, 0, 0},
     {AFTERNOON, MORNING, SUNSET},
     {OVERCAST, CLEAR, CLOUDY}},
    // Rallycross on mixed gravel and tarmac.
    {"Mesa Ridge", "ME", 3, 3, kTrackCountsForRecords, 0,
     {&msg::ConfigRallycross, &msg::ConfigRallycrossShort, &msg::ConfigGravelLoop},
     {1, 1, 1},
     {1, 1, 1},
     {DAY, AFTERNOON, MORNING},
     {CLEAR, CLOUDY, CLOUDY}},
    // A city street circuit.
    {"Northgate", "NO", 1, 3, kTrackCountsForRecords, 0,
     {&msg::ConfigStreetCircuit},
     {1},
     {1},
     {DAY, AFTERNOON, SUNSET},
     {CLEAR, CLOUDY, CLOUDY}},
    // A grand prix circuit; the track screen starts on its full layout, number 3.
    {"Lakeside", "LA", 7, 2, kTrackCountsForRecords, 0,
     {&msg::ConfigClub, &msg::ConfigNational, &msg::ConfigGrandPrix, &msg::ConfigInternational,
      &msg::ConfigHistoric, &msg::ConfigSprint, &msg::ConfigEndurance},
     {1, 1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1, 1},
     {DAY, AFTERNOON},
     {CLEAR, CLOUDY}},
}};
// clang-format on

// Names and codes are plain ASCII, so case folding needs no locale.
char FoldCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameTextNoCase(const char* a, const char* b) {
    for (; *a != '\0' && FoldCase(*a) == FoldCase(*b); ++a, ++b) {
    }
    return FoldCase(*a) == FoldCase(*b);
}

} // namespace

const std::array<TrackTableEntry, kTrackCount>& TrackTable() {
    return kTrackTable;
}

int FindTrackByName(const char* name, int& flags) {
    flags = 0;
    if (name == nullptr) return -1;
    for (size_t row = 0; row < kTrackTable.size(); ++row) {
        if (SameTextNoCase(kTrackTable[row].name, name)) {
            flags = kTrackTable[row].trackFlags;
            return static_cast<int>(row);
        }
    }
    return -1;
}

int FindTrackIndex(const char* name) {
    int flags;
    return FindTrackByName(name, flags);
}

int FindTrackByCode(const char* code) {
    if (code == nullptr) return -1;
    for (size_t row = 0; row < kTrackTable.size(); ++row) {
        if (SameTextNoCase(kTrackTable[row].code, code)) return static_cast<int>(row);
    }
    return -1;
}

} // namespace qv
