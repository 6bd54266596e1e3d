/*
 * Fills a table of AI drivers from built-in defaults, then lays the records of a data file over
 * them where that file can be read. Loading, saving and the lookups by name or index share the
 * global g_aiNames, so LoadAiNames or SetDefaultAiNames has to fill it before a lookup gives a
 * useful answer. Reading works on a local copy and replaces the caller's table only at the end.
 * The driver body also passes through a lookup function that other code may install.
 */
#include "race/ai_names.h"

#include "core/data_file.h"
#include "core/string_helpers.h"
#include "platform/files.h"

#include <algorithm>
#include <strings.h>

namespace qv {

AiNameTable g_aiNames;

namespace {

constexpr size_t kRecordBytes = 36;
constexpr const char* kMiscFolder = "data\\misc";

struct DefaultAiDriver {
    const char* name;
    const char* plate;
    uint8_t model = 0;
};

// Invented names; the plates carry the family name.
// About a third of them drive in the second driver body (model 1).
constexpr DefaultAiDriver kDefaultDrivers[kAiNameCount] = {
    {"Arlo Quennel", "QUENNEL"},    {"Mira Dastrow", "DASTROW", 1}, {"Jory Halvik", "HALVIK"},
    {"Tessa Vahlen", "VAHLEN", 1},  {"Ned Corrow", "CORROW"},       {"Ilse Fenward", "FENWARD"},
    {"Bram Ostvik", "OSTVIK"},      {"Lina Maraque", "MARAQUE", 1}, {"Otis Brenick", "BRENICK"},
    {"Sable Durnow", "DURNOW", 1},  {"Kasimir Vell", "VELL"},       {"Petra Sollund", "SOLLUND"},
    {"Dario Fenzet", "FENZET"},     {"Yara Colquin", "COLQUIN", 1}, {"Emrys Tallow", "TALLOW"},
    {"Nadia Kreslo", "KRESLO", 1},  {"Hugo Varnel", "VARNEL"},      {"Ines Marvado", "MARVADO"},
    {"Felix Orvane", "ORVANE"},     {"Runa Hestrel", "HESTREL", 1},
};

// Consumes 24 + 8 + 1 + 3 = 36 bytes, which must stay equal to kRecordBytes. The name's last byte
// is forced to zero because strcasecmp later relies on a terminator; the plate may fill all 8
// bytes.
void ReadRecord(DataFile& stream, AiNameRecord& record) {
    ReadDataBytes(stream, record.name, sizeof record.name);
    record.name[kAiNameSize - 1] = '\0';
    ReadDataBytes(stream, record.plate, sizeof record.plate);
    record.model = ReadDataU8(stream) != 0 ? 1 : 0;
    ReadDataBytes(stream, record.spare.data(), record.spare.size());
}

} // namespace

void SetDefaultAiNames(AiNameTable& names) {
    for (int32_t i = 0; i < kAiNameCount; ++i) {
        AiNameRecord& record = names[i];
        record = AiNameRecord{};
        CopyStringPadded(record.name, kDefaultDrivers[i].name, sizeof record.name);
        CopyStringPadded(record.plate, kDefaultDrivers[i].plate, sizeof record.plate);
        record.model = kDefaultDrivers[i].model;
    }
}

bool ReadAiNames(DataFile& stream, AiNameTable& names) {
    const int32_t count = ReadDataU8(stream);
    uint8_t spare[3];
    ReadDataBytes(stream, spare, sizeof spare);
    // The count byte can say up to 255; records past the twentieth are left unread. A count of 5
    // needs 180 bytes and leaves defaults in entries 5 to 19.
    const size_t records = static_cast<size_t>(std::min(count, kAiNameCount));
    if (DataFileFailed(stream) || DataFileBytesLeft(stream) < records * kRecordBytes) return false;
    AiNameTable read;
    SetDefaultAiNames(read);
    for (size_t i = 0; i < records; ++i) ReadRecord(stream, read[i]);
    if (DataFileFailed(stream)) return false;
    names = read;
    return true;
}

void LoadAiNames() {
    // The defaults go in first, so each early way out leaves a complete table.
    SetDefaultAiNames(g_aiNames);
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, nullptr, kAiNamesPath, kAiNamesMagic, version, kAiNamesVersion)) return;
    if (version >= kAiNamesOldestVersion) ReadAiNames(stream, g_aiNames);
    CloseDataFile(stream);
}

bool SaveAiNames() {
    platform::CreateFolders(kMiscFolder);
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, kAiNamesPath, kAiNamesMagic, kAiNamesVersion)) return false;
    WriteDataU8(stream, kAiNameCount);
    for (int32_t i = 0; i < 3; ++i) WriteDataU8(stream, 0);
    for (const AiNameRecord& record : g_aiNames) {
        WriteDataString(stream, record.name, sizeof record.name);
        // Written as raw bytes, since a plate of eight characters has no terminator.
        WriteDataBytes(stream, record.plate, sizeof record.plate);
        WriteDataU8(stream, record.model);
        WriteDataBytes(stream, record.spare.data(), record.spare.size());
    }
    return CloseDataFile(stream);
}

namespace {
DriverBodyLookup g_aiDriverBodyLookup = nullptr;
} // namespace

void SetAiDriverBodyLookup(DriverBodyLookup lookup) {
    g_aiDriverBodyLookup = lookup;
}

uint8_t AiDriverBody(int32_t nameIndex) {
    const int32_t record = nameIndex >= 0 && nameIndex < kAiNameCount ? nameIndex : 0;
    const int32_t choice = g_aiNames[static_cast<size_t>(record)].model;
    const int32_t body = g_aiDriverBodyLookup != nullptr ? g_aiDriverBodyLookup(choice) : choice;
    // The lookup returns a full int, so it is clamped before narrowing: 300 becomes 255, not 44.
    return static_cast<uint8_t>(std::clamp(body, 0, 255));
}

int32_t FindAiNameIndex(const char* name) {
    int32_t found = 0;
    // Runs to the end without a break so that the last of several equal names wins. A result of 0
    // can mean either a match in record 0 or no match.
    for (int32_t i = 0; i < kAiNameCount; ++i) {
        if (strcasecmp(g_aiNames[i].name, name) == 0) found = i;
    }
    return found;
}

} // namespace qv
