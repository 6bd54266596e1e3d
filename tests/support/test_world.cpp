/*
 * Describes whole tracks in memory, writes them as world and light files, and loads such files
 * through the engine. The builders at the end fill a TestWorld with a configuration, a light
 * scheme, materials and objects; WriteFiles turns it into files, and LoadTestWorld runs the
 * engine's stepped loader on a track name and code. Materials and objects are referred to by
 * index, so the order in which a builder adds them is part of its result. Objects stay unlinked
 * here, since linking is left to the world that loads them.
 */
#include "tests/support/test_world.h"

#include "core/data_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_surfaces.h"
#include "vehicle/revolved_shape.h"
#include "world/area_object.h"
#include "world/curved_surface.h"
#include "world/panel_object.h"
#include "world/start_grid_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

namespace qv::test {

namespace {

// The magic is a parameter because world and light files share this route. The body writer runs
// before the function returns, so it may capture the caller's locals. The result is empty when the
// file cannot be created or closed.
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
    // Direction 0 walks the second panel backwards, so its point 1 is stored point 0. Curve {0, 1}
    // thus joins the two left edges and {1, 0} the two right edges, and the single section fills
    // the space between them.
    const int32_t index = world.Add(
        MakeSurface(first, second, 0, {{0, 1, CURVE_EDGE}, {1, 0, CURVE_EDGE}}, {{0, 1, material}}));
    return world.Object<CurvedSurfaceObject>(index);
}

// A flat solid ring road round the centre, `pieces` straight pieces from
// `inner` to `outer` metres out at height 0, driven anticlockwise: the ground
// under the circle paths.
void AddRing(TestWorld& world, double inner, double outer, int32_t pieces, int16_t material) {
    // Panel offsets are measured from the middle radius. For 80 to 108 m the middle is 94 and the
    // offsets are -14 and 14.
    const double middle = (inner + outer) / 2;
    std::vector<uint16_t> panels;
    for (int32_t i = 0; i < pieces; ++i) {
        const double angle = 2 * std::numbers::pi * i / pieces;
        // The heading equals the angle, so the panel's axis points outwards from the centre: at
        // angle 0 it runs along x and the road leaves it along +y.
        panels.push_back(static_cast<uint16_t>(world.Add(
            MakePanel(middle * std::cos(angle), middle * std::sin(angle), static_cast<float>(angle),
                      {{inner - middle, 0, kPanelTagLow}, {outer - middle, 0, kPanelTagHigh}}))));
    }
    // This needs the whole set of panels first, as a piece names the next one, and the modulo
    // joins the last piece to panel 0. The pieces are straight, so their edges dip inwards between
    // panels: with 32 pieces an outer edge at 108 m comes in to about 107.5 m halfway.
    for (int32_t i = 0; i < pieces; ++i)
        world.Add(MakeSurface(panels[static_cast<size_t>(i)], panels[static_cast<size_t>((i + 1) % pieces)], 0,
                              {{0, 1, CURVE_EDGE}, {1, 0, CURVE_EDGE}}, {{0, 1, material}}));
}

} // namespace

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
    // Surface sections name a material by this index, so builders add materials in the order their
    // sections expect.
    return static_cast<int16_t>(materials.Count() - 1);
}

// The sky, colours and fog are the same whatever time of day and weather are given. A test that
// needs others changes the scheme returned.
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
    // Copies the characters without a terminator and cuts them at the field's size.
    std::memcpy(cone.shapeName.data(), name, std::min(std::strlen(name), cone.shapeName.size()));
    cone.count = 2;
    cone.pairs = std::make_unique<FloatPair[]>(2);
    // The profile runs from a radius of 0.15 m on the ground to radius 0 at 0.5 m, a cone 30 cm
    // wide at its foot with a closed tip.
    cone.pairs[0] = {0.15f, 0.0f};
    cone.pairs[1] = {0.0f, 0.5f};
    cone.sectionCount = 1;
    cone.sectionArray = std::make_unique<RevolvedSection[]>(1);
    cone.sectionArray[0] = {0, 1, 0, 0, 0, 1};
    return static_cast<int32_t>(shapes.size()) - 1;
}

int32_t TestWorld::AddLayoutConeShape(const char* name) {
    const int32_t index = AddConeShape(name);
    // Looked up by index because AddConeShape hands back a number, not the shape it appended.
    ObjectShape& shape = shapes[static_cast<size_t>(index)];
    shape.layoutOffer = 1;
    shape.movable = kShapeMovable;
    shape.scale = 1;
    shape.density = 5;
    shape.stiffness = shape.friction = shape.damping = 1;
    return index;
}

// The index returned is the one surfaces use for their panels, so a panel has to be added before
// the surface that names it.
int32_t TestWorld::Add(std::unique_ptr<WorldObject> object) {
    objects.push_back(std::move(object));
    return static_cast<int32_t>(objects.size()) - 1;
}

