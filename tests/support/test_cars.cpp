/*
 * Builds car bodies in memory from the content kit's designs, as two separate sets. One is private
 * to LoadTestCar, which lends its models to the cars it loads; the other is the engine's
 * g_carObjectModels, filled by UseTestCarBodies. Both follow the order of CarBodyModelCodes, so a
 * model index means the same body in either.
 */
#include "tests/support/test_cars.h"

#include "core/car_catalogue.h"
#include "tools/datagen/car_bodies.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_loading.h"

#include <array>
#include <string>

namespace qv::test {

namespace {

const std::array<ObjectModel, kCarBodyModelCount>& Bodies() {
    // Built on the first call and kept until exit, so cars can go on pointing at these models. The
    // array itself lives on the heap.
    static const auto bodies = [] {
        auto built = std::make_unique<std::array<ObjectModel, kCarBodyModelCount>>();
        for (size_t i = 0; i < built->size(); ++i) {
            const datagen::CarBodyDesign* design = datagen::FindCarBodyDesign(CarBodyModelCodes()[i]);
            (*built)[i].Init();
            // A code without a design keeps its model as Init left it.
            if (design) datagen::BuildCarBody(*design, (*built)[i]);
        }
        return built;
    }();
    return *bodies;
}

} // namespace

void UseTestCarBodies() {
    // Built again after a test freed them.
    if (!g_carObjectModels[0].parts.entries.empty()) return;
    ForgetCarBodyNodes();
    for (size_t i = 0; i < g_carObjectModels.size(); ++i) {
        const datagen::CarBodyDesign* design = datagen::FindCarBodyDesign(CarBodyModelCodes()[i]);
        g_carObjectModels[i].Init();
        if (design) datagen::BuildCarBody(*design, g_carObjectModels[i]);
    }
}

// Null covers an unknown code, an unreadable definition and a definition the car refuses.
std::unique_ptr<CarObject> LoadTestCar(const char* code) {
    const int32_t index = CarIndexForCode(code);
    if (index < 0) return nullptr;
    CarDefinition definition;
    if (!ReadBuiltInDefinition(index, definition)) return nullptr;
    auto car = std::make_unique<CarObject>();
    const CarCatalogueEntry& entry = CarCatalogue()[static_cast<size_t>(index)];
    if (!car->TakeDefinition(definition, 0, 0, 0, nullptr, 0, nullptr, 0, false, &Bodies()[entry.bodyModel]))
        return nullptr;
    car->UpdateMassProperties();
    return car;
}

} // namespace qv::test
