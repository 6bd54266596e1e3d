// The world: the loaded track environment, one at a time, reached through
// g_world.
//
// It holds the track's configurations (each with its driving path), the
// materials, the object shapes, the light schemes, every world object (track
// objects first, layout-added objects after them), the start places and
// areas, the map squares and the bump map. A world is opened from its .wld
// file (plus an optional .lgh file and, for old worlds, per-configuration .pth
// files) and then loaded in stages: the screens that show loading progress
// call LoadStep once per frame until it reports the end. Reading objects and
// loading textures are sliced so a frame never spends more than the load
// slice on them.
//
// A world file that is damaged in any way (a count, an index or a size that
// cannot be right, a float that is not finite, a stream that runs out) is
// refused with a message: the load ends as failed, the world is cleared and
// nothing of it stays. The formats are in docs/world-format.md.
//
// Main thread only.
#pragma once

#include "core/colours.h"
#include "core/data_file.h"
#include "core/fixed_point.h"
#include "core/float_math.h"
#include "gfx/track_materials.h"
#include "world/drive_path.h"
#include "world/object_shape.h"
#include "world/path_follower.h"
#include "world/world_object.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class AreaObject;
class CarObject;
class Mesh;
struct DepthNode;
struct FigureModelTable;
struct LayoutCircle;
struct LayoutMarkerModel;
struct Material;
class PlacedObject;
struct RaceState;
class StartGridObject;

inline constexpr char kWorldMagic[] = "KXWORL";
inline constexpr char kLightFileMagic[] = "KXLGHT";
inline constexpr char kOldPathFileMagic[] = "KXPATH";
inline constexpr int32_t kOldestWorldVersion = 250;
inline constexpr int32_t kWorldVersion = 251; // the newest version read
// The header: 48 reserved bytes, the configuration count, the name flags (bit 0:
// 32-character names), the light file flag and a reserved byte.
inline constexpr size_t kWorldHeaderReservedBytes = 48;
inline constexpr uint8_t kWorldNameFlagLongNames = 0x01;
inline constexpr size_t kWorldShortConfigName = 16;
inline constexpr size_t kWorldLongConfigName = 32;

inline constexpr int32_t kMaxWorldConfigs = 15;     // the count byte of a world must be below 16
inline constexpr int32_t kMaxWorldLightSchemes = 4; // as many as a row of the track table names
inline constexpr int32_t kMaxObjectShapes = 32767;  // shape indices are signed 16-bit
inline constexpr int32_t kMaxCameraZonePoints = 256;
inline constexpr int32_t kMaxCameraZoneTriangles = 256;
inline constexpr int32_t kStartListSize = 32;
inline constexpr int32_t kMaxStartLights = 16;
inline constexpr int32_t kMaxSpeedLimitAreas = 8;
inline constexpr int32_t kMaxCameraAreas = 16;
inline constexpr int32_t kMapSquaresPerSide = 16;
inline constexpr int32_t kMapSquareCount = kMapSquaresPerSide * kMapSquaresPerSide;
inline constexpr int32_t kMinMapSquareSize = 10 * kFixedOne; // 10 m
inline constexpr int32_t kBumpMapSize = 256;

// Options of World::GetStartPlace.
inline constexpr uint32_t kStartPlacePlain = 0x01;    // the track's own place, whatever the layout
inline constexpr uint32_t kStartPlaceAddedCar = 0x02; // a car joins a running session

// The load slice in milliseconds: 50, raised to 100 by the intro screen while
// it loads its track.
extern uint32_t g_worldLoadSliceMs;

// Load states: the stage that runs next. Each stage's progress text names it.
enum WorldLoadState : int32_t {
    WLS_IDLE = 0,
    WLS_PATHS = 1,
    WLS_COLOURS = 2,
    WLS_DUPLICATORS = 3,
    WLS_LIGHT_SCHEMES = 4,
    WLS_OBJECTS = 5,
    WLS_LIGHTING_INFO = 6,
    WLS_BUMP_TEXTURES = 7,
    WLS_INIT_COLOURS = 8,
    WLS_CHECK_POINTS = 9,
    WLS_EXTRA_DATA = 10,
    WLS_START_OBJECTS = 11,
    WLS_MAP_SQUARES = 12,
    WLS_PATH_INIT = 13,
    WLS_TEXTURES = 14,
    WLS_PATH_ADJUST = 15,
    WLS_MESHES = 16,
};

