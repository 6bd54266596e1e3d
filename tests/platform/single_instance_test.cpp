/*
 * Exercises the socket by which a second copy of the program finds the first and hands it a
 * message. The fixture puts the instance folder in a temporary one; the server side is either an
 * InstanceServer polled by the test itself or a forked process that echoes messages. A request is
 * complete only when the server has both polled the message and replied, so a test that owns the
 * server sends from a thread or a child. RawConnect bypasses the client's checks to show what the
 * server itself refuses.
 */
#include "platform/single_instance.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qv::platform {
namespace {

using test::TempFolder;

class SingleInstance : public testing::Test {
protected:
    void SetUp() override { SetInstanceFolder(folder.Path().string()); }
    void TearDown() override {
        // The test matters beyond tidiness: kill with -1 signals every process the user may
        // signal, and 0 the whole process group. Killing here also covers tests that stopped early
        // at a failed ASSERT.
        if (serverChild > 0) {
            kill(serverChild, SIGKILL);
            waitpid(serverChild, nullptr, 0);
        }
        SetInstanceFolder("");
    }

    // A running copy in another process that answers every message with
    // "got " and the message. Returns once it listens.
    void StartServerProcess() {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        serverChild = fork();
        ASSERT_GE(serverChild, 0);
        if (serverChild == 0) {
            InstanceServer server;
            const char started = server.Start() == InstanceStart::Listening ? 'L' : 'F';
            (void)!write(ready[1], &started, 1);
            // Bounded, in case the test dies before it kills this copy.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            std::string message;
            while (std::chrono::steady_clock::now() < end) {
                if (server.Poll(message)) server.Reply("got " + message);
                usleep(1000);
            }
            _exit(0);
        }
        // Only the child then holds the write end, so if it dies before reporting, the read below
        // returns 0 and fails instead of blocking. The byte arrives after Start, so callers need
        // no sleep before they connect.
        close(ready[1]);
        char started = 0;
        ASSERT_EQ(read(ready[0], &started, 1), 1);
        close(ready[0]);
        ASSERT_EQ(started, 'L');
    }

    // Connects without any of the client's checks, to send raw bytes. Reads
    // give up after two seconds, so a faulty server fails the test rather than hanging it.
    int RawConnect() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const timeval timeout{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder / "quivra.sock").c_str());
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // Polls `server` for up to `ms`; the message, or "<none>".
    static std::string PollFor(InstanceServer& server, int ms) {
        std::string message;
        // Each round sleeps at least a millisecond, so the wait is `ms` or somewhat longer.
        for (int i = 0; i < ms; ++i) {
            if (server.Poll(message)) return message;
            usleep(1000);
        }
        return "<none>";
    }

    TempFolder folder;
    pid_t serverChild = -1;
};

TEST_F(SingleInstance, ASecondCopyFindsTheFirstAndHandsOverAFileName) {
    EXPECT_FALSE(FindRunningInstance());
    StartServerProcess();

    EXPECT_TRUE(FindRunningInstance());
    std::string reply;
    ASSERT_TRUE(SendToRunningInstance("2 Race at dusk", reply, 2000));
    EXPECT_EQ(reply, "got 2 Race at dusk");
    // The longest message allowed; the echo adds the four characters of "got " to it.
    ASSERT_TRUE(SendToRunningInstance(std::string(kMaxInstanceMessage, 'n'), reply, 2000));
    EXPECT_EQ(reply.size(), kMaxInstanceReply); // cut to the longest reply

    InstanceServer second;
    EXPECT_EQ(second.Start(), InstanceStart::AlreadyRunning);
    EXPECT_FALSE(second.IsListening());
}

TEST_F(SingleInstance, ACrashedCopyDoesNotCountAsRunning) {
    StartServerProcess();
    ASSERT_TRUE(FindRunningInstance());
    // SIGKILL cannot be caught, so the copy gets no chance to remove its socket file.
    kill(serverChild, SIGKILL);
    waitpid(serverChild, nullptr, 0);
    // The process is already reaped and its id may be reused; -1 keeps TearDown from signalling
    // it.
    serverChild = -1;

    ASSERT_TRUE(std::filesystem::exists(folder / "quivra.sock")); // left behind
    // The file alone proves nothing: connecting to a socket nobody listens on is refused.
    EXPECT_FALSE(FindRunningInstance());
    std::string reply;
    EXPECT_FALSE(SendToRunningInstance("1 lap", reply, 500));

    InstanceServer next;
    // Start has to get past the dead copy's socket file, since binding to an existing path fails.
    ASSERT_EQ(next.Start(), InstanceStart::Listening);
    // The sender waits for its reply while this thread must poll and answer, so it needs a thread
    // of its own. `reply` is read only after the join.
    std::thread sender([&] { EXPECT_TRUE(SendToRunningInstance("1 lap", reply, 5000)); });
    EXPECT_EQ(PollFor(next, 5000), "1 lap");
    next.Reply("1");
    sender.join();
    EXPECT_EQ(reply, "1");

    next.Stop();
    EXPECT_FALSE(std::filesystem::exists(folder / "quivra.sock"));
}

