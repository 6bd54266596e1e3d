// The car grid: pictures of the catalogue's 20 cars, four rows of five, from
// which the driver picks the car to drive. Cars the session does not allow
// are grey and say why when clicked. It opens over the screen that wants a
// car (the garage) and closes once a car is chosen.
//
// Main thread only.
#pragma once

#include "core/car_catalogue.h"
#include "core/screen.h"

#include <array>
#include <cstdint>

namespace qv {

struct Material;

// The catalogue index shown in each cell, row by row.
inline constexpr std::array<uint8_t, kCarCount> kCarGridOrder = {8, 0, 1, 5, 6, 3, 4, 2, 9, 10,
                                                                 13, 12, 15, 16, 17, 7, 19, 11, 14, 18};

struct CarSelectScreen : Screen {
    std::array<Material*, kCarCount> pictures{};     // x_<code>.jpg
    std::array<Material*, kCarCount> greyPictures{}; // x_<code>.jbw
    bool backgroundPushed = false;
    bool picturesForgotten = false; // freed with the graphics: loaded again next frame
};

// The car grid as a sub-screen of `parent`, made current; null when it cannot open.
Screen* CreateCarSelectScreen(Screen* parent);
// Every graphics resource was freed: the grid's pictures went with them and
// are loaded again at its next drawn frame.
void ReloadCarPictures();

// A cell's click: the car becomes the driver's (the full name as "Selected
// Car ", the setup back to the first without a name, the colours the driver
// profile keeps for the car), then the grid closes. The car already
// selected only closes it.
void SelectCarFromGrid(Screen* screen, int32_t carIndex);
// The refusal of a car the host does not allow.
void ShowCarNotAllowed(Screen* screen, int32_t carIndex);

} // namespace qv