// What one load step reports. Callers keep stepping while it is
// LOAD_CONTINUES; both other results end the load.
enum WorldLoadResult : int32_t {
    LOAD_CONTINUES = 0,
    LOAD_FINISHED = 1,
    LOAD_FAILED = 2, // the world was refused and cleared; no track is loaded
};

// Mesh-generation states (world/mesh_generation.cpp): 0 idle, 1 the light
// scheme, 2 the own meshes freed, 3 world meshes merged, 4 the objects left
// out build their own meshes, 5 the preload list, 6 the preload itself.
inline constexpr int32_t kMeshStateIdle = 0;
inline constexpr int32_t kMeshStateRebuild = 1;
inline constexpr int32_t kMeshStateFreeOwnMeshes = 2;
inline constexpr int32_t kMeshStateMerge = 3;
inline constexpr int32_t kMeshStateOwnMeshes = 4;
inline constexpr int32_t kMeshStatePreload = 5;
inline constexpr int32_t kMeshStatePreloading = 6;

// World meshes: the static objects merged by material (scene/world_meshes.h).
inline constexpr int32_t kMaxWorldMeshes = 128;
inline constexpr int32_t kMeshLodPasses = 4;
// Textures named for the preload at the end of generation.
inline constexpr int32_t kMaxPreloadTextures = 384;
inline constexpr size_t kPreloadNameLength = 23; // characters, as the list keeps them

// World flags.
inline constexpr uint32_t kWorldFlagFourIndexCells = 0x08; // colour cells hold four palette indices

struct TrackConfig {
    std::array<char, 33> name{}; // 16 or 32 characters read, the rest zero
    DrivePath path;
    int32_t lightMapSpanA = 24; // their product turns the light-map images when the path is reversed
    int32_t lightMapSpanB = 6;
};

enum TimeOfDay : uint8_t {
    TIME_DAWN,
    TIME_SUNRISE,
    TIME_MORNING,
    TIME_DAY,
    TIME_AFTERNOON,
    TIME_SUNSET,
    TIME_DUSK,
    TIME_NIGHT,
};
inline constexpr int32_t kTimeOfDayCount = 8;

enum Weather : uint8_t {
    WEATHER_CLEAR,
    WEATHER_CLOUDY,
    WEATHER_OVERCAST,
};
inline constexpr int32_t kWeatherCount = 3;

struct LightScheme {
    uint8_t oldRecord = 0; // non-zero in records of the old layout
    uint8_t timeOfDay = TIME_DAY;
    uint8_t weather = WEATHER_CLEAR;
    uint8_t spare = 0;
    std::array<char, 16> skyName{};
    RgbColour ambientColour;
    RgbColour lightColour;
    float lightBrightness = 0;
    float ambientBrightness = 0;
    float sunHeading = 0;   // radians, a whole number of degrees
    float sunElevation = 0; // radians, a whole number of degrees
    float shadeValue = 0;   // the renderer uses its reciprocal
    float fogDistance = 0;  // metres
    RgbColour fogColour;
};

// One of the four start-light groups: red 1, red 2, red 3, green.
struct StartLightGroup {
    RgbColour offColour;
    RgbColour onColour;                         // flags bit 0: drawn unlit
    std::array<RgbColour*, 4> lightMaterials{}; // the model colours this group sets
};
inline constexpr int32_t kStartLightGroups = 4;
inline constexpr int32_t kStartLightGreen = 4; // the phase once the lights are green
inline constexpr int32_t kStartLightGreenGroup = 3;

struct CameraZoneTriangle {
    std::array<int32_t, 3> points{}; // indices into the camera zone points
    int32_t cameraObject = -1;       // a camera object's index, or -1
    float floorHeight = 0;           // metres
};

