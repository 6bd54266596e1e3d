// Runs arbitrary bytes as a script and as a single line, from a RaceLink
// program (so no program starts and no file is written): every line must be
// walked without reading past the text, the nesting count must come back to
// zero and the reply buffer must stay terminated. Each input starts from the
// same state: no leave pending (an /exit would keep every later key press from
// running) and no stored function-key texts.
#include "core/text_command.h"

#include "core/function_key_texts.h"
#include "core/leave_request.h"
#include "core/message_lines.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::g_messageArea = {};
    qv::g_leaveRequest = {};
    qv::g_functionKeyTexts = {};
    const std::string text(reinterpret_cast<const char*>(data), size);
    qv::RunScriptText("fuzz", text, qv::ORIGIN_RACELINK);
    const std::string line = text.substr(0, std::min<size_t>(text.find('\0'), 200));
    qv::RunTextCommand(line.c_str(), qv::ORIGIN_RACELINK, true);
    if (qv::CommandNestingDepth() != 0) __builtin_trap();
    if (strnlen(qv::CommandReply(), qv::kCommandReplySize) >= qv::kCommandReplySize) __builtin_trap();

    int32_t number = 0;
    char name[16];
    qv::ParseNumberAndName(line.c_str(), number, name, sizeof name);
    if (name[sizeof name - 1] != '\0') __builtin_trap();
    int32_t key = 0;
    qv::ParseKeyAndName(line.c_str(), key, name);
    qv::KeyCodeFromName(line.c_str());
    return 0;
}
