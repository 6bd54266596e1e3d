#include "platform/single_instance.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace qv::platform {

namespace {

// Wire format: the message as a 16-bit little-endian length and its bytes;
// the reply as an 8-bit length and its bytes.
constexpr size_t kMessageHeaderBytes = 2;
constexpr size_t kMaxConnections = 8; // senders being read at once; more are turned away
constexpr uint64_t kSenderTimeoutMs = 2000;

std::string g_instanceFolderOverride;
std::atomic<int> g_locksHeldHere{0}; // servers of this process that hold the lock

uint64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// Owned by the user and writable by nobody else, so no one can put another
// socket in place of ours. lstat: a symbolic link is refused.
bool IsPrivateFolder(const std::string& folder) {
    struct stat status;
    return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & 022) == 0;
}

// The folder for the socket and the lock, or empty when none is safe to use.
std::string InstanceFolder() {
    if (!g_instanceFolderOverride.empty())
        return IsPrivateFolder(g_instanceFolderOverride) ? g_instanceFolderOverride : std::string();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        if (IsPrivateFolder(runtime)) return runtime;
    // /tmp is shared: another user may have made the name first, which the
    // owner check then refuses.
    const std::string fallback = "/tmp/quivra-" + std::to_string(geteuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(fallback) ? fallback : std::string();
}

bool MakeSocketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsSameUser(int fd) {
    ucred peer;
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == geteuid();
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, uint64_t deadlineMs) {
    for (;;) {
        const uint64_t now = MonotonicMs();
        if (now >= deadlineMs) return false;
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(std::min<uint64_t>(deadlineMs - now, 60000)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// A connected, non-blocking socket to this user's running copy, or -1.
int ConnectToRunningInstance(uint64_t deadlineMs) {
    const std::string folder = InstanceFolder();
    sockaddr_un address;
    if (folder.empty() || !MakeSocketAddress(folder + "/quivra.sock", address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        // EAGAIN: the running copy's queue of connections is full; it empties once a pass.
        if ((errno != EAGAIN && errno != EINTR) || MonotonicMs() >= deadlineMs) {
            close(fd);
            return -1;
        }
        usleep(5000);
    }
    if (!PeerIsSameUser(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const uint8_t* bytes, size_t size, uint64_t deadlineMs) {
    while (size > 0) {
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent > 0) {
            bytes += sent;
            size -= static_cast<size_t>(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, deadlineMs)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ReceiveAll(int fd, uint8_t* bytes, size_t size, uint64_t deadlineMs) {
    while (size > 0) {
        const ssize_t got = recv(fd, bytes, size, 0);
        if (got > 0) {
            bytes += got;
            size -= static_cast<size_t>(got);
        } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(fd, POLLIN, deadlineMs)) return false;
        } else {
            return false; // closed without (a whole) reply
        }
    }
    return true;
}

enum class MessageState { Incomplete, Complete, Broken };

// Reads what the sender has sent so far, never past the end of its message.
MessageState ReceiveMessage(int fd, std::vector<uint8_t>& received) {
    for (;;) {
        size_t wanted = kMessageHeaderBytes;
        if (received.size() >= kMessageHeaderBytes) {
            const size_t length = received[0] | (received[1] << 8);
            if (length > kMaxInstanceMessage) return MessageState::Broken;
            wanted += length;
            if (received.size() == wanted) return MessageState::Complete;
        }
        uint8_t buffer[kMessageHeaderBytes + kMaxInstanceMessage];
        const ssize_t got = recv(fd, buffer, wanted - received.size(), 0);
        if (got > 0) {
            received.insert(received.end(), buffer, buffer + got);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return MessageState::Incomplete;
        return MessageState::Broken; // closed early, or failed
    }
}

} // namespace

void SetInstanceFolder(std::string folder) {
    g_instanceFolderOverride = std::move(folder);
}

bool InstanceLockHeldHere() {
    return g_locksHeldHere.load() > 0;
}

bool FindRunningInstance() {
    const int fd = ConnectToRunningInstance(MonotonicMs() + 1000);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool SendToRunningInstance(std::string_view message, std::string& reply, int timeoutMs) {
    reply.clear();
    if (message.size() > kMaxInstanceMessage || message.find('\0') != std::string_view::npos) return false;
    const uint64_t deadlineMs = MonotonicMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
    const int fd = ConnectToRunningInstance(deadlineMs);
    if (fd < 0) return false;

    std::vector<uint8_t> request(kMessageHeaderBytes + message.size());
    request[0] = static_cast<uint8_t>(message.size() & 0xFF);
    request[1] = static_cast<uint8_t>(message.size() >> 8);
    std::memcpy(request.data() + kMessageHeaderBytes, message.data(), message.size());

    uint8_t replyBytes[kMaxInstanceReply];
    uint8_t replySize = 0;
    const bool ok = SendAll(fd, request.data(), request.size(), deadlineMs) &&
                    ReceiveAll(fd, &replySize, 1, deadlineMs) && replySize <= kMaxInstanceReply &&
                    ReceiveAll(fd, replyBytes, replySize, deadlineMs);
    close(fd);
    if (ok) reply.assign(reinterpret_cast<const char*>(replyBytes), replySize);
    return ok;
}

InstanceStart InstanceServer::Start() {
    if (IsListening()) return InstanceStart::Listening;
    const std::string folder = InstanceFolder();
    sockaddr_un address;
    if (folder.empty() || !MakeSocketAddress(folder + "/quivra.sock", address)) return InstanceStart::Failed;

    const std::string lockPath = folder + "/quivra.lock";
    lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0) return InstanceStart::Failed;
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(lockFd);
        lockFd = -1;
        return held ? InstanceStart::AlreadyRunning : InstanceStart::Failed;
    }

    // Holding the lock, any socket file left here is a crashed copy's.
    socketPath = address.sun_path;
    unlink(socketPath.c_str());
    listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd < 0 || bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socketPath.c_str(), 0600) != 0 || listen(listenFd, SOMAXCONN) != 0) {
        Stop();
        return InstanceStart::Failed;
    }
    ++g_locksHeldHere;
    holdsLock = true;
    return InstanceStart::Listening;
}

void InstanceServer::Stop() {
    DropWaitingReply();
    for (Connection& connection : connections) close(connection.fd);
    connections.clear();
    if (listenFd >= 0) {
        close(listenFd);
        listenFd = -1;
    }
    // The file goes before the lock, so it never removes a successor's socket.
    if (!socketPath.empty()) {
        unlink(socketPath.c_str());
        socketPath.clear();
    }
    if (lockFd >= 0) {
        close(lockFd);
        lockFd = -1;
    }
    if (holdsLock) {
        --g_locksHeldHere;
        holdsLock = false;
    }
}

void InstanceServer::DropWaitingReply() {
    if (waitingReplyFd >= 0) close(waitingReplyFd);
    waitingReplyFd = -1;
}

bool InstanceServer::Poll(std::string& message) {
    message.clear();
    DropWaitingReply();
    if (!IsListening()) return false;
    const uint64_t now = MonotonicMs();

    // Bounded, so a sender that keeps connecting cannot hold up the pass.
    for (size_t attempt = 0; attempt < 4 * kMaxConnections; ++attempt) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        if (!PeerIsSameUser(fd) || connections.size() >= kMaxConnections) {
            close(fd);
            continue;
        }
        connections.push_back({fd, {}, now + kSenderTimeoutMs});
    }

    for (auto it = connections.begin(); it != connections.end();) {
        const MessageState state = ReceiveMessage(it->fd, it->received);
        if (state == MessageState::Complete) {
            message.assign(it->received.begin() + kMessageHeaderBytes, it->received.end());
            if (message.find('\0') == std::string::npos) {
                waitingReplyFd = it->fd;
                connections.erase(it);
                return true;
            }
            message.clear();
        }
        if (state != MessageState::Incomplete || now >= it->deadlineMs) {
            close(it->fd);
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
    return false;
}

void InstanceServer::Reply(std::string_view status) {
    if (waitingReplyFd < 0) return;
    const size_t size = std::min(status.size(), kMaxInstanceReply);
    uint8_t reply[1 + kMaxInstanceReply];
    reply[0] = static_cast<uint8_t>(size);
    std::memcpy(reply + 1, status.data(), size);
    // A few bytes into an empty socket buffer: this does not block. A sender
    // that has gone meanwhile simply misses its reply.
    send(waitingReplyFd, reply, 1 + size, MSG_NOSIGNAL);
    DropWaitingReply();
}

} // namespace qv::platform
