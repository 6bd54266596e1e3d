// The kit's dashboards: each car's dash type and dashboard block
// (docs/car-definitions.md), and the car flags of the settings a driver may
// change on the move.
#pragma once

#include "vehicle/car_definition.h"

namespace qv::datagen {

// Sets the definition's dashboard type and block for the catalogue car `code`.
void LayDashboard(const char* code, CarDefinition& d);
// The live-setting car flags of the catalogue car at `listPosition` of class `vehicleClass`.
uint32_t LiveSettingFlags(int32_t listPosition, int32_t vehicleClass);

} // namespace qv::datagen