struct MapSquare {
    uint16_t solidCount = 0;
    uint16_t roundCount = 0;
    int32_t solidFirst = 0; // index of the first entry in the square object array
    int32_t roundFirst = 0;
};

struct MoverNode {
    MoverNode* next = nullptr;
    WorldObject* object = nullptr; // null: free
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- Opening and loading ---------------------------------------------------

    // Opens data\wld\<track name>.wld and starts the staged load; the world
    // becomes the current one. False, with a message line, when the track is
    // not in the built-in table, its file is missing or unreadable, or it is
    // older than version 250. The file code names the .lgh, .pth and .trs files.
    bool Open(const char* trackName, const char* fileCode, bool meshFlag, int32_t meshArgument,
              int32_t configuration, bool reversed, int32_t lightScheme);
    // The same over a world file (and a light file, empty for none) held in
    // memory; the other files are still looked for on disk.
    bool OpenFromMemory(const char* trackName, const char* fileCode, std::span<const uint8_t> worldBytes,
                        std::span<const uint8_t> lightBytes, int32_t configuration, bool reversed,
                        int32_t lightScheme);
    // Runs the next stage (or a slice of it).
    WorldLoadResult LoadStep();

    // The file stages (1 to 15) are running.
    bool IsLoading() const { return loadState >= WLS_PATHS && loadState <= WLS_PATH_ADJUST; }
    // World meshes are being generated after the file stages (or preloaded).
    bool IsGeneratingMeshes() const { return loadState == WLS_MESHES; }
    // A track is loaded and ready: its load ended without failing.
    bool IsLoaded() const { return loadState == WLS_IDLE && loaded; }
    // The last load was refused: the world is empty.
    bool LoadFailed() const { return failed; }
    WorldLoadState LoadState() const { return static_cast<WorldLoadState>(loadState); }

    // On an idle loaded world: "Preloading" and mesh generation from its
    // preload state.
    void StartPreloading();
    // Mesh generation (world/mesh_generation.cpp): the light scheme, the
    // track's static objects merged into world meshes LOD pass by LOD pass,
    // the objects left out with meshes of their own, then the textures
    // preloaded, in slices of the load slice; "Rebuilding", "Generating",
    // "Preloading", "FINISHED". The graphics are the scene's, through the
    // world's listener (world/world_listener.h).
    void StartMeshRebuild(int32_t argument);
    void StepMeshGeneration();
    // The preload list: the used materials' textures, every shape model's
    // textures but the sky and environment, one leaf picture per leaf kind of
    // the trees.
    void BuildPreloadList();
    // Adds a name once (case-blind); an empty name is skipped, and past 384
    // names "Too many textures" is shown instead.
    void AddPreloadTexture(std::string_view name);
    // One world mesh of the current LOD pass from the cursor on (the scene's,
    // scene/world_meshes.cpp).
    void BuildNextWorldMesh();
    // Destroys the world meshes (those of the mesh registry's generation they
    // were built in) and clears every object's links into them.
    void FreeWorldMeshes();
    // The world mesh a mesh object's LOD links to, or null (none, or the
    // meshes went with the graphics).
    Mesh* WorldMeshOf(int32_t index) const;
    void SetProgressText(const char* text);
    // "<text> <percent>%".
    void SetProgressPercent(const char* text, int32_t percent);
    const char* ProgressText() const { return progressText.data(); }

    // --- Configurations and light schemes --------------------------------------

    // Switches to configuration n (clamped to 1..count) and its direction,
    // rebuilding what depends on them when they changed.
    void SelectConfig(int32_t configuration, bool reversed);
    void SelectLightScheme(int32_t index);
    // "<weather> <time of day>" into a 32-byte buffer; zeroed for an index outside the schemes.
    void GetLightSchemeName(char* buffer, int32_t index) const;
    // Turns the selected configuration's path the other way round (or back).
    void ReverseConfig();
    void BindConfigPaths();
    void CountTimingLines();
    void UpdateAllBounds(bool all);
    void RedoObjectSelection(bool all);
    // The timing lines (the finish and the checkpoints): the layout's when its
    // markers form a timed course, else the track's.
    int32_t GetCheckpointCount() const;
    bool IsMostlyUnpaved() const;
    // What a path follower needs of the world.
    FollowerWorld FollowerContext() const;
    const char* GetConfigName() const;
    // The mask bit of the selected configuration and direction.
    uint32_t ConfigMaskBit() const { return ConfigurationMaskBit(configuration, reversed); }
    TrackConfig* SelectedConfig();
    const TrackConfig* SelectedConfig() const;
    // Cells of the material colour grids hold four palette indices.
    bool CellsHoldFourIndices() const { return !missingFlagsBit; }

