/*
 * Reads and writes binary data files through one stream type, backed either by an open file or by
 * a byte buffer in memory. An open call resets the stream, checks the 8 header bytes and only then
 * marks it open; a create call writes those bytes itself. The reader functions draw on TakeBytes
 * and the writer functions on PutBytes, and both record trouble in the stream's `failed` flag. A
 * caller can therefore run a long sequence of reads or writes and learn the outcome once, from
 * CloseDataFile.
 */
#include "core/data_file.h"

#include "core/messages.h"
#include "core/screen.h"
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qv {

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kMagicLength = 6;

const char* TextOrEmpty(const char* text) {
    return text ? text : "";
}

// Closes whatever the stream holds (an unfinished write is abandoned) and
// returns it to its state before any open.
void ResetDataFile(DataFile& stream) {
    // While writing, `file` belongs to `save`, so it is given up through Abandon; only a read
    // stream's own handle is closed here.
    if (stream.writing) {
        stream.save.Abandon();
    } else if (stream.file) {
        std::fclose(stream.file);
    }
    stream.mode = DATAFILE_FILE;
    stream.file = nullptr;
    stream.opened = false;
    stream.writing = false;
    stream.failed = false;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity of a
    // large body.
    std::vector<uint8_t>().swap(stream.buffer);
    stream.cursor = 0;
    stream.fileBytesLeft = 0;
    stream.path.clear();
    stream.screen = nullptr;
}

// The length of `text` up to `limit` characters, never looking further.
size_t BoundedLength(const char* text, size_t limit) {
    size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    return length;
}

bool IsMagic(const char* magic) {
    // Looking one character past the limit tells a longer text from an exact one: "ABCDEFG"
    // measures 7 and is refused, "ABCDEF" measures 6.
    return magic && BoundedLength(magic, kMagicLength + 1) == kMagicLength;
}

// Checks the 8 header bytes (fewer when the file is shorter). Null when they
// match `magic` with a version up to `maxVersion`, else the message text.
const char* HeaderError(const uint8_t* header, size_t available, const char* magic, int32_t& version,
                        int32_t maxVersion) {
    // The size test must come first: with fewer than 8 bytes `header` can be null or partly
    // unfilled, and memcmp must not see it.
    if (available < kHeaderSize || !IsMagic(magic) || std::memcmp(header, magic, kMagicLength) != 0) {
        return msg::FileFailedHeaderCheck;
    }
    // High byte first: bytes 1 and 2 give 1 * 256 + 2 = 258. The earlier return leaves `version`
    // untouched.
    version = header[6] << 8 | header[7];
    return version > maxVersion ? msg::FileFromLaterVersion : nullptr;
}

// Takes n bytes into `destination`. A read that does not fit whole in what is
// left fails the stream, moves it to the end and gives all-ones bytes.
bool TakeBytes(DataFile& stream, void* destination, size_t n) {
    bool taken = false;
    if (stream.opened && !stream.writing) {
        if (stream.mode == DATAFILE_MEMORY) {
            // The cursor stays within the buffer, so this subtraction cannot wrap, while testing
            // cursor + n could overflow for a huge n.
            if (n <= stream.buffer.size() - stream.cursor) {
                if (n > 0) std::memcpy(destination, stream.buffer.data() + stream.cursor, n);
                stream.cursor += n;
                taken = true;
            } else {
                // From the end, later non-empty reads fail too instead of resuming in the middle
                // of a value. File mode gets the same effect by zeroing fileBytesLeft.
                stream.cursor = stream.buffer.size();
            }
        } else if (stream.file) {
            if (n <= stream.fileBytesLeft && std::fread(destination, 1, n, stream.file) == n) {
                stream.fileBytesLeft -= n;
                taken = true;
            } else {
                stream.fileBytesLeft = 0;
            }
        }
    }
    if (!taken) {
        stream.failed = true;
        // A short fread may have filled part of the destination, so all of it is overwritten and
        // both modes give the same result.
        if (n > 0) std::memset(destination, 0xFF, n);
    }
    return taken;
}

template <size_t N> uint32_t ReadLittleEndian(DataFile& stream) {
    std::array<uint8_t, N> bytes;
    TakeBytes(stream, bytes.data(), N);
    uint32_t value = 0;
    // Goes from the last byte to the first: bytes 34 12 give 0x12, then 0x1234. With N = 2 the
    // upper half stays 0, which is why ReadDataI16 narrows to int16_t to recover the sign.
    for (size_t i = N; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

void PutBytes(DataFile& stream, const void* source, size_t n) {
    // The first failure sticks: later writes are dropped, and CloseDataFile still sees it at the
    // end.
    if (stream.failed || n == 0) return;
    if (stream.opened && stream.writing && stream.mode == DATAFILE_MEMORY) {
        const auto* bytes = static_cast<const uint8_t*>(source);
        stream.buffer.insert(stream.buffer.end(), bytes, bytes + n);
        return;
    }
    // The open and writing tests come before fwrite because `file` may be null on a stream that
    // fails them.
    if (!stream.opened || !stream.writing || std::fwrite(source, 1, n, stream.file) != n)
        stream.failed = true;
}

template <size_t N> void WriteLittleEndian(DataFile& stream, uint32_t v) {
    std::array<uint8_t, N> bytes;
    // 0x1234 with N = 2 becomes 34 12. Bits above the N bytes are dropped.
    for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    PutBytes(stream, bytes.data(), N);
}

// The size of an open file, leaving it positioned at its start; -1 when unknown.
long FileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    return std::fseek(file, 0, SEEK_SET) == 0 ? length : -1;
}

} // namespace

DataFile::~DataFile() {
    ResetDataFile(*this);
}

size_t DataFileBytesLeft(const DataFile& stream) {
    if (!stream.opened || stream.writing) return 0;
    return stream.mode == DATAFILE_MEMORY ? stream.buffer.size() - stream.cursor : stream.fileBytesLeft;
}

const char* CheckDataFileHeader(DataFile& stream, const char* path, const char* magic, int32_t& version,
                                int32_t maxVersion) {
    // The reset clears the stream's path, so `path` must not point into it.
    ResetDataFile(stream);
    path = TextOrEmpty(path);
    stream.path = path;
    // Folders open for reading here too; they are no data files.
    std::FILE* file = platform::IsFile(path) ? platform::OpenFile(path, "rb") : nullptr;
    if (!file) return msg::CouldNotOpenFile;
    const long length = FileLength(file);
    std::array<uint8_t, kHeaderSize> header;
    // An unknown length reads nothing and so ends as a failed header check.
    const size_t got = length < 0 ? 0 : std::fread(header.data(), 1, header.size(), file);
    if (const char* error = HeaderError(header.data(), got, magic, version, maxVersion)) {
        std::fclose(file);
        return error;
    }
    stream.file = file;
    stream.opened = true;
    // A full header was read, so this does not wrap: a 108-byte file leaves 100 bytes, and the
    // file position already stands at the first of them.
    stream.fileBytesLeft = static_cast<size_t>(length) - kHeaderSize;
    return nullptr;
}

bool OpenDataFile(DataFile& stream, Screen* screen, const char* path, const char* magic, int32_t& version,
                  int32_t maxVersion, bool streamFromFile) {
    const char* error = CheckDataFileHeader(stream, path, magic, version, maxVersion);
    if (!error && !streamFromFile) {
        // The header check left the file at byte 8, so this read takes exactly the body. An empty
        // body compares 0 with 0 and succeeds.
        stream.buffer.resize(stream.fileBytesLeft);
        if (std::fread(stream.buffer.data(), 1, stream.buffer.size(), stream.file) == stream.buffer.size()) {
            std::fclose(stream.file);
            stream.file = nullptr;
            stream.fileBytesLeft = 0;
            stream.mode = DATAFILE_MEMORY;
        } else {
            ResetDataFile(stream);
            error = msg::CouldNotOpenFile;
        }
    }
    // Shows the argument, since a failed body read has already cleared stream.path.
    if (error && screen) ShowScreenMessagePair(screen, error, TextOrEmpty(path));
    return !error;
}

const char* OpenDataFileFromMemory(DataFile& stream, const void* bytes, size_t size, const char* magic,
                                   int32_t& version, int32_t maxVersion) {
    // Frees the old buffer before the copy below, so `bytes` must not point into this stream's own
    // buffer.
    ResetDataFile(stream);
    const auto* data = static_cast<const uint8_t*>(bytes);
    // A null pointer counts as zero bytes, which HeaderError refuses before touching the data.
    if (!data) size = 0;
    if (const char* error = HeaderError(data, size, magic, version, maxVersion)) return error;
    stream.buffer.assign(data + kHeaderSize, data + size);
    stream.mode = DATAFILE_MEMORY;
    stream.opened = true;
    return nullptr;
}

const char* OpenDataImage(DataFile& stream, const void* bytes, size_t size, int32_t& version,
                          int32_t maxVersion) {
    ResetDataFile(stream);
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (!data || size < kHeaderSize) return msg::FileFailedHeaderCheck;
    version = data[6] << 8 | data[7];
    if (version > maxVersion) return msg::FileFromLaterVersion;
    stream.buffer.assign(data + kHeaderSize, data + size);
    stream.mode = DATAFILE_MEMORY;
    stream.opened = true;
    return nullptr;
}

void CreateDataImage(DataFile& stream, int32_t version) {
    ResetDataFile(stream);
    stream.mode = DATAFILE_MEMORY;
    stream.opened = true;
    stream.writing = true;
    // Six zero bytes stand where a file has its magic; OpenDataImage skips them. The version
    // follows high byte first, so 258 is stored as 1, 2.
    stream.buffer.assign(kMagicLength, 0);
    stream.buffer.push_back(static_cast<uint8_t>(version >> 8));
    stream.buffer.push_back(static_cast<uint8_t>(version & 0xFF));
}

bool CreateDataFile(DataFile& stream, Screen* screen, const char* path, const char* magic, int32_t version) {
    ResetDataFile(stream);
    path = TextOrEmpty(path);
    stream.path = path;
    // Checked before the save is opened, so a bad magic creates no file.
    if (!IsMagic(magic)) {
        if (screen) ShowScreenMessage(screen, msg::IdLengthNot6);
        return false;
    }
    if (!stream.save.Open(path, "wb")) {
        if (screen) ShowScreenMessagePair(screen, msg::CouldNotCreateFile, path);
        return false;
    }
    stream.file = stream.save.Stream();
    stream.opened = true;
    stream.writing = true;
    stream.screen = screen;
    // A failed header write does not change the result here: it sets `failed` and comes out in
    // CloseDataFile.
    PutBytes(stream, magic, kMagicLength);
    // Two single bytes, because WriteDataU16 would store the low byte first.
    WriteDataU8(stream, static_cast<uint32_t>(version) >> 8);
    WriteDataU8(stream, static_cast<uint32_t>(version));
    return true;
}

bool CloseDataFile(DataFile& stream) {
    if (!stream.opened) return false;
    bool succeeded = !stream.failed;
    if (stream.writing) {
        if (succeeded) {
            // Commit can fail even after good writes, so its result replaces the one so far.
            succeeded = stream.save.Commit();
        } else {
            stream.save.Abandon();
        }
        // Must come before the reset, which clears both the path and the screen.
        if (!succeeded && stream.screen)
            ShowScreenMessagePair(stream.screen, msg::CouldNotCreateFile, stream.path.c_str());
        // The save is settled by now; with these two cleared, ResetDataFile neither abandons it
        // nor closes its file.
        stream.writing = false;
        stream.file = nullptr;
    }
    const bool failed = !succeeded;
    ResetDataFile(stream);
    // The reset cleared the flag; it is put back so that DataFileFailed still answers after the
    // close.
    stream.failed = failed;
    return succeeded;
}

int32_t ReadDataU8(DataFile& stream) {
    uint8_t byte;
    // -1 lies outside 0 to 255, so a failed read stays distinct from a stored 0xFF byte.
    return TakeBytes(stream, &byte, 1) ? byte : -1;
}

int32_t ReadDataI16(DataFile& stream) {
    return static_cast<int16_t>(ReadLittleEndian<2>(stream));
}
int32_t ReadDataI32(DataFile& stream) {
    return static_cast<int32_t>(ReadLittleEndian<4>(stream));
}
float ReadDataFloat(DataFile& stream) {
    return std::bit_cast<float>(ReadLittleEndian<4>(stream));
}

float ReadDataFloatClamped(DataFile& stream, float minimum, float maximum) {
    const float value = ReadDataFloat(stream);
    // Written as a negation because a NaN fails every comparison. A read past the end gives a NaN
    // and therefore the minimum.
    if (!(value >= minimum)) return minimum; // also a NaN
    return value > maximum ? maximum : value;
}

void ReadDataBytes(DataFile& stream, void* destination, size_t n) {
    TakeBytes(stream, destination, n);
}
void ReadDataBlock(DataFile& stream, void* destination, size_t n) {
    TakeBytes(stream, destination, n);
}

void WriteDataU8(DataFile& stream, uint32_t v) {
    WriteLittleEndian<1>(stream, v);
}
void WriteDataU16(DataFile& stream, uint32_t v) {
    WriteLittleEndian<2>(stream, v);
}
void WriteDataU32(DataFile& stream, uint32_t v) {
    WriteLittleEndian<4>(stream, v);
}
void WriteDataFloat(DataFile& stream, float v) {
    WriteDataU32(stream, std::bit_cast<uint32_t>(v));
}
void WriteDataBytes(DataFile& stream, const void* source, size_t n) {
    PutBytes(stream, source, n);
}

void WriteDataString(DataFile& stream, const char* text, size_t n) {
    // Without this return, n - 1 below would wrap to a huge limit.
    if (n == 0) return;
    std::string field(n, '\0');
    text = TextOrEmpty(text);
    // Copies at most n - 1 characters: "abcdef" in a 4-byte field is stored as "abc" and a 0.
    std::copy_n(text, BoundedLength(text, n - 1), field.begin());
    PutBytes(stream, field.data(), n);
}

bool SeekDataFileWrite(DataFile& stream, long offset) {
    const bool fileWrite = stream.opened && stream.writing && stream.mode == DATAFILE_FILE && stream.file != nullptr;
    // kDataFileEnd is -1, so it is turned into offset 0 from SEEK_END; passed on as it stands it
    // would be an invalid position. An earlier failure also refuses the seek.
    if (stream.failed || !fileWrite ||
        std::fseek(stream.file, offset == kDataFileEnd ? 0 : offset, offset == kDataFileEnd ? SEEK_END : SEEK_SET) != 0)
        stream.failed = true;
    return !stream.failed;
}

void WriteDataZeros(DataFile& stream, size_t n) {
    static constexpr std::array<uint8_t, 256> kZeros{};
    // 600 goes out as 256, 256 and 88 bytes; 10 is first cut to 8.
    for (size_t left = n / 4 * 4; left > 0;) {
        const size_t chunk = std::min(left, kZeros.size());
        PutBytes(stream, kZeros.data(), chunk);
        left -= chunk;
    }
}

bool FileExists(const char* path) {
    path = TextOrEmpty(path);
    std::FILE* file = platform::IsFile(path) ? platform::OpenFile(path, "rb") : nullptr;
    if (!file) return false;
    std::fclose(file);
    return true;
}

bool FileIsWritable(const char* path) {
    // Append mode leaves existing contents alone, where "wb" would empty the file.
    std::FILE* file = platform::OpenFile(TextOrEmpty(path), "ab");
    if (!file) return false;
    std::fclose(file);
    return true;
}

uint32_t GetFileTimeMinutes(const char* path) {
    return platform::LastWriteMinutes(TextOrEmpty(path));
}

bool CopyWholeFile(const char* source, const char* destination) {
    return platform::CopyFile(TextOrEmpty(source), TextOrEmpty(destination));
}

int CompareFiles(const char* a, const char* b) {
    switch (platform::CompareFileContents(TextOrEmpty(a), TextOrEmpty(b))) {
    case platform::FileComparison::Equal:
        return 1;
    case platform::FileComparison::Different:
        return 2;
    case platform::FileComparison::Unreadable:
        break;
    }
    return 0;
}

} // namespace qv
