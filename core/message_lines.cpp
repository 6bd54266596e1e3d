#include "core/message_lines.h"

namespace qv {

MessageArea g_messageArea;

int32_t AddMessageLine(const char*, const RgbColour&, int32_t source) { return source; }
void RemoveMessageLine(int32_t) {}
void ClearMessageLines() {}
void ExpireMessageLines() {}
int32_t RecallOlderLine(char*, int32_t, size_t, int32_t&) { return -1; }
int32_t RecallNewerLine(char*, int32_t, size_t, int32_t&) { return -1; }
int32_t MessageLinesForWindow(std::array<const MessageLine*, 8>&) { return 0; }
void SetNetDebugLines(bool) {}
bool NetDebugLinesOn() { return false; }
int32_t AddChatLine(const uint8_t*, size_t, int32_t player) { return player; }
int32_t AddSystemLine(const char*, const RgbColour&) { return MSGLINE_SYSTEM; }
int32_t AddHiddenLine(const char*, const RgbColour&) { return MSGLINE_HIDDEN; }
int32_t AddPlainLine(const char*, const RgbColour&) { return MSGLINE_PLAIN; }
int32_t AddNetDebugLine(const char*, const RgbColour&) { return MSGLINE_PLAIN; }
int32_t AddNetDebugLineInt(const char*, int32_t, const RgbColour&) { return MSGLINE_PLAIN; }
int32_t AddNetDebugLinePair(const char*, const char*, const RgbColour&) { return MSGLINE_PLAIN; }
int32_t AddSystemLinePair(const char*, const char*, const RgbColour&) { return MSGLINE_SYSTEM; }
int32_t AddLabelledLine(const char*, const char*, const RgbColour&) { return MSGLINE_SYSTEM; }
int32_t AddSystemLineLatin(const char*, const char*, const RgbColour&) { return MSGLINE_SYSTEM; }
int32_t AddSystemLineInt(const char*, int32_t, const RgbColour&) { return MSGLINE_SYSTEM; }
int32_t AddSystemLineFloat(const char*, double, const RgbColour&) { return MSGLINE_SYSTEM; }
int32_t AddInfoLineF(const char*, ...) { return MSGLINE_SYSTEM; }
void ShowInfoMessage(const char*) {}
void ShowErrorMessage(const char*) {}
void ReportLoadFailed(const char*) {}
void ReportSaveFailed(const char*) {}

} // namespace qv
