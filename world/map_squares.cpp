// Map squares, movers, world probes and the deletion of objects.
#include "core/program_state.h"
#include "gfx/track_materials.h"
#include "race/game_session.h"
#include "vehicle/physics_object_list.h"
#include "world/area_object.h"
#include "world/curved_surface.h"
#include "world/layout.h"
#include "world/mesh_object.h"
#include "world/panel_object.h"
#include "world/placed_object.h"
#include "world/probe_record.h"
#include "world/start_grid_object.h"
#include "world/surface_kind.h"
#include "world/world.h"
#include "world/world_units.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

constexpr int32_t kPathBoxMargin = 20;      // metres beyond the road limits
constexpr int32_t kRoundObstacleUnit = 655; // a radius byte unit (1/100 m) in 16.16

// A radius byte of 100 gives 65500, just under 1 m; 0 means the object is not round.
int32_t RoundRadius(const WorldObject& object) {
    return object.radiusByte * kRoundObstacleUnit;
}

} // namespace

int32_t ProbeSurfaceKind(const ProbeRecord& probe) {
    return probe.surface ? probe.surface->surfaceKind : kSurfaceKindNone;
}

// --- Grid ----------------------------------------------------------------------------

void World::ComputeGridBounds(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) {
    // The grid is the overlap of the box passed in and the box around the selected path. Without
    // path nodes the passed box stands alone.
    const TrackConfig* config = SelectedConfig();
    if (config && config->path.HasNodes()) {
        // The box of the road's edges widened by the margin, over every node.
        const FixedVec3& first = config->path.nodes.front().position;
        int32_t pathMinX = first.x, pathMaxX = first.x, pathMinY = first.y, pathMaxY = first.y;
        for (const PathNode& node : config->path.nodes) {
            // The right-hand vector is the direction turned a quarter: for a road along +y, (0,
            // 1), it is (1, 0). A right limit of 5 m then reaches 25 m to the +x side once the
            // margin is added.
            const int32_t rightX = RoundToInt(node.direction.y * 65536.0f);
            const int32_t rightY = RoundToInt(-node.direction.x * 65536.0f);
            for (float lateral :
                 {node.leftRoadLimit - kPathBoxMargin, node.rightRoadLimit + kPathBoxMargin}) {
                // Clamped so that an extreme road limit cannot exceed the range of a 16.16 number.
                const int32_t across = MetresToFixed(std::clamp(lateral, -kMaxWorldMetres, kMaxWorldMetres));
                const int32_t px = Wrap32(int64_t{node.position.x} + FixedMul(rightX, across));
                const int32_t py = Wrap32(int64_t{node.position.y} + FixedMul(rightY, across));
                pathMinX = std::min(pathMinX, px);
                pathMaxX = std::max(pathMaxX, px);
                pathMinY = std::min(pathMinY, py);
                pathMaxY = std::max(pathMaxY, py);
            }
        }
        minX = std::max(minX, pathMinX);
        maxX = std::min(maxX, pathMaxX);
        minY = std::max(minY, pathMinY);
        maxY = std::min(maxY, pathMaxY);
    }
    // The division drops the remainder, so the grid may end a few 1/65536 m short of maxX. The
    // minimum size keeps the divisors used by the lookups usable even when the two boxes barely
    // overlap or miss each other.
    cellWidth = std::max<int32_t>(Wrap32((int64_t{maxX} - minX) / kMapSquaresPerSide), kMinMapSquareSize);
    cellHeight = std::max<int32_t>(Wrap32((int64_t{maxY} - minY) / kMapSquaresPerSide), kMinMapSquareSize);
    gridOriginX = minX;
    gridOriginY = minY;
    // Derived from the rounded square size and not from maxX, so a point below the far edge always
    // gives a column below kMapSquaresPerSide.
    gridFarX = Wrap32(int64_t{minX} + int64_t{kMapSquaresPerSide} * cellWidth);
    gridFarY = Wrap32(int64_t{minY} + int64_t{kMapSquaresPerSide} * cellHeight);
}

