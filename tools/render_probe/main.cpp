// quivra-render-probe: pictures of the car body models drawn by the engine
// on the OpenGL device, for tests to look at. Run in the game folder:
//
//   quivra-render-probe model <code> <front|rear|left|right|top> <out.bmp> [--mesh]
//
// draws data/veh/<code>.vob at level 0 with its sub-models, skinned with the
// DEFAULT skin of the first catalogue car on that body, no wheels, seen from
// that side (front from +y, rear from -y, left from -x, right from +x, top
// from +z, the nose up) and framed by its bounding sphere, under a fixed sun.
// The model nodes go through the main 3D batch; --mesh draws their "SUB"
// meshes through the mesh passes instead. The picture is 256 x 256 on a
// (255, 0, 255) background, saved as the program saves screenshots.
//
//   quivra-render-probe world "<track name>" <configuration> <out.bmp> [--world-meshes]
//
// loads the track's world in that configuration with its meshes and draws
// LOD 0 of every mesh object of the configuration straight from above, north
// (+y) up, framed by the solid objects' bounds: a 1024 x 1024 picture on the same
// background, the light of the first light scheme. Each object draws its own
// mesh; --world-meshes draws the merged world meshes' LOD 0 groups instead
// (and an object's own mesh where it was not merged).
//
//   quivra-render-probe dash <code> <out.bmp>
//
// draws the car's dashboard into the clocks target as a race frame would,
// at a fixed state: three quarters of the rev limit, 30 m/s, third gear,
// half a tank with a counted fuel use, the lights and the left indicator
// lit; then the target, 256 x 256, is the picture.
//   quivra-render-probe car <car code> <front|rear|left|right|top> <out.bmp>
//       [--steer=<-1..1>] [--no-driver] [--no-links] [--force] [--helmet=<skin>] [--passengers=<0..255>]
//
// draws the whole car object of that catalogue car (default setup and
// colours, the default driver and helmet) as the car's own drawing does for
// a turntable (the external pass at level 0, then its second pass), seen
// from that side and framed by its body's bounding sphere as `model` frames a
// body. --steer sets the steering channel to that share of its travel (+1
// all the way one side) and the wheels and the steering wheel to the angle
// it holds them at; --no-driver and --no-links leave those out;
// --force sets the force display; --helmet puts on that helmet skin instead
// of DEFAULT; --passengers seats the passengers that setup byte names
// (two bits per place). Same picture size and background.
// Exit 0; otherwise a message on stderr and 1 (2 for wrong arguments).
#include "app/config_keys.h"
#include "app/subsystem_wiring.h"
#include "core/car_catalogue.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/trig_tables.h"
#include "gfx/device.h"
#include "gfx/draw_object.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/gl/gl_device.h"
#include "gfx/graphics_engine.h"
#include "gfx/mesh.h"
#include "gfx/model_materials.h"
#include "gfx/model_node.h"
#include "gfx/object_model.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/screenshots.h"
#include "gfx/text/font.h"
#include "gfx/transforms.h"
#include "gfx/vertex_lighting.h"
#include "gfx/view_pose.h"
#include "platform/window.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "scene/dash_gauges.h"
#include "scene/dashboards.h"
#include "scene/driver_bodies.h"
#include "scene/helmet_model.h"
#include "scene/suspension_links.h"
#include "scene/track_light_map.h"
#include "scene/world_meshes.h"
#include "scene/world_scene.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"
#include "world/mesh_object.h"
#include "world/track_table.h"
#include "world/world.h"
#include "world/world_listener.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace qv;

constexpr int32_t kSide = 256;
constexpr int32_t kWorldSide = 1024;
constexpr uint32_t kBackground = 0xFFFF00FFu;

int WrongArguments(const char* why) {
    std::fprintf(stderr, "quivra-render-probe: %s\n"
                         "usage: quivra-render-probe model <code> <front|rear|left|right|top> <out.bmp> [--mesh]\n"
        "       quivra-render-probe car <car code> <front|rear|left|right|top> <out.bmp> [--steer=<-1..1>]\n"
        "           [--no-driver] [--no-links] [--force] [--helmet=<skin>] [--passengers=<0..255>]\n"
        "       quivra-render-probe world \"<track name>\" <configuration> <out.bmp> [--world-meshes]\n"
        "       quivra-render-probe dash <code> <out.bmp>\n",
                 why);
    return 2;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "quivra-render-probe: %s\n", why.c_str());
    return 1;
}