    // --- Path info files (world/path_info.cpp) ----------------------------------

    // data\knw\<file code><configuration>[R].trs of the selected configuration.
    void FormatPathInfoName(char* buffer, size_t size) const;
    void ReadPathInfo();
    void WritePathInfo() const;
    // Places a node's rubber points on the selected configuration's surface
    // again (after learning moved them).
    void PlaceRubberPoints(PathNode& node);

    // --- Objects ---------------------------------------------------------------

    int32_t ObjectCount() const { return static_cast<int32_t>(objects.size()); }
    // The object of an index, or null outside the list.
    WorldObject* Object(int32_t index) const;
    // The shape of an index, or null outside the table.
    const ObjectShape* Shape(int32_t index) const;
    // Deletes object i; the last object takes its slot. False, changing
    // nothing, for an index outside the list, for a track object while
    // layout objects exist and for a panel a surface or linked panel is built on.
    bool DeleteObject(int32_t index, bool resetCars);
    void RemoveObjectFromMaskLists(int32_t index, bool resetCars);
    void SwapObjectInMaskLists(int32_t a, int32_t b);
    void AddObjectToMaskLists(int32_t index, bool resetCars);
    // Every added object, the circles and the markers.
    void RemoveLayoutObjects();

    // --- Start places and areas ------------------------------------------------

    void SelectObjects();
    void PickStartObject(PlacedObject& object);
    int32_t GetStartPlaceCount() const;
    // Start place n (from 0): position (z = 0) and heading in radians. A
    // layout's start position takes place 0, and any place with
    // kStartPlaceAddedCar; the other places are then pit places, and
    // `plainPosition` receives the place the track itself gives.
    void GetStartPlace(FixedVec3& position, float& heading, int32_t n, uint32_t options = 0,
                       FixedVec3* plainPosition = nullptr) const;
    // Pit place n, or the plain start place n when the track has none. Given
    // a car's follower and a timing path, the follower is located there
    // (unless `located`) and the place faces along the path, turned 30
    // degrees away from the side it lies on, unless it keeps its own heading.
    // True when the car's follower was placed by the world.
    bool GetPitPlace(FixedVec3& position, float& heading, int32_t n, PathFollower* carFollower = nullptr,
                     bool located = false) const;
    int32_t GetLowestSpeedLimit() const;
    AreaObject* FindSpeedLimitArea(int32_t px, int32_t py) const;
    AreaObject* FindCameraArea(int32_t px, int32_t py) const;
    // The camera object of the highest camera zone triangle under p whose
    // floor is below p's height; -1 for none.
    int32_t FindCameraZone(const FixedVec3& p) const;
    // Every start-light group off, with no light materials (they are picked again).
    void ResetStartLightGroups();
    // --- Start lights (world/start_lights.cpp) ------------------------------------

    // The start lights of a race about to start (all off, the countdown to
    // green at the race's start-light seconds), or, without a race, green.
    // Either way the air is still until the race seeds set the wind.
    void InitStartLights(RaceState* race);
    // Shortens the countdown to the first red light by a draw of the race's
    // random sequence (0 to 2999 ms, at most what is left of it); green still
    // comes at the race's start-light seconds. Only for a race with laps, not
    // qualifying, without a layout start and on a closed timing path.
    void RandomiseStartDelay(const RaceState& race);
    // One 10 ms physics step of the wind's drift, then of the start lights.
    void StepWind(RaceState* race);
    // One 10 ms step of the light sequence: red 1, 2 and 3 a second apart,
    // then green at the start-light seconds.
    void StepStartLights(RaceState* race);
    // Green: the false-start flag cleared and, with a race, every car's
    // start timing prepared.
    void ShowGreenLight(RaceState* race = nullptr);
    void AllStartLightsOff();

