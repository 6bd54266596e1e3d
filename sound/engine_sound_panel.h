// The engine sound editor's panel over the race view: the sound's name with
// "load", "save", "undo" and "PACK", "CLIPPING" while the car-sound mixer
// clips, a slider for each sound value and, on the first slider row of each
// source, its solo and on/off switches and the buttons that import and export
// its wave. What the buttons change is sound/engine_sound_editor.h's.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CarObject;
struct Screen;

// One frame of the panel for the edited car (the own car in a race); its
// controls belong to `screen`, the screen that runs the game. The working
// copy follows the car when it holds another car's values.
void DrawEngineSoundEditor(Screen* screen, CarObject* car);

} // namespace qv
