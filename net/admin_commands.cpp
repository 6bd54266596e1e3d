#include "net/admin_commands.h"

#include "core/message_table.h"
#include "core/text_command.h"

#include <strings.h>

namespace qv {

namespace {

const char* g_adminErrorText = "";

AdminCommandResult Fail(NumberedMessage message) {
    g_adminErrorText = GetNumberedText(message);
    return ADMIN_FAILED;
}

} // namespace

AdminCommandResult RunAdminCommand(const char* line, int32_t) {
    char word[kAdminWordSize];
    ReadCommandWord(sizeof word, word, line);
    if (strcasecmp(word, "me") == 0) return ADMIN_NOT_A_COMMAND;
    // The master chat words do nothing while no master server lists this
    // copy; "i" is for RaceLink programs, and none is ever connected yet.
    const int32_t masterWord = MasterChatCommandKind(word);
    if (masterWord != 0 && masterWord != 5) return ADMIN_DONE;
    return Fail(MSGNUM_UNKNOWN_COMMAND);
}

const char* AdminErrorText() {
    return g_adminErrorText;
}

int32_t MasterChatCommandKind(const char* word) {
    static constexpr const char* kWords[] = {"m", "find", "w", "ws", "i"};
    for (int32_t i = 0; i < 5; ++i) {
        if (strcasecmp(word, kWords[i]) == 0) return i + 1;
    }
    return 0;
}

} // namespace qv
