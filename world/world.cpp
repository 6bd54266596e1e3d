/*
 * Loads a track world step by step and keeps what depends on the chosen configuration and light
 * scheme up to date. Opening only checks the file, empties the world and sets the first stage;
 * repeated LoadStep calls then read the stream front to back and derive averages, bounds, map
 * squares and timing nodes from it. The readers share one stream position, so their order is the
 * order of the file. A reader that finds damage empties the world and the load ends as failed.
 * After loading, SelectConfig repeats the derived steps for another configuration or direction.
 */
#include "world/world.h"

#include "core/debug_log.h"
#include "core/det_math.h"
#include "core/math_constants.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "gfx/colour_record.h"
#include "platform/clock.h"
#include "world/curved_surface.h"
#include "world/layout.h"
#include "world/mesh_object.h"
#include "world/messages.h"
#include "world/track_table.h"
#include "world/world_listener.h"
#include "world/world_units.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

World* g_world = nullptr;
// Milliseconds one LoadStep call may spend in the two stages that watch the clock, reading objects
// and loading textures. With 0 each call still gets one object or texture done.
uint32_t g_worldLoadSliceMs = 50;

namespace {

// In files below this version a path record may come without nodes; ReadPaths then looks for them
// in a path file of that configuration.
constexpr int32_t kFirstVersionWithoutOldPaths = 251;
constexpr int32_t kFirstVersionWithoutLightFraction = 252;
// The smallest records, for checking counts against the bytes left.
constexpr size_t kMinShapeBytes = 28;
constexpr size_t kMinLightSchemeBytes = 68;
constexpr size_t kMinObjectBytes = 4;
constexpr size_t kCameraZonePointBytes = 8;
constexpr size_t kCameraZoneTriangleBytes = 20;
constexpr size_t kMinPathNodeBytes = 60;
constexpr std::array<RgbColour, kStartLightGroups> kDefaultStartLightColours = {{
    {255, 30, 30, 1},
    {255, 30, 30, 1},
    {255, 30, 30, 1},
    {30, 255, 30, 1},
}};

// The result is always terminated: the buffer is zeroed first and at most size - 1 characters are
// copied, so a longer text is cut. A null text gives an empty name. The buffer must hold at least
// one character.
void CopyName(std::span<char> out, const char* text) {
    std::fill(out.begin(), out.end(), '\0');
    if (text) std::strncpy(out.data(), text, out.size() - 1);
}

// The clock has passed the deadline (the clock wraps like every clock value).
bool PastDeadline(uint32_t deadline) {
    // The signed difference stays right across the wrap: with the deadline at 10 and the clock at
    // 0xFFFFFFF0 it is -26, not yet passed. This holds while the two are less than 2^31 ms apart.
    return static_cast<int32_t>(platform::Milliseconds() - deadline) >= 0;
}

// A count that is at least `minimum`, at most `maximum`, and whose records of
// at least `recordBytes` each fit in what is left of the stream.
bool CountFits(const DataFile& stream, int32_t count, int32_t minimum, int32_t maximum, size_t recordBytes) {
    // Called before a vector is sized, so a damaged count can't ask for a huge allocation.
    // Dividing the bytes left avoids an overflowing product: with 83 bytes left and records of 28,
    // 83 / 28 = 2, so a count of 3 is refused. The minimum must not be negative, or the cast would
    // turn a negative count into a huge one.
    return !DataFileFailed(stream) && count >= minimum && count <= maximum &&
           static_cast<size_t>(count) <= DataFileBytesLeft(stream) / recordBytes;
}

// Radians rounded to a whole number of degrees.
float WholeDegrees(float radians) {
    return static_cast<float>(RoundToInt(radians * 180.0f / kPi)) * kPi / 180.0f;
}

// The names stand in the order of the time values. There is no range check here, so the caller
// must pass a value below kTimeOfDayCount.
const char* TimeOfDayName(uint8_t time) {
    const std::array<const char*, kTimeOfDayCount> names = {
        msg::TimeDawn,      msg::TimeSunrise, msg::TimeMorning, msg::TimeDay,
        msg::TimeAfternoon, msg::TimeSunset,  msg::TimeDusk,    msg::TimeNight};
    return names[time];
}

const char* WeatherName(uint8_t weather) {
    const std::array<const char*, kWeatherCount> names = {msg::WeatherClear, msg::WeatherCloudy,
                                                          msg::WeatherOvercast};
    return names[weather];
}

bool SameTextIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    // The loop ends as soon as either text ends; the two are equal only if both end there, so
    // "abc" and "abcd" differ.
    return *a == *b;
}

// The last row of the track table whose code is the file code, or -1.
int FindTrackRowByCode(const char* code) {
    int found = -1;
    const auto& table = TrackTable();
    for (int row = 0; row < kTrackCount; ++row) {
        if (SameTextIgnoringCase(table[row].code, code)) found = row;
    }
    return found;
}

std::string WorldFilePath(const char* trackName) {
    return std::string("data\\wld\\") + trackName + ".wld";
}

} // namespace

// --- Construction --------------------------------------------------------------

