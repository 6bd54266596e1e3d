/*
 * Fetches a body over HTTP in at most two transfers and checks what arrived. RunHttpDownload gives
 * the platform a DownloadSink, which passes header lines to HttpResponseHead and then appends body
 * bytes to the outcome, ending the transfer itself once it has a result code. If the connection
 * closes part-way through the body, a second sink asks for the rest and appends to the same bytes.
 * The remaining functions turn result codes into texts and escape text for a URL.
 */
#include "links/downloads/http_download.h"

#include "core/crc32.h"
#include "core/message_table.h"
#include "links/messages.h"
#include "platform/http_transfer.h"

#include <chrono>
#include <cstdio>

namespace qv {

namespace {

// Only `text` is folded, and only A to Z, so `start` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); ++i) {
        const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (a != start[i]) return false;
    }
    return true;
}

// Digits only, at most `limit`; false for anything else (a sign, blanks inside, nothing).
bool ParseDecimal(std::string_view text, uint64_t limit, uint64_t& value, bool& tooBig) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.empty()) return false;
    value = 0;
    tooBig = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // A number over the limit still returns true, held at limit + 1 so that more digits cannot
        // overflow it. With a limit of 100, "2500" goes 2, 25, then 250 becomes 101, and 1010
        // becomes 101 again. The caller's own range test then sees it as too big.
        if (value > limit) {
            tooBig = true;
            value = limit + 1;
        }
    }
    return true;
}

// DL_RUNNING means the head may go on. Both 200 and 206 pass at this point; that a resumed
// transfer needs 206 is tested when the head ends. A redirect ends the download and is not
// followed.
int32_t StatusResult(int32_t status) {
    switch (status) {
    case 200:
    case 206:
        return DL_RUNNING;
    case 404:
        return DL_NOT_FOUND;
    case 302:
        return DL_REDIRECT;
    case 450:
        return DL_WRONG_PASSWORD;
    case 451:
        return DL_NO_CREDIT;
    case 452:
        return DL_UNKNOWN_USER;
    case 453:
        return DL_INVALID_REQUEST;
    case 454:
        return DL_NO_HIGH_RES;
    default:
        return DL_UNKNOWN_TRANSFER;
    }
}

// The steady clock does not jump when the system time is set, which would otherwise cause or delay
// a time-out.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsUnreserved(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

// In code page 1252 accented capitals lie 32 below their small letters, so 233 becomes 201. The
// gap at 247 is the division sign, which has no capital; 154, 156 and 158 lie only 16 above
// theirs, and 255 has its capital at 159.
uint8_t UpperCp1252(uint8_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254)) return static_cast<uint8_t>(c - 32);
    if (c == 154 || c == 156 || c == 158) return static_cast<uint8_t>(c - 16);
    if (c == 255) return 159;
    return c;
}

// One transfer of a download: the head, the body into the outcome, the
// time-out and the cancel flag.
class DownloadSink final : public platform::HttpTransferSink {
public:
    // Job and outcome are held by reference and must outlive the sink. The silence clock starts
    // here, so time spent before the first header line counts as well.
    DownloadSink(const HttpDownloadJob& job, HttpDownloadOutcome& out, uint32_t resumeFrom)
        : job_(job), out_(out), head_(job.headerBytes, job.bodyLimit, resumeFrom, job.expectedSize),
          resumeFrom_(resumeFrom), lastData_(NowMs()) {}

    bool HeaderLine(std::string_view line) override {
        lastData_ = NowMs();
        code_ = head_.Line(line);
        // Returning false ends the transfer, and code_ then says why. RunHttpDownload relies on
        // code_ being something other than DL_RUNNING whenever the sink stops it.
        if (code_ != DL_RUNNING) return false;
        if (!head_.Complete()) return true;
        // A head-only job is done once the head has passed its checks, so the size has to be
        // present and above zero here too.
        if (job_.headOnly) {
            code_ = DL_DONE;
            return false;
        }
        // A resumed body already has this room from the first transfer. Total() covers the whole
        // body, kept bytes included.
        if (resumeFrom_ == 0) out_.body.reserve(head_.Total());
        if (job_.progress != nullptr) job_.progress->total = head_.Total();
        return true;
    }

