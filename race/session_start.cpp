// The start of a race session: the start lights, every car on its grid or
// pit place, the own and the viewed car, the physics list; the loading of a
// slot's car, and the cars that join, leave or return to the pits while the
// race runs.
#include "core/colours.h"
#include "core/debug_log.h"
#include "core/det_math.h"
#include "core/game_clock.h"
#include "core/math_constants.h"
#include "core/message_lines.h"
#include "core/data_file.h"
#include "core/settings.h"
#include "net/replay/lap_data.h"
#include "net/master_host.h"
#include "net/multiplayer_state.h"
#include "net/player_ids.h"
#include "net/replay/replay_skin_list.h"
#include "net/replay/mpr_recorder.h"
#include "net/replay/spr_recorder.h"
#include "net/store_ring.h"
#include "race/car_race_fields.h"
#include "race/ai/ai_knowledge.h"
#include "race/game_session.h"
#include "race/lessons/lesson_state.h"
#include "race/messages.h"
#include "race/race_control.h"
#include "race/race_report_listener.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "race/slot_drivers.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/foliage.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/path_follower.h"
#include "world/world.h"
#include "world/world_listener.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace qv {

namespace {

constexpr int32_t kLanes = 8;
// What GetLowestSpeedLimit gives when there is no limit to apply; PlaceCarAtStart then leaves the
// car's pit limiter speed as it is.
constexpr int32_t kNoSpeedLimit = 255;
constexpr float kHotLapRunUp = 200; // m before the finish line
// Counted from the moment the start lights end, or from the session start itself for a join in
// progress.
constexpr int32_t kSkinCheckAfterLightsMs = 4000;

// Start-light seconds of a new session.
constexpr int32_t kLayoutRunLights = 6;
constexpr int32_t kShortSessionLights = 3; // qualifying and practice
constexpr int32_t kSinglePlayerLights = 8; // plus half the players
constexpr int32_t kMultiplayerLights = 12;

// Set while a car joining the running session is placed: a layout's start
// position takes it, whatever its grid index.
bool g_placingAddedCar = false;

// A full turn is 65536 units, so pi/2 becomes 16384. A negative angle wraps in the cast to 16
// bits: -pi/2 rounds to -16384 and is stored as 49152, the same direction.
uint16_t HeadingAngle(float radians) {
    return static_cast<uint16_t>(std::lrint(radians * (65536 / kTwoPi)));
}

bool IsLayoutRun() {
    return LayoutHasStartPosition();
}

// Null unless the world has a loop of at least two nodes. Callers rely on this when they take node
// indexes modulo loopNodeCount and measure from a node to the one before it.
const DrivePath* RacingPath() {
    if (g_world == nullptr) return nullptr;
    const DrivePath* path = g_world->FollowerContext().path;
    return path != nullptr && path->loopNodeCount >= 2 ? path : nullptr;
}

// The loop node nearest the finish line that lies at least 200 m before it.
int32_t HotLapStartNode(const DrivePath& path) {
    // Walks backwards from the finish node, adding up segment lengths until they reach 200 m. With
    // nodes 60 m apart the sums are 60, 120, 180 and 240, so the fourth node back is returned. The
    // walk takes at most one lap, so a loop shorter than 200 m ends at the finish node again. A
    // finish node outside the loop gives -1, which callers take as no run-up place.
    const int32_t count = path.loopNodeCount;
    if (path.finishNode < 0 || path.finishNode >= count) return -1;
    float distance = 0;
    int32_t node = path.finishNode;
    for (int32_t i = 0; i < count && distance < kHotLapRunUp; ++i) {
        // Adding count before the modulo keeps the index positive: in a loop of 100 nodes, node 0
        // is preceded by 99.
        const int32_t previous = (node + count - 1) % count;
        const PathNode& a = path.nodes[static_cast<size_t>(previous)];
        const PathNode& b = path.nodes[static_cast<size_t>(node)];
        // Widened to 64 bits before the subtraction, since the difference of two far apart
        // fixed-point coordinates may not fit in 32. Dividing by 65536 gives metres; height is
        // left out of the distance.
        const float dx = static_cast<float>(int64_t{b.position.x} - a.position.x) / 65536.0f;
        const float dy = static_cast<float>(int64_t{b.position.y} - a.position.y) / 65536.0f;
        distance += std::sqrt(dx * dx + dy * dy);
        node = previous;
    }
    return node;
}

// 0..7 across the node's outer limits; equal limits give the nearer end.
int32_t LaneBand(const PathNode& node, const FixedVec3& position) {
    const float lateral = node.Lateral(position);
    const float width = node.rightOuterLimit - node.leftOuterLimit;
    // Written as a negated comparison so that a NaN width also ends here, before the division.
    if (!(width > 0)) return lateral < node.leftOuterLimit ? 0 : kLanes - 1;
    // With outer limits -8 and 8, a car at 3 gives 8 * 11 / 16 = 5.5, band 5. A car exactly on the
    // right limit gives 8 and one beyond the left limit a negative value; the clamp puts them in
    // bands 7 and 0.
    const float band = kLanes * (lateral - node.leftOuterLimit) / width;
    return std::clamp(static_cast<int32_t>(band), 0, kLanes - 1);
}

// The order of the tests matters: a lesson overrides a layout run, which overrides the session
// kind. Half the players is a whole-number division, so 5 players in single player wait 2 + 8 = 10
// seconds and 20 in multiplayer 10 + 12 = 22.
int32_t SessionStartLightSeconds(const RaceState& race) {
    if (LessonRuns()) return kLessonStartLightSeconds;
    if (IsLayoutRun()) return kLayoutRunLights;
    if (g_sessionKind == SESSION_QUALIFY || race.raceLength == 0) return kShortSessionLights;
    return race.playerCount / 2 + (g_multiplayer.gameActive ? kMultiplayerLights : kSinglePlayerLights);
}

// The first slot of each kind in order of preference gives the viewed car.
int32_t ViewedSlotByKind(const RaceState& race) {
    for (const uint8_t kind : {PLAYER_LOCAL_HUMAN, PLAYER_REMOTE_HUMAN, PLAYER_LOCAL_AI, PLAYER_REMOTE_AI}) {
        for (int32_t slot = 0; slot < race.playerCount; ++slot) {
            const RacePlayer& player = race.players[static_cast<size_t>(slot)];
            if (player.car != nullptr && player.join.kind == kind) return slot;
        }
    }
    return -1;
}

// Helmet skins share the list with car skins, under "HEL" in place of a car's file code. Empty
// names are not added.
void AddCarSkinsToReplayList(const CarObject& car) {
    if (car.colour != nullptr && car.colour->name[0] != '\0')
        AddReplaySkinName(car.fileCode.data(), car.colour->name.data());
    if (car.helmetSkin[0] != '\0') AddReplaySkinName("HEL", car.helmetSkin.data());
}

} // namespace