// The rows of the world-to-view rotation: right, up and the view direction.
struct View {
    const char* name;
    int32_t rows[3][3];
};
constexpr View kViews[] = {
    {"front", {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}}, {"rear", {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
    {"left", {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}}},   {"right", {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}}},
    {"top", {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
};

FixedNormal Turned(const FixedMat3& m, const FixedVec3& v) {
    FixedVec3 out;
    MulFixedMat3Vec(m, v, out);
    return {out.x, out.y, out.z};
}

// A 16.16 transform as a row-vector matrix.
Matrix4x4 ToMatrix(const FixedTransform& t) {
    Matrix4x4 m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m.m[c][r] = t.matrix.m[static_cast<size_t>(r)][static_cast<size_t>(c)] * kFixedToMetres;
    }
    m.m[3][0] = t.position.x * kFixedToMetres;
    m.m[3][1] = t.position.y * kFixedToMetres;
    m.m[3][2] = t.position.z * kFixedToMetres;
    return m;
}

// Every node's "SUB" mesh placed by its transform within `parent`, through the mesh passes.
void DrawMeshes(ModelNode& node, const FixedTransform& parent) {
    FixedTransform placed;
    ComposeFixedTransforms(parent, node.transform, placed);
    for (auto& child : node.children) DrawMeshes(static_cast<ModelNode&>(*child), placed);
    if (node.groups.empty()) return;
    Mesh* mesh = node.GetMesh();
    // The shaders read the transforms from their constants, uploaded when a block is installed.
    SetWorldMatrix(ToMatrix(placed));
    UseDefaultShaderConstants();
    mesh->QueueGroup(0, 0);
    mesh->DrawQueuedGroups();
}

// The OpenGL device in a window of side x side; empty, or why not.
std::string StartGraphics(int32_t side) {
    std::string reason;
    if (platform::OpenDisplay(reason) != platform::DisplayOpen::OK) return "no display: " + reason;
    SetDeviceFactory(MakeGlDevice);
    if (PreinitRenderEngine() != PREINIT_OK) return "no OpenGL device";
    SetRecordedWindowSize(side, side);
    if (!platform::CreateMainWindow("Quivra", side, side)) return "no window";
    if (!InitialiseGraphics()) return "the graphics did not start";
    return {};
}

int DrawWorld(int argc, char** argv) {
    const bool merged = argc == 6 && std::strcmp(argv[5], "--world-meshes") == 0;
    if (argc != 5 && !merged) return WrongArguments("wrong arguments");
    const TrackTableEntry* track = nullptr;
    for (const TrackTableEntry& entry : TrackTable()) {
        if (EqualsNoCase(argv[2], entry.name)) track = &entry;
    }
    if (!track) return WrongArguments("unknown track");
    char* end = nullptr;
    const long configuration = std::strtol(argv[3], &end, 10);
    if (*end != '\0' || configuration < 1 || configuration > track->configCount)
        return WrongArguments("no such configuration");

    BuildTrigTables();
    if (const std::string failed = StartGraphics(kWorldSide); !failed.empty()) return Fail(failed);
    // The world's textures, light map and meshes load (and go) as the program's scene has them.
    SetWorldListener(&WorldSceneListener());
    SetGraphicsResourceListener(&TrackLightMapResources());
    World world;
    if (!world.Open(track->name, track->code, true, 0, static_cast<int32_t>(configuration), false, 0))
        return Fail("the track does not open (run in the game folder)");
    WorldLoadResult result = LOAD_CONTINUES;
    while (result == LOAD_CONTINUES) result = world.LoadStep();
    if (result != LOAD_FINISHED) return Fail("the track does not load");

    // The mesh objects of the configuration and their bounds.
    std::vector<MeshWorldObject*> drawn;
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN, topZ = INT64_MIN;
    for (const auto& object : world.objects) {
        if (!object->IsMeshObject() || object->boundRadius <= 0 || !object->InConfiguration(world.ConfigMaskBit()))
            continue;
        drawn.push_back(static_cast<MeshWorldObject*>(object.get()));
        // Framed by what a car can touch: the land round it reaches the horizon.
        if (!object->IsSolid()) continue;
        const FixedVec3& c = object->boundCentre;
        minX = std::min<int64_t>(minX, int64_t{c.x} - object->boundRadius);
        maxX = std::max<int64_t>(maxX, int64_t{c.x} + object->boundRadius);
        minY = std::min<int64_t>(minY, int64_t{c.y} - object->boundRadius);
        maxY = std::max<int64_t>(maxY, int64_t{c.y} + object->boundRadius);
        topZ = std::max<int64_t>(topZ, int64_t{c.z} + object->boundRadius);
    }
    if (drawn.empty() || minX > maxX) return Fail("the configuration has no solid mesh objects");

    // Seen from far above with a narrow view, so that heights barely shift anything.
    constexpr float kEyeHeight = 5000;
    const float span = std::max(maxX - minX, maxY - minY) * kFixedToMetres * 1.05f;
    FixedTransform camera;
    SetFixedMat3(camera.matrix, kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, -kFixedOne);
    const FixedVec3 eye{static_cast<int32_t>((minX + maxX) / 2), static_cast<int32_t>((minY + maxY) / 2),
                        static_cast<int32_t>(topZ + static_cast<int64_t>(kEyeHeight * kFixedOne))};
    FixedVec3 turnedEye;
    MulFixedMat3Vec(camera.matrix, eye, turnedEye);
    camera.position = {-turnedEye.x, -turnedEye.y, -turnedEye.z};
    g_camera.position = eye;
    g_camera.view = camera.matrix;
    g_camera.viewMatrix = ToMatrix(camera);

    BeginSceneFrame();
    SetViewportRect(0, 0, kWorldSide, kWorldSide);
    ClearRenderTarget(kBackground, CLEAR_TARGET | CLEAR_ZBUFFER);
    SetPerspectiveProjection(span / kEyeHeight, kEyeHeight / 2, kEyeHeight * 2, 0, 0);
    SetWorldIdentity();
    SetViewMatrix(g_camera.viewMatrix);
    for (MeshWorldObject* object : drawn) {
        if (merged && DrawWorldMeshGroup(world, *object, 0, 0, false)) continue;
        object->FreeMesh();
        object->BuildMesh(0, kBuildDrawable);
        if (object->builtMesh) object->builtMesh->Draw();
    }
    if (merged) DrawWorldMeshes(world, 0);
    EndSceneFrame();
    const int32_t saved = SaveBackBufferBitmap(argv[4]);
    world.Clear();
    FreeTrackLightMap(); // its textures go with the graphics, as at the program's shutdown
    FreeAllMeshes();
    ShutdownGraphics();
    return saved == 0 ? 0 : Fail(std::string("could not save ") + argv[4]);
}

// The car at the probe's fixed state.
void SetDashProbeState(CarObject& car) {
    constexpr int32_t kThirdGear = 4; // 0 reverse, 1 neutral, 2 first
    car.engine.running = 1;
    car.engine.engineSpeed = 0.75f * car.engine.revLimit;
    car.engine.smoothSpeed = car.engine.engineSpeed;
    car.speed = 30;
    car.gear = static_cast<uint8_t>(std::min(kThirdGear, car.gearCount - 1));
    car.fuel = car.fuelCapacity / 2;
    // Two laps that used a tenth of the tank each.
    car.race.fuelLaps = 2;
    car.race.fuelUsedSum = car.fuelCapacity / 5;
    car.lightsOn = 1;
    car.indicators = 1;
    car.blinkMs = 0;
}

int DrawDash(int argc, char** argv) {
    if (argc != 4) return WrongArguments("wrong arguments");
    const int32_t index = CarIndexForCode(argv[2]);
    if (index < 0) return WrongArguments("unknown car code");
    BuildTrigTables();
    CarDefinition definition;
    if (!ReadBuiltInDefinition(index, definition)) return Fail("the car definition does not read");
    CarObject car;
    if (!car.TakeDefinition(definition, 0, 0, 0, nullptr, 0, nullptr, 0, false))
        return Fail("the car definition does not read");
    SetDashProbeState(car);
    // The colours and units of a fresh cfg.txt.
    InstallConfigKeys(AssembledConfigKeys());
    SetConfigDefaults(ConfigKeyTable());
    if (!LoadFontFile(kFontPath)) return Fail("could not load the font (run in the game folder)");
    if (const std::string failed = StartGraphics(kSide); !failed.empty()) return Fail(failed);
    if (!LoadInterfaceTextures() || !g_interfaceMaterials.clocks) return Fail("no clocks target");
    SetupDashGauges();
    BeginSceneFrame();
    RenderDashboard(car, 50);
    // The target onto the back buffer, texel for texel.
    BeginSceneFrame();
    SetViewportRect(0, 0, kSide, kSide);
    ClearRenderTarget(kBackground, CLEAR_TARGET | CLEAR_ZBUFFER);
    SetScreenCoordinateScale(0, 0, 1, 1);
    BeginBatch2D(g_interfaceMaterials.clocks);
    const int32_t a = PushVertex2D(-1, -1, 0, 0, 0xFFFFFFFFu), b = PushVertex2D(1, -1, 1, 0, 0xFFFFFFFFu);
    const int32_t c = PushVertex2D(1, 1, 1, 1, 0xFFFFFFFFu), d = PushVertex2D(-1, 1, 0, 1, 0xFFFFFFFFu);
    PushQuad2D(a, b, c, d);
    FlushBatch2D();
    EndSceneFrame();
    const int32_t saved = SaveBackBufferBitmap(argv[3]);
    ShutdownGraphics();
    UnloadFontFile();
    return saved == 0 ? 0 : Fail(std::string("could not save ") + argv[3]);
}

// Where the car probe's eye stands: the turntable's heading and pitch
// (16-bit angles) for each side; from the top the nose points up.
struct CarView {
    const char* name;
    int32_t heading;
    int32_t pitch;
};
constexpr CarView kCarViews[] = {
    {"front", 0, 0}, {"rear", 0x8000, 0}, {"left", 0x4000, 0}, {"right", 0xC000, 0}, {"top", 0x8000, 0x3FC0},
};
// The sun's turn from the eye: high to the front right, as `model` lights a body.
constexpr int32_t kCarProbeSunOffset = -0x1800;
constexpr uint32_t kCarFlagVisibleLinks = 0x200;

struct CarProbeOptions {
    std::string helmet = kDefaultHelmetSkin;
    float steer = 0;
    bool driver = true;
    bool links = true;
    bool force = false;
    int32_t passengers = -1; // the setup's own
};

bool ReadCarProbeOption(const char* text, CarProbeOptions& options) {
    constexpr char kSteer[] = "--steer=";
    if (std::strncmp(text, kSteer, sizeof kSteer - 1) == 0) {
        const char* number = text + sizeof kSteer - 1;
        char* end = nullptr;
        const float steer = std::strtof(number, &end);
        if (end == number || *end != '\0' || !(steer >= -1 && steer <= 1)) return false;
        options.steer = steer;
        return true;
    }
    constexpr char kHelmet[] = "--helmet=";
    if (std::strncmp(text, kHelmet, sizeof kHelmet - 1) == 0) {
        options.helmet = text + sizeof kHelmet - 1;
        return !options.helmet.empty();
    }
    constexpr char kPassengers[] = "--passengers=";
    if (std::strncmp(text, kPassengers, sizeof kPassengers - 1) == 0) {
        const char* number = text + sizeof kPassengers - 1;
        char* end = nullptr;
        const long byte = std::strtol(number, &end, 10);
        if (end == number || *end != '\0' || byte < 0 || byte > 255) return false;
        options.passengers = static_cast<int32_t>(byte);
        return true;
    }
    if (std::strcmp(text, "--no-driver") == 0) return options.driver = false, true;
    if (std::strcmp(text, "--no-links") == 0) return options.links = false, true;
    if (std::strcmp(text, "--force") == 0) return options.force = true, true;
    return false;
}

int DrawCar(int argc, char** argv) {
    if (argc < 5) return WrongArguments("wrong arguments");
    const int32_t index = CarIndexForCode(argv[2]);
    if (index < 0) return WrongArguments("unknown car code");
    const CarView* view = nullptr;
    for (const CarView& v : kCarViews) {
        if (std::strcmp(v.name, argv[3]) == 0) view = &v;
    }
    if (!view) return WrongArguments("unknown view");
    CarProbeOptions options;
    for (int i = 5; i < argc; ++i) {
        if (!ReadCarProbeOption(argv[i], options)) return WrongArguments("unknown option");
    }

    ConnectSubsystems();
    BuildTrigTables();
    BuildCylinderTables();
    InstallConfigKeys(AssembledConfigKeys());
    SetConfigDefaults(ConfigKeyTable());
    std::string failedPath;
    if (!LoadCarBodyModels(failedPath)) return Fail("could not load " + failedPath + " (run in the game folder)");
    if (const std::string failed = StartGraphics(kSide); !failed.empty()) return Fail(failed);
    LoadInterfaceTextures();
    if (!LoadDriverBodies()) return Fail("could not load the driver bodies");
    LoadHelmetModel(); // without one the driver goes bare-headed, as in a race

    const CarCatalogueEntry& entry = CarCatalogue()[static_cast<size_t>(index)];
    auto car = std::make_unique<CarObject>();
    car->showroom = 1;
    if (!LoadCarDefinition(*car, entry.fullName, 0, 0, 0, nullptr, 0, nullptr, 0, "", false, options.helmet.c_str()) ||
        car->visual.model == nullptr)
        return Fail("the car does not load");
    CarSetup seated;
    if (options.passengers >= 0 && car->setup != nullptr) {
        seated = *car->setup;
        seated.passengers = static_cast<uint8_t>(options.passengers);
        car->setup = &seated;
        car->ApplySetup(false);
    }
    if (!options.links) car->flags &= ~kCarFlagVisibleLinks;
    if (!options.driver) car->driverBody = -1;
    // The steering channel held at the share of lock: the wheels stand where it leads them.
    const auto channel = static_cast<uint16_t>(std::lround(32768 + options.steer * 32767));
    car->controls[CTRL_STEER] = channel;
    car->steerTarget = car->SteerAngleFromInput(channel);
    car->UpdateSteeringGeometry();
    for (CarWheel& wheel : car->wheels) {
        if (wheel.axleIndex == 1) wheel.steerAngle = car->steerAngle + wheel.toe * wheel.side; // no Ackermann
    }
    g_forceDisplay = options.force ? 1 : 0;

    FixedVec3 centre;
    int32_t radius = 0;
    car->visual.model->ComputeBoundingSphere(centre, radius);
    const float r = std::max(radius * kFixedToMetres, 0.5f);
    const float distance = 4 * r;
    g_camera.groundColour = g_settings.ground;
    g_camera.ambientColour = g_settings.skyHigh;
    ApplyCameraLightColours();
    BeginSceneFrame();
    SetViewportRect(0, 0, kSide, kSide);
    ClearRenderTarget(kBackground, CLEAR_TARGET | CLEAR_ZBUFFER);
    DrawCarTurntable(*car, view->heading, view->pitch, kCarProbeSunOffset,
                     static_cast<float>(car->position.x + centre.x) * kFixedToMetres,
                     static_cast<float>(car->position.y + centre.y) * kFixedToMetres,
                     static_cast<float>(car->position.z + centre.z) * kFixedToMetres,
                     static_cast<int32_t>(std::lround(distance * kFixedOne)), 2.2f * r / distance);
    EndSceneFrame();
    const int32_t saved = SaveBackBufferBitmap(argv[4]);
    g_forceDisplay = 0;
    car.reset();
    FreeHelmetModel();
    FreeDriverBodies();
    FreeAllMeshes();
    ShutdownGraphics();
    FreeCarBodyModels();
    return saved == 0 ? 0 : Fail(std::string("could not save ") + argv[4]);
}

} // namespace

