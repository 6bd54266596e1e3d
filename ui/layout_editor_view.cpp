// The layout editor's camera: view modes with their heights and pitches, the
// arrows and Ctrl, and the limits that keep it over the track.
#include "ui/layout_editor.h"

#include "core/game_clock.h"
#include "core/keys.h"
#include "core/math_constants.h"
#include "core/settings.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/free_camera.h"
#include "scene/scene_drawing.h"
#include "ui/messages.h"
#include "vehicle/car_object.h"
#include "world/probe_record.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace qv {

namespace {

// Both the limit of the roll to either side and the turn made in one second of Ctrl with right or
// left, so level to the limit takes one second.
constexpr float kMostRoll = kPi / 2;
// The camera keeps this far inside the path's side limits and an open path's ends (metres).
constexpr float kSideMargin = 1;
constexpr float kEndMargin = 2;

// Null unless the world has a path of at least two loop nodes, so a caller that gets one can read
// nodes[0] and has a segment to work with.
const DrivePath* EditorPath() {
    const World* world = g_world;
    if (world == nullptr || world->configPath == nullptr || world->configPath->loopNodeCount < 2) return nullptr;
    return world->configPath;
}

// Signed distance from the node to p along the node's direction, x and y only: negative before the
// node, positive past it. The difference is taken in fixed point first, so places far from the
// origin keep their precision when turned into floats.
float AlongNode(const FixedVec3& p, const PathNode& node) {
    return static_cast<float>(WrapSub(p.x, node.position.x)) * kFixedToMetres * node.direction.x +
           static_cast<float>(WrapSub(p.y, node.position.y)) * kFixedToMetres * node.direction.y;
}

// The point `lateral` metres across the node (kept 1 m inside its limits)
// and `forward` metres along it, at the node's height.
FixedVec3 PointAcrossNode(float& lateral, const PathNode& node, float forward) {
    // The upper limit is never let below the lower one, as std::clamp needs that. With limits -0.5
    // and 0.5 the margins cross: the lower bound is 0.5, the upper would be -0.5 and becomes 0.5.
    // The clamped value goes back to the caller through the reference.
    lateral = std::clamp(lateral, node.leftRoadLimit + kSideMargin, std::max(node.leftRoadLimit + kSideMargin,
                                                                              node.rightRoadLimit - kSideMargin));
    // The direction turned a quarter turn clockwise: along (0, 1) it gives (1, 0), so a positive
    // lateral lies to the right.
    const float across_x = node.direction.y, across_y = -node.direction.x;
    return {WrapAdd(node.position.x, Nearest((lateral * across_x + forward * node.direction.x) * 65536)),
            WrapAdd(node.position.y, Nearest((lateral * across_y + forward * node.direction.y) * 65536)),
            node.position.z};
}

// Walks the follower to p's place on the path and returns the path's height
// there (16.16). An open path keeps p 2 m inside its ends. Without a lane
// band p is also kept 1 m inside the side limits; with one the follower's
// visibility maps change at every node it crosses and the band of p across
// the path is given.
int32_t TrackCameraOnPath(PathFollower& follower, const DrivePath& path, FixedVec3& p, int32_t* laneBand) {
    const int32_t count = path.loopNodeCount;
    const bool closed = path.IsClosedLoop();
    const bool withVisibility = laneBand != nullptr;
    // The node indexes path.nodes below, so one that does not fit this path starts over at 0.
    if (follower.node < 0 || follower.node >= count) follower.node = 0;
    // Where p is kept inside an open path's end: its band is taken there.
    const auto atEnd = [&](const PathNode& end, float forward) {
        float lateral = end.Lateral(p);
        p = PointAcrossNode(lateral, end, forward);
        if (withVisibility) *laneBand = end.LateralBand(p);
        return end.position.z;
    };
    // A pass moves at most one node on or back. The bound ends the walk when p lies before one
    // node and past the one before it, where it would otherwise step to and fro without end.
    for (int32_t steps = 0; steps < count; ++steps) {
        const PathNode& a = path.nodes[static_cast<size_t>(follower.node)];
        // With 5 nodes, node 4 is followed by 0 on a closed loop and by -1, meaning none, on an
        // open path.
        const int32_t next = follower.node + 1 < count ? follower.node + 1 : (closed ? 0 : -1);
        if (AlongNode(p, a) < 0) {
            if (follower.node == 0 && !closed) return atEnd(a, kEndMargin);
            // Going back, the masks of the node left are undone.
            if (withVisibility) follower.ApplyNodeMasks(follower.node);
            // Changed after the masks, because going back it is the node left that counts, while
            // going forward it is the node entered. Crossing a node both ways thus applies the
            // same node's masks.
            follower.node = follower.node == 0 ? count - 1 : follower.node - 1;
            continue;
        }
        if (next < 0) { // past the last node of an open path
            // Back to the start of the last segment for the next walk. A follower with visibility
            // stays where it is, since changing its node without ApplyNodeMasks would put its maps
            // out of step.
            if (!withVisibility) follower.node = count - 2;
            return atEnd(path.nodes[static_cast<size_t>(count - 1)], -kEndMargin);
        }
        const PathNode& b = path.nodes[static_cast<size_t>(next)];
        if (AlongNode(p, b) > 0) {
            // The last node of an open path is never entered from here, so the follower stays on
            // the last segment while p is held 2 m before its end.
            if (!closed && next == count - 1) return atEnd(b, -kEndMargin);
            follower.node = next;
            if (withVisibility) follower.ApplyNodeMasks(next);
            continue;
        }
        const float da = AlongNode(p, a), db = AlongNode(p, b);
        // Here da is not negative and db not positive, so da - db is the length between the nodes:
        // da 3 and db -1 give 3 / 4 = 0.75. Nodes that nearly coincide take the first one instead
        // of dividing by almost nothing.
        const float t = std::abs(da - db) < 0.001f ? 0 : std::clamp(da / (da - db), 0.0f, 1.0f);
        PathNode between;
        PathNode::Interpolate(between, a, b, t, false);
        float lateral = between.Lateral(p);
        if (withVisibility) {
            *laneBand = between.LateralBand(p);
        } else if (lateral < between.leftRoadLimit + kSideMargin || lateral > between.rightRoadLimit - kSideMargin) {
            // Only x and y are corrected; the height goes back as the return value and p.z stays
            // as it came.
            const FixedVec3 kept = PointAcrossNode(lateral, between, 0);
            p.x = kept.x;
            p.y = kept.y;
        }
        return between.position.z;
    }
    // No segment was settled on within the allowed steps: p keeps its place, its own height is the
    // answer and the lane band stays as the caller set it.
    return p.z;
}

// Where the car will be half the smoothing time on: 16.16 per axis.
FixedVec3 PredictedPlace(const CarObject& car, float smoothing) {
    // Half the smoothing time times 65536 for 16.16. A velocity of 20 with 0.5 s gives 20 * 16384
    // = 327680, which is 5 m ahead.
    const float ahead = smoothing * 32768;
    return {WrapAdd(car.position.x, Nearest(car.velocity.x * ahead)),
            WrapAdd(car.position.y, Nearest(car.velocity.y * ahead)),
            WrapAdd(car.position.z, Nearest(car.velocity.z * ahead))};
}

// The car is only compared by address and never read, so this can be asked about a followed car
// that may have left the race.
bool RacesNow(const CarObject* car) {
    if (car == nullptr || g_raceState == nullptr) return false;
    for (int32_t i = 0; i < g_raceState->playerCount; ++i)
        if (g_raceState->players[static_cast<size_t>(i)].car == car) return true;
    return false;
}

// The race's car nearest the camera (squared metres), null without one.
CarObject* NearestCar(const FixedVec3& camera) {
    if (g_raceState == nullptr) return nullptr;
    CarObject* nearest = nullptr;
    float best = 0;
    for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
        CarObject* car = g_raceState->players[static_cast<size_t>(i)].car;
        if (car == nullptr) continue;
        const float dx = static_cast<float>(WrapSub(car->position.x, camera.x)) * kFixedToMetres;
        const float dy = static_cast<float>(WrapSub(car->position.y, camera.y)) * kFixedToMetres;
        const float dz = static_cast<float>(WrapSub(car->position.z, camera.z)) * kFixedToMetres;
        const float d = dx * dx + dy * dy + dz * dz;
        // The first car found is taken whatever its distance, as best holds nothing yet. Of two
        // equally near cars the earlier player's stays.
        if (nearest == nullptr || d < best) {
            nearest = car;
            best = d;
        }
    }
    return nearest;
}

