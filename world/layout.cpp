/*
 * Applies layout edits to the world and derives the course from them. Edits travel as small
 * packets through the current sink and come back to DispatchLayoutPacket, which adds, removes or
 * clears objects; with no store set, the loopback sink returns them on the same machine. Added
 * objects form the tail of the world's object list, measured by layoutObjectCount, so the list
 * order and that count must change together. Circles are kept apart in g_layout.
 * DeriveLayoutMarkers rebuilds the start position and timing lines from the marker objects in the
 * tail.
 */
#include "world/layout.h"

#include "core/colours.h"
#include "core/det_math.h"
#include "core/math_constants.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "race/lessons/lesson_state.h"
#include "race/race_report_listener.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/physics_object_list.h"
#include "world/interface_sound_listener.h"
#include "world/layout_file.h"
#include "world/messages.h"
#include "world/placed_object.h"
#include "world/probe_record.h"
#include "world/world.h"
#include "world/world_units.h"

#include <algorithm>
#include <deque>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

namespace qv {

LayoutGlobals g_layout;

// A route checker keeps the identity matrix because its heading byte holds its number in the
// route, not an angle.
LayoutCircle MakeLayoutCircle(const LayoutObject& record, const FixedVec3& point) {
    LayoutCircle circle;
    circle.record = record;
    circle.transform = kIdentityFixedTransform;
    circle.transform.position = point;
    if (!record.IsRouteChecker())
        FixedRotationZ(circle.transform.matrix, RadiansToAngle(DecodeLayoutHeading(record.heading)));
    return circle;
}

namespace {

constexpr RgbColour kLightGrey{200, 200, 200, 0};
constexpr RgbColour kLightRed{250, 140, 120, 0};
constexpr RgbColour kLightBlue{160, 160, 255, 0};
constexpr int32_t kSettleStep = 64; // 1/1024 m in 16.16
constexpr uint32_t kMarkerFlags = kPlacedStartPosition | kPlacedCheckpoint;

// Without a store, packets come back at once as in single player: they queue
// here and the next send applies them in order (a chunk's answer is a new
// chunk, so a queue keeps a long layout from nesting calls).
class LoopbackSink final : public LayoutPacketSink {
public:
    // The bytes are copied, so the caller may pass a buffer on its stack, as SendLayoutRemoval
    // does.
    void AddStorePacket(const uint8_t* packet, size_t size) override {
        queue_.emplace_back(packet, packet + size);
    }
    void SendStoreFrame(bool /*now*/) override {
        // Applying a packet may send another. The nested call returns here and the outer loop
        // picks up the new packet, so an edit is finished before the next one starts.
        if (draining_) return;
        draining_ = true;
        while (!queue_.empty()) {
            // Taken off the queue before it is applied, since applying it may add to the queue.
            const std::vector<uint8_t> packet = std::move(queue_.front());
            queue_.pop_front();
            DispatchLayoutPacket(packet.data(), packet.size(), OwnConnection());
        }
        draining_ = false;
    }
    int32_t OwnConnection() const override { return 0; }

private:
    std::deque<std::vector<uint8_t>> queue_;
    bool draining_ = false;
};

LoopbackSink g_loopback;
// Stays non-null: SetLayoutPacketSink puts the loopback back when given null, so the calls below
// need no check.
LayoutPacketSink* g_sink = &g_loopback;

// The objects a layout added are the last layoutObjectCount entries of the list. The minimum keeps
// the span within the list when the count is larger.
std::span<const std::unique_ptr<WorldObject>> AddedObjects(const World& world) {
    const auto count = static_cast<size_t>(world.layoutObjectCount);
    return std::span(world.objects).last(std::min(count, world.objects.size()));
}

// Height is left out because ToPlacement may settle an object on the surface it finds, so the
// height encoded from the placed object can differ from the one in the record that asked for it.
bool SameRecordButHeight(const LayoutObject& a, const LayoutObject& b) {
    return a.x == b.x && a.y == b.y && a.flags == b.flags && a.index == b.index && a.heading == b.heading;
}

// A course changes what qualifying would time: the setting and the race's own copy.
void ClearQualifying() {
    g_raceSetup.qualifyingMinutes = 0;
    if (g_raceState != nullptr) g_raceState->qualifyMinutes = 0;
}

void SendLayoutRemoval(const LayoutObject& record) {
    std::array<uint8_t, kLayoutEditPacketSize> packet{};
    // The zero fill leaves bytes 2 and 3 at 0; the record starts at byte 4, where ApplyLayoutEdit
    // unpacks it.
    packet[0] = MPS_LAYOUT_OBJECT;
    packet[1] = LAYOUT_EDIT_REMOVE;
    record.Pack(packet.data() + 4);
    AddLayoutStorePacket(packet.data(), packet.size());
    SendLayoutStoreFrame(true);
}

bool AddCircle(const LayoutObject& record, const FixedVec3& point) {
    LayoutGlobals& g = g_layout;
    if (g.circleCount >= kMaxLayoutCircles) return false;
    for (int32_t i = 0; i < g.circleCount; ++i) {
        const LayoutObject& other = g.circles[static_cast<size_t>(i)].record;
        const int64_t d = IntLength2D(int32_t{other.x} - record.x, int32_t{other.y} - record.y);
        // Record positions count sixteenths of a metre, so d * 4096 is 16.16 metres, compared with
        // the two sizes added. Sizes 2 and 3 need d to be at least 80 (5 m); circles that just
        // touch are accepted.
        if (d * 4096 < int64_t{other.Size() + record.Size()} * 65536) return false;
    }
    const LayoutCircle circle = MakeLayoutCircle(record, point);
    if (record.IsRouteChecker()) {
        bool taken = false;
        for (int32_t i = 0; i < g.circleCount; ++i) {
            const LayoutObject& other = g.circles[static_cast<size_t>(i)].record;
            taken |= other.IsRouteChecker() && other.heading == record.heading;
        }
        // A new route checker takes its number and pushes the rest up: adding a 2 to 1, 2, 3 turns
        // the old 2 and 3 into 3 and 4. A free number shifts nothing.
        if (taken) {
            for (int32_t i = 0; i < g.circleCount; ++i) {
                LayoutObject& other = g.circles[static_cast<size_t>(i)].record;
                if (other.IsRouteChecker() && other.heading >= record.heading) ++other.heading;
            }
        }
    }
    g.circles[static_cast<size_t>(g.circleCount++)] = circle;
    return true;
}

bool RemoveCircle(const LayoutObject& record) {
    LayoutGlobals& g = g_layout;
    for (int32_t i = 0; i < g.circleCount; ++i) {
        // A copy, because closing the gap overwrites this slot and the renumbering below still
        // needs the old heading.
        const LayoutObject removed = g.circles[static_cast<size_t>(i)].record;
        if (!SameRecordButHeight(removed, record)) continue;
        std::copy(g.circles.begin() + i + 1, g.circles.begin() + g.circleCount, g.circles.begin() + i);
        --g.circleCount;
        // Closes the gap in the route numbers: taking 2 out of 1, 2, 3 leaves 1 and 2.
        if (removed.IsRouteChecker()) {
            for (int32_t k = 0; k < g.circleCount; ++k) {
                LayoutObject& other = g.circles[static_cast<size_t>(k)].record;
                if (other.IsRouteChecker() && other.heading > removed.heading) --other.heading;
            }
        }
        return true;
    }
    return false;
}

void RefillPhysicsList() {
    if (g_currentPhysicsList) g_currentPhysicsList->AddRaceCars();
}

} // namespace

// --- The record -----------------------------------------------------------------------

int16_t EncodeLayoutXY(int32_t fixed) {
    // From 16.16 metres to sixteenths of a metre, rounded down: 2.5 m is 163840 and becomes 40.
    // Sixteen bits reach from -2048 m to just under 2048 m.
    return static_cast<int16_t>(fixed >> 12);
}

int8_t EncodeLayoutHeight(float metres) {
    // Quarter metres, rounded down: 1.3 m is 85197 in 16.16 and becomes 5, which reads back as
    // 1.25 m. The byte covers -32 to 31.75 m.
    return static_cast<int8_t>(RoundToInt(metres * 65536.0f) >> 14);
}

uint8_t EncodeLayoutHeading(float radians) {
    // Half a turn is added first, so heading 0 is byte 128. A heading of pi gives 256, which the
    // mask wraps to 0, or -pi: the same direction.
    return static_cast<uint8_t>(RoundToInt((radians + kPi) * 256.0f / (2 * kPi)) & 255);
}

float DecodeLayoutHeading(uint8_t byte) {
    // The inverse of EncodeLayoutHeading: byte 192 gives a quarter turn, pi / 2.
    return static_cast<float>(byte) * (2 * kPi) / 256.0f - kPi;
}

// Low byte first, written out by hand so the record does not depend on the machine's byte order or
// on struct padding. Unpack must keep the same order.
void LayoutObject::Pack(uint8_t* bytes) const {
    const auto ux = static_cast<uint16_t>(x);
    const auto uy = static_cast<uint16_t>(y);
    bytes[0] = static_cast<uint8_t>(ux);
    bytes[1] = static_cast<uint8_t>(ux >> 8);
    bytes[2] = static_cast<uint8_t>(uy);
    bytes[3] = static_cast<uint8_t>(uy >> 8);
    bytes[4] = static_cast<uint8_t>(z);
    bytes[5] = flags;
    bytes[6] = index;
    bytes[7] = heading;
}

LayoutObject LayoutObject::Unpack(const uint8_t* bytes) {
    LayoutObject r;
    // The cast to 16 bits restores the sign: bytes F0 FF give -16, which is 1 m below zero.
    r.x = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
    r.y = static_cast<int16_t>(bytes[2] | (bytes[3] << 8));
    r.z = static_cast<int8_t>(bytes[4]);
    r.flags = bytes[5];
    r.index = bytes[6];
    r.heading = bytes[7];
    return r;
}

LayoutObject LayoutObject::FromWorldObject(const PlacedObject& object) {
    LayoutObject r;
    r.x = EncodeLayoutXY(object.x);
    r.y = EncodeLayoutXY(object.y);
    r.z = EncodeLayoutHeight(object.height);
    if (object.placedFlags & kMarkerFlags) {
        // The width takes bits 2 to 5 and the number bits 0 and 1: width 8 with number 1 adds 33
        // to the marker flag. Wider values are cut to their low bits.
        r.flags = static_cast<uint8_t>(kLayoutFlagMarker | (object.markerWidth & 15) << 2 |
                                       (object.markerNumber & 3));
        r.index = kLayoutMarkerIndex;
    } else {
        r.index = static_cast<uint8_t>(object.shape);
    }
    r.heading = EncodeLayoutHeading(object.heading);
    return r;
}

// Decodes the record and then settles it on the surface a probe finds, tilting it to match. When
// both probes miss it returns false, but the outputs still hold the recorded position and height
// with no tilt, and AddLayoutObject goes on to use them.
bool LayoutObject::ToPlacement(FixedVec3& point, float& height, float& headingOut, float& pitch,
                               float& roll) const {
    point = {int32_t{x} * 4096, int32_t{y} * 4096, int32_t{z} * 16384};
    height = static_cast<float>(point.z) / 65536.0f;
    headingOut = DecodeLayoutHeading(heading);
    pitch = roll = 0;
    // Such a host takes the recorded height as it stands, with no tilt, and counts the object as
    // placed.
    if (IsHostWithoutScreens()) return true;

    ProbeRecord probe;
    const FixedVec3 from{point.x, point.y, point.z - 4 * kFixedOne};
    // The longer probe runs only when the shorter one finds nothing.
    if (!ProbeWorldObjects(from, {0, 0, -6 * kFixedOne}, probe) &&
        !ProbeWorldObjects(from, {0, 0, -10 * kFixedOne}, probe)) {
        return false;
    }
    // The probe's own step (its vector over 65536) would put a record saved
    // from a settled height a few units under a quarter metre on reloading;
    // a settled height to the nearest 1/1024 m comes back the same.
    point.z = static_cast<int32_t>((int64_t{probe.hitPoint.z} + kSettleStep / 2) & ~int64_t{kSettleStep - 1});
    height = static_cast<float>(point.z) / 65536.0f;
    // Turns the surface normal into the object's own frame, so pitch and roll are relative to its
    // heading. On level ground u and v are 0 and so are both angles.
    const float c = dmath::Cos(-headingOut);
    const float s = dmath::Sin(-headingOut);
    const float u = probe.hitNormal.x * c - probe.hitNormal.y * s;
    const float v = probe.hitNormal.x * s + probe.hitNormal.y * c;
    // The clamp keeps a normal component slightly beyond 1 from giving an invalid arcsine.
    pitch = dmath::Asin(std::clamp(-v, -1.0f, 1.0f));
    roll = dmath::Asin(std::clamp(u, -1.0f, 1.0f));
    return true;
}

bool LayoutObject::ToDrawPoint(FixedVec3& point, float& headingOut) const {
    float height = 0, pitch = 0, roll = 0;
    const bool placed = ToPlacement(point, height, headingOut, pitch, roll);
    // Raised by an eighth of a metre (8192 / 65536) above the placed height. The point is filled
    // in even when the result is false.
    point.z = RoundToInt(height * 65536.0f + 8192.0f);
    return placed;
}

// --- Markers --------------------------------------------------------------------------

int32_t GetMarkerKind(const PlacedObject& object) {
    // The start flag wins if both are set. Otherwise number 0 is the finish line and 1 to 3 are
    // the checkpoints.
    if (object.placedFlags & kPlacedStartPosition) return MARKER_START;
    if (object.placedFlags & kPlacedCheckpoint) return MARKER_FINISH + object.markerNumber;
    return MARKER_NONE;
}

bool LayoutMarkerExists(int32_t kind) {
    if (!g_world) return false;
    for (const auto& object : AddedObjects(*g_world)) {
        if (object->TypeId() == WOT_PLACED &&
            GetMarkerKind(static_cast<const PlacedObject&>(*object)) == kind)
            return true;
    }
    return false;
}

bool LayoutHasStartPosition() {
    return LayoutMarkerExists(MARKER_START);
}

int32_t CountRouteCheckers() {
    int32_t count = 0;
    for (int32_t i = 0; i < g_layout.circleCount; ++i)
        count += g_layout.circles[static_cast<size_t>(i)].record.IsRouteChecker();
    return count;
}

void ResetLayoutMarkers() {
    g_layout.markers = {};
}

void ClearLayoutCircles() {
    g_layout.circleCount = 0;
    g_layout.circles.fill({});
    ResetLayoutMarkers();
}

// Starts from empty markers and scans the added objects, so it can be called again after a change.
// A line whose half width is still 0 was not found. An incomplete course sets timingLineCount back
// to 0, which leaves it without timing lines.
void DeriveLayoutMarkers(bool report) {
    // A training lesson's course speaks through the lesson's own texts.
    const bool announce = report && !InTrainingLesson();
    ResetLayoutMarkers();
    LayoutMarkers& m = g_layout.markers;
    if (g_world) {
        for (const auto& object : AddedObjects(*g_world)) {
            if (object->TypeId() != WOT_PLACED) continue;
            const auto& placed = static_cast<const PlacedObject&>(*object);
            const int32_t kind = GetMarkerKind(placed);
            if (kind == MARKER_START) {
                m.startPosition = {placed.x, placed.y, RoundToInt(placed.height * 65536.0f)};
                m.startHeading = placed.heading;
                m.hasStartPosition = true;
            } else if (kind >= MARKER_FINISH) {
                TimingLine& line = m.lines[static_cast<size_t>(kind - MARKER_FINISH)];
                const float s = dmath::Sin(placed.heading);
                const float c = dmath::Cos(placed.heading);
                line.point = {placed.x, placed.y, RoundToInt(placed.height * 65536.0f)};
                // Forward is (-sin, cos) and across is (cos, sin), both in 16.16: heading 0 faces
                // along +y with the line running along x.
                line.forwardX = RoundToInt(-s * 65536.0f);
                line.forwardY = RoundToInt(c * 65536.0f);
                line.acrossX = RoundToInt(c * 65536.0f);
                line.acrossY = RoundToInt(s * 65536.0f);
                line.halfWidth = int32_t{placed.markerWidth} << 16;
                // Follows the highest marker kind found rather than how many were found, so a
                // skipped checkpoint number is still inside the range checked below.
                m.timingLineCount = std::max(m.timingLineCount, kind - 1);
            }
        }
    }
    // The race starts a layout run from its start position instead of the grid.
    g_racePath.layoutStart = m.hasStartPosition;
    if (m.timingLineCount == 0) {
        // Says nothing when the track has timing lines of its own.
        if ((!g_world || g_world->timingLineCount == 0) && announce)
            AddSystemLinePair(msg::LayoutNoCheckpoints, msg::LayoutLapsNotTimed, kLightGrey);
        return;
    }
    // A course that ends by stopping needs no finish line.
    if (m.lines[0].halfWidth == 0 && !g_lessonRules.stopToFinish) {
        // The faults below test report rather than announce, so they are told during a training
        // lesson too.
        if (report) AddSystemLinePair(msg::LayoutNoFinishLine, msg::LayoutLapsNotTimed, kLightRed);
        m.timingLineCount = 0;
        return;
    }
    if (m.timingLineCount == 1) {
        if (report) AddSystemLine(msg::LayoutFinishNoCheckpoints, kLightRed);
        m.timingLineCount = 0;
        return;
    }
    bool missing = false;
    // Starts at 1 because the finish line was dealt with above. The loop runs on after a gap, so
    // one pass names the missing checkpoints together.
    for (int32_t i = 1; i < m.timingLineCount; ++i) {
        if (m.lines[static_cast<size_t>(i)].halfWidth != 0) continue;
        if (report) AddSystemLineInt(msg::LayoutCheckpointNotFound, i, kLightRed);
        missing = true;
    }
    if (missing) {
        m.timingLineCount = 0;
        return;
    }
    if (!announce) return;
    // The count includes the finish line, so 2 means one checkpoint.
    if (m.timingLineCount == 2)
        AddSystemLine(msg::LayoutAutocrossOne, kLightGrey);
    else
        AddSystemLineInt(msg::LayoutAutocrossMany, m.timingLineCount - 1, kLightGrey);
}

// --- Adding and removing ----------------------------------------------------------------

bool LayoutObjectIntersects(PlacedObject& object) {
    World* world = g_world;
    if (!world) return false;
    const uint32_t mask = world->ConfigMaskBit();
    bool hit = false;
    for (const auto& entry : world->objects) {
        if (entry.get() == &object || entry->TypeId() != WOT_PLACED || !entry->InConfiguration(mask))
            continue;
        auto& other = static_cast<PlacedObject&>(*entry);
        const ObjectShape* shape = other.Shape();
        if (!shape || !other.body || !shape->layoutOffer) continue;
        const int32_t d = IntLength3D(WrapSub(other.boundCentre.x, object.boundCentre.x),
                                      WrapSub(other.boundCentre.y, object.boundCentre.y),
                                      WrapSub(other.boundCentre.z, object.boundCentre.z));
        // Added in 64 bits so that two large radii cannot overflow.
        if (int64_t{d} >= int64_t{other.boundRadius} + object.boundRadius) continue;
        // An object knocked away is tested where it stands in the layout.
        std::unique_ptr<RigidBody> knocked;
        if (other.moved) {
            knocked = std::move(other.body);
            other.CreateBody();
        }
        if (!object.body) object.CreateBody();
        if (other.body && object.body && other.body->MayTouch(*object.body) &&
            object.body->MayTouch(*other.body))
            hit = true;
        // The knocked body goes back before the loop can break, so the test leaves the other
        // object where it was.
        if (knocked) other.body = std::move(knocked);
        if (hit) break;
    }
    object.FreeBody();
    return hit;
}

// Adds one record as a circle, marker or shaped object; false means nothing was added.
// movableAdded and startPositionAdded are set to true but not cleared here, so the caller
// initialises them.
bool AddLayoutObject(const LayoutObject& record, bool own, bool derive, bool* movableAdded,
                     bool* startPositionAdded, int32_t sender) {
    World* world = g_world;
    if (!world) return false;
    FixedVec3 point;
    float height = 0, heading = 0, pitch = 0, roll = 0;
    const bool placed = record.ToPlacement(point, height, heading, pitch, roll);

    const int32_t shapeCount = static_cast<int32_t>(world->shapes.size());
    // An index past the world's shapes is valid for circles alone. They go to g_layout and do not
    // count against the object limits below.
    if (record.index >= shapeCount) {
        if (record.index != kLayoutCircleIndex) return false;
        return AddCircle(record, point);
    }
    if (world->layoutObjectCount >= kMaxLayoutObjects || world->ObjectCount() >= kMaxWorldObjects)
        return false;
    const bool marker = record.flags != 0;
    if (!marker) {
        const ObjectShape* shape = world->Shape(record.index);
        if (!shape || !shape->layoutOffer) return false;
        if (shape->movable != kShapeStatic && movableAdded) *movableAdded = true;
    }

    auto object = std::make_unique<PlacedObject>(FixedVec3{point.x, point.y, 0});
    object->heading = heading;
    object->pitch = pitch;
    object->roll = roll;
    object->height = height;
    if (marker) {
        object->markerWidth = static_cast<uint8_t>(record.Size());
        object->markerNumber = static_cast<uint8_t>(record.flags & 3);
        object->shape = kNoShape;
        // A start position is a marker of width 0; the finish and the checkpoints have a width.
        if (object->markerWidth > 0) {
            object->placedFlags |= kPlacedCheckpoint;
        } else {
            object->placedFlags |= kPlacedStartPosition;
        }
        // One marker of a kind is allowed. Checked before the object joins the list, where it
        // would find itself.
        if (LayoutMarkerExists(GetMarkerKind(*object))) return false;
        if (object->markerWidth == 0 && startPositionAdded) *startPositionAdded = true;
    } else {
        object->SetShape(*world, record.index);
    }
    // Must come before the intersection test, which reads the bounding sphere.
    object->UpdateBounds();

    // Only the machine that sent the edit judges it, so one removal goes out rather than one from
    // each machine.
    if (own && !marker) {
        const char* reason = !placed                           ? msg::LayoutInvalidPosition
                             : LayoutObjectIntersects(*object) ? msg::LayoutIntersecting
                                                               : nullptr;
        if (reason) {
            // Added all the same: every machine removes it when the removal comes back.
            AddSystemLinePair(msg::LayoutCantAdd, reason, kLightBlue);
            SendLayoutRemoval(LayoutObject::FromWorldObject(*object));
        }
    }

    // Appended at the end, and the count raised below, to keep the added objects as the list's
    // tail.
    world->objects.push_back(std::move(object));
    const int32_t index = world->ObjectCount() - 1;
    world->objects.back()->index = index;
    if (!marker) world->AddObjectToMaskLists(index, true);
    ++world->layoutObjectCount;
    if (marker && derive) {
        // Runs after the count is raised, since DeriveLayoutMarkers would otherwise miss the new
        // marker. Only the sender gets the messages.
        ClearQualifying();
        DeriveLayoutMarkers(sender == OwnLayoutConnection());
    }
    return true;
}

bool RemoveLayoutRecord(const LayoutObject& record) {
    if (record.IsCircle()) return RemoveCircle(record);
    World* world = g_world;
    if (!world) return false;
    // The search starts at the first added object, so a record that matches one of the track's own
    // objects cannot remove it.
    const int32_t first = world->ObjectCount() - world->layoutObjectCount;
    for (int32_t i = first; i < world->ObjectCount(); ++i) {
        WorldObject* object = world->Object(i);
        if (object->TypeId() != WOT_PLACED ||
            !SameRecordButHeight(LayoutObject::FromWorldObject(static_cast<PlacedObject&>(*object)), record))
            continue;
        // The physics list and the mover squares are emptied before the deletion and filled again
        // after it, so neither keeps a reference to the deleted object.
        if (g_currentPhysicsList) g_currentPhysicsList->Clear();
        world->ClearMoverSquares();
        world->DeleteObject(i, true);
        --world->layoutObjectCount;
        world->RebuildMoverSquares();
        RefillPhysicsList();
        return true;
    }
    return false;
}

void ApplyLayoutEdit(const uint8_t* packet, size_t size, int32_t sender) {
    // The size is checked before the operation byte and the record are read.
    if (!g_world || size != kLayoutEditPacketSize) return;
    const LayoutObject record = LayoutObject::Unpack(packet + 4);
    const bool own = sender == OwnLayoutConnection();
    switch (packet[1]) {
    case LAYOUT_EDIT_ADD: {
        bool movable = false;
        const bool added = AddLayoutObject(record, own, true, &movable, nullptr, sender);
        // The movers are refreshed only when the added object can move.
        if (added && movable) g_world->RefreshMovers();
        if (!added && own) GetInterfaceSoundListener().Play(kLayoutRefusalSound);
        break;
    }
    case LAYOUT_EDIT_REMOVE:
        RemoveLayoutRecord(record);
        break;
    case LAYOUT_EDIT_CLEAR:
        // Another machine's clear has arrived during a transfer: the transfer stops and a clear is
        // sent from here, and then this clear is carried out as usual.
        if (g_layoutTransfer.pending > 0 && !own) {
            GetInterfaceSoundListener().Play(kLayoutRefusalSound);
            ShowErrorMessage(msg::LayoutUnexpectedClear);
            StopLayoutTransfer();
            SendClearLayout();
        }
        GetRaceReportListener().LayoutCleared();
        g_world->RemoveLayoutObjects();
        // After the removal the scan finds no added markers, so the start position and the timing
        // lines are dropped without messages.
        DeriveLayoutMarkers(false);
        if (g_raceState != nullptr) g_raceState->ClearResults();
        g_world->RebuildMoverSquares();
        RefillPhysicsList();
        break;
    default:
        break;
    }
}

// --- The store ---------------------------------------------------------------------------

LayoutPacketSink* SetLayoutPacketSink(LayoutPacketSink* sink) {
    // Returns the previous sink so the caller can put it back. The sink is not owned and must
    // outlive its use here.
    return std::exchange(g_sink, sink ? sink : &g_loopback);
}

void AddLayoutStorePacket(const uint8_t* packet, size_t size) {
    g_sink->AddStorePacket(packet, size);
}

void SendLayoutStoreFrame(bool now) {
    g_sink->SendStoreFrame(now);
}

int32_t OwnLayoutConnection() {
    return g_sink->OwnConnection();
}

// True means the packet was a layout packet of the right size, not that its edit succeeded; a
// refused add still returns true.
bool DispatchLayoutPacket(const uint8_t* packet, size_t size, int32_t sender) {
    if (size == 0) return false;
    switch (packet[0]) {
    case MPS_LAYOUT_OBJECT:
        if (size != kLayoutEditPacketSize) return false;
        ApplyLayoutEdit(packet, size, sender);
        return true;
    case MPS_LAYOUT_CHUNK:
        if (size != kLayoutChunkPacketSize) return false;
        ReceiveLayoutChunk(packet, size, sender);
        // The chunk must be taken in first, because this call carries the transfer on from it.
        ContinueLayoutTransfer();
        return true;
    case MPS_TRACK_LOADED:
        if (size != 4) return false;
        ClearLayoutLoadMarks();
        return true;
    default:
        return false;
    }
}

} // namespace qv
