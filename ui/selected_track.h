// The track chosen for the next race ("Map Name ", "Config ", "Flip ",
// "Lighting ") and the one world made from it, which the race reads.
//
// A chosen track opens at once and loads in stages: the screen that waits for
// it (the track screen, the race setup) calls StepSelectedTrackLoad once a
// frame, so the window keeps drawing the load's progress. Main thread only.
#pragma once

namespace qv {

class World;

// Opens the selected track in a new world (the one before freed) whose load
// then runs a stage at a time. Null, with the world's message line, when the
// name is not in the track table or the track file does not open.
World* LoadSelectedTrack();
// The same loaded through every stage at once (a host opening, the race runner).
World* LoadSelectedTrackToEnd();
// One stage of the selected world's load while it runs; true when one ran.
// A finished load hands its facts to the race; a refused world is freed.
bool StepSelectedTrackLoad();
// The main loop's pass end: the stage no screen ran in this pass, so a load
// goes on whichever screen is up (a host without a window, the lobby).
void FinishTrackLoadPass();
// The selected world still reads its files or builds its meshes.
bool IsSelectedTrackLoading();
// The selection applied: another track is loaded (in stages); the loaded one
// takes the configuration, direction and light scheme, clamped to what it
// has, and the selection takes them back. Nothing while the world loads.
void ApplyTrackSelectionToWorld();
// Frees the world with the music paused around it.
void UnloadTrack();
// Frees the world LoadSelectedTrack made, if any.
void FreeSelectedTrack();

} // namespace qv