// The ground under (x, y) between `top` and `bottom` (16.16); false without a hit.
bool ProbeGround(int32_t x, int32_t y, int32_t top, int32_t bottom, int32_t& ground) {
    ProbeRecord probe;
    // The movement bottom - top is negative, so the probe runs downwards. On a miss `ground` is
    // left untouched.
    if (!ProbeWorldObjects({x, y, bottom}, {0, 0, WrapSub(bottom, top)}, probe)) return false;
    ground = probe.hitPoint.z;
    return true;
}

} // namespace

// The low and high views each remember their own height and pitch. The old view's values are
// stored before the mode changes, then the new view's are loaded. The game view neither stores nor
// loads, so passing through it loses nothing.
void LayoutEditor::SetViewMode(int32_t mode) {
    const int32_t old = g_editorView.mode;
    if (old == EDITOR_VIEW_LOW || old == EDITOR_VIEW_HIGH) {
        savedHeight[static_cast<size_t>(old)] = g_editorView.height;
        savedPitch[static_cast<size_t>(old)] = g_camera.pitch;
    }
    g_editorView.mode = mode;
    if (mode == EDITOR_VIEW_LOW || mode == EDITOR_VIEW_HIGH) {
        g_editorView.height = savedHeight[static_cast<size_t>(mode)];
        g_camera.pitch = savedPitch[static_cast<size_t>(mode)];
    }
}

