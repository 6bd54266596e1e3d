/*
 * Takes a file argument through a fixed sequence: the kind from its last letters, a check of the
 * content, a move into the program folder, a check of the name, then the copy into the kind's data
 * folder. A setup or layout ends the start there, while a replay is either left in g_pendingReplay
 * for this copy to play or handed to the running one. The kind numbers 1 to 4 tie the parts
 * together: they pick the table row, fill g_pendingReplay.kind and travel as one digit in the
 * hand-over message, which is both written and parsed here.
 */
#include "app/shell_file.h"

#include "app/command_line.h"
#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "core/string_helpers.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

struct ShellFileKind {
    const char* word; // the extension, also the kind's word in messages
    // CheckFile compares exactly six bytes, so a magic must have at least six characters.
    const char* magic;
    const char* folder; // under data
};

// Indexed by PendingFileKind - 1.
constexpr std::array<ShellFileKind, 4> kShellFileKinds = {{
    {"SPR", "QVRSPR", "spr"},
    {"MPR", "QVRMPR", "mpr"},
    {"SET", "KXSETT", "setups"},
    {"LYT", "QVRLYT", "layout"},
}};

// Measured on the argument as given, quotes included.
constexpr size_t kMaxPathLength = 255;
constexpr size_t kFileNameSize = 68; // names of at most 67 characters
// Also the number of bytes CheckFile reads, so it must not fall below the six that are compared.
constexpr size_t kMinFileSize = 8;
constexpr int kHandOverTimeoutMs = 5000;
constexpr std::string_view kHandOverWord = "file";

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsReplay(int32_t kind) {
    return kind == PENDING_SINGLE_REPLAY || kind == PENDING_MULTI_REPLAY;
}

// Shows the message (with the kind's word where it has a %s), keeps the exit
// code and ends the start.
bool Refuse(int32_t exitCode, const char* format, const char* word = "") {
    // Fixed messages are passed as the word of a "%s" format, so a percent sign in them is printed
    // as it stands. Text beyond 127 characters is cut.
    char text[128];
    std::snprintf(text, sizeof text, format, word);
    ShowErrorBox(text);
    KeepExitCode(exitCode);
    return false;
}

// Unlike Refuse this leaves the exit code alone, so a caller reporting an error must keep one
// itself.
void ShowBox(const char* text, const char* caption, platform::MessageBoxIcon icon) {
    platform::ShowMessageBox(text, caption, platform::MessageBoxKind::Ok, icon);
}

// Checks the size and the magic of the file: null when it may be copied,
// else the message.
const char* CheckFile(const std::string& path, const ShellFileKind& kind) {
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file) return msg::CouldNotOpenShellFile;
    char head[kMinFileSize];
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got < kMinFileSize) return msg::ShellFileTooShort;
    if (std::memcmp(head, kind.magic, 6) != 0) return msg::ShellFileUnknownFormat;
    return nullptr;
}

// Copies the file over a target of the same name when there is none, or the
// user agrees to replace a different one. False when the start ends here.
bool CopyIntoDataFolder(const std::string& source, const std::string& target, int32_t kind) {
    if (FileExists(target.c_str())) {
        switch (CompareFiles(source.c_str(), target.c_str())) {
        case 1:                              // the same file
            if (IsReplay(kind)) return true; // played from the copy already there
            ShowBox(msg::SameFileExists, msg::NoNeedToSave, platform::MessageBoxIcon::Information);
            return false;
        case 2:
            if (platform::ShowMessageBox(
                    msg::OverwriteExistingFile, msg::DifferentFileSameName, platform::MessageBoxKind::YesNo,
                    platform::MessageBoxIcon::Question) != platform::MessageBoxAnswer::Yes) {
                // Declining is no error: the target stays as it was and no exit code is kept.
                return false;
            }
            break;
        default:
            ShowBox(msg::ErrorCheckingFiles, "", platform::MessageBoxIcon::Error);
            KeepExitCode(kExitFileArgumentError);
            return false;
        }
    }
    if (!CopyWholeFile(source.c_str(), target.c_str()))
        return Refuse(kExitFileArgumentError, "%s", msg::ErrorCopyingFile);
    return true;
}

// Hands the replay to the running copy and shows why it was not taken.
bool HandReplayOver(int32_t kind, const char* name) {
    std::string reply;
    if (!platform::SendToRunningInstance(FormatHandOverMessage(kind, name), reply, kHandOverTimeoutMs)) {
        return Refuse(kExitHandOverFailed, "%s", msg::CouldNotProcessMessage);
    }
    switch (ParseInt(reply.c_str())) {
    case HANDOVER_PLAYING:
        return false; // the running copy brings its window to the front itself
    case 2:           // an older name for busy
    case HANDOVER_BUSY:
        return Refuse(kExitHandOverFailed, "%s", msg::NotInEntryScreen);
    case HANDOVER_NAME_UNREADABLE:
        return Refuse(kExitHandOverFailed, "%s", msg::AtomError);
    // HANDOVER_IGNORED ends here too, because a replay needs a definite answer.
    default:
        return Refuse(kExitHandOverFailed, "%s", msg::CouldNotProcessMessage);
    }
}

} // namespace

