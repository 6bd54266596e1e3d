/*
 * Interprets a line of text as chat or as a slash command, and runs scripts by feeding their lines
 * back into the same interpreter. RunTextCommand splits off the word and passes the call to the
 * listener's command table, chat or fallback, so nothing runs until a listener is set.
 * RunScriptFile loads a file and hands its text to RunScriptText, which calls RunTextCommand for
 * each line; a command may start another script, so the calls can recurse. The nesting counter
 * bounds that recursion, and one shared reply buffer carries a command's answer back to the script
 * line that caused it.
 */
#include "core/text_command.h"

#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/messages.h"
#include "core/string_helpers.h"
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace qv {

namespace {

constexpr RgbColour kTypedLineColour{148, 148, 148, 0};
constexpr const char* kScriptFolder = "data\\script";
constexpr const char* kScriptExtension = ".qvr";

// Not owned: whoever registers a listener must keep it alive while lines can still run.
TextCommandListener* g_listener = nullptr;
// An empty string means no reply. Nested scripts share this buffer, so it has to be read before
// another command runs.
char g_reply[kCommandReplySize] = {};
int32_t g_nesting = 0;

const char* SkipBlanks(const char* text) {
    while (*text == ' ') ++text;
    return text;
}

// The parameter check comes first, so a command marked needsParameter can rely on a non-empty
// argument; a refusal has already been reported and the command is not run.
void RunTableCommand(const TextCommand& command, const CommandCall& call) {
    if (command.needsParameter && !RequireParameter(call.argument, call.fromScript)) return;
    command.run(call);
}

} // namespace

ChatPacket BuildChatPacket(const char* text) {
    ChatPacket packet;
    const size_t length = strnlen(text, kMaxChatTextLength);
    // Four header bytes, the text and its terminator, rounded up to a multiple of 4: 5 characters
    // give (5 + 8) / 4 * 4 = 12, and the longest text, 95, gives exactly the 100 bytes of the
    // array. The zero-initialised array supplies the two zero bytes, the terminator and the
    // padding.
    packet.size = (length + 5 + 3) / 4 * 4;
    packet.bytes[0] = kChatPacketType;
    packet.bytes[1] = static_cast<uint8_t>(packet.size);
    std::memcpy(packet.bytes.data() + 4, text, length);
    return packet;
}

void SetTextCommandListener(TextCommandListener* listener) {
    g_listener = listener;
}

std::string ScriptFilePath(const char* name) {
    return MakeDataPath(kScriptFolder, name, kScriptExtension);
}

const char* ReadCommandWord(size_t size, char* out, const char* line) {
    // An empty line has no first character to step over; skipping one would pass the terminator.
    const char* c = line[0] ? line + 1 : line;
    size_t length = 0;
    for (; *c && *c != ' ' && *c != '='; ++c) {
        // Characters that don't fit are still consumed, so the returned text starts after the
        // whole word even when the copy is cut.
        if (length + 1 < size) out[length++] = *c;
    }
    if (size > 0) out[length] = '\0';
    // Just one separator is taken: "/a= b" returns "b", but "/a = b" returns "= b" because the
    // blank was the separator.
    if (*c) ++c; // the separator
    while (*c == ' ') ++c;
    return c;
}

void RunTextCommand(const char* text, CommandOrigin origin, bool fromScript) {
    // Master-server text is only ever shown, never run.
    if (origin == ORIGIN_MASTER_SERVER || !text || !text[0] || !g_listener) return;
    if (text[0] != '/') return g_listener->SendChat(text);
    if (!text[1]) return;
    const std::span<const TextCommand> commands = g_listener->Commands();
    CommandCall call{"", origin, fromScript};
    if (text[1] == '/') { // "//name" runs a script
        call.argument = SkipBlanks(text + 2);
        // The first table entry is by contract the command that runs scripts. front() needs a
        // non-empty span, hence the test.
        if (!commands.empty()) RunTableCommand(commands.front(), call);
        return;
    }
    char word[kCommandWordSize];
    call.argument = ReadCommandWord(sizeof word, word, text);
    // This branch only gates the line and resets the message filter; "/me" then goes on through
    // the table and the fallback like any other word.
    if (EqualsNoCase(word, "me")) {
        if (!g_listener->MayAct()) return;
        g_messageArea.filter = MSGFILTER_ALL;
    } else if (!fromScript) {
        AddHiddenLine(text, kTypedLineColour); // for the chat entry's line recall
    }
    for (const TextCommand& command : commands) {
        // The first match wins, so the table's order matters if two entries share a word.
        if (EqualsNoCase(word, command.word)) return RunTableCommand(command, call);
    }
    g_listener->RunOtherCommand(text, call);
}

void ReplyToCommand(const char* text, bool fromScript) {
    if (fromScript) {
        // Replaces any earlier reply, so when a command replies twice the last one is kept.
        CopyStringPadded(g_reply, text, sizeof g_reply);
    } else {
        AddSystemLine(text, kColourError);
    }
}

const char* CommandReply() {
    return g_reply;
}

void ClearCommandReply() {
    g_reply[0] = '\0';
}

bool RequireParameter(const char* argument, bool fromScript) {
    if (argument[0]) return true;
    ReplyToCommand(GetNumberedText(MSGNUM_NEEDS_PARAMETER), fromScript);
    return false;
}

namespace {

// The first word (at most 15 characters are kept) and the text after the blanks that follow it.
const char* ReadFirstWord(const char* argument, char (&word)[16]) {
    size_t length = 0;
    const char* c = argument;
    // Leading blanks are not skipped: an argument that starts with one yields an empty word.
    for (; *c && *c != ' '; ++c) {
        if (length + 1 < sizeof word) word[length++] = *c;
    }
    word[length] = '\0';
    return SkipBlanks(c);
}

} // namespace

// Both outputs are written even when the call fails: "12 Bob" gives 12, "Bob" and 0, while "12"
// gives 12, an empty name and the message number.
int32_t ParseNumberAndName(const char* argument, int32_t& number, char* name, size_t nameSize) {
    char word[16];
    const char* rest = ReadFirstWord(argument, word);
    number = ParseInt(word);
    CopyStringPadded(name, rest, nameSize);
    return rest[0] ? 0 : MSGNUM_NEEDS_2_PARAMETERS;
}

int32_t ParseKeyAndName(const char* argument, int32_t& key, char (&name)[16]) {
    char word[16];
    const char* rest = ReadFirstWord(argument, word);
    // Returns before key or name is written, so callers must not use them after this result.
    if (word[0] == '\0' || word[1] != '\0') return MSGNUM_PARAMETER_INVALID;
    // The cast matters for bytes above 127, since toupper is undefined for negative values other
    // than EOF.
    key = std::toupper(static_cast<unsigned char>(word[0]));
    CopyStringPadded(name, rest, sizeof name);
    return rest[0] ? 0 : MSGNUM_NEEDS_2_PARAMETERS;
}

int32_t KeyCodeFromName(const char* word) {
    struct KeyWord {
        const char* word;
        int32_t code;
    };
    static constexpr KeyWord kKeyWords[] = {
        {"up", kVkUp},       {"down", kVkDown},   {"right", kVkRight}, {"left", kVkLeft},  {"less", kVkComma},
        {"more", kVkPeriod}, {"space", kVkSpace}, {"enter", kVkEnter}, {"esc", kVkEscape}, {"tab", kVkTab},
    };
    // Each character is read only after the one before it proved not to be the terminator. "F5"
    // gives 5 and "F12" gives 10 + 2 = 12; "F13" gives 0, falls through to the word list and finds
    // nothing there.
    if ((word[0] == 'F' || word[0] == 'f') && word[1] >= '1' && word[1] <= '9') {
        const int32_t n = word[2] == '\0' ? word[1] - '0'
                          : word[1] == '1' && word[2] >= '0' && word[2] <= '2' && word[3] == '\0'
                              ? 10 + word[2] - '0'
                              : 0;
        if (n > 0) return kVkF1 + n - 1;
    }
    for (const KeyWord& key : kKeyWords) {
        if (EqualsNoCase(word, key.word)) return key.code;
    }
    return 0;
}

bool EnterCommandNesting() {
    // A refusal leaves the counter unchanged, so a caller that got false must not call
    // LeaveCommandNesting.
    if (g_nesting >= kMaxScriptNesting) {
        AddSystemLine(msg::TooManyScripts, kColourError);
        return false;
    }
    ++g_nesting;
    return true;
}

void LeaveCommandNesting() {
    if (g_nesting > 0) --g_nesting;
}

int32_t CommandNestingDepth() {
    return g_nesting;
}

namespace {

// Reads a script whole. False when it cannot run: missing (callers check that
// it exists first), or empty or too long (shown).
bool ReadScript(const char* name, std::vector<uint8_t>& bytes) {
    const std::string path = ScriptFilePath(name);
    const std::optional<uint64_t> size = path.empty() ? std::nullopt : platform::FileSize(path);
    if (!size) return false;
    // The size is tested first so that an oversized file is never read into memory.
    if (*size <= kMaxScriptBytes && !platform::ReadWholeFile(path, bytes)) return false;
    // The second test covers a file that grew between the size query and the read.
    if (*size > kMaxScriptBytes || bytes.size() > kMaxScriptBytes) {
        AddSystemLine(msg::ScriptTooLong, kColourError);
        return false;
    }
    if (bytes.empty()) {
        AddSystemLine(msg::ScriptEmpty, kColourError);
        return false;
    }
    return true;
}

} // namespace

void RunScriptFile(const char* name, CommandOrigin origin) {
    if (!EnterCommandNesting()) return;
    std::vector<uint8_t> bytes;
    if (ReadScript(name, bytes)) {
        // The text is a view into bytes, which must stay alive and unchanged until every line has
        // run, nested scripts included.
        RunScriptText(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, origin);
        // Its lines have shown their replies: the last one is not the reply of the line that ran it.
        ClearCommandReply();
    }
    LeaveCommandNesting();
}

void RunScriptText(const char* name, std::string_view text, CommandOrigin origin) {
    const CommandOrigin lineOrigin = CombineOrigins(ORIGIN_LOCAL_SCRIPT, origin);
    text = text.substr(0, text.find('\0')); // the script's text ends at a zero byte
    const auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    int32_t lineNumber = 1;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        char line[kScriptLineSize];
        size_t length = 0;
        // The slash is supplied when the line lacks one; the end test comes first because skipping
        // blanks may have reached the end of the text.
        if (at == text.size() || text[at] != '/') line[length++] = '/';
        for (; at < text.size() && !isLineEnd(text[at]); ++at) {
            // Control characters inside a line are dropped, not replaced, so a tab between two
            // words joins them. The cast keeps bytes above 127 from counting as negative.
            if (static_cast<unsigned char>(text[at]) < 32) continue;
            // One byte stays reserved for the terminator. Trailing blanks and comment lines count
            // towards the limit too, as both are dealt with only after the whole line is copied.
            if (length + 1 == sizeof line) {
                char error[kMessageLineSize];
                std::snprintf(error, sizeof error, msg::ScriptLineTooLong, name, lineNumber);
                AddSystemLine(error, kColourError);
                return;
            }
            line[length++] = text[at];
        }
        while (length > 0 && line[length - 1] == ' ') --length;
        line[length] = '\0';

        // A lone slash is an empty line; "//" starts a comment.
        if (length > 1 && line[1] != '/') {
            // Empties the buffer so that a reply found after the call belongs to this line.
            ClearCommandReply();
            RunTextCommand(line, lineOrigin, true);
            if (g_reply[0]) {
                char error[kMessageLineSize];
                std::snprintf(error, sizeof error, msg::ScriptLineReply, name, lineNumber, g_reply);
                AddSystemLine(error, kColourError);
            }
        }
        for (; at < text.size() && isLineEnd(text[at]); ++at) {
            // Counting only '\n' makes a CR LF pair one line, and blank lines swallowed here still
            // count: after "a\r\n\r\n" the number has gone from 1 to 3.
            if (text[at] == '\n') ++lineNumber;
        }
    }
}

} // namespace qv
