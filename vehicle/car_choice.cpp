#include "vehicle/car_choice.h"

#include "core/car_catalogue.h"
#include "core/settings.h"
#include "core/string_helpers.h"

namespace qv {

void SelectDefaultCar() {
    CopyStringPadded(g_settings.selectedCar, CarCatalogue()[kDefaultCarIndex].fullName,
                     sizeof g_settings.selectedCar);
}

} // namespace qv
