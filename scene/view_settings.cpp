/*
 * Keeps the two screen setting records in memory and moves them to and from one data file. Loading
 * sets the defaults first, reads both records into copies and takes them over together only if the
 * stream closes successfully. Saving writes the same fields in the same order, in the current
 * version's layout, so Read and Write have to change together.
 */
#include "scene/view_settings.h"

#include "core/data_file.h"

#include <algorithm>
#include <cmath>

namespace qv {

ViewSettings g_viewSettings[2];

namespace {

constexpr const char* kViewSettingsMagic = "QVRVSF";
constexpr int32_t kViewSettingsVersion = 1;

ViewSettings DefaultSettings(int32_t which) {
    ViewSettings s;
    if (which == kWideScreenSettings) {
        s.screensLeft = 1;
        s.screensRight = 1;
        s.fieldOfView = 60;
    }
    return s;
}

// Not a number or infinite: the record's value before reading (its default).
float FiniteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

// The finite test comes first because std::clamp passes a NaN through, and an infinity would
// otherwise land on a limit instead of the fallback.
float ClampedOr(float value, float minimum, float maximum, float fallback) {
    return std::isfinite(value) ? std::clamp(value, minimum, maximum) : fallback;
}

} // namespace

void ViewSettings::Read(DataFile& stream, int32_t version) {
    // Copied before any field is overwritten, so the fallbacks are whatever the caller left in the
    // record.
    const ViewSettings defaults = *this;
    equalWidths = static_cast<uint8_t>(ReadDataU8(stream));
    // The first of the three pad bytes keeps the full-width choice.
    externalFullWidth = static_cast<uint8_t>(ReadDataU8(stream));
    ReadDataU8(stream);
    ReadDataU8(stream);
    // Integers have no fallback, only limits: a stored -1 becomes 0 and a 9 becomes 5.
    screensLeft = std::clamp(ReadDataI32(stream), 0, 5);
    screensRight = std::clamp(ReadDataI32(stream), 0, 5);
    reserved = ReadDataI32(stream);
    fieldOfView = FiniteOr(ReadDataFloat(stream), defaults.fieldOfView);
    bezel = ClampedOr(ReadDataFloat(stream), 0, 20, defaults.bezel);
    mainWidth = std::clamp(ReadDataI32(stream), 1024, 4096);
    sideWidth = std::clamp(ReadDataI32(stream), 1024, 4096);
    // A version 0 record ends before these four floats. Reading them anyway would eat into the
    // next record, so the fields keep their values instead.
    if (version >= 1) {
        screenAngle = FiniteOr(ReadDataFloat(stream), defaults.screenAngle);
        centreOffset = ClampedOr(ReadDataFloat(stream), -0.75f, 0.75f, defaults.centreOffset);
        reservedFloats[0] = ReadDataFloat(stream);
        reservedFloats[1] = ReadDataFloat(stream);
    }
}

void ViewSettings::Write(DataFile& stream) const {
    WriteDataU8(stream, equalWidths);
    WriteDataU8(stream, externalFullWidth);
    // These two zeros fill the places that Read skips and keep the following integers in step.
    WriteDataU8(stream, 0);
    WriteDataU8(stream, 0);
    WriteDataU32(stream, static_cast<uint32_t>(screensLeft));
    WriteDataU32(stream, static_cast<uint32_t>(screensRight));
    WriteDataU32(stream, static_cast<uint32_t>(reserved));
    WriteDataFloat(stream, fieldOfView);
    WriteDataFloat(stream, bezel);
    WriteDataU32(stream, static_cast<uint32_t>(mainWidth));
    WriteDataU32(stream, static_cast<uint32_t>(sideWidth));
    WriteDataFloat(stream, screenAngle);
    WriteDataFloat(stream, centreOffset);
    WriteDataFloat(stream, 0);
    WriteDataFloat(stream, 0);
}

void SetDefaultViewSettings() {
    g_viewSettings[kSingleScreenSettings] = DefaultSettings(kSingleScreenSettings);
    g_viewSettings[kWideScreenSettings] = DefaultSettings(kWideScreenSettings);
}

void LoadViewSettings() {
    SetDefaultViewSettings();
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, nullptr, kViewSettingsPath, kViewSettingsMagic, version, kViewSettingsVersion))
        return;
    // The copies start from the defaults, which Read needs for its fallbacks.
    ViewSettings read[2] = {g_viewSettings[0], g_viewSettings[1]};
    // Skips the single word that SaveViewSettings writes ahead of the records.
    ReadDataI32(stream);
    for (ViewSettings& record : read) record.Read(stream, version);
    // A damaged file leaves nothing half-read.
    if (CloseDataFile(stream)) std::copy(std::begin(read), std::end(read), g_viewSettings);
}

bool SaveViewSettings() {
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, kViewSettingsPath, kViewSettingsMagic, kViewSettingsVersion)) return false;
    WriteDataU32(stream, 0);
    for (const ViewSettings& record : g_viewSettings) record.Write(stream);
    // Closing decides the result, so a save counts as done only once this succeeds.
    return CloseDataFile(stream);
}

} // namespace qv