    // --- Figures (world/figures.cpp) ----------------------------------------------

    // Figure graphics built: every human figure takes its place and skin and
    // every crowd fills its row, drawing from the figures' own sequence
    // seeded for this track and configuration.
    void BuildFigures(const FigureModelTable& table);
    // The figures built from the driver bodies (with bones for the crowds)
    // and the figure poses; released first when built before (the scene's,
    // scene/figure_graphics.cpp).
    void BuildObjectGraphics();
    void ReleaseObjectGraphics();
    // Figure graphics released.
    void FreeFigures();

    // --- Map squares and movers ------------------------------------------------

    // Numbers the objects (WorldObject::index) and lists them in the squares.
    void BuildMapSquares();
    // The squares a circle (16.16 centre and radius) covers, clamped to the
    // grid; false when it misses the grid.
    bool GetSquareRange(int32_t& firstColumn, int32_t& lastColumn, int32_t& firstRow, int32_t& lastRow,
                        int32_t cx, int32_t cy, int32_t radius) const;
    // The squares a mover's body sphere covers; false without a body or off the grid.
    bool GetMoverSquareRange(const PlacedObject& object, int32_t& firstColumn, int32_t& lastColumn,
                             int32_t& firstRow, int32_t& lastRow) const;
    std::span<WorldObject* const> SolidObjects(int32_t square) const;
    std::span<WorldObject* const> RoundObjects(int32_t square) const;
    // Gives every placed object of a movable shape in the selected
    // configuration a resting body; those that touch the grid become movers,
    // listed in the squares their bodies cover. Returns the mover count (0 on
    // a host without its own game).
    int32_t RebuildMoverSquares();
    // Frees every placed object's body and empties the mover lists.
    void ClearMoverSquares();
    // Empties the mover lists and the game's physics list and builds both again.
    void RefreshMovers();
    // The squares a mover's body covers take it in or let it go: when it
    // comes to rest and when it wakes.
    void AddMoverToSquares(PlacedObject& object);
    void RemoveMoverFromSquares(PlacedObject& object);
    bool MoverTouchesGrid(const PlacedObject& object) const;
    // A pool of `size` free mover list nodes (RebuildMoverSquares sizes it).
    void AllocateMoverPool(int32_t size);
    // Links the object into square (column, row)'s mover list; false when the
    // pool has no free node (its size rules that out for the world's callers).
    bool AddMoverToSquare(int32_t column, int32_t row, WorldObject* object);
    void RemoveMoverFromSquare(int32_t column, int32_t row, WorldObject* object);
    const MoverNode* MoverList(int32_t column, int32_t row) const;

    // Frees the previous track's contents: objects, shapes, configurations,
    // light schemes, materials, squares and movers, and every list into them.
    void Clear();

    // --- Services of the scene (scene/world_scene.cpp) ----------------------------

    // The selected scheme's sky picture as the sky material, its sky-mapped
    // second form and the "<sky>_E" environment texture (graphics only).
    void LoadSkyTextures();
    // A sky material of the world's own (not the plain white or the default one).
    bool HasOwnSkyTexture() const;
    // Sky textures, then the selected scheme's light into the camera: sun and
    // ambient colours and levels, the sun direction, the environment turn and
    // the ground colour lit from material 0. A world without schemes only
    // loads its sky textures.
    void ApplyLightScheme(bool rebuild);
    void SetStartLightGroup(int32_t group, bool on);
    // Rebuilds the graphics that depend on the light scheme.
    void ReloadSchemeGraphics();
    // Frees every object shape's drawable, and every mesh object's own mesh.
    void FreeShapeMeshes();
    void FreeObjectMeshes();
    // One restricted area's marker model, placed by `transform` (scene/layout_markers.cpp).
    void DrawLayoutAreaMarker(const FixedTransform& transform, const LayoutCircle& circle);
    // Queues a car's second pass in the alpha pass's depth-sorted buckets; null when the sort is full.
    DepthNode* QueueSortedCar(CarObject* car, int32_t key);