namespace {

// The squares [first, last] of a row or column whose inclusive ranges
// [origin + k size, origin + (k + 1) size] overlap [low, high]; first > last
// when none does.
void SquareSpan(int64_t low, int64_t high, int64_t origin, int64_t size, int32_t& first, int32_t& last) {
    auto floorDiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); };
    // With origin 0 and size 10, a range of 20 to 25 gives squares 1 to 2, because 20 is also the
    // end of square 1; from 21 on, the first would be 2.
    const int64_t from = -floorDiv(-(low - origin), size) - 1; // ceil((low - origin) / size) - 1
    const int64_t to = floorDiv(high - origin, size);
    // The clamps differ on purpose: a range past the far end gives first = kMapSquaresPerSide, and
    // one before the origin gives last = -1, so both come out as first > last.
    first = static_cast<int32_t>(std::clamp<int64_t>(from, 0, kMapSquaresPerSide));
    last = static_cast<int32_t>(std::clamp<int64_t>(to, -1, kMapSquaresPerSide - 1));
}

} // namespace

// Needs the bounds from ComputeGridBounds. It renumbers the objects and replaces squareObjects, so
// spans taken earlier from SolidObjects or RoundObjects are no longer valid afterwards.
void World::BuildMapSquares() {
    // The squares list objects; the maps know them by their places.
    for (size_t i = 0; i < objects.size(); ++i) objects[i]->index = static_cast<int32_t>(i);
    squareObjects.clear();
    squares.fill(MapSquare{});
    const uint32_t mask = ConfigMaskBit();
    // The squares each object of the configuration overlaps: its box if it
    // is solid, its disc if it is round.
    struct Reach {
        WorldObject* object;
        bool round;
        int32_t firstColumn, lastColumn, firstRow, lastRow;
    };
    std::vector<Reach> reaches;
    auto add = [&](WorldObject* object, bool round, int64_t minX, int64_t maxX, int64_t minY, int64_t maxY) {
        Reach reach{object, round, 0, 0, 0, 0};
        SquareSpan(minX, maxX, gridOriginX, cellWidth, reach.firstColumn, reach.lastColumn);
        SquareSpan(minY, maxY, gridOriginY, cellHeight, reach.firstRow, reach.lastRow);
        // An object wholly outside the grid is in no square, so lookups by square do not find it.
        if (reach.firstColumn <= reach.lastColumn && reach.firstRow <= reach.lastRow) reaches.push_back(reach);
    };
    for (const auto& object : objects) {
        if (!object->InConfiguration(mask)) continue;
        // An object that is both solid and round gets two reaches and is listed in both kinds of
        // list.
        if (object->IsSolid()) add(object.get(), false, object->boxMinX, object->boxMaxX, object->boxMinY, object->boxMaxY);
        // The radius is 64-bit, so the sums at the world's edge do not overflow.
        const int64_t r = RoundRadius(*object);
        if (r != 0) add(object.get(), true, object->x - r, object->x + r, object->y - r, object->y + r);
    }
    // Counted, then filled object by object: each square lists its objects in
    // the world's order, the solid lists square by square, then the round ones.
    for (const Reach& reach : reaches) {
        for (int32_t row = reach.firstRow; row <= reach.lastRow; ++row) {
            for (int32_t column = reach.firstColumn; column <= reach.lastColumn; ++column) {
                MapSquare& square = squares[static_cast<size_t>(row * kMapSquaresPerSide + column)];
                ++(reach.round ? square.roundCount : square.solidCount);
            }
        }
    }
    // Counts become offsets into one shared array. With solid counts 2, 0, 3 the solid lists start
    // at 0, 2, 2, and the first round list starts at 5.
    int32_t total = 0;
    for (MapSquare& square : squares) {
        square.solidFirst = total;
        total += square.solidCount;
    }
    for (MapSquare& square : squares) {
        square.roundFirst = total;
        total += square.roundCount;
    }
    if (total == 0) return;
    squareObjects.resize(static_cast<size_t>(total));
    // Each square's next free slot; the reaches must be the same as those counted above, or a list
    // would run into its neighbour.
    std::vector<int32_t> solidNext(squares.size()), roundNext(squares.size());
    for (size_t i = 0; i < squares.size(); ++i) {
        solidNext[i] = squares[i].solidFirst;
        roundNext[i] = squares[i].roundFirst;
    }
    for (const Reach& reach : reaches) {
        for (int32_t row = reach.firstRow; row <= reach.lastRow; ++row) {
            for (int32_t column = reach.firstColumn; column <= reach.lastColumn; ++column) {
                const size_t square = static_cast<size_t>(row * kMapSquaresPerSide + column);
                int32_t& next = reach.round ? roundNext[square] : solidNext[square];
                squareObjects[static_cast<size_t>(next++)] = reach.object;
            }
        }
    }
}