World::World() {
    // Clear puts these colours back for every new load but leaves the start matrix alone.
    for (int32_t g = 0; g < kStartLightGroups; ++g)
        startLightGroups[g].onColour = kDefaultStartLightColours[g];
    defaultStartMatrix.m = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

World::~World() {
    Clear();
    // Another world may have been opened since and taken over g_world; then it has to stay.
    if (g_world == this) g_world = nullptr;
}

// Leaves the world as if nothing had been read, and may be called at any stage of a load. The
// listener comes first because it is handed the world while its objects still exist. Name,
// version, configuration, load state and the failed flag are not touched; StartOpening and
// RefuseQuietly set those afterwards.
void World::Clear() {
    GetWorldListener().FreeWorldMeshes(*this);
    FreeFigures();
    preloadTextures.clear();
    // Fresh, closed streams instead of null pointers: the loading stages use both without a null
    // check, and dropping the old ones ends a load that was under way.
    worldStream = std::make_unique<DataFile>();
    lightStream = std::make_unique<DataFile>();
    lightBytes.clear();
    objects.clear();
    layoutObjectCount = 0;
    ClearLayoutCircles();
    shapes.clear();
    configs.clear();
    lightSchemes.clear();
    materials.Free();
    cameraZonePoints.clear();
    cameraZoneTriangles.clear();
    // These point into configs, which was emptied above, and would dangle otherwise.
    configPath = pathWithNodes = timingPath = pathInfoPath = nullptr;
    startGrid = nullptr;
    startPlaces.fill(nullptr);
    pitPlaces.fill(nullptr);
    pitBoxes.fill(nullptr);
    startLights.fill(nullptr);
    speedLimitAreas.fill(nullptr);
    cameraAreas.fill(nullptr);
    startPlaceCount = pitPlaceCount = pitBoxCount = startLightCount = 0;
    speedLimitAreaCount = cameraAreaCount = 0;
    startLightShape = -1;
    squares.fill(MapSquare{});
    squareObjects.clear();
    movers.clear();
    moverLists.fill(nullptr);
    moverPool.clear();
    moverCursor = 0;
    timingLineCount = 0;
    meshGenerationState = 0;
    skyMaterial = skySphereMaterial = environmentMaterial = nullptr;
    loaded = false;
    // What the file sets goes back to what a new world holds.
    worldFlags = 0;
    lightFraction = 0;
    crowdDensity = 0.5f;
    centre = {};
    extent = 0;
    for (int32_t g = 0; g < kStartLightGroups; ++g) {
        // A default group doesn't carry the right colour for its place, so the colour has to be
        // set again after the reset.
        startLightGroups[static_cast<size_t>(g)] = StartLightGroup{};
        startLightGroups[static_cast<size_t>(g)].onColour = kDefaultStartLightColours[static_cast<size_t>(g)];
    }
    gridOriginX = gridOriginY = 0;
    cellWidth = cellHeight = kMinMapSquareSize;
    gridFarX = gridFarY = kMapSquaresPerSide * kMinMapSquareSize;
}

WorldObject* World::Object(int32_t index) const {
    // Callers such as NamesCameraOrNone pass indices straight from the file and rely on null for
    // one out of range.
    if (index < 0 || index >= ObjectCount()) return nullptr;
    return objects[static_cast<size_t>(index)].get();
}

// The pointer leads into the vector, so it holds only until the world is cleared or loaded again.
const ObjectShape* World::Shape(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(shapes.size())) return nullptr;
    return &shapes[static_cast<size_t>(index)];
}

// --- Opening ---------------------------------------------------------------------

bool World::Open(const char* name, const char* code, bool wantMeshes, int32_t argument, int32_t config,
                 bool reverse, int32_t scheme) {
    int flags = 0;
    // The name is looked up before any file is touched, so an unknown track and a missing file get
    // different messages. Up to the Clear in StartOpening a failure leaves the world already
    // loaded as it was.
    if (FindTrackByName(name, flags) < 0) {
        AddSystemLine(msg::TrackUnknown, kColourError);
        return false;
    }
    auto stream = std::make_unique<DataFile>();
    int32_t fileVersion = 0;
    const std::string path = WorldFilePath(name);
    if (!OpenDataFile(*stream, nullptr, path.c_str(), kWorldMagic, fileVersion, kWorldVersion)) {
        AddSystemLine(msg::TrackNotFound, kColourError);
        return false;
    }
    return StartOpening(std::move(stream), fileVersion, {}, name, code, wantMeshes, argument, config, reverse,
                        scheme);
}

// Works like Open with the bytes of the files in place of the disk, and never builds meshes. The
// light file's bytes are copied, because they are not opened before the paths stage.
bool World::OpenFromMemory(const char* name, const char* code, std::span<const uint8_t> worldBytes,
                           std::span<const uint8_t> lightFileBytes, int32_t config, bool reverse,
                           int32_t scheme) {
    int flags = 0;
    if (FindTrackByName(name, flags) < 0) {
        AddSystemLine(msg::TrackUnknown, kColourError);
        return false;
    }
    auto stream = std::make_unique<DataFile>();
    int32_t fileVersion = 0;
    // This call returns null when it succeeds, the reverse of the true that OpenDataFile gives, so
    // any non-null result is a failure.
    if (OpenDataFileFromMemory(*stream, worldBytes.data(), worldBytes.size(), kWorldMagic, fileVersion,
                               kWorldVersion)) {
        AddSystemLine(msg::TrackNotFound, kColourError);
        return false;
    }
    return StartOpening(std::move(stream), fileVersion, lightFileBytes, name, code, false, 0, config, reverse,
                        scheme);
}

bool World::StartOpening(std::unique_ptr<DataFile> stream, int32_t fileVersion,
                         std::span<const uint8_t> lightFileBytes, const char* name, const char* code,
                         bool wantMeshes, int32_t argument, int32_t config, bool reverse, int32_t scheme) {
    if (fileVersion < kOldestWorldVersion) {
        AddSystemLine(msg::TrackObsolete, kColourError);
        return false;
    }
    // Clear replaces both streams and empties lightBytes, so the new stream and bytes can be
    // stored only after it.
    Clear();
    worldStream = std::move(stream);
    lightBytes.assign(lightFileBytes.begin(), lightFileBytes.end());
    CopyName(trackName, name);
    CopyName(fileCode, code);
    version = fileVersion;
    meshFlag = wantMeshes && g_graphicsOn != 0;
    meshArgument = argument;
    // Direction, configuration and light scheme are only wishes here. ReadPaths and
    // ReadLightSchemes bring them into range once the counts are known, and ReadPaths turns the
    // direction into the real state.
    reversed = reverse;
    configuration = config;
    lightScheme = scheme;
    failed = false;
    missingFlagsBit = false;
    // From here on g_world can be a world that is still loading; the loaded flag tells the two
    // apart.
    g_world = this;
    SetProgressText(msg::ProgressPaths);
    loadState = WLS_PATHS;
    return true;
}

// --- Loading ---------------------------------------------------------------------