int main(int argc, char** argv) {
    SetViewPose(&g_camera); // the drawing sees through the probe's camera
    if (argc >= 2 && std::strcmp(argv[1], "world") == 0) return DrawWorld(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "dash") == 0) return DrawDash(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "car") == 0) return DrawCar(argc, argv);
    if (argc < 5 || argc > 6 || std::strcmp(argv[1], "model") != 0) return WrongArguments("wrong arguments");
    const bool meshes = argc == 6;
    if (meshes && std::strcmp(argv[5], "--mesh") != 0) return WrongArguments("unknown option");
    const std::string code = argv[2];
    const View* view = nullptr;
    for (const View& v : kViews) {
        if (std::strcmp(v.name, argv[3]) == 0) view = &v;
    }
    if (!view) return WrongArguments("unknown view");
    int body = -1;
    for (int i = 0; i < kCarBodyModelCount; ++i) {
        if (EqualsNoCase(code, CarBodyModelCodes()[static_cast<size_t>(i)])) body = i;
    }
    if (body < 0) return WrongArguments("unknown body code");
    const char* car = nullptr;
    for (const CarCatalogueEntry& entry : CarCatalogue()) {
        if (!car && entry.bodyModel == body) car = entry.code;
    }
    if (!car) return Fail("no catalogue car on that body");

    BuildTrigTables();
    std::string failed;
    if (!LoadCarBodyModels(failed)) return Fail("could not load " + failed + " (run in the game folder)");
    if (const std::string failed = StartGraphics(kSide); !failed.empty()) return Fail(failed);

    // The body's skin textures are named after the car and come from the skins folder.
    ObjectModel model = *CarModelRecordByCode(code.c_str());
    NameSkinTextures(model, car, "DEFAULT");
    g_modelMaterials.skinState = 1;
    LoadModelTextures(model, false, false, 0, 1);
    g_modelMaterials.skinState = 0;
    ModelNode node;
    BuildModelNode(model, node, 0, kNodeChildren, 0, 1, 1, 1);
    node.PruneChildren();

    FixedVec3 centre;
    int32_t radius = 0;
    model.ComputeBoundingSphere(centre, radius);
    const float r = std::max(radius * kFixedToMetres, 0.5f);
    const float distance = 4 * r;
    FixedMat3 turn;
    SetFixedMat3(turn, view->rows[0][0] * kFixedOne, view->rows[0][1] * kFixedOne, view->rows[0][2] * kFixedOne,
                 view->rows[1][0] * kFixedOne, view->rows[1][1] * kFixedOne, view->rows[1][2] * kFixedOne,
                 view->rows[2][0] * kFixedOne, view->rows[2][1] * kFixedOne, view->rows[2][2] * kFixedOne);
    // World to view: turned about the sphere's centre, which stands `distance` ahead.
    FixedTransform camera;
    camera.matrix = turn;
    FixedVec3 turnedCentre;
    MulFixedMat3Vec(turn, centre, turnedCentre);
    camera.position = {-turnedCentre.x, -turnedCentre.y,
                       -turnedCentre.z + static_cast<int32_t>(std::lround(distance * kFixedOne))};

    // A fixed sun high to the front right.
    LightEnvironment& light = g_lightEnvironment;
    light = LightEnvironment();
    const FixedVec3 sun{26000, 34000, 50000};
    light.sunWorld = {sun.x, sun.y, sun.z};
    light.sunView = Turned(turn, sun);
    light.upView = Turned(turn, kFixedUnitZ);
    for (int c = 0; c < 3; ++c) {
        light.ambientBase[c] = 90;
        light.ambientScale[c] = 70;
        light.sunColour[c] = 150;
    }

    g_camera = Camera();
    g_camera.viewMatrix = ToMatrix(camera);
    const int32_t wide = static_cast<int32_t>(std::lround(65536 / std::sqrt(2.0)));
    g_viewPlanes.nearDepth = kFixedOne / 10;
    g_viewPlanes.farDepth = 1000 * kFixedOne;
    g_viewPlanes.sides[0] = {wide, 0, wide};
    g_viewPlanes.sides[1] = {-wide, 0, wide};
    g_viewPlanes.sides[2] = {0, -wide, wide};
    g_viewPlanes.sides[3] = {0, wide, wide};

    BeginSceneFrame();
    SetViewportRect(0, 0, kSide, kSide);
    ClearRenderTarget(kBackground, CLEAR_TARGET | CLEAR_ZBUFFER);
    // The sphere fills the picture but for a tenth at each side.
    SetPerspectiveProjection(2.2f * r / distance, 0.1f, 1000.0f, 0, 0);
    SetWorldIdentity();
    // The nodes' triangles face out by (b - a) x (c - a) in the world's
    // right-handed axes; a view of x right, y up and z depth mirrors them,
    // so from outside they wind counter-clockwise.
    SetRenderStateCached(RS_CULLMODE, CULL_CW);
    if (meshes) {
        SetViewMatrix(g_camera.viewMatrix);
        DrawMeshes(node, kIdentityFixedTransform);
        SetWorldIdentity();
        UseDefaultShaderConstants();
    } else {
        node.Draw(true, camera, 0);
    }
    SetRenderStateCached(RS_CULLMODE, CULL_CCW);
    EndSceneFrame();
    const int32_t saved = SaveBackBufferBitmap(argv[4]);
    node.DestroyChildren();
    FreeAllMeshes();
    ShutdownGraphics();
    FreeCarBodyModels();
    return saved == 0 ? 0 : Fail(std::string("could not save ") + argv[4]);
}
