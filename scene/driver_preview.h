// The driver's figure on the Driver options page: the chosen body model,
// standing in a default pose of its body, and the helmet in the driver's
// skin, seen by a camera of its own at the right of the screen.
//
// The figure draws with the main camera and puts the camera's place,
// direction and sun back afterwards, so it can draw on a plain interface
// frame or after a race's scene. Main thread only.
#pragma once

#include "gfx/model_node.h"
#include "scene/body_pose.h"
#include "vehicle/car_visual.h"

#include <cstdint>

namespace qv {

struct DriverPreview {
    int32_t record = -1; // the body model (part record) the pose was made for; -1 none
    BodyPose pose;
    HelmetTexture helmet;
    PosedVertexCache figure; // the figure stands still: its vertices are made once
};

// Poses the body model `model` (a part record of the driver bodies; one at or
// past their count becomes 0) in one of its body's default animations, drawn
// with the frame's random seed, else as its rig stands. Returns the record
// used; the pose is empty when the bodies are not loaded.
int32_t BuildDriverPreviewPose(DriverPreview& preview, int32_t model);
// The helmet skin the figure wears ("DEFAULT" or a name after "HEL_").
void LoadDriverPreviewHelmet(DriverPreview& preview, const char* skin);
void FreeDriverPreview(DriverPreview& preview);
// Draws the figure and, on a body model a driver can choose, the helmet.
// `inverseAspect` is the view's width over its height. Nothing without a
// device or a pose.
void DrawDriverPreviewFigure(DriverPreview& preview, float inverseAspect);

} // namespace qv
