// Reads the screen settings records (views.bin) and a car's view values
// (.cvw) from arbitrary bytes: whatever is read is finite and within its
// ranges, and what is written reads back to the same bytes. A cut-short
// record is the loaders' to discard.
//
// Input: byte 0 picks the file (even: views.bin, odd: .cvw) and its version
// (views.bin 0..1, .cvw 3..6); the rest is the body after the header.
#include "core/data_file.h"
#include "scene/custom_views.h"
#include "scene/view_settings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

qv::DataFile* Open(qv::DataFile& stream, const std::vector<uint8_t>& body, int32_t version) {
    std::vector<uint8_t> image(6, 0);
    image.push_back(static_cast<uint8_t>(version >> 8));
    image.push_back(static_cast<uint8_t>(version));
    image.insert(image.end(), body.begin(), body.end());
    int32_t read = 0;
    Check(qv::OpenDataImage(stream, image.data(), image.size(), read, 6) == nullptr);
    return &stream;
}

template <typename Record> std::vector<uint8_t> Written(const Record& record, int32_t version) {
    qv::DataFile stream;
    qv::CreateDataImage(stream, version);
    record.Write(stream);
    Check(!qv::DataFileFailed(stream));
    return std::vector<uint8_t>(stream.buffer.begin() + 8, stream.buffer.end());
}

bool Within(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

void SettingsCase(const std::vector<uint8_t>& body, int32_t version) {
    qv::DataFile stream;
    qv::ViewSettings settings;
    settings.Read(*Open(stream, body, version), version);
    if (qv::DataFileFailed(stream)) return; // the loaders keep the defaults then
    Check(settings.screensLeft >= 0 && settings.screensLeft <= 5);
    Check(settings.screensRight >= 0 && settings.screensRight <= 5);
    Check(settings.mainWidth >= 1024 && settings.mainWidth <= 4096);
    Check(settings.sideWidth >= 1024 && settings.sideWidth <= 4096);
    Check(std::isfinite(settings.fieldOfView) && std::isfinite(settings.screenAngle));
    Check(Within(settings.bezel, 0, 20) && Within(settings.centreOffset, -0.75f, 0.75f));
    const std::vector<uint8_t> first = Written(settings, 1);
    qv::DataFile again;
    qv::ViewSettings reread;
    reread.Read(*Open(again, first, 1), 1);
    Check(Written(reread, 1) == first);
}

void CustomCase(const std::vector<uint8_t>& body, int32_t version) {
    qv::DataFile stream;
    qv::CustomViews views;
    views.Read(*Open(stream, body, version), version);
    if (qv::DataFileFailed(stream)) return; // the loaders keep the defaults then
    Check(views.customPass <= 2);
    Check(Within(views.custom.x, -2, 2) && Within(views.custom.y, -3, 3) && Within(views.custom.z, -0.6f, 0.6f));
    for (float value : {views.fovSingle, views.fovWide, views.custom.pitch, views.custom.rotation,
                        views.custom.mirrorVertical, views.custom.mirrorLateral, views.driver.x, views.driver.y,
                        views.driver.z, views.driver.pitch, views.driver.rotation, views.driver.mirrorVertical,
                        views.driver.mirrorLateral})
        Check(std::isfinite(value));
    if (version < 6) return; // older files keep some values unclamped, which version 6 clamps
    const std::vector<uint8_t> first = Written(views, 6);
    qv::DataFile again;
    qv::CustomViews reread;
    reread.Read(*Open(again, first, 6), 6);
    Check(Written(reread, 6) == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<uint8_t> body(data + 1, data + size);
    if ((data[0] & 1) == 0)
        SettingsCase(body, (data[0] >> 1) & 1);
    else
        CustomCase(body, 3 + ((data[0] >> 1) & 3));
    return 0;
}
