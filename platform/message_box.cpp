/*
 * Shows modal questions and notices through an installed backend, or on stderr when there is none
 * or it cannot show the box. ShowMessageBox turns its arguments into a request whose default
 * answer fits the kind, tries the backend, and falls back to AskOnStderr. That one prints the line
 * and, for a question, reads one reply through ReadTerminalAnswer. The backend and the answer
 * input are globals that the two setters replace.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <string>

#include <unistd.h>

namespace qv::platform {

namespace {

// Empty until a backend is installed. ShowMessageBox tests it before the call, because calling an
// empty std::function throws.
MessageBoxBackend g_backend;

// Used on both sides of the backend call: for the caller's default and for the backend's answer. A
// YesNo box given Ok yields false, so Ok cannot come out of a yes/no question.
bool KindGivesAnswer(MessageBoxKind kind, MessageBoxAnswer answer) {
    switch (kind) {
    case MessageBoxKind::Ok:
        return answer == MessageBoxAnswer::Ok;
    case MessageBoxKind::OkCancel:
        return answer == MessageBoxAnswer::Ok || answer == MessageBoxAnswer::Cancel;
    case MessageBoxKind::YesNo:
        return answer == MessageBoxAnswer::Yes || answer == MessageBoxAnswer::No;
    }
    return false;
}

const char* AnswerName(MessageBoxAnswer answer) {
    switch (answer) {
    case MessageBoxAnswer::Ok:
        return "OK";
    case MessageBoxAnswer::Cancel:
        return "Cancel";
    case MessageBoxAnswer::Yes:
        return "Yes";
    case MessageBoxAnswer::No:
        return "No";
    }
    return "";
}

// Set by tests; unset: standard input when it is a terminal.
std::optional<std::FILE*> g_answerInput;

// The optional holds a pointer that may itself be null, and the two differ: an unset optional
// means look at standard input, a set one holding null means there is no terminal.
std::FILE* TerminalInput() {
    if (g_answerInput) return *g_answerInput;
    return isatty(STDIN_FILENO) ? stdin : nullptr;
}

void WriteLine(const std::string& line) {
    // One write, so a line is not split by output of other threads.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The box on stderr; a question is answered on the terminal when there is one.
MessageBoxAnswer AskOnStderr(const MessageBoxRequest& request) {
    std::string line;
    if (*request.caption) line.append(request.caption).append(": ");
    line.append(request.text);
    // A notice has nothing to ask, so it returns without touching the input.
    if (request.kind == MessageBoxKind::Ok) {
        WriteLine(line + "\n");
        return request.defaultAnswer;
    }
    const char* defaultName = AnswerName(request.defaultAnswer);
    line.append(" [").append(defaultName).append("]");
    std::FILE* input = TerminalInput();
    if (!input) {
        WriteLine(line + " " + defaultName + ": no terminal to answer on\n");
        return request.defaultAnswer;
    }
    WriteLine(line + " (yes/no) ");
    const std::optional<MessageBoxAnswer> answer = ReadTerminalAnswer(input, request.kind);
    if (answer) return *answer;
    WriteLine(std::string(defaultName) + "\n");
    return request.defaultAnswer;
}

// Maps ASCII letters only, whatever the locale, so "YES" compares equal to "yes".
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<MessageBoxAnswer> ReadTerminalAnswer(std::FILE* input, MessageBoxKind kind) {
    std::string line;
    bool tooLong = false;
    // Kept as int so that EOF stays distinct from a byte of value 0xFF.
    int c = std::fgetc(input);
    for (; c != EOF && c != '\n'; c = std::fgetc(input)) {
        // Reading goes on to the newline even past the limit, or the leftover bytes would answer
        // the next question.
        if (line.size() == kMaxAnswerBytes)
            tooLong = true; // the rest of the line is read and dropped
        else
            line.push_back(Lower(static_cast<char>(c)));
    }
    if (c == EOF || tooLong) return std::nullopt; // a line cut off by the end of input counts as none
    // A line ending in CR LF arrives here as "y\r" and must still count as "y".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool yes = line == "y" || line == "yes";
    const bool no = line == "n" || line == "no";
    if (!yes && !no) return std::nullopt;
    switch (kind) {
    case MessageBoxKind::YesNo:
        return yes ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
    case MessageBoxKind::OkCancel:
        return yes ? MessageBoxAnswer::Ok : MessageBoxAnswer::Cancel;
    case MessageBoxKind::Ok:
        break;
    }
    return MessageBoxAnswer::Ok;
}

void SetAnswerInput(std::optional<std::FILE*> input) {
    g_answerInput = input;
}

MessageBoxAnswer DefaultMessageBoxAnswer(MessageBoxKind kind) {
    switch (kind) {
    case MessageBoxKind::Ok:
        return MessageBoxAnswer::Ok;
    case MessageBoxKind::OkCancel:
        return MessageBoxAnswer::Cancel;
    case MessageBoxKind::YesNo:
        return MessageBoxAnswer::No;
    }
    return MessageBoxAnswer::Ok;
}

MessageBoxAnswer ShowMessageBox(const char* text, const char* caption, MessageBoxKind kind,
                                MessageBoxIcon icon, std::optional<MessageBoxAnswer> defaultAnswer) {
    // The request borrows the caller's text and caption pointers; null becomes an empty string, so
    // neither is ever null for the backend.
    MessageBoxRequest request;
    request.text = text ? text : "";
    request.caption = caption ? caption : "";
    request.kind = kind;
    request.icon = icon;
    request.defaultAnswer = defaultAnswer && KindGivesAnswer(kind, *defaultAnswer)
                                ? *defaultAnswer
                                : DefaultMessageBoxAnswer(kind);
    if (g_backend) {
        const std::optional<MessageBoxAnswer> answer = g_backend(request);
        // An answer the kind does not have is a backend fault: take the default.
        if (answer) return KindGivesAnswer(kind, *answer) ? *answer : request.defaultAnswer;
    }
    return AskOnStderr(request);
}

void SetMessageBoxBackend(MessageBoxBackend backend) {
    g_backend = std::move(backend);
}

} // namespace qv::platform
