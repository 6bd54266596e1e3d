#include "scene/car_drawing.h"
#include "scene/name_tags.h"

#include "core/fixed_point.h"
#include "core/math_constants.h"
#include "core/settings.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/model_node.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/vertex_lighting.h"
#include "net/multiplayer_state.h"
#include "race/game_session.h"
#include "scene/camera.h"
#include "scene/car_shadows.h"
#include "scene/custom_views.h"
#include "scene/driver_animations.h"
#include "scene/driver_bodies.h"
#include "scene/helmet_model.h"
#include "scene/scene_drawing.h"
#include "scene/suspension_links.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/path_follower.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace qv {

int32_t g_forceDisplay = 0;
int32_t g_fullCarDrawing = 1;
PartQueue g_litPartQueue;
PartQueue g_mirroredPartQueue{{}, 0, kMirroredPartQueueSize};

namespace {

constexpr int32_t kOneMetre = kFixedOne;
// A turntable's fog range in metres: far beyond the car.
constexpr float kTurntableFogStart = 1000;
constexpr float kTurntableFogEnd = 2000;
// Cockpit parts smaller than this share of the distance (16.16) are not drawn.
constexpr int64_t kLeastPartShare = 0x300;
// Radians to 16-bit angle units.
constexpr float kAngleUnitsPerRadian = 10430.378f;
constexpr int32_t kHalfTurn = 0x8000; // 16-bit angle units

// Car flags the drawing reads.
constexpr uint32_t kFlagDriverHiddenFar = 1u << 0; // the driver is not drawn beyond 12 to 24 m
constexpr uint32_t kFlagEnclosedWheels = 1u << 5;  // no wheels and no shadows from inside the car
constexpr uint32_t kFlagVisibleLinks = 1u << 9;    // the definition lists links to draw
// Links are drawn only for a car nearer than this (16.16).
constexpr int32_t kLinkDrawDistance = 28 * kFixedOne;

// The driver is culled within 2 m of the seat.
constexpr int32_t kDriverCullRadius = 2 * kOneMetre;

// A kind-10 car flashes its brake lamps for 100 ms of each 300.
constexpr int32_t kFlashingCarKind = 10;
constexpr int32_t kFlashLitMs = 100;
// Indicators are lit for the first half of each second.
constexpr int32_t kIndicatorLitMs = 500;
constexpr float kBrakeLampInput = 0.05f;

// What one draw of a car settled before it draws anything.
struct CarDrawPlan {
    int32_t level = 0;
    int32_t last = 0;
    int32_t lodDistance = kOneMetre;
    std::array<int32_t, 3> cosines{}; // x, y, z: 16.16
    bool full = false;
};

int32_t RoundToFixed(float value) {
    return static_cast<int32_t>(std::lround(value));
}

// |axis . p| / d in 16.16: how much of the car's face along `axis` the eye sees.
int32_t DirectionCosine(const FixedMat3& m, int32_t column, const FixedVec3& p, float d) {
    const float dot = static_cast<float>(m.m[0][static_cast<size_t>(column)]) * static_cast<float>(p.x) +
                      static_cast<float>(m.m[1][static_cast<size_t>(column)]) * static_cast<float>(p.y) +
                      static_cast<float>(m.m[2][static_cast<size_t>(column)]) * static_cast<float>(p.z);
    return RoundToFixed(std::fabs(dot) / d);
}

// The number of leading switch distances below `distance`.
int32_t LevelsBelow(const ObjectModel& model, int32_t levels, int32_t distance) {
    int32_t k = 0;
    while (k < levels && model.lodDistances[static_cast<size_t>(k)] < distance) ++k;
    return k;
}

// The light-map image of the world's light scheme under the car, or null.
const LightMapImage* CarLightImage(const CarObject& car) {
    const World* world = g_world;
    const PathFollower* follower = car.pathFollower.get();
    if (world == nullptr || follower == nullptr || follower->path == nullptr || follower->lost ||
        follower->node < 0)
        return nullptr;
    const DrivePath& path = *follower->path;
    if (world->lightScheme < 0 || world->lightScheme >= static_cast<int32_t>(path.images.size()))
        return nullptr;
    const LightMapImage& image = path.images[static_cast<size_t>(world->lightScheme)];
    // Bilinear sampling needs two columns and a row.
    if (image.width < 2 || image.height < 1) return nullptr;
    const size_t cells = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    if (image.colours.size() < cells || image.extra.size() < cells) return nullptr;
    return &image;
}

} // namespace

// --- Light-map sampling ---------------------------------------------------------------