// Expects the slots' cars to be loaded already: it places them and chooses the view, and a slot
// without a car is passed over. The race state and recordings are set up first, then
// replayPlayback, then the cars, because PlaceCarAtStart reads that flag. The physics list follows
// once the cars stand in place.
void StartRaceSession(GameSession& session, bool isReplay, int32_t joinInProgress, int32_t startStep) {
    if (g_raceState == nullptr) return;
    RaceState& race = *g_raceState;
    g_falseStartFlag = false;
    session.ownInput.hornSent = session.ownInput.flashSent = 0;
    session.forceRamp = 0;
    ResetFoliageSphere();
    race.PrepareForStart(joinInProgress != 0);
    ClearGameVotes();
    g_qualifyingStart = g_sessionKind == SESSION_QUALIFY;
    // A machine joining a running session keeps the base frame it already has; only a fresh start
    // counts its frames from here.
    if (g_multiplayer.gameActive && !joinInProgress) g_netFrames.sessionBaseFrame = g_netFrames.processedFrame;
    session.ownInput.key3Event = session.ownInput.keyEvent = 0;
    race.step = startStep;

    // A live session takes its track settings from the loaded world. For a replay they are left as
    // the race state holds them, and so are the start-light seconds, which are also not computed
    // for a join in progress.
    if (!isReplay) {
        if (g_world != nullptr) {
            race.config = g_world->configuration;
            race.reversed = g_world->reversed ? 1 : 0;
            race.lighting = g_world->lightScheme;
        }
        g_sessionState = SESSION_STATE_LIVE;
        if (!joinInProgress) race.startLightSeconds = static_cast<uint8_t>(SessionStartLightSeconds(race));
    } else {
        g_sessionState = SESSION_STATE_REPLAY;
    }
    // A single-player race is recorded from its start, the race seeds included.
    if (!isReplay && !g_multiplayer.gameActive && !joinInProgress && session.kind == GAME_SESSION_NORMAL)
        StartSprRecording();
    // Every machine of a multiplayer race records it as the network sees it.
    if (!isReplay && g_multiplayer.gameActive && !g_multiplayer.replayPlaying && g_settings.mprAutoSave != 0)
        StartMprRecording(joinInProgress);
    if (g_world != nullptr) g_world->InitStartLights(&race);
    // Comes after the recordings have started, so that the seeds land in them. In multiplayer only
    // the active host queues seeds; the other machines do not draw their own.
    if (!isReplay && (IsActiveHost() || !g_multiplayer.gameActive)) QueueRaceSeeds();

    // Wider than isReplay: a multiplayer replay counts as playback even when isReplay is false.
    // From here on the function tests this flag wherever own cars, controls or AI drivers are
    // concerned.
    session.replayPlayback = isReplay || g_multiplayer.replayPlaying;
    // Only live driving puts the clock back to normal speed; when a replay starts, its time factor
    // is not touched here.
    if (!session.replayPlayback) {
        g_gameSpeed.timeFactor = 1.0f;
        const int32_t human = race.FindFirstLocalHuman();
        if (!g_multiplayer.gameActive && human >= 0) SetPlayerControlFlags(race.players[static_cast<size_t>(human)]);
    }
    session.viewedCar = session.ownCar = nullptr;
    if (g_world != nullptr) GetWorldListener().RebuildObjectGraphics(*g_world);
    // Must come before the placing loop, where PlaceCarAtStart adds each car's skins to the list
    // again.
    ClearReplaySkinList();

    // Qualifying and practice style sessions begin in the pits, but hot lapping must go through
    // GetStartPlace, which is where the run-up place before the finish line is chosen.
    const bool toPits = !IsLengthLimitedRace() && race.hotLapping == 0;
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        // On a fresh start the slot order is the grid order. A join in progress keeps the grid
        // indexes and notCounted marks already in the slots.
        if (!joinInProgress) {
            player.join.gridIndex = static_cast<uint8_t>(slot);
            player.join.notCounted = 0;
        }
        PlaceCarAtStart(session, slot, toPits, joinInProgress != 0);
        if (player.ai != nullptr && player.car != nullptr)
            player.ai->ResetForStart(race, slot, *player.car, toPits ? 1 : 0);
    }
    const int32_t viewed = ViewedSlotByKind(race);
    if (viewed >= 0) {
        RacePlayer& player = race.players[static_cast<size_t>(viewed)];
        session.viewedCar = player.car;
        // Local humans come first in ViewedSlotByKind, so if one has a car it is the viewed one
        // here. In playback ownCar stays null, as nobody drives.
        if (player.join.kind == PLAYER_LOCAL_HUMAN && !session.replayPlayback) {
            session.ownCar = player.car;
            SelectDefaultDriverView();
        }
    }

    // The movers and the game's physics list built afresh with the race cars.
    if (g_world != nullptr)
        g_world->RefreshMovers();
    else
        session.physicsList.AddRaceCars();
    if (!isReplay && !joinInProgress) {
        // Exactly one kind of length is reported: minutes for qualifying with a race length of 0,
        // or the race length with 0 minutes.
        const bool qualifying = g_sessionKind == SESSION_QUALIFY;
        ReportRaceStartToMaster(qualifying ? 0 : race.raceLength, qualifying ? race.qualifyMinutes : 0);
    }
    session.stepCount = 0;
    // With 18 seconds of lights the first check falls 18000 + 4000 = 22000 ms of game time from
    // now; for a join in progress it is 4000 ms.
    session.nextSkinCheck = g_gameClock.gameMs + (joinInProgress ? 0 : race.startLightSeconds * 1000u) +
                            kSkinCheckAfterLightsMs;
    GetRaceReportListener().RaceStarted();
}

