/*
 * Saves the keyboard steering settings to a named file and loads them back. One table drives both
 * directions: saving writes the fields in table order, and loading reads them in the same order,
 * clamps each to its range and stores them once the file has closed without error. Both build the
 * path through SteeringPresetPath and stop when it comes back empty.
 */
#include "vehicle/controls/steering_presets.h"

#include "core/data_file.h"
#include "core/file_names.h"
#include "core/settings.h"

#include <array>

namespace qv {

namespace {

constexpr const char* kPresetMagic = "QVRKBS";
constexpr int32_t kPresetVersion = 0;

// One setting and the range allowed on loading. The file holds bare values in table order, so
// reordering, adding or removing an entry changes what existing presets mean.
struct PresetField {
    float ConfigSettings::*setting;
    float lowest;
    float highest;
};

// In file order.
constexpr std::array<PresetField, 8> kPresetFields = {{
    {&ConfigSettings::thrBrkRate, 2, 10},
    {&ConfigSettings::kbSteerRate, 0, 1},
    {&ConfigSettings::kbReturnRate, 0, 1},
    {&ConfigSettings::kbFastMul, 1, 3},
    {&ConfigSettings::kbSlowMul, 0, 1},
    {&ConfigSettings::kbLimitMul, 0.4f, 1.2f},
    {&ConfigSettings::speedSteerReductionKb, 0, 1},
    {&ConfigSettings::halfReduceSpeedKb, 10, 200},
}};

} // namespace

std::string SteeringPresetPath(const char* name) {
    if (!IsPlainFileName(name, kSteeringPresetNameSize)) return {};
    return MakeDataPath("data\\misc", name, ".kbs");
}

bool LoadSteeringPreset(const char* name) {
    const std::string path = SteeringPresetPath(name);
    if (path.empty() || !FileExists(path.c_str())) return false;
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, nullptr, path.c_str(), kPresetMagic, version, kPresetVersion)) return false;
    // Collected here first, so a failed load leaves the settings untouched. A throttle rate of 15
    // in the file arrives as 10.
    std::array<float, kPresetFields.size()> values{};
    for (size_t field = 0; field < kPresetFields.size(); ++field)
        values[field] =
            ReadDataFloatClamped(stream, kPresetFields[field].lowest, kPresetFields[field].highest);
    // A short preset changes nothing.
    if (!CloseDataFile(stream)) return false;
    for (size_t field = 0; field < kPresetFields.size(); ++field)
        g_settings.*kPresetFields[field].setting = values[field];
    return true;
}

bool SaveSteeringPreset(const char* name) {
    const std::string path = SteeringPresetPath(name);
    if (path.empty()) return false;
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, path.c_str(), kPresetMagic, kPresetVersion)) return false;
    for (const PresetField& field : kPresetFields) WriteDataFloat(stream, g_settings.*field.setting);
    // Success depends on the close as well, so the result is known only here.
    return CloseDataFile(stream);
}

} // namespace qv