void LayoutEditor::StepKeys(float seconds) {
    const bool up = g_keys.arrowHeld[0] != 0, down = g_keys.arrowHeld[1] != 0;
    const bool right = g_keys.arrowHeld[2] != 0, left = g_keys.arrowHeld[3] != 0;
    if (g_editorView.mode == EDITOR_VIEW_GAME) return;
    if (g_keys.ctrlDown != 0) {
        // Ctrl: up and down set the height, right and left the roll (both: back to level).
        const float top = g_editorView.mode == EDITOR_VIEW_HIGH ? kEditorHighViewTop : kEditorLowViewTop;
        // Growth by a power makes the result independent of the step length: one second of up
        // doubles the height, whether in one step or in a hundred of 0.01 s. Up and down together
        // leave it.
        const float factor = up == down ? 1.0f : std::pow(up ? 2.0f : 0.5f, seconds);
        // The clamp runs on every Ctrl step, even without an arrow, so a height outside the view's
        // range is pulled into it.
        const float height = std::clamp(g_editorView.height * factor, kEditorLowestHeight, top);
        if (height != g_editorView.height) cameraMoved = true;
        g_editorView.height = height;
        const float turn = kMostRoll * seconds;
        if (right && left)
            roll = roll > 0 ? std::max(roll - turn, 0.0f) : std::min(roll + turn, 0.0f);
        else if (right)
            roll = std::min(roll + turn, kMostRoll);
        else if (left)
            roll = std::max(roll - turn, -kMostRoll);
        // With Ctrl held the arrows do not also move the camera over the ground.
        return;
    }
    FreeCameraKeys keys;
    keys.up = up;
    keys.down = down;
    keys.right = right;
    keys.left = left;
    keys.seconds = seconds;
    const bool high = g_editorView.mode == EDITOR_VIEW_HIGH;
    const float speed = Following() ? (high ? g_editorView.highFollowSpeed : g_editorView.lowFollowSpeed)
                                    : (high ? g_editorView.highSpeed : g_editorView.lowSpeed);
    const FixedVec3 before = g_camera.position;
    MoveFreeCameraByKeys(Nearest(speed * 65536), keys);
    // Only a real move across the ground counts, not a held key; FollowCarLabel shows the mark
    // while paused.
    if (g_camera.position.x != before.x || g_camera.position.y != before.y) cameraMoved = true;
}