// Squares a circle touches, clipped to the grid; the outputs are written only on true. With origin
// 0, squares of 10 m, centre 25 and radius 6 the columns are 19 / 10 = 1 to 31 / 10 = 3. Division
// truncates towards zero, so a circle ending less than one square before the origin still counts
// for the first square.
bool World::GetSquareRange(int32_t& firstColumn, int32_t& lastColumn, int32_t& firstRow, int32_t& lastRow,
                           int32_t cx, int32_t cy, int32_t radius) const {
    const int64_t first = (int64_t{cx} - radius - gridOriginX) / cellWidth;
    const int64_t last = (int64_t{cx} + radius - gridOriginX) / cellWidth;
    const int64_t top = (int64_t{cy} - gridOriginY - radius) / cellHeight;
    const int64_t bottom = (int64_t{cy} + radius - gridOriginY) / cellHeight;
    if (first > kMapSquaresPerSide - 1 || last < 0 || top > kMapSquaresPerSide - 1 || bottom < 0)
        return false;
    firstColumn = static_cast<int32_t>(std::max<int64_t>(first, 0));
    lastColumn = static_cast<int32_t>(std::min<int64_t>(last, kMapSquaresPerSide - 1));
    firstRow = static_cast<int32_t>(std::max<int64_t>(top, 0));
    lastRow = static_cast<int32_t>(std::min<int64_t>(bottom, kMapSquaresPerSide - 1));
    return true;
}

// The span points into squareObjects and lasts until that array is next rebuilt. A square outside
// the grid gives an empty span.
std::span<WorldObject* const> World::SolidObjects(int32_t square) const {
    if (square < 0 || square >= kMapSquareCount) return {};
    const MapSquare& s = squares[static_cast<size_t>(square)];
    if (s.solidCount == 0) return {};
    return {squareObjects.data() + s.solidFirst, s.solidCount};
}

std::span<WorldObject* const> World::RoundObjects(int32_t square) const {
    if (square < 0 || square >= kMapSquareCount) return {};
    const MapSquare& s = squares[static_cast<size_t>(square)];
    if (s.roundCount == 0) return {};
    return {squareObjects.data() + s.roundFirst, s.roundCount};
}

// --- Movers ---------------------------------------------------------------------------

