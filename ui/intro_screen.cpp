#include "ui/intro_screen.h"

#include "core/debug_log.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/text_layers.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "scene/skin_conversion.h"
#include "sound/music_stream.h"
#include "sound/radio.h"
#include "sound/sound_device.h"
#include "ui/entry_screen.h"
#include "ui/first_run_screen.h"
#include "ui/interface_drawing.h"
#include "ui/messages.h"
#include "ui/selected_track.h"
#include "world/world.h"

#include <cfenv>
#include <cstdio>
#include <string>

namespace qv {

namespace {

enum IntroState : int32_t {
    INTRO_TRACK = 0, // wait until the track has loaded
    INTRO_SKINS = 1, // convert one skin per frame
    INTRO_LOGO = 2,  // the sound has started; the logo stays for the frame
    INTRO_END = 3,
};

constexpr uint32_t kIntroLoadSliceMs = 100; // the logo alone is drawn: longer slices, a quicker load
constexpr uint32_t kIntroEndLoadSliceMs = 50;
constexpr uint32_t kStatusGrey = 0xFF949494u;
constexpr float kStatusCharacterWidth = 0.02f;
constexpr float kStatusHeight = 0.04f;

struct IntroScreen : Screen {
    int32_t skinsToConvert = 0;
    int32_t skinNumber = 1; // of the skin being converted, from 1
    int32_t state = INTRO_TRACK;
    int32_t skipTrackLoad = 0;
    RgbColour savedBackground;
};

// The first-run sequence waits for a person; the race runner, a tool that
// races as soon as it has started, never takes it.
bool FirstRunDue() {
    return g_settings.welcomeZ != 0 && g_startMode != START_RACE_RUN;
}

// The sound starts with a window, or without one when the audio output was
// asked for (QV_AUDIO); a host without a window stays silent.
void StartIntroSound(IntroScreen& intro) {
    intro.state = INTRO_LOGO;
    const bool windowed = g_graphicsOn != 0 && !IsHostWithoutScreens();
    if (windowed || platform::AudioBackendChoice().requested) {
        LogLine("init sound");
        InitSound();
    }
}

// The next race's track (the selection) opens here and loads a slice per
// frame while the logo shows; a track that does not open leaves no world.
void LoadIntroTrack(IntroScreen& intro) {
    intro.state = INTRO_TRACK;
    if (intro.skipTrackLoad) return;
    LogLine(g_settings.mapName);
    g_worldLoadSliceMs = kIntroLoadSliceMs;
    LoadSelectedTrack();
}

std::string StatusText(const IntroScreen& intro) {
    if (intro.state == INTRO_SKINS) {
        char text[128];
        std::snprintf(text, sizeof text, msg::ConvertingSkinStatus, intro.skinNumber, intro.skinsToConvert,
                      NextSkinToConvert());
        return text;
    }
    if (IsSelectedTrackLoading() && g_world != nullptr) return g_world->ProgressText();
    return {};
}

// The logo while the track loads, the skins convert and the sound starts,
// and the status line under it.
void DrawIntro(const IntroScreen& intro) {
    const bool logo = (intro.state == INTRO_TRACK && !intro.skipTrackLoad) || intro.state == INTRO_SKINS ||
                      (intro.state == INTRO_LOGO && g_startMode == START_NORMAL && !intro.skipTrackLoad);
    if (logo) DrawTitleLogo(0xFFFFFFFFu, 0, 3);
    const std::string status = StatusText(intro);
    if (status.empty()) return;
    DrawTextRun(status.c_str(), -1.0f, 0.95f, kStatusCharacterWidth, kStatusHeight, 0, kStatusGrey, kStatusGrey, -1,
                CurrentCodePage());
}

Screen* FinishIntro(IntroScreen* intro) {
    g_worldLoadSliceMs = kIntroEndLoadSliceMs;
    if (g_graphicsOn != 0) platform::ShowMouseCursor(true);
    StopMusic(1);
    ReadRadioFile();
    // The first-run sequence needs graphics; without them the entry screen follows at once.
    Screen* next = FirstRunDue() && g_graphicsOn != 0 ? CreateFirstRunScreen(intro->parent)
                                                      : CreateEntryScreen(intro->parent);
    g_settings.background = intro->savedBackground;
    delete intro;
    return next;
}

Screen* IntroScreenFrame(Screen* screen) {
    auto* intro = static_cast<IntroScreen*>(screen);
    if (!intro->alive) return FinishIntro(intro);
    const bool loadStepRan = StepSelectedTrackLoad();
    switch (intro->state) {
    case INTRO_TRACK:
        if (loadStepRan) break;
        g_worldLoadSliceMs = kIntroEndLoadSliceMs;
        if (intro->skinsToConvert > 0)
            intro->state = INTRO_SKINS;
        else
            StartIntroSound(*intro);
        break;
    case INTRO_SKINS:
        if (!ConvertNextSkin(true) || g_leaveRequest.state != LEAVE_NONE)
            StartIntroSound(*intro);
        else
            ++intro->skinNumber;
        break;
    case INTRO_LOGO:
        if (!loadStepRan) intro->state = INTRO_END;
        break;
    case INTRO_END:
        if (g_world != nullptr) g_world->RemoveLayoutObjects();
        CloseScreen(intro);
        break;
    }
    UpdateRadio(true);
    if (g_noDrawThisFrame == 0) DrawIntro(*intro);
    return intro;
}

void IntroScreenKey(Screen*, int32_t key) {
    if (key == 'H') g_messageArea.showHistory ^= 1;
}

void IntroScreenMouse(Screen*, const MouseState&) {}

} // namespace

Screen* CreateIntroScreen() {
    auto* intro = new IntroScreen;
    InitScreen(intro, nullptr, IntroScreenFrame, IntroScreenKey, IntroScreenMouse, nullptr, true);
    SetCurrentScreen(intro);
    std::fesetenv(FE_DFL_ENV);
    intro->skinsToConvert = g_settings.localSkinsDds ? BeginSkinConversion(true) : 0;
    const bool firstRun = FirstRunDue();
    const bool noTrackNeeded = g_pendingReplay.kind != PENDING_NONE || g_startMode != START_NORMAL ||
                               (g_settings.editorOptions & kEditorNoIntroTrack) != 0;
    intro->skipTrackLoad = noTrackNeeded && !firstRun && g_startMode != START_HOST;
    if (!intro->skipTrackLoad) g_pendingReplay.kind = PENDING_NONE;
    intro->savedBackground = g_settings.background;
    g_settings.background = RgbColour{};
    LoadIntroTrack(*intro);
    // No pointer over the logo; it is back in the middle when the menus come.
    if (g_graphicsOn != 0) {
        platform::ShowMouseCursor(false);
        platform::CentreMouseCursor();
    }
    return intro;
}

std::string IntroStatusText(const Screen& intro) {
    return StatusText(static_cast<const IntroScreen&>(intro));
}

} // namespace qv
