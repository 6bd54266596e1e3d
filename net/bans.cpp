/*
 * Loads, edits and saves the list g_bans, and marks the connection of a kicked or banned user for
 * leaving. The actions that go by user name start with LoadBans, so that what another process
 * wrote is in the list before it is searched or written back; AddBan does not load by itself and
 * relies on its callers for that. RemoveBanAt and ChangeBanHours change the list in memory alone,
 * by index, so a LoadBans before the next SaveBans can undo their change.
 */
#include "net/bans.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/connections.h"
#include "net/master_reports.h"
#include "net/messages.h"
#include "net/tcp_link.h"
#include "gfx/messages.h"
#include "platform/files.h"

#include <algorithm>

namespace qv {
namespace {

constexpr const char* kMiscFolder = "data\\misc";
constexpr int32_t kMostSkippedRecords = 50; // 16-byte records before the bans, written as none
constexpr size_t kSkippedRecordSize = 16;
// 24 bytes of name, 8 of start time, 4 of hours and 4 reserved, as SaveBans writes them.
constexpr size_t kBanRecordSize = 40;
constexpr platform::FileTime kTicksPerHour = 3600 * platform::kFileTimeTicksPerSecond;

std::vector<BanRecord> g_bans;

// The last moment still counts as banned: a 12-hour ban from 08:00 has ended only once `now` is
// past 20:00.
bool Ended(const BanRecord& ban, platform::FileTime now) {
    return ban.start + platform::FileTime{ban.hours} * kTicksPerHour < now;
}

} // namespace

const std::vector<BanRecord>& Bans() {
    return g_bans;
}

void LoadBans() {
    DataFile stream;
    int32_t version = 0;
    if (!FileExists(kBansPath) || !OpenDataFile(stream, nullptr, kBansPath, kBansMagic, version, kBansVersion))
        return;
    const int32_t skipped = ReadDataI32(stream);
    // Tested before the buffer is sized, since a negative number would become a huge size_t; at
    // most 50 × 16 = 800 bytes are skipped.
    bool corrupted = skipped < 0 || skipped > kMostSkippedRecords;
    std::vector<BanRecord> read;
    if (!corrupted) {
        std::vector<uint8_t> skip(static_cast<size_t>(skipped) * kSkippedRecordSize);
        ReadDataBytes(stream, skip.data(), skip.size());
        const int32_t count = ReadDataI32(stream);
        // A count above the limit is not corruption: 500 asks for 400 × 40 = 16000 bytes here, and
        // the loop stops after 400 records. A file too short for its records is refused before one
        // is read.
        corrupted = count < 0 || DataFileFailed(stream) ||
                    DataFileBytesLeft(stream) < std::min<size_t>(static_cast<size_t>(count), kMaxBans) * kBanRecordSize;
        for (int32_t i = 0; !corrupted && i < count && read.size() < kMaxBans; ++i) {
            BanRecord ban;
            ReadDataBytes(stream, ban.name, kBanNameSize);
            ban.name[kBanNameSize - 1] = '\0';
            // Two statements fix the order of the reads, low half first as SaveBans writes it;
            // within one expression the order would be open.
            const auto low = static_cast<uint32_t>(ReadDataI32(stream));
            const auto high = static_cast<uint32_t>(ReadDataI32(stream));
            ban.start = platform::FileTime{high} << 32 | low;
            ban.hours = static_cast<uint32_t>(ReadDataI32(stream));
            ReadDataI32(stream); // reserved
            read.push_back(ban);
        }
        corrupted = corrupted || DataFileFailed(stream);
    }
    CloseDataFile(stream);
    if (corrupted) {
        AddSystemLineLatin(msg::FileIsCorrupted, kBansPath, kColourError);
        g_bans.clear();
        return;
    }
    // The records were gathered in `read`, so the list is replaced only after the whole file was
    // read without a failure.
    g_bans = std::move(read);
    DropExpiredBans(platform::CurrentFileTime());
}

bool SaveBans() {
    platform::CreateFolders(kMiscFolder);
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, kBansPath, kBansMagic, kBansVersion)) return false;
    // No skipped records, so LoadBans finds the ban count right after this number.
    WriteDataU32(stream, 0);
    WriteDataU32(stream, static_cast<uint32_t>(g_bans.size()));
    for (const BanRecord& ban : g_bans) {
        WriteDataString(stream, ban.name, kBanNameSize);
        WriteDataU32(stream, static_cast<uint32_t>(ban.start));
        WriteDataU32(stream, static_cast<uint32_t>(ban.start >> 32));
        WriteDataU32(stream, ban.hours);
        WriteDataU32(stream, 0);
    }
    return CloseDataFile(stream);
}

