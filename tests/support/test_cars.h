// The built-in cars for tests: loaded on their body models, which are built
// once in memory by the content kit (no game folder needed).
#pragma once

#include "vehicle/car_object.h"

#include <memory>

namespace qv::test {

// The shared body models of the catalogue cars (what start-up loads from
// data\veh) built by the content kit, for cars loaded by name.
void UseTestCarBodies();

// Catalogue car `code` with its default setup, reset at the world's origin; null when it does not load.
std::unique_ptr<CarObject> LoadTestCar(const char* code);

} // namespace qv::test
