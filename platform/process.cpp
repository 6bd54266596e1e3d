#include "platform/process.h"

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace qv::platform {

namespace {

void WaitForExit(pid_t pid) {
    while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
    }
}

} // namespace

bool StartProgram(std::string_view program, std::string_view argument, bool wait) {
    if (program.empty()) return false;
    std::string programText(program);
    std::string argumentText(argument);
    char* argv[3] = {programText.data(), argument.empty() ? nullptr : argumentText.data(), nullptr};
    pid_t pid = 0;
    // glibc reports a program that cannot be executed as the call's error.
    if (posix_spawnp(&pid, programText.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    if (wait) {
        WaitForExit(pid);
    } else {
        std::thread(WaitForExit, pid).detach(); // no zombie stays behind
    }
    return true;
}

} // namespace qv::platform