namespace {

// The autopilot drives only a car with AI knowledge of the track.
bool HasAiKnowledge(const CarObject& car) {
    const std::string path = AiKnowledgeFileName(car.fileCode.data());
    if (!path.empty() && FileExists(path.c_str())) return true;
    LogF(msg::AutopilotNoKnowledge, CurrentLayoutTrackCode().c_str(), car.fileCode.data());
    return false;
}

} // namespace

// Overwrites the car's value each time, so it can be called again after the setting changes. With
// setting 1 a local human's car gets 1 and other cars 0; with 2 every car gets 2; with other
// values learning is off.
void ApplyPathLearning(RacePlayer& player) {
    if (player.car == nullptr) return;
    // "Update Path ": 1 the local drivers' cars teach the path their line, 2 every car.
    const int32_t learning = g_settings.updatePath;
    const bool teaches = learning == 2 || (learning == 1 && player.join.kind == PLAYER_LOCAL_HUMAN);
    player.car->race.lineLearning = static_cast<uint8_t>(teaches ? learning : 0);
}

// LoadPlayerCar applies the setting to a new car; this brings the cars already in the race into
// line with it.
void ApplyPathLearningToRace() {
    if (g_raceState == nullptr) return;
    for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot)
        ApplyPathLearning(g_raceState->players[static_cast<size_t>(slot)]);
}

