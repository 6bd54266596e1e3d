/*
 * Runs one HTTP request to its end and passes the response to a sink as it arrives.
 * RunHttpTransfer drives a curl easy handle through a multi handle, so it can keep asking the sink
 * whether to stop while the network is quiet. OnHeader and OnBody are called from within
 * curl_multi_perform and note a refusal by the sink in the shared Transfer, because curl's result
 * alone would look like a failure. After the loop, EndOf turns that result and the last socket
 * error into an HttpTransferEnd.
 */
#include "platform/http_transfer.h"

#include <curl/curl.h>

#include <cerrno>
#include <mutex>

namespace qv::platform {

namespace {

constexpr int kWaitSliceMs = 20;
constexpr long kReceiveBufferBytes = 65536;

struct Transfer {
    HttpTransferSink* sink = nullptr;
    bool stopped = false; // by the sink
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (!transfer.sink->HeaderLine(line)) {
        transfer.stopped = true;
        // A count other than the one received makes curl end the transfer.
        return 0;
    }
    return bytes;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (!transfer.sink->Body(reinterpret_cast<const uint8_t*>(data), bytes)) {
        transfer.stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// Runs curl's global start once per process, even when several threads arrive together. A failure
// is remembered and not tried again.
bool StartLibrary() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return started;
}

// The socket error only refines failed sends and receives: a reset connection is told apart from
// other causes in both.
HttpTransferEnd EndOf(CURLcode code, long osError) {
    switch (code) {
    case CURLE_OK:
        return HTTPEND_DONE;
    case CURLE_COULDNT_RESOLVE_HOST:
        return HTTPEND_RESOLVE;
    case CURLE_COULDNT_CONNECT:
        return HTTPEND_CONNECT;
    case CURLE_SEND_ERROR:
        return osError == ECONNRESET ? HTTPEND_RESET : HTTPEND_SEND;
    // An empty answer and a body cut short both count as closed by the server.
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HTTPEND_CLOSED;
    case CURLE_RECV_ERROR:
        return osError == ECONNRESET ? HTTPEND_RESET : osError == ECONNABORTED ? HTTPEND_ABORTED : HTTPEND_CLOSED;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        return HTTPEND_NOT_HTTP;
    default:
        return HTTPEND_OTHER;
    }
}

} // namespace

HttpTransferEnd RunHttpTransfer(const HttpRequest& request, HttpTransferSink& sink) {
    if (!StartLibrary()) return HTTPEND_UNAVAILABLE;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (easy == nullptr || multi == nullptr) {
        // Either handle may exist without the other.
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        return HTTPEND_UNAVAILABLE;
    }
    // Curl keeps this address for its callbacks, so the object must outlive the handle.
    Transfer transfer{&sink};
    // Only the request line, Host, User-Agent and an asked-for Range go out.
    curl_slist* headers = curl_slist_append(nullptr, "Accept:");
    std::string range;
    // A start of 1000 gives "Range: bytes=1000-", from that byte to the end; 0 sends no header and
    // asks for the whole.
    if (request.rangeFrom != 0) {
        range = "Range: bytes=" + std::to_string(request.rangeFrom) + "-";
        headers = curl_slist_append(headers, range.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals, which would affect the whole process and not just this
    // thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Otherwise curl would fold "/./" and "/../" in the path before sending it.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "QVR");
    // Curl does not copy the list, so it is freed only after the handle is cleaned up.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_NOBODY, request.headOnly ? 1L : 0L);
    // The sink counts the body against the announced length itself: bytes past it are its to see.
    curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, request.headOnly ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_multi_add_handle(multi, easy);

    CURLcode code = CURLE_OK;
    bool finished = false;
    while (!finished) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            // EndOf has no case for this code, so the caller gets HTTPEND_OTHER.
            code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        // The transfer's result comes only as a message. Just one handle was added, so a DONE
        // message is always its own.
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                finished = true;
            }
        }
        if (finished || transfer.stopped) break;
        if (sink.ShouldStop()) {
            transfer.stopped = true;
            break;
        }
        // Returns early when the socket has something to do, else after the slice, and then the
        // sink is asked again.
        curl_multi_poll(multi, nullptr, 0, kWaitSliceMs, nullptr);
    }
    long osError = 0;
    // Must be read before the easy handle is cleaned up.
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    // A stop by the sink goes first, since refusing data also leaves an error in `code`.
    return transfer.stopped ? HTTPEND_STOPPED : EndOf(code, osError);
}

} // namespace qv::platform