void World::SetProgressText(const char* text) {
    CopyName(progressText, text);
}

void World::SetProgressPercent(const char* text, int32_t percent) {
    std::snprintf(progressText.data(), progressText.size(), "%s %d%%", text, percent);
}

void World::NextStage(int32_t state, const char* text) {
    loadState = state;
    SetProgressText(text);
}

// The reason goes to the log only; the player sees the damaged-track message with the name. When
// this returns, the streams and vectors the caller was reading into have been emptied, so the
// caller must return false at once and touch none of them.
void World::Refuse(const char* reason) {
    LogF("%s %s (%s)", msg::TrackDamaged, trackName.data(), reason);
    AddSystemLineLatin(msg::TrackDamaged, trackName.data(), kColourError);
    RefuseQuietly();
}

void World::RefuseQuietly() {
    Clear();
    // Set after Clear, together with the idle state, so that further LoadStep calls keep answering
    // LOAD_FAILED.
    failed = true;
    loadState = WLS_IDLE;
    SetProgressText(msg::ProgressLoadFailed);
}

WorldLoadResult World::Finish() {
    SetProgressText(msg::ProgressFinished);
    loadState = WLS_IDLE;
    loaded = true;
    return LOAD_FINISHED;
}

// Runs one stage, or one slice of a long one, and is to be called until it stops returning
// LOAD_CONTINUES. Only objects and textures watch the deadline; the other stages run to their end
// however long they take. The text set on leaving a stage names the next one, so it is on show
// while that stage works.
WorldLoadResult World::LoadStep() {
    const uint32_t deadline = platform::Milliseconds() + g_worldLoadSliceMs;
    // Each stage either refuses the world (and says why) or moves on.
    auto step = [this](bool good, int32_t next, const char* text) {
        // The reader has already put the world into its idle, failed state; moving to the next
        // stage here would undo that.
        if (!good) return LOAD_FAILED;
        NextStage(next, text);
        return LOAD_CONTINUES;
    };
    switch (loadState) {
    case WLS_PATHS:
        return step(ReadPaths(), WLS_COLOURS, msg::ProgressColours);
    case WLS_COLOURS:
        return step(ReadColours(), WLS_DUPLICATORS, msg::ProgressDuplicators);
    case WLS_DUPLICATORS:
        return step(ReadShapes(), WLS_LIGHT_SCHEMES, msg::ProgressLightSchemes);
    case WLS_LIGHT_SCHEMES:
        return step(ReadLightSchemes(), WLS_OBJECTS, msg::ProgressReadingObjects);
    case WLS_OBJECTS:
        if (!ReadObjects(deadline)) return LOAD_FAILED;
        // ReadObjects returning true means only that nothing was damaged. The stage repeats until
        // all declared objects are there, and a world declaring 0 objects passes on in its first
        // call.
        if (ObjectCount() < declaredObjectCount) return LOAD_CONTINUES;
        return step(ReadObjectTail(), WLS_LIGHTING_INFO, msg::ProgressLightingInfo);
    case WLS_LIGHTING_INFO:
        return step(ReadLightingInfo(), WLS_BUMP_TEXTURES, msg::ProgressBumpTextures);
    case WLS_BUMP_TEXTURES:
        BuildBumpMap();
        return step(true, WLS_INIT_COLOURS, msg::ProgressInitColours);
    case WLS_INIT_COLOURS:
        // From here to the map squares the stages do the work of RedoObjectSelection(true) and
        // BuildMapSquares in the same order, spread over several calls. A step added to one
        // sequence belongs in the other too.
        ResetStartLightGroups();
        materials.ComputeAverageColours(CellsHoldFourIndices());
        return step(true, WLS_CHECK_POINTS, msg::ProgressCheckPoints);
    case WLS_CHECK_POINTS:
        CountTimingLines();
        return step(true, WLS_EXTRA_DATA, msg::ProgressExtraData);
    case WLS_EXTRA_DATA:
        UpdateAllBounds(true);
        return step(true, WLS_START_OBJECTS, msg::ProgressStartObjects);
    case WLS_START_OBJECTS:
        SelectObjects();
        return step(true, WLS_MAP_SQUARES, msg::ProgressMapSquares);
    case WLS_MAP_SQUARES:
        BuildMapSquares();
        return step(true, WLS_PATH_INIT, msg::ProgressPathInit);
    case WLS_PATH_INIT:
        ShowGreenLight();
        GetWorldListener().TexturesLoading(*this);
        NextStage(WLS_TEXTURES, "");
        SetProgressPercent(msg::ProgressLoadingTextures, 0);
        cursor = 0;
        return LOAD_CONTINUES;
    case WLS_TEXTURES:
        do {
            // Tested before the first load so that a world without materials passes through; it
            // also keeps the percentage below from dividing by 0.
            if (cursor >= materials.Count()) break;
            GetWorldListener().LoadMaterialTexture(materials.materials[static_cast<size_t>(cursor++)]);
        } while (!PastDeadline(deadline));
        if (cursor < materials.Count()) {
            // With 30 of 120 materials done this shows 25%.
            SetProgressPercent(
                msg::ProgressLoadingTextures,
                RoundToInt(static_cast<float>(cursor) * 100.0f / static_cast<float>(materials.Count())));
            return LOAD_CONTINUES;
        }
        cursor = 0;
        return step(true, WLS_PATH_ADJUST, msg::ProgressPathAdjust);
    case WLS_PATH_ADJUST:
        ComputeTimingNodes();
        GetWorldListener().PathsAdjusted(*this); // the light map, before the meshes that draw with it
        if (!meshFlag) return Finish();
        StartMeshRebuild(meshArgument);
        // StartMeshRebuild answers through loadState: left idle, the load finishes in this same
        // call, otherwise the next call goes on from the state it set.
        return loadState == WLS_IDLE ? Finish() : LOAD_CONTINUES;
    case WLS_MESHES:
        StepMeshGeneration();
        return meshGenerationState != 0 ? LOAD_CONTINUES : Finish();
    default:
        // An idle world: a refused load stays a failure, never "finished".
        if (failed) return LOAD_FAILED;
        SetProgressText(msg::ProgressFinished);
        loadState = WLS_IDLE;
        return LOAD_FINISHED;
    }
}

