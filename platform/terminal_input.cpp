/*
 * Turns raw bytes from a descriptor into lines. TakeLine serves queued lines first and calls
 * ReadAvailable only when none is left; AddBytes gathers characters in partial_, and EndLine moves
 * them to pending_. A line split over several reads therefore stays in partial_ between calls.
 */
#include "platform/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform {

namespace {

constexpr size_t kReadSize = 512;

// A read from a terminal whose foreground is another job would stop the program.
bool InBackgroundOfTerminal(int fd) {
    if (!isatty(fd)) return false;
    const pid_t foreground = tcgetpgrp(fd);
    // tcgetpgrp gives -1 when this is not the controlling terminal; the read then goes ahead.
    return foreground != -1 && foreground != getpgrp();
}

} // namespace

bool TerminalLines::TakeLine(std::string& line) {
    if (pending_.empty() && !ended_) ReadAvailable();
    const size_t end = pending_.find('\0');
    if (end == std::string::npos) return false;
    line.assign(pending_, 0, end);
    pending_.erase(0, end + 1);
    return true;
}

void TerminalLines::ReadAvailable() {
    if (InBackgroundOfTerminal(fd_)) return;
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return;
    char bytes[kReadSize];
    const ssize_t count = read(fd_, bytes, sizeof bytes);
    if (count > 0) {
        AddBytes(bytes, static_cast<size_t>(count));
    } else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // End of input or a lasting error flushes the unfinished line before ended_ stops further
        // reads.
        EndLine();
        ended_ = true;
    }
}

void TerminalLines::AddBytes(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == '\n' || c == '\r' || c == '\0') {
            EndLine();
        } else if (partial_.size() < kTerminalLineLength) {
            partial_ += c;
        }
    }
}

void TerminalLines::EndLine() {
    // The line feed of a CR LF pair arrives here with partial_ empty and adds nothing.
    if (!partial_.empty()) {
        pending_ += partial_;
        pending_ += '\0';
    }
    partial_.clear();
}

} // namespace qv::platform
