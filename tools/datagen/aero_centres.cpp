// The aerodynamic centres of a car body: empty sub-models of types 6 (rear
// wing), 7 (front wing), 8 (underbody) and 9 (body) whose positions are where
// a car built on the body takes those forces. The wings themselves are drawn
// by the body; these records only mark the places.
#include "tools/datagen/car_bodies.h"
#include "tools/datagen/fixed_metres.h"

namespace qv::datagen {

namespace {

void AddCentre(ObjectModel& model, uint8_t type, double x, double y, double z) {
    ObjectModel centre;
    centre.Init();
    centre.type = type;
    centre.symmetry = kSymmetryNone;
    centre.lodCount = 1;
    centre.lodDistances[0] = kAeroCentreLodDistance * kFixedOne;
    centre.position = {ToFixed(x), ToFixed(y), ToFixed(z)};
    model.subModels.push_back(std::move(centre));
}

} // namespace

void AddAeroCentres(const CarBodyDesign& design, ObjectModel& model) {
    const double ground = design.Ground();
    const double top = design.height - design.originHeight;
    // Wings stand just inside the body's ends: the rear one high, the front one low.
    AddCentre(model, kModelTypeRearWing, 0, design.rearTip + 0.2, top - 0.1);
    AddCentre(model, kModelTypeFrontWing, 0, design.frontTip - 0.2, ground + 0.12);
    AddCentre(model, kModelTypeUnderbody, 0, 0, ground + 0.08);
    AddCentre(model, kModelTypeAeroBody, 0, 0, ground + design.height * 0.45);
}

} // namespace qv::datagen
