// The per-car cockpit and custom view values, data\views\<car>.cvw: eye
// offsets, pitch and rotation, mirror offsets, the custom view's draw,
// clocks, mirror and head-movement choices, its look function and field of
// view. The values follow the viewed car: loading another car's file first
// writes back the current one when it changed. The bytes are in
// docs/views.md. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct DataFile;

// One set of eye values: offsets in car axes (metres), pitch, rotation and
// the interior mirror's vertical and lateral offsets.
struct CustomViewSet {
    float x = 0;
    float y = 0;
    float z = 0;
    float pitch = 0;
    float rotation = 0;
    float mirrorVertical = 0;
    float mirrorLateral = 0;
};

struct CustomViews {
    uint8_t customPass = 1;   // the car's pass type; 2: 4 with the eye inside the car, 3 outside
    uint8_t clocksMode = 2;
    uint8_t driverDraw = 0;   // draw the driver and the wheel
    uint8_t mirrorMode = 2;   // bit 0 the mirror in the car, bit 1 on the screen
    uint8_t headMovement = 1; // acceleration moves the eye
    uint8_t lookFunction = 0; // as "Steer Look "
    float fovSingle = 90;     // degrees, on a single and on a wide display
    float fovWide = 120;
    CustomViewSet custom;
    CustomViewSet driver;
    char carCode[4] = {};     // the car whose values these are; empty for none
    bool changed = false;     // written back when set

    // The body after the header; values out of range are clamped, values
    // that are not finite keep their defaults.
    void Read(DataFile& stream, int32_t version);
    void Write(DataFile& stream) const;
};
extern CustomViews g_customViews;

// A car's values are loaded (the custom view has its own field of view then).
bool HasCustomViewFile();
// The defaults; the car code stays.
void SetDefaultCustomViews();
// The values of the car `code` (its first three characters); nothing for the
// current car or a code shorter than three. A missing, damaged or too old
// (version 2 or below) file leaves the defaults.
void LoadCustomViews(const char* code);
// The file of a car's values, data\views\<code>.cvw.
std::string CustomViewsPath(const char* code);
// Writes the current car's file when the values changed; the change stays
// marked until a write works. False when the file could not be written.
bool SaveCustomViews();

} // namespace qv
