// The skins a replay names: every car's skin and helmet skin of the race, so
// that a replay file can list them and playback can offer the missing ones.
// The list is emptied when a race session starts and filled as the cars are
// placed.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kReplaySkinCount = 64;
inline constexpr int32_t kReplaySkinNameSize = 19; // bytes, the terminator included

// 20 bytes: the name, zero-terminated, then the requested mark.
struct ReplaySkinEntry {
    std::array<char, kReplaySkinNameSize> name{};
    uint8_t requested = 0; // the skin download screen asks for this one
};
static_assert(sizeof(ReplaySkinEntry) == 20);

struct ReplaySkinList {
    std::array<ReplaySkinEntry, kReplaySkinCount> entries{};
    int32_t count = 0;
};

extern ReplaySkinList g_replaySkins;

// "<prefix>_<name>" (a car code, or "HEL" for a helmet), cut to 18
// characters; nothing when the list is full or holds the name (case ignored).
void AddReplaySkinName(const char* prefix, const char* name);
// A new race: no skins listed.
void ClearReplaySkinList();
// Every entry's requested mark cleared (a replay was opened).
void ClearReplaySkinRequests();

} // namespace qv
