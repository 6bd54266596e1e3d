#include "core/debug_log.h"

namespace qv {

const char* VersionText() { return "0.5Z18"; }
const char* LogFileName() { return ""; }
void SetLogFileName(const char*) {}
void StartNamedLog(const char*) {}
void ResetDebugLog() {}
void LogVersion() {}
bool LogLine(const char*) { return false; }
bool LogF(const char*, ...) { return false; }
void ShowErrorBox(const char*) {}

} // namespace qv
