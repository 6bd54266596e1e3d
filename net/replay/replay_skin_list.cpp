/*
 * Keeps the one global list of skin names for a race, where an entry counts only below the list's
 * count.
 */
#include "net/replay/replay_skin_list.h"

#include "core/string_helpers.h"

#include <cstdio>

namespace qv {

ReplaySkinList g_replaySkins;

void AddReplaySkinName(const char* prefix, const char* name) {
    ReplaySkinList& list = g_replaySkins;
    if (list.count >= kReplaySkinCount) return;
    char skin[kReplaySkinNameSize] = {};
    std::snprintf(skin, sizeof skin, "%s_%s", prefix, name);
    // Compared after the cut to 18 characters, so names that differ only beyond it count as one.
    for (int32_t i = 0; i < list.count; ++i) {
        if (EqualsNoCase(list.entries[static_cast<size_t>(i)].name.data(), skin)) return;
    }
    ReplaySkinEntry& entry = list.entries[static_cast<size_t>(list.count++)];
    CopyStringPadded(entry.name.data(), skin, entry.name.size());
    entry.requested = 0;
}

void ClearReplaySkinList() {
    // Old entries stay in the array and are overwritten as names are added.
    g_replaySkins.count = 0;
}

void ClearReplaySkinRequests() {
    for (ReplaySkinEntry& entry : g_replaySkins.entries) entry.requested = 0;
}

} // namespace qv
