// Reads a multiplayer replay from arbitrary bytes: the header and the start
// block, then every record to the end. A refused header gives one of its
// reasons; an accepted one ends its start block with the game-state packet,
// and the records end in one of the reader's results, each within its
// kind's length, without reading past the bytes.
//
// Input: a whole .mpr file.
#include "core/data_file.h"
#include "net/replay/mpr_format.h"
#include "net/replay/mpr_reader.h"

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    static MprHeader header;
    static MprRecord record;
    DataFile file;
    const char* error = nullptr;
    const SprOpenResult open = OpenMprImage(file, data, size, header, &error);
    if (open != SPR_OPEN_OK) {
        Check(error != nullptr);
        Check(open == SPR_OPEN_UNREADABLE || open == SPR_OPEN_LATER || open == SPR_OPEN_OBSOLETE);
        return 0;
    }
    Check(!header.startPackets.empty() && header.startPackets.back()[0] == 19);
    for (const auto& packet : header.startPackets) Check(packet.size() > 3 && packet.size() < 256);
    SprReadResult read = SPR_READ_RECORD;
    while ((read = ReadMprRecord(file, record)) == SPR_READ_RECORD) {
        Check(record.kind == MPR_STORE || record.kind == MPR_IMMEDIATE || record.kind == MPR_POSITION);
        Check(record.length >= 1 && record.length <= kMprMaxPacketLength);
    }
    Check(read == SPR_READ_END || read == SPR_READ_UNEXPECTED_END || read == SPR_READ_CORRUPTED);
    return 0;
}
