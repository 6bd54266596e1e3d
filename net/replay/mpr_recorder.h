// Recording a multiplayer race into data/<mpr folder>/temp_mpr.mpr as the
// network saw it, and saving the recording under a name once it is closed
// (docs/replays.md has the bytes).
//
// The recording opens with the join data a newcomer would get; then each
// connection's store frames, the chat and the car state records are stashed
// under their network frame (counted from the race's base frame) and written
// out in frame order 100 frames later, so that what arrives late for a frame
// still goes out with it. Closing writes what is stashed, the end record and
// the header's results. A recording that cannot be written stops with a
// message and its file is deleted, so it is never offered for saving.
//
// Main thread only; the stashes are fixed arrays.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Starts a recording of the race on this machine (host or guest):
// `joinValue` 0 when it starts with the race, else the join value of a race
// joined in progress. A recording still open is closed first. False, with
// "Could not create MPR file", when the file cannot be made.
bool StartMprRecording(int32_t joinValue);
bool MprRecordingActive();

// A connection's store packets of one frame (`frame` counted from the race's
// base frame); the first one lets the other stashes fill.
void StashStorePacket(uint32_t frame, int32_t connection, uint32_t length, const uint8_t* data);
// An immediate packet handled (chat) or the own chat line; ignored until the
// first store packet was stashed.
void StashImmediatePacket(uint32_t frame, int32_t connection, uint32_t length, const uint8_t* packet);
// The network frame being run, counted from the race's base frame: where an
// immediate packet handled now is stashed.
uint32_t MprStashFrame();
// A car state record sent or applied, taken at race step `frame`; written
// under frame + the store lead. A record for a frame already written is
// dropped ("Pos packet too late for MPR"); a full stash drops records and
// says so once per shortage.
void StashPosRecord(uint32_t frame, int32_t connection, const uint8_t* record);
// Writes the stashed frames up to `frame` less the write delay (the network
// frame just run, counted from the race's base frame).
void WriteMprStashFrames(uint32_t frame);

// Closes the recording: everything stashed, the end record, the results and
// the replay skins into the header. The file is then temp_mpr.mpr. Nothing
// while no recording is open.
void CloseMprFile();
// The frames the last closed (or the open) recording covers.
uint32_t MprRecordedFrames();

// Saves temp_mpr.mpr under `name` as single-player replays are saved
// (docs/replays.md): "Saved MP replay -" or "Could not rename MPR -".
bool SaveMprAs(const char* name, bool replace, std::string* savedName = nullptr);
// The automatic name of the race just recorded: "<track code>_qual_<m>M_<R>R_<F>Q",
// "_race_<h>H_…F", "_race_<laps>L_<R>R_<F>F" or "_<R>R" for practice.
std::string MakeAutoMprName();
// Saves the recording under MakeAutoMprName without replacing.
bool AutoSaveMpr(std::string* savedName = nullptr);

// The header's fields that the replay list shows.
struct MprInfo {
    char trackName[32] = {};
    char version[9] = {};
    char trackCode[5] = {};
    uint32_t recordingTime = 0; // seconds since 1970, UTC
    uint8_t lightScheme = 0;
    uint8_t config = 0;
    uint8_t reversed = 0;
    uint8_t resultCount = 0;
    uint8_t raceLength = 0;
    uint8_t wind = 0;
    uint8_t playerCount = 0;
    uint8_t errorCode = 0; // 0 read, 6 not opened, 7 another format
    uint32_t frames = 0;
};
// Reads data/<mpr folder>/<name>.mpr's header into `info`: null, or the
// reason it cannot be played.
const char* PeekMprHeader(const char* name, MprInfo& info);

} // namespace qv
