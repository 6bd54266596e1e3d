// The replay list ("replay"): the single-player (.spr) and multiplayer
// (.mpr) replays to choose one to watch, the chosen one's details read from
// its header, and renaming and deleting replay files. It opens as the
// calling screen's sub-screen with one callback for each kind of replay;
// playing the chosen one is the caller's business. The last choice (and the
// list's kind and sort) is remembered for the next opening.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;

// The caller's way to play the chosen replay (its name, without folder and extension).
using ReplayChoiceCallback = void (*)(Screen* parent, const char* name);

enum ReplayChoiceKind : int32_t {
    REPLAY_CHOICE_SINGLE = 0,
    REPLAY_CHOICE_MULTI = 1,
};

// Opens the list as the parent's sub-screen unless it has one.
void OpenReplayList(Screen* parent, ReplayChoiceCallback singleCallback, ReplayChoiceCallback multiCallback);
// The replay the list selects when it opens (a replay played or saved).
void RememberReplayChoice(int32_t kind, const char* name);
// The replay list is up with no sub-screen over it.
bool IsReplayListOpen();

} // namespace qv
