// Drawing a car into one picture: the pass types, the switches every car
// drawing reads, and the two queues of parts drawn lit with the car's own
// constants after its body.
//
// `CarObject::Draw` (scene/car_drawing.cpp) places the car in the view,
// chooses its level of detail, rejects it outside the view, fills its
// lighting constants (from the camera, or from the driving path's light-map
// image under the car) and draws, in order: the cockpit parts, the wheels,
// the batched body with its lit lamps and the queued parts. The transparent
// parts and the brake discs wait for the scene's alpha pass
// (`CarObject::DrawSecondPass`). Drawing never writes simulation state.
// Main thread only.
#pragma once

#include "gfx/transforms.h"

#include <array>
#include <cstdint>

namespace qv {

class CarObject;
class CarVisualListener;
class Mesh;
class ModelNode;
struct FixedTransform;
struct LightMapImage;

// The pass types of CarObject::Draw.
enum CarPass : int32_t {
    CAR_PASS_WHEELS = 1,   // lighting constants and wheels, no body
    CAR_PASS_COCKPIT = 2,  // the viewed car from its cockpit: no distance test
    CAR_PASS_EXTERNAL = 3, // every other car: distance, view and detail tests
    CAR_PASS_CUSTOM = 4,   // as the cockpit, with the custom view's own choices
};

// The force display: every car is drawn with pass type 1 while it is set.
extern int32_t g_forceDisplay;
// Cleared while the garage draws its flat diagrams: no view test, no batched
// body, no light from the world and no shadows then.
extern int32_t g_fullCarDrawing;

// The light-map image of a driving path sampled bilinearly at (u across the
// road, v along the lap), both 0..1: the entry bytes 0-7 and the colour's
// red, green and blue. The rows wrap round the lap; the image has at least
// two columns and a row.
struct LightImageSample {
    std::array<float, 8> entry{};
    std::array<float, 3> colour{};
};
LightImageSample SampleLightImage(const LightMapImage& image, float u, float v);

// --- The part queues ---------------------------------------------------------------------
// Parts drawn with the car's lighting after its body: up to 64 lit parts and
// 16 mirrored ones; an entry offered to a full queue is dropped.
inline constexpr int32_t kLitPartQueueSize = 64;
inline constexpr int32_t kMirroredPartQueueSize = 16;

struct QueuedPart {
    Mesh* mesh = nullptr;
    Matrix4x4 matrix;
    uint8_t level = 0;
    uint8_t blended = 0;  // lit queue: drawn with alpha blending
    uint8_t mirrored = 0; // mirrored queue: drawn with the cull mode flipped
};

struct PartQueue {
    std::array<QueuedPart, kLitPartQueueSize> entries{};
    int32_t count = 0;
    int32_t capacity = kLitPartQueueSize;

    // The entry to fill, or null when the queue is full.
    QueuedPart* Take();
};
extern PartQueue g_litPartQueue;
extern PartQueue g_mirroredPartQueue;

// The 16.16 transform as a device matrix: the rows become columns, x 1/65536,
// the translation in the fourth row, 1 in the corner.
void FixedTransformToMatrix(const FixedTransform& transform, Matrix4x4& out);

// A level-0 part of the car placed by its own transform in the car.
void QueueLitNode(const CarObject& car, ModelNode& node);
// A part with a ready world matrix (wheel parts).
void QueueLitMatrix(const CarObject& car, ModelNode& node, const Matrix4x4& matrix);
// The helmet's mesh at `level`, placed by `transform` in the car; false when
// there is no helmet mesh of that level or the queue is full.
bool QueueHelmet(const CarObject& car, const FixedTransform& transform, int32_t level);
// A mesh drawn with the cull mode flipped when `mirrored` (mirrored rims).
void QueueMirroredMesh(const Matrix4x4& matrix, Mesh* mesh, int32_t level, bool mirrored);
// Turns the cull mode over (clockwise and counter-clockwise swap): a mesh
// placed by a mirrored frame has its winding turned over.
void FlipCullMode();
// Draw and empty the queues with the car's lighting block.
void DrawLitPartQueue(CarObject& car);
void DrawMirroredPartQueue(CarObject& car);

// A turning car outside the world (the garage, the race setup's preview): the
// car seen from `distance` (16.16) metres off (x, y, z) at `heading` and
// `pitch` down (16-bit angles), lit from 60 degrees up and turned by
// `headingOffset`, into the view rectangle with plane width `planeWidth`.
void DrawCarTurntable(CarObject& car, int32_t heading, int32_t pitch, int32_t headingOffset, float x, float y,
                      float z, int32_t distance, float planeWidth);

// The listener the program wires into the cars (vehicle/car_visual_listener.h):
// the scene builds and frees each car's drawable model and plate (scene/car_model.cpp).
CarVisualListener& CarModelScene();

} // namespace qv
