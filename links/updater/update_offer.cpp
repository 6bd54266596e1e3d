#include "links/updater/update_offer.h"

#include "core/debug_log.h"
#include "links/updater/update_settings.h"
#include "net/wire_bytes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qv {

UpdateOffer g_updateOffer;

namespace {

// A zero-terminated text field (the whole field when it has no zero).
std::string OfferText(const uint8_t* at, size_t size) {
    const auto* text = reinterpret_cast<const char*>(at);
    return std::string(text, strnlen(text, size));
}

bool IsPrintableWithoutBlanks(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 127; });
}

void TakeFileRecord(std::span<const uint8_t> record) {
    UpdateOfferFile file;
    file.file.name = OfferText(record.data() + 80, 40);
    file.restarterName = OfferText(record.data() + 120, 8);
    file.file.size = GetU32(record.data() + 128);
    file.file.crc = GetU32(record.data() + 132);
    file.mirrorCount = record[10];
    file.byRestarter = record[11] != 0;
    if (!IsUpdateFileName(file.file.name)) {
        g_updateOffer.refused = true;
        LogF("update : offer refused, name not allowed");
    }
    g_updateOffer.totalBytes += file.file.size;
    g_updateOffer.files.push_back(std::move(file));
}

} // namespace

bool BeginUpdateFiles(std::span<const uint8_t> record) {
    FreeUpdate();
    if (!UpdatesSigned(g_updateSettings)) {
        LogF("update : offer ignored, no signed source");
        return false;
    }
    if (record.size() != kUpdateFileRecordSize || record[9] == 0) return false;
    g_updateOffer.announced = record[9];
    TakeFileRecord(record);
    return true;
}

void AddUpdateFile(std::span<const uint8_t> record) {
    if (record.size() != kUpdateFileRecordSize || g_updateOffer.files.size() >= g_updateOffer.announced) return;
    TakeFileRecord(record);
}

void AddUpdateMirror(std::span<const uint8_t> record) {
    if (record.size() != kUpdateMirrorRecordSize || g_updateOffer.announced == 0 ||
        g_updateOffer.mirrors.size() >= kUpdateMirrorLimit)
        return;
    UpdateMirror mirror{OfferText(record.data() + 4, 80), OfferText(record.data() + 84, 40),
                        OfferText(record.data() + 124, 20)};
    if (!IsPrintableWithoutBlanks(mirror.prefix)) return;
    g_updateOffer.mirrors.push_back(std::move(mirror));
}

bool AllUpdateFilesIn() {
    return g_updateOffer.announced != 0 && g_updateOffer.files.size() >= g_updateOffer.announced;
}

size_t FinishUpdateFiles() {
    // The mirror byte of the last file that has a nonzero one.
    const auto last = std::find_if(g_updateOffer.files.rbegin(), g_updateOffer.files.rend(),
                                   [](const UpdateOfferFile& f) { return f.mirrorCount != 0; });
    g_updateOffer.expectedMirrors = last == g_updateOffer.files.rend() ? 0 : last->mirrorCount;
    return g_updateOffer.expectedMirrors;
}

std::vector<OfferedFile> OfferedUpdateFiles() {
    std::vector<OfferedFile> offered;
    for (const UpdateOfferFile& f : g_updateOffer.files) offered.push_back(f.file);
    return offered;
}

void TakeMasterUpdateRecord(int32_t size, const uint8_t* bytes) {
    const std::span<const uint8_t> record(bytes, static_cast<size_t>(size));
    if (size == static_cast<int32_t>(kUpdateMirrorRecordSize)) return AddUpdateMirror(record);
    if (size != static_cast<int32_t>(kUpdateFileRecordSize)) return;
    if (g_updateOffer.announced == 0 || AllUpdateFilesIn()) {
        if (!BeginUpdateFiles(record)) return;
    } else {
        AddUpdateFile(record);
    }
    if (AllUpdateFilesIn()) FinishUpdateFiles();
}

void FreeUpdate() { g_updateOffer = UpdateOffer{}; }

} // namespace qv
