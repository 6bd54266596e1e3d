#include "tests/support/test_world.h"

#include "core/data_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_surfaces.h"
#include "vehicle/revolved_shape.h"
#include "world/area_object.h"
#include "world/camera_object.h"
#include "world/cloth_object.h"
#include "world/crowd_object.h"
#include "world/curved_surface.h"
#include "world/human_figure_object.h"
#include "world/mesh_object.h"
#include "world/panel_object.h"
#include "world/placed_object.h"
#include "world/start_grid_object.h"
#include "world/static_shape_object.h"
#include "world/tree_object.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace qv::test {

namespace {

constexpr size_t kHeaderReservedBytes = 48;

void WriteColour(DataFile& stream, const RgbColour& c) {
    for (uint8_t byte : {c.red, c.green, c.blue, c.flags}) WriteDataU8(stream, byte);
}

void WriteLightScheme(DataFile& stream, const LightScheme& s) {
    for (uint8_t byte : {s.oldRecord, s.timeOfDay, s.weather, s.spare}) WriteDataU8(stream, byte);
    if (s.oldRecord) WriteDataZeros(stream, 12);
    WriteDataBytes(stream, s.skyName.data(), s.skyName.size());
    if (s.oldRecord) WriteDataZeros(stream, 16);
    WriteColour(stream, s.ambientColour);
    WriteDataU32(stream, 0);
    WriteColour(stream, s.lightColour);
    WriteDataFloat(stream, s.lightBrightness);
    WriteDataFloat(stream, s.ambientBrightness);
    WriteDataU32(stream, 0);
    WriteDataFloat(stream, s.sunHeading);
    WriteDataFloat(stream, s.sunElevation);
    WriteDataFloat(stream, s.shadeValue);
    WriteDataFloat(stream, s.fogDistance);
    WriteDataU32(stream, 0);
    WriteColour(stream, s.fogColour);
}

// One lighting record per light scheme and mesh object: none of them keeps colours.
void WriteLighting(DataFile& stream, const TestWorld& world) {
    for (size_t scheme = 0; scheme < world.lightSchemes.size(); ++scheme) {
        for (const auto& object : world.objects) {
            if (!object->IsMeshObject()) continue;
            WriteDataU32(stream, 0);
            WriteDataFloat(stream, 0);
        }
    }
}

// The path as the world writes it: with one light-map image per light scheme, unless told otherwise.
DrivePath PathForSchemes(const DrivePath& path, const TestWorld& world) {
    DrivePath copy = path;
    if (world.matchImagesToSchemes) copy.images.resize(world.lightSchemes.size());
    return copy;
}

std::string FileImage(const char* magic, int32_t version, const std::function<void(DataFile&)>& write) {
    TempFolder folder;
    const std::string name = folder / "image.bin";
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, name.c_str(), magic, version)) return {};
    write(stream);
    if (!CloseDataFile(stream)) return {};
    return folder.Read("image.bin");
}

// A flat solid strip between two panels at (x, y) and (x, y + length), heading
// 0, spanning x - halfWidth to x + halfWidth at height 0; returns the surface.
CurvedSurfaceObject& AddStrip(TestWorld& world, double x, double y, double halfWidth, double length,
                              int16_t material) {
    const auto first = static_cast<uint16_t>(
        world.Add(MakePanel(x, y, 0, {{-halfWidth, 0, kPanelTagLow}, {halfWidth, 0, kPanelTagHigh}})));
    const auto second = static_cast<uint16_t>(world.Add(
        MakePanel(x, y + length, 0, {{-halfWidth, 0, kPanelTagLow}, {halfWidth, 0, kPanelTagHigh}})));
    const int32_t index = world.Add(
        MakeSurface(first, second, 0, {{0, 1, CURVE_EDGE}, {1, 0, CURVE_EDGE}}, {{0, 1, material}}));
    return world.Object<CurvedSurfaceObject>(index);
}

} // namespace

TestWorld::TestWorld() {
    for (int32_t g = 0; g < kStartLightGroups; ++g) {
        startLightColours[static_cast<size_t>(g)] =
            g < 3 ? RgbColour{255, 30, 30, 0} : RgbColour{30, 255, 30, 0};
    }
}
TestWorld::TestWorld(TestWorld&&) noexcept = default;
TestWorld& TestWorld::operator=(TestWorld&&) noexcept = default;
TestWorld::~TestWorld() = default;

TrackConfig& TestWorld::AddConfig(const char* name, DrivePath path) {
    TrackConfig& config = configs.emplace_back();
    std::strncpy(config.name.data(), name, 31);
    config.path = std::move(path);
    return config;
}

int16_t TestWorld::AddMaterial(const char* name, uint8_t surfaceKind, uint32_t bumpWord) {
    TrackMaterial& material = materials.materials.emplace_back();
    std::strncpy(material.name.data(), name, material.name.size() - 1);
    material.surfaceKind = surfaceKind;
    material.value = static_cast<int32_t>(bumpWord);
    material.colour = {128, 128, 128, 0};
    return static_cast<int16_t>(materials.Count() - 1);
}

