#include "ui/race_setup_preview.h"

#include "core/game_clock.h"
#include "core/main_window.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "gfx/colour_config.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/text/text_walk.h"
#include "race/driver_profile.h"
#include "race/race_state.h"
#include "scene/camera.h"
#include "scene/car_drawing.h"
#include "scene/track_map.h"
#include "ui/race_setup_screen.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace qv {

namespace {

constexpr int32_t kPreviewTurnPerMs = 4;       // 65536ths of a turn
constexpr int32_t kPreviewPitch = 3641;        // 20 degrees down
constexpr int32_t kPreviewDistance = 8 << 16;  // metres, 16.16
// Right of the middle, between the car's name and the track's (screen units x 0.3 .. 1, y -0.15 .. 0.55).
constexpr ViewRect kPreviewRect{.heightFraction = 0.35f, .widthFraction = 0.35f, .centreY = 0.2f, .centreX = 0.65f};
constexpr float kPreviewPlaneWidth = 0.7f;     // times the display's aspect factor
// The track map under the car: grey, north up, square on the screen, filling
// the band between these heights at the screen's right edge.
constexpr float kPreviewMapTop = -0.05f;
constexpr float kPreviewMapBottom = 0.65f;
constexpr uint32_t kPreviewMapColour = 0xFF808080u;

// What the preview shows: a car and everything that changes its look.
struct PreviewLook {
    std::array<char, 32> carName{};
    CarSetup setup{};
    ColourConfig colour{};
    std::array<char, 8> plate{};
    std::array<char, 16> helmet{};
    uint32_t skinPresent = 0;
    uint16_t flags = 0;
    uint8_t body = 0;

    void TakeChoice(const PlayerCarChoice& choice) {
        carName = choice.carName;
        setup = choice.setup;
        colour = choice.colour;
        skinPresent = choice.skinPresent;
    }
    bool operator==(const PreviewLook& other) const {
        return carName == other.carName && std::memcmp(&setup, &other.setup, sizeof setup) == 0 &&
               std::memcmp(&colour, &other.colour, sizeof colour) == 0 && plate == other.plate &&
               helmet == other.helmet && skinPresent == other.skinPresent && flags == other.flags &&
               body == other.body;
    }
};

// The settings that choose the local driver's car, setup and colours.
struct LocalChoiceKey {
    std::array<char, sizeof g_settings.selectedCar> car{};
    int32_t setupIndex = 0;
    int32_t coloursIndex = 0;
    std::array<char, sizeof g_settings.setupName> setupName{};
    std::array<char, sizeof g_settings.coloursName> coloursName{};