// Builds the car from the slot's choice and, where one is needed, its AI driver. The slot takes
// the car only once its definition has loaded; on failure the car is deleted here. True means that
// the car is loaded, even if it got no driver.
bool LoadPlayerCar(int32_t slot) {
    if (g_raceState == nullptr || slot < 0 || slot >= g_raceState->playerCount) return false;
    RaceState& race = *g_raceState;
    RacePlayer& player = race.players[static_cast<size_t>(slot)];
    if (player.carChoice.carName[0] == '\0') return false;
    auto* car = new CarObject;
    // In a multiplayer replay every car counts as remote, whatever its slot's kind, and so gets no
    // AI driver below.
    const bool remote = player.join.kind == PLAYER_REMOTE_HUMAN || player.join.kind == PLAYER_REMOTE_AI ||
                        g_multiplayer.replayPlaying;
    car->isRemote = remote ? 1 : 0;
    // The buffers are zeroed and one byte longer than the join fields, so a field filled to its
    // last byte still ends in a zero.
    char name[sizeof player.join.name + 1] = {};
    std::copy(player.join.name.begin(), player.join.name.end(), name);
    char plate[sizeof player.join.plate + 1] = {};
    std::copy(player.join.plate.begin(), player.join.plate.end(), plate);
    char helmet[sizeof player.join.helmet + 1] = {};
    if (player.join.helmetPresent) std::copy(player.join.helmet.begin(), player.join.helmet.end(), helmet);
    // A slot whose choice was cleared and not sent again races the car's first setup and colours.
    const bool chosen = player.hasChoice != 0;
    if (!LoadCarDefinition(*car, player.carChoice.carName.data(), player.join.flags, player.join.body,
                           chosen ? -1 : 0, chosen ? &player.carChoice.setup : nullptr, chosen ? -1 : 0,
                           chosen ? &player.carChoice.colour : nullptr,
                           static_cast<int32_t>(player.carChoice.skinPresent), plate, false, helmet)) {
        char line[96];
        std::snprintf(line, sizeof line, msg::CouldNotLoadCar, name);
        AddSystemLine(line, kColourError);
        delete car;
        // One car that fails to load clears the started flag of the whole race, not just its own
        // slot.
        race.started = 0;
        return false;
    }
    // The car runs its own copy of the choice: the choice is what the next
    // pit stop fits, and the pit instructions change it.
    if (car->setup == &player.carChoice.setup) {
        // Afterwards setup points into the car object itself, so the object must stay where it is:
        // a plain copy would still point at the first one's setup.
        car->raceSetup = player.carChoice.setup;
        car->setup = &car->raceSetup;
    }
    // Taken after the redirection above, so the pit setup begins equal to what the car runs and
    // can then change on its own.
    if (car->setup != nullptr) car->pitSetup = *car->setup;
    player.car = car;
    ApplyPathLearning(player);
    const bool autopilot = player.join.kind == PLAYER_LOCAL_HUMAN && AutopilotOn();
    if (remote || (player.join.kind != PLAYER_LOCAL_AI && !autopilot)) return true;
    // The old driver goes before the checks below, so a slot that fails them is left with none
    // rather than with one made for an earlier car.
    delete player.ai;
    player.ai = nullptr;
    // Only the autopilot needs the knowledge file; an AI slot gets its driver without this check.
    // Lacking it is no failure: the car is loaded and the human drives.
    if (autopilot && !HasAiKnowledge(*car)) return true;
    // release() hands the driver to the slot's raw pointer, so the slot owns it until the delete
    // above.
    if (SlotDriverMaker maker = GetSlotDriverMaker()) player.ai = maker(race, slot).release();
    return true;
}