void LayoutEditor::StepZoomKeys(float seconds) {
    const auto held = [](int32_t key) { return g_keys.keyDown[static_cast<size_t>(key)] != 0 ? 1 : 0; };
    // The held keys 4, 5, 6, 7 as bits 0..3: only these sets change the view.
    const int32_t keys = held('4') | held('5') << 1 | held('6') << 2 | held('7') << 3;
    // Change of the sine per second: positive widens the view, negative narrows it. Opposing keys
    // held together fall to the default and do nothing.
    float rate = 0;
    switch (keys) {
    case 0b1000: rate = 0.3f; break;
    case 0b0100: rate = 0.0333f; break;
    case 0b1100: rate = 0.1f; break;
    case 0b0001: rate = -0.3f; break;
    case 0b0010: rate = -0.0333f; break;
    case 0b0011: rate = -0.1f; break;
    default: return;
    }
    // The sine of half the field of view moves, within 0.05 .. 0.95.
    float s = std::sin(g_settings.editorFov * kPi / 360) + rate * seconds;
    // Only the limit being moved towards is applied. It keeps the argument of asin below 1, where
    // the angle would be undefined; the 10 to 120 degrees on the next line are the tighter range.
    s = rate > 0 ? std::min(s, 0.95f) : std::max(s, 0.05f);
    g_settings.editorFov = std::clamp(std::asin(s) * 360 / kPi, 10.0f, 120.0f);
}

// Names the followed car or, when none is followed, the nearest one, which is the car that
// switching the option on would choose. Text beyond the buffer is cut.
std::string LayoutEditor::FollowCarLabel() const {
    const CarObject* car = Following() ? followedCar : NearestCar(g_camera.position);
    const char* name = msg::EditorNoCar;
    if (car != nullptr && g_raceState != nullptr)
        for (int32_t i = 0; i < g_raceState->playerCount; ++i)
            if (g_raceState->players[static_cast<size_t>(i)].car == car)
                name = g_raceState->players[static_cast<size_t>(i)].join.name.data();
    char label[96];
    std::snprintf(label, sizeof label, g_paused && cameraMoved ? msg::EditorFollowCarMovedRow : msg::EditorFollowCarRow,
                  msg::EditorFollowCar, name);
    return label;
}

// The setting alone is not enough: it can still be on after the car has left the race, until
// StepCamera clears it.
bool LayoutEditor::Following() const {
    return (g_settings.screenFlags & kEditorFollowCar) != 0 && RacesNow(followedCar);
}

void LayoutEditor::StopFollowingCar() {
    g_settings.screenFlags &= ~kEditorFollowCar;
    followedCar = nullptr;
}

// Expects g_paused to hold the new state already. Clearing on pausing makes cameraMoved tell of
// moves made since the pause began.
void LayoutEditor::OnPauseToggled() {
    // Resumed, a following camera keeps the offset it was moved to: the race
    // steps take it from the pose (StepCamera).
    if (g_paused) cameraMoved = false;
}

// Only notes the wish; StepCamera carries it out once the camera has been moved along with its
// car, so the followers are located at the new place.
void LayoutEditor::RequestRelocate() {
    if (Following()) relocateRequested = true;
}

void LayoutEditor::RunPendingRelocate() {
    if (!relocateRequested) return;
    // Cleared before the checks, so a request that finds no follower or world is dropped and not
    // kept for later.
    relocateRequested = false;
    if (follower == nullptr || g_world == nullptr) return;
    const FollowerWorld context = g_world->FollowerContext();
    follower->Locate(&context, g_camera.position, false);
    // The last argument is true for viewFollower alone, the one whose visibility maps TrackView
    // reads.
    if (viewFollower != nullptr) viewFollower->Locate(&context, g_camera.position, true);
}

