/*
 * Reads and checks single-player replay files without touching the race. Opening runs the common
 * data-file check, then the fixed header, the start positions and player records, and last steps
 * over the layout body, which leaves the file at the first record. Records are then read one at a
 * time in order, each call telling a cut file from a damaged one. The frames they carry become
 * full steps through SprFrameStep, which needs the step of the record before.
 */
#include "net/replay/spr_reader.h"

#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/data_paths.h"
#include "core/file_names.h"
#include "net/messages.h"
#include "net/replay/replay_skin_list.h"
#include "world/track_table.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

constexpr size_t kLayoutObjectBytes = 8;
constexpr size_t kLayoutBodyHead = 4;


bool Terminated(const std::array<char, 32>& text) {
    // Fixed fields are read as raw bytes, so a text may fill its field with no zero; string
    // functions would then run past it.
    return std::memchr(text.data(), '\0', text.size()) != nullptr;
}

SprOpenResult Refuse(SprOpenResult result, const char* message, const char** error) {
    if (error != nullptr) *error = message;
    return result;
}

bool SkipLayoutBody(DataFile& file) {
    // The mask makes the signed 16-bit value a count from 0 to 65535; a stored -1 is 65535.
    const int32_t count = ReadDataI16(file) & 0xFFFF;
    ReadDataU8(file);
    ReadDataU8(file);
    // Checked before the loop so that a false count is refused at once: 300 objects need 2400
    // bytes to be left.
    if (DataFileFailed(file) || static_cast<size_t>(count) * kLayoutObjectBytes > DataFileBytesLeft(file))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t bytes[kLayoutObjectBytes];
        // The bytes are dropped; reading them moves the file on to the first record.
        ReadDataBytes(file, bytes, sizeof bytes);
    }
    return !DataFileFailed(file);
}

SprOpenResult ReadAfterHeaderCheck(DataFile& file, const char* headerError, int32_t version, SprHeader& header,
                                   const char** error) {
    if (headerError != nullptr) {
        // A newer version is told apart from other header errors, because it has its own result.
        // This relies on the header check filling in the version even when it fails.
        if (version > kSprVersion)
            return Refuse(SPR_OPEN_LATER, msg::ReplayLaterVersion, error);
        return Refuse(SPR_OPEN_UNREADABLE, headerError, error);
    }
    const SprOpenResult result = ReadSprHeader(file, version, header, error);
    if (result != SPR_OPEN_OK) return result;
    if (!SkipLayoutBody(file)) return Refuse(SPR_OPEN_UNREADABLE, msg::ReplayCorrupted, error);
    return SPR_OPEN_OK;
}

} // namespace

bool ReplaySkinEntryAllowed(const std::array<char, 20>& entry) {
    // Of the 20 bytes the first 19 are the name, its zero included, and the last is the requested
    // mark. A length of 19 therefore means that no zero was found.
    const size_t length = strnlen(entry.data(), kReplaySkinNameSize);
    if (length == kReplaySkinNameSize) return false;
    return length == 0 || IsPlainFileName(std::string_view(entry.data(), length), kReplaySkinNameSize);
}

