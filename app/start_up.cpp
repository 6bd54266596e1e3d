#include "app/start_up.h"

#include "app/command_line.h"
#include "app/input_devices.h"
#include "app/instance_hand_over.h"
#include "app/main_loop.h"
#include "app/shell_file.h"
#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/data_paths.h"
#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/file_names.h"
#include "core/language_files.h"
#include "core/main_window.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/messages.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/trig_tables.h"
#include "gfx/card_settings.h"
#include "gfx/gl/gl_device.h"
#include "gfx/graphics_engine.h"
#include "gfx/interface_textures.h"
#include "gfx/render_engine.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/font.h"
#include "gfx/text/keyboard_code_page.h"
#include "gfx/text/text_layers.h"
#include "links/downloads/skin_downloads.h"
#include "links/racelink/race_link.h"
#include "links/updater/update_settings.h"
#include "net/bans.h"
#include "net/car_states.h"
#include "net/host_console.h"
#include "net/multiplayer_session.h"
#include "net/track_choice.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/window.h"
#include "race/ai_names.h"
#include "race/car_trace.h"
#include "race/driver_profile.h"
#include "race/quick_messages.h"
#include "race/slot_drivers.h"
#include "scene/camera.h"
#include "scene/driver_bodies.h"
#include "scene/helmet_model.h"
#include "scene/suspension_links.h"
#include "scene/track_light_map.h"
#include "scene/view_settings.h"
#include "ui/host_console_window.h"
#include "ui/interface_colours.h"
#include "ui/intro_screen.h"
#include "vehicle/car_body_models.h"
#include "vehicle/controls/controllers.h"
#include "world/foliage.h"
#include "world/track_table.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace {

// The audio output: SDL with graphics, none without. QV_AUDIO (a test aid)
// chooses: "sdl", "capture:<file.wav>" (the test output on the program's
// clock, written to a WAV file) or "null"; the first two also start the sound
// in a run without a window.
void ChooseAudioOutput() {
    platform::AudioChoice choice;
    choice.backend = g_graphicsOn != 0 ? platform::AUDIO_BACKEND_SDL : platform::AUDIO_BACKEND_NULL;
    constexpr std::string_view kCapture = "capture:";
    const char* variable = std::getenv("QV_AUDIO");
    const std::string_view value = variable ? variable : "";
    if (value == "sdl") {
        choice.backend = platform::AUDIO_BACKEND_SDL;
        choice.requested = true;
    } else if (value.starts_with(kCapture) && value.size() > kCapture.size()) {
        choice.backend = platform::AUDIO_BACKEND_TEST;
        choice.followClock = true;
        choice.capturePath = value.substr(kCapture.size());
        choice.requested = true;
    } else if (value == "null") {
        choice.backend = platform::AUDIO_BACKEND_NULL;
    }
    platform::SetAudioBackendChoice(choice);
}

// Test aids read from the environment (docs/development.md): QV_AUTOPILOT=1
// drives the local human's car with the AI driving law; QV_CAR_TRACE=<file>
// writes where the cars are and what the car states from the other machines did.
void TakeTestAids() {
    const char* autopilot = std::getenv("QV_AUTOPILOT");
    SetAutopilot(autopilot != nullptr && std::string_view(autopilot) == "1");
    if (const char* trace = std::getenv("QV_CAR_TRACE"); trace != nullptr && trace[0] != '\0') {
        if (StartCarTrace(trace)) SetCarStateObserver(TraceCarState);
    }
}

constexpr const char* kTestFile = "data\\file.fl";
constexpr std::array<const char*, 11> kDataFolders = {
    "spr", "mpr", "knw", "raf", "layout", "skins_dds", "skins_x", "skins_y", "views", "shots", "grids"};
constexpr const char* kHelmetSkinName = "HEL";

bool g_otherCopyRunning = false;

// A failed step: its text in an error box (logged), and the program ends.
Screen* Fail(const char* text) {
    ShowErrorBox(text);
    KeepExitCode(kExitStartupFailure);
    return nullptr;
}

// A failed step that names its file: "Could not open file : data/veh/MHA.vob",
// "Could not load font : data/abc/qvr.abc".
Screen* FailNamingFile(const char* message, const char* separator, const std::string& path) {
    char text[320];
    std::snprintf(text, sizeof text, "%s%s%s", message, separator, PathForMessage(path).c_str());
    return Fail(text);
}

