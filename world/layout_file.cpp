/*
 * Saves layouts to files, reads them back and shares them through the store. A shared file becomes
 * a queue of records in g_layoutTransfer: OpenLayoutForSending checks the file and queues a clear,
 * SendLayoutChunk sends up to 16 records, ReceiveLayoutChunk adds them to the world when they come
 * back, and ContinueLayoutTransfer sends the next chunk or, once g_layout.loadMark is 2 and
 * nothing is pending, "track loaded". LoadTrainingLayout takes the short way: it adds the file's
 * records to this world directly, without packets. The layout's name and state in g_layout change
 * only when a save or load has got far enough to be believed.
 */
#include "world/layout_file.h"

#include "core/data_paths.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "net/track_choice.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "vehicle/physics_object_list.h"
#include "world/interface_sound_listener.h"
#include "world/layout.h"
#include "world/messages.h"
#include "world/placed_object.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qv {

// One transfer at a time: the stream stays open between chunks, and pending counts the records not
// yet read from it.
PendingLayoutTransfer g_layoutTransfer;

namespace {

constexpr size_t kRecordBytes = 8;
constexpr char kTrainingFolder[] = "data\\training";

// The flags byte of the file being read. No built-in track was ever laid out
// at another scale, so a file without the current-scale bit is read as it is.
uint8_t g_readFlags = kLayoutFlagCurrentScale;

// The last byte is forced to zero, so the name ends inside its 32-byte field whatever the copy
// left there.
void SetLayoutName(const char* name) {
    CopyStringPadded(g_layout.name.data(), name, g_layout.name.size());
    g_layout.name.back() = '\0';
}

void WriteRecord(DataFile& stream, const LayoutObject& record) {
    std::array<uint8_t, kRecordBytes> bytes{};
    record.Pack(bytes.data());
    WriteDataBytes(stream, bytes.data(), bytes.size());
}

// Only queues the packet; both callers follow it with SendLayoutStoreFrame(true) to get it out at
// once.
void AddTrackLoaded() {
    const std::array<uint8_t, 4> packet{MPS_TRACK_LOADED, 0, 0, 0};
    AddLayoutStorePacket(packet.data(), packet.size());
}

} // namespace

std::string CurrentLayoutTrackCode() {
    if (!g_world || g_world->fileCode[0] == '\0') return {};
    std::array<char, 8> code{};
    FormatTrackCode(code.data(), code.size(), g_world->fileCode.data(), g_world->configuration,
                    g_world->reversed);
    return code.data();
}

// The limit passed on is 32 because it counts the terminator. Without a track code the prefix
// would be a bare "_", which the size test refuses. On track "OP1", "op1_cones" passes, since case
// is ignored, and "OP2_cones" does not.
bool IsLayoutName(std::string_view name, bool needsPrefix) {
    if (!IsPlainFileName(name, kMaxLayoutNameLength + 1)) return false;
    if (!needsPrefix) return true;
    const std::string prefix = CurrentLayoutTrackCode() + "_";
    return prefix.size() > 1 && name.size() >= prefix.size() &&
           EqualsNoCase(name.substr(0, prefix.size()), prefix.c_str());
}

std::string FormatLayoutPattern() {
    return LayoutSearchPattern(CurrentLayoutTrackCode());
}

// --- Files -------------------------------------------------------------------------------

