// The interface's background picture: data\pic\bkg_<name>.jpg, named after
// the current screen, drawn over the whole back buffer when an interface
// frame starts (frame background modes 0 and 1, gfx/graphics_engine.h).
//
// One picture at a time. It is loaded when a screen of a new name becomes
// current, freed when none is wanted, and loaded again with the interface
// textures after a display change. A screen without a picture file leaves the
// frame black; a picture that does not load is reported by name ("Invalid :
// bkg_<name>.jpg") and the frame stays black. The program asks for pictures
// only in the menus: a game keeps what the menus had (app/ decides).
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct Material;

struct BackgroundPicture {
    Material* material = nullptr; // null: nothing drawn
    char name[64] = {};           // the wanted picture's screen name; empty: none
    bool suppressed = false;      // a screen that wants the plain black frame
    float extent = 1.0f;          // the fraction of the picture's height shown
    float marginX = 0.0f;         // screen units drawn beyond the left and right edges
    float marginY = 0.0f;         // and beyond the top and bottom
};
extern BackgroundPicture g_backgroundPicture;

// Shows the picture named after the screen; null frees it. A name that is
// not a plain file name shows nothing. While a leave is pending only the
// entry screen's picture loads. Without graphics nothing happens. Returns 1
// when a picture is shown.
int32_t SetBackgroundPicture(const char* name);
// Loads the wanted picture again (the interface textures were rebuilt).
void ReloadBackgroundPicture();
// Forgets the picture without freeing it (its texture went with the graphics).
void ForgetBackgroundPicture();
// The full-screen quad of the picture, unless there is none or it is suppressed.
void DrawBackgroundPicture();

} // namespace qv
