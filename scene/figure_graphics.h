// The graphics of the track's people: crowds (world object type 13) and
// human figures (type 6), posed with the driver bodies' rigs
// (scene/human_model.h, scene/body_pose.h).
//
// The figure model table the world fills its crowds from is the driver
// bodies' part records: a record whose part flags have bit 1 is a crowd
// model, its value the model's base scale, and its poses are the animation
// records of its body (mask = the record's kind mask, blended when its flags
// have bit 2, over the range of its two floats). A human figure's skins are
// the variants of the figure part, every one usable.
//
// `World::BuildObjectGraphics` (after a world's meshes, at every session
// start and after a graphics reset) has the world build its figures from
// the table, gives each crowd figure its bones (its pose's first snapshot; a
// blended pose's two snapshots blended at (h - low) / (high - low); without
// poses the rig as it stands) and captures the three figure poses (records
// of kind bits 0, 8 and 9, else the first of bit 0). The world's figures
// draw from their private random sequence (world/figure_models.h): building
// graphics never moves the race.
//
// Main thread only.
#pragma once

#include "scene/body_pose.h"
#include "world/figure_models.h"

#include <array>

namespace qv {

struct HumanModel;

// The table of the loaded bodies' part records (one model per record).
FigureModelTable MakeFigureModelTable(const HumanModel& humans);

inline constexpr int32_t kFigurePoseCount = 3;
// The poses human figures stand in (pose 0 for every figure today).
extern std::array<BodyPose, kFigurePoseCount> g_figurePoses;

} // namespace qv
