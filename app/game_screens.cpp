#include "app/game_screens.h"

#include "app/menu_background.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/screen.h"
#include "gfx/background_picture.h"
#include "gfx/graphics_engine.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "platform/window.h"
#include "net/messages.h"
#include "net/replay/lap_data.h"
#include "race/game_session.h"
#include "race/replay_control.h"
#include "scene/camera.h"
#include "scene/dash_gauges.h"
#include "scene/free_camera.h"
#include "scene/skid_marks.h"
#include "race/race_state.h"
#include "sound/music_stream.h"
#include "ui/chat_entry.h"
#include "ui/esc_menu_screen.h"
#include "ui/hud_messages.h"
#include "ui/in_race_display.h"
#include "ui/layout_editor.h"
#include "ui/messages.h"
#include "ui/text_entry_dialog.h"
#include "vehicle/car_object.h"

#include <cmath>
#include <numbers>

namespace qv {

namespace {

// The frame background of the race view: the view starts its own frame.
constexpr int32_t kRaceViewBackground = 2;
constexpr int32_t kLapDataNameLength = 48;
// The frame background of the menus.
constexpr int32_t kMenuBackground = 1;

constexpr int32_t kReplayNameLength = 32;

// The typed name of the recording to save and watch.
void ReplayNameEntered(Screen*, const char* text, int32_t) {
    if (text != nullptr && text[0] != '\0') SaveSprReplayAs(text);
}

// The typed name of the viewed car's next lap (empty: none).
void LapDataNameEntered(Screen*, const char* text, int32_t) {
    SetNextLapDataFile(GetViewedCar(), text);
}

class ProgramGameScreensListener final : public GameScreenListener {
public:
    void GameStarting(GameSession& session) override {
        ResetHudState();
        SetupDashGauges();
        ClearSkidMarksAndParticles(); // the last game's marks and smoke lay on its own track
        // The intro's race and a replay from the entry screen have no picture behind them.
        SetBackgroundPicture(session.kind == GAME_SESSION_NORMAL ? "garage" : nullptr);
        // The title logo is not drawn over a race; it comes back at the end.
        if (Material* logo = g_interfaceMaterials.titleLogo) {
            DeleteMaterialOfTexture(logo->texture);
            g_interfaceMaterials.titleLogo = nullptr;
            logoReleased_ = true;
        }
        if (session.kind != GAME_SESSION_INTRO) StopMusic(1);
        InsertFrameBackgroundMode(kRaceViewBackground);
        platform::ShowMouseCursor(true);
    }

    void GameEnding(GameSession& session, const char* endedText) override {
        if (session.kind != GAME_SESSION_INTRO) {
            StopMusic(1);
            platform::ShowMouseCursor(true);
        }
        RemoveFrameBackgroundMode();
        if (endedText != nullptr && TopFrameBackgroundMode() == kMenuBackground)
            AddSystemLine(endedText, kColourInfo);
        ResetHudState();
        if (logoReleased_) {
            LogLine("Exit : set up logo");
            LoadTitleLogoTexture();
            logoReleased_ = false;
        }
        // The first picture along the screen chain comes back.
        for (Screen* screen = session.screen; screen != nullptr; screen = screen->parent) {
            const char* name = screen == session.screen ? session.savedScreenName : screen->name;
            if (name != nullptr && SetMenuBackgroundPicture(name) != 0) break;
        }
    }

    void OpenEscMenu(Screen* screen, int32_t kind) override { CreateEscMenuScreen(screen, kind); }

    void OpenTextEntry(Screen* screen, const char* start) override {
        if (Screen* line = OpenChatEntry(screen, start)) OpenSubScreen(screen, line);
    }

    void ShowCursor(bool shown) override { platform::ShowMouseCursor(shown); }

    void OpenLapDataNameEntry(Screen* screen) override {
        qv::OpenTextEntry(screen, LapDataNameEntered, msg::LapDataNameTitle, kLapDataNameLength, 0, "", 0,
                      ENTRY_FILE_NAME, nullptr);
    }

    // The menus' background, pushed over the race view's.
    bool ShowFastForwardBackground(bool shown) override {
        if (!shown) {
            PopFrameBackgroundMode();
            return true;
        }
        if (g_graphicsOn == 0 || g_hostLevel != HOST_LEVEL_ORDINARY || TopFrameBackgroundMode() == kMenuBackground)
            return false;
        PushFrameBackgroundMode(kMenuBackground);
        return true;
    }

    void OpenReplaySaveEntry(Screen* screen) override {
        if (screen == nullptr) return;
        qv::OpenTextEntry(screen, ReplayNameEntered, msg::ReplaySaveTitle, kReplayNameLength, 0, "", 0,
                          ENTRY_FILE_NAME, nullptr);
    }

    void ShowInfoText(const char* text, int32_t ms) override { qv::ShowInfoText(text, kColourInfo, ms); }
    void CentreCursor() override { platform::CentreMouseCursor(); }

    // Every mesh and texture went with the device's resources: each car forgets
    // the meshes it held and takes its skins again before it builds anew.
    void ReloadGraphics() override {
        if (g_raceState == nullptr) return;
        for (int32_t slot = 0; slot < g_raceState->playerCount; ++slot)
            if (CarObject* car = g_raceState->players[static_cast<size_t>(slot)].car) {
                car->ReloadGraphics();
                car->BuildGraphics();
            }
    }

    bool EnterFreeView(GameSession& session, const FixedVec3& place, float heading) override {
        if (TopFrameBackgroundMode() != kRaceViewBackground || session.screen == nullptr ||
            session.screen->subScreen != nullptr || g_layoutEditor != nullptr)
            return false;
        g_camera.position = place;
        g_camera.heading = static_cast<uint16_t>(std::lrint(heading * (65536.0f / (2 * std::numbers::pi_v<float>))));
        // The free camera takes over where it stands.
        g_camera.roll = 0;
        ResetCameraMovers();
        ApplyCameraMovers();
        // The layout editor flies the free camera as the game's sub-screen.
        return OpenSubScreen(session.screen, CreateLayoutEditor(session.screen)) != nullptr;
    }

    void PauseToggled() override {
        if (g_layoutEditor != nullptr) g_layoutEditor->OnPauseToggled();
    }

    void ReplaySeekEnded() override {
        if (g_layoutEditor != nullptr) g_layoutEditor->RequestRelocate();
    }

private:
    bool logoReleased_ = false;
};
ProgramGameScreensListener g_gameScreens;

} // namespace

GameScreenListener& ProgramGameScreens() {
    return g_gameScreens;
}

} // namespace qv