SprOpenResult ReadSprHeader(DataFile& file, int32_t version, SprHeader& header, const char** error) {
    // Clears what an earlier replay left, including skinCount, which is counted up from 0 below.
    header = SprHeader{};
    header.version = version;
    if (version > kSprVersion) return Refuse(SPR_OPEN_LATER, msg::ReplayLaterVersion, error);
    header.format = ReadDataU8(file);
    if (DataFileFailed(file)) return Refuse(SPR_OPEN_UNREADABLE, msg::ReplayUnexpectedEnd, error);
    // Format and version are settled before any other field is read, since a different layout
    // would give the reads below the wrong meaning.
    if (header.format > kSprFormat) return Refuse(SPR_OPEN_LATER, msg::ReplayLaterVersion, error);
    if (header.format < kSprOldestFormat || version < kSprOldestVersion)
        return Refuse(SPR_OPEN_OBSOLETE, msg::ReplayObsolete, error);
    header.maxCars = ReadDataU8(file);
    header.startLightSeconds = ReadDataU8(file);
    header.qualifyMinutes = ReadDataU8(file);
    header.raceLength = ReadDataU8(file);
    header.aiSkill = ReadDataU8(file);
    header.wind = ReadDataU8(file);
    header.hotLapMode = ReadDataU8(file);
    ReadDataBytes(file, header.versionText.data(), 8);
    ReadDataBytes(file, header.trackCode.data(), 4);
    header.addedMass = ReadDataU8(file);
    header.restriction = ReadDataU8(file);
    // Two bytes of the header that are not kept; they must still be read for the track name to
    // start in the right place.
    ReadDataI16(file);
    ReadDataBytes(file, header.trackName.data(), 32);
    ReadDataBytes(file, header.driverName.data(), 32);
    ReadDataBytes(file, header.carName.data(), 32);
    header.config = ReadDataU8(file);
    header.reversed = ReadDataU8(file);
    header.lighting = ReadDataU8(file);
    header.playerCount = ReadDataU8(file);
    // Race replays play from format 13; format 12 hot laps of the catalogue's
    // last eight cars were raced with other car data.
    const int32_t car = CarIndexForName(header.carName.data());
    if ((header.hotLapMode == 0 && header.format < 13) ||
        (header.hotLapMode != 0 && header.format == 12 && car >= kCarCount - 8))
        return Refuse(SPR_OPEN_OBSOLETE, msg::ReplayObsolete, error);
    header.playerFlags = static_cast<uint16_t>(ReadDataI16(file));
    ReadDataBytes(file, header.times.data(), header.times.size());
    header.raceFlags = static_cast<uint32_t>(ReadDataI32(file));
    header.frameCount = static_cast<uint32_t>(ReadDataI32(file));
    ReadDataBytes(file, header.nameText.data(), 32);
    header.seed = static_cast<uint32_t>(ReadDataI32(file));
    header.validation = static_cast<uint32_t>(ReadDataI32(file));
    for (auto& skin : header.skins) ReadDataBytes(file, skin.data(), skin.size());
    ReadDataI32(file);
    header.startPlaces = ReadDataI32(file);
    // The fields above are read without a test after each, so this one must come before their
    // values are judged: a cut file is reported as cut, not as corrupted.
    if (DataFileFailed(file)) return Refuse(SPR_OPEN_UNREADABLE, msg::ReplayUnexpectedEnd, error);

    // The texts end inside their fields, names are the catalogue's and the track table's.
    int32_t trackFlags = 0;
    if (!Terminated(header.trackName) || !Terminated(header.driverName) || !Terminated(header.carName) ||
        !Terminated(header.nameText) || header.playerCount > kMaxRacePlayers || header.startPlaces < 0 ||
        header.playerCount > header.startPlaces || header.config > 9 || header.reversed > 1 ||
        FindTrackByName(header.trackName.data(), trackFlags) < 0 ||
        (header.carName[0] != '\0' && CarIndexForName(header.carName.data()) < 0))
        return Refuse(SPR_OPEN_UNREADABLE, msg::ReplayCorrupted, error);
    for (const auto& skin : header.skins) {
        if (!ReplaySkinEntryAllowed(skin)) return Refuse(SPR_OPEN_UNREADABLE, msg::ReplayCorrupted, error);
        // An empty entry is allowed but not counted, so skinCount can be less than the number of
        // entries.
        if (skin[0] != '\0') ++header.skinCount;
    }
    // Three 32-bit words of start position for each player; 20 players need 240 bytes.
    const size_t perPlayer = 12;
    if (static_cast<size_t>(header.playerCount) * perPlayer > DataFileBytesLeft(file))
        return Refuse(SPR_OPEN_UNREADABLE, msg::ReplayUnexpectedEnd, error);
    for (int32_t slot = 0; slot < header.playerCount; ++slot) {
        for (int32_t& word : header.startPositions[static_cast<size_t>(slot)]) word = ReadDataI32(file);
    }
    for (int32_t slot = 0; slot < header.playerCount; ++slot) {
        RacePlayer& player = header.players[static_cast<size_t>(slot)];
        if (!player.ReadRecord(file, version, true))
            return Refuse(SPR_OPEN_UNREADABLE, DataFileFailed(file) ? msg::ReplayUnexpectedEnd : msg::ReplayCorrupted,
                          error);
        // The header's own car name may be empty, but each player's must be in the catalogue, as a
        // car is loaded from it.
        if (CarIndexForName(player.carChoice.carName.data()) < 0)
            return Refuse(SPR_OPEN_UNREADABLE, msg::ReplayCorrupted, error);
        player.carChoice.setup.Clamp(); // as a peer's setup is
    }
    return SPR_OPEN_OK;
}

