// The content kit's estimate of a car's lap on a line (the AI knowledge
// step's figures where the AI does not measure them): a point mass with 1 g
// of grip plus its downforce, the engine's peak power, drag from its top
// speed, fuel at 0.3 kg a kWh.
#pragma once

#include "tools/datagen/least_curvature_line.h"

#include <vector>

namespace qv {
class CarObject;
}

namespace qv::datagen {

// The car's speed (m/s) at each point of the line `offsets` metres right of
// the loop's nodes.
std::vector<double> EstimatedSpeeds(const CurvatureLoop& loop, const std::vector<double>& offsets,
                                    const CarObject& car);

// The lap time (s) and fuel per lap (litres) at those speeds.
void EstimateLap(const CurvatureLoop& loop, const std::vector<double>& offsets, const CarObject& car,
                 float& lapTime, float& fuelPerLap);

} // namespace qv::datagen
