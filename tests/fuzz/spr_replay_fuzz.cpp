// Reads a single-player replay from arbitrary bytes: the header and player
// records, then every record to the end. A refused header gives one of its
// reasons; an accepted one holds at most 32 players with catalogue cars, and
// the records end in one of the reader's results without reading past the
// bytes.
//
// Input: a whole .spr file.
#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "net/replay/spr_reader.h"

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    static SprHeader header; // large: kept off the stack
    DataFile file;
    const char* error = nullptr;
    const SprOpenResult open = OpenSprImage(file, data, size, header, &error);
    if (open != SPR_OPEN_OK) {
        Check(error != nullptr);
        Check(open == SPR_OPEN_UNREADABLE || open == SPR_OPEN_LATER || open == SPR_OPEN_OBSOLETE);
        return 0;
    }
    Check(header.playerCount >= 0 && header.playerCount <= kMaxRacePlayers);
    for (int32_t slot = 0; slot < header.playerCount; ++slot)
        Check(CarIndexForName(header.players[static_cast<size_t>(slot)].carChoice.carName.data()) >= 0);
    const size_t before = DataFileBytesLeft(file);
    const SprEnd end = FindSprEnd(file, header.playerCount, 0);
    Check(end.result == SPR_READ_END || end.result == SPR_READ_UNEXPECTED_END || end.result == SPR_READ_CORRUPTED);
    Check(static_cast<size_t>(end.records) * kSprRecordHeaderSize <= before);
    Check(!DataFileFailed(file));
    return 0;
}