SprReadResult ReadSprRecord(DataFile& file, int32_t playerCount, SprRecord& record) {
    // Before each part of a record the bytes left are compared with its size, so a file that stops
    // short gives an unexpected end, while corrupted is kept for values no recording holds.
    if (DataFileBytesLeft(file) < kSprRecordHeaderSize) return SPR_READ_UNEXPECTED_END;
    record.frame = static_cast<uint16_t>(ReadDataI16(file));
    record.kind = static_cast<uint8_t>(ReadDataU8(file));
    record.argument = static_cast<uint8_t>(ReadDataU8(file));
    switch (record.kind) {
    case SPR_IMMEDIATE:
    case SPR_STORE:
        record.length = record.argument;
        if (record.length == 0) return SPR_READ_CORRUPTED;
        if (DataFileBytesLeft(file) < record.length) return SPR_READ_UNEXPECTED_END;
        ReadDataBytes(file, record.packet.data(), record.length);
        return SPR_READ_RECORD;
    case SPR_SYNC:
        if (record.argument != 0) return SPR_READ_CORRUPTED;
        if (DataFileBytesLeft(file) < 4) return SPR_READ_UNEXPECTED_END;
        record.hash = static_cast<uint32_t>(ReadDataI32(file));
        return SPR_READ_RECORD;
    case SPR_CONTROLS: {
        // Playback indexes the race's players with this slot, so it must lie below the header's
        // count.
        if (record.argument >= playerCount) return SPR_READ_CORRUPTED;
        if (DataFileBytesLeft(file) < kSprControlEntrySize) return SPR_READ_UNEXPECTED_END;
        const int32_t count = ReadDataU8(file);
        if (count < 1 || count > kSprControlChannels) return SPR_READ_CORRUPTED;
        // The count byte just read is the first byte of the first entry, hence the 1 less: 3
        // changes take 12 bytes, of which 11 are still to come.
        if (DataFileBytesLeft(file) < kSprControlEntrySize * static_cast<size_t>(count) - 1)
            return SPR_READ_UNEXPECTED_END;
        record.changeCount = count;
        for (int32_t i = 0; i < count; ++i) {
            // The first entry holds the count in this byte; in the later ones it must be 0.
            if (i > 0 && ReadDataU8(file) != 0) return SPR_READ_CORRUPTED;
            const int32_t channel = ReadDataU8(file);
            const int32_t value = ReadDataI16(file) & 0xFFFF;
            if (channel >= kSprControlChannels) return SPR_READ_CORRUPTED;
            record.changes[static_cast<size_t>(i)] = {static_cast<uint8_t>(channel), static_cast<uint16_t>(value)};
        }
        return SPR_READ_RECORD;
    }
    case SPR_END:
        return record.argument == 0 ? SPR_READ_END : SPR_READ_CORRUPTED;
    default:
        return SPR_READ_CORRUPTED;
    }
}

int32_t SprFrameStep(uint16_t frame, int32_t lastStep) {
    // Takes the shortest way forward from lastStep to a step with these low bits. With lastStep
    // 65530 and frame 4 the distance is 10, giving step 65540. An equal frame gives 0, the same
    // step. The result is right only while neighbouring records lie less than 65536 steps apart,
    // and a frame behind lastStep comes out far ahead.
    const int32_t ahead = (static_cast<int32_t>(frame) - lastStep) & 0xFFFF;
    return lastStep + ahead;
}

SprEnd FindSprEnd(DataFile& file, int32_t playerCount, int32_t startStep) {
    SprEnd end;
    end.lastStep = startStep - 1; // records made before the first step carry the step before it
    SprRecord record;
    for (;;) {
        const SprReadResult result = ReadSprRecord(file, playerCount, record);
        if (result != SPR_READ_RECORD && result != SPR_READ_END) {
            // A cut or damaged file still gives a usable length: lastStep is then the step of the
            // last whole record.
            end.result = result;
            return end;
        }
        // The end record moves lastStep too, but is not counted among the records.
        end.lastStep = SprFrameStep(record.frame, end.lastStep);
        if (result == SPR_READ_END) return end;
        ++end.records;
        if (record.kind == SPR_SYNC) ++end.syncRecords;
    }
}

// On success the file stays open at the first record. On failure it may be open as well, so the
// caller closes it in either case.
SprOpenResult OpenSprFile(DataFile& file, const char* name, SprHeader& header, const char** error) {
    const std::string path = MakeDataPath(kSprFolder, name != nullptr ? name : "", kSprExtension);
    if (path.empty()) return Refuse(SPR_OPEN_UNREADABLE, msg::ReplayNotAReplay, error);
    int32_t version = 0;
    // Long replays stream from the file rather than being read whole.
    const char* headerError = CheckDataFileHeader(file, path.c_str(), kSprMagic, version, kSprVersion);
    return ReadAfterHeaderCheck(file, headerError, version, header, error);
}

// The same checks for a replay already in memory, so both ways of opening accept and refuse alike
// from the header on.
SprOpenResult OpenSprImage(DataFile& file, const void* bytes, size_t size, SprHeader& header, const char** error) {
    int32_t version = 0;
    const char* headerError = OpenDataFileFromMemory(file, bytes, size, kSprMagic, version, kSprVersion);
    return ReadAfterHeaderCheck(file, headerError, version, header, error);
}

} // namespace qv
