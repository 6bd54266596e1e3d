#include "core/function_key_texts.h"

#include "core/keys.h"
#include "core/text_command.h"
#include "net/typed_line_checks.h"

#include <cstring>

namespace qv {

std::array<FunctionKeyText, kFunctionKeyTextCount> g_functionKeyTexts;

void SetFunctionKeyText(int32_t index, const char* text, CommandOrigin origin) {
    if (index < 0 || index >= kFunctionKeyTextCount) return;
    FunctionKeyText& entry = g_functionKeyTexts[index];
    std::strncpy(entry.text, text ? text : "", kFunctionKeyTextSize - 1);
    entry.text[kFunctionKeyTextSize - 1] = '\0';
    entry.origin = origin;
}

const char* FunctionKeyTextAt(int32_t index) {
    if (index < 0 || index >= kFunctionKeyTextCount) return "";
    return g_functionKeyTexts[index].text;
}

void RunFunctionKeyText(int32_t index, CommandOrigin pressOrigin) {
    if (index < 0 || index >= kFunctionKeyTextCount) return;
    if (g_keys.modalDialogOpen) {
        g_keys.pendingFunctionKeyText = index + 1; // the text entry inserts it
        return;
    }
    // A copy: the command may store another text in this very slot.
    const FunctionKeyText entry = g_functionKeyTexts[index];
    if (VetTypedLine(entry.text, false))
        RunTextCommand(entry.text, CombineOrigins(entry.origin, pressOrigin), false);
}

} // namespace qv
