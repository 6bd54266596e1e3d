// What a race started from the race setup needs of the screen above it: the
// screen the game runs under, the setup's preview dropped before the start,
// and the garage when the own connection is sent there. The race setup
// screen fills this in and app/ wires it; unwired (the race runner, a host
// without a window) the game runs under the current screen and nothing opens.
// Main thread only.
#pragma once

namespace qv {

struct Screen;

class RaceSetupListener {
public:
    virtual ~RaceSetupListener() = default;
    // The screen whose frame, keys and mouse run the game; null: the current screen.
    virtual Screen* RaceScreen() { return nullptr; }
    // A race is about to start from the setup.
    virtual void RaceStarting() {}
    // The own connection was sent to the garage while the setup waits (MPS_TO_PITS).
    virtual void OpenGarage() {}
};

// Null: nobody listens.
void SetRaceSetupListener(RaceSetupListener* listener);
RaceSetupListener& GetRaceSetupListener();

} // namespace qv