    static LocalChoiceKey Current() {
        const ConfigSettings& s = g_settings;
        LocalChoiceKey key;
        std::copy(std::begin(s.selectedCar), std::end(s.selectedCar), key.car.begin());
        key.setupIndex = s.setupIndex;
        key.coloursIndex = s.coloursIndex;
        std::copy(std::begin(s.setupName), std::end(s.setupName), key.setupName.begin());
        std::copy(std::begin(s.coloursName), std::end(s.coloursName), key.coloursName.begin());
        return key;
    }
    bool operator==(const LocalChoiceKey&) const = default;
};

struct SetupPreview {
    std::unique_ptr<CarObject> car;
    PreviewLook shown; // as asked: the loader clamps the car's own copies below
    CarSetup setup{};  // the car keeps pointing at these
    ColourConfig colour{};
    // The local driver's choice as last read from the settings and files.
    PlayerCarChoice localChoice;
    LocalChoiceKey localChoiceKey;
    bool localChoiceRead = false;
};
SetupPreview g_setupPreview;

// The selected car with the setup and colours chosen for it, read again when
// the car or a choice changes (or the preview was let go).
const PlayerCarChoice& LocalCarChoice() {
    SetupPreview& preview = g_setupPreview;
    const LocalChoiceKey now = LocalChoiceKey::Current();
    if (!preview.localChoiceRead || !(now == preview.localChoiceKey)) {
        preview.localChoice.Fill(g_settings.selectedCar);
        preview.localChoiceKey = LocalChoiceKey::Current(); // a choice that cannot be read is forgotten
        preview.localChoiceRead = true;
    }
    return preview.localChoice;
}

// The selected slot's car, else the local driver's choice; false without a car.
bool WantedLook(PreviewLook& look) {
    const RaceState* race = g_raceState;
    if (race != nullptr && race->selectedSlot >= 0 && race->selectedSlot < race->playerCount) {
        const RacePlayer& player = race->players[static_cast<size_t>(race->selectedSlot)];
        if (player.carChoice.carName[0] == '\0') return false;
        look.TakeChoice(player.carChoice);
        look.plate = player.join.plate;
        if (player.join.helmetPresent) look.helmet = player.join.helmet;
        look.flags = player.join.flags;
        // An AI driver's body byte is its level, not a driver.
        look.body = player.join.kind == PLAYER_LOCAL_AI || player.join.kind == PLAYER_REMOTE_AI ? 0 : player.join.body;
        return true;
    }
    if (g_settings.selectedCar[0] == '\0') return false;
    look.TakeChoice(LocalCarChoice());
    look.plate = g_driverProfile.plate;
    look.helmet = g_driverProfile.helmet;
    look.body = static_cast<uint8_t>(g_driverProfile.profileValue);
    return true;
}

// The car loaded outside the world with the look's choices; none when it does not load.
void LoadPreviewCar(const PreviewLook& look) {
    SetupPreview& preview = g_setupPreview;
    preview.car.reset();
    preview.shown = look;
    preview.setup = look.setup;
    preview.colour = look.colour;
    auto car = std::make_unique<CarObject>();
    car->showroom = 1;
    char plate[sizeof look.plate + 1] = {};
    std::copy(look.plate.begin(), look.plate.end(), plate);
    char helmet[sizeof look.helmet + 1] = {};
    std::copy(look.helmet.begin(), look.helmet.end(), helmet);
    World* world = g_world;
    g_world = nullptr;
    const bool loaded = LoadCarDefinition(*car, look.carName.data(), look.flags, look.body, -1, &preview.setup, -1,
                                          &preview.colour, static_cast<int32_t>(look.skinPresent), plate,
                                          false, helmet);
    g_world = world;
    if (loaded) preview.car = std::move(car);
}

// The loaded track's map, while no load runs.
void DrawPreviewTrackMap() {
    const World* world = g_world;
    if (world == nullptr || world->IsLoading() || !world->IsLoaded() || world->timingPath == nullptr) return;
    if (g_renderEngine.height <= 0) return;
    TrackMapRequest request;
    request.stretch = static_cast<float>(g_renderEngine.width) / static_cast<float>(g_renderEngine.height);
    request.halfSize = (kPreviewMapBottom - kPreviewMapTop) * 0.5f / request.stretch;
    request.left = 1 - 2 * request.halfSize;
    request.top = kPreviewMapTop;
    request.rotation = std::array<float, 2>{0, 1};
    request.colour = kPreviewMapColour;
    // Flat on the screen, it hides nothing: the car turns in front of it.
    SetRenderStateCached(RS_ZWRITEENABLE, 0);
    DrawTrackMap(*world->timingPath, request);
    SetRenderStateCached(RS_ZWRITEENABLE, 1);
}

} // namespace

void UpdatePreviewCar(RaceSetupScreen&) {
    PreviewLook look;
    if (!WantedLook(look)) {
        FreePreviewCar();
        return;
    }
    if (g_setupPreview.car == nullptr || !(look == g_setupPreview.shown)) LoadPreviewCar(look);
}

void DrawPreview(RaceSetupScreen& screen) {
    if (g_graphicsOn == 0 || g_hostLevel != HOST_LEVEL_ORDINARY) return;
    DrawPreviewTrackMap();
    CarObject* car = g_setupPreview.car.get();
    if (car == nullptr) return;
    if (g_world != nullptr && !g_world->IsLoading() && g_mainWindow.appInactive == 0)
        screen.previewAngle = static_cast<uint16_t>(screen.previewAngle + kPreviewTurnPerMs * g_gameClock.frameGameMs);
    // The car turns in the right middle of the screen, above the race options.
    const ViewRect saved = g_viewRect;
    g_viewRect = kPreviewRect;
    const float aspect = g_textAspectFactor;
    DrawCarTurntable(*car, screen.previewAngle, kPreviewPitch, screen.previewAngleOffset,
                     static_cast<float>(car->position.x) / 65536, static_cast<float>(car->position.y) / 65536,
                     static_cast<float>(car->position.z) / 65536, kPreviewDistance, kPreviewPlaneWidth * aspect);
    g_viewRect = saved;
}

void FreePreviewCar() {
    g_setupPreview.car.reset();
    g_setupPreview.localChoiceRead = false;
}

const CarObject* PreviewCar() {
    return g_setupPreview.car.get();
}

} // namespace qv
