// The markers of a layout's restricted areas: a marshal standing, pointing
// left or pointing right (the area's marshal kind 1..3; kind 0 shows
// nothing). The world pass draws each marked area's model at the area's
// transform, at the level of detail its distance on the screen asks for.
//
// The models are object model files the content kit writes
// (data\misc\marshal<kind>.mdl, two levels of detail); a world loads them
// the first time it draws a marker. Main thread only.
#pragma once

#include "gfx/model_node.h"
#include "gfx/object_model.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class World;

inline constexpr int32_t kLayoutMarkerKinds = 3;

// One marshal kind's model and a node tree per level of detail.
struct LayoutMarkerModel {
    ObjectModel model;
    std::array<std::unique_ptr<ModelNode>, kMaxModelLods> levels{};
};

// data\misc\marshal<kind>.mdl
std::string LayoutMarkerModelPath(int32_t kind);

// The model with its materials and a node tree per level.
std::shared_ptr<LayoutMarkerModel> MakeLayoutMarkerModel(ObjectModel model);
// Reads the three models into the world and builds their nodes; a model
// that cannot be read is reported ("Could not open file :") and its
// markers are not drawn.
void LoadLayoutMarkerModels(World& world);

// The level of the model to draw `distance` (16.16) from the eye in a view
// of plane width `planeWidth` (16.16): the first whose distance is not
// below the distance scaled to the view; -1 beyond the last.
int32_t LayoutMarkerLevel(const ObjectModel& model, int32_t distance, int32_t planeWidth);

// Step 6 of the world pass: every restricted area of the layout with a
// marshal kind.
void DrawLayoutAreaMarkers(World& world);

} // namespace qv