    void BuildBumpMap();

    // --- The record ------------------------------------------------------------

    // Identity.
    std::array<char, 32> trackName{};
    std::array<char, 3> fileCode{};
    std::array<char, 64> progressText{};

    // Load control (the state itself is private: ask IsLoading, IsLoaded...).
    int32_t cursor = 0;
    int32_t version = 0;
    bool meshFlag = false;
    int32_t meshArgument = 0;
    bool missingFlagsBit = false;
    int32_t meshGenerationState = 0;
    // World meshes, "World<n>", and where the generation stands.
    std::array<Mesh*, kMaxWorldMeshes> worldMeshes{};
    int32_t worldMeshCount = 0;
    uint32_t worldMeshGeneration = 0; // the mesh registry's generation they were built in
    int32_t meshLodPass = 0;
    bool placedObjectsMerged = false; // this LOD pass visited the placed objects
    bool lodPassFinished = false;     // ... and every curved surface
    std::vector<std::string> preloadTextures;
    // What the last generation did: meshes built, their triangles, slices taken.
    int32_t generatedMeshes = 0;
    int32_t generatedTriangles = 0;
    int32_t generationSlices = 0;
    // Sky and environment materials of the selected scheme (none without graphics).
    Material* skyMaterial = nullptr;
    Material* skySphereMaterial = nullptr; // the same picture, sky-mapped
    Material* environmentMaterial = nullptr;
    // The restricted areas' marker models, marshal kinds 1..3 (scene/layout_markers.h):
    // loaded when one is first drawn, none where a model could not be read.
    std::array<std::shared_ptr<LayoutMarkerModel>, 3> markerModels{};
    bool markerModelsLoaded = false;
    // Open from Open to the end of the lighting stage.
    std::unique_ptr<DataFile> worldStream = std::make_unique<DataFile>();
    std::unique_ptr<DataFile> lightStream = std::make_unique<DataFile>();
    std::vector<uint8_t> lightBytes; // a light file given in memory

    float gravity = -9.81f;

    // Configurations.
    int32_t configuration = 1; // 1-based; 0 none
    bool reversed = false;
    std::vector<TrackConfig> configs;
    DrivePath* configPath = nullptr;
    DrivePath* pathWithNodes = nullptr;
    DrivePath* timingPath = nullptr;
    DrivePath* pathInfoPath = nullptr;

    uint32_t worldFlags = 0;
    TrackMaterialTable materials;
    int32_t timingLineCount = 0;
    float crowdDensity = 0.5f;
    FixedVec3 centre;
    int32_t extent = 0;
    float lightFraction = 0;

    // Start objects and areas (rebuilt by SelectObjects).
    StartGridObject* startGrid = nullptr;
    std::array<PlacedObject*, kStartListSize> startPlaces{};
    std::array<PlacedObject*, kStartListSize> pitPlaces{};
    std::array<PlacedObject*, kStartListSize> pitBoxes{};
    int32_t startPlaceCount = 0;
    int32_t pitPlaceCount = 0;
    int32_t pitBoxCount = 0;
    std::array<PlacedObject*, kMaxStartLights> startLights{};
    int32_t startLightCount = 0;
    int32_t startLightShape = -1; // -1 none yet, -2 conflicting shapes
    std::array<StartLightGroup, kStartLightGroups> startLightGroups{};
    int32_t startLightPhase = kStartLightGreen;
    uint32_t startLightClock = 0;  // ms, +10 a physics step from the race start
    uint32_t startLightTarget = 0; // ms of that clock at which the next light changes
    int32_t startLightDelay = 0;   // ms taken off the countdown, added back before green
    FloatMat3 defaultStartMatrix;
    std::array<AreaObject*, kMaxSpeedLimitAreas> speedLimitAreas{};
    int32_t speedLimitAreaCount = 0;
    int32_t speedLimitCentreX = 0;
    int32_t speedLimitCentreY = 0;
    float speedLimitRadiusSquared = 0; // m²
    std::array<AreaObject*, kMaxCameraAreas> cameraAreas{};
    int32_t cameraAreaCount = 0;

