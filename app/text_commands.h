// The program's text commands: the table the interpreter (core/text_command.h)
// tries in order, and where chat and the other slash words go (the chat line,
// the host's admin commands).
#pragma once

#include "core/text_command.h"

namespace qv {

class ProgramTextCommands final : public TextCommandListener {
public:
    std::span<const TextCommand> Commands() override;
    void SendChat(const char* text) override;
    bool MayAct() override;
    void RunOtherCommand(const char* line, const CommandCall& call) override;
};

} // namespace qv