Screen* FailMissingFile(const std::string& path) {
    return FailNamingFile(msg::CouldNotOpenFile, " ", path);
}

// A failure shown in a plain warning box, which is not logged.
Screen* FailWithWarning(const char* text, const char* caption) {
    platform::ShowMessageBox(text, caption, platform::MessageBoxKind::Ok, platform::MessageBoxIcon::Warning);
    KeepExitCode(kExitStartupFailure);
    return nullptr;
}

// Writes a test file into the data folder and takes its time as the time
// against which downloaded files are aged.
bool TakeFileTimeNow() {
    std::FILE* file = platform::OpenFile(kTestFile, "w");
    if (!file) return false;
    std::fclose(file);
    g_fileTimeNow = platform::LastWriteMinutes(kTestFile);
    platform::DeleteFile(kTestFile);
    return true;
}

// The default skin of the helmet and of every car, and every car's default
// engine; empty when all exist, else the path of the first missing one.
std::string FindMissingDefaultFile() {
    const auto skinMissing = [](const char* name, std::string& path) {
        char dds[64];
        std::snprintf(dds, sizeof dds, "data\\skins_dds\\%s_DEFAULT.dds", name);
        char jpg[64];
        std::snprintf(jpg, sizeof jpg, "data\\skins\\%s_DEFAULT.jpg", name);
        if (FileExists(dds) || FileExists(jpg)) return false;
        path = jpg;
        return true;
    };
    std::string path;
    if (skinMissing(kHelmetSkinName, path)) return path;
    for (const CarCatalogueEntry& car : CarCatalogue()) {
        if (skinMissing(car.code, path)) return path;
        char engine[64];
        std::snprintf(engine, sizeof engine, "data\\engine\\%s_default.eng", car.code);
        if (!FileExists(engine)) return engine;
    }
    return path;
}

// A configured track that is not built in gives way to the default track;
// its configuration, direction and light scheme are kept within the track's.
void CheckConfiguredTrack() {
    const int track = FindTrackIndex(g_settings.mapName);
    if (track < 0) {
        SetDefaultTrack();
        return;
    }
    const TrackTableEntry& entry = TrackTable()[track];
    if (g_settings.config > entry.configCount) g_settings.config = 1;
    if (!entry.reversible[g_settings.config - 1]) g_settings.flip = 0;
    if (g_settings.lighting >= entry.weatherCount) g_settings.lighting = 0;
}

bool MatchesMode(const DisplayMode& mode, const DisplayModeInfo& info) {
    return mode.is16Bit == info.sixteenBit && static_cast<int32_t>(mode.refreshRate) <= info.refreshRate &&
           static_cast<int32_t>(mode.width) == info.width && static_cast<int32_t>(mode.height) == info.height;
}

// The full-screen mode from "Screen Info " (the desktop's when none is
// chosen), the Shift+F9..F12 slots' modes, and the back-buffer size.
void ChooseDisplayMode(int32_t& backWidth, int32_t& backHeight) {
    const AdapterInfo* adapter = GetCurrentAdapter();
    DisplayModeInfo& screen = g_settings.screenInfo;
    if (screen.width == 0 || screen.height == 0) {
        if (adapter && adapter->desktop.width != 0 && adapter->desktop.height != 0) {
            const Format f = adapter->desktop.format;
            screen = DisplayModeInfo{f == FMT_R5G6B5 || f == FMT_X1R5G5B5 ? 1 : 0,
                                     static_cast<int32_t>(adapter->desktop.refreshRate),
                                     static_cast<int32_t>(adapter->desktop.width),
                                     static_cast<int32_t>(adapter->desktop.height)};
            g_settings.displayModeSlots[3] = screen;
        } else {
            screen = DisplayModeInfo{1, 0, 1024, 768};
        }
    }
    g_fullScreenModeIndex = -1;
    g_displayModeSlotIndex = {-1, -1, -1, -1};
    const std::vector<DisplayMode> none;
    const std::vector<DisplayMode>& modes = adapter ? adapter->modes : none;
    for (size_t i = 0; i < modes.size(); ++i) {
        for (size_t slot = 0; slot < 4; ++slot)
            if (MatchesMode(modes[i], g_settings.displayModeSlots[slot]))
                g_displayModeSlotIndex[slot] = static_cast<int32_t>(i);
        if (MatchesMode(modes[i], screen)) g_fullScreenModeIndex = static_cast<int32_t>(i);
    }
    if (g_fullScreenModeIndex < 0 && !modes.empty()) {
        g_fullScreenModeIndex = 0;
        for (size_t i = 0; i < modes.size(); ++i)
            if (modes[i].is16Bit && modes[i].refreshRate <= 100 && modes[i].width == 1024 &&
                modes[i].height == 768)
                g_fullScreenModeIndex = static_cast<int32_t>(i);
        const DisplayMode& m = modes[g_fullScreenModeIndex];
        screen = DisplayModeInfo{m.is16Bit, m.refreshRate, static_cast<int32_t>(m.width),
                                 static_cast<int32_t>(m.height)};
    }
    if (adapter && g_fullScreenModeIndex >= 0)
        const_cast<AdapterInfo*>(adapter)->chosenMode = g_fullScreenModeIndex;
    backWidth = screen.width;
    backHeight = screen.height;
    if (g_settings.startWindowed != 0 && adapter && adapter->desktop.width != 0) {
        backWidth = std::min(backWidth, static_cast<int32_t>(adapter->desktop.width) - 128);
        backHeight = std::min(backHeight, static_cast<int32_t>(adapter->desktop.height) - 96);
    }
}