    // Light schemes.
    int32_t lightScheme = 0;
    std::vector<LightScheme> lightSchemes;

    // Camera zones.
    std::vector<FixedVec3> cameraZonePoints; // x, y (z = 0)
    std::vector<CameraZoneTriangle> cameraZoneTriangles;

    // Objects: track objects first, then layoutObjectCount layout objects.
    std::vector<std::unique_ptr<WorldObject>> objects;
    int32_t layoutObjectCount = 0;
    std::vector<ObjectShape> shapes;

    // Map squares: 16 x 16 cells from the origin, square (column c, row r) = r x 16 + c.
    int32_t gridOriginX = 0;
    int32_t gridOriginY = 0;
    int32_t gridFarX = 0;
    int32_t gridFarY = 0;
    int32_t cellWidth = kMinMapSquareSize;
    int32_t cellHeight = kMinMapSquareSize;
    std::array<MapSquare, kMapSquareCount> squares{};
    std::vector<WorldObject*> squareObjects; // every square's solid list, then every round list

    // Movers: the placed objects with a physics body, and their square lists.
    std::vector<WorldObject*> movers;
    std::array<MoverNode*, kMapSquareCount> moverLists{};
    std::vector<MoverNode> moverPool;
    int32_t moverCursor = 0;

    // Bump map.
    int32_t bumpSeed = 30168;
    int32_t bumpCount = 32;
    int32_t bumpRadius = 48;
    std::array<int8_t, kBumpMapSize * kBumpMapSize> bumpMap{};
    std::array<uint8_t, kBumpMapSize> bumpWave{}; // one period of a smooth wave, 0..64

private:
    bool StartOpening(std::unique_ptr<DataFile> stream, int32_t fileVersion,
                      std::span<const uint8_t> lightFileBytes, const char* name, const char* code,
                      bool wantMeshes, int32_t argument, int32_t config, bool reverse, int32_t scheme);
    // Stage bodies; false when the world was refused.
    bool ReadPaths();
    bool OpenLightFile();
    bool ReadOldPathFile(int32_t configIndex);
    bool ReadColours();
    bool ReadShapes();
    bool ReadLightSchemes();
    bool ReadObjects(uint32_t deadline);
    bool ReadObjectTail();
    bool ReadLightingInfo();
    bool CheckPathObjects() const;
    bool NamesCameraOrNone(int32_t index) const;
    void ComputeTimingNodes();
    void NextStage(int32_t state, const char* text);
    WorldLoadResult Finish();
    // Shows that the track file is damaged (and logs why), then RefuseQuietly.
    void Refuse(const char* reason);
    // Clears the world and ends the load as failed.
    void RefuseQuietly();
    void ComputeGridBounds(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY);
    void PickArea(AreaObject& area, const FollowerWorld& followerWorld);
    void PickStartLightMaterials(int32_t shapeIndex);
    void ComputeSpeedLimitCircle();
    void PickPitBoxes(int32_t trackObjects);
    // Some start, area or square list points at the object.
    bool IsReferenced(const WorldObject* object) const;
    // A surface or a linked panel is built on the object.
    bool IsBuiltOn(const WorldObject& object) const;

    int32_t loadState = WLS_IDLE;
    bool failed = false; // the last load was refused
    bool loaded = false; // the last load finished
    int32_t declaredObjectCount = 0;
};

// "Clear Day": a light scheme's sky and time of day in the translation's word
// order (32 characters are enough).
void FormatLightSchemeName(char* buffer, size_t size, uint8_t timeOfDay, uint8_t weather);

// The current world, null when none.
extern World* g_world;

// Probes the solid objects of the square that holds the point: the segment
// from `point` back along `vector`. True when something was hit; the record
// then holds the hit farthest back along the vector.
bool ProbeWorldObjects(const FixedVec3& point, const FixedVec3& vector, ProbeRecord& record);
// The height (16.16) of the ground under (x, y): within 2 m of z, or with
// `wide` anywhere from -20 m to 60 m. 0 without a hit or without a running game.
int32_t ProbeGroundHeight(int32_t x, int32_t y, int32_t z, bool wide);

} // namespace qv
