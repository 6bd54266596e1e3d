/*
 * Records a multiplayer race into a temporary replay file and later saves it under a name. Packets
 * and car positions are first stashed in memory under their frame, then written some frames later,
 * so that what belongs to one frame ends up together although it arrives at different times.
 * StartMprRecording writes the header with its closing part zeroed, and CloseMprFile flushes the
 * stashes, adds the end record and seeks back to fill that part in. All of this works on the
 * single g_mpr, whose open flag the stashing and writing calls test first, so they do nothing
 * outside a recording. PeekMprHeader stands apart and reads a saved file's header for display.
 */
#include "net/replay/mpr_recorder.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/data_paths.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "net/guest_admission.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/replay/mpr_format.h"
#include "net/replay/replay_save.h"
#include "net/replay/replay_skin_list.h"
#include "net/store_ring.h"
#include "net/tcp_link.h"
#include "net/wire_bytes.h"
#include "net/track_choice.h"
#include "platform/files.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "race/game_session.h"
#include "vehicle/car_state_record.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace qv {

namespace {

constexpr int32_t kGamePStashSize = 96;
constexpr int32_t kPosStashSize = 1024;
// Below this many position records a shortage is over.
constexpr int32_t kPosStashRecovered = 63;

// A store or immediate packet waiting to be written. The frame is kept in full here and cut to 16
// bits only in the file.
struct GamePEntry {
    uint32_t frame = 0;
    uint8_t kind = 0;
    uint8_t connection = 0;
    uint16_t length = 0;
    std::array<uint8_t, kMprMaxPacketLength> data{};
};

// A car state waiting to be written; its frame already includes the store lead added by
// StashPosRecord.
struct PosEntry {
    uint32_t frame = 0;
    uint8_t connection = 0;
    std::array<uint8_t, kCarStateRecordSize> record{};
};

// The first gamePCount and posCount entries of the two arrays are the live ones. The packets keep
// their arrival order, the positions do not.
struct MprRecording {
    DataFile file;
    bool open = false;
    // Set by the first store packet; until then immediate packets and positions are dropped.
    bool stashEnabled = false;
    // False from the moment the position stash overflows until it has drained, so that the
    // shortage is announced once and not for each lost record.
    bool spaceRecovered = true;
    uint32_t startFrame = 0;
    uint32_t nextToWrite = 0; // frames before it are written
    uint32_t frames = 0;
    int32_t gamePCount = 0;
    int32_t posCount = 0;
    std::array<GamePEntry, kGamePStashSize> gameP{};
    std::array<PosEntry, kPosStashSize> pos{};
};

MprRecording g_mpr;

std::string MprFileOf(const std::string& name) {
    return MprPath(name);
}

// A write that failed ends the recording: the message, the file deleted.
bool MprStillWritable() {
    // The flag is cleared before the file is closed, so every later call returns here and the
    // failure is reported once.
    if (!g_mpr.open) return false;
    if (!DataFileFailed(g_mpr.file)) return true;
    g_mpr.open = false;
    CloseDataFile(g_mpr.file); // abandons the temporary file
    const std::string path = MprFileOf(kMprTempName);
    platform::DeleteFile(path);
    AddSystemLinePair(msg::SprWriteFailed, PathForMessage(path).c_str(), kColourError);
    LogF("replay : recording stopped, %s could not be written", PathForMessage(path).c_str());
    return false;
}

void WriteMprStartPacket(const uint8_t* packet, int32_t size) {
    // The size is stored in a single byte and the reader refuses anything below 4, so a packet
    // outside 4 to 255 would make the rest of the start block unreadable.
    if (size <= 3 || size > 255) {
        LogF("replay : join packet of %d bytes left out of the multiplayer replay", size);
        return;
    }
    WriteDataU8(g_mpr.file, static_cast<uint32_t>(size));
    WriteDataBytes(g_mpr.file, packet, static_cast<size_t>(size));
}

void WriteMprRecordHeader(uint32_t frame, uint8_t kind, uint8_t connection) {
    WriteDataU16(g_mpr.file, frame & 0xFFFF);
    WriteDataU8(g_mpr.file, kind);
    WriteDataU8(g_mpr.file, connection);
}

// The oldest frame a stash holds, or `fallback` when both are empty.
uint32_t OldestMprStashFrame(uint32_t fallback) {
    // Only the first packet is looked at, which relies on packets being stashed in frame order.
    // The positions need a full scan because removing one moves the last into its place.
    uint32_t oldest = fallback;
    if (g_mpr.gamePCount > 0) oldest = std::min(oldest, g_mpr.gameP[0].frame);
    for (int32_t i = 0; i < g_mpr.posCount; ++i) oldest = std::min(oldest, g_mpr.pos[static_cast<size_t>(i)].frame);
    return oldest;
}

// Writes frame `frame`: its store and immediate packets in arrival order,
// then its position records.
void WriteOneMprFrame(uint32_t frame) {
    MprRecording& rec = g_mpr;
    int32_t kept = 0;
    // Packets of other frames slide down over the written ones and keep their order. With frames
    // 5, 6, 5 stashed, writing 5 puts out the first and third and leaves 6 in slot 0.
    for (int32_t i = 0; i < rec.gamePCount; ++i) {
        const GamePEntry& entry = rec.gameP[static_cast<size_t>(i)];
        if (entry.frame != frame) {
            rec.gameP[static_cast<size_t>(kept++)] = entry;
            continue;
        }
        WriteMprRecordHeader(frame, entry.kind, entry.connection);
        WriteDataU16(rec.file, entry.length);
        WriteDataBytes(rec.file, entry.data.data(), entry.length);
    }
    rec.gamePCount = kept;
    for (int32_t i = 0; i < rec.posCount;) {
        PosEntry& entry = rec.pos[static_cast<size_t>(i)];
        if (entry.frame != frame) {
            ++i;
            continue;
        }
        WriteMprRecordHeader(frame, MPR_POSITION, entry.connection);
        WriteDataBytes(rec.file, entry.record.data(), entry.record.size());
        // The last position fills the gap and i stays put, so the entry just moved in is examined
        // too.
        entry = rec.pos[static_cast<size_t>(--rec.posCount)];
    }
    // From here on the frame counts as written: packets that still arrive for it are moved to a
    // later frame and positions are refused.
    rec.nextToWrite = frame + 1;
}

// Frames up to `last` go out; frames with nothing stashed are passed over.
void WriteMprFramesUpTo(uint32_t last) {
    while (g_mpr.open && g_mpr.nextToWrite <= last) {
        // The fallback of last + 1 stands for empty stashes. With nextToWrite 100, last 110 and
        // one packet at 104, frame 104 is written, then nothing is found and nextToWrite becomes
        // 111.
        const uint32_t next = std::max(OldestMprStashFrame(last + 1), g_mpr.nextToWrite);
        if (next > last) {
            g_mpr.nextToWrite = last + 1;
            break;
        }
        WriteOneMprFrame(next);
    }
    // Write failures are looked for once after the batch, and this call may therefore close the
    // recording. Callers have to test open again afterwards.
    MprStillWritable();
}

void StashGameP(uint8_t kind, uint32_t frame, int32_t connection, uint32_t length, const uint8_t* data) {
    MprRecording& rec = g_mpr;
    if (length == 0 || length > kMprMaxPacketLength) return;
    if (rec.gamePCount >= kGamePStashSize) {
        AddNetDebugLine(msg::MprStashFull, kColourError);
        while (rec.gamePCount >= kGamePStashSize && rec.open) WriteOneMprFrame(rec.gameP[0].frame);
        if (!MprStillWritable()) return;
    }
    // A frame already written goes out with the next one: never lost.
    GamePEntry& entry = rec.gameP[static_cast<size_t>(rec.gamePCount++)];
    // With nextToWrite at 43, a packet for frame 40 is stashed as 43, while one for 45 keeps its
    // frame.
    entry.frame = std::max(frame, rec.nextToWrite);
    entry.kind = kind;
    entry.connection = static_cast<uint8_t>(connection);
    entry.length = static_cast<uint16_t>(length);
    std::memcpy(entry.data.data(), data, length);
}

// Offsets 20 on: the race block (results, skins and length zero until the close).
void WriteMprRaceBlock(const RaceState& race) {
    DataFile& file = g_mpr.file;
    WriteDataU8(file, race.raceLength);
    WriteDataU8(file, static_cast<uint32_t>(g_settings.skillLevel));
    WriteDataU8(file, race.wind);
    WriteDataU8(file, static_cast<uint32_t>(race.playerCount));
    WriteDataString(file, VersionText(), 8);
    char code[16] = {};
    FormatCurrentTrackCode(code, sizeof code);
    WriteDataBytes(file, code, 4);
    WriteDataU32(file, static_cast<uint32_t>(std::time(nullptr)));
    // The race's own track name comes first, then the loaded world's, and the settings' name is
    // the last resort.
    const char* track = race.trackName[0] != '\0'                              ? race.trackName.data()
                        : g_world != nullptr && g_world->trackName[0] != '\0' ? g_world->trackName.data()
                                                                               : g_settings.mapName;
    WriteDataString(file, track, 32);
    WriteDataZeros(file, static_cast<size_t>(kMprStartBlockOffset - kMprClosingOffset));
}

// The header's closing part: configuration, direction, light scheme, the
// result count and the length, the results, the replay skins.
void WriteMprResults(const RaceState* race) {
    // Runs after the end record is written and overwrites zeros from WriteMprRaceBlock, so result
    // and skin slots that are not filled stay zero. A null race gives a result count of 0.
    DataFile& file = g_mpr.file;
    SeekDataFileWrite(file, kMprClosingOffset);
    const int32_t results = race != nullptr ? std::min<int32_t>(race->resultCount, kMprResultSlots) : 0;
    WriteDataU8(file, g_world != nullptr ? static_cast<uint32_t>(g_world->configuration) : 0);
    WriteDataU8(file, g_world != nullptr && g_world->reversed ? 1 : 0);
    WriteDataU8(file, g_world != nullptr ? static_cast<uint32_t>(g_world->lightScheme) : 0);
    WriteDataU8(file, static_cast<uint32_t>(results));
    WriteDataU32(file, g_mpr.frames);
    // Each entry takes exactly 80 bytes, the single zero byte included; a change in any width
    // would shift every later result.
    for (int32_t i = 0; i < results; ++i) {
        const RaceResult& result = race->results[static_cast<size_t>(i)];
        WriteDataBytes(file, result.name.data(), 32);
        WriteDataU32(file, result.carCode);
        WriteDataBytes(file, result.userName.data(), 24);
        WriteDataU16(file, result.laps);
        WriteDataU16(file, result.playerFlags);
        WriteDataU8(file, result.flags);
        WriteDataU8(file, result.pitStops);
        WriteDataU16(file, result.penaltySeconds);
        // The file holds times at ten times the race's figure: a total of 7345 is stored as 73450.
        WriteDataU32(file, result.total * 10);
        WriteDataU32(file, result.bestLap * 10);
        WriteDataU8(file, 0);
        WriteDataU8(file, result.gridPlace);
        WriteDataU8(file, result.handicapMass);
        WriteDataU8(file, result.handicapRestriction);
    }
    SeekDataFileWrite(file, kMprSkinsOffset);
    const int32_t skins = std::clamp(g_replaySkins.count, 0, kReplaySkinCount);
    WriteDataBytes(file, g_replaySkins.entries.data(), sizeof(ReplaySkinEntry) * static_cast<size_t>(skins));
    // Anything written next must land after the end record and not over the start block, which
    // follows the skins.
    SeekDataFileWrite(file, kDataFileEnd);
}

// The limits in force: the host's own settings, or what the host told a guest.
uint32_t MprConnectionLimit() {
    // A told limit of 0 counts as not received, and the local setting is used instead. MprCarLimit
    // follows the same rule.
    const uint8_t told = g_multiplayer.hostLimits.maxConnections;
    return static_cast<uint32_t>(g_netTransport.isHost || told == 0 ? g_settings.maxConns : told);
}

uint32_t MprCarLimit() {
    const uint8_t told = g_multiplayer.hostLimits.carsInRace;
    return static_cast<uint32_t>(g_netTransport.isHost || told == 0 ? g_settings.carsInRace : told);
}

} // namespace