int32_t World::RebuildMoverSquares() {
    if (g_hostLevel != HOST_LEVEL_ORDINARY) return 0;
    movers.clear();
    moverPool.clear();
    moverCursor = 0;
    moverLists.fill(nullptr);
    const uint32_t mask = ConfigMaskBit();
    // Enough nodes for every mover to cover all the squares it can reach at once.
    int32_t poolSize = 0;
    for (const auto& object : objects) {
        if (!object->InConfiguration(mask) || !object->IsMeshObject() || object->TypeId() != WOT_PLACED)
            continue;
        auto& placed = static_cast<PlacedObject&>(*object);
        placed.CreateBody();
        if (!placed.body) continue;
        // The body is needed for the grid test, since its position and radius decide it, so it is
        // made first and freed again when the mover is turned away.
        if (!MoverTouchesGrid(placed) || static_cast<int32_t>(movers.size()) == kMaxWorldObjects) {
            placed.FreeBody();
            continue;
        }
        movers.push_back(&placed);
        // 131072 is 2 x 65536, the diameter in 16.16. A span of 12 m over squares of 10 m touches
        // at most 12 / 10 + 2 = 3 of them, so such a mover gets 3 x 3 = 9 nodes.
        const int32_t diameter = RoundToInt(placed.body->radius * 131072.0f);
        poolSize += (diameter / cellHeight + 2) * (diameter / cellWidth + 2);
    }
    if (movers.empty()) return 0;
    // Allocated once, after all movers are known: the lists hold pointers into the pool, so it
    // must not grow while they are in use.
    AllocateMoverPool(poolSize);
    for (WorldObject* mover : movers) AddMoverToSquares(static_cast<PlacedObject&>(*mover));
    return static_cast<int32_t>(movers.size());
}

// Frees every placed object's body, so anything that still holds one, such as the physics list,
// must be emptied first.
void World::ClearMoverSquares() {
    // Only what changes is written: the pages of objects nothing moved stay
    // clean, so a process forked from a loaded world goes on sharing them.
    for (const auto& object : objects) {
        if (!object->IsMeshObject()) continue;
        auto& mesh = static_cast<MeshWorldObject&>(*object);
        if (mesh.moved != 0) mesh.moved = 0;
        if (mesh.waitingReset != 0) mesh.waitingReset = 0;
        if (object->TypeId() != WOT_PLACED) continue;
        auto& placed = static_cast<PlacedObject&>(*object);
        if (placed.body) placed.FreeBody();
    }
    movers.clear();
    moverPool.clear();
    moverCursor = 0;
    moverLists.fill(nullptr);
}

// Must run after movable objects are added, or they have no body and stand in no square. The race
// cars go back in last, because the list was emptied at the start.
void World::RefreshMovers() {
    // The list lets go of the old bodies before they are freed.
    if (g_currentPhysicsList) g_currentPhysicsList->Clear();
    ClearMoverSquares();
    RebuildMoverSquares();
    if (g_currentPhysicsList) g_currentPhysicsList->AddRaceCars();
}

// Works from the body's present position and radius, so the answer changes as the mover moves;
// without a body it is false.
bool World::GetMoverSquareRange(const PlacedObject& object, int32_t& firstColumn, int32_t& lastColumn,
                                int32_t& firstRow, int32_t& lastRow) const {
    if (!object.body) return false;
    const RigidBody& body = *object.body;
    return GetSquareRange(firstColumn, lastColumn, firstRow, lastRow, body.position.x, body.position.y,
                          RoundToInt(body.radius * 65536.0f));
}

bool World::MoverTouchesGrid(const PlacedObject& object) const {
    int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    return GetMoverSquareRange(object, firstColumn, lastColumn, firstRow, lastRow);
}

void World::AddMoverToSquares(PlacedObject& object) {
    int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    if (!GetMoverSquareRange(object, firstColumn, lastColumn, firstRow, lastRow)) return;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t column = firstColumn; column <= lastColumn; ++column)
            AddMoverToSquare(column, row, &object);
    }
}

// Must run before the body's position changes: the squares are worked out anew from it, and after
// a move the entries in the old squares would stay behind.
void World::RemoveMoverFromSquares(PlacedObject& object) {
    int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    if (!GetMoverSquareRange(object, firstColumn, lastColumn, firstRow, lastRow)) return;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            RemoveMoverFromSquare(column, row, &object);
        }
    }
}

// The list heads are cleared first, since replacing the pool leaves pointers into it dangling.
void World::AllocateMoverPool(int32_t size) {
    moverLists.fill(nullptr);
    moverPool.assign(static_cast<size_t>(std::max(size, 0)), MoverNode{});
    moverCursor = 0;
}

