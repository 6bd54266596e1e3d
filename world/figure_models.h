// What the track's human figures and crowds take from the scene's human
// models: the figure body's skins, and the crowd figure models with their
// base scales and poses. The scene fills the table when it builds the
// figures' graphics; the world picks from it.
//
// Skins and crowd figures are drawn from a private copy of the race's random
// sequence, seeded from the track's file code, configuration and direction
// whenever figure graphics are built: building or rebuilding graphics (or
// never building them, on a host without graphics) then leaves the race's
// own sequence, which the wind draws every step, alone.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

inline constexpr uint32_t kFigureSkinUsable = 0x01; // a skin a track figure may wear
inline constexpr uint32_t kFigureModelCrowd = 0x02; // a model a crowd may use
inline constexpr int32_t kFigurePoseFixed = 0;      // a pose kind: one snapshot
inline constexpr int32_t kFigurePoseBlended = 0x04; // a pose kind bit: blended between two snapshots
inline constexpr int32_t kMostFigureDraws = 64;     // a skin, model or pose search gives up then
// The crowd pose kinds (bit numbers) of the kit's rows and bodies.
inline constexpr int32_t kCrowdWatching = 2; // standing, one fixed pose
inline constexpr int32_t kCrowdCheering = 3; // blended between arms low and arms high

struct FigurePose {
    uint32_t mask = 0; // the crowd pose kinds (bits) it serves
    int32_t kind = kFigurePoseFixed;
    float low = 0; // the range of the pose parameter over scale it covers
    float high = 1;
};

struct FigureModel {
    uint32_t flags = 0;
    float baseScale = 1;
    std::vector<FigurePose> poses;
};

struct FigureModelTable {
    std::vector<uint32_t> figureSkins; // the skin flags of the track figures' body; empty: one look
    std::vector<FigureModel> models;   // the crowd figure models
};

// The private copy of the race's random sequence.
extern uint16_t g_figureRandom;
// Seeds it from the track's file code, configuration and direction.
void SeedFigureRandom(const char* fileCode, int32_t configuration, bool reversed);

} // namespace qv