LightImageSample SampleLightImage(const LightMapImage& image, float u, float v) {
    const int32_t w = image.width;
    const int32_t h = image.height;
    const float x = static_cast<float>(w) * u;
    const float y = static_cast<float>(h) * v;
    const int32_t col = std::clamp(static_cast<int32_t>(x), 0, w - 2);
    const int32_t row = std::clamp(static_cast<int32_t>(y), 0, h - 1);
    // The image wraps round the lap.
    const int32_t nextRow = (row + 1) % h;
    const float fu = std::clamp(x - static_cast<float>(col), 0.0f, 1.0f);
    const float fv = std::clamp(y - static_cast<float>(row), 0.0f, 1.0f);
    const size_t cells[4] = {static_cast<size_t>(row * w + col), static_cast<size_t>(row * w + col + 1),
                             static_cast<size_t>(nextRow * w + col),
                             static_cast<size_t>(nextRow * w + col + 1)};
    const float weights[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
    LightImageSample sample;
    for (int32_t i = 0; i < 4; ++i) {
        const auto& entry = image.extra[cells[i]];
        const uint32_t colour = image.colours[cells[i]];
        for (int32_t c = 0; c < 3; ++c) {
            sample.entry[c] += weights[i] * static_cast<float>(entry[static_cast<size_t>(c)]);
            sample.entry[c + 4] += weights[i] * static_cast<float>(entry[static_cast<size_t>(c + 4)]);
            sample.colour[c] += weights[i] * static_cast<float>((colour >> (8 * c)) & 0xFF);
        }
    }
    return sample;
}

// --- Part queues --------------------------------------------------------------------------

QueuedPart* PartQueue::Take() {
    if (count >= capacity) return nullptr;
    QueuedPart& entry = entries[static_cast<size_t>(count++)];
    entry = QueuedPart{};
    return &entry;
}

void FixedTransformToMatrix(const FixedTransform& transform, Matrix4x4& out) {
    out.SetIdentity();
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            out.m[c][r] = static_cast<float>(transform.matrix.m[r][c]) * kFixedToMetres;
    out.m[3][0] = static_cast<float>(transform.position.x) * kFixedToMetres;
    out.m[3][1] = static_cast<float>(transform.position.y) * kFixedToMetres;
    out.m[3][2] = static_cast<float>(transform.position.z) * kFixedToMetres;
}

void QueueLitNode(const CarObject& car, ModelNode& node) {
    QueuedPart* entry = g_litPartQueue.Take();
    if (entry == nullptr) return;
    entry->mesh = node.GetMesh();
    entry->blended = node.alphaGroup != 255 ? 1 : 0;
    FixedTransform placed;
    ComposeFixedTransforms(car.visual.worldTransform, node.transform, placed);
    FixedTransformToMatrix(placed, entry->matrix);
}

void QueueLitMatrix(const CarObject&, ModelNode& node, const Matrix4x4& matrix) {
    QueuedPart* entry = g_litPartQueue.Take();
    if (entry == nullptr) return;
    entry->mesh = node.GetMesh();
    entry->blended = node.alphaGroup != 255 ? 1 : 0;
    entry->matrix = matrix;
}

bool QueueHelmet(const CarObject& car, const FixedTransform& transform, int32_t level) {
    if (g_helmet.mesh == nullptr || level >= g_helmet.mesh->groupCount) return false;
    QueuedPart* entry = g_litPartQueue.Take();
    if (entry == nullptr) return false;
    entry->mesh = g_helmet.mesh;
    entry->level = static_cast<uint8_t>(level);
    entry->blended = 0;
    FixedTransform placed;
    ComposeFixedTransforms(car.visual.worldTransform, transform, placed);
    FixedTransformToMatrix(placed, entry->matrix);
    return true;
}

void QueueMirroredMesh(const Matrix4x4& matrix, Mesh* mesh, int32_t level, bool mirrored) {
    QueuedPart* entry = g_mirroredPartQueue.Take();
    if (entry == nullptr) return;
    entry->mesh = mesh;
    entry->level = static_cast<uint8_t>(level);
    entry->mirrored = mirrored ? 1 : 0;
    entry->matrix = matrix;
}

namespace {

// One queued mesh with the car's lighting block.
void DrawQueuedPart(CarObject& car, const QueuedPart& part, bool blended) {
    if (part.mesh == nullptr) return;
    SetWorldMatrix(part.matrix);
    UseShaderConstantBlock(&car.visual.lightingBlock);
    part.mesh->QueueGroup(part.level, 0);
    part.mesh->DrawQueuedGroupsWithShine(blended);
}

} // namespace

void FlipCullMode() {
    const uint32_t cull = g_stateCache.renderStates[RS_CULLMODE].requested;
    SetRenderStateCached(RS_CULLMODE, cull == CULL_CW ? CULL_CCW : cull == CULL_CCW ? CULL_CW : cull);
}

namespace {

// A car's level trees and every mesh made of its nodes (the batched body, its
// transparent parts and lamps, the cockpit parts, the wheels, the helmet)
// keep the model's winding, outward by the right-hand rule, which the
// device's default culling takes for back faces: the whole car is drawn with
// the culling turned over, or it shows its inside (linings, seats, the far
// side's panels) where its near panels should be, and the cockpit hides its
// clock face and mirror glass (docs/models-and-meshes.md).
class NodeWindingCull {
public:
    NodeWindingCull() { FlipCullMode(); }
    ~NodeWindingCull() { FlipCullMode(); }
    NodeWindingCull(const NodeWindingCull&) = delete;
    NodeWindingCull& operator=(const NodeWindingCull&) = delete;
};

} // namespace

void DrawLitPartQueue(CarObject& car) {
    for (int32_t i = 0; i < g_litPartQueue.count; ++i) {
        const QueuedPart& part = g_litPartQueue.entries[static_cast<size_t>(i)];
        if (part.blended) SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
        DrawQueuedPart(car, part, part.blended != 0);
        if (part.blended) SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    }
    g_litPartQueue.count = 0;
}

void DrawMirroredPartQueue(CarObject& car) {
    for (int32_t i = 0; i < g_mirroredPartQueue.count; ++i) {
        const QueuedPart& part = g_mirroredPartQueue.entries[static_cast<size_t>(i)];
        if (part.mirrored) FlipCullMode();
        DrawQueuedPart(car, part, false);
        if (part.mirrored) FlipCullMode();
    }
    g_mirroredPartQueue.count = 0;
}

// --- The car's transforms and lamps ---------------------------------------------------------

void CarObject::PrepareDrawTransform(FixedTransform& viewTransformOut) {
    CarVisual& v = visual;
    orientation.ToFixed(v.worldTransform.matrix);
    v.worldTransform.position = position;
    SetWorldLightingTerms();
    const Camera& camera = g_camera;
    MulFixedMat3(camera.view, v.worldTransform.matrix, viewTransformOut.matrix);
    const FixedVec3 relative{WrapSub(position.x, camera.position.x), WrapSub(position.y, camera.position.y),
                             WrapSub(position.z, camera.position.z)};
    MulFixedMat3Vec(camera.view, relative, viewTransformOut.position);
}

void CarObject::GetLightStates(std::array<uint8_t, kLampGroupCount>& lit) const {
    const bool blinkOn = blinkMs < kIndicatorLitMs;
    // A kind-10 car's flashing lamps are its brake group; the flag is the one its blink timer runs on.
    const bool flashing = vehicleClass == kFlashingCarKind && pitLimiterSpeed != 0;
    lit[LAMP_BRAKE] =
        vehicleClass == kFlashingCarKind ? flashing && blinkMs < kFlashLitMs : brake >= kBrakeLampInput;
    lit[LAMP_HEAD] = lightsOn != 0 || controls[CTRL_FLASH] != 0;
    lit[LAMP_TAIL] = lightsOn != 0;
    lit[LAMP_INDICATOR_LEFT] = (indicators & 1) != 0 && blinkOn;
    lit[LAMP_INDICATOR_RIGHT] = (indicators & 2) != 0 && blinkOn;
    lit[LAMP_REAR_FOG] = 0;
    lit[LAMP_FRONT_FOG] = 0;
    lit[LAMP_REVERSE] = gear == 0;
}

// --- CarObject::Draw ------------------------------------------------------------------------

namespace {

// The car's own node tree of a level (dented with the car), null past its levels.
ModelNode* DrawnLevel(CarObject& car, int32_t level) {
    if (level < 0 || level >= kMaxModelLods) return nullptr;
    return car.visual.lodNodes[static_cast<size_t>(level)].get();
}

// The body's device matrix straight from the float orientation: its columns
// (the car's axes) become rows, the position in metres the fourth.
void BodyWorldMatrix(const CarObject& car, Matrix4x4& out) {
    out.SetIdentity();
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) out.m[c][r] = car.orientation.m[r][c];
    out.m[3][0] = static_cast<float>(car.position.x) * kFixedToMetres;
    out.m[3][1] = static_cast<float>(car.position.y) * kFixedToMetres;
    out.m[3][2] = static_cast<float>(car.position.z) * kFixedToMetres;
}

// The lighting constants from the camera, or from the light-map image under the car.
void FillLightingConstants(CarObject& car, const LightMapImage* image, std::array<int32_t, 3>& localSun) {
    CarVisual& v = car.visual;
    const Camera& camera = g_camera;
    const LightEnvironment& light = g_lightEnvironment;
    ShaderConstantBlock& block = v.lightingBlock;
    block.groundAmbientFactor = {light.ambientBase[0] / 256.0f, light.ambientBase[1] / 256.0f,
                                 light.ambientBase[2] / 256.0f, 1.0f};
    const Vec3f sun{static_cast<float>(camera.sunDirection.x) * kFixedToMetres,
                    static_cast<float>(camera.sunDirection.y) * kFixedToMetres,
                    static_cast<float>(camera.sunDirection.z) * kFixedToMetres};
    const Material* environment = g_world != nullptr ? g_world->environmentMaterial : nullptr;
    v.shineTexture = environment != nullptr ? environment->texture : nullptr;
    const float upperScale = light.modulate2x ? 1.0f / 256.0f : 1.0f / 128.0f;
    if (image == nullptr) {
        float c[3];
        for (size_t i = 0; i < 3; ++i)
            c[i] = static_cast<float>(std::min(camera.ambientLevel[i] * 255 / 200 / 2, 255));
        block.skyAmbientColour = {c[0] * upperScale, c[1] * upperScale, c[2] * upperScale, 1.0f};
        block.lightDirection = sun;
        v.lightCoords = {0.5f, 0.5f};
        return;
    }

    // The car's place across the road (u) and along the lap (v).
    const PathFollower& follower = *car.pathFollower;
    const DrivePath& path = *follower.path;
    const int32_t count = path.loopNodeCount > 0 ? path.loopNodeCount : path.NodeCount();
    const PathNode& a = path.nodes[static_cast<size_t>(follower.node)];
    const PathNode& b = path.nodes[static_cast<size_t>(follower.NextNode())];
    const auto along = [&](const PathNode& node) {
        return MetresBetween(car.position.x, node.position.x) * node.direction.x +
               MetresBetween(car.position.y, node.position.y) * node.direction.y;
    };
    const float sa = along(a);
    const float sb = along(b);
    const float f = sa != sb ? sa / (sa - sb) : 0.0f;
    PathNode node;
    PathNode::Interpolate(node, a, b, f, false);
    const float across = MetresBetween(car.position.x, node.position.x) * node.direction.y -
                         MetresBetween(car.position.y, node.position.y) * node.direction.x;
    const float width = node.rightRoadLimit - node.leftRoadLimit;
    const float u = width != 0 ? std::clamp((across - node.leftRoadLimit) / width, 0.0f, 1.0f) : 0.5f;
    const float lap =
        std::clamp((static_cast<float>(follower.node) + f) / static_cast<float>(count), 0.0f, 1.0f);

    // Sampled where the previous draw left the car.
    const LightImageSample sample = SampleLightImage(*image, v.lightCoords[0], v.lightCoords[1]);
    Vec3f direction{(sample.entry[0] - 127) / 127, (sample.entry[1] - 127) / 127,
                    (sample.entry[2] - 127) / 127};
    const float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    block.lightDirection =
        length > 0 ? Vec3f{direction.x / length, direction.y / length, direction.z / length} : sun;
    block.skyAmbientColour = {std::round(sample.entry[4]) * upperScale,
                              std::round(sample.entry[5]) * upperScale,
                              std::round(sample.entry[6]) * upperScale, 1.0f};
    for (size_t c = 0; c < 3; ++c) localSun[c] = static_cast<int32_t>(std::lround(sample.colour[c]));
    v.lightCoords = {u, lap};
}

// The sun level of the car's CPU-lit parts: the local sun colour doubled.
void SetCameraSunLevel(const std::array<int32_t, 3>& colour) {
    for (size_t c = 0; c < 3; ++c) g_camera.sunLevel[c] = colour[c] * 2;
    SetWorldLightingTerms();
}

// The interior mirror moved by the view's mirror offsets (pass 2 the
// driver's, pass 4 the custom view's).
FixedVec3 MovedMirrorPosition(const FixedVec3& at, int32_t pass, int32_t seatX) {
    const CustomViewSet& set = pass == CAR_PASS_COCKPIT ? g_customViews.driver : g_customViews.custom;
    float s = set.mirrorLateral;
    if (seatX < 0) s = -s;
    return {at.x + RoundToFixed(s * 65536.0f), at.y - RoundToFixed(0.25f * s * s * 65536.0f),
            at.z - RoundToFixed(set.mirrorVertical * 65536.0f)};
}

// A car whose driver hides beyond 12 m x (1 + the top's share) shows no
// driver and no steering wheel from there.
bool DriverBodyNear(const CarObject& car, int32_t lodDistance, int32_t cosZ) {
    const int32_t hideFrom = (3 * cosZ + 0x30000) * 4;
    return g_forceDisplay != 0 || lodDistance < hideFrom || (car.flags & kFlagDriverHiddenFar) == 0;
}

// Whether the steering wheel shows in the pass.
bool SteeringWheelShown(int32_t pass, bool drawBody) {
    switch (pass) {
    case CAR_PASS_WHEELS:
        return g_forceDisplay != 0;
    case CAR_PASS_COCKPIT:
        return g_settings.internalShow <= 1;
    case CAR_PASS_EXTERNAL:
        return drawBody;
    default:
        return g_customViews.driverDraw <= 1;
    }
}

// The steering wheel's matrix: the column's yaw and tilt, then the wheel
// turned by the front wheels' steer. A lock of 0 leaves it still.
void SteeringWheelMatrix(const CarObject& car, FixedMat3& out) {
    FixedMat3 yaw, tilt, turn, column;
    FixedRotationZ(yaw, RoundToFixed(car.columnYaw * kAngleUnitsPerRadian));
    FixedRotationX(tilt, RoundToFixed(car.columnTilt * kAngleUnitsPerRadian));
    const float lock = car.setup != nullptr ? static_cast<float>(car.setup->maxLock) * kPi / 180.0f : 0.0f;
    const float steer = lock > 0 ? car.steerAngle * car.steeringWheelTurn / lock : 0.0f;
    FixedRotationZ(turn, RoundToFixed(steer * kAngleUnitsPerRadian));
    MulFixedMat3(yaw, tilt, column);
    MulFixedMat3(column, turn, out);
}

// A seat point in 16.16 car axes; a mirrored seat stands at -x.
FixedVec3 SeatPoint(const FloatVec3& metres, bool mirrored = false) {
    return {RoundToFixed(metres.x * 65536.0f) * (mirrored ? -1 : 1), RoundToFixed(metres.y * 65536.0f),
            RoundToFixed(metres.z * 65536.0f)};
}

// The cockpit parts of the level-0 tree large enough to see: steering wheel,
// dashboard, interior mirror. Each is placed for the pass, drawn (queued when
// full) and put back, so the tree keeps its own placing.
void DrawCockpitParts(CarObject& car, int32_t pass, int32_t lodDistance, int32_t cosZ, bool full) {
    ModelNode* root = DrawnLevel(car, 0);
    if (root == nullptr) return;
    const bool drawBody = DriverBodyNear(car, lodDistance, cosZ);
    const int32_t seatX = SeatPoint(car.seatOffset, car.seatSide != 0).x;
    for (const auto& child : root->children) {
        if (child->Kind() != 1) continue;
        auto& node = static_cast<ModelNode&>(*child);
        if (int64_t{node.radius} * kFixedOne / lodDistance <= kLeastPartShare) continue;
        const FixedTransform saved = node.transform;
        switch (node.modelType) {
        case kModelTypeSteeringWheel:
            if (!SteeringWheelShown(pass, drawBody)) continue;
            SteeringWheelMatrix(car, node.transform.matrix);
            node.transform.position.x = seatX;
            break;
        case kModelTypeCockpitPart:
            break;
        case kModelTypeInteriorMirror:
            if (pass == CAR_PASS_COCKPIT || pass == CAR_PASS_CUSTOM)
                node.transform.position = MovedMirrorPosition(node.transform.position, pass, seatX);
            break;
        default:
            continue;
        }
        if (full)
            QueueLitNode(car, node);
        else
            node.Draw(true, car.visual.viewTransform, 0);
        node.transform = saved;
    }
}

// Whether the pass shows the driver's body (the helmet and the extra parts follow the same rule).
bool DriverShown(int32_t pass) {
    switch (pass) {
    case CAR_PASS_WHEELS:
        return g_forceDisplay == 1;
    case CAR_PASS_COCKPIT:
        return g_settings.internalShow < 1;
    case CAR_PASS_EXTERNAL:
        return true;
    default:
        return g_customViews.driverDraw < 1;
    }
}

// The helmet on the posed head: stored turned half a turn about x, so turned
// back; queued with the car's parts in batched drawing, else drawn at once
// wearing the car's helmet skin.
void DrawHelmet(CarObject& car, const FixedTransform& head, const FixedVec3& seat, int32_t level, bool full) {
    FixedMat3 turn;
    FixedRotationX(turn, kHalfTurn);
    FixedTransform helmet;
    MulFixedMat3(head.matrix, turn, helmet.matrix);
    CarVisual& v = car.visual;
    const FixedVec3 inCar{head.position.x + seat.x, head.position.y + seat.y, head.position.z + seat.z};
    if (full) {
        helmet.position = inCar;
        v.helmetDrawn = QueueHelmet(car, helmet, level);
    } else if (ModelNode* node = level < kHelmetNodeSlots ? g_helmet.nodes[static_cast<size_t>(level)].get()
                                                           : nullptr) {
        helmet.position = head.position;
        FixedTransform placed;
        ComposeFixedTransforms(v.driverViewTransform, helmet, placed);
        const HelmetSkinShown skin(v.helmetTexture.Texture());
        node->Draw(false, placed, 0);
        v.helmetDrawn = true;
    }
    if (v.helmetDrawn) TransformFixedPoint(v.worldTransform, inCar, v.helmetPoint);
}

// 14.6 The passengers, each in its sitting pose at its place, at the driver's level.
void DrawPassengers(const CarObject& car, const HumanModel& humans, int32_t level) {
    const CarVisual& v = car.visual;
    for (const SeatedPassenger& passenger : v.driverAnimations->passengers) {
        if (passenger.record < 0 || static_cast<size_t>(passenger.record) >= humans.records.size()) continue;
        ModelNode* node = humans.records[static_cast<size_t>(passenger.record)].nodes[static_cast<size_t>(level)];
        if (node == nullptr) continue;
        FixedTransform placed;
        placed.matrix = v.viewTransform.matrix;
        TransformFixedPoint(v.viewTransform, SeatPoint(passenger.seat), placed.position);
        node->DrawPosed(placed, passenger.pose.bones.data(), static_cast<int32_t>(passenger.pose.bones.size()));
    }
}

// 14. The driver at the seat, posed for the steering, unless the car has no
// driver pose or the driver lies outside the view or beyond the model's levels.
void DrawDriver(CarObject& car, int32_t pass, int32_t lodDistance, bool drawBody, bool full) {
    CarVisual& v = car.visual;
    if (car.driverBody == -1 || !(pass > CAR_PASS_WHEELS || g_forceDisplay == 1)) return;
    car.LoadDriverAnimations();
    if (v.driverPose == nullptr || v.driverAnimations == nullptr) return;
    HumanModel& humans = g_driverBodies;
    humans.BuildGraphics();
    const int32_t record = v.driverAnimations->record;
    if (record < 0 || static_cast<size_t>(record) >= humans.records.size()) return;
    const HumanPartRecord& body = humans.records[static_cast<size_t>(record)];
    const ObjectModel& model = humans.parts[static_cast<size_t>(body.part)].model;
    const FixedVec3 seat = SeatPoint(car.seatOffset, car.seatSide != 0);
    v.driverViewTransform.matrix = v.viewTransform.matrix;
    TransformFixedPoint(v.viewTransform, seat, v.driverViewTransform.position);
    if (CullSphereAgainstView(v.driverViewTransform.position, kDriverCullRadius) == kCullInvisible) return;
    const int32_t levels = std::clamp<int32_t>(model.lodCount, 1, kHumanPartLods);
    const int32_t level = LevelsBelow(model, levels, lodDistance);
    if (level >= levels || body.nodes[static_cast<size_t>(level)] == nullptr || !DriverShown(pass)) return;
    FloatVec3 head;
    if (!car.PoseDriver(head)) return;
    BodyPose& pose = *v.driverPose;
    if (level <= 1) TurnDriversHead(car, pose);
    if (drawBody)
        body.nodes[static_cast<size_t>(level)]->DrawPosed(v.driverViewTransform, pose.bones.data(),
                                                          static_cast<int32_t>(pose.bones.size()));
    const bool hideHead = pass == CAR_PASS_COCKPIT && g_settings.internalShow == 0;
    if ((body.flags & kHumanPartDriver) && !hideHead && !pose.bones.empty())
        DrawHelmet(car, pose.bones[kHeadBone], seat, level, full);
    if (drawBody) DrawPassengers(car, humans, level);
}

// The lit lamp groups at the level, added to the body beneath them.
void DrawLitLamps(const CarObject& car, int32_t level) {
    std::array<uint8_t, kLampGroupCount> lit{};
    car.GetLightStates(lit);
    bool blending = false;
    for (size_t group = 0; group < lit.size(); ++group) {
        Mesh* mesh = car.visual.lamps[group].mesh;
        if (!lit[group] || mesh == nullptr) continue;
        if (!blending) {
            SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
            SetRenderStateCached(RS_DESTBLEND, BLEND_ONE);
            blending = true;
        }
        mesh->QueueGroup(level, 0);
        mesh->DrawQueuedGroupsWithShine(true);
    }
    if (blending) {
        SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
        SetRenderStateCached(RS_DESTBLEND, BLEND_INVSRCALPHA);
    }
}

// Without the batched body: the level's tree through the batch, lit by the
// sun of the image cell under the car.
void DrawLevelTree(CarObject& car, int32_t level, const LightMapImage* image) {
    CarVisual& v = car.visual;
    if (image != nullptr) {
        const int32_t col = std::clamp(
            static_cast<int32_t>(static_cast<float>(image->width) * v.lightCoords[0]), 0, image->width - 1);
        const int32_t row = std::clamp(
            static_cast<int32_t>(static_cast<float>(image->height) * v.lightCoords[1]), 0, image->height - 1);
        const uint32_t colour = image->colours[static_cast<size_t>(row * image->width + col)];
        SetCameraSunLevel({static_cast<int32_t>(colour & 0xFF), static_cast<int32_t>((colour >> 8) & 0xFF),
                           static_cast<int32_t>((colour >> 16) & 0xFF)});
    }
    if (ModelNode* node = DrawnLevel(car, level)) node->Draw(true, v.viewTransform, 0);
}

// The distance, detail weight and level of a car seen from outside; false
// when it lies beyond its last level.
bool ChooseLevel(CarObject& car, const ObjectModel& model, int32_t levels, int32_t* distanceOut,
                 CarDrawPlan& plan) {
    CarVisual& v = car.visual;
    const FixedVec3& at = v.viewTransform.position;
    const float d = std::sqrt(static_cast<float>(at.x) * static_cast<float>(at.x) +
                              static_cast<float>(at.y) * static_cast<float>(at.y) +
                              static_cast<float>(at.z) * static_cast<float>(at.z));
    if (distanceOut != nullptr) *distanceOut = RoundToFixed(d);
    if (d > kOneMetre)
        for (int32_t axis = 0; axis < 3; ++axis)
            plan.cosines[static_cast<size_t>(axis)] = DirectionCosine(v.viewTransform.matrix, axis, at, d);
    plan.lodDistance = std::max(kOneMetre, RoundToFixed(g_lodDistanceScale * d));
    const int32_t zoomDistance = std::max(kOneMetre, RoundToFixed(g_zoomLodFactor * d));
    if (g_multiplayer.gameActive && v.wantedInFull == 0) {
        // A car closing fast counts as near.
        const CarObject* viewed = g_gameSession != nullptr ? g_gameSession->viewedCar : nullptr;
        const float closing = viewed != nullptr ? std::fabs(viewed->speed - car.speed) : 0.0f;
        if (g_settings.mpSpeedupOpt == 0 || IsDetachedCameraView() ||
            zoomDistance - RoundToFixed(closing * 65536.0f) < RoundToFixed(g_settings.mpDrawDist * 65536.0f))
            v.wantedInFull = 1;
    }
    const int32_t k = LevelsBelow(model, levels, zoomDistance);
    const uint8_t least = k == 0 ? 4 : k == 1 ? 2 : 1;
    v.drawWeight = k == 0 ? least : std::max(v.drawWeight, least);
    plan.level = LevelsBelow(model, levels, plan.lodDistance);
    return plan.level < levels;
}

} // namespace

