// One running copy per user, and the hand-over of a file name from a second
// copy to it.
//
// The running copy listens on the Unix socket quivra.sock in the user's
// runtime folder ($XDG_RUNTIME_DIR, else /tmp/quivra-<uid>, made private) and
// holds a lock on quivra.lock beside it for as long as it runs. The lock, not
// the socket file, says who runs: a copy that crashed leaves its socket file
// behind but loses the lock, so the next start takes over. Connections from
// other users are refused on both sides (the peer's credentials are checked).
//
// A hand-over is one short message (at most kMaxInstanceMessage bytes, no
// zero bytes) and one short reply (at most kMaxInstanceReply bytes). The
// running copy polls once per main-loop pass, so the second copy waits at most
// a pass for its answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

inline constexpr size_t kMaxInstanceMessage = 260;
inline constexpr size_t kMaxInstanceReply = 64;

// The folder of the socket and the lock (tests); an empty folder goes back to
// the runtime folder. It must exist, be a folder owned by the user and be
// writable by nobody else.
void SetInstanceFolder(std::string folder);

// True when a running copy of this user answers on the socket.
bool FindRunningInstance();

// Hands `message` to the running copy and waits up to `timeoutMs` for its
// reply. False when no copy runs, the message is too long or holds a zero
// byte, the copy is another user's, or no reply came in time.
bool SendToRunningInstance(std::string_view message, std::string& reply, int timeoutMs);

// True while this process holds the lock: it is the running copy.
bool InstanceLockHeldHere();

enum class InstanceStart {
    Listening,      // this copy is now the running copy
    AlreadyRunning, // another copy holds the lock
    Failed,         // no private folder, or the socket could not be made
};

class InstanceServer {
public:
    InstanceServer() = default;
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;
    ~InstanceServer() { Stop(); }

    InstanceStart Start();
    // Closes the socket, removes its file and gives up the lock.
    void Stop();
    bool IsListening() const { return listenFd >= 0; }

    // Never blocks: takes waiting connections and what they sent so far. True
    // when a whole message arrived; the caller answers it with Reply before
    // the next Poll (an unanswered message's sender gets no reply).
    bool Poll(std::string& message);
    // Sends the reply (cut to kMaxInstanceReply bytes) and ends the connection.
    void Reply(std::string_view status);

private:
    struct Connection {
        int fd = -1;
        std::vector<uint8_t> received;
        uint64_t deadlineMs = 0; // a sender that is still not done by then is dropped
    };

    void DropWaitingReply();

    int lockFd = -1;
    bool holdsLock = false; // counted by InstanceLockHeldHere
    int listenFd = -1;
    std::string socketPath;
    std::vector<Connection> connections; // accepted, message not yet complete
    int waitingReplyFd = -1;             // the sender of the message Poll last returned
};

} // namespace qv::platform
