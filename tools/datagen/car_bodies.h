// Generators of the car body models, one per family of body styles. Each
// fills the model with its levels of detail, sub-models and collision hull
// and returns an empty text, or what went wrong.
#pragma once

#include "gfx/object_model.h"
#include "tools/datagen/car_body_designs.h"

#include <string>

namespace qv::datagen {

// Saloons, hatchbacks, coupes, roadsters and GT cars: a lofted lower body with
// wheel arches, a cabin or an open cockpit, lamps, plates and aero parts.
std::string BuildRoadCarBody(const CarBodyDesign& design, ObjectModel& model);
// Formula cars: monocoque and nose, side pods, engine cover, wings.
std::string BuildSingleSeaterBody(const CarBodyDesign& design, ObjectModel& model);
// Buggies: a tube frame and roll cage with a light body.
std::string BuildBuggyBody(const CarBodyDesign& design, ObjectModel& model);

// The level distance of the aero centres' records (whole metres).
inline constexpr int32_t kAeroCentreLodDistance = 40;

// Marks the body's aerodynamic centres: empty sub-models of types 6 to 9.
void AddAeroCentres(const CarBodyDesign& design, ObjectModel& model);

inline std::string BuildCarBody(const CarBodyDesign& design, ObjectModel& model) {
    std::string error;
    switch (design.style) {
    case BodyStyle::StudentFormula:
    case BodyStyle::Formula:
    case BodyStyle::OpenWheelV8:
        error = BuildSingleSeaterBody(design, model);
        break;
    case BodyStyle::DuneBuggy:
    case BodyStyle::RallyBuggy:
        error = BuildBuggyBody(design, model);
        break;
    default:
        error = BuildRoadCarBody(design, model);
        break;
    }
    if (error.empty()) AddAeroCentres(design, model);
    return error;
}

} // namespace qv::datagen
