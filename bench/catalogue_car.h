// Catalogue cars for benchmarks: loaded from game/data with the default setup,
// no skin and no driver, the way a race's own cars start.
#pragma once

#include "core/car_catalogue.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv::bench {

// Catalogue car `index`, or null when its definition did not load.
inline std::unique_ptr<CarObject> LoadCatalogueCar(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= CarCatalogue().size()) return nullptr;
    auto car = std::make_unique<CarObject>();
    if (!LoadCarDefinition(*car, CarCatalogue()[static_cast<size_t>(index)].fullName, 0, 0, 0, nullptr, 0, nullptr,
                           0, "", false))
        return nullptr;
    return car;
}

// The catalogue car with the code `code`, or null.
inline std::unique_ptr<CarObject> LoadCatalogueCar(const char* code) {
    return LoadCatalogueCar(CarIndexForCode(code));
}

} // namespace qv::bench