// Used at session start, on a return to the pits and for an added car. The slot is not range
// checked here, so callers must pass a valid one. keepPath leaves the follower unlocated and the
// lane band unset on the start-place route, for a join in progress.
void PlaceCarAtStart(GameSession& session, int32_t slot, bool toPits, bool keepPath) {
    if (g_raceState == nullptr) return;
    RaceState& race = *g_raceState;
    RacePlayer& player = race.players[static_cast<size_t>(slot)];
    CarObject* car = player.car;
    if (car == nullptr) return;
    car->stepCount = static_cast<uint32_t>(RaceStepCount());
    const FollowerWorld context = g_world != nullptr ? g_world->FollowerContext() : FollowerWorld{};
    if (car->pathFollower) car->pathFollower->Reset(&context);

    FixedVec3 position;
    float heading = 0;
    // Without a world even a car bound for the pits takes the other branch, which answers with the
    // origin and heading 0.
    if (toPits && g_world != nullptr)
        g_world->GetPitPlace(position, heading, player.join.gridIndex, car->pathFollower.get());
    else
        GetStartPlace(session, position, heading, player.join.gridIndex, car, keepPath);

    car->ApplyPlayerFlags(player.join.flags);
    if (!session.replayPlayback) AddCarSkinsToReplayList(*car);
    CloseLapDataFile(*car);
    car->ResetRaceState();
    car->position = position;
    car->Reset(HeadingAngle(heading), false, true);
    // Put down a few centimetres up, the car drops onto its springs: its
    // first second is no move off, as for a car just loaded. A car standing
    // when the race restarts would otherwise take the drop for a false start.
    car->standstillWarmUp = 0;
    car->race.startX = position.x; // a false start is measured from here
    car->race.startY = position.y;

    if (!toPits) {
        car->race.onGrid = 1;
    } else if (!car->isRemote && g_world != nullptr) {
        // Only local cars have their limiter set here. The test for 255 comes before the narrowing
        // cast.
        const int32_t limit = g_world->GetLowestSpeedLimit();
        if (limit != kNoSpeedLimit) car->pitLimiterSpeed = static_cast<uint8_t>(limit);
    }
    if (const DrivePath* path = RacingPath(); path != nullptr && !keepPath && car->pathFollower) {
        const int32_t node = car->pathFollower->node;
        // The follower may have no node, so its index is checked at both ends before it is used.
        if (node >= 0 && node < path->NodeCount())
            car->race.laneBand = LaneBand(path->nodes[static_cast<size_t>(node)], car->position);
    }

    car->UpdateMassProperties();
    car->engine.StartAtIdle();
    // A car placed in a length-limited race that already has results is marked finished at once,
    // so it does not race on after the others' finish.
    if (IsLengthLimitedRace() && !IsLayoutRun() && race.resultCount > 0) car->race.finished = 1;
    car->SetFuelPercent(player.join.strategy[0]);
    car->ClearStatusTexts();
}