void WriteLayoutBody(DataFile& stream, bool ordered) {
    const World* world = g_world;
    const int32_t added = world ? world->layoutObjectCount : 0;
    // The count covers both groups written below, so a record skipped in either loop would make
    // the body unreadable.
    WriteDataU16(stream, static_cast<uint32_t>(added + g_layout.circleCount));
    WriteDataU8(stream, static_cast<uint32_t>(g_raceSetup.raceLength));
    WriteDataU8(stream, kLayoutFlagCurrentScale);
    if (world) {
        // Added objects are the tail of the object table: with 200 objects of which 3 are added,
        // they are 197 to 199.
        const int32_t first = world->ObjectCount() - added;
        // Marks what the shape pass has written, so that the last pass writes each remaining
        // object exactly once.
        std::vector<bool> written(static_cast<size_t>(added), false);
        auto write = [&](int32_t i) {
            WriteRecord(stream, LayoutObject::FromWorldObject(
                                    static_cast<const PlacedObject&>(*world->Object(first + i))));
            written[static_cast<size_t>(i)] = true;
        };
        if (ordered) {
            for (int32_t shape = 0; shape < static_cast<int32_t>(world->shapes.size()); ++shape) {
                if (!world->shapes[static_cast<size_t>(shape)].layoutOffer) continue;
                for (int32_t i = 0; i < added; ++i) {
                    const auto& object = static_cast<const PlacedObject&>(*world->Object(first + i));
                    if (!written[static_cast<size_t>(i)] && object.shape == shape) write(i);
                }
            }
        }
        // Without `ordered` this pass writes everything in table order; with it, only what no
        // offered shape claimed, such as the markers.
        for (int32_t i = 0; i < added; ++i) {
            if (!written[static_cast<size_t>(i)]) write(i);
        }
    }
    for (int32_t i = 0; i < g_layout.circleCount; ++i)
        WriteRecord(stream, g_layout.circles[static_cast<size_t>(i)].record);
}

namespace {

// State and name change only after the file has closed without error, so a failed save leaves the
// layout marked as modified.
bool SaveLayoutAt(const std::string& path, const char* name) {
    DataFile stream;
    if (path.empty() || !CreateDataFile(stream, nullptr, path.c_str(), kLayoutMagic, kLayoutVersion))
        return false;
    WriteLayoutBody(stream, true);
    if (!CloseDataFile(stream)) return false;
    g_layout.state = LAYOUT_UNCHANGED;
    SetLayoutName(name);
    return true;
}

} // namespace

bool SaveLayout(const char* name) {
    return g_world && IsLayoutName(name, true) && SaveLayoutAt(LayoutPath(name), name);
}

bool SaveTrainingLayout(const char* name) {
    return g_world && IsLayoutName(name, false) &&
           SaveLayoutAt(MakeDataPath(kTrainingFolder, name, ".lyt"), name);
}

// Writes the same header fields in the same order as WriteLayoutBody; a change to one must be made
// in both.
bool WriteEmptyLayout(const char* path) {
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, path, kLayoutMagic, kLayoutVersion)) return false;
    WriteDataU16(stream, 0);
    WriteDataU8(stream, 1);
    WriteDataU8(stream, kLayoutFlagCurrentScale);
    return CloseDataFile(stream);
}

// The record is filled even when the read fails, so callers that need real data must look at the
// result.
bool ReadLayoutObject(DataFile& stream, LayoutObject& record) {
    std::array<uint8_t, kRecordBytes> bytes{};
    ReadDataBytes(stream, bytes.data(), bytes.size());
    record = LayoutObject::Unpack(bytes.data());
    return !DataFileFailed(stream);
}

bool ReadLayoutObjects(DataFile& stream, int32_t /*version*/, bool takeRaceLength, bool add) {
    // The mask turns the signed 16-bit read into 0 to 65535; a stored 0xFFFF would otherwise count
    // as -1 and pass as an empty body.
    const int32_t count = ReadDataI16(stream) & 0xFFFF;
    const int32_t raceLength = ReadDataU8(stream);
    g_readFlags = static_cast<uint8_t>(ReadDataU8(stream));
    // Tested before the race length is taken or a record added, so a body too short for its count
    // changes nothing.
    if (DataFileFailed(stream) || size_t(count) * kRecordBytes > DataFileBytesLeft(stream)) return false;
    if (takeRaceLength) SetRaceLengthSetting(raceLength);
    for (int32_t i = 0; i < count; ++i) {
        LayoutObject record;
        if (!ReadLayoutObject(stream, record)) return false;
        // A refused record is skipped and does not fail the read. Markers are not derived here;
        // until DeriveLayoutMarkers runs, they do not reflect the new records.
        if (add) AddLayoutObject(record, false, false, nullptr, nullptr, OwnLayoutConnection());
    }
    return true;
}