// Borrows the mesh stage of the loader: LoadStep must be called again until meshGenerationState is
// back at 0, when it reports finished a second time. A world that is still loading, or was
// refused, is left alone.
void World::StartPreloading() {
    if (loadState != WLS_IDLE || !loaded) return;
    SetProgressText(msg::ProgressPreloading);
    loadState = WLS_MESHES;
    meshGenerationState = kMeshStatePreload;
}

bool World::OpenLightFile() {
    int32_t lightVersion = 0;
    // Bytes handed to OpenFromMemory win over the disk. They are kept until ReadLightingInfo has
    // closed the stream. On disk the file goes by the file code, not by the track name.
    if (!lightBytes.empty()) {
        return OpenDataFileFromMemory(*lightStream, lightBytes.data(), lightBytes.size(), kLightFileMagic,
                                      lightVersion, kWorldVersion) == nullptr;
    }
    const std::string path = std::string("data\\wld\\") + fileCode.data() + ".lgh";
    return OpenDataFile(*lightStream, nullptr, path.c_str(), kLightFileMagic, lightVersion, kWorldVersion);
}

// The nodes of an old world's configuration i from its own path file; a
// missing file, or one older than the oldest world, leaves the path without nodes.
bool World::ReadOldPathFile(int32_t i) {
    char path[48];
    // Files count from 1 while i counts from 0: the first configuration of code "abc" reads
    // data\pth\abc1.pth.
    std::snprintf(path, sizeof path, "data\\pth\\%s%d.pth", fileCode.data(), i + 1);
    DataFile stream;
    int32_t fileVersion = 0;
    if (!OpenDataFile(stream, nullptr, path, kOldPathFileMagic, fileVersion, kWorldVersion)) return true;
    if (fileVersion < kOldestWorldVersion) return true;
    // One flag for the whole file tells whether its node records carry echo tables, so each node
    // has to be told before it is read.
    const auto pathFlags = static_cast<uint32_t>(ReadDataI32(stream));
    ReadDataI32(stream); // reserved
    const int32_t count = ReadDataI16(stream);
    ReadDataI16(stream); // reserved
    if (!CountFits(stream, count, 0, kMaxPathNodes, kMinPathNodeBytes)) return false;
    std::vector<PathNode> nodes(static_cast<size_t>(count));
    for (PathNode& node : nodes) {
        if (!node.Read(stream, (pathFlags & PATH_ECHO_TABLES) != 0)) return false;
    }
    return configs[static_cast<size_t>(i)].path.SetNodes(std::move(nodes));
}

bool World::ReadPaths() {
    DataFile& stream = *worldStream;
    for (size_t i = 0; i < kWorldHeaderReservedBytes / 4; ++i) ReadDataI32(stream);
    // The four header bytes are read in one go and judged together, with a single test for a
    // stream that ran out.
    const int32_t count = ReadDataU8(stream);
    const int32_t nameFlags = ReadDataU8(stream);
    const int32_t lightFileFlag = ReadDataU8(stream);
    const int32_t reserved = ReadDataU8(stream);
    // A world without a configuration could select none.
    if (DataFileFailed(stream) || count < 1 || count > kMaxWorldConfigs ||
        (nameFlags & ~kWorldNameFlagLongNames) != 0 || lightFileFlag > 1 || reserved != 0) {
        Refuse("header");
        return false;
    }
    // The player has been shown what is missing, so the world is refused without the damaged-track
    // message on top.
    if (lightFileFlag == 1 && !OpenLightFile()) {
        ShowErrorMessage(msg::LightFileMissing);
        RefuseQuietly();
        return false;
    }
    // With a light file the path records come from there while names and spans stay in the world
    // file, so the loop below moves two streams forward side by side.
    DataFile& pathStream = lightFileFlag == 1 ? *lightStream : stream;
    configs.resize(static_cast<size_t>(count));
    const size_t nameLength = (nameFlags & kWorldNameFlagLongNames) ? kWorldLongConfigName : kWorldShortConfigName;
    for (int32_t i = 0; i < count; ++i) {
        TrackConfig& config = configs[static_cast<size_t>(i)];
        ReadDataBytes(stream, config.name.data(), nameLength);
        if (!config.path.Read(pathStream)) {
            Refuse("path");
            return false;
        }
        config.lightMapSpanA = ReadDataI16(stream);
        config.lightMapSpanB = ReadDataI16(stream);
        if (DataFileFailed(stream)) {
            Refuse("configuration");
            return false;
        }
        // A path that brought its own nodes keeps them, whatever the version.
        if (version < kFirstVersionWithoutOldPaths && !config.path.HasNodes() && !ReadOldPathFile(i)) {
            Refuse("old path file");
            return false;
        }
    }
    // The count is at least 1 here, so the range is valid and SelectedConfig can't be null in the
    // lines below.
    configuration = std::clamp(configuration, 1, count);
    const bool reverse = reversed;
    // ReverseConfig toggles the flag, so it must start from false. If the path can't be driven
    // backwards it stays false and the wish is dropped.
    reversed = false;
    if (reverse && SelectedConfig()->path.IsReversible()) ReverseConfig();
    DrivePath& path = SelectedConfig()->path;
    if (path.HasNodes() && path.IsTimingPath() && path.IsClosedLoop()) {
        // Set by the same three conditions as in BindConfigPaths, because the path information is
        // read at once, long before the objects are selected.
        pathInfoPath = &path;
        ReadPathInfo();
    }
    return true;
}

bool World::ReadColours() {
    DataFile& stream = *worldStream;
    worldFlags = static_cast<uint32_t>(ReadDataI32(stream));
    if (!(worldFlags & kWorldFlagFourIndexCells)) {
        // The bit is set in memory in either case; missingFlagsBit keeps the fact that the file
        // came without it.
        worldFlags |= kWorldFlagFourIndexCells;
        missingFlagsBit = true;
    }
    if (DataFileFailed(stream) || !materials.Read(stream, version, CellsHoldFourIndices())) {
        Refuse("materials");
        return false;
    }
    return true;
}