void DropExpiredBans(platform::FileTime now) {
    std::erase_if(g_bans, [now](const BanRecord& ban) { return Ended(ban, now); });
}

void AddBan(const char* name, int32_t days) {
    const platform::FileTime now = platform::CurrentFileTime();
    DropExpiredBans(now);
    // 3 days give 72 hours; 0 or a negative number gives 12.
    const uint32_t hours = days > 0 ? static_cast<uint32_t>(days) * 24 : 12;
    auto same = std::find_if(g_bans.begin(), g_bans.end(),
                             [name](const BanRecord& ban) { return IsNameMatch(ban.name, name); });
    if (same == g_bans.end()) {
        // New bans go to the end, so the front one was added first; it leaves before the insert to
        // keep the list within 400.
        if (g_bans.size() >= kMaxBans) g_bans.erase(g_bans.begin());
        same = g_bans.insert(g_bans.end(), BanRecord{});
        CopyStringPadded(same->name, name, kBanNameSize);
    }
    same->start = now;
    same->hours = hours;
    SaveBans();
}

bool IsUserBanned(const char* name) {
    LoadBans();
    return std::any_of(g_bans.begin(), g_bans.end(),
                       [name](const BanRecord& ban) { return IsNameMatch(ban.name, name); });
}

void BanUserByName(const char* name) {
    if (name == nullptr || name[0] == '\0') return;
    LoadBans();
    AddBan(name, 0);
    ReportBannedUserToMaster(name);
}

void RemoveBanAt(size_t i) {
    if (i < g_bans.size()) g_bans.erase(g_bans.begin() + static_cast<std::ptrdiff_t>(i));
}

void ChangeBanHours(size_t i, int32_t hours) {
    if (i >= g_bans.size()) return;
    // Added in 64 bits: 5 hours changed by -8 give -3, which becomes 0, where 32 unsigned bits
    // would wrap to 4294967293.
    const int64_t changed = static_cast<int64_t>(g_bans[i].hours) + hours;
    g_bans[i].hours = static_cast<uint32_t>(std::max<int64_t>(changed, 0));
}

void RemoveBansByName(const char* name) {
    LoadBans();
    std::erase_if(g_bans, [name](const BanRecord& ban) { return IsNameMatch(ban.name, name); });
    SaveBans();
}

void KickOrBanUser(const char* name, bool ban, int32_t days, int32_t firstLink) {
    if (ban) {
        LoadBans();
        AddBan(name, days);
        if (days <= 0)
            AddSystemLine(msg::TwelveHourBan, kColourInfo);
        else if (days == 1)
            AddSystemLine(msg::BannedForOneDay, kColourInfo);
        else
            AddSystemLineInt(msg::BannedForDays, days, kColourInfo);
        ReportBannedUserToMaster(name);
    }
    if (firstLink < 0) return;
    for (int32_t i = firstLink; i < g_netClients.established; ++i) {
        const NetClient& link = g_netClients.slots[static_cast<size_t>(i)];
        if (!IsNameMatch(link.userName, name)) continue;
        const int32_t index = FindConnIndexById(link.connId);
        // Index 0 is the host's own connection and -1 means none was found, so neither is marked.
        if (index > 0) g_connections.connections[static_cast<size_t>(index)].fatalState =
                           ban ? CONN_LEAVE_BANNED : CONN_LEAVE_KICKED;
        return;
    }
}

} // namespace qv
