// What the game session asks of the screens and the presentation around it:
// the look of the program while a game runs (the "garage" background, the
// title logo freed, the menu music stopped, the race view's frame), and the
// menu and the text line its keys open. The interface and graphics fill it
// in; app/ wires it (app/game_screens.cpp). Unwired, a game runs as on a
// host without graphics: nothing changes around it and no key opens anything.
// Main thread only.
#pragma once

#include "core/fixed_point.h"

#include <cstdint>

namespace qv {

struct GameSession;
struct Screen;

class GameScreenListener {
public:
    virtual ~GameScreenListener() = default;
    // A session was made: what the screens look like while it runs.
    virtual void GameStarting(GameSession& /*session*/) {}
    // The session is closing: the screens look as before it; `endedText`
    // (null: none) is shown once the menus are back.
    virtual void GameEnding(GameSession& /*session*/, const char* /*endedText*/) {}
    // The ESC menu over the game's screen: kind 0 a race, 1 a session played
    // back, 2 a single-player replay, 3 a multiplayer replay.
    virtual void OpenEscMenu(Screen* /*screen*/, int32_t /*kind*/) {}
    // The chat line over the game's screen, starting with `start` (null: empty).
    virtual void OpenTextEntry(Screen* /*screen*/, const char* /*start*/) {}
    // The window's cursor shown or hidden (only called on a change), and
    // put in the middle of the window.
    virtual void ShowCursor(bool /*shown*/) {}
    virtual void CentreCursor() {}
    // The text entry for the name of the viewed car's next lap-data file
    // (SetNextLapDataFile takes the answer).
    virtual void OpenLapDataNameEntry(Screen* /*screen*/) {}
    // The text entry over the game's screen (null: none) for the name the
    // recording is saved under (SaveSprReplayAs takes the answer).
    virtual void OpenReplaySaveEntry(Screen* /*screen*/) {}
    // The in-race display's information text, shown for `ms` real ms.
    virtual void ShowInfoText(const char* /*text*/, int32_t /*ms*/) {}
    // While a replay seeks far ahead the loading background stands in for
    // the race view (shown), then the race view comes back. True when the
    // background changed (not when one already covers the view).
    virtual bool ShowFastForwardBackground(bool /*shown*/) { return false; }
    // Every car's and the world's graphics made again (after a display change).
    virtual void ReloadGraphics() {}
    // The free view (the layout editor's camera) at `place` heading
    // `heading` (radians about the vertical, as a car's): false, nothing
    // changed, when the race view does not draw the frame itself.
    virtual bool EnterFreeView(GameSession& /*session*/, const FixedVec3& /*place*/, float /*heading*/) {
        return false;
    }
    // The game was paused or resumed (g_paused holds the new state).
    virtual void PauseToggled() {}
    // A replay seek ended: the race jumped to another step.
    virtual void ReplaySeekEnded() {}
};

// Null: nobody listens.
void SetGameScreenListener(GameScreenListener* listener);
GameScreenListener& GetGameScreenListener();

} // namespace qv