bool World::ReadShapes() {
    DataFile& stream = *worldStream;
    if (version < kFirstVersionWithoutLightFraction) {
        const float a = ReadDataFloat(stream);
        const float b = ReadDataFloat(stream);
        if (!IsFiniteFloat(a) || !IsFiniteFloat(b)) {
            Refuse("light fraction");
            return false;
        }
        // A b of 0 leaves lightFraction at 0, and the light schemes then keep their own shade
        // values. It also rules out 0 / 0. With a = 4 and b = 3 the percentage is 75 and the
        // fraction 0.75; with a = 10 and b = 4 it is 40, raised to 50.
        if (b != 0) {
            // A percentage of 50 to 100 (a = 0 gives the largest).
            int32_t p = RoundToInt(std::clamp(b * 100.0f / a, 0.0f, 100.0f));
            if (p <= 50) p = 50;
            if (p >= 99) p = 100;
            lightFraction = static_cast<float>(p) * 0.01f;
        }
    } else {
        // Newer files still hold these two words; they must be read past to reach the shape count.
        ReadDataI32(stream);
        ReadDataI32(stream);
    }
    const int32_t count = ReadDataI32(stream);
    if (!CountFits(stream, count, 0, kMaxObjectShapes, kMinShapeBytes)) {
        Refuse("shape count");
        return false;
    }
    shapes.resize(static_cast<size_t>(count));
    for (ObjectShape& shape : shapes) {
        if (!shape.Read(stream, version)) {
            Refuse("shape");
            return false;
        }
        if (shape.revolved) {
            for (int32_t s = 0; s < shape.revolved->sectionCount; ++s) {
                // The materials were read one stage earlier, so a section naming one that doesn't
                // exist can be refused here rather than when the shape is used.
                if (!materials.Find(shape.revolved->sectionArray[s].material)) {
                    Refuse("shape material");
                    return false;
                }
            }
        }
    }
    return true;
}

bool World::ReadLightSchemes() {
    DataFile& stream = *worldStream;
    ReadDataI32(stream); // reserved
    const int32_t count = ReadDataI32(stream);
    if (!CountFits(stream, count, 1, kMaxWorldLightSchemes, kMinLightSchemeBytes)) {
        Refuse("light scheme count");
        return false;
    }
    // Only files of the oldest version take their time and weather from the track table; for the
    // others the row stays -1.
    const int tableRow = version == kOldestWorldVersion ? FindTrackRowByCode(fileCode.data()) : -1;
    lightSchemes.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        LightScheme& scheme = lightSchemes[static_cast<size_t>(i)];
        scheme.oldRecord = static_cast<uint8_t>(ReadDataU8(stream));
        scheme.timeOfDay = static_cast<uint8_t>(ReadDataU8(stream));
        scheme.weather = static_cast<uint8_t>(ReadDataU8(stream));
        scheme.spare = static_cast<uint8_t>(ReadDataU8(stream));
        uint8_t skipped[16];
        // An old record has 12 more bytes before the sky name and 16 after it; the buffer fits the
        // larger piece.
        if (scheme.oldRecord) ReadDataBytes(stream, skipped, 12);
        ReadDataBytes(stream, scheme.skyName.data(), scheme.skyName.size());
        if (scheme.oldRecord) ReadDataBytes(stream, skipped, 16);
        scheme.ambientColour = ReadColourRecord(stream);
        ReadDataI32(stream);
        scheme.lightColour = ReadColourRecord(stream);
        scheme.lightBrightness = ReadDataFloat(stream);
        scheme.ambientBrightness = ReadDataFloat(stream);
        ReadDataI32(stream);
        scheme.sunHeading = ReadDataFloat(stream);
        scheme.sunElevation = ReadDataFloat(stream);
        scheme.shadeValue = ReadDataFloat(stream);
        scheme.fogDistance = ReadDataFloat(stream);
        ReadDataI32(stream);
        scheme.fogColour = ReadColourRecord(stream);
        if (DataFileFailed(stream) || !IsFiniteFloat(scheme.lightBrightness) ||
            !IsFiniteFloat(scheme.ambientBrightness) || !IsWorldRadians(scheme.sunHeading) ||
            !IsWorldRadians(scheme.sunElevation) || !IsFiniteFloat(scheme.shadeValue) ||
            !IsFiniteFloat(scheme.fogDistance)) {
            Refuse("light scheme");
            return false;
        }
        // Rounding follows the range check, so only finite angles reach the integer conversion. A
        // heading of 45.4 degrees becomes 45.
        scheme.sunHeading = WholeDegrees(scheme.sunHeading);
        scheme.sunElevation = WholeDegrees(scheme.sunElevation);
        if (lightFraction != 0 && version < kFirstVersionWithoutLightFraction)
            scheme.shadeValue = lightFraction;
        // Such records get a clear day first, which stays if the track has no row in the table.
        if (version == kOldestWorldVersion && scheme.oldRecord) {
            scheme.oldRecord = 0;
            scheme.timeOfDay = TIME_DAY;
            scheme.weather = WEATHER_CLEAR;
            scheme.spare = 0;
            if (tableRow >= 0) {
                scheme.timeOfDay = TrackTable()[tableRow].weatherTime[static_cast<size_t>(i)];
                scheme.weather = TrackTable()[tableRow].weatherSky[static_cast<size_t>(i)];
            }
        }
        // Tested after the replacement above, so values from the table have to pass as well as
        // those from the file.
        if (scheme.timeOfDay >= kTimeOfDayCount || scheme.weather >= kWeatherCount) {
            Refuse("light scheme name");
            return false;
        }
        // In these older files an overcast sky puts the sun straight overhead. This has to follow
        // the weather replacement, which can change the sky.
        if (version < kFirstVersionWithoutLightFraction && scheme.weather == WEATHER_OVERCAST) {
            scheme.sunHeading = 0;
            scheme.sunElevation = kPi / 2;
        }
    }
    // Every path carries one light-map image per light scheme.
    for (const TrackConfig& config : configs) {
        if (static_cast<int32_t>(config.path.images.size()) != count) {
            Refuse("light-map image count");
            return false;
        }
    }
    lightScheme = std::clamp(lightScheme, 0, count - 1);
    // The object count is read here and not with the objects, as ReadObjects is entered many times
    // and must find the stream at the next object record.
    declaredObjectCount = ReadDataI32(stream);
    if (!CountFits(stream, declaredObjectCount, 0, kMaxWorldObjects, kMinObjectBytes)) {
        Refuse("object count");
        return false;
    }
    objects.reserve(static_cast<size_t>(declaredObjectCount));
    cursor = 0;
    return true;
}

