/*
 * Holds one process-wide exit code in which the first non-zero code wins, so a later failure can't
 * hide an earlier one. Quit requests and failed saves feed that same variable, and ExitCode reads
 * it back.
 */
#include "core/exit_codes.h"

#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/leave_request.h"
#include "platform/program_folder.h"

#include <cstdio>
#include <string>

namespace qv {

namespace {
int32_t g_exitCode = kExitOk;
bool g_replayCheckAwaited = false;
} // namespace

int32_t ExitCode() {
    return g_exitCode;
}

void KeepExitCode(int32_t code) {
    if (g_exitCode == kExitOk) g_exitCode = code;
}

void QuitWithExitCode(int32_t code) {
    KeepExitCode(code);
    // RequestLeave gets 0 whatever the code is; the real one waits in g_exitCode.
    RequestLeave(0);
}

void ResetExitCode() {
    g_exitCode = kExitOk;
    g_replayCheckAwaited = false;
}

void AwaitReplayCheckResult() {
    g_replayCheckAwaited = true;
}

void NoteQuitRequest() {
    // A check result already kept, say 5, survives the quit.
    if (!g_replayCheckAwaited || g_exitCode != kExitOk) return;
    LogLine("replay check interrupted");
    g_exitCode = kExitReplayCheckInterrupted;
}

void ReportFailedSave(const char* path) {
    char text[320];
    const std::string absolute = platform::AbsolutePath(path);
    // The path as the user finds it on disk: data/misc/views.bin.
    std::snprintf(text, sizeof text, "Could not save %s : the file on disk is unchanged",
                  PathForMessage(absolute.empty() ? path : absolute).c_str());
    LogLine(text);
    // The terminal hears of it even when the host prints nothing else.
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    // A failed save after code 24 was kept still ends with 24.
    KeepExitCode(kExitSettingsNotSaved);
}

} // namespace qv
