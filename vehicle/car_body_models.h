// The 13 car body models every car of the catalogue is drawn and shaped
// from, data\veh\<code>.vob, loaded once at start-up and shared.
#pragma once

#include "core/car_catalogue.h"
#include "gfx/object_model.h"

#include <array>
#include <string>

namespace qv {

extern std::array<ObjectModel, kCarBodyModelCount> g_carObjectModels;

// Loads the models in CarBodyModelCodes() order. False, with the path of the
// model that failed in `failedPath`, when one cannot be loaded.
bool LoadCarBodyModels(std::string& failedPath);
void FreeCarBodyModels();
// The loaded model of a body code ("TAM"), case ignored; null for another code.
const ObjectModel* CarModelRecordByCode(const char* code);

} // namespace qv