bool World::ReadObjects(uint32_t deadline) {
    DataFile& stream = *worldStream;
    // At least one object per call, then as many as the slice allows.
    do {
        // Covers a count of 0, where the loop body must not read a record at all.
        if (ObjectCount() >= declaredObjectCount) break;
        std::unique_ptr<WorldObject> object = CreateWorldObject(stream, version);
        if (!object) {
            char reason[32];
            // The text is built before Refuse is called, since Refuse empties objects and the
            // number would be lost.
            std::snprintf(reason, sizeof reason, "object %d", ObjectCount());
            Refuse(reason);
            return false;
        }
        objects.push_back(std::move(object));
        cursor = ObjectCount();
    } while (!PastDeadline(deadline));
    return true;
}

bool World::ReadObjectTail() {
    DataFile& stream = *worldStream;
    const int32_t pointCount = ReadDataI32(stream);
    if (!CountFits(stream, pointCount, 0, kMaxCameraZonePoints, kCameraZonePointBytes)) {
        Refuse("camera zone points");
        return false;
    }
    cameraZonePoints.resize(static_cast<size_t>(pointCount));
    for (FixedVec3& point : cameraZonePoints) {
        // The record holds x and y only; the height comes from each triangle's floorHeight.
        point.x = ReadDataI32(stream);
        point.y = ReadDataI32(stream);
    }
    const int32_t triangleCount = ReadDataI32(stream);
    if (!CountFits(stream, triangleCount, 0, kMaxCameraZoneTriangles, kCameraZoneTriangleBytes)) {
        Refuse("camera zone triangles");
        return false;
    }
    cameraZoneTriangles.resize(static_cast<size_t>(triangleCount));
    for (CameraZoneTriangle& triangle : cameraZoneTriangles) {
        for (int32_t& point : triangle.points) point = ReadDataI32(stream);
        triangle.cameraObject = ReadDataI32(stream);
        triangle.floorHeight = ReadDataFloat(stream);
        // All objects exist by now, so the camera index can be checked for its type as well as its
        // range.
        bool good = IsFiniteFloat(triangle.floorHeight) && NamesCameraOrNone(triangle.cameraObject);
        for (int32_t point : triangle.points) good = good && point >= 0 && point < pointCount;
        if (!good) {
            Refuse("camera zone triangle");
            return false;
        }
    }
    for (StartLightGroup& group : startLightGroups) {
        group.onColour = ReadColourRecord(stream);
        // Bit 0 is set whatever the file holds, which matches the default colours.
        group.onColour.flags |= 1;
    }
    ReadDataI32(stream);
    ReadDataI32(stream);
    crowdDensity = ReadDataFloat(stream);
    if (DataFileFailed(stream) || !IsFiniteFloat(crowdDensity)) {
        Refuse("crowd density");
        return false;
    }
    return true;
}

bool World::ReadLightingInfo() {
    const int32_t schemeCount = static_cast<int32_t>(lightSchemes.size());
    for (const auto& object : objects) {
        // The room for every scheme's lighting must exist before the loop below reads into it.
        if (object->IsMeshObject())
            static_cast<MeshWorldObject&>(*object).AllocateSchemeLighting(schemeCount);
    }
    // An open light stream stands just behind the path records that ReadPaths took from it.
    // Without one the lighting follows in the world file.
    DataFile& stream = DataFileIsOpen(*lightStream) ? *lightStream : *worldStream;
    // The data lies scheme by scheme, and within a scheme in object order with mesh objects only.
    // Two schemes with meshes A and B are stored as A0, B0, A1, B1; swapping the loops would mix
    // them up.
    for (int32_t scheme = 0; scheme < schemeCount; ++scheme) {
        for (const auto& object : objects) {
            if (!object->IsMeshObject()) continue;
            auto& mesh = static_cast<MeshWorldObject&>(*object);
            if (!mesh.schemeLighting[static_cast<size_t>(scheme)].Read(stream)) {
                Refuse("lighting");
                return false;
            }
        }
    }
    // Nothing more is read from the files after this point; the later stages work on what is in
    // memory.
    CloseDataFile(*worldStream);
    if (DataFileIsOpen(*lightStream)) CloseDataFile(*lightStream);
    lightBytes.clear();
    // Links are resolved only when the whole list is there, so an object may refer to one that
    // comes after it.
    for (int32_t i = 0; i < ObjectCount(); ++i) {
        if (!objects[static_cast<size_t>(i)]->LinkObjects(*this, i)) {
            char reason[32];
            std::snprintf(reason, sizeof reason, "object %d links", i);
            Refuse(reason);
            return false;
        }
    }
    // ReadPaths could not test these indices because no object had been read then.
    if (!CheckPathObjects()) {
        Refuse("path object index");
        return false;
    }
    cursor = 0;
    return true;
}

bool World::NamesCameraOrNone(int32_t index) const {
    if (index == -1) return true;
    const WorldObject* object = Object(index);
    return object && object->TypeId() == WOT_CAMERA;
}