bool StartMprRecording(int32_t joinValue) {
    MprRecording& rec = g_mpr;
    // A recording still running is finished properly first, but its temporary file is then deleted
    // below unless it was saved before this call.
    if (rec.open) CloseMprFile();
    rec.stashEnabled = false;
    rec.spaceRecovered = true;
    rec.frames = 0;
    rec.gamePCount = rec.posCount = 0;
    if (g_raceState == nullptr) return false;
    const RaceState& race = *g_raceState;
    // A recording that fails must not leave the last one to be saved in its place.
    const std::string path = MprFileOf(kMprTempName);
    platform::DeleteFile(path);
    if (path.empty() || !EnsureDataFolder(MprFolder()) ||
        !CreateDataFile(rec.file, nullptr, path.c_str(), kMprMagic, kMprVersion)) {
        AddSystemLine(msg::CouldNotCreateMpr, kColourError);
        return false;
    }
    DataFile& file = rec.file;
    WriteDataU8(file, kMprFormat);
    WriteDataU8(file, static_cast<uint32_t>(joinValue));
    WriteDataU8(file, MprConnectionLimit());
    WriteDataU8(file, MprCarLimit());
    WriteDataU32(file, g_multiplayer.carsAllowed);
    WriteDataU32(file, g_multiplayer.raceFlags);
    WriteMprRaceBlock(race);
    // Must be set before MprStillWritable below, which returns false without any clean-up when the
    // recording is not open.
    rec.open = true;
    // The reader stops at the packet of type 19 and takes the next four bytes as the start frame,
    // so that packet has to come last here.
    WriteAllJoinData(WriteMprStartPacket);
    rec.startFrame = rec.nextToWrite = static_cast<uint32_t>(race.step);
    WriteDataU32(file, rec.startFrame);
    if (!MprStillWritable()) return false;
    LogF("replay : recording %s", PathForMessage(path).c_str());
    return true;
}