bool LoadTrainingLayout(const char* name) {
    DataFile stream;
    int32_t version = 0;
    const std::string path = MakeDataPath(kTrainingFolder, name ? name : "", ".lyt");
    const bool read = name && IsLayoutName(name, false) &&
                      OpenDataFile(stream, nullptr, path.c_str(), kLayoutMagic, version, kLayoutVersion) &&
                      ReadLayoutObjects(stream, version, true, true);
    CloseDataFile(stream);
    if (!read) {
        g_layout.state = LAYOUT_NONE;
        g_layout.name.fill('\0');
        return false;
    }
    g_layout.state = LAYOUT_UNCHANGED;
    SetLayoutName(name);
    return true;
}

void ClearLayoutName() {
    g_layout.name.fill('\0');
    g_layout.state = LAYOUT_UNCHANGED;
}

// --- Sharing -----------------------------------------------------------------------------

void SendClearLayout() {
    std::array<uint8_t, kLayoutEditPacketSize> packet{};
    packet[0] = MPS_LAYOUT_OBJECT;
    packet[1] = LAYOUT_EDIT_CLEAR;
    AddLayoutStorePacket(packet.data(), packet.size());
}

// The load mark is left alone, so a later ContinueLayoutTransfer with the mark at 2 still sends
// "track loaded".
void StopLayoutTransfer() {
    g_layoutTransfer.pending = 0;
    CloseDataFile(g_layoutTransfer.stream);
}

// An unfit name returns before the running transfer is touched; any later failure has already
// stopped it. An empty file counts as success, with pending 0.
bool OpenLayoutForSending(const char* name) {
    if (!name || !IsLayoutName(name, true)) return false;
    PendingLayoutTransfer& t = g_layoutTransfer;
    StopLayoutTransfer();
    if (!OpenDataFile(t.stream, nullptr, LayoutPath(name).c_str(), kLayoutMagic, t.version, kLayoutVersion))
        return false;
    // Files older than the current record are not shared; a body that cannot
    // hold its count is refused before anything is sent.
    const int32_t count = ReadDataI16(t.stream) & 0xFFFF;
    const int32_t raceLength = ReadDataU8(t.stream);
    const int32_t flags = ReadDataU8(t.stream);
    if (t.version < kOldestSharedLayoutVersion || DataFileFailed(t.stream) ||
        size_t(count) * kRecordBytes > DataFileBytesLeft(t.stream)) {
        CloseDataFile(t.stream);
        return false;
    }
    // A name that is nothing but the prefix, such as "OP1_", stands for an unnamed layout: its
    // records are shared but no name is kept.
    if (!EqualsNoCase(name, (CurrentLayoutTrackCode() + "_").c_str())) {
        g_layout.state = LAYOUT_UNCHANGED;
        SetLayoutName(name);
    } else {
        ClearLayoutName();
    }
    // Queued ahead of the first chunk, so the old layout is gone before the new records arrive.
    SendClearLayout();
    t.pending = count;
    t.raceLength = std::max(raceLength, 1);
    g_readFlags = static_cast<uint8_t>(flags);
    // With no records no chunk will ever close the stream, so it is closed here.
    if (t.pending == 0) CloseDataFile(t.stream);
    return true;
}

bool LoadAndShareLayout(const char* name) {
    if (!g_world) return false;
    // The connections' request marks belong to the multiplayer game.
    const bool opened = OpenLayoutForSending(name);
    if (g_layoutTransfer.pending > 0) {
        // Set before the chunk goes out: without a packet sink packets come back at once, and the
        // transfer may reach its end inside SendLayoutChunk, where the mark must already be 2.
        g_layout.loadMark = 2;
        SendLayoutChunk();
    } else {
        // Also reached when the file could not be opened: "track loaded" goes out all the same,
        // and the result tells the caller.
        g_layout.loadMark = 0;
        AddTrackLoaded();
        SendLayoutStoreFrame(true);
    }
    return opened;
}

