#include "core/exit_codes.h"

#include "core/leave_request.h"

namespace qv {

namespace {
int32_t g_exitCode = kExitOk;
} // namespace

int32_t ExitCode() {
    return g_exitCode;
}

void KeepExitCode(int32_t code) {
    if (g_exitCode == kExitOk) g_exitCode = code;
}

void QuitWithExitCode(int32_t code) {
    KeepExitCode(code);
    RequestLeave(0);
}

void ResetExitCode() {
    g_exitCode = kExitOk;
}

} // namespace qv