bool MprRecordingActive() {
    return g_mpr.open;
}

void StashStorePacket(uint32_t frame, int32_t connection, uint32_t length, const uint8_t* data) {
    if (!g_mpr.open) return;
    // Enabled even when the packet itself is then refused for its length.
    g_mpr.stashEnabled = true;
    StashGameP(MPR_STORE, frame, connection, length, data);
}

void StashImmediatePacket(uint32_t frame, int32_t connection, uint32_t length, const uint8_t* packet) {
    if (!g_mpr.open || !g_mpr.stashEnabled || length < 4) return;
    StashGameP(MPR_IMMEDIATE, frame, connection, length, packet);
}

uint32_t MprStashFrame() {
    const NetFrames& frames = g_netFrames;
    // The frame counted from the session's base, held at 0 because the subtraction is unsigned:
    // processed 1200 with base 1000 gives 200, and processed 990 gives 0 instead of a huge number.
    return frames.processedFrame > frames.sessionBaseFrame ? frames.processedFrame - frames.sessionBaseFrame : 0;
}

void StashPosRecord(uint32_t frame, int32_t connection, const uint8_t* record) {
    MprRecording& rec = g_mpr;
    if (!rec.open || !rec.stashEnabled) return;
    // The store lead shifts the position to the frame it is filed under: with a lead of 3, a
    // record for frame 100 goes to 103.
    const uint32_t at = frame + g_netFrames.storeLead;
    // Unlike a late packet, a late position is dropped and not moved to the next frame.
    if (at < rec.nextToWrite) {
        AddNetDebugLine(msg::MprPosTooLate, kColourError);
        return;
    }
    if (rec.posCount >= kPosStashSize) {
        if (rec.spaceRecovered) AddSystemLine(msg::MprOutOfStash, kColourError);
        rec.spaceRecovered = false;
        return;
    }
    // The recovery threshold lies far below the capacity of 1024 so that a stash hovering near
    // full does not alternate between the two messages. Records are accepted again as soon as
    // there is room; only the message waits until fewer than 63 are held.
    if (!rec.spaceRecovered && rec.posCount < kPosStashRecovered) {
        AddSystemLine(msg::MprStashRecovered, kColourInfo);
        rec.spaceRecovered = true;
    }
    PosEntry& entry = rec.pos[static_cast<size_t>(rec.posCount++)];
    entry.frame = at;
    entry.connection = static_cast<uint8_t>(connection);
    std::memcpy(entry.record.data(), record, kCarStateRecordSize);
}

