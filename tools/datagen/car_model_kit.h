// What every generated car body model has in common: its textures, surfaces,
// mappings and part table, the levels of detail, the cockpit and wheel
// sub-models, and the collision hull that is its lowest level.
//
// The conventions are those of docs/car-models.md: the skin is painted by
// three mappings (the right side, the left side and the top), colourable
// plain surfaces follow the car's colour configuration, lamps are parts with
// the names the lamp groups look for.
#pragma once

#include "gfx/object_model.h"
#include "tools/datagen/car_body_designs.h"
#include "tools/datagen/model_builder.h"
#include "tools/datagen/shape_geometry.h"

#include <string>
#include <vector>

namespace qv::datagen {

// Levels of detail of every body model and where each ends (metres).
inline constexpr int32_t kCarLodCount = 3;
inline constexpr int32_t kDetailedLod = 0;
inline constexpr int32_t kMediumLod = 1;
inline constexpr int32_t kHullLod = 2;
inline constexpr std::array<int32_t, kCarLodCount> kCarLodDistances = {40, 250, 3000};
inline constexpr int32_t kMaxHullPoints = 22;

// Skin picture layout, in 1/64 of the picture from the top: the right side,
// the left side, then the top seen from above with the nose to the left.
inline constexpr int32_t kSkinSize = 1024;
inline constexpr TextureRect kSkinRightSide = {64, 20, 0, 44};
inline constexpr TextureRect kSkinLeftSide = {64, 20, 0, 24};
inline constexpr TextureRect kSkinTop = {64, 24, 0, 0};
// The number plate: the strip of the plate texture the car's plate slot uses.
inline constexpr TextureRect kPlateStrip = {64, 16, 0, 48};
// The glass's picture, beside the skins in data\skins_dds (car models load
// their textures from the skin folders): blended, as its name ends in ALP24.
inline constexpr const char* kCarGlassTexture = "GLASSALP24";

// Part table entries every body may use (unused ones are dropped).
struct CarParts {
    int32_t bodySide, bodyTop;        // skin
    int32_t trim, frame, cabin, seat; // colourable
    int32_t glass, black, grille, chrome, liner, under, carbon, exhaust;
    int32_t plateFront, plateRear;
    int32_t headLamp, sideLamp, tailLamp, brakeLamp, centreBrakeLamp;
    int32_t frontIndicator, rearIndicator, sideIndicator, reverseLamp, rearFog, frontFog;
};

class CarModelKit {
public:
    CarModelKit(ObjectModel& model, const CarBodyDesign& design);

    const CarBodyDesign& design;
    CarParts parts;

    void Add(const MeshPiece& piece, int32_t lod, Side side) { builder_.Add(piece, lod, side); }
    // The same shape at the detailed and the medium level.
    void AddBoth(const MeshPiece& piece, Side side) {
        Add(piece, kDetailedLod, side);
        Add(piece, kMediumLod, side);
    }
    // Points (x >= 0 halves) the collision hull is chosen from.
    void AddHullCandidates(const MeshPiece& piece);
    void AddHullCandidate(Vec3 p) { hullCandidates_.push_back(p); }

    // Sub-models. The steering wheel lies flat round its hub at the sub-model's
    // origin; the car's column tilt stands it up.
    void AddSteeringWheel();
    // The dashboard across the car at `y` (its rear face) and `z` (its top),
    // with the clock face in front of the driver.
    void AddDashboard(double y, double z, double halfWidth, double depth);
    // A mirror in the car's middle (closed cars), or a pair on the sides at `x` (open cars).
    void AddInteriorMirror(Vec3 at);
    void AddSideMirrors(Vec3 rightMirror, double stalkDrop);
    // A brake caliper at each hub, which also marks the wheel places.
    void AddBrakeCalipers();

    // Where the number plates stand: the heights of their lower edges above the ground.
    void SetPlateHeights(double frontLow, double rearLow);
    static constexpr double kPlateHalfWidth = 0.26;
    static constexpr double kPlateHeight = 0.11;

    // The hull level, the counts and the sort; empty when the model is sound.
    std::string Finish();

private:
    ObjectModel& model_;
    ModelBuilder builder_;
    // Finishes a sub-model and adds it to the body, or notes what is wrong with it.
    void Keep(ObjectModel& subModel, ModelBuilder& builder);

    std::vector<Vec3> hullCandidates_;
    std::string subModelError_;
    int32_t frontPlateMapping_ = 0;
    int32_t rearPlateMapping_ = 0;
};

// Common shapes.
// A seat at the hip point: cushion, back and head rest, facing forward.
MeshPiece SeatShape(Vec3 hip, double halfWidth, int32_t part, bool racing);
// A lens that follows a surface: `surface(u, v)` gives the body's point, the
// lens stands `lift` out along `outward` and its rim turns back into the body.
MeshPiece SurfacePatch(double u0, double u1, double v0, double v1, int32_t uSteps, int32_t vSteps,
                       const std::function<Vec3(double, double)>& surface, Vec3 outward, double lift,
                       int32_t part);

} // namespace qv::datagen
