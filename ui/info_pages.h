// The in-race information pages (F9..F12: the tyre and suspension
// diagrams, the live settings, the pit instructions) and the "show results" option.
#pragma once

#include <cstdint>

namespace qv {

enum ShowResultsKind : int32_t {
    SHOW_RESULTS_NO = 0,
    SHOW_RESULTS_AUTO = 1,
    SHOW_RESULTS_YES = 2,
};

inline constexpr int32_t kInfoPageLiveSettings = 3;

struct InfoPages {
    int32_t page = 0;          // 0 none, 1..4
    int32_t selectedEntry = 0; // the highlighted row of the page
    int32_t covered = 0;       // something covers the display
    int32_t showResults = SHOW_RESULTS_AUTO;
};

extern InfoPages g_infoPages;

// What a key does on a page of rows (Live Settings, Pit Instructions): up and
// down move the selection by `move`, right and left change the row's value by
// `step`, Enter applies it with a step of 0; any other key is not taken.
struct InfoPageKey {
    bool taken = false;
    int32_t move = 0;
    int32_t step = 0;
};
InfoPageKey ReadInfoPageKey(int32_t key);

} // namespace qv