void WriteMprStashFrames(uint32_t frame) {
    // The comparison keeps the unsigned subtraction from wrapping in the first frames, when
    // nothing is old enough to write.
    if (g_mpr.open && frame > kMprWriteDelay) WriteMprFramesUpTo(frame - kMprWriteDelay);
}

void CloseMprFile() {
    MprRecording& rec = g_mpr;
    if (!rec.open) return;
    // Finds the highest frame held in either stash, so that the flush below ignores the write
    // delay and reaches the newest entries.
    uint32_t last = rec.nextToWrite > 0 ? rec.nextToWrite - 1 : 0;
    for (int32_t i = 0; i < rec.gamePCount; ++i) last = std::max(last, rec.gameP[static_cast<size_t>(i)].frame);
    for (int32_t i = 0; i < rec.posCount; ++i) last = std::max(last, rec.pos[static_cast<size_t>(i)].frame);
    WriteMprFramesUpTo(last);
    // The flush may have ended the recording on a failed write.
    if (!rec.open) return;
    // The maximum keeps the last frame from falling before the start. Started at 500 with nothing
    // written it is 500 and the length 0; with nextToWrite at 650 it is 649 and the length 149.
    const uint32_t lastFrame = std::max(rec.nextToWrite, rec.startFrame + 1) - 1;
    rec.frames = lastFrame - rec.startFrame;
    WriteMprRecordHeader(lastFrame, MPR_END, 0);
    WriteMprResults(g_raceState);
    if (!MprStillWritable()) return;
    rec.open = false;
    const std::string path = MprFileOf(kMprTempName);
    // Closing can fail as well, and then the file is deleted so that no incomplete recording is
    // left to be saved.
    if (!CloseDataFile(rec.file)) {
        platform::DeleteFile(path);
        AddSystemLinePair(msg::SprWriteFailed, PathForMessage(path).c_str(), kColourError);
        return;
    }
    LogF("replay : recorded %s to frame %u", kMprTempName, lastFrame);
}

