/*
 * Holds the view settings of one car at a time in g_customViews and moves them between memory and
 * that car's file. LoadCustomViews drives the flow: it saves the outgoing car, takes the new code,
 * resets to defaults, then reads the file into a copy that replaces the live values only if the
 * file closes well. The path is built from the code held in the global, so saving has to come
 * before the code changes. Read follows the layouts of versions 3 to 6, Write only that of version
 * 6.
 */
#include "scene/custom_views.h"

#include "core/data_file.h"
#include "core/file_names.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qv {

CustomViews g_customViews;

namespace {

constexpr const char* kCustomViewsMagic = "QVRCVW";
constexpr int32_t kCustomViewsVersion = 6;
// Older files than version 3 hold a layout of their own that is not read.
constexpr int32_t kOldestCustomViews = 3;

struct Range {
    float minimum;
    float maximum;
};
// The offset ranges of the custom and the driver set (x, y, z, mirror vertical, mirror lateral).
constexpr Range kCustomX{-2, 2}, kCustomY{-3, 3}, kCustomZ{-0.6f, 0.6f}, kCustomMirrorLateral{-0.02f, 0.1f};
constexpr Range kDriverX{-0.05f, 0.05f}, kDriverY{0, 0.2f}, kDriverZ{-0.05f, 0.05f}, kDriverMirrorLateral{0, 0.1f};
constexpr Range kMirrorVertical{0, 0.4f};

// A value that is not finite keeps the field's value (its default).
void ReadFinite(DataFile& stream, float& field) {
    const float value = ReadDataFloat(stream);
    if (std::isfinite(value)) field = value;
}

// NaN has to be caught before the clamp, which would let it through, and an infinity would
// otherwise land on a limit. With kCustomY a stored 5 becomes 3, while NaN leaves the field as it
// was.
void ReadClamped(DataFile& stream, float& field, Range range) {
    const float value = ReadDataFloat(stream);
    if (std::isfinite(value)) field = std::clamp(value, range.minimum, range.maximum);
}

// The order here is the file order and has to match the version 6 branch of Read, for both sets.
void WriteSet(DataFile& stream, const CustomViewSet& set) {
    for (float value : {set.x, set.y, set.z, set.pitch, set.rotation, set.mirrorVertical, set.mirrorLateral})
        WriteDataFloat(stream, value);
}

} // namespace

void CustomViews::Read(DataFile& stream, int32_t version) {
    customPass = static_cast<uint8_t>(std::min(ReadDataU8(stream), 2));
    // Write fills these three bytes with 0, 1 and 0; they are read only to bring the stream to the
    // next field.
    for (int skipped = 0; skipped < 3; ++skipped) ReadDataU8(stream);
    clocksMode = static_cast<uint8_t>(ReadDataU8(stream));
    driverDraw = static_cast<uint8_t>(ReadDataU8(stream));
    mirrorMode = static_cast<uint8_t>(ReadDataU8(stream));
    headMovement = static_cast<uint8_t>(ReadDataU8(stream));
    // Versions 3 and 4 hold neither the look function nor the fields of view, so after a reset
    // these stay at 0, 90 and 120 degrees.
    if (version >= 5) {
        lookFunction = static_cast<uint8_t>(ReadDataU8(stream));
        for (int skipped = 0; skipped < 3; ++skipped) ReadDataU8(stream);
        ReadFinite(stream, fovSingle);
        ReadFinite(stream, fovWide);
    }
    ReadClamped(stream, custom.x, kCustomX);
    ReadClamped(stream, custom.y, kCustomY);
    ReadClamped(stream, custom.z, kCustomZ);
    ReadFinite(stream, custom.pitch);
    ReadFinite(stream, custom.rotation);
    if (version >= 6) {
        ReadClamped(stream, custom.mirrorVertical, kMirrorVertical);
        ReadClamped(stream, custom.mirrorLateral, kCustomMirrorLateral);
        ReadClamped(stream, driver.x, kDriverX);
        ReadClamped(stream, driver.y, kDriverY);
        ReadClamped(stream, driver.z, kDriverZ);
        ReadFinite(stream, driver.pitch);
        ReadFinite(stream, driver.rotation);
        ReadClamped(stream, driver.mirrorVertical, kMirrorVertical);
        ReadClamped(stream, driver.mirrorLateral, kDriverMirrorLateral);
        return;
    }
    // Versions 3 to 5 keep these unclamped, in their own order.
    ReadFinite(stream, driver.pitch);
    ReadFinite(stream, driver.rotation);
    ReadFinite(stream, custom.mirrorVertical);
    ReadFinite(stream, custom.mirrorLateral);
    // Version 3 ends with the custom mirror offsets, which leaves the driver's at their defaults.
    if (version >= 4) {
        ReadFinite(stream, driver.mirrorVertical);
        ReadFinite(stream, driver.mirrorLateral);
    }
}

void CustomViews::Write(DataFile& stream) const {
    for (uint8_t byte : {customPass, uint8_t{0}, uint8_t{1}, uint8_t{0}, clocksMode, driverDraw, mirrorMode,
                         headMovement, lookFunction, uint8_t{0}, uint8_t{0}, uint8_t{0}})
        WriteDataU8(stream, byte);
    WriteDataFloat(stream, fovSingle);
    WriteDataFloat(stream, fovWide);
    WriteSet(stream, custom);
    WriteSet(stream, driver);
}

bool HasCustomViewFile() {
    return g_customViews.carCode[0] != 0;
}

void SetDefaultCustomViews() {
    CustomViews& views = g_customViews;
    // Assigning a fresh object wipes the code too and clears the changed mark, so the code is
    // carried across in a copy.
    char code[sizeof views.carCode];
    std::memcpy(code, views.carCode, sizeof code);
    views = CustomViews();
    std::memcpy(views.carCode, code, sizeof code);
}

void LoadCustomViews(const char* code) {
    CustomViews& views = g_customViews;
    // Equal first three characters mean this car is already loaded; edits not yet saved stay in
    // memory.
    if (code == nullptr || std::strncmp(code, views.carCode, 3) == 0) return;
    SaveCustomViews();
    if (std::strlen(code) < 3) return;
    std::memcpy(views.carCode, code, 3);
    views.carCode[3] = 0;
    SetDefaultCustomViews();

    DataFile stream;
    int32_t version = 0;
    const std::string path = CustomViewsPath(views.carCode);
    if (!OpenDataFile(stream, nullptr, path.c_str(), kCustomViewsMagic, version, kCustomViewsVersion)) return;
    if (version < kOldestCustomViews) return;
    // The copy starts with the new code and the defaults, which remain for fields an older version
    // lacks.
    CustomViews read = views;
    read.Read(stream, version);
    // A damaged file leaves the defaults rather than half its values.
    if (CloseDataFile(stream)) views = read;
}

std::string CustomViewsPath(const char* code) {
    return MakeDataPath("data\\views", code, ".cvw");
}

bool SaveCustomViews() {
    CustomViews& views = g_customViews;
    // Having nothing to write counts as success.
    if (!views.changed || !HasCustomViewFile()) return true;
    DataFile stream;
    const std::string path = CustomViewsPath(views.carCode);
    if (!CreateDataFile(stream, nullptr, path.c_str(), kCustomViewsMagic, kCustomViewsVersion)) return false;
    views.Write(stream);
    if (!CloseDataFile(stream)) return false;
    views.changed = false;
    return true;
}

} // namespace qv
