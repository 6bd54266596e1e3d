// The replay skin prompt: a replay whose drivers use skins this machine
// lacks offers to download them before it starts ("Replay Skins " 1 asks,
// 2 downloads without asking, 0 never offers). Once agreed, every missing
// skin is queued for the skin server and the prompt shows the downloads'
// progress until the queue is empty or the server cannot be reached.
//
// Main thread only; the downloads run on the download worker.
#pragma once

#include "core/screen.h"

#include <array>
#include <cstdint>
#include <span>

namespace qv {

inline constexpr int32_t kMissingReplaySkinLimit = 64;

// "<prefix>_<skin>" texture names of the replay's skins not found here.
struct MissingReplaySkins {
    std::array<std::array<char, 20>, kMissingReplaySkinLimit> names{};
    int32_t count = 0;
};
extern MissingReplaySkins g_missingReplaySkins;

// Fills the missing list from the replay's skin entries: each sound skin
// name that is neither here nor downloaded at the size its download option
// asks for. Returns the count.
int32_t CountMissingReplaySkins(std::span<const std::array<char, 20>> replaySkins);

// "Replay Skins " as it counts for a start that `decider` (ReplaySkinDecider
// of core/program_state.h) decides on (0 never, 1 ask, 2 always);
// the setting itself is left as it is.
int32_t ReplaySkinOptionForStart(int32_t decider);

// Opens the prompt as the parent's sub-screen over the missing list; with
// `option` 2 the downloads start without asking.
Screen* CreateReplaySkinPrompt(Screen* parent, int32_t option);

} // namespace qv
