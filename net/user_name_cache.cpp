/*
 * Holds user names in a vector sorted by id and moves it to and from a small data file. Loading
 * replaces the whole vector or leaves it empty, lookups search it by halves, and additions insert
 * in place and mark the cache for saving. Reading, finding and adding share one id order, so a
 * change to it must reach all three and would make existing files unreadable.
 */
#include "net/user_name_cache.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/message_lines.h"
#include "core/text_codes.h"
#include "gfx/messages.h"
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qv {

namespace {

constexpr int32_t kUserNameVersion = 0;
constexpr size_t kUserRecordSize = 32;

struct UserNameRecord {
    uint32_t id = 0;
    std::array<char, kCachedNameSize> name{};
};

struct UserNameCache {
    std::vector<UserNameRecord> records; // ascending ids, compared as signed
    bool added = false;
};
UserNameCache g_userNames;

// Ids with the top bit set count as negative: 0xFFFFFFFF is -1 and sorts before 1.
bool IdBefore(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a) < static_cast<int32_t>(b);
}

} // namespace

bool ReadUserNames(DataFile& stream) {
    const int32_t count = ReadDataI32(stream);
    ReadDataI32(stream);
    // The negative test comes first, as the cast below would turn -1 into a huge size. Checking
    // the bytes left stops a false count before any record is read.
    bool corrupted = count < 0 || DataFileFailed(stream) ||
                     DataFileBytesLeft(stream) < static_cast<size_t>(count) * kUserRecordSize;
    std::vector<UserNameRecord> read;
    for (int32_t i = 0; !corrupted && i < count; ++i) {
        UserNameRecord record;
        record.id = static_cast<uint32_t>(ReadDataI32(stream));
        ReadDataI32(stream);
        ReadDataBytes(stream, record.name.data(), kCachedNameSize);
        // The order must rise strictly, so a repeated id also fails. A name needs its zero within
        // the 24 bytes.
        corrupted = std::memchr(record.name.data(), 0, kCachedNameSize) == nullptr ||
                    (!read.empty() && !IdBefore(read.back().id, record.id));
        MakePeerTextPrintable(record.name.data(), kCachedNameSize);
        read.push_back(record);
    }
    if (corrupted || DataFileFailed(stream)) return false;
    // Reached only when every record passed; a failed read leaves the cache as it was.
    g_userNames.records = std::move(read);
    return true;
}

void LoadUserNameCache() {
    ClearUserNameCache();
    DataFile stream;
    int32_t version = 0;
    if (!FileExists(kUserNameCachePath) ||
        !OpenDataFile(stream, nullptr, kUserNameCachePath, kUserNameMagic, version, kUserNameVersion))
        return;
    const bool read = ReadUserNames(stream);
    CloseDataFile(stream);
    if (!read) AddSystemLineLatin(msg::FileIsCorrupted, kUserNameCachePath, kColourError);
}

bool SaveUserNameCache() {
    // Having nothing new to write counts as success and leaves any file on disk as it is.
    if (!g_userNames.added || g_userNames.records.empty()) return true;
    platform::CreateFolders("data\\misc");
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, kUserNameCachePath, kUserNameMagic, kUserNameVersion)) return false;
    WriteDataU32(stream, static_cast<uint32_t>(g_userNames.records.size()));
    WriteDataU32(stream, 0);
    for (const UserNameRecord& record : g_userNames.records) {
        WriteDataU32(stream, record.id);
        WriteDataU32(stream, 0);
        WriteDataString(stream, record.name.data(), kCachedNameSize);
    }
    g_userNames.added = false;
    return CloseDataFile(stream);
}

// The pointer leads into the record itself, so it must not be kept across an addition, a load or a
// clear.
const char* FindUserName(uint32_t id) {
    const auto& records = g_userNames.records;
    const auto at = std::lower_bound(records.begin(), records.end(), id,
                                     [](const UserNameRecord& r, uint32_t wanted) { return IdBefore(r.id, wanted); });
    return at != records.end() && at->id == id ? at->name.data() : nullptr;
}

void AddUserName(uint32_t id, const char* name) {
    auto& records = g_userNames.records;
    // The caller must know that the id is absent: a second record would go in after the first, and
    // the saved file would then fail the strict order check on loading.
    const auto at = std::upper_bound(records.begin(), records.end(), id,
                                     [](uint32_t wanted, const UserNameRecord& r) { return IdBefore(wanted, r.id); });
    UserNameRecord record;
    record.id = id;
    // The record starts zeroed and at most 23 characters are copied, so a longer name is cut and
    // still terminated.
    std::strncpy(record.name.data(), name, kCachedNameSize - 1);
    MakePeerTextPrintable(record.name.data(), kCachedNameSize);
    records.insert(at, record);
    g_userNames.added = true;
}

void ClearUserNameCache() {
    // This drops the added mark too, so names not yet saved are forgotten.
    g_userNames = {};
}

int32_t UserNameCount() {
    return static_cast<int32_t>(g_userNames.records.size());
}

} // namespace qv