void CarObject::Draw(int32_t pass, int32_t* distanceOut, const uint8_t* visibilityMap,
                     int32_t visibilityBit) {
    const NodeWindingCull nodeWinding;
    CarVisual& v = visual;
    // 1.
    v.sunShadowRequest = 0;
    v.groundShadowRequest = 0;
    v.helmetDrawn = false;
    PrepareDrawTransform(v.viewTransform);
    // 2.
    if (pass > CAR_PASS_WHEELS && g_fullCarDrawing &&
        CullSphereAgainstView(v.viewTransform.position, modelRadius) == kCullInvisible)
        return;
    // 3.
    if (g_forceDisplay) pass = CAR_PASS_WHEELS;
    // Without graphics the car has no model of its own to draw.
    const ObjectModel* model = v.model.get();
    if (model == nullptr) return;
    const int32_t levels = std::clamp<int32_t>(model->lodCount, 1, kMaxModelLods);

    // 4. Level of detail: from inside the car always the full car.
    CarDrawPlan plan;
    if (pass == CAR_PASS_COCKPIT || pass == CAR_PASS_CUSTOM) {
        v.drawWeight = 4;
        if (g_multiplayer.gameActive) v.wantedInFull = 1;
    } else if (!ChooseLevel(*this, *model, levels, distanceOut, plan)) {
        return;
    }
    // 6.
    plan.last = levels - 1;
    plan.full = g_fullCarDrawing != 0;

    // 7. Lighting constants, shadows and the world matrix.
    if (plan.full && v.bodyMesh == nullptr) BuildBodyMeshes();
    const LightMapImage* image = plan.full ? CarLightImage(*this) : nullptr;
    std::array<int32_t, 3> localSun{};
    FillLightingConstants(*this, image, localSun);
    const bool enclosed = (flags & kFlagEnclosedWheels) != 0;
    if (plan.full && CarShadowsWanted() && (pass == CAR_PASS_EXTERNAL || pass == CAR_PASS_CUSTOM) &&
        plan.level < plan.last && !(pass == CAR_PASS_CUSTOM && enclosed))
        ComputeShadowRequests(visibilityMap, visibilityBit);
    if (plan.full) BodyWorldMatrix(*this, v.worldMatrix);

    // 8. The camera's sun becomes the local one for the car's CPU-lit parts.
    int32_t savedSun[3];
    std::copy(std::begin(g_camera.sunLevel), std::end(g_camera.sunLevel), savedSun);
    if (image != nullptr) SetCameraSunLevel(localSun);

    // 9. The suspension links of the nearest level, within 28 m.
    if (pass > CAR_PASS_WHEELS && (flags & kFlagVisibleLinks) && plan.lodDistance < kLinkDrawDistance &&
        plan.level == 0)
        DrawSuspensionLinks(false, plan.lodDistance, plan.cosines[2]);

    // 11, 12. Cockpit parts; pass 3 at a level above 0 has none.
    if (!(pass == CAR_PASS_EXTERNAL && plan.level > 0) && (g_forceDisplay || pass > CAR_PASS_WHEELS))
        DrawCockpitParts(*this, pass, plan.lodDistance, plan.cosines[2], plan.full);

    if (!(pass == CAR_PASS_EXTERNAL && plan.level > 0))
        DrawDriver(*this, pass, plan.lodDistance, DriverBodyNear(*this, plan.lodDistance, plan.cosines[2]),
                   plan.full);

    // 15. Wheels, unless hidden inside the car or at the last of several levels.
    const bool noWheels = ((pass == CAR_PASS_COCKPIT || pass == CAR_PASS_CUSTOM) && enclosed) ||
                          (pass == CAR_PASS_EXTERNAL && plan.level == plan.last && levels > 1);
    if (!noWheels) {
        v.brakeDiscQuads = {};
        DrawWheels(v.viewTransform, plan.lodDistance, plan.full, plan.cosines[0], plan.cosines[1]);
    }

    // 16. The batched body, its lit lamps and the queued parts.
    if (plan.full) {
        if (pass > CAR_PASS_WHEELS && v.bodyMesh != nullptr) {
            SetWorldMatrix(v.worldMatrix);
            UseShaderConstantBlock(&v.lightingBlock);
            v.bodyMesh->QueueGroup(plan.level, 0);
            v.bodyMesh->DrawQueuedGroupsWithShine(false);
            if (plan.level < plan.last) {
                if (v.alphaMesh != nullptr) v.pendingAlphaLod = plan.level;
                DrawLitLamps(*this, plan.level);
            }
        }
        // 16.1 The shared helmet mesh wears this car's helmet skin.
        const HelmetSkinShown helmetSkin(v.helmetTexture.Texture());
        DrawLitPartQueue(*this);
    } else if (pass > CAR_PASS_WHEELS) {
        // 17.
        DrawLevelTree(*this, plan.level, image);
    }

    // 18.
    DrawMirroredPartQueue(*this);
    SetWorldIdentity();
    std::copy(std::begin(savedSun), std::end(savedSun), g_camera.sunLevel);
    SetWorldLightingTerms();
    if (g_forceDisplay == 1) DrawForceArrows();
}

