#include "vehicle/car_body_models.h"

#include "core/string_helpers.h"

#include <cstdio>

namespace qv {

std::array<ObjectModel, kCarBodyModelCount> g_carObjectModels;

bool LoadCarBodyModels(std::string& failedPath) {
    for (size_t i = 0; i < g_carObjectModels.size(); ++i) {
        const char* code = CarBodyModelCodes()[i];
        char path[64];
        std::snprintf(path, sizeof path, "data\\veh\\%s.vob", code);
        ObjectModel& model = g_carObjectModels[i];
        model.Init();
        if (!model.LoadFile(nullptr, path, true, code)) {
            failedPath = path;
            return false;
        }
    }
    return true;
}

void FreeCarBodyModels() {
    for (ObjectModel& model : g_carObjectModels) model.Free();
}

const ObjectModel* CarModelRecordByCode(const char* code) {
    if (!code) return nullptr;
    const int32_t index = FindWordNoCase(code, CarBodyModelCodes());
    return index < 0 ? nullptr : &g_carObjectModels[index];
}

} // namespace qv