TEST_F(SingleInstance, MessagesTooLongOrWithZeroBytesAreRefused) {
    InstanceServer server;
    ASSERT_EQ(server.Start(), InstanceStart::Listening);
    std::string reply;
    EXPECT_FALSE(SendToRunningInstance(std::string(kMaxInstanceMessage + 1, 'n'), reply, 1000));
    EXPECT_FALSE(SendToRunningInstance(std::string("a\0b", 3), reply, 1000));

    // The running copy drops senders that break the format or give up, and
    // still serves the next one.
    const std::string tooLong = {static_cast<char>((kMaxInstanceMessage + 1) & 0xFF),
                                 static_cast<char>((kMaxInstanceMessage + 1) >> 8)};
    // A message is a two-byte length, low byte first, then the text. The cases are a length one
    // over the limit with no text, a zero byte inside 3 announced bytes, and 4 bytes where 9 were
    // announced. Sizes are passed because the strings contain zeros, and the literals are split so
    // that the a is not read as part of \x00.
    for (const std::string& bytes : {tooLong,
                                     std::string("\x03\x00"
                                                 "a\0b",
                                                 5),
                                     std::string("\x09\x00"
                                                 "half",
                                                 6)}) {
        const int fd = RawConnect();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        // Ends only the sending side: the server sees that the missing bytes will not come, while
        // this end can still observe how it closes.
        shutdown(fd, SHUT_WR);
        EXPECT_EQ(PollFor(server, 100), "<none>");
        char byte;
        // 0 means the server closed the connection; a server that kept it open would give -1 after
        // the two-second limit.
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "closed without a reply";
        close(fd);
    }

    // A message left without a reply closes its sender at the next poll.
    std::thread sender([&] { EXPECT_FALSE(SendToRunningInstance("unanswered", reply, 5000)); });
    EXPECT_EQ(PollFor(server, 5000), "unanswered");
    std::string none;
    // This poll is what drops the unanswered sender, so it has to come before the join; otherwise
    // the thread would sit out its 5 seconds.
    EXPECT_FALSE(server.Poll(none));
    sender.join();
}

TEST_F(SingleInstance, AnotherUsersConnectionIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    InstanceServer server;
    ASSERT_EQ(server.Start(), InstanceStart::Listening);
    // Let the other user reach the socket at all, so the credential check is what refuses it.
    chmod(folder.Path().c_str(), 0711);
    chmod((folder / "quivra.sock").c_str(), 0666);

    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char outcome = 'x';
        // The group goes first, because once the user id is given up the process may no longer
        // change its group. If either fails, the outcome stays 'x' and the test fails.
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            const int fd = RawConnect();
            const char message[] = "\x04\x00"
                                   "evil";
            if (fd < 0) {
                outcome = 'c'; // could not connect at all
            } else {
                // Sends 2 bytes of length and 4 of text, without the literal's closing zero. The
                // server may already have hung up, and without MSG_NOSIGNAL the SIGPIPE would kill
                // the child before it reports.
                send(fd, message, 6, MSG_NOSIGNAL);
                char byte;
                const ssize_t got = recv(fd, &byte, 1, 0);
                // Closing a Unix socket with unread data can show at the other end as ECONNRESET
                // rather than an end of file, so both count as refused.
                outcome = got > 0                           ? 'a'
                          : got == 0 || errno == ECONNRESET ? 'r'
                                                            : 't'; // answered, closed, timed out
            }
        }
        (void)!write(result[1], &outcome, 1);
        _exit(0);
    }
    close(result[1]);
    // Polling comes before the read: the read blocks until the child reports, and the child is
    // waiting for the server.
    EXPECT_EQ(PollFor(server, 300), "<none>");
    char outcome = 0;
    EXPECT_EQ(read(result[0], &outcome, 1), 1);
    close(result[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(outcome, 'r');
}

TEST_F(SingleInstance, OnlyAPrivateFolderIsUsed) {
    const std::string open = folder / "open";
    const std::string linked = folder / "linked";
    const std::string deep = folder / std::string(120, 'd');
    std::filesystem::create_directories(open);
    // chmod sets the mode exactly, whereas the mode of a newly created folder is reduced by the
    // umask.
    chmod(open.c_str(), 0777);
    std::filesystem::create_directory_symlink(folder.Path(), linked);
    std::filesystem::create_directories(deep); // too long for a socket address

    for (const std::string& unsafe : {open, linked, deep, folder / "missing"}) {
        SetInstanceFolder(unsafe);
        InstanceServer server;
        EXPECT_EQ(server.Start(), InstanceStart::Failed) << unsafe;
        EXPECT_FALSE(FindRunningInstance()) << unsafe;
    }
}

} // namespace
} // namespace qv::platform
