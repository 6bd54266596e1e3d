/*
 * Collects the master's update offer record by record and prepares the report on this copy's own
 * program files. TakeMasterUpdateRecord sorts incoming records by size, adds them to g_updateOffer
 * and answers with the next request: file records until the announced count is reached, then
 * mirrors. FinishUpdateFiles must run between the two, as it sets how many mirrors to expect.
 * Separately, UpdateCheckDue fills g_checkFiles once, and NextLocalFileRecord then hands its
 * entries out one per call.
 */
#include "links/updater/update_offer.h"

#include "core/crc32.h"
#include "core/debug_log.h"
#include "links/updater/update_settings.h"
#include "net/wire_bytes.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qv {

UpdateOffer g_updateOffer;

namespace {

// The files an update replaces that this copy reports in an update check.
constexpr const char* kProgramFiles[] = {"quivra", "qvr_restart"};
// The offsets of a full file record minus this head give those of a local record, so both can be
// written with the same numbers.
constexpr size_t kRecordHeadSize = kUpdateFileRecordSize - kLocalFileRecordSize;

struct UpdateCheckFiles {
    bool done = false; // the check ran this run
    std::vector<OfferedFile> files;
    size_t sent = 0;
};
UpdateCheckFiles g_checkFiles;

// A zero-terminated text field (the whole field when it has no zero).
std::string OfferText(const uint8_t* at, size_t size) {
    const auto* text = reinterpret_cast<const char*>(at);
    return std::string(text, strnlen(text, size));
}

bool IsPrintableWithoutBlanks(std::string_view text) {
    // Bytes above 126 fail whether char is signed or not: they are either negative or too large.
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
    // The record is still stored, so the count reaches the announced number and the exchange can
    // finish; StartUpdate then turns the offer down because of this flag.
    if (!IsUpdateFileName(file.file.name)) {
        g_updateOffer.refused = true;
        LogF("update : offer refused, name not allowed");
    }
    g_updateOffer.totalBytes += file.file.size;
    g_updateOffer.files.push_back(std::move(file));
}

} // namespace

bool BeginUpdateFiles(std::span<const uint8_t> record) {
    // The old offer is cleared before the tests, so a record that is ignored here leaves no offer
    // at all.
    FreeUpdate();
    if (!UpdatesSigned(g_updateSettings)) {
        LogF("update : offer ignored, no signed source");
        return false;
    }
    if (g_updateSettings.update == 0) {
        LogF("update : offer ignored, Update 0");
        return false;
    }
    if (record.size() != kUpdateFileRecordSize || record[9] == 0) return false;
    g_updateOffer.announced = record[9];
    TakeFileRecord(record);
    return true;
}

void AddUpdateFile(std::span<const uint8_t> record) {
    // With no offer begun, announced is 0 and this test drops the record.
    if (record.size() != kUpdateFileRecordSize || g_updateOffer.files.size() >= g_updateOffer.announced) return;
    TakeFileRecord(record);
}

void AddUpdateMirror(std::span<const uint8_t> record) {
    if (record.size() != kUpdateMirrorRecordSize || g_updateOffer.announced == 0 ||
        g_updateOffer.mirrors.size() >= kUpdateMirrorLimit)
        return;
    // Counted before the prefix is tested, since a dropped mirror still answers one request and
    // must bring the offer nearer to complete.
    ++g_updateOffer.mirrorRecords;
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
    // The entry has an empty prefix and is marked as the source, which makes FromMirror false when
    // it is chosen.
    if (g_updateOffer.expectedMirrors == 0)
        g_updateOffer.mirrors.push_back({"", g_updateSettings.sourceSite, g_updateSettings.sourceCountry, true});
    return g_updateOffer.expectedMirrors;
}

bool UpdateOfferComplete() {
    // The expected number is capped at the limit: if 40 mirrors are expected, the offer is
    // complete after 25 records.
    return AllUpdateFilesIn() &&
           g_updateOffer.mirrorRecords >= std::min(g_updateOffer.expectedMirrors, kUpdateMirrorLimit);
}

std::vector<OfferedFile> OfferedUpdateFiles() {
    std::vector<OfferedFile> offered;
    for (const UpdateOfferFile& f : g_updateOffer.files) offered.push_back(f.file);
    return offered;
}

UpdateRecordReply TakeMasterUpdateRecord(int32_t size, const uint8_t* bytes) {
    const std::span<const uint8_t> record(bytes, static_cast<size_t>(size));
    UpdateRecordReply answer;
    if (size == static_cast<int32_t>(kUpdateMirrorRecordSize)) {
        // Mirrors are taken only between the last file record and the last expected mirror. When
        // none is expected, the offer is already complete and the record is ignored.
        if (!AllUpdateFilesIn() || UpdateOfferComplete()) return answer;
        AddUpdateMirror(record);
        if (!UpdateOfferComplete()) answer.askNext = "MIR";
        return answer;
    }
    if (size != static_cast<int32_t>(kUpdateFileRecordSize)) return answer;
    // A record continues an unfinished offer; otherwise it begins a new one, replacing a complete
    // offer that is not yet shown. With three files announced, the first two records ask for "AUI"
    // and the third leads to FinishUpdateFiles.
    if (g_updateOffer.announced != 0 && !AllUpdateFilesIn()) {
        AddUpdateFile(record);
    } else if (g_updateOffer.shown) {
        LogF("update : offer ignored, one is shown");
        return answer;
    } else {
        if (!BeginUpdateFiles(record)) return answer;
        answer.offerBegun = true;
    }
    if (!AllUpdateFilesIn()) answer.askNext = "AUI";
    else if (FinishUpdateFiles() != 0) answer.askNext = "MIR";
    return answer;
}

void FreeUpdate() { g_updateOffer = UpdateOffer{}; }

bool UpdateCheckDue() {
    // The done flag is set only further down, so a call made while updates are off does not use up
    // the check.
    if (g_checkFiles.done || UpdateValueForMaster(g_updateSettings) == 0) return false;
    g_checkFiles = UpdateCheckFiles{};
    g_checkFiles.done = true;
    for (const char* name : kProgramFiles) {
        std::vector<uint8_t> bytes;
        // A file that cannot be read is left out, and the count sent in each record covers only
        // those that were read.
        if (!platform::ReadWholeFile(name, bytes)) continue;
        g_checkFiles.files.push_back({name, static_cast<uint32_t>(bytes.size()), CrcOfBlock(bytes.data(), bytes.size())});
    }
    return true;
}

bool NextLocalFileRecord(uint8_t (&record)[kLocalFileRecordSize]) {
    if (g_checkFiles.sent >= g_checkFiles.files.size()) return false;
    const OfferedFile& file = g_checkFiles.files[g_checkFiles.sent++];
    std::memset(record, 0, sizeof record);
    record[9 - kRecordHeadSize] = static_cast<uint8_t>(g_checkFiles.files.size());
    record[11 - kRecordHeadSize] = 1;
    // At most 39 bytes are copied into the cleared 40-byte field, so the name always ends in a
    // zero.
    std::memcpy(record + 80 - kRecordHeadSize, file.name.data(), std::min<size_t>(file.name.size(), 39));
    PutU32(record + 128 - kRecordHeadSize, file.size);
    PutU32(record + 132 - kRecordHeadSize, file.crc);
    return true;
}

} // namespace qv