// Takes a free node and puts it at the head of the square's list. False means the square is
// outside the grid or no node is free; an empty pool never enters the loop, so the modulo by its
// size is not reached.
bool World::AddMoverToSquare(int32_t column, int32_t row, WorldObject* object) {
    if (column < 0 || column >= kMapSquaresPerSide || row < 0 || row >= kMapSquaresPerSide) return false;
    const auto size = static_cast<int32_t>(moverPool.size());
    // One round of the pool at most: a full pool refuses rather than searching for ever.
    for (int32_t tried = 0; tried < size; ++tried) {
        MoverNode& node = moverPool[static_cast<size_t>(moverCursor)];
        // The cursor stays on the node just taken; the next call finds it in use and steps on.
        if (!node.object) {
            MoverNode*& head = moverLists[static_cast<size_t>(row * kMapSquaresPerSide + column)];
            node.object = object;
            node.next = head;
            head = &node;
            return true;
        }
        moverCursor = (moverCursor + 1) % size;
    }
    return false;
}

void World::RemoveMoverFromSquare(int32_t column, int32_t row, WorldObject* object) {
    if (column < 0 || column >= kMapSquaresPerSide || row < 0 || row >= kMapSquaresPerSide) return;
    // Walks the links and not the nodes, so the head of the list is unhooked in the same way as a
    // later node.
    for (MoverNode** link = &moverLists[static_cast<size_t>(row * kMapSquaresPerSide + column)]; *link;
         link = &(*link)->next) {
        MoverNode* node = *link;
        if (node->object == object) {
            *link = node->next;
            node->next = nullptr;
            // A null object is what marks a node as free for AddMoverToSquare.
            node->object = nullptr;
            return;
        }
    }
}

const MoverNode* World::MoverList(int32_t column, int32_t row) const {
    if (column < 0 || column >= kMapSquaresPerSide || row < 0 || row >= kMapSquaresPerSide) return nullptr;
    return moverLists[static_cast<size_t>(row * kMapSquaresPerSide + column)];
}

// --- Deleting objects -------------------------------------------------------------------

void World::RemoveObjectFromMaskLists(int32_t index, bool /*resetCars*/) {
    // Cars re-locate on their paths with the race sessions; until then there are none.
    for (TrackConfig& config : configs) {
        for (ObjectMaskList& list : config.path.initialMasks) list.RemoveIndex(index);
        for (PathNode& node : config.path.nodes) {
            for (ObjectMaskList& list : node.masks) list.RemoveIndex(index);
        }
    }
}

// Keeps the lists in step with DeleteObject, which moves the last object into the gap.
void World::SwapObjectInMaskLists(int32_t a, int32_t b) {
    for (TrackConfig& config : configs) {
        for (ObjectMaskList& list : config.path.initialMasks) list.SwapIndex(a, b);
        for (PathNode& node : config.path.nodes) {
            for (ObjectMaskList& list : node.masks) list.SwapIndex(a, b);
        }
    }
}

// Enters the object in each path's initial lists only; the lists at the nodes are left as they
// are.
void World::AddObjectToMaskLists(int32_t index, bool /*resetCars*/) {
    for (TrackConfig& config : configs) {
        for (ObjectMaskList& list : config.path.initialMasks) list.AddEntry(index);
    }
}

// Fills the gap with the last object: of A B C D, deleting 1 leaves A D C, and D's index becomes
// 1. The caller lowers layoutObjectCount itself. Neither this nor IsReferenced looks at the
// movers, so their lists must be cleared before a mover is deleted.
bool World::DeleteObject(int32_t index, bool resetCars) {
    if (index < 0 || index >= ObjectCount()) return false;
    // While a layout is loaded the last object is an added one: it would move
    // into the track's part and later removals would delete track objects.
    if (layoutObjectCount > 0 && index < ObjectCount() - layoutObjectCount) return false;
    if (IsBuiltOn(*objects[static_cast<size_t>(index)])) return false;
    RemoveObjectFromMaskLists(index, resetCars);
    const int32_t last = ObjectCount() - 1;
    // Layout objects, the usual ones to go, are in no list; a track object
    // that is must not stay in one.
    const bool referenced = IsReferenced(objects[static_cast<size_t>(index)].get());
    objects[static_cast<size_t>(index)] = std::move(objects.back());
    objects.pop_back();
    if (index != last) {
        objects[static_cast<size_t>(index)]->index = index;
        SwapObjectInMaskLists(last, index);
    }
    // The lists hold plain pointers, so those to the deleted object must be replaced. The object
    // moved into the gap keeps its address, so its own entries need no rebuild.
    if (referenced) {
        SelectObjects();
        BuildMapSquares();
    }
    return true;
}

