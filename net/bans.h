// Bans of user names, data\misc\bans.ban: at most 400, oldest first, each a
// name, a start time and a length in hours. A ban ends by itself; the list is
// read from the file again before each use, so that several hosts on one
// machine share it, and written after each change.
#pragma once

#include "platform/time_of_day.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

inline constexpr const char* kBansPath = "data\\misc\\bans.ban";
inline constexpr const char* kBansMagic = "QVRBAN";
inline constexpr int32_t kBansVersion = 246;
inline constexpr size_t kMaxBans = 400;
inline constexpr size_t kBanNameSize = 24; // with its terminating zero

struct BanRecord {
    char name[kBanNameSize] = {};
    platform::FileTime start = 0; // when it began, 100 ns units since 1601 (UTC)
    uint32_t hours = 0;
};

const std::vector<BanRecord>& Bans();

// Reads the file; a missing file leaves the list as it is, a corrupted one
// is reported and empties it. Ended bans are dropped. Names compare without
// colour codes or case.
void LoadBans();
bool SaveBans();
void DropExpiredBans(platform::FileTime now);
// Bans `name` for `days` × 24 hours (12 hours for 0 days) from now: a name
// already banned (case ignored) starts again, the 401st ban drops the oldest.
// Then saves the list.
void AddBan(const char* name, int32_t days);
// Reads the file again, then: a ban of the name (case ignored) exists.
bool IsUserBanned(const char* name);
// The ban of the default length (12 hours) for a user name, the list read again first.
void BanUserByName(const char* name);
// Removes ban `i` of the list (the ban editor's "del"), the later ones moving down.
void RemoveBanAt(size_t i);
// Lengthens (or, negative, shortens) ban `i` by `hours`; its length never
// goes below 0. The ban editor saves the list as it closes.
void ChangeBanHours(size_t i, int32_t hours);
// Reads the file again, removes every ban of the name and saves the list.
void RemoveBansByName(const char* name);
// With `ban`, bans the user name for `days` (a line says for how long); then
// the first established link from `firstLink` on whose user is that name
// (-1: none looked for) has its guest leave, kicked or banned.
void KickOrBanUser(const char* name, bool ban, int32_t days, int32_t firstLink);

} // namespace qv