// The world's place comes first, and hot lapping may then replace it with the run-up place. The
// follower is located last, because it needs the final position.
void GetStartPlace(GameSession&, FixedVec3& position, float& heading, int32_t gridIndex, CarObject* car,
                   bool keepPath) {
    position = {};
    heading = 0;
    if (g_world == nullptr) return;
    // A layout's start position is the world's answer for the first place and an added car.
    g_world->GetStartPlace(position, heading, gridIndex, g_placingAddedCar ? kStartPlaceAddedCar : 0);
    // Stores the world's grid place, before hot lapping can override it.
    if (g_raceState != nullptr && gridIndex >= 0 && gridIndex < kMaxRacePlayers)
        g_raceState->startPositions[static_cast<size_t>(gridIndex)] = {position.x, position.y, position.z};
    const DrivePath* path = RacingPath();
    // Each car gets 0 nodes back, so in hot lapping all start from the same place.
    if (g_raceState != nullptr && g_raceState->hotLapping != 0 && path != nullptr && HotLapStartNode(*path) >= 0)
        PathStartPlace(position, heading, 0);
    if (car != nullptr && path != nullptr && !keepPath && car->pathFollower) {
        const FollowerWorld context = g_world->FollowerContext();
        car->pathFollower->Locate(&context, position, false);
    }
}

// Leaves position and heading untouched when there is no path or no run-up node, so the caller's
// earlier values stand.
void PathStartPlace(FixedVec3& position, float& heading, int32_t nodesBack) {
    const DrivePath* path = RacingPath();
    if (path == nullptr) return;
    const int32_t start = HotLapStartNode(*path);
    if (start < 0) return;
    const int32_t count = path->loopNodeCount;
    // Each unit of nodesBack is 10 nodes. The second modulo deals with C++'s negative remainders:
    // from node 5, 2 back in a loop of 300 gives -15, then 285.
    const int32_t index = ((start - nodesBack * 10) % count + count) % count;
    const PathNode& node = path->nodes[static_cast<size_t>(index)];
    // Sideways along the node's right vector (dy, -dx) to the middle of the road's left half.
    const float side = (node.leftRoadLimit + node.rightRoadLimit) * 0.25f;
    position = {node.position.x + static_cast<int32_t>(std::lrint(node.direction.y * side * 65536)),
                node.position.y - static_cast<int32_t>(std::lrint(node.direction.x * side * 65536)),
                node.position.z};
    // Heading 0 points along +y. A path running along -x gives pi/2, which HeadingAngle turns into
    // 16384.
    heading = dmath::Atan2(-node.direction.x, node.direction.y);
}

void ReturnCarToPits(GameSession& session, int32_t slot) {
    if (g_raceState == nullptr || slot < 0 || slot >= g_raceState->playerCount) return;
    CarObject* car = g_raceState->players[static_cast<size_t>(slot)].car;
    if (car == nullptr) return;
    // The distance driven is flushed before the placing below resets the car.
    car->FlushOdometer();
    PlaceCarAtStart(session, slot, true, false);
    PrepareStartTiming(*car, *g_raceState);
    car->awake = 1;
    session.physicsList.Activate(car);
    SlotDriver* driver = g_raceState->players[static_cast<size_t>(slot)].ai;
    // The last argument tells the driver how it starts: 0 from a start place, 1 from the pits at
    // session start, 2 from the pits while the session runs.
    if (!session.replayPlayback && driver != nullptr) driver->ResetForStart(*g_raceState, slot, *car, 2);
}

