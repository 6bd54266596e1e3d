#include "app/shut_down.h"

#include "app/input_devices.h"
#include "app/instance_hand_over.h"
#include "core/data_paths.h"
#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/language_files.h"
#include "core/main_window.h"
#include "core/message_table.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "gfx/card_settings.h"
#include "gfx/graphics_engine.h"
#include "gfx/text/font.h"
#include "links/downloads/skin_downloads.h"
#include "links/racelink/race_link.h"
#include "net/host_list.h"
#include "net/master_host.h"
#include "net/multiplayer_session.h"
#include "net/net_session.h"
#include "platform/files.h"
#include "platform/window.h"
#include "race/car_trace.h"
#include "race/driver_profile.h"
#include "scene/custom_views.h"
#include "scene/driver_bodies.h"
#include "scene/helmet_model.h"
#include "scene/sky.h"
#include "scene/track_light_map.h"
#include "scene/view_settings.h"
#include "sound/sound_device.h"
#include "ui/interface_colours.h"
#include "ui/settings_saving.h"
#include "vehicle/car_body_models.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/controls/controls_file.h"
#include "vehicle/controls/head_tracker.h"

namespace qv {

int ShutDown() {
    LogLine("shutting down");
    platform::DeleteFile(MprPath("temp_mpr"));
    CloseRaceLink();
    ShutDownSkinDownloads(); // a download under way ends at once
    LeaveMultiplayer(); // a guest says bye
    CloseConnectThreads(); // no connect thread outlives the program
    StopHostListing();
    StopNetSession();
    StopCarTrace();
    LogLine("free objects");
    FreeCarBodyModels();
    LogLine("free languages");
    FreeLanguageText();
    ResetMessageTexts(); // no text may point into the freed language
    platform::DeleteFile("data\\spr\\temp_spr.spr");
    LogLine("free controllers");
    FreeControllers();
    LogLine("clear light map");
    FreeTrackLightMap();
    LogLine("close sound");
    ShutdownSound();
    if (g_headTrackerState == HEAD_TRACKER_RUNNING) {
        LogLine("close head tracker");
        UnloadHeadTracker();
    }
    LogLine("free humans");
    FreeDriverBodies();
    LogLine("free font");
    UnloadFontFile();
    LogLine("free helmet");
    FreeHelmetModel();
    LogLine("free host list");
    FreeHostList();
    LogLine("kill graphics");
    ForgetSkyMeshes(); // the engine frees every mesh
    ShutdownGraphics();
    if (g_graphicsOn != 0) {
        LogLine("save calibrations");
        if (!SaveCalibrationFile()) ReportFailedSave(kCalibrationPath);
    }
    // A race run changes settings for itself alone, and a start that failed
    // (a host that could not open its sockets) keeps what was there: their
    // files keep their bytes.
    if (g_startMode != START_RACE_RUN && ExitCode() != kExitStartupFailure) {
        LogLine("save controls");
        if (!SaveControlsFile()) ReportFailedSave(ControlsFilePath(CurrentControlsFileName()).c_str());
        LogLine("save views");
        if (!SaveViewSettings()) ReportFailedSave(kViewSettingsPath);
        if (!SaveCustomViews()) ReportFailedSave(CustomViewsPath(g_customViews.carCode).c_str());
        LogLine("save config");
        SaveAllSettings();
    }
    LogLine("free mouse");
    ReleaseCursorClip();
    StopInstanceServer();
    LogLine("EXIT");
    platform::CloseDisplay();
    return ExitCode();
}

} // namespace qv
