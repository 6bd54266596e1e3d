// What the race setup may do now, and the setup's actions that the setup
// screen, the text commands and a copy without a window share: the refusals
// while a guest connects or the track changes, the checks before a driver
// says it is ready, the AI drivers' names and refusals, and the ready mark.
//
// Every change goes out as a store packet; nothing here changes the race
// itself. Refusals are message lines, shown on this machine only.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;

// The host's track change phase (from the track packet it queued until
// "track loaded"), a track change running on this machine, or a world that
// is loading.
bool IsTrackChangeBusy();
// "Can't <action> - a guest is connecting", else "Can't <action> - changing
// track" while the track changes; true when it refused.
bool RefuseWhileBusy(const char* action);
// Only the second of those.
bool RefuseWhileTrackChanging(const char* action);
// Car events may go out: no game vote passed whose action is less than 200
// frames away.
bool IsCarEventSendAllowed();

// A local driver (human or AI) whose car choice is still on its way, or that
// has no car yet.
bool LocalDriverNotReady();
// Why the AI cannot drive the loaded configuration (for a race: also
// without a pit-lane path in qualifying or practice, and in wind); null when
// it can.
const char* GetAiRefusal(bool forRace);
// Before ready or GO, for every local AI slot: the AI refusal, its knowledge
// file read, its setup the one the knowledge was made with (unless "AI Use
// Ply Setup "), its start fuel sent when it changed, and its info line.
// False, with the line that says why, when a slot cannot start.
bool CheckAiDriversBeforeStart();
// The next AI name (of the 20) after the last one picked that neither this
// connection nor a driver on the grid has; -1 when every name is taken.
int32_t PickFreeAiName();

// The own connection's ready mark (MPS_READY), after the checks above.
// False when refused or not possible now.
bool SetReady();
void CancelReady();

// The race setup's grid and race options. Each shows its refusal as a
// message line and sends nothing then; the change itself is made when its
// store packet runs.
//
// Joins the local driver (swap: trades places with the selected slot);
// without a selected car the driver goes to the garage (MPS_TO_PITS).
void JoinOrSwap(bool swap);
// An AI driver with the next free name; without a selected car, the garage.
// A name a local driver already has is refused over `screen`.
void AddAiDriver(Screen* screen);
void RemoveDriver(int32_t slot);
// Every local human driver off the grid.
void SpectateAll();
// The local driver leaves the grid for the garage (MPS_TO_PITS).
void GoToGarage();
// Empties the grid ({11, 2, 0, 0}).
void ClearGrid();
// The slot shown in the preview for the next 4000 ms.
void SelectGridSlot(int32_t slot);
// The AI drivers' skill, 0..4, on this machine alone.
void ChangeSkill(bool up);
// One step up or down (bigStep: 10, the right button) within the limits;
// nothing is sent at a limit. The wind steps by 1 whatever the button.
void ChangeQualifying(bool up, bool bigStep);
void ChangeLaps(bool up, bool bigStep);
void ChangeWind(bool up);
// After a grid file was read: a local driver's car becomes the selected car,
// and the grid's qualifying, race length and wind the race setup's.
void ApplyLoadedGrid();
// The session's race flags from "MP Flags " (pit stop required, car reset
// allowed), or the hot-lapping set.
void ApplyMpFlags();

// The race setup waits for a start: a race state and no game running, in a
// multiplayer session's lobby or on the single-player race setup screen.
bool IsRaceSetupIdle();
// The local human drives in the running game.
bool LocalHumanDriving();
// Car `index` of the catalogue becomes the selected car with its first
// setup and colours; in an idle race setup the local driver on the grid
// sends its new choice. False (nothing changed) when the host does not allow it.
bool SelectCarForRace(int32_t index);
// In an idle race setup the local driver on the grid sends its car choice
// again (a new setup or colours of the same car).
void ResendLocalCarChoice();
// The host's mask lets the local driver take car `index`.
bool IsCarAllowedByHost(int32_t index);

} // namespace qv