LightScheme& TestWorld::AddLightScheme(uint8_t timeOfDay, uint8_t weather) {
    LightScheme& scheme = lightSchemes.emplace_back();
    scheme.timeOfDay = timeOfDay;
    scheme.weather = weather;
    std::strncpy(scheme.skyName.data(), "sky_day", scheme.skyName.size() - 1);
    scheme.ambientColour = {90, 90, 100, 0};
    scheme.lightColour = {255, 250, 240, 0};
    scheme.lightBrightness = 1;
    scheme.ambientBrightness = 1;
    scheme.sunElevation = 0.5f;
    scheme.shadeValue = 1;
    scheme.fogDistance = 2000;
    return scheme;
}

int32_t TestWorld::AddConeShape(const char* name, uint8_t pitBox) {
    ObjectShape& shape = shapes.emplace_back();
    shape.kind = SHAPE_REVOLVED;
    shape.pitBox = pitBox;
    shape.revolved = std::make_unique<RevolvedShape>();
    RevolvedShape& cone = *shape.revolved;
    std::memcpy(cone.shapeName.data(), name, std::min(std::strlen(name), cone.shapeName.size()));
    cone.count = 2;
    cone.pairs = std::make_unique<FloatPair[]>(2);
    cone.pairs[0] = {0.15f, 0.0f};
    cone.pairs[1] = {0.0f, 0.5f};
    cone.sectionCount = 1;
    cone.sectionArray = std::make_unique<RevolvedSection[]>(1);
    cone.sectionArray[0] = {0, 1, 0, 0, 0, 1};
    return static_cast<int32_t>(shapes.size()) - 1;
}

int32_t TestWorld::Add(std::unique_ptr<WorldObject> object) {
    objects.push_back(std::move(object));
    return static_cast<int32_t>(objects.size()) - 1;
}

void WriteObjectRecord(DataFile& stream, const WorldObject& object) {
    WriteWorldObjectHeader(stream, object);
    switch (object.TypeId()) {
    case WOT_PLACED:
        static_cast<const PlacedObject&>(object).Write(stream);
        break;
    case WOT_STATIC_SHAPE:
        static_cast<const StaticShapeObject&>(object).Write(stream);
        break;
    case WOT_HUMAN_FIGURE:
        static_cast<const HumanFigureObject&>(object).Write(stream);
        break;
    case WOT_AREA:
        static_cast<const AreaObject&>(object).Write(stream);
        break;
    case WOT_PANEL:
        static_cast<const PanelObject&>(object).Write(stream);
        break;
    case WOT_CURVED_SURFACE:
        static_cast<const CurvedSurfaceObject&>(object).Write(stream);
        break;
    case WOT_CAMERA:
        static_cast<const CameraObject&>(object).Write(stream);
        break;
    case WOT_TREE:
        static_cast<const TreeObject&>(object).Write(stream);
        break;
    case WOT_CROWD:
        static_cast<const CrowdObject&>(object).Write(stream);
        break;
    case WOT_CLOTH:
        static_cast<const ClothObject&>(object).Write(stream);
        break;
    case WOT_START_GRID:
        static_cast<const StartGridObject&>(object).Write(stream);
        break;
    default:
        break;
    }
}

std::string TestWorld::WorldImage() const {
    return FileImage(kWorldMagic, version, [this](DataFile& stream) {
        WriteDataZeros(stream, kHeaderReservedBytes);
        WriteDataU8(stream, static_cast<uint32_t>(configs.size()));
        WriteDataU8(stream, longNames ? 1 : 0);
        WriteDataU8(stream, lightFile ? 1 : 0);
        WriteDataU8(stream, 0);
        for (const TrackConfig& config : configs) {
            WriteDataBytes(stream, config.name.data(), longNames ? 32 : 16);
            if (!lightFile) PathForSchemes(config.path, *this).Write(stream);
            WriteDataU16(stream, static_cast<uint16_t>(config.lightMapSpanA));
            WriteDataU16(stream, static_cast<uint16_t>(config.lightMapSpanB));
        }
        WriteDataU32(stream, worldFlags);
        materials.Write(stream);
        WriteDataFloat(stream, lightFractionA);
        WriteDataFloat(stream, lightFractionB);
        WriteDataU32(stream, static_cast<uint32_t>(shapes.size()));
        for (const ObjectShape& shape : shapes) shape.Write(stream);
        WriteDataU32(stream, 0);
        WriteDataU32(stream, static_cast<uint32_t>(lightSchemes.size()));
        for (const LightScheme& scheme : lightSchemes) WriteLightScheme(stream, scheme);
        WriteDataU32(stream, static_cast<uint32_t>(objects.size()));
        for (const auto& object : objects) WriteObjectRecord(stream, *object);
        WriteDataU32(stream, static_cast<uint32_t>(cameraZonePoints.size()));
        for (const FixedVec3& point : cameraZonePoints) {
            WriteDataU32(stream, static_cast<uint32_t>(point.x));
            WriteDataU32(stream, static_cast<uint32_t>(point.y));
        }
        WriteDataU32(stream, static_cast<uint32_t>(cameraZoneTriangles.size()));
        for (const CameraZoneTriangle& triangle : cameraZoneTriangles) {
            for (int32_t point : triangle.points) WriteDataU32(stream, static_cast<uint32_t>(point));
            WriteDataU32(stream, static_cast<uint32_t>(triangle.cameraObject));
            WriteDataFloat(stream, triangle.floorHeight);
        }
        for (const RgbColour& colour : startLightColours) WriteColour(stream, colour);
        WriteDataZeros(stream, 8);
        WriteDataFloat(stream, crowdDensity);
        if (!lightFile) WriteLighting(stream, *this);
    });
}