    bool Body(const uint8_t* data, size_t size) override {
        lastData_ = NowMs();
        if (!head_.Complete()) {
            code_ = DL_PROGRAM_ERROR;
            return false;
        }
        if (size == 0) return true;
        // Said when the first new bytes arrive, not when the request goes out, so a resume that
        // brings nothing is not announced.
        if (resumeFrom_ != 0 && !resumeSaid_) {
            resumeSaid_ = true;
            if (job_.say) {
                char line[64];
                std::snprintf(line, sizeof line, msg::DownloadResumedFormat, out_.resumeLabel);
                job_.say(line);
            }
        }
        // The whole chunk is refused before anything is appended, so the body never grows past the
        // announced total. With 300 bytes kept and 700 announced, the total is 1000 and
        // body.size() starts at 300.
        if (out_.body.size() + size > head_.Total()) {
            code_ = DL_TOO_MUCH;
            return false;
        }
        out_.body.insert(out_.body.end(), data, data + size);
        if (job_.progress != nullptr) job_.progress->received = static_cast<uint32_t>(out_.body.size());
        // Stops at the last byte without waiting for the server to close. A close that reaches
        // TransferResult therefore means the body was incomplete.
        if (out_.body.size() == head_.Total()) {
            code_ = DL_DONE;
            return false;
        }
        return true;
    }

    bool ShouldStop() override {
        if (job_.cancel != nullptr && job_.cancel->load()) {
            code_ = DL_CANCELLED;
            return true;
        }
        // Measures silence since the last header line or body chunk, not the length of the
        // download, so a slow but steady transfer goes on.
        if (NowMs() - lastData_ > job_.silenceMs) {
            code_ = DL_TIME_OUT;
            return true;
        }
        return false;
    }

    int32_t Code() const { return code_; }
    const HttpResponseHead& Head() const { return head_; }

private:
    const HttpDownloadJob& job_;
    HttpDownloadOutcome& out_;
    HttpResponseHead head_;
    uint32_t resumeFrom_;
    int64_t lastData_;
    int32_t code_ = DL_RUNNING;
    bool resumeSaid_ = false;
};

// What ended a transfer that the sink did not end itself.
int32_t TransferResult(platform::HttpTransferEnd end, const DownloadSink& sink) {
    switch (end) {
    case platform::HTTPEND_DONE:
        // The server closed: before the head ended, or short of the announced body.
        return DL_SOCKET_CLOSED;
    case platform::HTTPEND_RESOLVE:
        return DL_NO_RESOLVE;
    case platform::HTTPEND_CONNECT:
        return DL_NO_CONNECT;
    case platform::HTTPEND_SEND:
        return DL_REQUEST_FAILED;
    case platform::HTTPEND_CLOSED:
        return DL_SOCKET_CLOSED;
    case platform::HTTPEND_RESET:
        return DL_CONNECTION_RESET;
    case platform::HTTPEND_ABORTED:
        return DL_CONNECTION_ABORTED;
    case platform::HTTPEND_NOT_HTTP:
        return DL_UNKNOWN_PROTOCOL;
    case platform::HTTPEND_UNAVAILABLE:
        return DL_SUBSYSTEM_FAILED;
    case platform::HTTPEND_STOPPED:
        // The platform reports a stop only at the sink's request, so a stop with no code set is
        // treated as a program error.
        return sink.Code() != DL_RUNNING ? sink.Code() : DL_PROGRAM_ERROR;
    default:
        return DL_UNKNOWN_TRANSFER;
    }
}

const char* ResumeLabel(int32_t closeCode) {
    return closeCode == DL_CONNECTION_RESET     ? msg::DownloadResetThen
           : closeCode == DL_CONNECTION_ABORTED ? msg::DownloadAbortedThen
                                                : msg::DownloadClosedThen;
}

bool IsClose(int32_t code) {
    return code == DL_SOCKET_CLOSED || code == DL_CONNECTION_RESET || code == DL_CONNECTION_ABORTED;
}

} // namespace