bool LayoutEditor::FollowerLost() const {
    return (follower != nullptr && follower->lost) || (viewFollower != nullptr && viewFollower->lost);
}

// Publishes the visibility map and lane band that belong to the camera's place. It uses the
// visibilityChoice that KeepCameraAbovePath makes, so that has to run first for the current
// position.
void LayoutEditor::TrackView() {
    laneBand = 0;
    const DrivePath* path = EditorPath();
    if (path == nullptr || viewFollower == nullptr || viewFollower->lost || g_editorView.mode == EDITOR_VIEW_GAME) {
        g_freeViewVisibility = {};
        return;
    }
    // A copy, because TrackCameraOnPath pulls the point inside an open path's ends and the camera
    // itself must not move here.
    FixedVec3 p = g_camera.position;
    // Walked even if no map is chosen below, so the follower's maps have kept up with the nodes
    // crossed when one is chosen again.
    TrackCameraOnPath(*viewFollower, *path, p, &laneBand);
    // A path without a map's initial list keeps no such map.
    const bool mapKept = visibilityChoice != kNoEditorMap &&
                         !path->initialMasks[static_cast<size_t>(visibilityChoice)].entries.empty();
    if (!mapKept) {
        laneBand = 0;
        g_freeViewVisibility = {};
        return;
    }
    // The map is handed over by pointer into the follower's storage, with the band as a single
    // bit: band 3 gives 1 << 3 = 8.
    g_freeViewVisibility = {viewFollower->visibility[static_cast<size_t>(visibilityChoice)].data(),
                            static_cast<uint8_t>(1u << laneBand)};
}

// Switching on picks the race's car nearest the camera; with none in the race the setting is
// switched off again.
void LayoutEditor::OnFollowCarToggled() {
    followedCar = nullptr;
    if ((g_settings.screenFlags & kEditorFollowCar) == 0) return;
    CarObject* car = NearestCar(g_camera.position);
    if (car == nullptr) {
        StopFollowingCar();
        return;
    }
    RequestViewedCar(car);
    followedCar = car;
    // StepCamera takes the camera's offset from this point, so it must belong to the new car, or
    // the first step would make the camera jump.
    predicted = PredictedPlace(*car, FollowSmoothing());
}

void SetEditorFollowCar(bool on) {
    // Setting the same value again must not reach the editor, which would choose a new nearest
    // car.
    if (on == ((g_settings.screenFlags & kEditorFollowCar) != 0)) return;
    if (on)
        g_settings.screenFlags |= kEditorFollowCar;
    else
        g_settings.screenFlags &= ~kEditorFollowCar;
    if (g_layoutEditor != nullptr) g_layoutEditor->OnFollowCarToggled();
}

const CarObject* FreeViewFollowedCar() {
    if ((g_settings.screenFlags & kEditorFollowCar) == 0) return nullptr;
    // With the setting on but no car followed by the editor, the viewed car is the answer.
    if (g_layoutEditor != nullptr && g_layoutEditor->Following()) return g_layoutEditor->followedCar;
    return GetViewedCar();
}

// Moves the camera along with its car, then applies the keys, holds it over the ground and hands
// the result to the movers. The movers come last, as they must aim at the final position.
void LayoutEditor::StepCamera() {
    if ((g_settings.screenFlags & kEditorFollowCar) == 0) return;
    if (!RacesNow(followedCar)) {
        StopFollowingCar(); // its car left the race
        return;
    }
    const FixedVec3 p = PredictedPlace(*followedCar, FollowSmoothing());
    FixedVec3 pose, direction;
    GetCameraPose(pose, direction);
    // The camera keeps its offset from the predicted point: a pose at 90 m with the old point at
    // 100 m and the new one at 102 m goes to 92 m. `predicted` may be replaced only after this.
    g_camera.position = {WrapAdd(p.x, WrapSub(pose.x, predicted.x)), WrapAdd(p.y, WrapSub(pose.y, predicted.y)),
                         WrapAdd(p.z, WrapSub(pose.z, predicted.z))};
    predicted = p;
    RunPendingRelocate();
    // A call counts as a hundredth of a second, whatever time has really passed.
    StepKeys(0.01f);
    KeepCameraAbovePath();
    RetargetCameraMoversOver(FollowSmoothing());
}

