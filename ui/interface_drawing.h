// The interface drawn at the end of every frame: the controls of the list
// (ui/control_drawing.h) and the message lines with their dark backgrounds,
// in an order that keeps the layers exact. The title logo and version
// banner of the menu screens are drawn here too. Main thread only.
#pragma once

#include "ui/interface_boxes.h"

#include <cstdint>
#include <vector>

namespace qv {

// What lies over what: 0 normal (message lines over the screen's controls);
// 1 while the ESC menu is open, 2 while a text entry or other dialog is open
// (the dialog's controls over the message lines).
enum ModalOrder : int32_t {
    MODAL_ORDER_NORMAL = 0,
    MODAL_ORDER_ESC_MENU = 1,
    MODAL_ORDER_DIALOG = 2,
};
extern int32_t g_modalOrder;

// Once per drawn frame, after the current screen's frame function.
void DrawInterface();
// The top of the message lines for this frame (screens with a title bar
// move them below it); back to the top of the screen after the frame.
void SetMessageLinesTop(float y);

// A message line as the last drawn frame showed it: its dark background's rectangle.
struct ShownMessageLine {
    const char* text;
    float x0, y0, x1, y1;
};
// The message lines the last DrawInterface showed, top first.
std::vector<ShownMessageLine> ShownMessageLines();

// The version line "Quivra 0.5Z18", centred at y 0.9.
void DrawVersionBanner(uint32_t colour);
// The title logo (when its texture is loaded) and its footer: 0 none, 1 the
// banner, 3 the maker's line and the banner. Returns the band height of
// placement 2, else 0.
float DrawTitleLogo(uint32_t colour, int32_t placement, int32_t footer);

} // namespace qv