// The display the window goes on; without one the box names what was looked
// at and how to run without graphics.
Screen* FailWithoutDisplay(const std::string& reason) {
    char text[320];
    std::snprintf(text, sizeof text, msg::NoDisplayText, reason.c_str());
    platform::ShowMessageBox(text, msg::NoDisplay, platform::MessageBoxKind::Ok,
                             platform::MessageBoxIcon::Error);
    KeepExitCode(kExitStartupFailure);
    return nullptr;
}

} // namespace

Screen* StartUp(const StartUpArguments& arguments) {
    g_otherCopyRunning = StartInstanceServer();
    if (!HandleShellFileArgument(g_otherCopyRunning, arguments.fileArgument.c_str())) return nullptr;
    // The program works in its own folder, where cfg.txt and data\ are.
    const std::string programFolder = platform::ProgramFolder();
    if (!programFolder.empty()) platform::ChangeWorkingFolder(programFolder);

    ResetDebugLog();
    LogVersion();
    // Without the socket this copy cannot be found, but it runs all the same.
    if (!g_otherCopyRunning && !InstanceServerListening())
        LogLine("no running-copy socket : files cannot be handed to this copy");
    // The platform clock counts single milliseconds: no timer period to set.
    LogLine("timer resolution 1 ms");

    LogLine("read config");
    ReadConfigFile();
    ReadCardSettings();
    LoadInterfaceColours();
    ReadUpdateSettings();
    InitDownloadLocks();
    SetDriverProfileDefaults();
    SetLocaleUnitDefaults();
    ResetMessageTexts();

    LogLine("get command line");
    LoadViewSettings();
    KeepConfiguredHostAddress();
    if (g_pendingReplay.kind == PENDING_NONE && (!arguments.options.empty() || arguments.raceRun)) {
        ParseCommandLineOptions(arguments.options, arguments.startFolder, arguments.raceRun);
        if (g_startMode == START_ERROR) {
            ShowErrorBox(g_commandLineError);
            std::fprintf(stderr, "The options are described in %s\n",
                         arguments.raceRun ? "docs/race-runner.md" : "docs/command-line.md");
            KeepExitCode(kExitCommandLineError);
            return nullptr;
        }
    }
    if (g_graphicsOn == 0) g_settings.startWindowed = 1;
    ChooseAudioOutput();
    TakeTestAids();

    if (!TakeFileTimeNow()) return FailWithWarning(msg::CheckInstallation, msg::CouldNotWriteDataFolder);
    if (const std::string missing = FindMissingDefaultFile(); !missing.empty())
        return FailMissingFile(missing);

    if (g_graphicsOn != 0 || IsConsoleHost()) {
        if (std::string reason; platform::OpenDisplay(reason) != platform::DisplayOpen::OK)
            return FailWithoutDisplay(reason);
    }
    if (g_graphicsOn != 0) {
        SetDeviceFactory(MakeGlDevice);
        LogLine("preinit d3d");
        const int32_t preinit = PreinitRenderEngine();
        if (preinit == PREINIT_NO_DISPLAY_MODE)
            return FailWithWarning(msg::ProbableDriverError, msg::NoSuitableScreenModes);
        if (preinit != PREINIT_OK)
            return FailWithWarning(msg::GraphicsDeviceRequired, msg::CouldNotInitialiseGraphicsDevice);
        // Every adapter renders in a window here.
    }
    for (const char* folder : kDataFolders) {
        if (!EnsureDataFolder(folder))
            return FailWithWarning(msg::CheckInstallation, msg::CouldNotCreateDataFolder);
    }
    if (g_settings.plyName[0] != '\0') LoadDriverProfile(true);

    // Without graphics there is no back buffer and no window: a host's text
    // window is the terminal.
    int32_t backWidth = 0, backHeight = 0;
    if (g_graphicsOn != 0) {
        ChooseDisplayMode(backWidth, backHeight);
        SetRecordedWindowSize(backWidth, backHeight);
        if (g_hostLevel < HOST_LEVEL_INVISIBLE &&
            !platform::CreateMainWindow("Quivra", backWidth, backHeight))
            return Fail(msg::CouldNotCreateWindow);
    } else {
        g_fullScreenModeIndex = 0;
        PrepareHostTextWindow();
    }

    LogLine("load bans");
    LoadBans();
    LogLine("load font");
    if (!LoadFontFile(kFontPath)) return FailNamingFile(msg::CouldNotLoadFont, " : ", kFontPath);
    if (IsConsoleHost() && !InitConsole()) {
        UnloadFontFile();
        return Fail(msg::CouldNotCreateWindow);
    }
    if (g_graphicsOn != 0) {
        if (!InitialiseGraphics()) {
            UnloadFontFile();
            return Fail(msg::CouldNotInitialiseGraphics);
        }
        ProbeGraphicsCaps();
        if (!LoadInterfaceTextures()) {
            ShutdownGraphics();
            UnloadFontFile();
            return Fail(msg::CouldNotSetUpTextures);
        }
    }

    LogLine("create english file");
    EnsureDataFolder("language");
    WriteEnglishFile();
    if (g_languageSetting[0] != '\0') {
        LogLine("load language");
        char name[kLanguageNameSize];
        std::snprintf(name, sizeof name, "%s", g_languageSetting);
        LoadLanguageFile(name, true);
    }
    SelectTranslationCodePage();
    DetectKeyboardCodePage();

    LogLine("initialisations");
    std::fesetenv(FE_DFL_ENV);
    LoadAiNames();
    LoadFunctionKeyMessages();

    if (!IsHostWithoutScreens()) {
        LogLine("human system");
        if (!LoadDriverBodies()) {
            UnloadFontFile();
            return Fail(msg::CouldNotLoadHumans);
        }
    }

    g_settings.edCharSize = 1;
    LogLine("tables");
    BuildTrigTables();
    if (!VerifyTrigTables()) return Fail(msg::TablesDoNotMatch);
    BuildCylinderTables();
    ResetFoliageSphere();

    if (g_graphicsOn != 0) {
        LogLine("helmet");
        LoadHelmetModel(); // without one no helmet is drawn
        LogLine("controllers");
        platform::SetInputBackend(platform::INPUT_BACKEND_SDL);
        ResetAxisCalibration(0);
        StartControllers();
    }
    ResetFrameBackgroundModes();
    std::fesetenv(FE_DFL_ENV);
    InitMainCamera();
    g_camera.groundColour = g_settings.ground;
    g_camera.ambientColour = g_settings.skyHigh;
    CheckConfiguredTrack();

    LogLine("load objects");
    if (std::string failedPath; !LoadCarBodyModels(failedPath)) {
        FreeDriverBodies();
        UnloadFontFile();
        return FailMissingFile(failedPath);
    }

    if (g_graphicsOn != 0) {
        LogLine("default light map");
        BuildPlainLightMap();
    }
    if (g_raceLinkPortOption >= 0) OpenRaceLink(g_raceLinkPortOption);
    LogLine("start intro");
    Screen* intro = CreateIntroScreen();
    if (g_otherCopyRunning) AddSystemLine(msg::AnotherInstanceRunning, kColourError);

    ApplyCursorClip();
    LogLine("end of initialisation");
    StartGameTime();
    return intro; // a host opens its sockets with the entry screen, after the intro
}

} // namespace qv