// A smoothing set by a camera request goes before the setting, which is held at 0.01 s or more so
// that the movers never get a time of zero.
float LayoutEditor::FollowSmoothing() const {
    return programSmoothing > 0 ? programSmoothing : std::max(g_settings.editorSoft, 0.01f);
}

void LayoutEditor::LocateFollowerAtCamera() {
    if (follower == nullptr || g_world == nullptr) return;
    const FollowerWorld context = g_world->FollowerContext();
    // A negative result means that no place on the path was found. EditorPath guarantees that
    // nodes[0] exists.
    if (follower->Locate(&context, g_camera.position, false) < 0 && EditorPath() != nullptr) {
        // Off the path: start over its first node.
        g_camera.position = EditorPath()->nodes[0].position;
        follower->Reset(&context);
        follower->node = 0;
    }
    // Located last, since the camera may just have been put over the first node.
    if (viewFollower != nullptr) viewFollower->Locate(&context, g_camera.position, true);
}

void LayoutEditor::ApplyCameraRequest(const EditorCameraRequest& request) {
    // Kept before the setting is overwritten below, as the lens movement starts from it.
    const float fovBefore = g_settings.editorFov;
    // Has to come before the pitch is set, because it loads the pitch saved for the view and would
    // undo the request's.
    SetViewMode(request.highView ? EDITOR_VIEW_HIGH : EDITOR_VIEW_LOW);
    g_camera.heading = request.heading;
    g_camera.pitch = request.pitch;
    // A full turn is 65536 here, so 16384 becomes a quarter turn, pi / 2.
    roll = static_cast<float>(request.roll) * kTwoPi / 65536;
    g_settings.editorFov = request.fieldOfView;
    FixedVec3 place = request.position;
    CarObject* car = request.follow ? GetViewedCar() : nullptr;
    if (RacesNow(car)) {
        g_settings.screenFlags |= kEditorFollowCar;
        if (car != followedCar) {
            followedCar = car;
            relocateRequested = true;
        }
        // 500 ms gives 0.5 s; 0 is raised to 0.1 s and 5000 ms lowered to 2.5 s.
        programSmoothing = std::clamp(static_cast<float>(request.milliseconds) / 1000, 0.1f, 2.5f);
        predicted = PredictedPlace(*car, programSmoothing);
        // When following, the requested position is an offset from the car's predicted point, not
        // a place in the world.
        place = {WrapAdd(predicted.x, place.x), WrapAdd(predicted.y, place.y), WrapAdd(predicted.z, place.z)};
    } else {
        StopFollowingCar(); // asked for no car, or the viewed one does not race
    }
    g_camera.position = place;
    // The height over the first ground found below, trying 6 m at a time.
    int32_t ground = 0;
    // The 6 m probes start 4 m apart, so they overlap by 2 m and no ground falls between them.
    // From a place at 10 m they cover 12 to 6, 8 to 2, 4 to -2 and so on. Without a hit the height
    // loaded by SetViewMode stays.
    for (int32_t top = WrapAdd(place.z, 2 * kFixedOne); top > -16 * kFixedOne; top = WrapSub(top, 4 * kFixedOne))
        if (ProbeGround(place.x, place.y, top, WrapSub(top, 6 * kFixedOne), ground)) {
            g_editorView.height = static_cast<float>(WrapSub(place.z, ground)) * kFixedToMetres;
            break;
        }
    // 10430 is about 65536 / (2 * pi). A roll of -pi / 2 gives -16383, which wraps to 49153 in the
    // unsigned 16 bits.
    g_camera.roll = static_cast<uint16_t>(Nearest(roll * 10430));
    programMove = false;
    g_freeCamera.movingFov = 0;
    const bool following = Following();
    // Paused, nothing steps the movers: the camera stands there at once.
    if (g_paused || (!following && request.milliseconds == 0)) {
        if (!following) LocateFollowerAtCamera();
        ResetCameraMovers();
        return;
    }
    const float seconds = following ? programSmoothing : static_cast<float>(request.milliseconds) / 1000;
    g_freeCamera.movers[kFreeCameraRollMover].PlanMove(roll, 0, seconds);
    RetargetCameraMoversOver(seconds);
    // Only a free camera has a timed move with a changing lens; a following one is steered by
    // StepCamera from here on.
    if (following) return;
    programMoveFov.Reset(fovBefore, 0);
    programMoveFov.PlanMove(request.fieldOfView, 0, seconds);
    // The setting already holds the target, so the old field of view is put here for the move to
    // start from.
    g_freeCamera.movingFov = fovBefore;
    programMove = true;
    programMoveEndMs = g_gameClock.gameMs + request.milliseconds;
}