uint32_t MprRecordedFrames() {
    // Stays 0 while a recording runs, since the length is worked out only in CloseMprFile.
    return g_mpr.frames;
}

bool SaveMprAs(const char* name, bool replace, std::string* savedName) {
    static const ReplaySaveKind kMpr{MprFileOf, kMprTempName, msg::CouldNotRenameMpr, msg::SavedMpReplay};
    return SaveReplayFileAs(kMpr, name, replace, savedName);
}

std::string MakeAutoMprName() {
    char code[16] = {};
    FormatCurrentTrackCode(code, sizeof code);
    const RaceState* race = g_raceState;
    const int32_t players = race != nullptr ? race->playerCount : 0;
    const int32_t finished = race != nullptr ? race->resultCount : 0;
    const int32_t length = race != nullptr ? race->raceLength : g_raceSetup.raceLength;
    char name[96];
    // Qualifying is tested before the length, so its name carries minutes even if a race length is
    // set. Otherwise a length code above 190 means hours, 1 to 190 laps, and 0 leaves out both
    // length and finishers: 190 gives an L name, 191 an H name.
    if (g_sessionKind == SESSION_QUALIFY)
        std::snprintf(name, sizeof name, "%s_qual_%dM_%dR_%dQ", code, race != nullptr ? race->qualifyMinutes : 0,
                      players, finished);
    else if (length > 190)
        std::snprintf(name, sizeof name, "%s_race_%dH_%dR_%dF", code, HoursFromLengthCode(length), players, finished);
    else if (length > 0)
        std::snprintf(name, sizeof name, "%s_race_%dL_%dR_%dF", code, LapsFromLengthCode(length), players, finished);
    else
        std::snprintf(name, sizeof name, "%s_%dR", code, players);
    return name;
}

