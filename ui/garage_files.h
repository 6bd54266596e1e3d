// The garage's working setup and colours and their files: choosing what
// cfg.txt names ("Setup Index " and "Setup Name ", "Colours Index " and
// "Colours Name "), saving edits of a personal setup or colours, and building
// the preview car's model and wheels again after a change.
//
// Main thread only.
#pragma once

namespace qv {

struct GarageScreen;
struct Screen;

// The chosen setup into the working setup and the preview car (a built-in one
// is copied; a personal one is the working setup); false when the named file
// could not be read (the choice falls back to built-in 0).
bool ApplyGarageSetup(GarageScreen& garage);
// The same for the colours.
bool ApplyGarageColours(GarageScreen& garage);

// Edited personal setup and colours written to their files; false when a
// write failed. A failed write is reported over `reportTo` (a message line
// when it has a sub-screen or is null) with the file's path and keeps the
// edit marked, so a later save tries again; nothing is said to be saved then.
bool SaveGarageChanges(GarageScreen& garage, Screen* reportTo);
bool SaveChangedSetup(GarageScreen& garage, Screen* reportTo);
bool SaveChangedColours(GarageScreen& garage, Screen* reportTo);

// An edit of a built-in setup (colours) refused with a message over the
// garage (none while it has a sub-screen).
void RefuseDefaultSetupChange(GarageScreen& garage);
void RefuseDefaultColourChange(GarageScreen& garage);

// The preview car's skin and model made again (the colours changed).
void RebuildGarageModel();
// Its wheel meshes made again.
void RebuildGarageWheels();

} // namespace qv
