// The head tracker: the pose of the driver's head, turned into the record
// the cockpit camera reads every frame.
//
// The source is a UDP pose receiver on 127.0.0.1, off by default: the
// setting "Head Tracker Port " (0 off, else 1024..65535) names the port. A
// tracking program sends one 48-byte datagram per pose: six little-endian
// doubles x, y, z (centimetres), yaw, pitch, roll (degrees; yaw positive with
// the head turned left). Datagrams of another size, from another address or
// holding a value that is not a number are dropped; values are clamped to
// the record's range. At most 64 datagrams are read per frame, into a fixed
// buffer; the newest taken one is the pose, and the record's frame number
// counts the datagrams taken.
//
// State: 2 not loaded (initially, and after an unload), 0 running, 1 no
// source (the port setting is off). Data flows into the record only between
// StartHeadTrackerData and StopHeadTrackerData (the game session calls them
// while a game runs). Trackers that appear as joysticks need none of this:
// the look axes take them. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

enum HeadTrackerStateValue : int32_t {
    HEAD_TRACKER_RUNNING = 0,
    HEAD_TRACKER_NO_SOURCE = 1,
    HEAD_TRACKER_NOT_LOADED = 2,
};
extern int32_t g_headTrackerState;

inline constexpr int32_t kHeadTrackerFull = 16383; // 180 degrees; about 25 cm of position
inline constexpr int32_t kHeadTrackerDatagramBytes = 48;
inline constexpr int32_t kHeadTrackerReadsPerFrame = 64;
inline constexpr int32_t kHeadTrackerStaleFrames =
    30; // frames without a pose before the look target takes over
inline constexpr int32_t kMinHeadTrackerPort = 1024;

// The tracking-data record: angles with 16383 = 180 degrees, positions in
// 1/65536 m (16383 about 25 cm), each within -16383..16383.
struct HeadTrackerData {
    uint16_t status = 0; // 0 tracking
    uint16_t frame = 0;  // datagrams taken, wrapping
    float yaw = 0.0f;    // positive: head turned left
    float pitch = 0.0f;
    float roll = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// 0 running, 1 no source (port off), 2 the port could not be opened.
int32_t LoadHeadTracker();
// Closes the receiver when loaded; the state becomes 2. Returns 0.
int32_t UnloadHeadTracker();
// The data stream of a game: 0 on success.
int32_t StartHeadTrackerData();
int32_t StopHeadTrackerData();
// A game's start and end (only while running): a stream that fails to start
// or stop is logged and the tracker unloaded, so a later activation tries again.
void StartHeadTrackerStream();
void StopHeadTrackerStream();
// Reads the waiting datagrams (once per frame; nothing unless running).
void PumpHeadTracker();
// The latest record: 0 on success.
int32_t GetHeadTrackerData(HeadTrackerData& data);
// True while a pose arrived within the last kHeadTrackerStaleFrames frames.
bool HeadTrackerPoseFresh();

} // namespace qv
