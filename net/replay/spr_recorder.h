// Recording a single-player race into data/spr/temp_spr.spr, and saving the
// recording under a name once it is closed (docs/replays.md has the bytes).
//
// The session start opens the recording; the race step writes each car's
// control changes and a sync record every 256 steps; recorded store packets
// and immediate packets are written as they are sent; closing writes a last
// sync record and the end record and completes the header. A recording that
// cannot be written stops with a message and its file is deleted, so a failed
// recording is never offered for saving.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

struct RaceState;

// One changed control channel of a car.
struct SprControlChange {
    uint8_t channel = 0;
    uint16_t value = 0;
};

// Opens temp_spr.spr and writes the header of the race that starts. False,
// with the message "Could not create SPR file", when the file cannot be made.
bool StartSprRecording();
bool SprRecordingActive();
// The race steps recorded so far; 0 while nothing records.
int32_t SprRecordedSteps();

// The race step's recording: the changes of one slot's car, and the hash of
// the car positions. Nothing while no recording is open.
void WriteSprControls(int32_t slot, const SprControlChange* changes, int32_t count);
void WriteSprSyncCheck(uint32_t hash);
// Compares every car's control channels with its slot's recorded ones, writes
// the changes and (every 256 steps) the sync record: step 6 of the race step.
void RecordSprStep(RaceState& race);
// After the physics: every car's channels become its slot's recorded ones.
void TakeSprRecordedControls(RaceState& race);

// While one lives, packets are made inside the race step: they are recorded at
// the step; packets made between steps go to the step before, so playback
// queues them where the recording did (before the next store block goes).
struct SprStepScope {
    SprStepScope();
    ~SprStepScope();
    SprStepScope(const SprStepScope&) = delete;
    SprStepScope& operator=(const SprStepScope&) = delete;
};

// A store packet queued with AddRecordedStorePacket, and an immediate packet
// sent by the text commands. Packets of 0 or more than 255 bytes are not
// recordable and are left out with a log line.
void WriteSprGamePacket(const void* packet, uint32_t length);
void WriteSprImmediatePacket(const void* packet, uint32_t length);

// Closes the recording: the last sync record, the end record and the
// completed header. The file is then data/spr/temp_spr.spr. Nothing while no
// recording is open.
void CloseSprFile();
// Stops the recording the race makes (the options screen's "record" turned
// off, the race ending): CloseSprFile under the name the other screens use.
void StopReplayRecording();

// Saves temp_spr.spr as data/spr/<name>.spr. The name is made plain first
// (MakePlainReplayName). Without `replace`, a used name is followed by _2, _3
// and so on; with it, the old file is replaced in one rename. Shows "Saved SP
// replay -" or "Could not rename SPR -" with the reason; `savedName` gets the
// name used. True when saved.
bool SaveSprAs(const char* name, bool replace, std::string* savedName = nullptr);
// The generated name of the recording just closed: "<driver>_<track code>_<car
// code>" and "_<best lap>" or "_<status>" (docs/replays.md); saved as SaveSprAs
// does without replacing. True when saved.
bool MakeReplayName(std::string* savedName = nullptr);
// The name the recording would be saved under (before the _2 of a used name).
std::string GenerateReplayName();

// A typed or outside replay name as a plain file name: separators, control
// characters, file-name-illegal characters, leading dots and the second dot
// of ".." become '_'. Empty stays empty.
std::string MakePlainReplayName(const char* name);

} // namespace qv
