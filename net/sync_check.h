// The periodic check that every machine holds the same state: the host
// queues a sync check, every machine computes its snapshot at the same
// frame, guests reply with theirs, and the host compares part by part. A
// guest that differs is dropped and everybody is told: "JOOS" before its
// first clean reply (while joining), "OOS" after. A joiner whose only
// difference is the results state gets up to five resyncs first.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int32_t kSyncSnapshotSize = 20;

// Parts of the snapshot, each the low byte of its check (bytes 1..15), then
// MAIN (bytes 16..19), every part's full check folded into the check value.
enum SyncPart : uint8_t {
    SYNC_COUNT = 0,
    SYNC_MPSYS,
    SYNC_CONNS,
    SYNC_VOTE,
    SYNC_READY,
    SYNC_RACE,
    SYNC_PLY,
    SYNC_COL,
    SYNC_SET,
    SYNC_WIND,
    SYNC_OBJS,
    SYNC_CAR,
    SYNC_WHL,
    SYNC_ENG,
    SYNC_RES,
    SYNC_PART_COUNT,
};

struct SyncCheckState {
    std::array<uint8_t, kSyncSnapshotSize> own{}; // the snapshot of the last check
    bool ownValid = false;
    uint32_t lastCheckFrame = 0;
    uint32_t noCheckBefore = 0; // no reply judged before this processed frame
    bool suspended = false;     // a guest joins a live game
};
extern SyncCheckState g_syncCheck;

// Builds the snapshot (type 47) for a check value and keeps it as the own.
void ComputeSyncSnapshot(uint32_t checkValue, uint8_t* snapshot);
// MPS_SYNC_CHECK processed: the snapshot, and on a guest its reply queued.
void HandleSyncCheck(int32_t index, const uint8_t* packet);
// MPS_SYNC_REPLY processed: the host judges the sender.
void HandleSyncReply(int32_t index, const uint8_t* packet);
// From the host's block send: late replies, then the next check when due.
void HostSyncAndChecks();

void ResetSyncCheck();

} // namespace qv