// The slot must already be filled in and within playerCount, or LoadPlayerCar refuses it and
// nothing is added.
void AddPlayerCarToRace(int32_t slot) {
    GameSession* session = g_gameSession;
    if (session == nullptr || g_raceState == nullptr || !LoadPlayerCar(slot)) return;
    RaceState& race = *g_raceState;
    RacePlayer& player = race.players[static_cast<size_t>(slot)];
    CarObject* car = player.car;
    // Cleared before PlaceCarAtStart, which passes the flags on to the car.
    player.join.flags = static_cast<uint16_t>(player.join.flags & ~kPlayerFlagInPits);
    // The lowest grid index no other slot uses.
    uint32_t used = 0;
    // Builds one bit per used index; the mask with 31 keeps the shift within 32 bits. If the
    // others hold 0, 1 and 3, the bits are 1011 and the new car gets 2.
    for (int32_t i = 0; i < race.playerCount; ++i)
        if (i != slot) used |= 1u << (race.players[static_cast<size_t>(i)].join.gridIndex & 31);
    uint8_t grid = 0;
    while (grid < kMaxRacePlayers - 1 && (used & (1u << grid))) ++grid;
    player.join.gridIndex = grid;
    const bool worldLoaded = g_world != nullptr && g_world->IsLoaded();
    // In a length-limited race only a loaded world without a layout start position sends the car
    // to the pits; otherwise it goes to a start place.
    const bool toPits = !IsLengthLimitedRace() || (worldLoaded && !IsLayoutRun());
    player.join.notCounted = toPits ? 1 : 0;
    // GetStartPlace reads this flag, so it is set for this one call only; left on, later placings
    // would also be treated as an added car.
    g_placingAddedCar = true;
    PlaceCarAtStart(*session, slot, toPits, false);
    g_placingAddedCar = false;
    session->physicsList.Activate(car);
    if (!session->replayPlayback && player.join.kind == PLAYER_LOCAL_HUMAN) {
        session->ownCar = session->viewedCar = car;
        SelectDefaultDriverView();
    }
    if (!session->replayPlayback && player.ai != nullptr) player.ai->ResetForStart(race, slot, *car, toPits ? 2 : 0);
    // With nothing in view and no local human in the race, a spectator gets the new car to watch.
    if (session->viewedCar == nullptr && race.FindFirstLocalHuman() < 0) session->viewedCar = car;
    if (IsLayoutRun()) {
        // On a layout the added car has its own start: with 6 seconds of lights it begins 600
        // steps from now, at 100 steps a second.
        car->race.raceStart = RaceStepCount() + race.startLightSeconds * 100;
        player.join.notCounted = 1;
    } else if (worldLoaded) {
        car->awake = 1;
    }
    if (race.hotLapping != 0) RequestRestart();
}

// The session lets go of the car and the view moves on before the delete, so neither is left
// pointing at freed memory.
void RemovePlayerCar(int32_t slot) {
    if (g_raceState == nullptr || slot < 0 || slot >= g_raceState->playerCount) return;
    RacePlayer& player = g_raceState->players[static_cast<size_t>(slot)];
    CarObject* car = player.car;
    if (car == nullptr) return;
    GameSession* session = g_gameSession;
    if (session != nullptr) {
        ForgetSessionCar(car);
        // Null here means that the removed car was being watched, or nothing was, so another car
        // is looked for.
        if (session->viewedCar == nullptr) {
            session->viewMode = VIEW_CAM;
            player.car = nullptr; // not a candidate for the view
            CycleViewedCar(*session, false);
        }
    }
    if (g_sessionKind == SESSION_RACE && !IsLayoutRun()) g_raceState->ScheduleResultsCheck();
    // Cleared also when there is no session and the branch above did not run; the slot must not
    // keep the pointer past the delete.
    player.car = nullptr;
    delete car;
}

} // namespace qv
