// The in-race display: what is laid over the race view each drawn frame of a
// game: the open garage panel (the engine sound editor), the virtual start
// lights, the big centre text with its small line
// (leaving, the pending action, pause, "no cars in race", the viewed car's
// wrong way, retirement, flags, pit stop and penalties, the lesson's status,
// the race description, the start's "Ready : n" and "GO"), the timing panel
// (ui/hud_timing_panel.h), the results table once the viewed car finished,
// and the bottom line's timed message (ui/hud_messages.h).
//
// Main thread only.
#pragma once

#include "core/colours.h"
#include "race/race_state.h"

#include <array>
#include <cstdint>

namespace qv {

class CarObject;
struct RaceResult;
struct RaceState;
struct Screen;

// The garage panel laid over the race view, one at a time.
enum GaragePanel : int32_t {
    GARAGE_PANEL_CLOSED = 0,
    GARAGE_PANEL_LIVE_SUSPENSION = 1,
    GARAGE_PANEL_ENGINE_SOUND = 2,
};
extern int32_t g_garagePanel;

// The lower right panels (F9..F12) stand from this edge to the screen's
// right, their texts between the two text edges.
inline constexpr float kHudRightPanelLeft = 0.5f;
inline constexpr float kHudPanelTextLeft = 0.52f;
inline constexpr float kHudPanelTextRight = 0.98f;

// One frame of the display over the race view (nothing with the display
// off): `frameMs` of the bottom line's times pass.
void DrawHud(CarObject* viewedCar, CarObject* ownCar, Screen* screen, int32_t frameMs);
// At a game start and end: no message, no pending action word, no panel; the display is not
// running until its first frame, so messages before it become message lines.
void ResetHudState();

// The big centred text of the frame and its small line under it (empty
// when none), first match wins. Each call is one drawn frame for the flags'
// hold times.
struct HudCentreText {
    char text[64] = {};
    RgbColour colour{255, 255, 255, 0};
    char small[64] = {};
};
HudCentreText ChooseHudCentreText(const CarObject* viewedCar);

// The training lesson's status line, shown in the centre in place of the
// viewed car's notices (empty: none).
void SetLessonStatusText(const char* text);
// Milliseconds of display since the game started: the race description
// shows for the first 5000.
void SetHudShownMs(int32_t ms);

// The narrow layout: the picture spreads over several screens and the
// display keeps to the main one; the start lights, the upper-left map and
// the F9/F10 diagrams stand further in.
bool NarrowHudLayout();
// The virtual start lights while the race starts (until two seconds after
// green) with "Start Lights " on: three columns of three reds and a green,
// as many reds bright as the track's lights have lit; at green only the
// greens. `lit` 0..3 reds, 4 green. Returns whether the panel is drawn.
bool DrawVirtualStartLights(int32_t lit);

// The results table as labels: right-aligned rows 0.04 high, 24 / rows of
// that above 24 rows; the own driver's row and the fastest lap highlighted.
// Returns the rows' height.
float DrawHudResults(const RaceState& race, uint8_t ownPlayerId);
// The same for `rows` results of a race of `laps` laps.
float DrawHudResultRows(const RaceResult* results, int32_t rows, int32_t laps, uint8_t ownPlayerId);
// The results page's rows: the results so far, then the cars still racing
// in race order (their laps, race time to their last line, best lap and
// stops, unconfirmed). Returns the rows filled.
int32_t CurrentOrderResults(const RaceState& race, std::array<RaceResult, kMaxRacePlayers>& rows);

} // namespace qv
