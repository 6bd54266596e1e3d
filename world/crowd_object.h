// Crowds (world object type 13): a straight row of spectators. The world file
// gives the row; when figure graphics are built the world fills it with
// figures from the scene's figure models (world/figure_models.h), drawn from
// the figures' random sequence so every machine builds the same crowd: a place
// every 0.8 m (at most 1024), a figure where the density lets one stand, a
// model, a scale within 0.1 of the model's and a pose that fits. A model or
// pose search gives up after 64 draws and that place stays empty. The
// figures' bones and their drawing are the scene's.
//
// Record (after the common object record): i32 kept, i32 pose kind (a bit
// number), f32 heading (radians), f32 length (metres), f32 start height,
// f32 end height (metres above the object's point), f32 start pose
// parameter, f32 end pose parameter.
//
// Main thread only.
#pragma once

#include "world/world_object.h"

#include <cstdint>
#include <vector>

namespace qv {

struct FigureModelTable;

inline constexpr float kCrowdPlaceSpacing = 0.8f; // metres
inline constexpr int32_t kMaxCrowdPlaces = 1024;

struct CrowdFigure {
    int32_t place = 0;
    int32_t model = 0;
    float scale = 1;
    int32_t pose = -1;        // -1: the model has no poses
    float poseValue = 0;      // the pose parameter over the scale
    FixedTransform transform; // scale x the row's turn, at the figure's place
    std::vector<FixedTransform> bones; // its pose, a transform per rigid body (the scene's)
};

class CrowdObject : public WorldObject {
public:
    explicit CrowdObject(const FixedVec3& position) : WorldObject(position) {}

    bool Read(DataFile& stream, int32_t version) override;
    // Writes the object's own record as Read takes it.
    void Write(DataFile& stream) const;
    void GetPlacement(FixedVec3& position, float& heading) const override;
    void SetPlacement(const FixedVec3& position, float heading) override;
    int32_t TypeId() const override { return WOT_CROWD; }
    // A sphere round the row, one metre larger.
    void UpdateBounds() override;
    // Fills the row at a density (0..1) from the table, drawing from `random`
    // (left at its value after the last place's decision).
    void Build(float density, const FigureModelTable& table, uint16_t& random);
    void FreeFigures() { figures.clear(); }
    // Each figure near enough for a level of its model, posed by its bones
    // (the scene's, scene/figure_graphics.cpp).
    void Draw();

    int32_t keptValue = 0;
    int32_t poseKind = 0; // a figure's pose must have this bit (mod 32) in its mask
    float heading = 0;    // radians: the row's direction
    float length = 5;     // metres
    float startHeight = 0;
    float endHeight = 0;
    float startPose = 0.5f;
    float endPose = 0.5f;
    std::vector<CrowdFigure> figures;
};

} // namespace qv
