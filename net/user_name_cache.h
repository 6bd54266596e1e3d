// The names of online users the master server told this program, by user id,
// kept in data\misc\usr.bin so that the lists show names at once.
//
// usr.bin: the data-file header ("QVRUSR", version 0), u32 count, u32 0, then
// count records {u32 id, u32 0, name 24} in ascending id order (ids compared
// as signed). A file whose count does not fit its size, whose ids do not
// ascend or whose names are not terminated is "File is corrupted :" and the
// cache starts empty. Names are peer text, made printable when they come.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct DataFile;

inline constexpr const char* kUserNameCachePath = "data\\misc\\usr.bin";
inline constexpr const char* kUserNameMagic = "QVRUSR";
inline constexpr int32_t kCachedNameSize = 24; // a name and its terminator

void LoadUserNameCache();
// The records after the header into the cache (it holds them only when all
// of them passed); false for a corrupted file.
bool ReadUserNames(DataFile& stream);
// Writes the file when a name was added since it was loaded.
bool SaveUserNameCache();
// The name of the id, or null.
const char* FindUserName(uint32_t id);
// Adds a name for an id the cache does not hold.
void AddUserName(uint32_t id, const char* name);
void ClearUserNameCache();
int32_t UserNameCount();

} // namespace qv