bool World::IsReferenced(const WorldObject* object) const {
    auto holds = [object](const auto& list) {
        return std::find_if(list.begin(), list.end(),
                            [object](const WorldObject* o) { return o == object; }) != list.end();
    };
    return object == startGrid || holds(startPlaces) || holds(pitPlaces) || holds(pitBoxes) ||
           holds(startLights) || holds(speedLimitAreas) || holds(cameraAreas) || holds(squareObjects);
}

void World::RemoveLayoutObjects() {
    // The list lets go of the movers' bodies before they are freed.
    if (g_currentPhysicsList) g_currentPhysicsList->Clear();
    ClearMoverSquares();
    // Copied because the loop lowers the member as it goes.
    const int32_t count = layoutObjectCount;
    for (int32_t i = 0; i < count; ++i) {
        // Taking the last object each time means nothing is moved into a gap. The count falls with
        // the table, so the first added index stays put: with 10 objects and 3 added it is 7, and
        // after one removal 9 - 2 is still 7.
        DeleteObject(ObjectCount() - 1, true);
        --layoutObjectCount;
    }
    ClearLayoutCircles();
}

// Only panels can carry others. DeleteObject refuses one while a curved surface or another panel
// says it is built on it.
bool World::IsBuiltOn(const WorldObject& object) const {
    if (object.TypeId() != WOT_PANEL) return false;
    for (const auto& other : objects) {
        if (other->TypeId() == WOT_CURVED_SURFACE &&
            static_cast<const CurvedSurfaceObject&>(*other).BuiltOn(object))
            return true;
        if (other->TypeId() == WOT_PANEL && static_cast<const PanelObject&>(*other).BuiltOn(object))
            return true;
    }
    return false;
}

// --- Probes -------------------------------------------------------------------------------

bool ProbeWorldObjects(const FixedVec3& point, const FixedVec3& vector, ProbeRecord& record) {
    record.fraction = 0;
    record.timingLine = 0;
    const World* world = g_world;
    if (!world) return false;
    // The far edges are excluded, which keeps column and row inside the grid.
    if (point.x < world->gridOriginX || point.x >= world->gridFarX || point.y < world->gridOriginY ||
        point.y >= world->gridFarY) {
        return false;
    }
    const auto column = static_cast<int32_t>((int64_t{point.x} - world->gridOriginX) / world->cellWidth);
    const auto row = static_cast<int32_t>((int64_t{point.y} - world->gridOriginY) / world->cellHeight);
    for (WorldObject* object : world->SolidObjects(row * kMapSquaresPerSide + column)) {
        if (object->BoxHolds(point.x, point.y)) object->ProbeCollision(point, vector, record, nullptr);
    }
    return record.fraction != 0;
}

// The wide probe ignores z and uses a fixed span, while the other starts from z. The result is 0
// without a session or a hit, which a caller cannot tell from ground at height 0.
int32_t ProbeGroundHeight(int32_t x, int32_t y, int32_t z, bool wide) {
    if (!GameSessionRunning()) return 0;
    ProbeRecord record;
    const bool hit =
        wide ? ProbeWorldObjects({x, y, -20 * kFixedOne}, {0, 0, -80 * kFixedOne}, record)
             : ProbeWorldObjects({x, y, Wrap32(int64_t{z} - 2 * kFixedOne)}, {0, 0, -4 * kFixedOne}, record);
    return hit ? record.hitPoint.z : 0;
}

} // namespace qv
