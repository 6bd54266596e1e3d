#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sched.h>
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
    // The program starts with no signal blocked and none ignored, whatever
    // this process does with them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // glibc reports a program that cannot be executed as the call's error.
    const int error = posix_spawnp(&pid, programText.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return false;
    if (wait) {
        WaitForExit(pid);
    } else {
        std::thread(WaitForExit, pid).detach(); // no zombie stays behind
    }
    return true;
}

int32_t UsableCoreCount() {
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(CPU_COUNT(&cores), 1);
    return std::max(static_cast<int32_t>(std::thread::hardware_concurrency()), 1);
}

} // namespace qv::platform
