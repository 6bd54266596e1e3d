// The immediate packets of a session's course: a guest's request for a
// place in the race or for a track change, the host's automatic actions, a
// guest's bye, the host's clock for a new guest, the race-state records of a
// resync, a guest's world ready after a track change and its wish for
// positions over TCP, and the host's session limits.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

// Immediate 87: {87, cars in race, maximum connections, 0, allowed-cars mask u32}.
inline constexpr int32_t kHostLimitsSize = 8;

// Installs the handlers of types 3, 10, 23, 25, 34, 44, 59, 68 and 87 (net/immediate_packets.h).
void InstallSessionImmediateHandlers();

// The host's limits ("Cars In Race ", "Max Conns ", "MP Rules ") to every guest link.
void SendHostLimits();
// The same to one link: a guest that just joined.
void SendHostLimitsTo(int32_t link);

// A skin another machine lacks reached its owner (immediate 65): the owner
// asks the skin server whether it holds it. Filled in by app/; until then
// nothing is asked.
struct SkinRequestHooks {
    void (*askSkinServer)(const char* prefix, const char* skin) = nullptr;
};
extern SkinRequestHooks g_skinRequestHooks;

} // namespace qv
