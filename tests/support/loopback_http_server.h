// A scripted web server on 127.0.0.1 for the download tests and benchmark:
// each connection it accepts reads the request head and plays the next
// script (bytes, pauses, a close or a reset), so a test can make a server
// misbehave exactly as it wants. A connection past the scripts is closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

struct HttpServerStep {
    std::string bytes;   // sent whole
    int32_t pauseMs = 0; // then this long without sending
    bool reset = false;  // then the connection is reset rather than closed
};
using HttpServerScript = std::vector<HttpServerStep>;

// A whole answer: "HTTP/1.1 <status>", the header lines, the empty line, the body.
std::string HttpAnswer(const std::string& status, const std::vector<std::string>& headers, const std::string& body);
// One connection answered "200 OK" with `body` and its Content-Length.
HttpServerScript Serving(const std::string& body);

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const { return port_; }
    std::string Url(const std::string& path) const;
    // The scripts of the next connections, in order.
    void Play(std::vector<HttpServerScript> scripts);
    // The request heads received so far (each up to its empty line).
    std::vector<std::string> Requests();

private:
    void Serve();
    void Answer(int32_t connection);

    int32_t listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<HttpServerScript> scripts_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace qv::test