// Success gives an empty text, and a code without a case gets the general unknown-error text.
const char* DownloadResultText(int32_t code) {
    switch (code) {
    case DL_DONE: return "";
    case DL_CANCELLED: return msg::DownloadCancelled;
    case DL_NO_RESOLVE: return msg::DownloadNoResolve;
    case DL_NO_SOCKET: return msg::DownloadNoSocket;
    case DL_NO_CONNECT: return msg::DownloadNoConnect;
    case 6: return msg::DownloadEventSelect;
    case DL_REQUEST_FAILED: return msg::DownloadRequestFailed;
    case 8: return msg::DownloadInvalidSocket;
    case 9: return msg::DownloadSocketError;
    case DL_SOCKET_CLOSED: return msg::DownloadSocketClosed;
    case 11: return msg::DownloadReceiveError1;
    case 12: return msg::DownloadReceiveError2;
    case DL_NOT_FOUND: return msg::DownloadNotFound;
    case DL_REDIRECT: return msg::DownloadRedirect;
    case DL_UNKNOWN_TRANSFER: return msg::DownloadUnknownTransfer;
    case DL_UNKNOWN_PROTOCOL: return msg::DownloadUnknownProtocol;
    case DL_NO_SIZE: return msg::DownloadNoSize;
    case DL_WRONG_SIZE: return msg::DownloadWrongSize;
    case DL_TOO_BIG: return msg::DownloadTooBig;
    case DL_TOO_MUCH: return msg::DownloadTooMuch;
    case 21: return msg::DownloadConnectionFailed;
    case DL_TIME_OUT: return msg::DownloadTimeOut;
    case DL_CORRUPTED: return msg::DownloadCorrupted;
    case DL_NOT_SAVED: return GetNumberedText(MSGNUM_COULD_NOT_SAVE);
    case DL_HEADER_TOO_LONG: return msg::DownloadHeaderTooLong;
    case DL_SUBSYSTEM_FAILED: return msg::DownloadSubsystemFailed;
    case DL_CONNECTION_RESET: return msg::DownloadConnectionReset;
    case DL_CONNECTION_ABORTED: return msg::DownloadConnectionAborted;
    case DL_WRONG_PASSWORD: return GetNumberedText(MSGNUM_WRONG_PASSWORD);
    case DL_NO_CREDIT: return msg::DownloadNoCredit;
    case DL_UNKNOWN_USER: return GetNumberedText(MSGNUM_UNKNOWN_USER);
    case DL_INVALID_REQUEST: return msg::DownloadInvalidRequest;
    case DL_NO_HIGH_RES: return msg::DownloadNoHighRes;
    case DL_NO_THREAD: return msg::DownloadNoThread;
    case DL_PROGRAM_ERROR: return msg::DownloadProgramError;
    default: return msg::DownloadUnknownError;
    }
}

HttpResponseHead::HttpResponseHead(size_t headerBytes, uint32_t bodyLimit, uint32_t resumeFrom, uint32_t expectedSize)
    : headerBytes_(headerBytes), bodyLimit_(bodyLimit), resumeFrom_(resumeFrom), expectedSize_(expectedSize) {}

// DL_RUNNING is returned both while more lines are due and when the head has ended well;
// Complete() tells the two apart. Any other code ends the transfer.
int32_t HttpResponseHead::Line(std::string_view line) {
    if (complete_) return DL_RUNNING;
    // The 2 stands for the CR LF that `line` no longer has: "HTTP/1.1 200 OK" counts 15 + 2 = 17
    // bytes.
    used_ += line.size() + 2;
    if (line.size() > kHeaderLineMax || used_ > headerBytes_) return DL_HEADER_TOO_LONG;
    if (lines_++ == 0) {
        // Fixed positions of "HTTP/1.1 200": the point at 6, the blank at 8 and the status at 9 to
        // 11, which makes 12 characters the least. The version digits themselves are not tested.
        if (!StartsWithNoCase(line, "http/") || line.size() < 12 || line[6] != '.' || line[8] != ' ')
            return DL_UNKNOWN_PROTOCOL;
        const std::string_view code = line.substr(9, 3);
        // Refuses a status of more than three digits, such as "2000".
        if (line.size() > 12 && line[12] != ' ') return DL_UNKNOWN_TRANSFER;
        status_ = 0;
        for (const char c : code) {
            if (c < '0' || c > '9') return DL_UNKNOWN_TRANSFER;
            status_ = status_ * 10 + (c - '0');
        }
        return StatusResult(status_);
    }
    if (StartsWithNoCase(line, "content-length:")) {
        bool tooBig = false;
        lengthSeen_ = true;
        // A later line of the same name replaces this result. The length is judged only at the end
        // of the head, where a size over the limit arrives as bodyLimit_ + 1.
        lengthValid_ = ParseDecimal(line.substr(15), bodyLimit_, length_, tooBig);
        return DL_RUNNING;
    }
    if (StartsWithNoCase(line, "content-range: bytes ")) {
        const std::string_view range = line.substr(21);
        const size_t dash = range.find('-');
        uint64_t from = 0;
        bool tooBig = false;
        // Only the start of the range is compared: "500-999/1000" matches when exactly 500 bytes
        // are kept.
        rangeMatches_ = dash != std::string_view::npos &&
                        ParseDecimal(range.substr(0, dash), bodyLimit_, from, tooBig) && from == resumeFrom_;
        return DL_RUNNING;
    }
    // Other header lines are ignored; the empty line ends the head and starts the checks below.
    if (!line.empty()) return DL_RUNNING;
    complete_ = true;
    if (!lengthSeen_ || !lengthValid_) return DL_NO_SIZE;
    if (length_ == 0) return DL_NO_SIZE; // nothing to fetch, or nothing left to resume
    // The announced length of a resumed transfer covers only the rest, so the kept bytes are
    // added: 700 + 300 = 1000. The sum is 64-bit and cannot wrap.
    const uint64_t total = length_ + resumeFrom_;
    // An expected size of 0 means none is known. This comes before the limit, so a size that is
    // both wrong and too big is reported as wrong.
    if (expectedSize_ != 0 && total != expectedSize_) return DL_WRONG_SIZE;
    if (total > bodyLimit_) return DL_TOO_BIG;
    // A resumed body must continue where the kept bytes end.
    if (resumeFrom_ != 0 && (status_ != 206 || !rangeMatches_)) return DL_UNKNOWN_TRANSFER;
    // The cast loses nothing, as the total is at most bodyLimit_, itself 32-bit.
    total_ = static_cast<uint32_t>(total);
    return DL_RUNNING;
}

