/*
 * Reads a multiplayer replay in one forward pass: the fixed header, the start block of join
 * packets, then one record for each call. Both ways of opening, from a path or from memory, meet
 * in ReadMprHeader, which goes on into ReadStartBlock, so a successful open leaves the file at its
 * first record. The position in the DataFile is the state these calls share, so nothing else may
 * read from it in between.
 */
#include "net/replay/mpr_reader.h"

#include "core/data_file.h"
#include "core/data_paths.h"
#include "net/messages.h"
#include "net/replay/mpr_format.h"
#include "vehicle/car_state_record.h"
#include "world/track_table.h"

#include <cstring>
#include <string>

namespace qv {

namespace {

// The start block's entries: {length n, 3 < n < 256}{a join packet}.
constexpr int32_t kShortestStartPacket = 4;
constexpr uint8_t kGameStatePacket = 19;
// Matches the recorder, which drops immediate packets shorter than this before stashing them.
constexpr uint32_t kShortestImmediate = 4;

SprOpenResult RefuseMprFile(SprOpenResult result, const char* message, const char** error) {
    if (error != nullptr) *error = message;
    return result;
}

bool MprTextTerminated(const std::array<char, 32>& text) {
    return std::memchr(text.data(), '\0', text.size()) != nullptr;
}

// The file holds no packet count: a packet whose first byte is 19 is what ends the list, and the
// start frame follows it directly.
SprOpenResult ReadStartBlock(DataFile& file, MprHeader& header, const char** error) {
    for (;;) {
        const int32_t size = ReadDataU8(file);
        if (DataFileFailed(file)) return RefuseMprFile(SPR_OPEN_UNREADABLE, msg::ReplayUnexpectedEnd, error);
        // The size is held against the bytes left before anything is allocated or read, and the
        // lower bound makes packet[0] below valid. A size of 3 is refused, and so is 200 with 150
        // bytes left.
        if (size < kShortestStartPacket || static_cast<size_t>(size) > DataFileBytesLeft(file))
            return RefuseMprFile(SPR_OPEN_UNREADABLE, msg::ReplayCorrupted, error);
        std::vector<uint8_t>& packet = header.startPackets.emplace_back(static_cast<size_t>(size));
        ReadDataBytes(file, packet.data(), packet.size());
        if (packet[0] == kGameStatePacket) break;
    }
    header.startFrame = static_cast<uint32_t>(ReadDataI32(file));
    if (DataFileFailed(file)) return RefuseMprFile(SPR_OPEN_UNREADABLE, msg::ReplayUnexpectedEnd, error);
    return SPR_OPEN_OK;
}

SprOpenResult ReadMprHeader(DataFile& file, const char* headerError, int32_t version, MprHeader& header,
                            const char** error) {
    header = MprHeader{};
    header.version = version;
    // With a version above kMprVersion the refusal is "later version", whatever the header error
    // was; otherwise the error's own text is passed on.
    if (headerError != nullptr) {
        if (version > kMprVersion) return RefuseMprFile(SPR_OPEN_LATER, msg::ReplayLaterVersion, error);
        return RefuseMprFile(SPR_OPEN_UNREADABLE, headerError, error);
    }
    header.format = ReadDataU8(file);
    if (DataFileFailed(file)) return RefuseMprFile(SPR_OPEN_UNREADABLE, msg::ReplayUnexpectedEnd, error);
    if (header.format > kMprFormat) return RefuseMprFile(SPR_OPEN_LATER, msg::ReplayLaterVersion, error);
    // Older formats and older versions are both refused because only the current layout is read
    // below.
    if (header.format < kMprFormat || version < kMprVersion)
        return RefuseMprFile(SPR_OPEN_OBSOLETE, msg::ReplayObsolete, error);
    header.joinValue = static_cast<uint8_t>(ReadDataU8(file));
    header.connectionLimit = static_cast<uint8_t>(ReadDataU8(file));
    header.carLimit = static_cast<uint8_t>(ReadDataU8(file));
    header.carsAllowed = static_cast<uint32_t>(ReadDataI32(file));
    header.raceFlags = static_cast<uint32_t>(ReadDataI32(file));
    header.raceLength = static_cast<uint8_t>(ReadDataU8(file));
    header.aiSkill = static_cast<uint8_t>(ReadDataU8(file));
    header.wind = static_cast<uint8_t>(ReadDataU8(file));
    header.playerCount = static_cast<uint8_t>(ReadDataU8(file));
    uint8_t skipped[16]; // the version text, track code and recording time
    ReadDataBytes(file, skipped, sizeof skipped);
    ReadDataBytes(file, header.trackName.data(), header.trackName.size());
    header.config = static_cast<uint8_t>(ReadDataU8(file));
    header.reversed = static_cast<uint8_t>(ReadDataU8(file));
    header.lighting = static_cast<uint8_t>(ReadDataU8(file));
    header.resultCount = static_cast<uint8_t>(ReadDataU8(file));
    header.frames = static_cast<uint32_t>(ReadDataI32(file));
    // The results are for the replay list; playback makes its own.
    std::vector<uint8_t> results(static_cast<size_t>(kMprSkinsOffset - kMprResultsOffset));
    ReadDataBytes(file, results.data(), results.size());
    for (auto& skin : header.skins) ReadDataBytes(file, skin.data(), skin.size());
    // One check covers the whole run of reads since the format byte, so no field may be relied on
    // before it.
    if (DataFileFailed(file)) return RefuseMprFile(SPR_OPEN_UNREADABLE, msg::ReplayUnexpectedEnd, error);
    for (const auto& skin : header.skins)
        if (!ReplaySkinEntryAllowed(skin)) return RefuseMprFile(SPR_OPEN_UNREADABLE, msg::ReplayCorrupted, error);
    int32_t trackFlags = 0;
    // The terminator test must stay first: FindTrackByName gets a bare pointer and could run past
    // the 32 characters without it.
    if (!MprTextTerminated(header.trackName) || FindTrackByName(header.trackName.data(), trackFlags) < 0 ||
        header.config > 9 || header.wind > 2 || header.playerCount > kMprResultSlots ||
        header.resultCount > kMprResultSlots)
        return RefuseMprFile(SPR_OPEN_UNREADABLE, msg::ReplayCorrupted, error);
    return ReadStartBlock(file, header, error);
}

} // namespace

SprOpenResult OpenMprFile(DataFile& file, const char* name, MprHeader& header, const char** error) {
    const std::string path = MprPath(name != nullptr ? name : "");
    if (path.empty()) return RefuseMprFile(SPR_OPEN_UNREADABLE, msg::ReplayNotAReplay, error);
    int32_t version = 0;
    // Long replays stream from the file rather than being read whole.
    const char* headerError = CheckDataFileHeader(file, path.c_str(), kMprMagic, version, kMprVersion);
    return ReadMprHeader(file, headerError, version, header, error);
}

SprOpenResult OpenMprImage(DataFile& file, const void* bytes, size_t size, MprHeader& header,
                           const char** error) {
    int32_t version = 0;
    const char* headerError = OpenDataFileFromMemory(file, bytes, size, kMprMagic, version, kMprVersion);
    return ReadMprHeader(file, headerError, version, header, error);
}

// The frame is only the low 16 bits of the recorded one, so 70000 comes back as 4464. Bytes of
// body past length are left over from an earlier record when the same object is reused.
SprReadResult ReadMprRecord(DataFile& file, MprRecord& record) {
    record.frame = static_cast<uint16_t>(ReadDataI16(file));
    record.kind = static_cast<uint8_t>(ReadDataU8(file));
    record.connection = static_cast<uint8_t>(ReadDataU8(file));
    if (DataFileFailed(file)) return SPR_READ_UNEXPECTED_END;
    record.length = 0;
    switch (record.kind) {
    case MPR_END:
        return SPR_READ_END;
    case MPR_POSITION:
        record.length = static_cast<uint16_t>(kCarStateRecordSize);
        break;
    case MPR_STORE:
    case MPR_IMMEDIATE: {
        // The mask undoes the sign of a 16-bit read: a stored 40000 read as -25536 becomes 40000
        // again, so the range test sees the true size.
        const uint32_t length = static_cast<uint32_t>(ReadDataI16(file)) & 0xFFFF;
        if (DataFileFailed(file)) return SPR_READ_UNEXPECTED_END;
        const uint32_t shortest = record.kind == MPR_STORE ? 1 : kShortestImmediate;
        if (length < shortest || length > kMprMaxPacketLength) return SPR_READ_CORRUPTED;
        record.length = static_cast<uint16_t>(length);
        break;
    }
    default:
        return SPR_READ_CORRUPTED;
    }
    // The length is bounded by kCarStateRecordSize or kMprMaxPacketLength here, and neither may
    // exceed the 256 bytes of body.
    ReadDataBytes(file, record.body.data(), record.length);
    return DataFileFailed(file) ? SPR_READ_UNEXPECTED_END : SPR_READ_RECORD;
}

} // namespace qv
