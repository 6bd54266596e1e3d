// The debug log: start-up and shutdown steps, error boxes and, while a log file
// is named, every message line.
//
// The default log is deb.log in the game folder, deleted at each start. Every
// line is opened, appended and closed on its own, so the log is complete even
// after a crash; only during a pass of the network loop (where peers can
// cause many lines) the lines wait in memory and leave together at its end.
// A line is the time of day ("Dec  4 09:05:03 ") and the text with its
// colour and code-page codes removed, at most 127 characters, control bytes
// shown as '?': one text is always one whole line.
#pragma once

#include <cstddef>

namespace qv {

inline constexpr const char* kDefaultLogFile = "deb.log";
// The log option names a path (absolute once the command line made it so).
inline constexpr size_t kLogFileNameSize = 4096;
inline constexpr size_t kLogLineLength = 127; // characters of text after the time stamp

// The program's version, "0.5Z18".
const char* VersionText();

// The log file named by the log option or text command; empty for deb.log.
// While one is named, every message line is logged too.
const char* LogFileName();
// Names the log file (at most kLogFileNameSize - 1 bytes are kept); empty goes back to deb.log.
void SetLogFileName(const char* name);
// SetLogFileName, then deletes that file and logs the version line into it:
// what the log option and the log text command do after checking the file is writable.
void StartNamedLog(const char* name);

// From now on error boxes are logged; deletes deb.log.
void ResetDebugLog();
// Logs "QVR : 0.5Z18".
void LogVersion();
// Appends one stamped line; false when the log file cannot be opened.
bool LogLine(const char* text);
// Between these the lines wait in memory and go to the log in whole lines,
// written at the end (and whenever 16 KB are waiting).
void BeginLogPass();
void EndLogPass();
// Formats into 256 bytes and logs the result.
bool LogF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A modal error box without a caption of its own (logged once ResetDebugLog ran).
void ShowErrorBox(const char* text);

} // namespace qv