std::string TestWorld::WorldImage() const {
    return FileImage(kWorldMagic, version, [this](DataFile& stream) { WriteWorldFileBody(stream, *this); });
}

std::string TestWorld::LightImage() const {
    return FileImage(kLightFileMagic, version,
                     [this](DataFile& stream) { WriteLightFileBody(stream, *this); });
}

void TestWorld::WriteFiles(const TempFolder& folder, const char* trackName, const char* code) const {
    // The world file is named after the track and the light file after the code, so a load has to
    // be given the same two names. Without lightFile the folder gets no light file from here.
    folder.Write(std::string("data/wld/") + trackName + ".wld", WorldImage());
    if (lightFile) folder.Write(std::string("data/wld/") + code + ".lgh", LightImage());
}

TestWorld RoadTestWorld(double bank) {
    TestWorld world;
    world.AddConfig("Road");
    world.AddLightScheme();
    // Same order as in RoadWorld: the objects taken over below carry material numbers, not names.
    world.AddMaterial("road", kRoadKind);
    world.AddMaterial("kerb", kKerbKind);
    world.AddMaterial("wall", kWallKind);
    // The road of test_surfaces.h, object for object.
    RoadWorld road(bank, false);
    // The objects are taken over unlinked, hence the false above. They land in an empty world, so
    // the panels keep indices 0 and 1 and the surface's references still hold.
    for (auto& object : road.world.objects) world.Add(std::move(object));
    return world;
}

TestWorld StraightTestWorld(float length) {
    TestWorld world;
    world.AddConfig("Straight");
    world.AddLightScheme();
    world.AddMaterial("road", kRoadKind);
    // The strip starts 50 m behind the origin, so a length of 200 gives 250 m of road, 20 m wide,
    // with ground behind a car placed at the origin.
    world.Add(MakePanel(0, -50, 0, {{-10, 0, kPanelTagLow}, {10, 0, kPanelTagHigh}}));
    world.Add(MakePanel(0, length, 0, {{-10, 0, kPanelTagLow}, {10, 0, kPanelTagHigh}}));
    world.Add(MakeSurface(0, 1, 0, {{0, 1, CURVE_EDGE}, {1, 0, CURVE_EDGE}}, {{0, 1, 0}}));
    return world;
}

TestWorld WallTestWorld() {
    TestWorld world;
    world.AddConfig("Wall");
    world.AddLightScheme();
    world.AddMaterial("road", kRoadKind);
    world.AddMaterial("kerb", kKerbKind);
    world.AddMaterial("wall", kWallKind);
    // The cross-section is a flat road from x = -4 to 4, a vertical face 1 m high at x = 4, and a
    // level ledge on top of it out to x = 12.
    const auto profile = [](double y) {
        return MakePanel(0, y, 0, {{-4, 0, kPanelTagLow}, {4, 0}, {4, 1}, {12, 1, kPanelTagHigh}});
    };
    world.Add(profile(0));
    world.Add(profile(20));
    // The section materials follow that profile: road on the flat, wall (2) on the vertical face
    // and kerb (1) on the ledge.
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
        // The strips all have heading 0, while the loop runs along x at nodes 4 and 12. There a
        // strip lies lengthways, 24 m along the loop and 2 m to either side of its centre line.
        CurvedSurfaceObject& strip = AddStrip(world, line.x, line.y, 12, 4, road);
        strip.timingLine = line.line;
        strip.timingMask = loopMask;
        strip.configMask = loopMask | kNoConfigurationBits;
    }
    // The road round the loop, its pit lane 15 m inside it on the same ground.
    AddRing(world, kCircleRadius - 20, kCircleRadius + 8, 32, road);
    // The extra objects come last, so the earlier indices are the same with one or two
    // configurations: three strips take 0 to 8, the ring 9 to 72, the area 73 and the grid 74.
    if (twoConfigs) {
        // Sprint leaves out the closed-loop and reversible flags, so its mask below takes the
        // forward bit alone.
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

WorldLoadResult LoadTestWorld(World& world, int32_t configuration, bool reversed, int32_t* steps,
                              const char* trackName, const char* code) {
    // When the world cannot be opened, the caller's step count is left untouched.
    if (!world.Open(trackName, code, false, 0, configuration, reversed, 0)) return LOAD_FAILED;
    constexpr int32_t kMostSteps = 1000000;
    WorldLoadResult result = LOAD_CONTINUES;
    int32_t count = 0;
    // The cap keeps a load that makes no end from hanging the test; the caller then gets
    // LOAD_CONTINUES. The count includes the step that finished or failed.
    while (result == LOAD_CONTINUES && count < kMostSteps) {
        result = world.LoadStep();
        ++count;
    }
    if (steps) *steps = count;
    return result;
}

} // namespace qv::test
