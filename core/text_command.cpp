#include "core/text_command.h"

#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/function_key_texts.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "links/race_link.h"
#include "net/admin_commands.h"
#include "net/multiplayer_state.h"
#include "net/typed_line_checks.h"
#include "platform/files.h"
#include "platform/process.h"
#include "ui/hud_text_mode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace qv {

namespace {

constexpr RgbColour kTypedLineColour{148, 148, 148, 0};
constexpr const char* kScriptFolder = "data\\script";
constexpr const char* kScriptExtension = ".qvr";
constexpr int32_t kOwnConnection = 0;

char g_reply[kCommandReplySize] = {};
int32_t g_nesting = 0;

// One command being run: its argument and where it came from.
struct CommandCall {
    const char* argument;
    CommandOrigin origin;
    bool fromScript;
};

void Reply(const CommandCall& call, const char* text) {
    ReplyToCommand(text, call.fromScript);
}

void ReplyNumbered(const CommandCall& call, int32_t message) {
    Reply(call, GetNumberedText(message));
}

// Programs and files of the command's choosing are for the person at this machine.
bool RefusedFromRemote(const CommandCall& call) {
    if (IsLocalOrigin(call.origin)) return false;
    Reply(call, msg::CommandForLocalUseOnly);
    return true;
}

bool SameWord(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

const char* SkipBlanks(const char* text) {
    while (*text == ' ') ++text;
    return text;
}

std::string ScriptPath(const char* name) {
    return MakeDataPath(kScriptFolder, name, kScriptExtension);
}

// "yes" 1, "no" 0, anything else -1.
int32_t YesNo(const char* word) {
    if (SameWord(word, "yes")) return 1;
    if (SameWord(word, "no")) return 0;
    return -1;
}

void SetClamped(float& setting, const char* argument, float low, float high) {
    setting = std::clamp(ParseFloat(argument), low, high);
}

// Keyboard steering uses the keyboard's speed reduction settings.
bool SteeringByKeyboard() {
    return g_settings.controlType == 0 && g_settings.steerKb != 0;
}

void RunCommand(const CommandCall& call) {
    if (std::strlen(call.argument) >= kCommandFileNameSize) return Reply(call, msg::CommandNameTooLong);
    const std::string path = ScriptPath(call.argument);
    if (path.empty()) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    if (!FileExists(path.c_str())) {
        if (!call.fromScript) return ReportLoadFailed(path.c_str());
        char reply[kCommandReplySize];
        std::snprintf(reply, sizeof reply, msg::CantOpenScript, call.argument);
        return Reply(call, reply);
    }
    RunScriptFile(call.argument, call.origin);
}

void LogCommand(const CommandCall& call) {
    if (RefusedFromRemote(call)) return;
    const char* name = call.argument;
    if (!name[0]) return SetLogFileName("");
    if (std::strlen(name) >= kCommandFileNameSize) return ReplyNumbered(call, MSGNUM_PARAMETER_TOO_LONG);
    // A plain name: the log is a file of the game folder.
    if (!IsPlainFileName(name, kCommandFileNameSize)) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    if (!FileIsWritable(name)) return ReplyNumbered(call, MSGNUM_UNKNOWN_ERROR);
    StartNamedLog(name);
}

// "program argument": the first word is the program, the rest its one argument.
void StartProgramCommand(const CommandCall& call, bool wait) {
    if (RefusedFromRemote(call)) return;
    const std::string_view line = call.argument;
    if (line.size() >= kProgramLineSize) return ReplyNumbered(call, MSGNUM_PARAMETER_TOO_LONG);
    const size_t blank = std::min(line.find(' '), line.size());
    const std::string_view program = line.substr(0, blank);
    const std::string_view argument = SkipBlanks(call.argument + blank);
    if (!platform::StartProgram(program, argument, wait)) ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
}

void ExecCommand(const CommandCall& call) {
    StartProgramCommand(call, false);
}

void WaitCommand(const CommandCall& call) {
    StartProgramCommand(call, true);
}

void SayCommand(const CommandCall& call) {
    RunTextCommand(call.argument, call.origin, true);
}

void EchoCommand(const CommandCall& call) {
    AddSystemLine(call.argument, kColourInfo);
}

void ExitCommand(const CommandCall&) {
    RequestLeave(0);
}

void EntryCommand(const CommandCall&) {
    RequestLeave(1);
}

void ForceFeedbackCommand(const CommandCall& call) {
    SetClamped(g_settings.ffStrength, call.argument, 0, 200);
}

void HeadTiltCommand(const CommandCall& call) {
    SetClamped(g_settings.tiltDpg, call.argument, 0, 2);
}

void LateralShiftCommand(const CommandCall& call) {
    SetClamped(g_settings.lspg, call.argument, 0, 0.1f);
}

void ForwardShiftCommand(const CommandCall& call) {
    SetClamped(g_settings.fspg, call.argument, 0, 0.1f);
}

void VerticalShiftCommand(const CommandCall& call) {
    SetClamped(g_settings.vspg, call.argument, 0, 0.1f);
}

// A key as if typed: one character is its upper-case key code, a longer word a key word.
void PressKey(const CommandCall& call, int32_t ctrl, int32_t shift, int32_t alt) {
    const char* word = call.argument;
    const int32_t key = word[1] ? KeyCodeFromName(word) : std::toupper(static_cast<unsigned char>(word[0]));
    if (key == 0) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    // The key may run a function-key text that presses keys in turn.
    if (!EnterCommandNesting()) return;
    PressKeyWithModifiers(ctrl, shift, alt, key, call.origin);
    LeaveCommandNesting();
}

void PressCommand(const CommandCall& call) {
    PressKey(call, 0, 0, 0);
}

void CtrlCommand(const CommandCall& call) {
    PressKey(call, 1, 0, 0);
}

void ShiftCommand(const CommandCall& call) {
    PressKey(call, 0, 1, 0);
}

void AltCommand(const CommandCall& call) {
    PressKey(call, 0, 0, 1);
}

void HideTextCommand(const CommandCall& call) {
    switch (YesNo(call.argument)) {
    case 1:
        SetHudTextMode(HUD_TEXT_HIDDEN);
        g_messageArea.showHistory = 0;
        break;
    case 0:
        SetHudTextMode(HUD_TEXT_SHOWN);
        break;
    default:
        ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    }
}

void ShowMouseCommand(const CommandCall& call) {
    const int32_t yes = YesNo(call.argument);
    if (yes < 0) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    g_settings.showMouse = yes;
}

// "<1..12> <text>" for Ctrl+F<n> or Alt+F<n>. The text keeps a remote origin.
void SetFunctionKeyCommand(const CommandCall& call, int32_t firstText) {
    int32_t number = 0;
    char text[kFunctionKeyTextSize];
    if (const int32_t error = ParseNumberAndName(call.argument, number, text, sizeof text))
        return ReplyNumbered(call, error);
    if (number < 1 || number > 12) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    SetFunctionKeyText(firstText + number - 1, text, CombineOrigins(ORIGIN_FUNCTION_KEY, call.origin));
}

void CtrlFCommand(const CommandCall& call) {
    SetFunctionKeyCommand(call, kFirstCtrlFunctionKeyText);
}

void AltFCommand(const CommandCall& call) {
    SetFunctionKeyCommand(call, kFirstAltFunctionKeyText);
}

void SpeedReduceCommand(const CommandCall& call) {
    float& value = SteeringByKeyboard() ? g_settings.speedSteerReductionKb : g_settings.speedSteerReductionWm;
    if (call.argument[0]) SetClamped(value, call.argument, 0, 1);
    AddSystemLineFloat(msg::SpeedReduceValue, value, kColourInfo);
}

void ReduceHalfCommand(const CommandCall& call) {
    float& value = SteeringByKeyboard() ? g_settings.halfReduceSpeedKb : g_settings.halfReduceSpeedWm;
    if (call.argument[0]) SetClamped(value, call.argument, 10, 200);
    AddSystemLineFloat(msg::ReduceHalfValue, value, kColourInfo);
}

void OutCommand(const CommandCall&) {}

struct TextCommand {
    const char* word;
    bool needsParameter;
    void (*run)(const CommandCall& call);
};

// In the order they are tried. The commands of subsystems not built yet join
// the table with them; until then their words go to the admin commands.
constexpr TextCommand kTextCommands[] = {
    {"run", true, RunCommand},
    {"log", false, LogCommand},
    {"exec", true, ExecCommand},
    {"wait", true, WaitCommand},
    {"say", true, SayCommand},
    {"echo", true, EchoCommand},
    {"exit", false, ExitCommand},
    {"entry", false, EntryCommand},
    {"ff", true, ForceFeedbackCommand},
    {"head_tilt", true, HeadTiltCommand},
    {"lateral_shift", true, LateralShiftCommand},
    {"forward_shift", true, ForwardShiftCommand},
    {"vertical_shift", true, VerticalShiftCommand},
    {"press", true, PressCommand},
    {"ctrl", true, CtrlCommand},
    {"shift", true, ShiftCommand},
    {"alt", true, AltCommand},
    {"hidetext", true, HideTextCommand},
    {"showmouse", true, ShowMouseCommand},
    {"ctrlf", true, CtrlFCommand},
    {"altf", true, AltFCommand},
    {"speedreduce", false, SpeedReduceCommand},
    {"reducehalf", false, ReduceHalfCommand},
    {"out", false, OutCommand},
};

void RunTableCommand(const TextCommand& command, const CommandCall& call) {
    if (command.needsParameter && !RequireParameter(call.argument, call.fromScript)) return;
    command.run(call);
}

// No multiplayer session or replay recording exists yet to send the packet
// to or keep it in, so the line is only shown as the own player's.
void SendChatLine(const char* text) {
    const ChatPacket packet = BuildChatPacket(text);
    AddChatLine(packet.bytes.data(), packet.size, kOwnConnection);
}

void SendChat(const char* text) {
    if (!CheckGuestTypingFlood()) return;
    // A line for a RaceLink program stays on this machine.
    if (!IsRaceLinkPrefix(text[0])) g_messageArea.filter = MSGFILTER_ALL;
    SendChatLine(text);
}

void RunUnknownCommand(const char* line, const CommandCall& call) {
    const MultiplayerState& mp = g_multiplayer;
    // A guest sends the line on, so that its host interprets it.
    if (mp.gameActive && !mp.replayPlaying && !mp.hosting) return SendChatLine(line);
    switch (RunAdminCommand(line, kOwnConnection)) {
    case ADMIN_NOT_A_COMMAND:
        return SendChatLine(line);
    case ADMIN_DONE:
        return;
    case ADMIN_FAILED: {
        bool known = false;
        const char* reply = TranslateKnownText(AdminErrorText(), known);
        if (call.fromScript) return ReplyToCommand(reply, true);
        if (known) return static_cast<void>(AddSystemLine(reply, kColourError));
        AddPlainLine(reply, kColourError);
    }
    }
}

} // namespace

ChatPacket BuildChatPacket(const char* text) {
    ChatPacket packet;
    const size_t length = strnlen(text, kMaxChatTextLength);
    packet.size = (length + 5 + 3) / 4 * 4;
    packet.bytes[0] = kChatPacketType;
    packet.bytes[1] = static_cast<uint8_t>(packet.size);
    std::memcpy(packet.bytes.data() + 4, text, length);
    return packet;
}

void RunTextCommand(const char* text, CommandOrigin origin, bool fromScript) {
    // Master-server text is only ever shown, never run.
    if (origin == ORIGIN_MASTER_SERVER || !text || !text[0]) return;
    if (text[0] != '/') return SendChat(text);
    if (!text[1]) return;
    CommandCall call{"", origin, fromScript};
    if (text[1] == '/') { // "//name" runs a script
        call.argument = SkipBlanks(text + 2);
        return RunTableCommand(kTextCommands[0], call);
    }
    char word[kCommandWordSize];
    call.argument = ReadCommandWord(sizeof word, word, text);
    if (SameWord(word, "me")) {
        if (!CheckGuestTypingFlood()) return;
        g_messageArea.filter = MSGFILTER_ALL;
    } else if (!fromScript) {
        AddHiddenLine(text, kTypedLineColour); // for the chat entry's line recall
    }
    for (const TextCommand& command : kTextCommands) {
        if (SameWord(word, command.word)) return RunTableCommand(command, call);
    }
    RunUnknownCommand(text, call);
}

void ReplyToCommand(const char* text, bool fromScript) {
    if (fromScript) {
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
    for (; *c && *c != ' '; ++c) {
        if (length + 1 < sizeof word) word[length++] = *c;
    }
    word[length] = '\0';
    return SkipBlanks(c);
}

} // namespace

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
    if (word[0] == '\0' || word[1] != '\0') return MSGNUM_PARAMETER_INVALID;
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
    if ((word[0] == 'F' || word[0] == 'f') && word[1] >= '1' && word[1] <= '9') {
        const int32_t n = word[2] == '\0' ? word[1] - '0'
                          : word[1] == '1' && word[2] >= '0' && word[2] <= '2' && word[3] == '\0'
                              ? 10 + word[2] - '0'
                              : 0;
        if (n > 0) return kVkF1 + n - 1;
    }
    for (const KeyWord& key : kKeyWords) {
        if (SameWord(word, key.word)) return key.code;
    }
    return 0;
}

bool EnterCommandNesting() {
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
    const std::string path = ScriptPath(name);
    const std::optional<uint64_t> size = path.empty() ? std::nullopt : platform::FileSize(path);
    if (!size) return false;
    if (*size <= kMaxScriptBytes && !platform::ReadWholeFile(path, bytes)) return false;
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
        if (at == text.size() || text[at] != '/') line[length++] = '/';
        for (; at < text.size() && !isLineEnd(text[at]); ++at) {
            if (static_cast<unsigned char>(text[at]) < 32) continue;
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
            ClearCommandReply();
            RunTextCommand(line, lineOrigin, true);
            if (g_reply[0]) {
                char error[kMessageLineSize];
                std::snprintf(error, sizeof error, msg::ScriptLineReply, name, lineNumber, g_reply);
                AddSystemLine(error, kColourError);
            }
        }
        for (; at < text.size() && isLineEnd(text[at]); ++at) {
            if (text[at] == '\n') ++lineNumber;
        }
    }
}

} // namespace qv
