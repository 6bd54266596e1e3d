#include "vehicle/tyre_grip_table.h"

#include <bit>

namespace qv {

namespace {

// Five entries of the fourth slick were once computed in single precision as
// differences, one unit in the last place above the nearest floats of 1.42
// and 1.30; the table keeps those bits.
constexpr float kSlickR4Kerb = std::bit_cast<float>(0x3FB5C290u);   // 1.48f - 0.06f
constexpr float kSlickR4Firm = std::bit_cast<float>(0x3FA66667u);   // 1.36f - 0.06f

constexpr std::array<float, kTyreTypeCount * kSurfaceKindCount> kGrip{
    // 0     1     2      3      4      5      6      7      8      9      10     11     12     13     14     15     16
    1.52f, 1.48f, 0.60f, 0.50f, 0.55f, 0.55f, 1.36f, 1.36f, 0.60f, 1.36f, 1.36f, 0.60f, 1.52f, 0.10f, 1.52f, 1.52f, 1.52f,
    1.50f, 1.46f, 0.60f, 0.50f, 0.55f, 0.55f, 1.34f, 1.34f, 0.60f, 1.34f, 1.34f, 0.60f, 1.50f, 0.10f, 1.50f, 1.50f, 1.50f,
    1.48f, 1.44f, 0.60f, 0.50f, 0.55f, 0.55f, 1.32f, 1.32f, 0.60f, 1.32f, 1.32f, 0.60f, 1.48f, 0.10f, 1.48f, 1.48f, 1.48f,
    1.46f, kSlickR4Kerb, 0.60f, 0.50f, 0.55f, 0.55f, kSlickR4Firm, kSlickR4Firm, 0.60f, kSlickR4Firm, kSlickR4Firm,
    0.60f, 1.46f, 0.10f, 1.46f, 1.46f, 1.46f,
    1.15f, 1.10f, 0.70f, 0.60f, 0.65f, 0.65f, 1.05f, 1.05f, 0.70f, 1.05f, 1.05f, 0.70f, 1.15f, 0.10f, 1.15f, 1.15f, 1.15f,
    1.05f, 1.00f, 0.70f, 0.60f, 0.65f, 0.65f, 0.95f, 0.95f, 0.70f, 0.95f, 0.95f, 0.70f, 1.05f, 0.10f, 1.05f, 1.05f, 1.05f,
    1.05f, 1.00f, 0.85f, 0.75f, 0.80f, 0.80f, 0.95f, 0.95f, 0.85f, 0.95f, 0.95f, 0.85f, 1.05f, 0.10f, 1.05f, 1.05f, 1.05f,
    0.90f, 0.90f, 0.95f, 0.85f, 0.90f, 0.90f, 0.80f, 0.80f, 0.95f, 0.80f, 0.80f, 0.95f, 0.90f, 0.10f, 0.90f, 0.90f, 0.90f,
};

} // namespace

const std::array<float, kTyreTypeCount * kSurfaceKindCount>& TyreGripTable() {
    return kGrip;
}

} // namespace qv