// After a failure the outcome may still hold the bytes received so far, so callers must look at
// `code` before using the body.
HttpDownloadOutcome RunHttpDownload(const HttpDownloadJob& job) {
    HttpDownloadOutcome out;
    platform::HttpRequest request{job.url, job.headOnly, 0};
    uint32_t firstTotal = 0;
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        // 0 on the first pass; on the second, the bytes the closed transfer left in the body.
        const uint32_t resumeFrom = static_cast<uint32_t>(out.body.size());
        DownloadSink sink(job, out, resumeFrom);
        request.rangeFrom = resumeFrom;
        const platform::HttpTransferEnd end = platform::RunHttpTransfer(request, sink);
        // The sink's own code comes first: when it stops after the last byte, the result is
        // DL_DONE however the platform describes the end.
        int32_t code = sink.Code() != DL_RUNNING ? sink.Code() : TransferResult(end, sink);
        if (attempt == 1) {
            // Anything but the rest of the same body fails with the close's code.
            const int32_t status = sink.Head().Status();
            // A server that ignores the range answers 200 and sends the body from the start, and a
            // different total means the file has changed; neither can be joined to the kept bytes.
            // Status 0 means no status line was read, so a failure such as DL_NO_CONNECT keeps its
            // own code.
            if (code == DL_UNKNOWN_TRANSFER || (status != 0 && status != 206) ||
                (sink.Head().Complete() && sink.Head().Total() != firstTotal))
                code = out.resumeLabel == msg::DownloadResetThen     ? DL_CONNECTION_RESET
                       : out.resumeLabel == msg::DownloadAbortedThen ? DL_CONNECTION_ABORTED
                                                                    : DL_SOCKET_CLOSED;
            out.code = code;
            break;
        }
        // The server closed part-way through the body: once, ask for the rest.
        if (IsClose(code) && sink.Head().Complete() && !out.body.empty() && !job.headOnly) {
            // A close before the first body byte does not get here, because there is nothing to
            // continue from. The total is kept to compare with that of the second head.
            firstTotal = sink.Head().Total();
            // The label also records how the first transfer ended. The second pass compares it by
            // address, so it must remain the pointer ResumeLabel returned.
            out.resumeLabel = ResumeLabel(code);
            continue;
        }
        out.code = code;
        break;
    }
    // The checksum is compared only when an expected size was given. It covers the joined body, so
    // a resumed download is checked as one piece.
    if (out.code == DL_DONE && !job.headOnly && job.expectedSize != 0 &&
        CrcOfBlock(out.body.data(), out.body.size()) != job.expectedCrc)
        out.code = DL_CORRUPTED;
    return out;
}

std::string EscapeForUrl(std::string_view text, bool upperCase) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        // Upper-casing comes before the test and the escape, so with `upperCase` the byte 0xE9
        // becomes 0xC9 and is written as "%C9". Bytes are escaped one by one; a blank gives "%20".
        const uint8_t upper = upperCase ? UpperCp1252(static_cast<uint8_t>(c)) : static_cast<uint8_t>(c);
        if (IsUnreserved(upper)) {
            escaped += static_cast<char>(upper);
        } else {
            escaped += '%';
            escaped += kHex[upper >> 4];
            escaped += kHex[upper & 15];
        }
    }
    return escaped;
}

} // namespace qv
