#include "vehicle/car_body_models.h"

#include "core/string_helpers.h"

#include <algorithm>
#include <cstdio>

namespace qv {

std::array<ObjectModel, kCarBodyModelCount> g_carObjectModels;

namespace {

// The shared trees of the loaded models, by model.
std::array<std::shared_ptr<const CarBodyNodes>, kCarBodyModelCount> g_carBodyNodes;

} // namespace

std::unique_ptr<ModelNode> BuildCarLevelNode(const ObjectModel& model, int32_t level) {
    auto node = std::make_unique<ModelNode>();
    BuildModelNode(model, *node, level, level == 0 ? kNodeChildrenWithSkins : kNodeNoChildren, 0, 1.0f, 1.0f,
                   kCarVariantMask);
    node->PruneChildren();
    node->transform.matrix = kIdentityFixedMat3;
    // The aerodynamic surfaces act on the centre line.
    for (const auto& child : node->children) {
        if (child->modelType >= 6 && child->modelType <= 9) child->transform.position.x = 0;
    }
    return node;
}

std::shared_ptr<const CarBodyNodes> BuildCarBodyNodes(const ObjectModel& model) {
    auto nodes = std::make_shared<CarBodyNodes>();
    for (int32_t i = 0; i < model.lodCount && i < kMaxModelLods; ++i) {
        auto node = BuildCarLevelNode(model, i);
        nodes->radius = std::max(nodes->radius, node->radius);
        nodes->levels[static_cast<size_t>(i)] = std::move(node);
    }
    return nodes;
}

std::shared_ptr<const CarBodyNodes> CarBodyNodesOf(const ObjectModel& model) {
    // A model not loaded yet has its one default level and nothing in it: no
    // trees are kept for it, or a body built later would go on with empty ones.
    if (model.lodCount <= 0 || model.points.empty()) return nullptr;
    for (size_t i = 0; i < g_carObjectModels.size(); ++i) {
        if (&g_carObjectModels[i] != &model) continue;
        if (!g_carBodyNodes[i]) g_carBodyNodes[i] = BuildCarBodyNodes(model);
        return g_carBodyNodes[i];
    }
    return BuildCarBodyNodes(model);
}

void ForgetCarBodyNodes() {
    for (auto& nodes : g_carBodyNodes) nodes.reset();
}

bool LoadCarBodyModels(std::string& failedPath) {
    ForgetCarBodyNodes();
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
    ForgetCarBodyNodes();
    for (ObjectModel& model : g_carObjectModels) model.Free();
}

const ObjectModel* CarModelRecordByCode(const char* code) {
    if (!code) return nullptr;
    const int32_t index = FindWordNoCase(code, CarBodyModelCodes());
    return index < 0 ? nullptr : &g_carObjectModels[index];
}

} // namespace qv
