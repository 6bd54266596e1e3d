// One HTTP/1.1 GET or HEAD over http or https, run on the calling thread
// (the downloads' worker): the response's header lines and body bytes go to
// a sink as they arrive, and the sink decides when the transfer stops.
//
// The request carries only its line, "Host:", "User-Agent: QVR" and, when
// asked, "Range: bytes=<n>-". IPv4 only; redirects are never followed (the
// sink sees the status line); the body is read until the server closes or
// the sink stops it (a Content-Length is the sink's to enforce).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

class HttpTransferSink {
public:
    virtual ~HttpTransferSink() = default;
    // A header line without its line end: the status line first, the empty
    // line last. False stops the transfer.
    virtual bool HeaderLine(std::string_view line) = 0;
    // Bytes of the body. False stops the transfer.
    virtual bool Body(const uint8_t* data, size_t size) = 0;
    // Asked at least every 20 ms while the transfer waits: true stops it.
    virtual bool ShouldStop() = 0;
};

struct HttpRequest {
    std::string url; // "http://host[:port]/path" or "https://..."; the path as it goes on the wire
    bool headOnly = false;
    uint32_t rangeFrom = 0; // nonzero: "Range: bytes=<rangeFrom>-"
};

enum HttpTransferEnd : int32_t {
    HTTPEND_DONE = 0,     // the server ended the response (closed or completed it)
    HTTPEND_STOPPED,      // the sink stopped it
    HTTPEND_RESOLVE,      // the host name did not resolve
    HTTPEND_CONNECT,      // no connection
    HTTPEND_SEND,         // the request could not be sent
    HTTPEND_CLOSED,       // the server closed before a response
    HTTPEND_RESET,        // the connection was reset
    HTTPEND_ABORTED,      // the connection was aborted
    HTTPEND_NOT_HTTP,     // the answer is not HTTP
    HTTPEND_UNAVAILABLE,  // the HTTP library could not start
    HTTPEND_OTHER,
};

HttpTransferEnd RunHttpTransfer(const HttpRequest& request, HttpTransferSink& sink);

} // namespace qv::platform
