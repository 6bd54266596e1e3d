/*
 * Sets the default car and fills the setup and colour records from the files named in the
 * settings. Both loaders hand their record, index, name, folder and reader to one template. Index
 * and name are passed as references into g_settings, so forgetting a choice changes the settings
 * themselves.
 */
#include "vehicle/car_choice.h"

#include "core/car_catalogue.h"
#include "core/file_names.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/colour_config.h"
#include "vehicle/car_setup.h"

#include <cstring>
#include <string>
#include <string_view>

namespace qv {

void SelectDefaultCar() {
    CopyStringPadded(g_settings.selectedCar, CarCatalogue()[kDefaultCarIndex].fullName,
                     sizeof g_settings.selectedCar);
}

namespace {

// The file a cfg.txt choice names, read into `record` (zeroed first when
// nothing is read). A choice that cannot be read is forgotten: index 0, no
// name. False then.
template <typename Record, typename Reader>
bool LoadChosenFile(Record& record, int32_t& index, char (&name)[16], const char* carCode,
                    std::string_view folder, std::string_view extension, Reader read) {
    const auto clear = [&] {
        std::memset(name, 0, sizeof name);
        // The record is cleared byte by byte, so its type must be valid with all bytes zero.
        std::memset(static_cast<void*>(&record), 0, sizeof record);
    };
    // Any index but -1 is kept and counts as success; only the name and the record are wiped.
    if (index != -1) { // a built-in or numbered choice
        clear();
        return true;
    }
    // The view points into name, so the path has to be built before clear() wipes it. strnlen
    // keeps the read inside the 16 bytes even without a terminator.
    const std::string_view chosen(name, strnlen(name, sizeof name));
    if (carCode && carCode[0] && IsPlainFileName(chosen, sizeof name)) {
        const std::string path =
            MakeDataPath(folder, std::string(carCode) + "_" + std::string(chosen), extension);
        // On success index and name stay as they are, so a later call reads the same file again.
        if (!path.empty() && read(path.c_str())) return true;
        index = 0;
        // Also removes whatever a failed read may have left in the record.
        clear();
        return false;
    }
    index = 0;
    clear();
    return carCode && carCode[0] ? false : true;
}

} // namespace

bool LoadChosenSetupFile(CarSetup& setup, const char* carCode) {
    ConfigSettings& s = g_settings;
    return LoadChosenFile(setup, s.setupIndex, s.setupName, carCode, "data\\setups", ".set",
                          [&](const char* path) { return setup.LoadFile(path, nullptr); });
}

bool LoadChosenColourFile(ColourConfig& colours, const char* carCode) {
    ConfigSettings& s = g_settings;
    return LoadChosenFile(colours, s.coloursIndex, s.coloursName, carCode, "data\\colours", ".col",
                          [&](const char* path) { return LoadColourConfig(colours, path, nullptr); });
}

} // namespace qv