// --- The alpha pass ------------------------------------------------------------------------

namespace {

// The brake-disc quads the wheels left (view axes), textured with the disc picture.
void DrawBrakeDiscs(CarObject& car) {
    CarVisual& v = car.visual;
    if (std::none_of(v.brakeDiscQuads.begin(), v.brakeDiscQuads.end(), [](uint8_t q) { return q != 0; }))
        return;
    Material* disc = g_interfaceMaterials.discSolid;
    if (disc != nullptr && disc->texture != nullptr) {
        static constexpr float kU[4] = {0, 1, 1, 0};
        static constexpr float kV[4] = {0, 0, 1, 1};
        SetRenderStateCached(RS_ZFUNC, CMP_LESS);
        SetViewIdentity();
        BeginBatch3D(disc, 16, 8);
        for (size_t w = 0; w < v.brakeDiscQuads.size() && w < car.wheels.size(); ++w) {
            const uint8_t winding = v.brakeDiscQuads[w];
            if (winding == 0) continue;
            const auto& corners = car.wheels[w].visual.discCorners;
            int32_t index[4];
            for (size_t c = 0; c < 4; ++c)
                index[c] =
                    PushVertex3D(static_cast<float>(corners[c].x) * kFixedToMetres,
                                 static_cast<float>(corners[c].y) * kFixedToMetres,
                                 static_cast<float>(corners[c].z) * kFixedToMetres, kU[c], kV[c], 0xFFFFFFFF);
            if (winding == 2)
                PushQuad3D(index[0], index[1], index[2], index[3]);
            else
                PushQuad3D(index[3], index[2], index[1], index[0]);
        }
        FlushBatch3D();
        SetCameraViewMatrix(g_camera.viewMatrix);
        SetRenderStateCached(RS_ZFUNC, CMP_LESSEQUAL);
    }
    v.brakeDiscQuads = {};
}

} // namespace