// True while a timed move is under way. A new request is applied first and may start, replace or
// end such a move.
bool LayoutEditor::StepCameraRequest(float seconds) {
    if (cameraRequest.has_value()) {
        const EditorCameraRequest request = *cameraRequest;
        // Taken out before it is applied, so a request runs once.
        cameraRequest.reset();
        ApplyCameraRequest(request);
    }
    if (!programMove) return false;
    // At clock 1000 with the end at 1500 the difference is -500 and the move goes on; from 0
    // upwards it is over.
    if (static_cast<int32_t>(g_gameClock.gameMs - programMoveEndMs) >= 0) {
        programMove = false;
        g_freeCamera.movingFov = 0;
        return false;
    }
    programMoveFov.Step(seconds);
    g_freeCamera.movingFov = programMoveFov.value;
    return true;
}

// Waits for the next StepCameraRequest, and a later request replaces one still waiting. Without an
// editor it is dropped.
void RequestEditorCamera(const EditorCameraRequest& request) {
    if (g_layoutEditor != nullptr) g_layoutEditor->cameraRequest = request;
}

void LayoutEditor::KeepCameraAbovePath() {
    // Reset first, so that the early return and a missed probe both leave no map chosen.
    visibilityChoice = kNoEditorMap;
    if (g_world == nullptr || g_editorView.mode == EDITOR_VIEW_GAME) return;
    FixedVec3 p = g_camera.position;
    // The range without a path, taken from the camera's own height. With a path its height is used
    // instead, so a high camera still finds the road and not a bridge far above or below it.
    int32_t top = WrapAdd(p.z, 2 * kFixedOne), bottom = WrapSub(p.z, 60 * kFixedOne);
    if (const DrivePath* path = EditorPath(); path != nullptr && follower != nullptr) {
        const int32_t pathHeight = TrackCameraOnPath(*follower, *path, p, nullptr);
        top = WrapAdd(pathHeight, 2 * kFixedOne);
        bottom = WrapSub(pathHeight, 6 * kFixedOne);
    }
    int32_t ground = 0;
    // The second try reaches 4 m higher and 40 m lower: with the path at 0 m, first 2 to -6, then
    // 6 to -46.
    if (ProbeGround(p.x, p.y, top, bottom, ground) ||
        ProbeGround(p.x, p.y, WrapAdd(top, 4 * kFixedOne), WrapSub(bottom, 40 * kFixedOne), ground)) {
        p.z = WrapAdd(ground, Nearest(g_editorView.height * 65536));
        // Low over the ground the path's maps hide what a car there would not see.
        const float h = g_editorView.height;
        visibilityChoice = h < kEditorFirstMapTop ? 0 : h < kEditorSecondMapTop ? 1 : kNoEditorMap;
    }
    // Written without a hit as well: the height then stays, but the limits at the path's sides and
    // ends still hold.
    g_camera.position = p;
}

} // namespace qv
