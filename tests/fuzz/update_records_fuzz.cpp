// Arbitrary bytes as the master's update records and as a restarter list.
// Byte 0 bit 0 reads the rest as qvr_restart.bin: a list that is taken names
// only files an update may write, each once. Otherwise the rest is cut into
// records, each led by a byte whose bit 0 makes it a 144-byte mirror, else a
// 136-byte file: whatever comes, an offer holds no more files than it
// announced, is refused when any name may not be written, and keeps at most
// 25 mirrors, each with a printable prefix without blanks (the update's own
// source, standing in when the master names no mirror, has none).
#include "links/updater/restart_list.h"
#include "links/updater/update_manifest.h"
#include "links/updater/update_offer.h"
#include "links/updater/update_settings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

void CheckRestartList(std::span<const uint8_t> bytes) {
    std::vector<qv::RestartEntry> entries;
    std::string refusal;
    if (!qv::ReadRestartList(bytes, entries, refusal)) {
        if (!entries.empty() || refusal.empty()) __builtin_trap();
        return;
    }
    std::set<std::string> names;
    for (const qv::RestartEntry& entry : entries)
        if (!qv::IsUpdateFileName(entry.name) || !names.insert(entry.name).second) __builtin_trap();
}

void CheckOffer() {
    const qv::UpdateOffer& offer = qv::g_updateOffer;
    if (offer.files.size() > offer.announced || offer.mirrors.size() > qv::kUpdateMirrorLimit)
        __builtin_trap();
    for (const qv::UpdateOfferFile& file : offer.files)
        if (!offer.refused && !qv::IsUpdateFileName(file.file.name)) __builtin_trap();
    const auto printableWithoutBlanks = [](const std::string& text) {
        return !text.empty() &&
               std::none_of(text.begin(), text.end(), [](char c) { return c <= ' ' || c >= 127; });
    };
    for (const qv::UpdateMirror& mirror : offer.mirrors)
        if (mirror.isSource ? !mirror.prefix.empty() : !printableWithoutBlanks(mirror.prefix))
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    if (size < 1) return 0;
    if (data[0] & 1) {
        CheckRestartList({data + 1, size - 1});
        return 0;
    }
    // Offers are taken only from a signed source.
    g_updateSettings.source = "http://127.0.0.1/";
    g_updateSettings.hasKey = true;
    FreeUpdate();
    size_t at = 1;
    while (at < size) {
        const size_t recordSize = (data[at] & 1) ? kUpdateMirrorRecordSize : kUpdateFileRecordSize;
        ++at;
        std::vector<uint8_t> record(recordSize, 0);
        std::copy_n(data + at, std::min(recordSize, size - at), record.begin());
        at += recordSize;
        TakeMasterUpdateRecord(static_cast<int32_t>(record.size()), record.data());
        CheckOffer();
    }
    FreeUpdate();
    return 0;
}
