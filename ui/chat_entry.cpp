/*
 * Opens a text entry line if the listener permits it, and hands the finished text to the command
 * runner as typed input. Null or empty text runs nothing, so confirming an empty line has no
 * effect.
 */
#include "ui/chat_entry.h"

#include "core/text_command.h"
#include "ui/messages.h"
#include "ui/text_entry_dialog.h"

namespace qv {

namespace {

constexpr int32_t kChatLineLength = 96;

ChatEntryListener* g_listener = nullptr;

void RunTypedLine(Screen*, const char* text, int32_t) {
    if (text && *text) RunTextCommand(text, ORIGIN_TYPED, false);
}

} // namespace

void SetChatEntryListener(ChatEntryListener* listener) {
    g_listener = listener;
}

Screen* OpenChatEntry(Screen* screen, const char* text) {
    if (g_listener && !g_listener->TypingAllowed()) return nullptr;
    return OpenTextEntry(screen, RunTypedLine, msg::EnterMessage, kChatLineLength, 0, text, -1, ENTRY_ANY_TEXT,
                         nullptr);
}

} // namespace qv
