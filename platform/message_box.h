// Modal message boxes: a text, a caption, one to three buttons and an icon.
//
// They are for the moments when the program has no screen of its own to talk
// over: start-up failures and the hand-over of a file to a running copy. A
// window backend (installed by the window service once it exists) shows them
// as real boxes; without one, or when the backend cannot show the box, the
// message goes to stderr as "caption: text". A question ("caption: text [No]",
// the default in brackets) is then answered on the terminal when standard
// input is one: "y", "yes", "n" or "no" in any case; any other line, a line
// over 64 bytes or the end of input takes the default. Without a terminal the
// default is taken and the line says so ("... [No] No: no terminal to answer on").
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>

namespace qv::platform {

enum class MessageBoxKind {
    Ok,       // answers Ok
    OkCancel, // answers Ok or Cancel
    YesNo,    // answers Yes or No
};

enum class MessageBoxIcon { None, Information, Warning, Error, Question };

enum class MessageBoxAnswer { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
    const char* text = "";
    const char* caption = ""; // empty: the box has no caption of its own
    MessageBoxKind kind = MessageBoxKind::Ok;
    MessageBoxIcon icon = MessageBoxIcon::None;
    MessageBoxAnswer defaultAnswer = MessageBoxAnswer::Ok; // the focused button; the answer without a window
};

// The answer a box of `kind` gives when nobody can be asked: Ok for Ok, and the
// cautious one for questions (Cancel, No), so nothing is overwritten or
// deleted unasked.
MessageBoxAnswer DefaultMessageBoxAnswer(MessageBoxKind kind);

// Shows the box and waits for the answer. `defaultAnswer` must be one of the
// kind's answers; any other value (or none) means DefaultMessageBoxAnswer.
MessageBoxAnswer ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind,
                                MessageBoxIcon icon = MessageBoxIcon::None,
                                std::optional<MessageBoxAnswer> defaultAnswer = std::nullopt);

// Shows a box and returns the user's answer, or nullopt when it could not be
// shown (no display); the request is then written to stderr instead. A box
// closed without a button (Esc, the close button) answers Ok, Cancel or No
// by its kind (DefaultMessageBoxAnswer), whatever its default button.
using MessageBoxBackend = std::function<std::optional<MessageBoxAnswer>(const MessageBoxRequest&)>;

// Installs the window's backend; an empty function goes back to stderr only.
void SetMessageBoxBackend(MessageBoxBackend backend);

inline constexpr size_t kMaxAnswerBytes = 64;

// Reads one answer line from `input` for a question of `kind`: yes/y gives
// Yes (Ok), no/n gives No (Cancel), case ignored; nullopt for anything else,
// a line over kMaxAnswerBytes bytes or the end of input. The whole line is read.
std::optional<MessageBoxAnswer> ReadTerminalAnswer(std::FILE* input, MessageBoxKind kind);

// Where questions without a window are answered: `input` as if it were the
// terminal, or no terminal when it is null (tests); nullopt goes back to
// standard input when that is a terminal.
void SetAnswerInput(std::optional<std::FILE*> input);

} // namespace qv::platform
