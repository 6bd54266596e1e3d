#include "platform/message_box.h"

#include <cstdio>
#include <string>

namespace qv::platform {

namespace {

MessageBoxBackend g_backend;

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

void WriteToStderr(const MessageBoxRequest& request) {
    std::string line;
    if (*request.caption) line.append(request.caption).append(": ");
    line.append(request.text);
    if (request.kind != MessageBoxKind::Ok)
        line.append(" [").append(AnswerName(request.defaultAnswer)).append("]");
    line.push_back('\n');
    // One write, so a line is not split by output of other threads.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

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
    WriteToStderr(request);
    return request.defaultAnswer;
}

void SetMessageBoxBackend(MessageBoxBackend backend) {
    g_backend = std::move(backend);
}

} // namespace qv::platform
