/*
 * Plays scripted HTTP answers to real socket connections from one background thread. Serve accepts
 * a connection and Answer handles it to the end before the next is accepted, so later clients wait
 * in the listen backlog. The test's thread and the server thread share the scripts and the
 * recorded requests under lock_, and stop_ ends the waits early.
 */
#include "tests/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace qv::test {

namespace {

constexpr int kServerPollMs = 10;
constexpr int kRequestWaitMs = 5000;

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the test program.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string HttpAnswer(const std::string& status, const std::vector<std::string>& headers, const std::string& body) {
    std::string answer = "HTTP/1.1 " + status + "\r\n";
    for (const std::string& header : headers) answer += header + "\r\n";
    return answer + "\r\n" + body;
}

LoopbackHttpServer::LoopbackHttpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left 0 for bind, so the system picks a free one and getsockname reads it back.
    // On failure port_ stays 0 and no thread starts.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The flag must be set before the join, and the listener closed after it, as the thread still
    // polls it.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

HttpServerScript Serving(const std::string& body) {
    return {{HttpAnswer("200 OK", {"Content-Length: " + std::to_string(body.size())}, body)}};
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Replaces the scripts not yet played rather than adding to them.
void LoopbackHttpServer::Play(std::vector<HttpServerScript> scripts) {
    std::lock_guard lock(lock_);
    scripts_ = std::move(scripts);
}

std::vector<std::string> LoopbackHttpServer::Requests() {
    std::lock_guard lock(lock_);
    return requests_;
}

void LoopbackHttpServer::Serve() {
    while (!stop_) {
        pollfd entry{listener_, POLLIN, 0};
        // The short timeout lets the loop notice stop_ within about 10 ms even when nobody
        // connects.
        if (poll(&entry, 1, kServerPollMs) <= 0) continue;
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        Answer(connection);
    }
}

void LoopbackHttpServer::Answer(int32_t connection) {
    // The request head, up to its empty line.
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestWaitMs);
    // The head may arrive in several pieces. Waiting also ends on a close, on stop_ or after 5 s,
    // and what came by then is recorded all the same.
    while (head.find("\r\n\r\n") == std::string::npos && !stop_ && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{connection, POLLIN, 0};
        if (poll(&entry, 1, kServerPollMs) <= 0) continue;
        char buffer[1024];
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
    }
    HttpServerScript script;
    {
        // The lock covers only the hand-over, so Play and Requests don't wait while a script
        // pauses.
        std::lock_guard lock(lock_);
        requests_.push_back(head);
        if (!scripts_.empty()) {
            script = std::move(scripts_.front());
            scripts_.erase(scripts_.begin());
        }
    }
    bool reset = false;
    for (const HttpServerStep& step : script) {
        if (!SendAll(connection, step.bytes)) break;
        // Sleeps in slices of 10 ms to see stop_; a pause of 25 becomes three slices.
        for (int32_t waited = 0; waited < step.pauseMs && !stop_; waited += kServerPollMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kServerPollMs));
        reset = step.reset;
        if (reset) break;
    }
    if (reset) {
        // Lingering for zero seconds makes close drop unsent data and send a reset instead of an
        // orderly end.
        linger hard{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close(connection);
}

} // namespace qv::test
