// The 13 car body models every car of the catalogue is drawn and shaped
// from, data\veh\<code>.vob, loaded once at start-up and shared.
#pragma once

#include "core/car_catalogue.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"

#include <array>
#include <memory>
#include <string>

namespace qv {

extern std::array<ObjectModel, kCarBodyModelCount> g_carObjectModels;

// The variants of a body a car is built with: there is one.
inline constexpr uint32_t kCarVariantMask = 1;

// The node trees of a body's levels, with or without graphics: level 0 with
// its sub-models as children (the aerodynamic markers always kept, their x on
// the centre line; parts without triangles dropped), the other levels alone.
// Built once per body and shared by the cars on it, so never changed after
// building; the trees point into the model, which outlives them.
struct CarBodyNodes {
    std::array<std::unique_ptr<ModelNode>, kMaxModelLods> levels; // null past the model's level count
    int32_t radius = 0;                                           // the largest node radius of the levels, 16.16
};

std::shared_ptr<const CarBodyNodes> BuildCarBodyNodes(const ObjectModel& model);
// The tree of one level as the cars take it (with graphics each car builds
// its own from its own copy of the model, which it then outlives).
std::unique_ptr<ModelNode> BuildCarLevelNode(const ObjectModel& model, int32_t level);
// The trees of `model`: for a loaded body model the ones built on first use
// and kept until the models are loaded again or freed, for another model
// trees of its own; null for a model not loaded (no levels or no points).
std::shared_ptr<const CarBodyNodes> CarBodyNodesOf(const ObjectModel& model);
// Drops the kept trees, for models about to be replaced in place.
void ForgetCarBodyNodes();

// Loads the models in CarBodyModelCodes() order. False, with the path of the
// model that failed in `failedPath`, when one cannot be loaded. Cars built on
// the models must be gone before they are loaded again or freed.
bool LoadCarBodyModels(std::string& failedPath);
void FreeCarBodyModels();
// The loaded model of a body code ("TAM"), case ignored; null for another code.
const ObjectModel* CarModelRecordByCode(const char* code);

} // namespace qv
