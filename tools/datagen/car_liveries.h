// The cars' liveries: each catalogue car wears its DEFAULT paint and two
// more, painted as data\skins\<CODE>_<NAME>.jpg (tools/datagen/car_skins.cpp),
// and has a built-in colour configuration for each, named after its skin,
// whose trim, frame, seat and rim colours go with the paint.
#pragma once

#include "core/car_catalogue.h"
#include "core/colours.h"

#include <array>
#include <cstdint>

namespace qv::datagen {

// The style belongs to the livery and not to the car, so one car can mix them: DUB has SideStripe
// for DEFAULT and BLUE but Rally for SAND. The values number from 0 in the order written, which
// makes Plain the style of a value-initialised entry; a new style added at the end leaves the
// existing numbers as they are.
enum class LiveryStyle { Plain, SideStripe, TopStripes, TwoTone, Racing, Formula, Rally };

// The table fills this by position. The three colours have the same type, so swapping accent and
// detail in a row still compiles and just paints the car differently.
struct LiveryDesign {
    // Joined to the car's code, so BLUE on MHA names the skin MHA_BLUE. The same word may serve
    // many cars, but must differ within one car, or two liveries would claim the same picture.
    const char* skin; // the skin's name after "<CODE>_"
    LiveryStyle style;
    RgbColour base;
    // Given for Plain liveries too, as in MHA's DEFAULT with its dark 30, 30, 32, so a row has the
    // same shape whatever its style.
    RgbColour accent;
    // May equal the accent: MHA's SPORT uses 200, 26, 30 for both.
    RgbColour detail;
};

// What a car's liveries share: its race number and the lettering along its sides.
struct LiveryMarks {
    // Repeats the code of the catalogue car at the same index. Nothing in this table ties the two
    // together, so moving a row without its catalogue entry, or the other way round, mismatches
    // them.
    const char* car;
    // Text rather than an integer, so that a car without a number has an empty string instead of a
    // reserved value.
    const char* number; // or empty
    // May hold spaces and digits, as DUNE 4X4 does. Like the number it is empty and not null where
    // unused, so it can be read as a string without a check.
    const char* name;   // or empty
};

// Sets the length of each car's livery array. Raising it without adding entries to the table still
// compiles: the extra places are value-initialised, with a null skin name and black colours, so
// the table must grow with it.
inline constexpr int32_t kLiveriesPerCar = 3;

// One row of the table. A row left out at the end of the table is not a compile error either; it
// would stand there with null strings.
struct CarLiveries {
    // Held once per car, so its three liveries cannot disagree on number or lettering: CRF is
    // number 7 in DEFAULT, RED and BLACK alike.
    LiveryMarks marks;
    // Each row has DEFAULT at index 0, so index 0 is the car's standard paint; the order of the
    // other two follows no rule across the cars.
    std::array<LiveryDesign, kLiveriesPerCar> liveries; // DEFAULT first
};

// Being constexpr, it lets the whole table be a compile-time constant. It sets the colour's fourth
// member to 0, which keeps that out of the rows. Channels run from 0 to 255, and a larger number
// is cut to its low eight bits on the way in: 300 would arrive as 44.
constexpr RgbColour Paint(uint8_t r, uint8_t g, uint8_t b) {
    return {r, g, b, 0};
}

// In catalogue order.
inline constexpr std::array<CarLiveries, kCarCount> kCarLiveries = {{
    {{"MHA", "", ""},
     {{{"DEFAULT", LiveryStyle::Plain, Paint(188, 28, 34), Paint(30, 30, 32), Paint(220, 220, 220)},
       {"BLUE", LiveryStyle::Plain, Paint(28, 66, 150), Paint(30, 30, 32), Paint(220, 220, 220)},
       {"SPORT", LiveryStyle::TopStripes, Paint(240, 240, 236), Paint(200, 26, 30), Paint(200, 26, 30)}}}},
    {{"MHR", "", ""},
     {{{"DEFAULT", LiveryStyle::TopStripes, Paint(236, 236, 232), Paint(24, 62, 160), Paint(24, 62, 160)},
       {"RED", LiveryStyle::TopStripes, Paint(190, 24, 30), Paint(240, 240, 240), Paint(240, 240, 240)},
       {"BLACK", LiveryStyle::SideStripe, Paint(28, 28, 30), Paint(230, 180, 20), Paint(230, 230, 230)}}}},
    {{"TA2", "", ""},
     {{{"DEFAULT", LiveryStyle::Plain, Paint(168, 172, 178), Paint(40, 40, 44), Paint(230, 230, 230)},
       {"BLUE", LiveryStyle::Plain, Paint(36, 72, 140), Paint(40, 40, 44), Paint(230, 230, 230)},
       {"WHITE", LiveryStyle::TwoTone, Paint(236, 236, 232), Paint(40, 40, 44), Paint(200, 30, 30)}}}},
    {{"TAT", "", "TURBO"},
     {{{"DEFAULT", LiveryStyle::SideStripe, Paint(24, 38, 92), Paint(190, 194, 200), Paint(230, 230, 230)},
       {"RED", LiveryStyle::SideStripe, Paint(170, 20, 26), Paint(230, 230, 230), Paint(230, 230, 230)},
       {"SILVER", LiveryStyle::SideStripe, Paint(180, 184, 190), Paint(24, 38, 92), Paint(24, 38, 92)}}}},
    {{"TA6", "", ""},
     {{{"DEFAULT", LiveryStyle::TwoTone, Paint(22, 74, 48), Paint(26, 26, 28), Paint(200, 170, 90)},
       {"BLACK", LiveryStyle::Plain, Paint(26, 26, 28), Paint(120, 120, 124), Paint(200, 170, 90)},
       {"SILVER", LiveryStyle::TwoTone, Paint(176, 180, 186), Paint(30, 30, 32), Paint(190, 40, 30)}}}},
    {{"ORO", "", ""},
     {{{"DEFAULT", LiveryStyle::Plain, Paint(234, 186, 28), Paint(28, 28, 30), Paint(240, 240, 240)},
       {"GREEN", LiveryStyle::Plain, Paint(20, 90, 56), Paint(28, 28, 30), Paint(240, 240, 240)},
       {"RED", LiveryStyle::TwoTone, Paint(190, 26, 30), Paint(28, 28, 30), Paint(240, 240, 240)}}}},
    {{"DUB", "", "DUNE"},
     {{{"DEFAULT", LiveryStyle::SideStripe, Paint(240, 118, 22), Paint(245, 240, 230), Paint(30, 30, 30)},
       {"BLUE", LiveryStyle::SideStripe, Paint(30, 90, 170), Paint(245, 240, 230), Paint(30, 30, 30)},
       {"SAND", LiveryStyle::Rally, Paint(214, 190, 130), Paint(150, 60, 30), Paint(30, 30, 30)}}}},
    {{"CRF", "7", "CAMPUS"},
     {{{"DEFAULT", LiveryStyle::Formula, Paint(238, 238, 238), Paint(22, 70, 150), Paint(230, 180, 20)},
       {"RED", LiveryStyle::Formula, Paint(200, 30, 36), Paint(240, 240, 240), Paint(30, 30, 30)},
       {"BLACK", LiveryStyle::Formula, Paint(30, 30, 34), Paint(230, 180, 20), Paint(240, 240, 240)}}}},
    {{"OCO", "", ""},
     {{{"DEFAULT", LiveryStyle::Plain, Paint(38, 82, 172), Paint(30, 30, 32), Paint(225, 225, 225)},
       {"SILVER", LiveryStyle::Plain, Paint(178, 182, 188), Paint(30, 30, 32), Paint(225, 225, 225)},
       {"WHITE", LiveryStyle::TopStripes, Paint(240, 240, 236), Paint(38, 82, 172), Paint(38, 82, 172)}}}},
    {{"DUR", "9", "DUNE RALLY"},
     {{{"DEFAULT", LiveryStyle::Rally, Paint(204, 172, 112), Paint(96, 62, 34), Paint(245, 245, 240)},
       {"RED", LiveryStyle::Rally, Paint(190, 36, 30), Paint(245, 245, 240), Paint(30, 30, 30)},
       {"BLUE", LiveryStyle::Rally, Paint(30, 70, 150), Paint(240, 200, 30), Paint(245, 245, 240)}}}},
    {{"DU4", "4", "DUNE 4X4"},
     {{{"DEFAULT", LiveryStyle::Rally, Paint(92, 112, 52), Paint(236, 120, 26), Paint(245, 245, 240)},
       {"ORANGE", LiveryStyle::Rally, Paint(236, 120, 26), Paint(30, 30, 30), Paint(245, 245, 240)},
       {"WHITE", LiveryStyle::Rally, Paint(240, 240, 236), Paint(92, 112, 52), Paint(30, 30, 30)}}}},
    {{"TCU", "11", "TAMBER CUP"},
     {{{"DEFAULT", LiveryStyle::Racing, Paint(240, 240, 240), Paint(196, 24, 30), Paint(24, 24, 26)},
       {"BLUE", LiveryStyle::Racing, Paint(24, 60, 150), Paint(240, 240, 240), Paint(240, 200, 30)},
       {"BLACK", LiveryStyle::Racing, Paint(28, 28, 30), Paint(60, 200, 80), Paint(240, 240, 240)}}}},
    {{"OGT", "22", "OSTRA"},
     {{{"DEFAULT", LiveryStyle::Racing, Paint(36, 38, 42), Paint(240, 128, 20), Paint(240, 240, 240)},
       {"WHITE", LiveryStyle::Racing, Paint(240, 240, 240), Paint(30, 80, 170), Paint(24, 24, 26)},
       {"GREEN", LiveryStyle::Racing, Paint(20, 96, 60), Paint(240, 200, 30), Paint(240, 240, 240)}}}},
    {{"FGT", "8", "FALCO"},
     {{{"DEFAULT", LiveryStyle::Racing, Paint(238, 198, 24), Paint(24, 24, 26), Paint(245, 245, 245)},
       {"BLUE", LiveryStyle::Racing, Paint(30, 70, 170), Paint(240, 240, 240), Paint(245, 245, 245)},
       {"RED", LiveryStyle::Racing, Paint(200, 28, 32), Paint(24, 24, 26), Paint(245, 245, 245)}}}},
    {{"FGR", "5", "FALCO GTR"},
     {{{"DEFAULT", LiveryStyle::Racing, Paint(242, 242, 242), Paint(18, 120, 70), Paint(22, 22, 24)},
       {"ORANGE", LiveryStyle::Racing, Paint(240, 120, 20), Paint(24, 24, 26), Paint(245, 245, 245)},
       {"BLACK", LiveryStyle::Racing, Paint(26, 26, 28), Paint(200, 28, 32), Paint(240, 240, 240)}}}},
    {{"AF6", "16", "ARROW"},
     {{{"DEFAULT", LiveryStyle::Formula, Paint(30, 70, 170), Paint(240, 240, 240), Paint(240, 200, 30)},
       {"GREEN", LiveryStyle::Formula, Paint(20, 110, 60), Paint(240, 240, 240), Paint(240, 200, 30)},
       {"WHITE", LiveryStyle::Formula, Paint(240, 240, 240), Paint(30, 70, 170), Paint(200, 28, 32)}}}},
    {{"AF8", "18", "ARROW"},
     {{{"DEFAULT", LiveryStyle::Formula, Paint(200, 28, 32), Paint(245, 245, 245), Paint(24, 24, 26)},
       {"BLUE", LiveryStyle::Formula, Paint(24, 60, 160), Paint(240, 200, 30), Paint(245, 245, 245)},
       {"SILVER", LiveryStyle::Formula, Paint(180, 184, 190), Paint(200, 28, 32), Paint(24, 24, 26)}}}},
    {{"AF2", "20", "ARROW"},
     {{{"DEFAULT", LiveryStyle::Formula, Paint(24, 24, 28), Paint(214, 170, 60), Paint(240, 240, 240)},
       {"WHITE", LiveryStyle::Formula, Paint(240, 240, 240), Paint(24, 24, 28), Paint(214, 170, 60)},
       {"ORANGE", LiveryStyle::Formula, Paint(236, 120, 26), Paint(24, 24, 28), Paint(240, 240, 240)}}}},
    {{"TFO", "3", "TEMPEST"},
     {{{"DEFAULT", LiveryStyle::Formula, Paint(16, 128, 132), Paint(240, 240, 240), Paint(250, 200, 40)},
       {"RED", LiveryStyle::Formula, Paint(200, 28, 32), Paint(240, 240, 240), Paint(250, 200, 40)},
       {"BLACK", LiveryStyle::Formula, Paint(24, 24, 28), Paint(16, 128, 132), Paint(240, 240, 240)}}}},
    {{"VV8", "1", "VORTEX"},
     {{{"DEFAULT", LiveryStyle::Formula, Paint(210, 22, 26), Paint(245, 245, 245), Paint(24, 24, 26)},
       {"BLUE", LiveryStyle::Formula, Paint(24, 50, 150), Paint(245, 245, 245), Paint(240, 200, 30)},
       {"WHITE", LiveryStyle::Formula, Paint(240, 240, 240), Paint(210, 22, 26), Paint(24, 24, 26)}}}},
}};

} // namespace qv::datagen
