// Bodies lofted through superellipse cross-sections whose size follows key
// sections along the car: a flat-bottomed lower half and a crowned upper half
// that round differently. Single-seater monocoques and buggy tubs are made
// this way, and side pods from closed rings.
#pragma once

#include "tools/datagen/car_model_kit.h"
#include "tools/datagen/shape_geometry.h"

#include <vector>

namespace qv::datagen {

// A cross-section: half width, floor, widest line and top (heights above the ground).
struct SectionKey {
    double y, halfWidth, bottom, widest, top;
};

class SectionedBody {
public:
    // Keys from the back to the front; roundness exponents of the top and bottom halves.
    SectionedBody(const std::vector<SectionKey>& keys, double ground, double topRoundness,
                  double bottomRoundness);

    double Rear() const { return rear_; }
    double Front() const { return front_; }
    double Top(double y) const { return ground_ + top_(y); }
    double Bottom(double y) const { return ground_ + bottom_(y); }
    double HalfWidth(double y) const { return width_(y); }

    // The half section from the floor's middle round the side to the top's
    // middle, `steps` bands in all.
    LoftSection Section(double y, int32_t steps) const;

private:
    double rear_, front_, ground_, topRoundness_, bottomRoundness_;
    Profile width_, bottom_, widest_, top_;
};

// The loft of an open-topped tub through `sections` of `steps` bands each: the
// lowest quarter of the bands is the floor, the top quarter is open over the
// cockpit (between `cockpitRear` and `cockpitFront`), and the rear end is closed
// with `rearCapPart`. Detailed bodies also get the cockpit's inside walls and floor.
MeshPiece CockpitTubLoft(const std::vector<LoftSection>& sections, int32_t steps, double cockpitRear,
                         double cockpitFront, const CarParts& parts, int32_t rearCapPart, bool detailed);

// A closed ring round (x, middle of bottom and top), starting at the bottom and
// going outboard first; `roundness` as for the sections above.
LoftSection RingSection(double y, double x, double halfWidth, double bottom, double top, int32_t steps,
                        double roundness);
// Closes a ring loft's end with a fan round its middle.
void CapRing(MeshPiece& piece, const LoftSection& section, bool atFront, int32_t part);

} // namespace qv::datagen