// The packet has a fixed size of 4 + 16 x 8 = 132 bytes, and unused records stay zero. A file of
// 40 records goes out as 16, 16 and 8, the last with byte 2 set.
void SendLayoutChunk() {
    PendingLayoutTransfer& t = g_layoutTransfer;
    if (t.pending <= 0) return;
    std::array<uint8_t, kLayoutChunkPacketSize> packet{};
    const int32_t n = std::min(t.pending, kLayoutChunkRecords);
    packet[0] = MPS_LAYOUT_CHUNK;
    packet[1] = static_cast<uint8_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        LayoutObject record;
        ReadLayoutObject(t.stream, record);
        record.Pack(packet.data() + 4 + i * kRecordBytes);
    }
    // Counted down before the packet is queued: it may come back within that call, and
    // ReceiveLayoutChunk takes records still pending at the final chunk for an error.
    t.pending -= n;
    if (t.pending == 0) {
        packet[2] = 1;
        CloseDataFile(t.stream);
    }
    AddLayoutStorePacket(packet.data(), packet.size());
    SendLayoutStoreFrame(false);
}

void ReceiveLayoutChunk(const uint8_t* packet, size_t size, int32_t sender) {
    if (size != kLayoutChunkPacketSize) return;
    const int32_t count = packet[1];
    // Keeps the reads below inside the 132 bytes.
    if (count > kLayoutChunkRecords) return;
    const bool own = sender == OwnLayoutConnection();
    bool movable = false, start = false;
    for (int32_t i = 0; i < count; ++i) {
        AddLayoutObject(LayoutObject::Unpack(packet + 4 + i * kRecordBytes), false, false, &movable, &start,
                        sender);
    }
    // Only the loading machine sends the race length, so one packet goes out and not one from each
    // machine.
    if (start && own) {
        const auto length = static_cast<uint16_t>(g_layoutTransfer.raceLength);
        const std::array<uint8_t, 4> lengthPacket{MPS_RACE_LENGTH, 0, static_cast<uint8_t>(length),
                                                  static_cast<uint8_t>(length >> 8)};
        AddLayoutStorePacket(lengthPacket.data(), lengthPacket.size());
    }
    // Done once after the whole chunk, since it rebuilds every mover's body and square lists.
    if (g_world && g_currentPhysicsList && movable) g_world->RefreshMovers();
    if (packet[2] == 0) return;
    // The final chunk has come while this machine still has records to send, so the layout is
    // given up: the transfer stops and a clear is queued.
    if (g_layoutTransfer.pending > 0) {
        GetInterfaceSoundListener().Play(kLayoutRefusalSound);
        ShowErrorMessage(msg::LayoutUnexpectedEnd);
        StopLayoutTransfer();
        SendClearLayout();
    }
    // The chunks were added without deriving markers, because a course is complete only now. Other
    // machines know the records but not the file, so they drop the name.
    if (own) {
        DeriveLayoutMarkers(true);
    } else {
        g_layout.state = LAYOUT_NONE;
        g_layout.name.fill('\0');
        DeriveLayoutMarkers(false);
    }
}

void ContinueLayoutTransfer() {
    if (g_layoutTransfer.pending > 0) {
        SendLayoutChunk();
    } else if (g_layout.loadMark == 2) {
        // Reset first, so "track loaded" is sent once per transfer.
        g_layout.loadMark = 0;
        AddTrackLoaded();
        SendLayoutStoreFrame(true);
    }
}

void ClearLayoutLoadMarks() {
    g_layout.loadMark = 0;
}

} // namespace qv
