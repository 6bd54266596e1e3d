// Layout files and sharing a layout through the store.
//
// A layout file (data\layout\<name>.lyt, the folder movable by the command
// line; training lessons read data\training\<name>.lyt) holds the added
// objects and then the circles of a layout:
//   "QVRLYT", u16 version high byte first (written 251), u16 record count,
//   u8 race length code, u8 flags (bit 0: current scale; always written),
//   then the 8-byte records (world/layout.h).
// Names pass the central name check and hold at most 31 characters; a saved
// or shared layout's name starts with the current track code and "_".
//
// A layout file is never applied directly: the loading machine sends a clear
// and then the file's records in chunks of at most 16 (store packet 46), one
// chunk per round trip through the store, and every machine adds them when
// they arrive. After the last chunk the loader sends "track loaded" (23).
//
// Main thread only.
#pragma once

#include "core/data_file.h"
#include "world/layout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr char kLayoutMagic[] = "QVRLYT";
inline constexpr int32_t kLayoutVersion = 251;
inline constexpr int32_t kOldestSharedLayoutVersion = 246; // older files are not shared
inline constexpr uint8_t kLayoutFlagCurrentScale = 0x01;

// This machine's transfer of a layout file through the store.
struct PendingLayoutTransfer {
    DataFile stream;
    int32_t version = 0;
    int32_t pending = 0;    // records still to send; 0: no transfer
    int32_t raceLength = 1; // the file's race length code, at least 1
};
extern PendingLayoutTransfer g_layoutTransfer;

// The track code of the loaded world and configuration ("OP1", "HA1R"),
// empty without a world.
std::string CurrentLayoutTrackCode();
// A name a layout may have: plain, at most 31 characters and, with
// `needsPrefix`, starting with the current track code and "_".
bool IsLayoutName(std::string_view name, bool needsPrefix);
// data\layout\<track code>_*.lyt in the layout folder.
std::string FormatLayoutPattern();

// Writes data\layout\<name>.lyt; the layout becomes unchanged under that
// name. False, with nothing written, without a world, for a name that is not
// a layout name of this track, or when the file cannot be written.
bool SaveLayout(const char* name);
// The same under data\training\<name>.lyt, a lesson's layout (any layout name).
bool SaveTrainingLayout(const char* name);
// A layout file of no records at `path` (race length 1, current scale).
bool WriteEmptyLayout(const char* path);
// The body from the record count on. `ordered`: the added objects shape by
// shape in shape order, then the markers, then the circles (files); else in
// table order (replays).
void WriteLayoutBody(DataFile& stream, bool ordered);
// One record, rescaled when the file was made at the old scale.
bool ReadLayoutObject(DataFile& stream, LayoutObject& record);
// Reads a body: the race length becomes the setting with `takeRaceLength`;
// each record is added (not own, markers not derived) with `add`. False
// when the body is damaged: a count beyond the bytes left is refused whole.
bool ReadLayoutObjects(DataFile& stream, int32_t version, bool takeRaceLength, bool add);
// A lesson's layout from data\training\<name>.lyt; false, with no layout
// known, when it cannot be read.
bool LoadTrainingLayout(const char* name);
// Empty name, layout unchanged.
void ClearLayoutName();

// Starts sharing a layout file: a clear, then its records chunk by chunk
// (or "track loaded" at once for an empty file). False without a world or
// when the file cannot be shared.
bool LoadAndShareLayout(const char* name);
bool OpenLayoutForSending(const char* name);
void SendLayoutChunk();
void SendClearLayout();
// Stops this machine's transfer: nothing more is sent.
void StopLayoutTransfer();
// The layout chunk packet (type 46) as it comes back through the store.
void ReceiveLayoutChunk(const uint8_t* packet, size_t size, int32_t sender);
// What follows a chunk on this machine: its next chunk, or "track loaded"
// when its transfer has ended.
void ContinueLayoutTransfer();
// What "track loaded" (23) clears: the layout-load mark.
void ClearLayoutLoadMarks();

} // namespace qv
