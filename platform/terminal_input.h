// Lines typed on the program's standard input, taken without waiting.
//
// A host without a window of its own reads its commands here. The input is
// looked at, never waited for: a read happens only when the system says
// bytes are there, and not at all while the program runs in the background
// of a terminal (a read would stop it). A line ends at a line feed, a
// carriage return or a zero byte; empty lines are skipped; a longer line is
// cut to its first kTerminalLineLength characters. At the end of the input
// the last unfinished line still counts, then nothing more is read.
#pragma once

#include <cstddef>
#include <string>

namespace qv::platform {

inline constexpr size_t kTerminalLineLength = 127;

class TerminalLines {
public:
    explicit TerminalLines(int fd = 0) : fd_(fd) {}

    // The next whole line, when the input holds one now; reads at most once.
    bool TakeLine(std::string& line);
    // True once the input has ended and every line was taken.
    bool Ended() const { return ended_ && pending_.empty(); }

private:
    void ReadAvailable();
    void AddBytes(const char* bytes, size_t count);
    void EndLine();

    int fd_;
    std::string partial_;
    std::string pending_; // whole lines, each followed by a zero byte
    bool ended_ = false;
};

} // namespace qv::platform