// Covers every configuration, not just the selected one, so that SelectConfig can switch later
// without checking again. A node's camera may be -1 for none, but a mask entry must name an
// existing object.
bool World::CheckPathObjects() const {
    auto listIsGood = [this](const ObjectMaskList& list) {
        for (const ObjectMaskEntry& entry : list.entries) {
            if (entry.objectIndex < 0 || entry.objectIndex >= ObjectCount()) return false;
        }
        return true;
    };
    auto nodesAreGood = [&](const std::vector<PathNode>& nodes) {
        for (const PathNode& node : nodes) {
            if (!NamesCameraOrNone(node.camera)) return false;
            for (const ObjectMaskList& list : node.masks) {
                if (!listIsGood(list)) return false;
            }
        }
        return true;
    };
    for (const TrackConfig& config : configs) {
        for (const ObjectMaskList& list : config.path.initialMasks) {
            if (!listIsGood(list)) return false;
        }
        if (!nodesAreGood(config.path.nodes) || !nodesAreGood(config.path.secondNodes)) return false;
    }
    return true;
}

namespace {

// The world's object probe limited to the configuration of `mask`, so curved
// timing surfaces report their line.
PathProbe ConfigurationProbe(uint32_t mask) {
    // The mask is a global that holds for one probe. It goes back to 0 and not to its former
    // value, so probes made this way must not be nested.
    return [mask](const FixedVec3& point, const FixedVec3& vector, ProbeRecord& record) {
        g_probeConfigMask = mask;
        const bool hit = ProbeWorldObjects(point, vector, record);
        g_probeConfigMask = 0;
        return hit;
    };
}

RubberShading CurrentRubberShading() {
    return {g_graphicsOn != 0, g_settings.rubberDark};
}

} // namespace

// Needs the timing lines counted, the paths bound and the map squares built, which is why LoadStep
// and SelectConfig call it late. The context only borrows the probe, a local that lives until the
// call returns.
void World::ComputeTimingNodes() {
    TrackConfig* config = SelectedConfig();
    if (!config) return;
    const PathProbe probe = ConfigurationProbe(ConfigMaskBit());
    PathTimingContext context;
    context.probe = &probe;
    context.timingPath = timingPath == &config->path;
    context.reversed = reversed;
    context.timingLineCount = timingLineCount;
    context.shading = CurrentRubberShading();
    config->path.ComputeTimingNodes(context);
}

// Probes the ground for a single node with the same configuration limit and shading as
// ComputeTimingNodes.
void World::PlaceRubberPoints(PathNode& node) {
    if (!SelectedConfig()) return;
    const PathProbe probe = ConfigurationProbe(ConfigMaskBit());
    node.ProbeGround(&probe, nullptr, CurrentRubberShading());
}

// --- Configurations and light schemes ----------------------------------------------

TrackConfig* World::SelectedConfig() {
    // Configurations count from 1: number 3 is configs[2]. Null covers a world without
    // configurations, so callers outside loading must test for it.
    if (configuration < 1 || configuration > static_cast<int32_t>(configs.size())) return nullptr;
    return &configs[static_cast<size_t>(configuration - 1)];
}

const TrackConfig* World::SelectedConfig() const {
    return const_cast<World*>(this)->SelectedConfig();
}

FollowerWorld World::FollowerContext() const {
    FollowerWorld context;
    context.path = configPath;
    context.configSelected = SelectedConfig() != nullptr;
    context.lightSchemeCount = static_cast<int32_t>(lightSchemes.size());
    context.objectCount = ObjectCount();
    context.layoutObjectCount = layoutObjectCount;
    return context;
}

void World::SelectConfig(int32_t n, bool reverse) {
    const int32_t count = static_cast<int32_t>(configs.size());
    // The inner max keeps the range valid when there are no configurations.
    n = std::clamp(n, 1, std::max(count, 1));
    if (n == configuration && reverse == reversed) return;
    // ReverseConfig works on the selected configuration, so the old path must be turned forward
    // again before the number changes; otherwise it would stay reversed in memory while the flag
    // spoke of the new one.
    if (reversed) ReverseConfig();
    ResetStartLightGroups();
    configuration = n;
    if (reverse && SelectedConfig() && SelectedConfig()->path.IsReversible()) ReverseConfig();
    // With false the bounds of mesh objects are kept as they are; the others are worked out again.
    RedoObjectSelection(false);
    BuildMapSquares();
    if (SelectedConfig()) {
        ReadPathInfo();
        ComputeTimingNodes();
    }
}

// Turns the selected path round in place and toggles the flag with it, so a second call brings
// back the forward direction. Path and flag must only change together.
void World::ReverseConfig() {
    TrackConfig* config = SelectedConfig();
    if (!config) {
        reversed = false;
        return;
    }
    if (!config->path.IsReversible()) return;
    config->path.Reverse(config->lightMapSpanA * config->lightMapSpanB);
    reversed = !reversed;
}

// The four pointers form a ladder: a path with nodes, then a timing path, then a closed one, each
// set only if the step before it held. A non-null timingPath therefore implies that pathWithNodes
// is set too. They point into configs.
void World::BindConfigPaths() {
    TrackConfig* config = SelectedConfig();
    configPath = config ? &config->path : nullptr;
    pathWithNodes = timingPath = pathInfoPath = nullptr;
    if (!configPath || !configPath->HasNodes()) return;
    pathWithNodes = configPath;
    if (!configPath->IsTimingPath()) return;
    timingPath = configPath;
    // A timing path that is no closed loop is driven once: such a race is one
    // lap long. The race length is set here once the race sessions exist.
    if (configPath->IsClosedLoop()) pathInfoPath = configPath;
}

void World::SelectLightScheme(int32_t index) {
    if (lightSchemes.empty()) return;
    index = std::clamp(index, 0, static_cast<int32_t>(lightSchemes.size()) - 1);
    // An unchanged choice doesn't reach the listener. For a real change the new index is stored
    // first, so the listener already sees it.
    if (index == lightScheme) return;
    lightScheme = index;
    GetWorldListener().LightSchemeSelected(*this);
}

void World::GetLightSchemeName(char* buffer, int32_t index) const {
    // The buffer must have room for 32 characters. It is cleared first, so an index out of range
    // leaves an empty name.
    constexpr size_t kSize = 32;
    std::memset(buffer, 0, kSize);
    if (index < 0 || index >= static_cast<int32_t>(lightSchemes.size())) return;
    const LightScheme& scheme = lightSchemes[static_cast<size_t>(index)];
    FormatLightSchemeName(buffer, kSize, scheme.timeOfDay, scheme.weather);
}