// Reads backwards and fills the letters from the last place: for lap.spr" the quote is skipped,
// then R, P and S go to places 2, 1 and 0. The fourth byte stays zero and ends the string for
// strcmp.
int32_t KindOfFileText(std::string_view text) {
    char letters[4] = {};
    int found = 0;
    for (size_t i = text.size(); i-- > 0 && found < 3;) {
        if (IsAsciiLetter(text[i])) letters[2 - found++] = AsciiUpper(text[i]);
    }
    if (found < 3) return PENDING_NONE;
    for (size_t k = 0; k < kShellFileKinds.size(); ++k) {
        if (std::strcmp(letters, kShellFileKinds[k].word) == 0) return static_cast<int32_t>(k) + 1;
    }
    return PENDING_NONE;
}

// Kind 1 with the name lap gives "file 1 lap"; kind 3 with an empty name gives "file 3".
std::string FormatHandOverMessage(int32_t kind, std::string_view replayName) {
    std::string message = std::string(kHandOverWord) + ' ' + std::to_string(kind);
    if (!replayName.empty()) message += ' ' + std::string(replayName);
    return message;
}

bool ParseHandOverMessage(std::string_view message, int32_t& kind, std::string& replayName) {
    // The shortest message is six characters: the word, a space and a digit. Testing the size
    // first keeps the index of the space within the text.
    if (message.size() < kHandOverWord.size() + 2 ||
        message.substr(0, kHandOverWord.size()) != kHandOverWord || message[kHandOverWord.size()] != ' ') {
        return false;
    }
    std::string_view rest = message.substr(kHandOverWord.size() + 1);
    // The upper digit must follow the number of rows in kShellFileKinds.
    if (rest.empty() || rest[0] < '1' || rest[0] > '4' || (rest.size() > 1 && rest[1] != ' ')) return false;
    kind = rest[0] - '0';
    // Everything after the second space is the name, so a name may itself contain spaces.
    replayName = rest.size() > 2 ? std::string(rest.substr(2)) : std::string();
    // Both outputs are already written when this fails, so callers must test the result before
    // using them. A replay name must have 1 to 63 characters.
    return IsReplay(kind) ? !replayName.empty() && replayName.size() < kHandOverNameSize : replayName.empty();
}

bool HandleShellFileArgument(bool otherCopyRunning, const char* text) {
    const std::string_view argument = text != nullptr ? text : "";
    if (argument.empty()) return true;
    const int32_t kind = KindOfFileText(argument);
    if (kind == PENDING_NONE) return true;
    // While this is set, StartUp does not parse the command-line options.
    g_pendingReplay.kind = kind;
    const ShellFileKind& kindInfo = kShellFileKinds[kind - 1];

    if (argument.size() > kMaxPathLength) {
        return Refuse(kExitFileArgumentError, msg::ShellFileNameTooLong, kindInfo.word);
    }
    char unquoted[kMaxPathLength + 1];
    CopyWithoutQuotes(unquoted, sizeof unquoted, argument.data(), argument.size());
    // Named from the folder the user started in, which the program leaves below.
    const std::string path = platform::AbsolutePath(unquoted);
    if (const char* problem = CheckFile(path, kindInfo))
        return Refuse(kExitFileArgumentError, problem, kindInfo.word);

    const std::string programFolder = platform::ProgramFolder();
    if (programFolder.empty()) return Refuse(kExitFileArgumentError, "%s", msg::ProgramFolderError);
    // Must come before the target is looked up, since its data folder is named relative to the
    // program folder.
    if (!platform::ChangeWorkingFolder(programFolder)) {
        return Refuse(kExitFileArgumentError, "%s", msg::CouldNotChangeToProgramFolder);
    }

    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() >= kFileNameSize)
        return Refuse(kExitFileArgumentError, msg::ShellFileNameTooLong, kindInfo.word);
    // Checked before the name becomes part of the target path.
    if (!IsPlainFileName(name, kFileNameSize)) {
        return Refuse(kExitFileArgumentError, msg::ShellFileNameNotValid, kindInfo.word);
    }
    const std::string target = MakeDataPath(std::string("data\\") + kindInfo.folder, name, "");

    if (!CopyIntoDataFolder(path, target, kind)) return false;

    if (!IsReplay(kind)) {
        if (otherCopyRunning) {
            // The file is already copied, so neither a failed send nor the reply changes the
            // outcome.
            std::string ignoredReply;
            platform::SendToRunningInstance(FormatHandOverMessage(kind, ""), ignoredReply,
                                            kHandOverTimeoutMs);
        }
        ShowBox(PathForMessage(target).c_str(), msg::CopiedFile, platform::MessageBoxIcon::Information);
        return false;
    }

    // The replay is named without its extension.
    const std::string replayName = name.substr(0, name.size() >= 4 ? name.size() - 4 : 0);
    // The longest accepted name, 67 characters, loses 4 and leaves 63, which fits the 64-byte
    // field with its terminator. The size test above keeps a name under four characters from
    // wrapping the subtraction.
    CopyStringPadded(g_pendingReplay.name, replayName.c_str(), sizeof g_pendingReplay.name);
    g_pendingReplay.fromCommand = 1;
    if (!otherCopyRunning) return true;
    // Returns false whatever the reply, so this copy ends once another is running.
    return HandReplayOver(kind, g_pendingReplay.name);
}

} // namespace qv
