// The data-file stream under every binary file of the system.
//
// A file starts with a 6-character magic and a 16-bit version stored high byte
// first; everything after it is little-endian (16- and 32-bit integers, IEEE
// single floats). Reading happens whole from memory (the usual case) or from
// the open file as it goes (large replays).
//
// The stream never reads past its data: a read past the end marks the stream
// failed and gives all-ones bytes (-1 for integers, a NaN for floats), and a
// reader can ask how many bytes remain so it refuses counts that cannot fit.
// Writing goes to a temporary file that CloseDataFile renames into place, so a
// failed save keeps the old file.
//
// Paths are the system's own ("data\\wld\\HA.wld"), looked up without regard
// to case (platform/files.h).
#pragma once

#include "platform/save_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {

struct Screen;

enum DataFileMode : int32_t {
    DATAFILE_FILE = 0,   // values come from or go to the open file
    DATAFILE_MEMORY = 3, // the body was read whole into memory
};

struct DataFile {
    int32_t mode = DATAFILE_FILE;
    std::FILE* file = nullptr; // file mode: the open file (the temporary one when writing)
    bool opened = false;       // the stream was opened or created successfully
    bool writing = false;
    bool failed = false;         // a read went past the end, or a write failed
    std::vector<uint8_t> buffer; // memory mode: the body after the header
    size_t cursor = 0;           // memory mode: next byte to read
    size_t fileBytesLeft = 0;    // file mode, reading: bytes up to the end of the file
    std::string path;            // the path as given, for messages
    Screen* screen = nullptr;    // writing: where a failed save is shown
    platform::SaveFile save;     // writing: the temporary file that replaces the old one

    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    // Closes a stream that is still open. An unclosed write is abandoned: the
    // writer gave up, so the old file stays.
    ~DataFile();
};

// A stream counts as open after a successful open or create until it is closed.
inline bool DataFileIsOpen(const DataFile& stream) {
    return stream.opened;
}
inline bool DataFileFailed(const DataFile& stream) {
    return stream.failed;
}
// Bytes left to read (memory mode; in file mode, up to the end of the file).
// 0 for a stream that is not open for reading.
size_t DataFileBytesLeft(const DataFile& stream);

// Opens `path`, checks the magic and the version. Returns null on success or the
// message text to show; `version` is set also when the version is too new. A
// file too short to hold the header fails the header check.
const char* CheckDataFileHeader(DataFile& stream, const char* path, const char* magic, int32_t& version,
                                int32_t maxVersion);
// CheckDataFileHeader, then (unless streamFromFile) the body is read into
// memory. A failure is shown over `screen` when one is given.
bool OpenDataFile(DataFile& stream, Screen* screen, const char* path, const char* magic, int32_t& version,
                  int32_t maxVersion, bool streamFromFile = false);
// The header check and memory mode over a copy of `size` bytes that hold a
// whole file (fuzz targets and tests feed readers this way). Null on success or
// the message text, as CheckDataFileHeader.
const char* OpenDataFileFromMemory(DataFile& stream, const void* bytes, size_t size, const char* magic,
                                   int32_t& version, int32_t maxVersion);
// A data-file image built into the program (a zero magic, not checked): the
// version check and memory mode over a copy of the bytes, as OpenDataFileFromMemory.
const char* OpenDataImage(DataFile& stream, const void* bytes, size_t size, int32_t& version,
                          int32_t maxVersion);
// Starts a data-file image in memory: `buffer` receives a zero magic, the
// version and then everything written; DataFileFailed tells whether a write
// failed. Take the image before closing: closing empties the buffer.
void CreateDataImage(DataFile& stream, int32_t version);
// Creates the file (through a temporary file) and writes the header. The magic
// must be 6 characters. Failures are shown over `screen` when one is given.
bool CreateDataFile(DataFile& stream, Screen* screen, const char* path, const char* magic, int32_t version);
// Closes the stream. A written file replaces the old one only when every write
// succeeded; otherwise the old file stays, the failure is shown over the
// create's screen (when one was given) and the result is false. For a read
// stream the result is false when a read went past the end.
bool CloseDataFile(DataFile& stream);

int32_t ReadDataU8(DataFile& stream);
int32_t ReadDataI16(DataFile& stream);
int32_t ReadDataI32(DataFile& stream);
float ReadDataFloat(DataFile& stream);
// A value below the minimum or not a number gives the minimum; above the maximum, the maximum.
float ReadDataFloatClamped(DataFile& stream, float minimum, float maximum);
// n bytes; past the end the whole destination is filled with 0xFF bytes.
void ReadDataBytes(DataFile& stream, void* destination, size_t n);
void ReadDataBlock(DataFile& stream, void* destination, size_t n);

void WriteDataU8(DataFile& stream, uint32_t v);
void WriteDataU16(DataFile& stream, uint32_t v);
void WriteDataU32(DataFile& stream, uint32_t v);
void WriteDataFloat(DataFile& stream, float v);
void WriteDataBytes(DataFile& stream, const void* source, size_t n);
// A fixed text field of exactly n bytes, zero-padded, its last byte always 0.
void WriteDataString(DataFile& stream, const char* text, size_t n);
// n rounded down to a multiple of 4 zero bytes.
void WriteDataZeros(DataFile& stream, size_t n);
// A file being written: the next write goes `offset` bytes from the file's
// start (its header included), or to the end with kDataFileEnd. Files whose
// header is completed after their body (replays) use it. False, with the
// stream failed, for any other stream or a failed seek.
inline constexpr long kDataFileEnd = -1;
bool SeekDataFileWrite(DataFile& stream, long offset);

// Whole-file helpers.
bool FileExists(const char* path);             // a file (not a folder) that opens for reading
bool FileIsWritable(const char* path);         // opens for appending; creates an empty file when none existed
uint32_t GetFileTimeMinutes(const char* path); // last write, minutes since 1601-01-01; 0 when no file
bool CopyWholeFile(const char* source, const char* destination); // a failed copy keeps the old destination
int CompareFiles(const char* a, const char* b); // 0 a file does not open, 1 equal, 2 different

} // namespace qv
