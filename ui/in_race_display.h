// The in-race display: what is laid over the race view each drawn frame of a
// game. Today: the open garage panel (the engine sound editor), the big
// centre text (leaving, the pending action, pause, a track loading, "no cars
// in race", the start's "Ready : n" and "GO"), the results table once the
// viewed car finished, and the bottom line's timed message (ui/hud_messages.h). The timing panel, the race order, the map and
// the replay bar join it later.
//
// Main thread only.
#pragma once

#include "core/colours.h"

#include <cstdint>

namespace qv {

class CarObject;
struct RaceState;
struct Screen;

// The garage panel laid over the race view, one at a time.
enum GaragePanel : int32_t {
    GARAGE_PANEL_CLOSED = 0,
    GARAGE_PANEL_LIVE_SUSPENSION = 1,
    GARAGE_PANEL_ENGINE_SOUND = 2,
};
extern int32_t g_garagePanel;

// One frame of the display over the race view (nothing with the display
// off): `frameMs` of the bottom line's times pass.
void DrawHud(CarObject* viewedCar, CarObject* ownCar, Screen* screen, int32_t frameMs);
// At a game start and end: no message, no pending action word, no panel; the display is not
// running until its first frame, so messages before it become message lines.
void ResetHudState();

// The big centred text of the frame (empty when none), first match wins.
struct HudCentreText {
    char text[64] = {};
    RgbColour colour{255, 255, 255, 0};
};
HudCentreText ChooseHudCentreText(const CarObject* viewedCar);

// The results table as labels: right-aligned rows 0.04 high, 24 / rows of
// that above 24 rows; the own driver's row and the fastest lap highlighted.
// Returns the rows' height.
float DrawHudResults(const RaceState& race, uint8_t ownPlayerId);

} // namespace qv
