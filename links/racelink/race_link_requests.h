// What RaceLink asks of the program above it: the key presses of RL_SCH go
// to the current screen as typed keys (app/ fills it in).
#pragma once

#include "core/command_origin.h"

#include <cstdint>

namespace qv {

class RaceLinkKeyListener {
public:
    virtual ~RaceLinkKeyListener() = default;
    // Presses the key (an upper-case key code) with these modifiers, as a
    // typed key of `origin`.
    virtual void PressKey(int32_t key, bool shift, bool ctrl, CommandOrigin origin) = 0;
};
void SetRaceLinkKeyListener(RaceLinkKeyListener* listener);

// The screenshot a program asked for (RL_SSH): its name ("" for the next
// running name), or null when none waits. The frame that takes it answers
// with AnswerRaceLinkShot: 0 and the name used, or 3 when nothing was saved
// (a name the file-name check refuses saves nothing).
const char* PendingRaceLinkShot();
void AnswerRaceLinkShot(bool saved, const char* usedName);

} // namespace qv
