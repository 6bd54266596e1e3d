#include "ui/settings_saving.h"

#include "core/exit_codes.h"
#include "core/messages.h"
#include "core/screen.h"
#include "core/settings.h"
#include "gfx/card_settings.h"
#include "race/driver_profile.h"
#include "scene/custom_views.h"
#include "scene/view_settings.h"
#include "ui/interface_colours.h"
#include "vehicle/controls/controllers.h"
#include "vehicle/controls/controls_file.h"

#include <array>
#include <string>

namespace qv {

namespace {

// The files in the order they are written; a false `written` names the files that failed.
struct SettingsFileResult {
    std::string path;
    bool written = false;
};
using SettingsResults = std::array<SettingsFileResult, 4>;

// Failures are left to the caller to tell.
SettingsResults WriteSettingsFiles() {
    // The profile's path is taken first: nothing that writes can change the driver's name.
    SettingsResults results{{{kConfigFileName}, {kCardSettingsFile}, {kInterfaceColoursFile},
                             {DriverProfilePath(g_settings.plyName)}}};
    results[0].written = WriteConfigFile(false);
    results[1].written = WriteCardSettings(false);
    results[2].written = SaveInterfaceColours();
    results[3].written = SaveDriverProfile();
    return results;
}

bool AllWritten(const SettingsResults& results) {
    for (const SettingsFileResult& r : results)
        if (!r.written) return false;
    return true;
}

} // namespace

bool SaveAllSettings() {
    const SettingsResults results = WriteSettingsFiles();
    // Without a driver's name there is no profile to write, and nothing to tell.
    for (const SettingsFileResult& r : results)
        if (!r.written && !r.path.empty()) ReportFailedSave(r.path.c_str());
    return AllWritten(results);
}

bool SaveSettingsClosingPage() {
    const SettingsResults results = WriteSettingsFiles();
    // Without a driver's name there is no profile to write, and nothing to tell.
    for (const SettingsFileResult& r : results)
        if (!r.written && !r.path.empty()) ShowScreenMessagePair(nullptr, msg::CouldNotCreateFile, r.path.c_str());
    return AllWritten(results);
}

bool SaveViewsClosingPage() {
    bool written = true;
    if (!SaveViewSettings()) {
        ShowScreenMessagePair(nullptr, msg::CouldNotCreateFile, kViewSettingsPath);
        written = false;
    }
    if (!SaveCustomViews()) {
        ShowScreenMessagePair(nullptr, msg::CouldNotCreateFile, CustomViewsPath(g_customViews.carCode).c_str());
        written = false;
    }
    return written;
}

bool SaveControlsClosingPage() {
    bool written = true;
    if (!SaveControlsFile()) {
        ShowScreenMessagePair(nullptr, msg::CouldNotCreateFile, ControlsFilePath(CurrentControlsFileName()).c_str());
        written = false;
    }
    if (!SaveCalibrationFile()) {
        ShowScreenMessagePair(nullptr, msg::CouldNotCreateFile, kCalibrationPath);
        written = false;
    }
    return written;
}

} // namespace qv
