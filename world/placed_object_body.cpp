// The rigid body of a placed object whose shape is movable.
#include "core/colours.h"
#include "core/message_lines.h"
#include "gfx/object_model.h"
#include "vehicle/body_mesh_check.h"
#include "vehicle/messages.h"
#include "vehicle/revolved_shape.h"
#include "world/object_shape.h"
#include "world/placed_object.h"
#include "world/world_units.h"

#include <algorithm>
#include <array>

namespace qv {

namespace {

// "<shape name> <status>" as a warning line: the object stays static.
void ShowNoPhysics(const ObjectShape& shape, const char* status) {
    const std::string_view name = shape.GetName();
    // Zero-filled and one longer than the copy may be, so a longer name is cut to 16 characters
    // and still ends in a zero.
    std::array<char, 17> text{};
    std::copy_n(name.begin(), std::min(name.size(), text.size() - 1), text.begin());
    AddSystemLinePair(text.data(), status, kColourLightOrange);
}

} // namespace

// Builds into a local body and stores it at the very end. As the old body is freed first, each
// early return leaves the object without one, which makes it static.
void PlacedObject::CreateBody() {
    FreeBody(); // a fresh body replaces any the object had
    const ObjectShape* record = Shape();
    if (!record || record->movable == kShapeStatic) return;

    auto newBody = std::make_unique<RigidBody>();
    const char* status = nullptr;
    if (record->kind == SHAPE_OBJECT_MODEL && record->model) {
        status = record->model->BuildPhysicsMesh(*newBody, record->scale, kAllVariants);
    } else if (record->kind == SHAPE_REVOLVED && record->revolved) {
        status = record->revolved->BuildCollisionMesh(*newBody, record->scale);
    } else {
        return;
    }
    // The builder's status text is shown just in this case, when it produced no points.
    if (newBody->PointCount() == 0) {
        ShowNoPhysics(*record, status);
        return;
    }
    if (const char* reason = UnusableMeshReason(*newBody, record->density)) {
        ShowNoPhysics(*record, reason);
        return;
    }

    RigidBody& b = *newBody;
    b.InitBody(record->movable == kShapeMovableColliding, false, this);
    b.stiffness = record->stiffness;
    b.friction = record->friction;
    b.damping = record->damping;
    b.ComputeBoundingBox();
    b.ComputeMassFromMesh(record->density);
    // The mass is known only after it is computed from the mesh and density, so this check cannot
    // join the earlier mesh check.
    if (!b.HasUsableMass()) {
        ShowNoPhysics(*record, msg::PhysicsUnusableMass);
        return;
    }

    // Rz(heading) x (Rx(pitch) x Ry(roll)), turned by the deterministic sines.
    FloatMat3 turn;
    turn.SetRotationZ(heading);
    FloatMat3 tilt;
    tilt.SetRotationXY(pitch, roll);
    // The same turning order as PlacementTransform, but without the scale, which already went into
    // the mesh points.
    turn.Multiply(tilt, b.orientation);
    // The predicted pose starts equal to the current one, so a resting body begins with no
    // difference between them.
    b.predictedOrientation = b.orientation;
    b.position = {x, y, MetresToFixed(height)};
    b.predictedPosition = b.position;
    b.ResetMotion();
    b.PlaceProbes();
    body = std::move(newBody);
}

void PlacedObject::FreeBody() {
    body.reset();
}

} // namespace qv