void FormatLightSchemeName(char* buffer, size_t size, uint8_t timeOfDay, uint8_t weather) {
    // The name lookups don't check their index, so a value past the last name is brought down to
    // the last one here.
    const char* sky = WeatherName(std::min<uint8_t>(weather, kWeatherCount - 1));
    const char* time = TimeOfDayName(std::min<uint8_t>(timeOfDay, kTimeOfDayCount - 1));
    // A language whose nouns come before their adjectives names the time first.
    const bool nounFirst = msg::NounAdjectiveOrder[0] == 'n';
    std::snprintf(buffer, size, "%s %s", nounFirst ? time : sky, nounFirst ? sky : time);
}

void World::CountTimingLines() {
    timingLineCount = 0;
    const uint32_t bit = 1u << (configuration & 31);
    for (const auto& object : objects) {
        if (object->TypeId() != WOT_CURVED_SURFACE || !object->InConfiguration(bit)) continue;
        timingLineCount =
            std::max<int32_t>(timingLineCount, static_cast<const CurvedSurfaceObject&>(*object).timingLine);
    }
}

void World::UpdateAllBounds(bool all) {
    for (const auto& object : objects) {
        if (all || !object->IsMeshObject()) object->UpdateBounds();
    }
}

// Repeats the derived steps in the order of loading but leaves the map squares to the caller, as
// SelectConfig does right after it.
void World::RedoObjectSelection(bool all) {
    ResetStartLightGroups();
    materials.ComputeAverageColours(CellsHoldFourIndices());
    CountTimingLines();
    UpdateAllBounds(all);
    SelectObjects();
}

int32_t World::GetCheckpointCount() const {
    // A layout whose markers form a timed course replaces the track's lines.
    return g_layout.markers.timingLineCount > 0 ? g_layout.markers.timingLineCount : timingLineCount;
}

bool World::IsMostlyUnpaved() const {
    // The limit is 0.7 and not half, so a path that is 0.6 paved already counts as unpaved.
    // Without a timing path the answer is false.
    return timingPath && timingPath->pavedFraction < 0.7f;
}

const char* World::GetConfigName() const {
    // The track table's name comes before the one stored in the file. The pointer may lead into
    // the configuration itself, so it must not be kept past the next load.
    const int row = FindTrackIndex(trackName.data());
    if (row >= 0) {
        const TrackTableEntry& entry = TrackTable()[row];
        if (configuration >= 1 && configuration <= entry.configCount) {
            return *entry.configNames[static_cast<size_t>(configuration - 1)];
        }
    }
    if (const TrackConfig* config = SelectedConfig()) return config->name.data();
    return msg::UnknownConfigName;
}

// --- Bump map ------------------------------------------------------------------------

void World::BuildBumpMap() {
    // A smooth falloff from 1 at the centre to 0 at the radius.
    FixedCubic falloff;
    falloff.SetHermite(kFixedOne, 0, 0, 0);
    auto falloffAt = [&falloff](int32_t t) {
        const int32_t t2 = FixedMul(t, t);
        const int32_t t3 = FixedMul(t2, t);
        return FixedMul(falloff.a, t3) + FixedMul(falloff.b, t2) + FixedMul(falloff.c, t) + falloff.d;
    };
    // Takes the shorter way round a side of 256, so bumps reach across the edges and the map
    // repeats without a seam: a bump at 250 seen from 5 gives 245, which becomes -11.
    auto wrap = [](int32_t d) { return d < -128 ? d + 256 : (d > 127 ? d - 256 : d); };
    const int64_t radiusSquared = int64_t{bumpRadius} * bumpRadius;
    for (int32_t y = 0; y < kBumpMapSize; ++y) {
        for (int32_t x = 0; x < kBumpMapSize; ++x) {
            int32_t height = 0;
            // Every cell starts the sequence afresh and so meets the same bumps without a stored
            // list. With a seed of 0 the draws are 1, 6 and 31: the first bump has height -31 and
            // sits at 0, 0.
            uint32_t s = static_cast<uint32_t>(bumpSeed);
            for (int32_t bump = 0; bump < bumpCount; ++bump) {
                s = (s * 5 + 1) & 0xFFFF;
                const int32_t h = static_cast<int32_t>(s % 65) - 32;
                s = (s * 5 + 1) & 0xFFFF;
                const int32_t dx = wrap(static_cast<int32_t>(s / 256) - x);
                s = (s * 5 + 1) & 0xFFFF;
                const int32_t dy = wrap(static_cast<int32_t>(s / 256) - y);
                const int64_t d2 = int64_t{dx} * dx + int64_t{dy} * dy;
                // All three draws are taken before a far bump is skipped, or the bumps after it
                // would shift. A radius of 0 skips every bump, which also keeps the division below
                // from dividing by 0.
                if (d2 >= radiusSquared) continue;
                // The falloff runs on the squared distance, so no root is needed. At half the
                // radius t is 0.25 and the falloff about 0.84, so a height of 20 adds 16 after
                // truncation.
                const auto t = static_cast<int32_t>(d2 * kFixedOne / radiusSquared);
                // The sum is limited after each bump and not once at the end, so the order of the
                // bumps affects the result. The limit also keeps it within an int8_t.
                height = std::clamp(height + h * falloffAt(t) / kFixedOne, -32, 32);
            }
            bumpMap[static_cast<size_t>(y * kBumpMapSize + x)] = static_cast<int8_t>(height);
        }
    }
    for (int32_t i = 0; i < kBumpMapSize; ++i) {
        // One full wave over the table: 0 at the start, 32 after a quarter, 64 half way and back
        // down towards 0.
        const double angle = 2.0 * 3.14159265358979323846 * i / kBumpMapSize;
        bumpWave[static_cast<size_t>(i)] = static_cast<uint8_t>(RoundToInt((1.0 - dmath::Cos(angle)) * 32.0));
    }
}

} // namespace qv
