/*
 * Appends time-stamped lines to a log file and shows error boxes. LogF formats its text and passes
 * it to LogLine, which picks the file anew for each line, so a changed log name takes effect at
 * once. Error boxes are logged only after ResetDebugLog has run.
 */
#include "core/debug_log.h"

#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/time_of_day.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace qv {

namespace {

char g_logFileName[kLogFileNameSize] = {};
bool g_logErrorBoxes = false;

const char* CurrentLogFile() {
    return g_logFileName[0] ? g_logFileName : kDefaultLogFile;
}

// "Dec  4 09:05:03 ": month, day and time of day as the C library's calendar
// text writes them.
void FormatTimeStamp(char (&out)[17], const platform::TimeOfDay& time) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1 to 12 falls back to "Jan", keeping the table index in range.
    const int month = time.month >= 1 && time.month <= 12 ? time.month - 1 : 0;
    // Limits each number to 0 to 99, so the stamp is always 16 characters and fills out[17] with
    // its terminator.
    const auto twoDigits = [](int value) { return static_cast<unsigned>(value) % 100u; };
    std::snprintf(out, sizeof out, "%.3s%3u %02u:%02u:%02u ", kMonths[month], twoDigits(time.day),
                  twoDigits(time.hour), twoDigits(time.minute), twoDigits(time.second));
}

} // namespace

const char* VersionText() {
    static char version[16];
    if (!version[0]) std::snprintf(version, sizeof version, "%d.%d%c%d", 0, 5, 'Z', 18);
    return version;
}

const char* LogFileName() {
    return g_logFileName;
}

void SetLogFileName(const char* name) {
    CopyStringPadded(g_logFileName, name, sizeof g_logFileName);
}

void StartNamedLog(const char* name) {
    // The name goes first because both the delete and the version line use the current log file;
    // an empty name makes that deb.log.
    SetLogFileName(name);
    platform::DeleteFile(CurrentLogFile());
    LogVersion();
}

void ResetDebugLog() {
    g_logErrorBoxes = true;
    platform::DeleteFile(kDefaultLogFile);
}

void LogVersion() {
    LogF("QVR : %s", VersionText());
}

bool LogLine(const char* text) {
    std::FILE* file = platform::OpenFile(CurrentLogFile(), "a");
    if (!file) return false;
    char stamp[17];
    FormatTimeStamp(stamp, platform::LocalTimeOfDay());
    // Cut after the codes are removed, so they do not count towards the limit.
    const std::string plain = PlainText(text).substr(0, kLogLineLength);
    std::fprintf(file, "%s%s\n", stamp, plain.c_str());
    std::fclose(file);
    return true;
}

bool LogF(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 255 characters here, before LogLine applies its own limit.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return LogLine(text);
}

void ShowErrorBox(const char* text) {
    // Logged before the box, which holds the program until it is answered.
    if (g_logErrorBoxes) LogLine(text);
    platform::ShowMessageBox(PlainText(text).c_str(), "", platform::MessageBoxKind::Ok,
                             platform::MessageBoxIcon::Error);
}

} // namespace qv