std::string TestWorld::LightImage() const {
    return FileImage(kLightFileMagic, version, [this](DataFile& stream) {
        for (const TrackConfig& config : configs) PathForSchemes(config.path, *this).Write(stream);
        WriteLighting(stream, *this);
    });
}

void TestWorld::WriteFiles(const TempFolder& folder, const char* trackName, const char* code) const {
    folder.Write(std::string("data/wld/") + trackName + ".wld", WorldImage());
    if (lightFile) folder.Write(std::string("data/wld/") + code + ".lgh", LightImage());
}

TestWorld RoadTestWorld(double bank) {
    TestWorld world;
    world.AddConfig("Road");
    world.AddLightScheme();
    world.AddMaterial("road", kRoadKind);
    world.AddMaterial("kerb", kKerbKind);
    world.AddMaterial("wall", kWallKind);
    // The road of test_surfaces.h, object for object.
    RoadWorld road(bank, false);
    for (auto& object : road.world.objects) world.Add(std::move(object));
    return world;
}

TestWorld WallTestWorld() {
    TestWorld world;
    world.AddConfig("Wall");
    world.AddLightScheme();
    world.AddMaterial("road", kRoadKind);
    world.AddMaterial("kerb", kKerbKind);
    world.AddMaterial("wall", kWallKind);
    const auto profile = [](double y) {
        return MakePanel(0, y, 0, {{-4, 0, kPanelTagLow}, {4, 0}, {4, 1}, {12, 1, kPanelTagHigh}});
    };
    world.Add(profile(0));
    world.Add(profile(20));
    world.Add(MakeSurface(0, 1, 0, {{0, 3, CURVE_EDGE}, {1, 2}, {2, 1}, {3, 0, CURVE_EDGE}},
                          {{0, 1, 0}, {1, 2, 2}, {2, 3, 1}}));
    return world;
}

TestWorld LoopTestWorld(bool twoConfigs) {
    TestWorld world;
    world.AddConfig("Loop", MakeCirclePath(16, 3));
    world.AddLightScheme();
    const int16_t road = world.AddMaterial("road", kRoadKind);
    world.AddMaterial("kerb", kKerbKind);
    world.AddMaterial("wall", kWallKind);
    // Timing lines of configuration 1 in both directions: the finish under
    // node 0 at (100, 0), checkpoint 1 under node 4 at (0, 100), checkpoint 2
    // under node 12 at (0, -100).
    const uint32_t loopMask = ConfigurationMaskBit(1, false) | ConfigurationMaskBit(1, true);
    const struct {
        double x, y;
        uint8_t line;
    } lines[] = {{kCircleRadius, -2, 1}, {0, kCircleRadius - 2, 2}, {0, -kCircleRadius - 2, 3}};
    for (const auto& line : lines) {
        CurvedSurfaceObject& strip = AddStrip(world, line.x, line.y, 12, 4, road);
        strip.timingLine = line.line;
        strip.timingMask = loopMask;
        strip.configMask = loopMask | kNoConfigurationBits;
    }
    if (twoConfigs) {
        world.AddConfig("Sprint", MakeCirclePath(8, 0, PATH_TIMING));
        const uint32_t sprintOnly = ConfigurationMaskBit(2, false) | kNoConfigurationBits;
        auto area = std::make_unique<AreaObject>(FixedVec3{Fixed(50), Fixed(0), 0});
        area->speedLimit = 60;
        area->configMask = sprintOnly;
        world.Add(std::move(area));
        auto grid = std::make_unique<StartGridObject>(FixedVec3{Fixed(0), Fixed(-100), 0});
        grid->configMask = sprintOnly;
        world.Add(std::move(grid));
    }
    return world;
}

WorldLoadResult LoadTestWorld(World& world, int32_t configuration, bool reversed, int32_t* steps) {
    if (!world.Open(kTestTrackName, kTestTrackCode, false, 0, configuration, reversed, 0)) return LOAD_FAILED;
    constexpr int32_t kMostSteps = 1000000;
    WorldLoadResult result = LOAD_CONTINUES;
    int32_t count = 0;
    while (result == LOAD_CONTINUES && count < kMostSteps) {
        result = world.LoadStep();
        ++count;
    }
    if (steps) *steps = count;
    return result;
}

} // namespace qv::test
