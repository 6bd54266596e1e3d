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

inline std::string BuildCarBody(const CarBodyDesign& design, ObjectModel& model) {
    switch (design.style) {
    case BodyStyle::StudentFormula:
    case BodyStyle::Formula:
    case BodyStyle::OpenWheelV8:
        return BuildSingleSeaterBody(design, model);
    case BodyStyle::DuneBuggy:
    case BodyStyle::RallyBuggy:
        return BuildBuggyBody(design, model);
    default:
        return BuildRoadCarBody(design, model);
    }
}

} // namespace qv::datagen