bool AutoSaveMpr(std::string* savedName) {
    // Equal track, length and counts give equal names, and this call does not ask for an existing
    // replay to be replaced.
    return SaveMprAs(MakeAutoMprName().c_str(), false, savedName);
}

// Returns null on success, otherwise the text to show, with only errorCode set in info: 6 when the
// file could not be opened as a replay, 7 when its format is refused or the header is cut short.
// The file is closed on every path.
const char* PeekMprHeader(const char* name, MprInfo& info) {
    info = MprInfo{};
    const std::string path = MprFileOf(name != nullptr ? name : "");
    DataFile file;
    int32_t version = 0;
    const char* unopened = path.empty() ? msg::ReplayNotAReplay
                                        : CheckDataFileHeader(file, path.c_str(), kMprMagic, version, kMprVersion);
    if (unopened != nullptr) {
        CloseDataFile(file);
        info.errorCode = 6;
        return unopened;
    }
    const int32_t format = ReadDataU8(file);
    const char* refusal = nullptr;
    if (format > kMprFormat)
        refusal = msg::ReplayLaterVersion;
    else if (format < kMprFormat || version < kMprVersion)
        refusal = msg::ReplayObsolete;
    if (refusal != nullptr) {
        info.errorCode = 7;
        CloseDataFile(file);
        return refusal;
    }
    // Ends where the results begin, so a list of replays can be filled without reading results,
    // skins or records.
    uint8_t header[kMprResultsOffset - kMprFormatOffset - 1];
    ReadDataBytes(file, header, sizeof header);
    const bool complete = !DataFileFailed(file);
    CloseDataFile(file);
    if (!complete) {
        info.errorCode = 7;
        return msg::ReplayUnexpectedEnd;
    }
    // Turns a file offset into a place in the buffer, which starts one byte after the format byte
    // because that one has been read already.
    const auto at = [&](long offset) { return header + (offset - kMprFormatOffset - 1); };
    info.raceLength = *at(20);
    info.wind = *at(22);
    info.playerCount = *at(23);
    std::memcpy(info.version, at(24), 8);
    std::memcpy(info.trackCode, at(32), 4);
    info.recordingTime = GetU32(at(36));
    // One byte less than the field is copied, so its last byte stays as the reset at the top left
    // it.
    std::memcpy(info.trackName, at(40), sizeof info.trackName - 1);
    info.config = *at(72);
    info.reversed = *at(73);
    info.lightScheme = *at(74);
    info.resultCount = *at(75);
    info.frames = GetU32(at(76));
    return nullptr;
}

} // namespace qv