void CarObject::DrawSecondPass(bool blend) {
    CarVisual& v = visual;
    if (blend) SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    if (v.pendingAlphaLod != -1) {
        if (v.alphaMesh != nullptr) {
            const NodeWindingCull nodeWinding;
            SetWorldMatrix(v.worldMatrix);
            UseShaderConstantBlock(&v.lightingBlock);
            v.alphaMesh->QueueGroup(v.pendingAlphaLod, 0);
            v.alphaMesh->DrawQueuedGroupsWithShine(true);
            SetWorldIdentity();
            UseDefaultShaderConstants();
        }
        v.pendingAlphaLod = -1;
    }
    if (v.nameTag.text[0] != '\0') {
        // The name is blended whatever the pass: it fades with distance.
        SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
        DrawNameTag(*this);
        if (!blend) SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    }
    DrawBrakeDiscs(*this);
    if (blend) SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
}

// --- The turntable ---------------------------------------------------------------

void DrawCarTurntable(CarObject& car, int32_t heading, int32_t pitch, int32_t headingOffset, float x, float y,
                      float z, int32_t distance, float planeWidth) {
    if (ActiveDevice() == nullptr) return;
    World* savedWorld = g_world;
    g_world = nullptr;
    car.RunToClock();
    Camera& camera = g_camera;
    const FixedVec3 savedSun = camera.sunDirection;
    const FixedVec3 target{RoundToFixed(x * 65536.0f), RoundToFixed(y * 65536.0f),
                           RoundToFixed(z * 65536.0f)};
    FixedMat3 turn;
    FixedRotationZX(turn, heading, pitch);
    FixedVec3 direction;
    MulFixedMat3Vec(turn, kFixedUnitY, direction);
    camera.direction = direction;
    camera.position = {WrapAdd(target.x, FixedMul(direction.x, distance)),
                       WrapAdd(target.y, FixedMul(direction.y, distance)),
                       WrapAdd(target.z, FixedMul(direction.z, distance))};
    const float reflection = static_cast<float>(heading + headingOffset) * kPi / 32768.0f;
    camera.headingCos = std::cos(reflection);
    camera.headingSin = std::sin(reflection);
    FixedRotationZX(turn, heading + headingOffset, 0x2AAA); // light from 60 degrees up
    MulFixedMat3Vec(turn, kFixedUnitY, camera.sunDirection);
    BuildCameraMatrix();
    ApplyViewRect(planeWidth);
    // No world, no fog: the shaders' fog range is the last world's, or none yet (all fog).
    SetFogRange(g_fog.colour, kTurntableFogStart, kTurntableFogEnd);
    const float savedScale = g_lodDistanceScale;
    g_lodDistanceScale = 0.1f;
    car.Draw(CAR_PASS_EXTERNAL, nullptr, nullptr, 0);
    car.DrawSecondPass(true);
    g_lodDistanceScale = savedScale;
    SetViewportRect(0, 0, 0, 0);
    g_world = savedWorld;
    camera.sunDirection = savedSun;
}

} // namespace qv
