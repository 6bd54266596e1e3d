// Text commands and scripts: one interpreter for every line that a user, a
// script, a function key, the host console, a RaceLink program or a peer
// hands in.
//
// A line without a leading slash is chat. A line with one is a command: the
// program's commands (app/text_commands.cpp) are tried in a fixed order, and
// any other word goes to the host's admin commands (net/admin_commands.h).
// Scripts are text files of commands, data\script\<name>.qvr, whose lines
// may leave out the slash.
//
// Each line carries its origin (core/command_origin.h); the scripts it runs,
// the keys it presses and the function-key texts it stores keep a remote
// origin. exec, wait and log run only from local origins, and master-server
// text never runs. Scripts and the key presses of commands share one nesting
// limit, so no script or function-key text can call itself without end.
//
// Main thread only.
#pragma once

#include "core/command_origin.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

inline constexpr size_t kCommandReplySize = 92;  // 91 characters and the terminator
inline constexpr int32_t kMaxScriptNesting = 16; // running scripts and command key presses
inline constexpr size_t kMaxScriptBytes = 2048;
inline constexpr size_t kScriptLineSize = 96; // 95 characters, the added slash included
inline constexpr size_t kCommandWordSize = 16;
inline constexpr size_t kCommandFileNameSize = 32; // file-name arguments are shorter than this
inline constexpr size_t kProgramLineSize = 80;     // exec and wait lines are shorter than this

// One command being run: its argument and where it came from.
struct CommandCall {
    const char* argument;
    CommandOrigin origin;
    bool fromScript;
};

// A command word, whether it needs a parameter, and what it does.
struct TextCommand {
    const char* word;
    bool needsParameter;
    void (*run)(const CommandCall& call);
};

// What the interpreter asks of the program above it: the commands, and where
// chat and other words go. app/ fills it in at start-up
// (app/text_commands.cpp); until then no line does anything.
class TextCommandListener {
public:
    virtual ~TextCommandListener() = default;
    // The commands in the order they are tried; the first one runs the
    // script that "//name" names.
    virtual std::span<const TextCommand> Commands() = 0;
    // A line without a slash.
    virtual void SendChat(const char* text) = 0;
    // "/me": false when the line may not go out now (typing flood).
    virtual bool MayAct() = 0;
    // A slash line whose word is none of the commands (`call` holds what
    // follows the word).
    virtual void RunOtherCommand(const char* line, const CommandCall& call) = 0;
};
void SetTextCommandListener(TextCommandListener* listener);

// Runs one line. `fromScript` sends refusals and replies to the reply buffer
// (scripts, the say command, RaceLink programs) instead of showing them as
// message lines (typed lines, function keys, the host console).
void RunTextCommand(const char* text, CommandOrigin origin, bool fromScript);

// A chat line as the immediate packet that carries it: type 1, the size, two
// zero bytes, then the text (at most 95 characters) and its terminator, the
// size rounded up to a multiple of 4.
inline constexpr uint8_t kChatPacketType = 1;
inline constexpr size_t kMaxChatTextLength = 95;
struct ChatPacket {
    std::array<uint8_t, kMaxChatTextLength + 5> bytes{};
    size_t size = 0;
};
ChatPacket BuildChatPacket(const char* text);

// A reply or refusal: a system line in the error colour, or (fromScript) the
// new content of the reply buffer, cut to 91 characters.
void ReplyToCommand(const char* text, bool fromScript);
// The reply buffer: what the last command run from a script or a program left.
const char* CommandReply();
void ClearCommandReply();

// True when the argument is not empty; otherwise replies "This command needs
// a parameter".
bool RequireParameter(const char* argument, bool fromScript);
// The first word of the argument (at most 15 characters) as a decimal number,
// the rest after the blanks as the name (at most nameSize - 1 characters,
// zero padded). Returns the numbered message "This command needs 2
// parameters" when there is no rest, else 0.
int32_t ParseNumberAndName(const char* argument, int32_t& number, char* name, size_t nameSize);
// As ParseNumberAndName, but the first word must be one character ("Parameter
// is not valid" otherwise), upper-cased into a key code; a name of up to 15
// characters.
int32_t ParseKeyAndName(const char* argument, int32_t& key, char (&name)[16]);

// The key words of the press commands: F1..F12, up, down, right, left, less,
// more, space, enter, esc, tab (case ignored) as virtual-key codes; 0 for any
// other word.
int32_t KeyCodeFromName(const char* word);

// Copies the word after the line's first character (the slash) up to a blank,
// '=' or the end, at most size - 1 characters (a longer word is cut), and
// returns the text after the separator and the blanks that follow it.
const char* ReadCommandWord(size_t size, char* out, const char* line);

// The path of data\script\<name>.qvr; empty when the name is not a plain file name.
std::string ScriptFilePath(const char* name);

// Runs data\script\<name>.qvr. Its lines run with the origin of whoever ran
// it when that is remote, else as local script lines. A missing file does
// nothing (callers check that it exists); a file that is empty or longer than
// 2048 bytes, or the nesting limit, keeps it from starting; a line longer
// than 95 characters ends it.
void RunScriptFile(const char* name, CommandOrigin origin = ORIGIN_LOCAL_SCRIPT);
// The same for a script's text already in memory (`name` for its error lines).
void RunScriptText(const char* name, std::string_view text, CommandOrigin origin);

// The shared nesting limit. EnterCommandNesting is false, after showing "Too
// many scripts", when 16 levels are running; every true must be paired with
// LeaveCommandNesting.
bool EnterCommandNesting();
void LeaveCommandNesting();
int32_t CommandNestingDepth();

} // namespace qv
