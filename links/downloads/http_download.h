// One HTTP download, run to its end on the calling thread (the downloads'
// worker): the request, the response head checked line by line, the body
// counted against its announced length and the kind's limit, one resume
// after the server closed part-way, the time-out without data and the
// cancel flag. Every end is a result code 1..36 with its text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum DownloadResult : int32_t {
    DL_RUNNING = 0,
    DL_DONE = 1,
    DL_CANCELLED = 2,
    DL_NO_RESOLVE = 3,
    DL_NO_SOCKET = 4,
    DL_NO_CONNECT = 5,
    DL_REQUEST_FAILED = 7,
    DL_SOCKET_CLOSED = 10,
    DL_NOT_FOUND = 13,
    DL_REDIRECT = 14,
    DL_UNKNOWN_TRANSFER = 15,
    DL_UNKNOWN_PROTOCOL = 16,
    DL_NO_SIZE = 17,
    DL_WRONG_SIZE = 18,
    DL_TOO_BIG = 19,
    DL_TOO_MUCH = 20,
    DL_TIME_OUT = 22,
    DL_CORRUPTED = 23,
    DL_NOT_SAVED = 24,
    DL_HEADER_TOO_LONG = 25,
    DL_SUBSYSTEM_FAILED = 26,
    DL_CONNECTION_RESET = 27,
    DL_CONNECTION_ABORTED = 28,
    DL_WRONG_PASSWORD = 29,
    DL_NO_CREDIT = 30,
    DL_UNKNOWN_USER = 31,
    DL_INVALID_REQUEST = 32,
    DL_NO_HIGH_RES = 33,
    DL_NO_THREAD = 34,
    DL_PROGRAM_ERROR = 36,
};
// The text of a result code ("" for 1, "Unknown error" for one not listed).
const char* DownloadResultText(int32_t code);

inline constexpr size_t kHeaderLineMax = 128;
inline constexpr size_t kHeaderBytesInGame = 768;
inline constexpr size_t kHeaderBytesOutside = 1024;
inline constexpr uint32_t kSkinBodyLimit = 1048576;
inline constexpr uint32_t kFileBodyLimit = 268435456;
inline constexpr int32_t kDownloadSilenceMs = 16000;

// The response head, a line at a time (line ends removed): the status line
// ("HTTP/x.y nnn ..."), the headers, the empty line. Each Line answers 0 to
// go on or the result code that ends the download.
class HttpResponseHead {
public:
    // `headerBytes`: what the head may take in all; `resumeFrom`: the bytes
    // kept, asked for again from there (a 206 from that offset is wanted);
    // `expectedSize` 0: any size up to `bodyLimit`.
    HttpResponseHead(size_t headerBytes, uint32_t bodyLimit, uint32_t resumeFrom = 0, uint32_t expectedSize = 0);
    int32_t Line(std::string_view line);
    bool Complete() const { return complete_; }
    // The whole body's size (the kept bytes included), known once complete.
    uint32_t Total() const { return total_; }
    int32_t Status() const { return status_; }

private:
    size_t headerBytes_;
    uint32_t bodyLimit_;
    uint32_t resumeFrom_;
    uint32_t expectedSize_;
    size_t used_ = 0;
    int32_t lines_ = 0;
    int32_t status_ = 0;
    bool lengthSeen_ = false;
    bool lengthValid_ = false;
    uint64_t length_ = 0;
    bool rangeMatches_ = false;
    bool complete_ = false;
    uint32_t total_ = 0;
};

// How far a body has come, for the main thread to show (total 0: not known yet).
struct DownloadProgress {
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> total{0};
};

struct HttpDownloadJob {
    std::string url;          // scheme, host[:port] and the escaped path
    bool headOnly = false;
    size_t headerBytes = kHeaderBytesOutside;
    uint32_t bodyLimit = kSkinBodyLimit;
    uint32_t expectedSize = 0; // 0: not checked
    uint32_t expectedCrc = 0;  // with an expected size: the CRC-32 of the body
    int32_t silenceMs = kDownloadSilenceMs;
    const std::atomic<bool>* cancel = nullptr;
    DownloadProgress* progress = nullptr;
    // "CLOSED then RESUMED" and the like, once the resumed body flows (any thread).
    std::function<void(const char*)> say;
};

struct HttpDownloadOutcome {
    int32_t code = DL_RUNNING;
    std::vector<uint8_t> body;
    const char* resumeLabel = nullptr; // "CLOSED then" ... when a resume was made
};

// Runs the download to its end (blocking).
HttpDownloadOutcome RunHttpDownload(const HttpDownloadJob& job);

// Every byte outside the unreserved set (A-Z a-z 0-9 - _ . ~) percent-encoded
// (upper-case hex), after upper-casing code page 1252 letters when asked: a
// name can never add a header or leave its path component.
std::string EscapeForUrl(std::string_view text, bool upperCase = true);

} // namespace qv
