/*
 * Turns a short description of a grid into single start places. UpdateBounds derives the forward
 * direction, the end of the straight rows and one cubic each for x and y; GetPlace works from
 * these stored values, so UpdateBounds has to run after Read and after a change of placement.
 * Places run backward from the front row at the object's position, and rows beyond the straight
 * part of a curved grid follow the cubics. Positions are 16.16 while widths and spacings are
 * metres.
 */
#include "world/start_grid_object.h"

#include "core/data_file.h"
#include "core/det_math.h"
#include "world/world_units.h"

#include <cmath>

namespace qv {

namespace {

// Evaluates a t^3 + b t^2 + c t + d in 16.16. The sum is formed in 64 bits and then wrapped, so it
// cannot overflow a signed 32-bit value.
int32_t CubicAt(const FixedCubic& c, int32_t t) {
    const int32_t t2 = FixedMul(t, t);
    const int32_t t3 = FixedMul(t2, t);
    return Wrap32(int64_t{FixedMul(c.a, t3)} + FixedMul(c.b, t2) + FixedMul(c.c, t) + c.d);
}

// The derivative 3a t^2 + 2b t + c, from which GetPlace takes the heading on the curve.
int32_t CubicSlopeAt(const FixedCubic& c, int32_t t) {
    const int32_t t2 = FixedMul(t, t);
    return Wrap32(3 * int64_t{FixedMul(c.a, t2)} + 2 * int64_t{FixedMul(c.b, t)} + c.c);
}

// Moves a 16.16 coordinate by metres: 1.5 m adds 98304.
int32_t Offset(int32_t position, float metres) {
    return Wrap32(int64_t{position} + RoundToInt(metres * 65536.0f));
}

int32_t ChordLength(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return IntLength2D(Wrap32(int64_t{ax} - bx), Wrap32(int64_t{ay} - by));
}

} // namespace

bool StartGridObject::Read(DataFile& stream, int32_t /*version*/) {
    gridFlags = static_cast<uint32_t>(ReadDataI32(stream));
    columns = static_cast<uint8_t>(ReadDataU8(stream));
    rows = static_cast<uint8_t>(ReadDataU8(stream));
    straightRows = static_cast<uint8_t>(ReadDataU8(stream));
    ReadDataU8(stream); // spare
    heading = ReadDataFloat(stream);
    height = ReadDataFloat(stream);
    width = ReadDataFloat(stream);
    rowSpacing = ReadDataFloat(stream);
    stagger = ReadDataFloat(stream);
    if (gridFlags & kGridCurved) {
        curveEndX = ReadDataI32(stream);
        curveEndY = ReadDataI32(stream);
        curveEndHeading = ReadDataFloat(stream);
    } else {
        // A straight grid has no curve fields in its record. Zeros keep the heading check below
        // valid until UpdateBounds derives the real end.
        curveEndX = curveEndY = 0;
        curveEndHeading = 0;
    }
    // The grid's whole length and width must stay within the world.
    const float length =
        static_cast<float>(rows) * std::fabs(rowSpacing) + static_cast<float>(columns) * std::fabs(stagger);
    // At least one column is required because GetPlace divides by the column count. With 16 rows
    // at 16 m and 2 columns at 8 m the length tested is 272 m.
    return !DataFileFailed(stream) && columns > 0 && rows > 0 && IsWorldRadians(heading) &&
           IsFiniteFloat(height) && IsWorldMetres(width) && IsWorldMetres(rowSpacing) &&
           IsWorldMetres(stagger) && IsWorldMetres(length) && IsWorldRadians(curveEndHeading);
}

void StartGridObject::Write(DataFile& stream) const {
    WriteDataU32(stream, gridFlags);
    WriteDataU8(stream, columns);
    WriteDataU8(stream, rows);
    WriteDataU8(stream, straightRows);
    WriteDataU8(stream, 0);
    for (float value : {heading, height, width, rowSpacing, stagger}) WriteDataFloat(stream, value);
    if (gridFlags & kGridCurved) {
        WriteDataU32(stream, static_cast<uint32_t>(curveEndX));
        WriteDataU32(stream, static_cast<uint32_t>(curveEndY));
        WriteDataFloat(stream, curveEndHeading);
    }
}

void StartGridObject::GetPlacement(FixedVec3& position, float& h) const {
    position = {x, y, 0};
    h = heading;
}

// The forward direction and the cubics keep describing the old placement until UpdateBounds runs,
// and the end of a curved grid stays where it was.
void StartGridObject::SetPlacement(const FixedVec3& position, float h) {
    x = position.x;
    y = position.y;
    heading = h;
}

void StartGridObject::UpdateBounds() {
    flags |= kObjectFlagBounds;
    SetPointBox();
    boundRadius = 0;
    boundCentre = {x, y, 0};

    const float s = dmath::Sin(heading);
    const float c = dmath::Cos(heading);
    // Heading 0 faces along +y, and a growing heading turns towards -x.
    forward = {-RoundToInt(s * 65536.0f), RoundToInt(c * 65536.0f), 0};
    int32_t tangentX = forward.x;
    int32_t tangentY = forward.y;
    if (gridFlags & kGridCurved) {
        const float u = static_cast<float>(straightRows) * rowSpacing;
        // Going back from the front row means subtracting forward: heading 0 with 2 straight rows
        // of 16 m puts this point at y - 32 m.
        straightEndX = Offset(x, u * s);
        straightEndY = Offset(y, -u * c);
        tangentX = -RoundToInt(dmath::Sin(curveEndHeading) * 65536.0f);
        tangentY = RoundToInt(dmath::Cos(curveEndHeading) * 65536.0f);
    } else {
        // A straight grid gets its far end from its whole length, so the cubics describe a plain
        // line. These values are not saved, as Write stores them for curved grids alone.
        curveEndHeading = heading;
        const float u = static_cast<float>(rows) * rowSpacing;
        curveEndX = Offset(x, u * s);
        curveEndY = Offset(y, -u * c);
        straightEndX = x;
        straightEndY = y;
    }
    // Unit tangents are stretched by the chord length. For a straight grid they then equal the
    // chord, and t runs evenly from the far end (0) to the front end (1).
    const int32_t length = ChordLength(curveEndX, curveEndY, straightEndX, straightEndY);
    xCurve.SetHermite(curveEndX, straightEndX, FixedMul(tangentX, length), FixedMul(forward.x, length));
    yCurve.SetHermite(curveEndY, straightEndY, FixedMul(tangentY, length), FixedMul(forward.y, length));
}

void StartGridObject::GetPlace(int32_t n, FixedVec3& position, float& placeHeading) const {
    const int32_t C = columns;
    float d = 0; // metres to the right of the centre line
    if (C > 1) {
        // With 2 columns and a width of 10 m, column 0 stands at -5 m and column 1 at +5 m; the
        // right-to-left flag swaps them. A single column stays on the centre line.
        const float e = static_cast<float>(n % C) / static_cast<float>(C - 1);
        d = (gridFlags & kGridRightToLeft) ? width * (0.5f - e) : width * (e - 0.5f);
    }
    const int32_t row = n / C;
    const int32_t column = n % C;

    if ((gridFlags & kGridCurved) && row >= straightRows) {
        const float u = static_cast<float>(ChordLength(curveEndX, curveEndY, straightEndX, straightEndY)) *
                        kFixedToMetres;
        // Distance back from the straight end. With a chord of 64 m, 16 m back gives t = 0.75, or
        // 49152. Beyond the chord t turns negative and the place lies past the far end.
        const float along =
            rowSpacing * static_cast<float>(row - straightRows) + static_cast<float>(column) * stagger;
        // A curve of no length has only its straight end to stand on.
        const int32_t t = u > 0 ? RoundToInt((u - along) * 65536.0f / u) : kFixedOne;
        // The curve runs towards the front as t grows, so its slope points forward. Since forward
        // is (-sin h, cos h), the angle comes from -dx and dy.
        placeHeading = dmath::Atan2(static_cast<float>(-CubicSlopeAt(xCurve, t)),
                                    static_cast<float>(CubicSlopeAt(yCurve, t)));
        position = {Offset(CubicAt(xCurve, t), d * dmath::Cos(placeHeading)),
                    Offset(CubicAt(yCurve, t), d * dmath::Sin(placeHeading)), 0};
        return;
    }
    placeHeading = heading;
    // Metres along forward, negative for places behind: row 1, column 1 with the default spacing
    // gives -16 - 8 = -24.
    const float o = -(static_cast<float>(row) * rowSpacing) - static_cast<float>(column) * stagger;
    const float fx = static_cast<float>(forward.x);
    const float fy = static_cast<float>(forward.y);
    // The vector to the right of forward is (forward.y, -forward.x), hence the plus in x and the
    // minus in y.
    position = {Wrap32(int64_t{x} + RoundToInt(fx * o) + RoundToInt(d * fy)),
                Wrap32(int64_t{y} + RoundToInt(o * fy) - RoundToInt(d * fx)), 0};
}

} // namespace qv
