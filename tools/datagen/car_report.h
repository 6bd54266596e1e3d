// The car report of the content kit (quivra-datagen --car-report).
#pragma once

#include "vehicle/car_object.h"

#include <string>

namespace qv::datagen {

// One car's figures as the report prints them; false when it cannot stand.
bool CarReportLine(const CarObject& car, std::string& line);
// Prints the report of the 20 built-in cars, run in the game folder; 0 when every car loads.
int RunCarReport();

} // namespace qv::datagen
